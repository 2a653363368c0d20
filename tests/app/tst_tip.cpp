/*
 * Exercises the small shell commands of the main window: the tip of the day window, database
 * compaction and deleting all data. Tips come from a TIPOFDAY.TXT file in a folder chosen with
 * frmTip::useTipFolder. cleanup resets that folder, the working directory and every registered
 * window, and init clears the stored tip flag so no test inherits it. Compaction and deletion run
 * through mdiMain against a temporary database, with a fake dialog service recording messages,
 * answers and busy calls. Row counts of the eight tables in kTables, taken before and after, show
 * whether data survived.
 */
#include "app/Startup.h"
#include "app/frmTip.h"
#include "app/mdiMain.h"
#include "data/Maintenance.h"
#include "data/SampleData.h"
#include "data/Settings.h"
#include "masters/frmClnt.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/WindowKit.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QSet>
#include <QSettings>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using ll::DialogService;
using ll::mdiMain;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// The eight tables whose row counts stand for the database's content. Deleting all data must bring
// each of them to zero.
const QStringList kTables = {"Client", "Employee", "Job", "Job_Log", "Job_Log_Mat", "Job_Materials", "Materials", "Job_Task"};

// Counts rows table by table in kTables order, so two results can be compared position by
// position.
QList<qint64> counts(ll::Database &db)
{
    QList<qint64> result;
    for (const QString &table : kTables)
        result << db.query("SELECT COUNT (*) AS N FROM " + table).rows.first().first().toLongLong();
    return result;
}

// Clients added and mostly deleted again, so compaction has pages to give back.
void addDeletedClients(TempDatabase &fixture, int rows)
{
    // One transaction wraps all the inserts and the delete, so thousands of rows cost a single
    // commit. The 100-character name makes each row large enough for the freed space to be
    // measurable.
    ll::Transaction transaction(fixture.db());
    for (int i = 0; i < rows; ++i)
        fixture.addClient("DEL" + QString::number(i), QString(100, QLatin1Char('d')));
    // Every added code begins with DEL, so this removes the rows just added, along with any other
    // client whose code starts with DEL.
    fixture.db().execute("Delete * FROM Client WHERE Code LIKE 'DEL%'");
    transaction.commit();
}

// The same INI store and program name the program keeps its tip flag under, so the test reads
// exactly what the program wrote.
QSettings tipSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ledgerline"), ll::programSettingsName());
}

QVariant storedTipSetting()
{
    return tipSettings().value(QStringLiteral("Options/Show Tips at Startup"));
}

void forgetTipSetting()
{
    QSettings store = tipSettings();
    store.remove(QStringLiteral("Options/Show Tips at Startup"));
    store.sync();
}

