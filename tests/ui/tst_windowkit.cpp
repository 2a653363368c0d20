#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "app/mdiMain.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using ll::DialogService;
using ll::WindowRegistry;
using ll::test::FakeDialogService;

namespace {

// What a data window's load does, in miniature: the tests set how it ends.
class frmProbe final : public QWidget {
    Q_OBJECT
public:
    enum class Outcome { Loads, Refuses, Throws };
    static inline Outcome nextOutcome = Outcome::Loads;
    static inline int created = 0;
    static inline int loads = 0;

    frmProbe() { ++created; }
    bool load()
    {
        ++loads;
        if (nextOutcome == Outcome::Throws)
            throw std::runtime_error("load failed");
        return nextOutcome == Outcome::Loads;
    }
};

// A window that closes itself during its load, as a data window does without its database.
class frmSelfClosing final : public QWidget {
    Q_OBJECT
public:
    static inline int closeEvents = 0;
    bool load()
    {
        close();
        return false;
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeEvents;
        event->accept();
    }
};

// A window that can refuse to close.
class frmSticky final : public QWidget {
    Q_OBJECT
public:
    bool allowClose = false;
    bool load() { return true; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (allowClose)
            event->accept();
        else
            event->ignore();
    }
};

// The window kit's load pattern as every data window uses it.
class frmConnected final : public QWidget {
    Q_OBJECT
public:
    std::shared_ptr<ll::Database> db;
    bool load()
    {
        db = ll::connectWindow(this);
        return db != nullptr;
    }
};

// What reaches the terminal's error stream while it lives.
class StderrCapture final {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        m_file.open();
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray take()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool overwrite(const QString &path, qint64 offset, const QByteArray &bytes, bool truncate = false)
{
    QFile file(path);
    if (!file.open(truncate ? QIODevice::WriteOnly : QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    return file.write(bytes) == bytes.size();
}

void forgetLocation()
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ledgerline"),
                    QStringLiteral("Tallybook"));
    store.remove(QStringLiteral("Startup/Locn"));
    store.sync();
}

} // namespace

class WindowKitTest final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_frame = new QMainWindow;
        m_area = new QMdiArea(m_frame);
        m_frame->setCentralWidget(m_area);
        m_frame->resize(1000, 700);
        m_frame->show();
        WindowRegistry::instance().setMdiArea(m_area);
        frmProbe::nextOutcome = frmProbe::Outcome::Loads;
        frmProbe::created = 0;
        frmProbe::loads = 0;
    }

    void cleanup()
    {
        WindowRegistry::instance().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowRegistry::instance().setMdiArea(nullptr);
        delete m_frame;
        ll::settings::useDefaultsFile({});
        ll::test::setOwnPassword({});
    }

    void aWindowOpenedTwiceExistsOnceAndComesToTheFront()
    {
        auto &registry = WindowRegistry::instance();
        frmProbe *first = registry.open<frmProbe>();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        auto *other = new QWidget;
        registry.add(other, true);
        registry.show(other);
        QCOMPARE(m_area->activeSubWindow()->widget(), other);

        frmProbe *again = registry.open<frmProbe>();
        QCOMPARE(again, first);
        QCOMPARE(frmProbe::created, 1);
        QCOMPARE(frmProbe::loads, 1);
        QCOMPARE(m_area->subWindowList().size(), 2);
        QCOMPARE(m_area->activeSubWindow()->widget(), first);
    }

    void childWindowsLiveInTheMdiAreaOthersStandAlone()
    {
        auto &registry = WindowRegistry::instance();
        frmProbe *child = registry.open<frmProbe>(true);
        frmSticky *separate = registry.open<frmSticky>(false);
        QVERIFY(qobject_cast<QMdiSubWindow *>(WindowRegistry::frameOf(child)));
        QVERIFY(WindowRegistry::frameOf(child)->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(separate->isWindow());
        QCOMPARE(WindowRegistry::frameOf(separate), separate);
        QVERIFY(separate->testAttribute(Qt::WA_DeleteOnClose));
        separate->allowClose = true;
    }

    void aClosedWindowIsMadeAfreshByTheNextOpen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the window closes itself") << "window";
        QTest::newRow("its MDI frame is closed") << "frame";
        QTest::newRow("the registry closes it") << "registry";
    }

    void aClosedWindowIsMadeAfreshByTheNextOpen()
    {
        QFETCH(QString, how);
        auto &registry = WindowRegistry::instance();
        QPointer<frmProbe> first = registry.open<frmProbe>();
        QPointer<QWidget> frame = WindowRegistry::frameOf(first);
        if (how == QLatin1String("window"))
            first->close();
        else if (how == QLatin1String("frame"))
            frame->close();
        else
            WindowRegistry::close(first);

        // Before the old one is deleted: as "close and open again" does.
        QVERIFY(!registry.find<frmProbe>());
        frmProbe *second = registry.open<frmProbe>();
        QVERIFY(second);
        QVERIFY(second != first.data());
        QCOMPARE(frmProbe::created, 2);
        QVERIFY(second->isVisible());

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(!frame);
        QCOMPARE(m_area->subWindowList().size(), 1);
    }

    void aWindowThatRefusesToCloseStaysRegistered()
    {
        auto &registry = WindowRegistry::instance();
        frmSticky *sticky = registry.open<frmSticky>();
        QVERIFY(!WindowRegistry::frameOf(sticky)->close());
        QCOMPARE(registry.find<frmSticky>(), sticky);
        QVERIFY(sticky->isVisible());
        sticky->allowClose = true;
    }

    void aLoadThatFailsLeavesNoWindowBehind_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::newRow("load returns false") << int(frmProbe::Outcome::Refuses);
        QTest::newRow("load throws") << int(frmProbe::Outcome::Throws);
    }

    void aLoadThatFailsLeavesNoWindowBehind()
    {
        QFETCH(int, outcome);
        frmProbe::nextOutcome = frmProbe::Outcome(outcome);
        auto &registry = WindowRegistry::instance();
        frmProbe *opened = nullptr;
        bool threw = false;
        try {
            opened = registry.open<frmProbe>();
        } catch (const std::runtime_error &) {
            threw = true;
        }
        QCOMPARE(threw, frmProbe::nextOutcome == frmProbe::Outcome::Throws);
        QVERIFY(!opened);
        QVERIFY(!registry.find<frmProbe>());
        QVERIFY(registry.windows().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_area->subWindowList().isEmpty());
    }

    void aWindowThatClosesItselfIsAskedToCloseOnlyOnce()
    {
        frmSelfClosing::closeEvents = 0;
        QVERIFY(!WindowRegistry::instance().open<frmSelfClosing>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(frmSelfClosing::closeEvents, 1);
        QVERIFY(m_area->subWindowList().isEmpty());
    }

    void openNormalRestoresAMinimisedWindowWhileOpenOnlyRaisesIt()
    {
        auto &registry = WindowRegistry::instance();
        frmProbe *probe = registry.open<frmProbe>();
        QWidget *frame = WindowRegistry::frameOf(probe);
        frame->showMinimized();
        QVERIFY(frame->isMinimized());

        registry.open<frmProbe>();
        QVERIFY(frame->isMinimized());

        QCOMPARE(registry.openNormal<frmProbe>(), probe);
        QVERIFY(!frame->isMinimized());
        QVERIFY(!frame->isMaximized());
        QCOMPARE(m_area->activeSubWindow(), frame);
    }

    void aCommandWhoseWindowFailsToLoadJustEnds()
    {
        frmProbe::nextOutcome = frmProbe::Outcome::Throws;
        frmProbe *opened = nullptr;
        try {
            opened = ll::mdiMain::openIgnoringFailure<frmProbe>();
        } catch (...) {
            QFAIL("the failure reached the caller");
        }
        QVERIFY(!opened);
        QVERIFY(WindowRegistry::instance().windows().isEmpty());

        frmProbe::nextOutcome = frmProbe::Outcome::Loads;
        frmProbe *probe = ll::mdiMain::openIgnoringFailure<frmProbe>();
        QVERIFY(probe);
        WindowRegistry::frameOf(probe)->showMinimized();
        QCOMPARE((ll::mdiMain::openIgnoringFailure<frmProbe>(true, true)), probe);
        QVERIFY(!WindowRegistry::frameOf(probe)->isMinimized());
    }

    void closeAllClosesEveryRegisteredWindow()
    {
        auto &registry = WindowRegistry::instance();
        QPointer<frmProbe> child = registry.open<frmProbe>();
        QPointer<frmSticky> separate = registry.open<frmSticky>(false);
        separate->allowClose = true;
        registry.closeAll();
        QVERIFY(registry.windows().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!child);
        QVERIFY(!separate);
    }

    void placeWindowSizesTheFrameAndCentresItAcrossTheScreen()
    {
        auto &registry = WindowRegistry::instance();
        frmProbe *probe = registry.open<frmProbe>();
        ll::placeWindow(probe, 7200, 2880, 720);
        QWidget *frame = WindowRegistry::frameOf(probe);
        const int width = ll::twipsToPixels(7200);
        QCOMPARE(frame->size(), QSize(width, ll::twipsToPixels(2880)));
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        QCOMPARE(frame->x(), (screenWidth - width) / 2);
        QCOMPARE(frame->y(), ll::twipsToPixels(720));
    }

    void twipsFollowTheScreensLogicalDpi()
    {
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        QCOMPARE(ll::twipsToPixels(1440), qRound(dpi));
        QCOMPARE(ll::twipsToPixels(0), 0);
        QCOMPARE(ll::pixelsToTwips(qRound(dpi)), qRound(1440 * qRound(dpi) / dpi));
    }

    void bannerIsGreenBoldOnTealAndFollowsTheInnerWidth()
    {
        QWidget window;
        window.resize(300, 200);
        QLabel *banner = ll::makeBanner(&window, QStringLiteral("CLIENTS"), QStringLiteral("Label1"));
        QCOMPARE(banner->objectName(), QString("Label1"));
        QCOMPARE(banner->text(), QString("CLIENTS"));
        QCOMPARE(banner->palette().color(QPalette::Window), QColor(0, 64, 64));
        QCOMPARE(banner->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        QVERIFY(banner->autoFillBackground());
        QVERIFY(banner->font().bold());
        QCOMPARE(banner->font().pointSizeF(), 13.5);
        QCOMPARE(banner->alignment(), Qt::AlignCenter);
        QCOMPARE(banner->width(), 300);
        const int height = banner->height();

        window.show();
        window.resize(640, 200);
        QCOMPARE(banner->width(), 640);
        QCOMPARE(banner->height(), height);
        window.resize(200, 150);
        QCOMPARE(banner->width(), 200);
    }

    void connectingWithoutADatabaseShowsTheWindowMessage_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("not configured") << "<absent>";
        QTest::newRow("file moved away") << "/nonexistent-ledgerline/Tallybook.mdb";
    }

    void connectingWithoutADatabaseShowsTheWindowMessage()
    {
        QFETCH(QString, location);
        forgetLocation();
        if (location != QLatin1String("<absent>"))
            ll::settings::setDatabaseLocation(location);
        FakeDialogService dialogs;
        QWidget window;
        QVERIFY(!ll::connectWindow(&window));
        QCOMPARE(dialogs.messages.size(), 1);
        const auto message = dialogs.lastMessage();
        QCOMPARE(message.icon, DialogService::Icon::Information);
        QCOMPARE(message.title, QString(" Unable to find Database File"));
        QCOMPARE(message.text, QString("The Database file is not available or your network connection may be "
                                       "broken! Use the File Open tool to locate the Database and reconnect."));
        QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(dialogs.busyDepth(), 0);
    }

    void connectingToTheConfiguredDatabaseGivesAConnectionUnderTheBusyPointer()
    {
        ll::test::TempDatabase database;
        database.addClient(QStringLiteral("C1"), QStringLiteral("Harbour Works"));
        FakeDialogService dialogs;
        QWidget window;
        const auto db = ll::connectWindow(&window);
        QVERIFY(db);
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(dialogs.busyCalls, 1);
        QCOMPARE(dialogs.busyDepth(), 0);
        QCOMPARE(db->query(QStringLiteral("SELECT Client FROM Client")).rows.size(), 1);
    }

    void aFileThatCannotBeUsedIsToldAtOpeningAndTheWindowCloses_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("words"); // what the message must say, in plain words
        QTest::newRow("no password configured anywhere") << "no password" << "No database password is configured";
        QTest::newRow("wrong password") << "wrong password" << "password does not open this file";
        QTest::newRow("a file that is no database") << "junk" << "not a Ledgerline database";
        QTest::newRow("cut short in mid-page") << "cut mid-page" << "damaged. Choose File > Database Tools > Salvage Damaged Database";
        QTest::newRow("last pages missing") << "cut pages" << "damaged. Choose File > Database Tools > Salvage Damaged Database";
        QTest::newRow("a damaged page") << "damaged page" << "damaged. Choose File > Database Tools > Salvage Damaged Database";
        QTest::newRow("another version") << "other version" << "another version of Ledgerline";
        QTest::newRow("locked by another user") << "locked" << "locked by another user";
    }

    void aFileThatCannotBeUsedIsToldAtOpeningAndTheWindowCloses()
    {
        QFETCH(QString, damage);
        QFETCH(QString, words);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Tallybook.mdb"));
        int metaPage = 0;
        {
            auto db = ll::Database::create(path, ll::settings::databasePassword());
            QVERIFY(db);
            db->execute(QStringLiteral("INSERT INTO Client (Code, Client) VALUES (?, ?)"), {"C1", "Harbour Works"});
            if (damage == QLatin1String("other version"))
                db->executeNative(QStringLiteral("UPDATE Ledgerline_Meta SET Value = 99 WHERE Name = 'SchemaVersion'"));
            metaPage = db->queryNative(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = "
                                                      "'Ledgerline_Meta'")).rows.value(0).value(0).toInt();
        }
        // Every change to the file is made with no connection open: closing a file of the
        // database drops the process's locks on it.
        if (damage == QLatin1String("no password"))
            ll::settings::useDefaultsFile(folder.filePath(QStringLiteral("no-defaults.ini")));
        // No configured password fits it, and the question for one is cancelled.
        if (damage == QLatin1String("wrong password")) {
            ll::settings::useDefaultsFile(folder.filePath(QStringLiteral("no-defaults.ini")));
            ll::test::setOwnPassword(QStringLiteral("not the password"));
        }
        if (damage == QLatin1String("junk"))
            QVERIFY(overwrite(path, 0, QByteArray(8192, 'x'), true));
        if (damage == QLatin1String("cut mid-page"))
            QVERIFY(QFile::resize(path, QFileInfo(path).size() - 1000));
        if (damage == QLatin1String("cut pages"))
            QVERIFY(QFile::resize(path, QFileInfo(path).size() - 2 * 4096));
        if (damage == QLatin1String("damaged page")) {
            QVERIFY(metaPage > 1);
            QVERIFY(overwrite(path, qint64(metaPage - 1) * 4096 + 200, QByteArray(64, '\x5a')));
        }
        ll::settings::setDatabaseLocation(path);
        const QByteArray before = contentsOf(path);
        std::shared_ptr<ll::Database> otherUser;
        if (damage == QLatin1String("locked")) {
            otherUser = ll::Database::open(path, ll::settings::databasePassword());
            QVERIFY(otherUser);
            otherUser->executeNative(QStringLiteral("BEGIN EXCLUSIVE"));
            otherUser->execute(QStringLiteral("INSERT INTO Client (Code, Client) VALUES (?, ?)"), {"C2", "Quay Stores"});
        }

        FakeDialogService dialogs;
        StderrCapture engineLog;
        frmConnected *window = WindowRegistry::instance().open<frmConnected>();
        const QByteArray logged = engineLog.take();

        QVERIFY(!window);
        QVERIFY(!WindowRegistry::instance().find<frmConnected>());
        QCOMPARE(dialogs.messages.size(), 1);
        const auto message = dialogs.lastMessage();
        QCOMPARE(message.icon, DialogService::Icon::Critical);
        QCOMPARE(message.title, QString(" Unable to open Database File"));
        QVERIFY2(message.text.contains(words), qPrintable(message.text));
        QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(dialogs.busyDepth(), 0);
        QVERIFY2(logged.isEmpty(), logged.constData());
        if (otherUser)
            otherUser->executeNative(QStringLiteral("ROLLBACK"));
        otherUser.reset();
        QCOMPARE(contentsOf(path), before);
    }

    void aReadOnlyDatabaseOpensTheWindowWithANotice_data()
    {
        QTest::addColumn<bool>("wholeFolder");
        QTest::newRow("the file is read-only") << false;
        QTest::newRow("its folder is read-only") << true;
    }

    void aReadOnlyDatabaseOpensTheWindowWithANotice()
    {
        QFETCH(bool, wholeFolder);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Tallybook.mdb"));
        {
            auto db = ll::Database::create(path, ll::settings::databasePassword());
            QVERIFY(db);
            db->execute(QStringLiteral("INSERT INTO Client (Code, Client) VALUES (?, ?)"), {"C1", "Harbour Works"});
        }
        ll::settings::setDatabaseLocation(path);
        ll::test::ReadOnlyGuard readOnly(wholeFolder ? folder.path() : path);
        if (!readOnly.error.isEmpty())
            QSKIP(qPrintable(readOnly.error));

        FakeDialogService dialogs;
        frmConnected *window = WindowRegistry::instance().open<frmConnected>();

        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(dialogs.messages.size(), 1);
        const auto message = dialogs.lastMessage();
        QCOMPARE(message.icon, DialogService::Icon::Information);
        QCOMPARE(message.title, QString(" Read-Only Database File"));
        QVERIFY2(message.text.contains(QStringLiteral("read-only: changes cannot be saved")), qPrintable(message.text));
        QCOMPARE(dialogs.busyDepth(), 0);

        QVERIFY(window->db->readOnly());
        QCOMPARE(window->db->query(QStringLiteral("SELECT Client FROM Client")).rows.size(), 1);
        try {
            window->db->execute(QStringLiteral("INSERT INTO Client (Code, Client) VALUES (?, ?)"), {"C2", "Quay Stores"});
            QFAIL("a read-only database took a write");
        } catch (const ll::DbError &e) {
            QCOMPARE(e.code(), ll::DbError::Code::ReadOnly);
        }
    }

    void theRealBusyPointerNestsAndIgnoresAnExtraRelease()
    {
        DialogService::setInstance(nullptr);
        auto &service = DialogService::instance();
        service.setBusy(true);
        service.setBusy(true);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        service.setBusy(false);
        QVERIFY(QApplication::overrideCursor());
        service.setBusy(false);
        QVERIFY(!QApplication::overrideCursor());
        QApplication::setOverrideCursor(Qt::WaitCursor);
        service.setBusy(false);
        QVERIFY(QApplication::overrideCursor());
        QApplication::restoreOverrideCursor();
    }

    void theInvalidDataMessageIsAnInformationNotice()
    {
        FakeDialogService dialogs;
        ll::showInvalidData(nullptr);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Information);
        QCOMPARE(dialogs.lastMessage().text, QString("Incorrect data type entered in a field, please correct."));
        QCOMPARE(dialogs.lastMessage().title, QString(" Invalid Data"));
    }

    void fileFiltersAreTranslatedToQtsForm_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("filter");
        QTest::newRow("description names the pattern") << "(*.mdb)|*.mdb" << "(*.mdb)";
        QTest::newRow("plain description") << "Database|*.mdb" << "Database (*.mdb)";
        QTest::newRow("two filters, two patterns")
            << "Databases|*.mdb;*.db|All files|*.*" << "Databases (*.mdb *.db);;All files (*.*)";
        QTest::newRow("already Qt's form") << "Text (*.txt)" << "Text (*.txt)";
    }

    void fileFiltersAreTranslatedToQtsForm()
    {
        QFETCH(QString, pairs);
        QFETCH(QString, filter);
        QCOMPARE(ll::qtFileFilter(pairs), filter);
    }

    void theFakeServiceAnswersQuestionsInOrderAndCountsUnpreparedOnes()
    {
        FakeDialogService dialogs;
        dialogs.answers << QMessageBox::Yes;
        auto &service = DialogService::instance();
        QCOMPARE(service.message(nullptr, DialogService::Icon::Question, "Delete?", "Delete Confirmation",
                                 QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::Yes);
        QCOMPARE(service.message(nullptr, DialogService::Icon::Question, "Delete?", "Delete Confirmation",
                                 QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::NoButton);
        QCOMPARE(dialogs.unansweredQuestions, 1);
        QCOMPARE(service.message(nullptr, DialogService::Icon::Information, "Done", "Done"), QMessageBox::Ok);
        QCOMPARE(dialogs.titles(), QStringList({"Delete Confirmation", "Delete Confirmation", "Done"}));
    }

private:
    QMainWindow *m_frame = nullptr;
    QMdiArea *m_area = nullptr;
};

QTEST_MAIN(WindowKitTest)
#include "tst_windowkit.moc"
