/*
 * Runs ll::startUp with a single argument and checks which database is chosen afterwards. By the
 * rows, a file is taken only when it exists and is named Tallybook.mdb in any letter case; it then
 * becomes the saved location and main->dDir, and the current folder stays as set. Otherwise the
 * earlier location stands and an " Open Database" message is shown over the main window.
 */
#include "app/Startup.h"
#include "app/mdiMain.h"
#include "ui/WindowKit.h"
#include "data/Settings.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using ll::test::FakeDialogService;
using ll::test::TempDatabase;

// A database file named on the command line, as a double-click on it starts Ledgerline.
class CommandLineTest final : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        ll::WindowRegistry::instance().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Arguments are read relative to the current folder, which the test changes; restoring it
        // keeps later tests where they began.
        QDir::setCurrent(m_startFolder);
    }

    void aFileOnTheCommandLineIsOpenedByTheRulesOfFileOpen_data()
    {
        QTest::addColumn<QString>("fileName");  // created in a fresh folder, unless empty
        QTest::addColumn<QString>("argument");  // relative to that folder, unless absolute
        QTest::addColumn<bool>("taken");
        QTest::newRow("the database file") << "Tallybook.mdb" << "Tallybook.mdb" << true;
        QTest::newRow("its name in other letters") << "TALLYBOOK.mdb" << "TALLYBOOK.mdb" << true;
        QTest::newRow("another name") << "Jobs.mdb" << "Jobs.mdb" << false;
        QTest::newRow("a file that is not there") << "" << "Tallybook.mdb" << false;
        QTest::newRow("a folder") << "" << "." << false;
    }

    void aFileOnTheCommandLineIsOpenedByTheRulesOfFileOpen()
    {
        LL_FILE_ONLY("a file given on the command line");
        QFETCH(QString, fileName);
        QFETCH(QString, argument);
        QFETCH(bool, taken);

        TempDatabase before; // the database chosen earlier, and the settings pointing at it
        QTemporaryDir folder;
        // The empty rows create nothing, so the argument names a missing file or the folder
        // itself.
        if (!fileName.isEmpty()) {
            QVERIFY(QFile::copy(before.path(), QDir(folder.path()).filePath(fileName)));
        }
        // A relative name is taken from where the program was started.
        QVERIFY(QDir::setCurrent(folder.path()));

        FakeDialogService dialogs;
        std::unique_ptr<ll::mdiMain> main(ll::startUp(argument));
        if (taken) {
            // The expected path keeps the file name exactly as given, letter case included.
            const QString chosen = QDir(folder.path()).filePath(fileName);
            QCOMPARE(ll::settings::databaseLocation(), chosen);
            QCOMPARE(main->dDir, chosen);
            QCOMPARE(QDir::currentPath(), QDir(folder.path()).absolutePath());
            QVERIFY(dialogs.messages.isEmpty());
        } else {
            QCOMPARE(ll::settings::databaseLocation(), before.path());
            QCOMPARE(dialogs.titles(), QStringList{QStringLiteral(" Open Database")});
            QCOMPARE(dialogs.lastMessage().parent, main.get());
        }
    }

private:
    QString m_startFolder = QDir::currentPath();
};

QTEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