// Writes the bytes exactly as given, line endings included, so each data row controls how the file
// is split.
void writeTipFile(const QTemporaryDir &dir, const QByteArray &content)
{
    QFile file(QDir(dir.path()).filePath(QStringLiteral("TIPOFDAY.TXT")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

ll::frmTip *openTip()
{
    return ll::WindowRegistry::instance().open<ll::frmTip>(false);
}

// Closes through the registry and settles, so the closed window is disposed of before the next
// opening.
void closeTip(ll::frmTip *tip)
{
    ll::WindowRegistry::close(tip);
    ll::test::settle();
}

} // namespace

// The small commands of the shell: File > Database Tools, Help > Tip of the Day, Help > About.
class ShellCommandsTest final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Remembered because the compaction test moves the working directory.
        m_startDir = QDir::currentPath();
        forgetTipSetting();
    }

    void cleanup()
    {
        ll::WindowRegistry::instance().closeAll();
        ll::test::settle();
        QDir::setCurrent(m_startDir);
        // useTipFolder is called with an empty string after every test, so a temporary folder set
        // by one test does not carry into the next.
        ll::frmTip::useTipFolder({});
    }

    void eachOpeningShowsOneOfTheTipsAndOverManyOpeningsAllOfThem()
    {
        QTemporaryDir dir;
        writeTipFile(dir, "Save often.\r\nClose windows before compacting.\r\nPress F1 for help.\r\n");
        ll::frmTip::useTipFolder(dir.path());
        const QStringList tips{"Save often.", "Close windows before compacting.", "Press F1 for help."};
        QSet<int> seen;
        // Sixty openings over three tips: if each pick were uniform, the chance of missing some
        // tip would be about 3 × (2/3)^60, under 1e-10. Seeing all three is therefore near certain
        // unless the choice is stuck.
        for (int i = 0; i < 60; ++i) {
            ll::frmTip *tip = openTip();
            QVERIFY(tip && tip->isVisible());
            QCOMPARE(tip->tips(), tips);
            QVERIFY(tip->currentTip() >= 1 && tip->currentTip() <= 3);
            // currentTip is one-based: tip n shows tips[n-1], and 0 is kept for a file with no
            // lines.
            QCOMPARE(tip->lblTipText->text(), tips.at(tip->currentTip() - 1));
            seen << tip->currentTip();
            closeTip(tip);
        }
        QCOMPARE(seen.size(), 3);
        QVERIFY(!storedTipSetting().isValid()); // opening writes nothing
    }

    void theTipFileIsReadLineByLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("tips");
        // Lines split on LF or CRLF. A final line break adds no tip, an empty line inside the file
        // does, and a lone CRLF yields a single empty tip.
        QTest::newRow("no last line break") << QByteArray("One\nTwo") << QStringList{"One", "Two"};
        QTest::newRow("empty lines count") << QByteArray("One\n\nThree\n") << QStringList{"One", "", "Three"};
        QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }

    void theTipFileIsReadLineByLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, tips);
        QTemporaryDir dir;
        writeTipFile(dir, content);
        ll::frmTip::useTipFolder(dir.path());
        ll::frmTip *tip = openTip();
        QCOMPARE(tip->tips(), tips);
        // With no tips the index is 0 and the label stays empty, so nothing is looked up out of
        // range.
        if (tips.isEmpty()) {
            QCOMPARE(tip->currentTip(), 0);
            QCOMPARE(tip->lblTipText->text(), QString());
        } else {
            QCOMPARE(tip->lblTipText->text(), tips.at(tip->currentTip() - 1));
        }
    }

    void aMissingTipFileShowsHowToMakeOne()
    {
        QTemporaryDir dir;
        ll::frmTip::useTipFolder(dir.path());
        FakeDialogService dialogs;
        ll::frmTip *tip = openTip();
        QVERIFY(tip);
        // A folder without the file gives a fixed explanatory text in the label and no dialog, so
        // the window still opens.
        QCOMPARE(tip->lblTipText->text(),
                 QString("That the TIPOFDAY.TXT file was not found? \n\nCreate a text file named TIPOFDAY.TXT using "
                         "NotePad with 1 tip per line. Then place it in the same directory as the application. "));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void theProgramShipsTwentyTipsBesideItself()
    {
        // Relies on cleanup having reset the folder, so this reads the file shipped beside the
        // program and not a temporary one.
        ll::frmTip *tip = openTip();
        QCOMPARE(tip->tips().size(), 20);
        for (const QString &text : tip->tips())
            QVERIFY(text.size() > 20);
        QVERIFY(tip->tips().contains(tip->lblTipText->text()));
    }

    void theTipWindowIsASeparateWindowClosedByOkEnterOrEscape_data()
    {
        QTest::addColumn<int>("key");
        // A key of 0 selects pressing OK instead of a key press.
        QTest::newRow("click") << 0;
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }

    void theTipWindowIsASeparateWindowClosedByOkEnterOrEscape()
    {
        QFETCH(int, key);
        ll::frmTip *tip = openTip();
        QVERIFY(tip->isWindow());
        QCOMPARE(tip->windowTitle(), QString("Tip of the Day"));
        // The window offers neither minimise nor maximise. The box starts ticked because init left
        // no stored setting.
        QVERIFY(!(tip->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(tip->chkLoadTipsAtStartup->text(), QString("&Show Tip at Startup"));
        QVERIFY(tip->chkLoadTipsAtStartup->isChecked());
        if (key == 0)
            ll::test::press(tip->cmdOK);
        else
            QTest::keyClick(tip, Qt::Key(key));
        QVERIFY(!tip->isVisible());
        QVERIFY(!ll::WindowRegistry::instance().find<ll::frmTip>());
    }

    void untickingTheBoxStoresZeroAndTheNextStartShowsNoTip()
    {
        TempDatabase fixture;
        FakeDialogService dialogs;
        {
            std::unique_ptr<mdiMain> main(ll::startUp());
            ll::test::settle();
            ll::frmTip *tip = ll::WindowRegistry::instance().find<ll::frmTip>();
            QVERIFY(tip && tip->isVisible());
            QVERIFY(tip->chkLoadTipsAtStartup->isChecked());
            // Each click writes the stored flag at once: unticking gives 0 and ticking again gives
            // 1. The third click leaves it at 0 for the next start.
            QTest::mouseClick(tip->chkLoadTipsAtStartup, Qt::LeftButton);
            QCOMPARE(storedTipSetting().toString(), QString("0"));
            QTest::mouseClick(tip->chkLoadTipsAtStartup, Qt::LeftButton);
            QCOMPARE(storedTipSetting().toString(), QString("1"));
            QTest::mouseClick(tip->chkLoadTipsAtStartup, Qt::LeftButton);
            main->close();
            ll::test::settle();
        }
        // The tip window is gone with the main window, so the check after the second start sees a
        // start that made no tip window rather than a leftover one.
        QVERIFY(!ll::WindowRegistry::instance().find<ll::frmTip>());
        std::unique_ptr<mdiMain> again(ll::startUp());
        ll::test::settle();
        QVERIFY(!ll::WindowRegistry::instance().find<ll::frmTip>());
    }

    void tipOfTheDayFromTheMenuShowsTheBoxUntickedAndStoresZero()
    {
        TempDatabase fixture;
        FakeDialogService dialogs;
        ll::settings::write(ll::programSettingsName(), "Options", "Show Tips at Startup", "1");
        mdiMain main;
        // Opened from the menu, the box starts unticked even though 1 was stored. Opening it
        // writes 0, so showTipsAtStartup turns false.
        main.mnuhelptip->trigger();
        ll::frmTip *tip = ll::WindowRegistry::instance().find<ll::frmTip>();
        QVERIFY(tip && tip->isVisible());
        QVERIFY(!tip->chkLoadTipsAtStartup->isChecked());
        QVERIFY(!tip->lblTipText->text().isEmpty());
        QCOMPARE(storedTipSetting().toString(), QString("0"));
        QVERIFY(!ll::showTipsAtStartup());
    }

    void compactionRefusesWhileAWindowHoldsTheFileAndSucceedsOnceItIsClosed()
    {
        LL_FILE_ONLY("the file's size");
        TempDatabase fixture;
        ll::fillSampleData(fixture.db());
        addDeletedClients(fixture, 3000);
        const QList<qint64> before = counts(fixture.db());
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        QTemporaryDir elsewhere; // where the old design left its copy
        // The working directory is moved to an empty folder, so any file compaction left in the
        // current directory would show up in the final check.
        QDir::setCurrent(elsewhere.path());

        // An open clients window must block compaction. Messages are cleared so that only
        // compaction's own messages are counted.
        main.openClients();
        QVERIFY(ll::WindowRegistry::instance().find<ll::frmClnt>());
        dialogs.clear();
        const qint64 sizeBefore = QFileInfo(fixture.path()).size();
        main.mnuFileDbCom->trigger();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Critical);
        QCOMPARE(dialogs.lastMessage().title, QString(" Database Error!"));
        QCOMPARE(dialogs.lastMessage().text,
                 QString("You attempted to Compact a database that is open. You must first close any forms "
                         "before compacting!"));
        // The refusal must leave the file at its old size.
        QCOMPARE(QFileInfo(fixture.path()).size(), sizeBefore);
        QCOMPARE(main.cDir, elsewhere.path());

        ll::WindowRegistry::instance().close(ll::WindowRegistry::instance().find<ll::frmClnt>());
        ll::test::settle();
        fixture.disconnect(); // the test's own connection is a window of this program too
        dialogs.clear();
        main.mnuFileDbCom->trigger();
        QCOMPARE(dialogs.titles(), QStringList{" Database Maintenance"});
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Information);
        QCOMPARE(dialogs.lastMessage().text, QString("You have successfully compacted the database!"));
        // The busy indicator must have been used and must have come back to depth 0.
        QCOMPARE(dialogs.busyDepth(), 0);
        QVERIFY(dialogs.busyCalls > 0);
        QVERIFY(QFileInfo(fixture.path()).size() < sizeBefore);
        // Rows are counted through a new connection because the fixture's own was disconnected.
        // Equal counts show compaction only reclaimed space and lost no rows.
        QCOMPARE(counts(*fixture.openAnother()), before);
        // The folder made current stays empty, so compaction writes nothing into the working
        // directory.
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    }

    void compactionIsRefusedWhileAnotherUserHasTheDatabaseOpenAndTheirCardKeepsItsRows()
    {
        TempDatabase fixture;
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        // The other program holds a card open on the same database path. holding() must confirm
        // this, and its answer is shown if it does not.
        ll::test::OtherProgram other(fixture.path(), ll::test::OtherProgram::Hold::Card);
        QVERIFY2(other.holding(), qPrintable(other.answer()));
        // The held card's draft has one task row, which compaction must not mistake for a leftover
        // and delete.
        const qint64 before = fixture.scalar("SELECT COUNT (*) AS N FROM Job_Task WHERE Job_ID = ?", {other.draft()});
        QCOMPARE(before, 1);
        dialogs.clear();

        main.mnuFileDbCom->trigger();
        QCOMPARE(dialogs.titles(), QStringList{" Database Error!"});
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Critical);
        QVERIFY2(dialogs.lastMessage().text.contains("another user has it open"), qPrintable(dialogs.lastMessage().text));
        QVERIFY(dialogs.lastMessage().text.contains("The file is unchanged."));
        QCOMPARE(dialogs.busyDepth(), 0);
        // The other user's draft keeps both its task row and its material row, so the refusal
        // happens before any leftover rows are removed.
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Job_Task WHERE Job_ID = ?", {other.draft()}), 1);
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Job_Materials WHERE Job_ID = ?", {other.draft()}), 1);

        // Once the other program is killed and the fixture disconnects, the same command succeeds.
        // This shows the refusal came from the other user's hold.
        other.kill();
        fixture.disconnect();
        dialogs.clear();
        main.mnuFileDbCom->trigger();
        QCOMPARE(dialogs.titles(), QStringList{" Database Maintenance"});
    }

    void aCompactionThatFailsAfterRemovingLeftoverRowsSaysSo()
    {
        // A table held by another session past the wait stops the server's rewrite after the
        // leftover rows were already removed; a file's rewrite has no such point to stop at.
        if (ll::test::testServer().isEmpty())
            QSKIP("on a file the rewrite and the removal wait for the same lock");
        TempDatabase fixture;
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        // A provisional job number with a task row imitates a draft left behind by a crash, the
        // kind of row compaction removes.
        const qint64 draft = fixture.db().reserveProvisionalNumber();
        fixture.db().execute("INSERT INTO Job_Task (Job_ID, Step, Task) VALUES (?, 1, 'Left by a crash')", {draft});
        const auto other = fixture.openAnother();
        // A second session takes a lock on Client inside an open transaction, and the server's
        // rewrite must wait for that lock. Compaction runs while the lock is held, and the lock is
        // released straight afterwards.
        other->executeNative("BEGIN");
        other->executeNative("LOCK TABLE \"Client\" IN SHARE UPDATE EXCLUSIVE MODE");
        dialogs.clear();

        main.mnuFileDbCom->trigger();
        other->executeNative("ROLLBACK");
        QCOMPARE(dialogs.titles(), QStringList{" Database Error!"});
        const QString text = dialogs.lastMessage().text;
        // The message must not claim the file is unchanged, because the leftover draft's row is
        // already gone, as the zero count confirms.
        QVERIFY2(!text.contains("The file is unchanged"), qPrintable(text));
        QVERIFY2(text.contains("Only the unsaved rows that closed windows had left behind were removed"), qPrintable(text));
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Job_Task WHERE Job_ID = ?", {draft}), 0);
    }

    void compactionActsOnTheFileFoundAtStartUp()
    {
        LL_FILE_ONLY("the file's size");
        TempDatabase found;
        addDeletedClients(found, 2000);
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        TempDatabase chosenLater; // File > Open Database points the settings here
        addDeletedClients(chosenLater, 2000);
        const qint64 foundSize = QFileInfo(found.path()).size();
        const qint64 laterSize = QFileInfo(chosenLater.path()).size();
        // The fixture's connection is released so that compaction is not refused because this
        // program still holds the found file.
        found.disconnect();

        main.compactDatabase();
        QCOMPARE(dialogs.titles(), QStringList{" Database Maintenance"});
        // Only the file loaded at start-up shrinks. The database made after load keeps its size.
        QVERIFY(QFileInfo(found.path()).size() < foundSize);
        QCOMPARE(QFileInfo(chosenLater.path()).size(), laterSize);
    }

    void compactionTellsWhyItFailedAndLeavesTheFileAsItWas()
    {
        TempDatabase fixture;
        addDeletedClients(fixture, 500);
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        const QList<qint64> before = counts(fixture.db());
        const qint64 size = QFileInfo(fixture.path()).size();
        dialogs.clear();
        {
            // Another user saving for longer than a compaction waits.
            const auto other = fixture.openAnother();
            ll::Transaction holding(*other);
            other->execute("INSERT INTO Client (Code, Client) VALUES ('HOLD', 'Long save')");
            main.compactDatabase();
        }
        QCOMPARE(dialogs.titles(), QStringList{" Database Error!"});
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Critical);
        // A file is replaced by its compacted copy, so a connection of this program on it
        // stops the compaction before it waits for anyone; a server is compacted in place.
        const QString why = fixture.db().isServer() ? "another user kept it busy" : "this program still has it open";
        QVERIFY2(dialogs.lastMessage().text.contains(why), qPrintable(dialogs.lastMessage().text));
        QCOMPARE(dialogs.busyDepth(), 0);
        // Size and row counts must match those taken before the attempt.
        QCOMPARE(QFileInfo(fixture.path()).size(), size);
        QCOMPARE(counts(fixture.db()), before);
    }

    void deleteAllDataAsksFirstAndEmptiesTheEightTablesOnYes_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("emptied");
        // No must leave every row in place; Yes must empty all eight tables.
        QTest::newRow("No") << QMessageBox::No << false;
        QTest::newRow("Yes") << QMessageBox::Yes << true;
    }

    void deleteAllDataAsksFirstAndEmptiesTheEightTablesOnYes()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, emptied);
        TempDatabase fixture;
        ll::fillSampleData(fixture.db());
        const QList<qint64> before = counts(fixture.db());
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        dialogs.clear();
        // The queued answer is what the fake dialog returns to the confirmation question.
        dialogs.answers << answer;

        main.mnuFileDbDel->trigger();

        QCOMPARE(dialogs.messages.first().text, QString("Are you sure you want to delete all data in the database?"));
        QCOMPARE(dialogs.messages.first().title, QString("Delete Confirmation"));
        QCOMPARE(dialogs.messages.first().icon, DialogService::Icon::Question);
        QCOMPARE(dialogs.messages.first().buttons, QMessageBox::Yes | QMessageBox::No);
        if (emptied) {
            // On Yes an information message follows the question. On No the question is the only
            // message.
            QCOMPARE(dialogs.messages.size(), 2);
            QCOMPARE(dialogs.lastMessage().text, QString("You have successfully deleted all data from the database!"));
            QCOMPARE(dialogs.lastMessage().title, QString(" Database Maintenance"));
            QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Information);
            QCOMPARE(counts(fixture.db()), QList<qint64>(kTables.size(), 0));
        } else {
            QCOMPARE(dialogs.messages.size(), 1);
            QCOMPARE(counts(fixture.db()), before);
        }
    }

    void deleteAllDataThatFailsHalfWayKeepsEveryRowAndSaysSo()
    {
        TempDatabase fixture;
        ll::fillSampleData(fixture.db());
        // Deletes from Job_Log are refused, so the run fails part way. All eight counts must still
        // match, so no table may lose rows even though only Job_Log refuses.
        fixture.refuseDeletes(QStringLiteral("Job_Log")); // log rows are kept
        const QList<qint64> before = counts(fixture.db());
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        dialogs.clear();
        dialogs.answers << QMessageBox::Yes;

        main.deleteAllData();

        QCOMPARE(dialogs.messages.size(), 2);
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Critical);
        QCOMPARE(dialogs.lastMessage().title, QString(" Database Maintenance"));
        QVERIFY2(dialogs.lastMessage().text.startsWith("No data was deleted"), qPrintable(dialogs.lastMessage().text));
        QCOMPARE(counts(fixture.db()), before);
        QCOMPARE(dialogs.busyDepth(), 0);
    }

    void deleteAllDataOnAFileThatIsGoneAsksNothingAndSaysSo()
    {
        FakeDialogService dialogs;
        QTemporaryDir dir;
        // Points the settings at a path in an empty folder, so the database file does not exist.
        // deleteAllData must report this without asking its question and must not create the file.
        ll::settings::setDatabaseLocation(dir.filePath("Gone.mdb"));
        mdiMain main;
        dialogs.clear();

        main.deleteAllData();

        QCOMPARE(dialogs.titles(), QStringList{" Unable to find Database File"});
        QCOMPARE(dialogs.unansweredQuestions, 0);
        QVERIFY(!QFileInfo::exists(dir.filePath("Gone.mdb")));
    }

private:
    // The working directory at init, restored by cleanup.
    QString m_startDir;
};

QTEST_MAIN(ShellCommandsTest)
#include "tst_tip.moc"
