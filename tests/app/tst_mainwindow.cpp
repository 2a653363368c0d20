#include "app/DatabaseLocation.h"
#include "ui/WindowKit.h"
#include "app/mdiMain.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <unistd.h>

using ll::DialogService;
using ll::mdiMain;
using ll::test::FakeDialogService;

namespace {

const QString kStartupText = QStringLiteral(
    "The Database file is not available or your network connection may be broken! "
    "Use the File Open tool to locate the Database and connect.");

void forgetLocation()
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ledgerline"),
                    QStringLiteral("Tallybook"));
    store.remove(QStringLiteral("Startup/Locn"));
    store.sync();
}

// Each entry of a menu as "objectName|caption|shortcut"; a separator shows as "objectName|-|";
// a submenu is followed by its entries in brackets.
QStringList describe(const QMenu *menu)
{
    QStringList entries;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            entries << action->objectName() + QStringLiteral("|-|");
            continue;
        }
        entries << action->objectName() + QLatin1Char('|') + action->text() + QLatin1Char('|')
                       + action->shortcut().toString();
        if (action->menu()) {
            entries << QStringLiteral("[");
            entries << describe(action->menu());
            entries << QStringLiteral("]");
        }
    }
    return entries;
}

} // namespace

class MainWindowTest final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        forgetLocation();
        m_startDir = QDir::currentPath();
    }

    void cleanup()
    {
        ll::WindowRegistry::instance().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(m_startDir);
        ll::settings::useDefaultsFile({});
        ll::test::setOwnPassword({});
    }

    void menuBarHoldsTheMenusInTheirOrderWithCaptions()
    {
        FakeDialogService dialogs;
        mdiMain main;
        QStringList top;
        for (QAction *action : main.menuBar()->actions())
            top << action->objectName() + QLatin1Char('|') + action->text();
        QCOMPARE(top, QStringList({"mnuFile|&File", "mnulog|&Log", "mnuMaint|&Maintain", "mnuRep|&Reports",
                                   "mnuWind|&Window", "mnuhelp|&Help"}));
    }

    void eachMenuHoldsItsItemsSeparatorsAndShortcuts_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("File") << "mnuFile"
                              << QStringList{"mnuFileOp|&Open Database|",
                                             "mnuFileDb|&Database Tools|",
                                             "[",
                                             "mnuFileDbCom|&Compact and Repair Database|",
                                             "mnuFileDbDel|&Delete All Data|",
                                             "mnuFileDbPwd|Change Database &Password...|",
                                             "mnuFileDbSep|-|",
                                             "mnuFileDbBak|&Back Up Now|",
                                             "mnuFileDbRst|&Restore from Backup...|",
                                             "mnuFileDbSlv|&Salvage Damaged Database...|",
                                             "]",
                                             "mnusep3|-|",
                                             "mnuFileOv|Overview|",
                                             "mnuSep1|-|",
                                             "mnuFileNewPro|&New Project|",
                                             "mnuSep2|-|",
                                             "mnuFileEx|E&xit|"};
        QTest::newRow("Log") << "mnulog" << QStringList{"mnuLogEnt|&Entry|", "mnuLogVw|&View|"};
        QTest::newRow("Maintain") << "mnuMaint"
                                  << QStringList{"mnuMaintEmp|&Employees|", "mnuMaintClnt|&Clients|",
                                                 "mnuMainMat|&Materials|", "mnuMaintPro|&Projects|"};
        QTest::newRow("Reports") << "mnuRep"
                                 << QStringList{"mnuRepMod|Report &Module|", "mnuSep4|-|",
                                                "mnuRepLog|Print Out-Of-Office &Log Sheet|"};
        QTest::newRow("Help") << "mnuhelp"
                              << QStringList{"mnuHelpTop|Help &Topics|F1", "mnuhelptip|Tip of the Day|",
                                             "mnuHelpSep7|-|", "mnuHelpAb|&About|"};
    }

    void eachMenuHoldsItsItemsSeparatorsAndShortcuts()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        FakeDialogService dialogs;
        mdiMain main;
        auto *found = main.findChild<QMenu *>(menu);
        QVERIFY(found);
        QCOMPARE(describe(found), entries);
    }

    void toolBarHoldsTheTwelveButtonsAndSevenSeparatorsInOrder()
    {
        FakeDialogService dialogs;
        mdiMain main;
        QCOMPARE(main.Toolbar1->objectName(), QString("Toolbar1"));
        QCOMPARE(main.toolBarArea(main.Toolbar1), Qt::TopToolBarArea);
        QStringList order;
        for (QAction *action : main.Toolbar1->actions()) {
            if (action->isSeparator())
                order << QStringLiteral("|");
            else if (QWidget *widget = main.Toolbar1->widgetForAction(action))
                order << widget->objectName();
        }
        QCOMPARE(order, QStringList({"|", "fbttnCls", "|", "fbtnOv", "|", "fbtnJobs", "fbtnJobList", "|",
                                     "fbtnEntry", "fbtnJLog", "|", "FlatMat", "fbtnClients", "fbtnEmp", "|",
                                     "fbtnReports", "fbtnMLog", "|", "fbtnHelp"}));
    }

    void toolButtonsShowPictureCaptionAndToolTip_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("fbttnCls") << "fbttnCls" << "Exit" << "Exit this Program";
        QTest::newRow("fbtnOv") << "fbtnOv" << "Overview" << "See an Overview of Ledgerline";
        QTest::newRow("fbtnJobs") << "fbtnJobs" << "New Project" << "Add a New Project";
        QTest::newRow("fbtnJobList") << "fbtnJobList" << "Project List" << "View a List of Projects";
        QTest::newRow("fbtnEntry") << "fbtnEntry" << "Task Entry" << "Enter a Project Task";
        QTest::newRow("fbtnJLog") << "fbtnJLog" << "Log View" << "View Project Log Details";
        QTest::newRow("FlatMat") << "FlatMat" << "Materials" << "Maintain Materials";
        QTest::newRow("fbtnClients") << "fbtnClients" << "Clients" << "Maintain Clients";
        QTest::newRow("fbtnEmp") << "fbtnEmp" << "Employees" << "Maintain Employees";
        QTest::newRow("fbtnReports") << "fbtnReports" << "Reports" << "Reports Module";
        QTest::newRow("fbtnMLog") << "fbtnMLog" << "Mobile Log" << "Print an Out-of-Office Log Sheet";
        QTest::newRow("fbtnHelp") << "fbtnHelp" << "Help" << "Help";
    }

    void toolButtonsShowPictureCaptionAndToolTip()
    {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        FakeDialogService dialogs;
        mdiMain main;
        auto *found = main.Toolbar1->findChild<QToolButton *>(button);
        QVERIFY(found);
        QCOMPARE(found->text(), caption);
        QCOMPARE(found->toolTip(), toolTip);
        QCOMPARE(found->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(found->autoRaise());
        QVERIFY2(!found->icon().pixmap(24, 24).isNull(), "the button's picture did not load");
        QCOMPARE(found->height(), ll::twipsToPixels(750));
    }

    void mainWindowIsTheLedgerlineFrameWithPublicFolders()
    {
        FakeDialogService dialogs;
        mdiMain main;
        QCOMPARE(main.windowTitle(), QString("Ledgerline"));
        QVERIFY(qobject_cast<QMdiArea *>(main.centralWidget()));
        QCOMPARE(ll::WindowRegistry::instance().mdiArea(), main.mdiArea());
        main.cDir = QStringLiteral("x");
        QCOMPARE(main.cDir, QString("x"));
    }

    void startUpCheckNamesAMissingOrUnusableDatabase_data()
    {
        QTest::addColumn<QString>("location"); // "<absent>" leaves "Locn" out
        QTest::addColumn<QString>("title");
        const QString missing = QStringLiteral(" Unable to find Database File.");
        const QString invalid = QStringLiteral(" Unable to find Database File");
        QTest::newRow("absent") << "<absent>" << missing;
        QTest::newRow("empty") << "" << missing;
        QTest::newRow("no such file") << "<folder>/Tallybook.mdb" << missing;
        QTest::newRow("no such folder") << "<folder>/gone/Tallybook.mdb" << missing;
        QTest::newRow("a folder, not a file") << "<folder>" << missing;
        QTest::newRow("name too long for the file system")
            << QStringLiteral("<folder>/%1.mdb").arg(QString(300, QLatin1Char('x'))) << invalid;
        QTest::newRow("a file used as a folder") << "<file>/Tallybook.mdb" << missing;
        // No server listens in the folder: a workgroup server that is down.
        QTest::newRow("a database server that does not answer")
            << "postgresql://ann@/jobs?host=<folder>&sslmode=prefer" << invalid;
    }

    void startUpCheckNamesAMissingOrUnusableDatabase()
    {
        QFETCH(QString, location);
        QFETCH(QString, title);
        QTemporaryDir folder;
        QFile plain(folder.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        location.replace(QStringLiteral("<folder>"), folder.path());
        location.replace(QStringLiteral("<file>"), plain.fileName());
        if (location != QStringLiteral("<absent>"))
            ll::settings::setDatabaseLocation(location);
        const QString stored = ll::settings::databaseLocation();

        FakeDialogService dialogs;
        mdiMain main;
        QVERIFY(main.load());
        QCOMPARE(dialogs.messages.size(), 1);
        const auto message = dialogs.lastMessage();
        QCOMPARE(message.title, title);
        QCOMPARE(message.text, kStartupText);
        QCOMPARE(message.icon, DialogService::Icon::Information);
        QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(dialogs.busyDepth(), 0);

        main.showMaximized();
        QVERIFY(main.isVisible());
        QCOMPARE(main.dDir, stored);
        QCOMPARE(ll::settings::databaseLocation(), stored);
    }

    // A password written into the server address is refused, and told as such at start
    // rather than as a server that does not answer; the password is not shown.
    void startUpTellsAPasswordInTheServerAddressAtOnce()
    {
        ll::settings::setDatabaseLocation(QStringLiteral("postgresql://ann:S3cret-Pw@db.example/jobs"));
        FakeDialogService dialogs;
        mdiMain main;
        QVERIFY(main.load());
        QCOMPARE(dialogs.titles(), QStringList{" Unable to open Database File"});
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Critical);
        QVERIFY2(dialogs.lastMessage().text.contains("~/.pgpass") && !dialogs.lastMessage().text.contains("S3cret"),
                 qPrintable(dialogs.lastMessage().text));
    }

    void startUpCheckIsSilentWhenTheDatabaseIsThere()
    {
        ll::test::TempDatabase database;
        FakeDialogService dialogs;
        mdiMain main;
        QVERIFY(main.load());
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(main.dDir, database.path());
    }

    void openDatabaseStoresTheCanonicalNameOnlyWhereItNamesTheChosenFile_data()
    {
        QTest::addColumn<QString>("chosenName");
        QTest::addColumn<QString>("canonicalFile"); // what "Tallybook.mdb" is in that folder
        QTest::addColumn<QString>("stored");        // "<old>" when the setting keeps its value
        QTest::newRow("canonical") << "Tallybook.mdb" << "the chosen file" << "Tallybook.mdb";
        QTest::newRow("other letter case, no canonical file") << "tallybook.MDB" << "none" << "tallybook.MDB";
        QTest::newRow("upper case beside a different canonical file") << "TALLYBOOK.MDB" << "another file"
                                                                      << "TALLYBOOK.MDB";
        // A second name of the same file, as a file system that ignores case gives.
        QTest::newRow("other letter case naming the same file") << "tallybook.MDB" << "the chosen file"
                                                                << "Tallybook.mdb";
        QTest::newRow("another name") << "other.mdb" << "another file" << "<old>";
        QTest::newRow("name that only ends alike") << "MyTallybook.mdb" << "none" << "<old>";
    }

    void openDatabaseStoresTheCanonicalNameOnlyWhereItNamesTheChosenFile()
    {
        QFETCH(QString, chosenName);
        QFETCH(QString, canonicalFile);
        QFETCH(QString, stored);
        QTemporaryDir folder;
        const QString canonicalFolder = QDir(folder.path()).canonicalPath();
        const QString chosen = canonicalFolder + QLatin1Char('/') + chosenName;
        const QString canonical = canonicalFolder + QStringLiteral("/Tallybook.mdb");
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        if (canonicalFile == QLatin1String("another file")) {
            QFile other(canonical);
            QVERIFY(other.open(QIODevice::WriteOnly));
        } else if (canonicalFile == QLatin1String("the chosen file") && chosen != canonical) {
            QVERIFY(::link(QFile::encodeName(chosen).constData(), QFile::encodeName(canonical).constData()) == 0);
        }
        ll::settings::setDatabaseLocation(QStringLiteral("/old/Tallybook.mdb"));

        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        dialogs.clear();
        const QString startDir = QDir::currentPath();
        dialogs.openFileAnswers << chosen;
        main.mnuFileOp->trigger();

        QCOMPARE(dialogs.openFileCalls.size(), 1);
        const auto call = dialogs.openFileCalls.constFirst();
        QCOMPARE(call.title, QString("Open the Ledgerline data file"));
        QCOMPARE(call.directory, startDir);
        QCOMPARE(call.fileName, QString("Tallybook.mdb"));
        QCOMPARE(call.filter, QString("(*.mdb)"));

        QCOMPARE(ll::settings::databaseLocation(), stored == QLatin1String("<old>")
                                                       ? QStringLiteral("/old/Tallybook.mdb")
                                                       : canonicalFolder + QLatin1Char('/') + stored);
        QVERIFY(QFile::exists(ll::settings::databaseLocation()) || stored == QLatin1String("<old>"));
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(QDir::currentPath(), canonicalFolder);
        QCOMPARE(main.dDir, QString("/old/Tallybook.mdb"));
    }

    void cancellingOpenDatabaseChangesNothing()
    {
        ll::settings::setDatabaseLocation(QStringLiteral("/old/Tallybook.mdb"));
        FakeDialogService dialogs;
        mdiMain main;
        const QString startDir = QDir::currentPath();
        main.mnuFileOp->trigger();
        QCOMPARE(dialogs.openFileCalls.size(), 1);
        QCOMPARE(ll::settings::databaseLocation(), QString("/old/Tallybook.mdb"));
        QCOMPARE(QDir::currentPath(), startDir);
    }

    void canonicalNameKeepsTheFolderAndEitherSeparator_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("location");
        QTest::newRow("slash") << "/data/shared/TALLYBOOK.MDB" << "/data/shared/Tallybook.mdb";
        QTest::newRow("backslash") << "C:\\Data\\tallybook.mdb" << "C:\\Data\\Tallybook.mdb";
        QTest::newRow("network share") << "\\\\server\\jobs\\TallyBook.Mdb" << "\\\\server\\jobs\\Tallybook.mdb";
        QTest::newRow("no folder") << "Tallybook.mdb" << "";
        QTest::newRow("longer name") << "/data/xTallybook.mdb" << "";
        QTest::newRow("other extension") << "/data/Tallybook.mdb.bak" << "";
    }

    void canonicalNameKeepsTheFolderAndEitherSeparator()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, location);
        QCOMPARE(ll::canonicalDatabasePath(chosen), location);
    }

    void locationCheckTellsMissingFromUnusableNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("state");
        QTest::newRow("NUL character") << QStringLiteral("/tmp/Tally") + QChar(u'\0') + QStringLiteral("book.mdb")
                                       << int(ll::LocationState::Invalid);
        QTest::newRow("path beyond the system's limit")
            << QStringLiteral("/tmp/") + QString(5000, QLatin1Char('d')) << int(ll::LocationState::Invalid);
        QTest::newRow("empty") << "" << int(ll::LocationState::Missing);
        QTest::newRow("nothing there") << "/nonexistent-ledgerline/Tallybook.mdb" << int(ll::LocationState::Missing);
        QTest::newRow("relative name") << "no-such-Tallybook.mdb" << int(ll::LocationState::Missing);
    }

    void locationCheckTellsMissingFromUnusableNames()
    {
        QFETCH(QString, path);
        QFETCH(int, state);
        QCOMPARE(int(ll::checkDatabaseLocation(path)), state);
    }

    // A server needs no file password: its credentials come with the address.
    void withoutAPasswordAFileIsRefusedAndAServerIsNot()
    {
        ll::test::TempDatabase database;
        database.addClient(QStringLiteral("C1"), QStringLiteral("Harbour Works"));
        QTemporaryDir installed; // as if the program had been installed without its defaults file
        ll::settings::useDefaultsFile(QDir(installed.path()).filePath(QStringLiteral("ledgerline-defaults.ini")));
        QVERIFY(ll::settings::databasePassword().isEmpty());

        FakeDialogService dialogs;
        mdiMain main;
        QVERIFY(main.load());
        main.show();
        if (database.db().isServer()) {
            QVERIFY(dialogs.messages.isEmpty());
            main.mnuMaintClnt->trigger();
            QVERIFY(dialogs.messages.isEmpty());
            QCOMPARE(ll::WindowRegistry::instance().windows().size(), 1);
            return;
        }
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Critical);
        QCOMPARE(dialogs.lastMessage().text, ll::Database::noPasswordText());
        QVERIFY(main.isVisible());

        dialogs.clear();
        main.mnuMaintClnt->trigger();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.lastMessage().text, ll::Database::noPasswordText());
        QVERIFY(ll::WindowRegistry::instance().windows().isEmpty());
    }

    // No configured password opens the file: the user is asked, and a cancel tells why the
    // window does not open.
    void aDataWindowTellsAWrongPasswordAndDoesNotOpen()
    {
        LL_FILE_ONLY("the file's password");
        ll::test::TempDatabase database;
        database.addClient(QStringLiteral("C1"), QStringLiteral("Harbour Works"));
        ll::test::setOwnPassword(QStringLiteral("not the password"));
        QTemporaryDir installed;
        QSettings(QDir(installed.path()).filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("Startup/DbPassword"), QStringLiteral("not the default either"));
        ll::settings::useDefaultsFile(QDir(installed.path()).filePath(QStringLiteral("defaults.ini")));
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        main.show();
        QVERIFY(dialogs.messages.isEmpty());

        main.mnuMaintClnt->trigger();
        QCOMPARE(dialogs.passwordQuestions.size(), 1);
        QCOMPARE(dialogs.titles(), QStringList({" Unable to open Database File"}));
        QVERIFY(dialogs.lastMessage().text.contains(QStringLiteral("password")));
        QVERIFY(ll::WindowRegistry::instance().windows().isEmpty());

        // With the right password the same command opens the window.
        ll::settings::useDefaultsFile({});
        dialogs.clear();
        main.mnuMaintClnt->trigger();
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(ll::WindowRegistry::instance().windows().size(), 1);
    }

    void windowMenuListsOpenChildWindowsAndActivatesTheChosenOne()
    {
        FakeDialogService dialogs;
        mdiMain main;
        main.show();
        auto *first = new QWidget;
        first->setWindowTitle(QStringLiteral("First"));
        auto *second = new QWidget;
        second->setWindowTitle(QStringLiteral("Second"));
        auto &registry = ll::WindowRegistry::instance();
        registry.add(first, true);
        registry.show(first);
        registry.add(second, true);
        registry.show(second);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), second);

        emit main.mnuWind->aboutToShow();
        QStringList captions;
        for (QAction *action : main.mnuWind->actions())
            captions << action->text();
        QCOMPARE(captions, QStringList({"&1 First", "&2 Second"}));
        QVERIFY(main.mnuWind->actions().at(1)->isChecked());

        main.mnuWind->actions().at(0)->trigger();
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), first);

        ll::WindowRegistry::close(first);
        emit main.mnuWind->aboutToShow();
        QCOMPARE(main.mnuWind->actions().size(), 1);
        QCOMPARE(main.mnuWind->actions().at(0)->text(), QString("&1 Second"));
    }

    void exitClosesChildAndSeparateWindowsAndTheMainWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("File > Exit") << "menu";
        QTest::newRow("Exit button") << "button";
        QTest::newRow("close box") << "close";
    }

    void exitClosesChildAndSeparateWindowsAndTheMainWindow()
    {
        QFETCH(QString, how);
        FakeDialogService dialogs;
        auto *main = new mdiMain;
        main->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<mdiMain> mainAlive(main);
        main->show();
        auto &registry = ll::WindowRegistry::instance();
        QPointer<QWidget> child = new QWidget;
        registry.add(child, true);
        registry.show(child);
        QPointer<QWidget> separate = new QWidget;
        registry.add(separate, false);
        registry.show(separate);
        QPointer<QWidget> hidden = new QWidget; // like the about box, prepared but not shown
        registry.add(hidden, false);
        QPointer<QWidget> unregistered = new QWidget;
        unregistered->setAttribute(Qt::WA_DeleteOnClose);
        unregistered->show();
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow *>(registry.frameOf(child));
        QVERIFY(frame);

        if (how == QLatin1String("menu"))
            main->mnuFileEx->trigger();
        else if (how == QLatin1String("button"))
            QTest::mouseClick(main->fbttnCls, Qt::LeftButton);
        else
            main->close();

        QVERIFY(registry.windows().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!mainAlive);
        QVERIFY(!child);
        QVERIFY(!frame);
        QVERIFY(!separate);
        QVERIFY(!hidden);
        QVERIFY(!unregistered);
    }

private:
    QString m_startDir;
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
