/*
 * Tests of the maintenance operations on a database: compaction, removal of placeholder rows, the
 * presence mark other programs hold, and deleting all data. Each test fills a temporary database
 * with the helpers below, usually disconnects it, calls maintenance::compact with the settings'
 * password and reads the Outcome flags (ok, inUse, inUseHere, cancelled, error, openError). It
 * then reopens the file and compares row counts, bytes or integrity with what it saved beforehand.
 * When the worker variable is set, main compacts that file instead of running the tests, and the
 * kill trials start and kill it as a child process.
 */
#include "support/data/Fixture.h"
#include "support/data/KillTrials.h"

#include "data/Dialect.h"
#include "data/FileCopies.h"
#include "data/Maintenance.h"
#include "data/Presence.h"
#include "data/Progress.h"
#include "data/SampleData.h"
#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace ll;

namespace {

// Environment variable whose value is the path main compacts as a child process;
// aCompactionKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole passes the trial file's path under it.
const char kWorkerVariable[] = "LL_COMPACT_WORKER";

// The eight tables whose counts are compared; realRows and the check lambda match entries by
// position, so the order here is the order of those lists.
const QStringList kTables = {"Client", "Employee", "Job", "Job_Log", "Job_Log_Mat", "Job_Materials", "Materials", "Job_Task"};

QString integrity(Database &db)
{
    // An empty problem list becomes the single word "ok", so a whole file compares equal to
    // QString("ok") and a damaged one shows every problem in the failure message.
    const QStringList problems = db.dialect().integrityProblems(db);
    return problems.isEmpty() ? QString("ok") : problems.join("; ");
}

qint64 count(Database &db, const QString &table, const QString &where = {})
{
    // The WHERE clause is added only for a non-empty condition; for example count(db, "Job_Task",
    // "Job_ID = 42") runs "SELECT COUNT (*) AS N FROM Job_Task WHERE Job_ID = 42". The result is
    // read from the first column of the first row.
    return db.query("SELECT COUNT (*) AS N FROM " + table + (where.isEmpty() ? QString() : " WHERE " + where))
        .rows.first().first().toLongLong();
}

// The values of the first column, in the order the query gives.
QVariantList column(Database &db, const QString &jetSql)
{
    QVariantList out;
    // Only the first value of each row is kept, so a query naming several columns still gives one
    // list.
    for (const auto &row : db.query(jetSql).rows)
        out << row.first();
    return out;
}

// Row counts of every table, as one comparable list.
QList<qint64> counts(Database &db)
{
    QList<qint64> result;
    for (const QString &table : kTables)
        result << count(db, table);
    return result;
}

// Many wide rows, most of them deleted again: free pages for the compaction to give back.
void addBulk(Database &db, int rows)
{
    Transaction transaction(db);
    // The filler makes each row wide: 120 characters plus the row's number.
    const QString filler = QString(120, QLatin1Char('x'));
    for (int i = 0; i < rows; ++i)
        db.execute("INSERT INTO Client (Code, Client) VALUES (?, ?)", {QString::number(i), filler + QString::number(i)});
    // Only rows whose Code starts with a digit (the ones just added) and whose ID is not a
    // multiple of 4 are deleted, so about one in four of the added rows stays and the rest leave
    // free pages.
    db.executeNative("DELETE FROM Client WHERE ID % 4 <> 0 AND Code GLOB '[0-9]*'");
    transaction.commit();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Log entries enough for a few pages of the log and of its indexes.
void addLog(Database &db, int entries)
{
    Transaction transaction(db);
    // The recursive query counts i from 1 up to `entries` and inserts one log row per value.
    // Clients cycle through 17 names, employees through 5, and the date moves on by i days, so the
    // log and its indexes span several pages.
    db.executeNative(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, Est_JobCost, Notes) "
                             "SELECT 1, 'Project', 'Client ' || (i % 17), 'Employee ' || (i % 5), 'Task ' || i, "
                             "date('2020-01-01', '+' || i || ' days'), 1.5, 150000 + i, 'Note' FROM n")
                         .arg(entries));
    transaction.commit();
}

// Overwrites part of page `page` (1 = the first) so that it fails its check; no connection
// of this program may be open on the file.
void overwritePage(const QString &path, qint64 page)
{
    QFile file(path);
    // Assumes 4096-byte pages with page 1 at byte 0: page 3, for example, is overwritten for 64
    // bytes from byte 8292. qFatal ends the whole test program if the file cannot be opened or
    // positioned.
    if (!file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * 4096 + 100))
        qFatal("cannot damage %s", qPrintable(path));
    file.write(QByteArray(64, char(0x5a)));
}

// Rows an unsaved project card (-7) and an unsaved log entry (-9) left behind, beside the
// real rows they must not take with them.
void addPlaceholders(Database &db)
{
    Transaction transaction(db);
    // Job -7 is the placeholder and job 5 the real one; of the tasks, -9 is the placeholder and 0
    // and 12 are real. That gives three placeholder rows: two for job -7 and one for task -9.
    for (int job : {-7, 5}) {
        db.execute("INSERT INTO Job_Task (Job_ID, Step, Task) VALUES (?, 1, 'Frame walls')", {job});
        db.execute("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc) VALUES (?, 'NL', 'Nails')", {job});
    }
    for (int task : {-9, 0, 12})
        db.execute("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode) VALUES (5, ?, 'NL')", {task});
    transaction.commit();
}

} // namespace

class tst_Maintenance final : public QObject {
    Q_OBJECT
private slots:
    void compactionShrinksTheFileAndKeepsItsNameItsPasswordAndRows()
    {
        LL_FILE_ONLY("the size and password of a file");
        test::TempDatabase fixture(false);
        fillSampleData(fixture.db());
        addBulk(fixture.db(), 6000);
        const QList<qint64> before = counts(fixture.db());
        const qint64 sizeBefore = QFileInfo(fixture.path()).size();
        // The fixture's own connection must be gone first; a connection of this program left on
        // the file makes compact refuse, as
        // aConnectionOfThisProgramLeftOnTheFileStopsTheCompaction shows.
        fixture.disconnect();

        const maintenance::Outcome outcome = maintenance::compact(fixture.path(), settings::databasePassword());
        QVERIFY2(outcome.ok(), outcome.error ? qPrintable(outcome.error->message()) : qPrintable(outcome.openDetail));

        // addBulk leaves only about a quarter of its 6000 rows, so the compacted file must be
        // below three quarters of the old size.
        QVERIFY2(QFileInfo(fixture.path()).size() < sizeBefore * 3 / 4,
                 qPrintable(QString("%1 -> %2").arg(sizeBefore).arg(QFileInfo(fixture.path()).size())));
        // The compacted copy took the name; nothing it was written under is left.
        QCOMPARE(QDir(fixture.folder()).entryList(QDir::Files), (QStringList{"Tallybook.mdb", "Tallybook.mdb-presence"}));
        QVERIFY(!QFileInfo::exists(QDir::current().filePath("New.mdb")));

        OpenError error = OpenError::None;
        const auto reopened = Database::open(fixture.path(), settings::databasePassword(), &error);
        QVERIFY(reopened);
        QCOMPARE(integrity(*reopened), QString("ok"));
        QCOMPARE(counts(*reopened), before);
        // Opening with any other password still fails, so the compacted copy was written under the
        // same password.
        QVERIFY(!Database::open(fixture.path(), "not the password", &error));
        QCOMPARE(error, OpenError::WrongPassword);
    }

    void compactionRemovesOnlyTheRowsOfUnsavedCardsAndEntries()
    {
        test::TempDatabase fixture(false);
        addPlaceholders(fixture.db());
        // Two rows for job -7 and one for task -9; the rows of job 5 and of tasks 0 and 12 are
        // real.
        QCOMPARE(maintenance::countPlaceholderRows(fixture.db()), 3);
        fixture.disconnect();

        QVERIFY(maintenance::compact(fixture.path(), settings::databasePassword()).ok());

        const auto reopened = fixture.openAnother();
        Database &db = *reopened;
        QCOMPARE(maintenance::countPlaceholderRows(db), 0);
        // Only the real rows remain after the compaction; the ones -7 and -9 left behind are gone.
        QCOMPARE(column(db, "SELECT Job_ID FROM Job_Task"), QVariantList{qint64(5)});
        QCOMPARE(column(db, "SELECT Job_ID FROM Job_Materials"), QVariantList{qint64(5)});
        QCOMPARE(column(db, "SELECT Task_ID FROM Job_Log_Mat ORDER BY Task_ID"), (QVariantList{qint64(0), qint64(12)}));
    }

    void anotherProgramsUnsavedCardStopsTheCompactionUntilThatProgramEnds()
    {
        test::TempDatabase fixture(false);
        fixture.disconnect();
        test::OtherProgram other(fixture.path(), test::OtherProgram::Hold::Card);
        QVERIFY2(other.holding(), qPrintable(other.answer()));
        // Selects the rows of the other program's unsaved card, by the id its draft answer
        // reports.
        const QString draftRows = QString("Job_ID = %1").arg(other.draft());

        // While the other program holds its card, the compaction is refused as in use and removes
        // nothing, so both draft rows are still counted.
        const maintenance::Outcome refused = maintenance::compact(fixture.path(), settings::databasePassword());
        QVERIFY(refused.inUse);
        QVERIFY(!refused.ok());
        QVERIFY(!refused.draftsRemoved);
        QCOMPARE(count(*fixture.openAnother(), "Job_Task", draftRows), 1);
        QCOMPARE(count(*fixture.openAnother(), "Job_Materials", draftRows), 1);

        other.kill(); // as a crash ends it: its mark goes with the process, its rows stay behind
        // With its holder dead, the draft counts as left behind and this compaction removes its
        // rows.
        const maintenance::Outcome outcome = maintenance::compact(fixture.path(), settings::databasePassword());
        QVERIFY2(outcome.ok(), outcome.error ? qPrintable(outcome.error->message()) : qPrintable(outcome.openDetail));
        QCOMPARE(count(*fixture.openAnother(), "Job_Task", draftRows), 0);
        QCOMPARE(count(*fixture.openAnother(), "Job_Materials", draftRows), 0);
    }

    void noProgramOpensTheDatabaseWhileAnotherHasItToItself()
    {
        test::TempDatabase fixture(false);
        const QString location = fixture.path();
        fixture.disconnect();
        OpenOptions impatient;
        // A short busy timeout, so an open that meets the other program's hold fails within 300 ms
        // instead of waiting.
        impatient.busyTimeoutMs = 300;
        {
            test::OtherProgram alone(location, test::OtherProgram::Hold::Alone);
            QVERIFY2(alone.holding(), qPrintable(alone.answer()));
            OpenError error = OpenError::None;
            QString message;
            QVERIFY(!Database::open(location, settings::databasePassword(), &error, &message, impatient));
            QCOMPARE(error, OpenError::Locked);
            // The refusal carries a message for the user as well as the Locked error code.
            QVERIFY2(message.contains("Another user has the database to themselves"), qPrintable(message));
        }
        const auto db = Database::open(location, settings::databasePassword(), nullptr, nullptr, impatient);
        QVERIFY(db);
        // And the other way round: while this program has it open, nobody has it alone.
        test::OtherProgram refused(location, test::OtherProgram::Hold::Alone);
        // This program's own open connection makes the other program's request for sole use fail;
        // its answer starts with "refused".
        QVERIFY2(refused.answer().startsWith("refused"), qPrintable(refused.answer()));
    }

    void theMarkIsALockOnTheSideFileAndNeverOnTheDatabaseFile()
    {
        LL_FILE_ONLY("the locks of a file");
        test::TempDatabase fixture(false);
        const QString path = fixture.path();
        fixture.disconnect();
        test::OtherProgram other(path, test::OtherProgram::Hold::Open);
        QVERIFY2(other.holding(), qPrintable(other.answer()));

        // The lock another process holds on the first byte of a file, as F_GETLK sees it.
        const auto heldLock = [](const QString &file) {
            // heldLock probes byte 0 with F_GETLK for a write lock. It returns the type of a
            // conflicting lock held by another process, F_UNLCK when there is none, and -1 when
            // the file cannot be opened or the query fails.
            const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
            struct flock probe {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            probe.l_len = 1;
            const bool asked = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0;
            if (fd >= 0)
                ::close(fd);
            return asked ? probe.l_type : short(-1);
        };
        // A live program marks its presence with a shared read lock on the side file.
        QCOMPARE(heldLock(presence::sideFile(path)), short(F_RDLCK));
        // An idle connection leaves the database file unlocked, so no check of ours can drop it.
        QCOMPARE(heldLock(path), short(F_UNLCK));
        other.kill();
        // Killing the holder releases its lock, so the mark leaves no trace behind a crash.
        QCOMPARE(heldLock(presence::sideFile(path)), short(F_UNLCK));
    }

    // A connection of this program left on the old file would go on writing into a file
    // that no longer has the name: the compaction waits until there is none.
    void aConnectionOfThisProgramLeftOnTheFileStopsTheCompaction()
    {
        LL_FILE_ONLY("a file replaced by a new one");
        test::TempDatabase fixture(false);
        addBulk(fixture.db(), 1000);
        // Taken while the fixture is still connected, so a refused compaction can be shown to
        // leave every byte as it was.
        const QByteArray before = fileBytes(fixture.path());

        const maintenance::Outcome outcome = maintenance::compact(fixture.path(), settings::databasePassword());
        // inUseHere, not inUse: the connection in the way belongs to this program.
        QVERIFY(outcome.inUseHere);
        QVERIFY(!outcome.ok());
        QCOMPARE(fileBytes(fixture.path()), before);
        // The refused compaction leaves no half-written *.partial file in the folder.
        QCOMPARE(QDir(fixture.folder()).entryList({"*.partial"}, QDir::Files), QStringList());

        fixture.disconnect();
        QVERIFY(maintenance::compact(fixture.path(), settings::databasePassword()).ok());
        QVERIFY(fileBytes(fixture.path()) != before);
    }

    // The copy reads every page of every table and index, so a page that fails its check
    // stops it, with the old file untouched.
    void aDamagedPageStopsTheCompactionAndLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<QString>("pageOf");
        QTest::newRow("a page of the log") << "Job_Log";
        QTest::newRow("a page of an index of the log") << "Job_Log_S_Date";
    }

    void aDamagedPageStopsTheCompactionAndLeavesTheFileAsItWas()
    {
        LL_FILE_ONLY("the pages of a file");
        QFETCH(QString, pageOf);
        test::TempDatabase fixture(false);
        fillSampleData(fixture.db());
        addLog(fixture.db(), 3000);
        fixture.disconnect();
        qint64 page = 0;
        // Keeps the last leaf page found for the named table or index; page 1 is never a match.
        for (const test::PageInfo &p : test::pagesOfFile(fixture.path()))
            if (p.type == "leaf" && p.name == pageOf)
                page = p.number;
        // Also fails when no leaf page of the named table or index was found, since page stays 0.
        QVERIFY(page > 1);
        overwritePage(fixture.path(), page);
        const QByteArray damaged = fileBytes(fixture.path());

        const maintenance::Outcome outcome = maintenance::compact(fixture.path(), settings::databasePassword());
        QVERIFY(outcome.error);
        // The damaged page is reported as Damaged, not as a generic failure.
        QCOMPARE(outcome.error->code(), DbError::Code::Damaged);
        QCOMPARE(fileBytes(fixture.path()), damaged);
        QCOMPARE(QDir(fixture.folder()).entryList({"*.partial"}, QDir::Files), QStringList());
    }

    // A compact copy whose page the disk did not keep as written is refused, whichever page.
    void aCopyThatDoesNotReadBackAsWrittenFailsItsCheck()
    {
        LL_FILE_ONLY("the pages of a file");
        test::TempDatabase fixture(false);
        fillSampleData(fixture.db());
        addLog(fixture.db(), 3000);
        const QString copy = fixture.folder() + "/copy.mdb";
        // The copy is written from the open connection and must pass checkCopy undamaged before
        // the damaged versions are tried.
        QVERIFY(copies::writeCompactCopy(fixture.db(), copy, nullptr));
        copies::checkCopy(fixture.db(), copy, false);
        const qint64 pages = QFileInfo(copy).size() / 4096;
        // Damages a fresh copy at page 2, the middle page and the last page; a 40-page copy, for
        // instance, is damaged at pages 2, 20 and 40.
        for (const qint64 page : {qint64(2), pages / 2, pages}) {
            const QString damaged = fixture.folder() + QString("/damaged-%1.mdb").arg(page);
            QVERIFY(QFile::copy(copy, damaged));
            overwritePage(damaged, page);
            try {
                copies::checkCopy(fixture.db(), damaged, false);
                // Reached only when checkCopy did not throw for the damaged page.
                QFAIL(qPrintable(QString("page %1 of %2 was damaged and passed").arg(page).arg(pages)));
            } catch (const DbError &e) {
                QCOMPARE(e.code(), DbError::Code::Damaged);
            }
        }
    }

    void aCancelledCompactionLeavesTheFileAsItWas()
    {
        LL_FILE_ONLY("a file replaced by a new one");
        test::TempDatabase fixture(false);
        addBulk(fixture.db(), 3000);
        fixture.disconnect();
        const QByteArray before = fileBytes(fixture.path());
        Progress progress;
        // The progress is cancelled before compact is called.
        progress.cancel();

        const maintenance::Outcome outcome =
            maintenance::compact(fixture.path(), settings::databasePassword(), OpenOptions(), &progress);
        QVERIFY(outcome.cancelled);
        QVERIFY(!outcome.ok());
        QCOMPARE(fileBytes(fixture.path()), before);
        QCOMPARE(QDir(fixture.folder()).entryList({"*.partial"}, QDir::Files), QStringList());
    }

    void aFileThatIsNotThereIsAnOpenFailure()
    {
        LL_FILE_ONLY("a missing file");
        QTemporaryDir dir;
        const maintenance::Outcome outcome = maintenance::compact(dir.filePath("Gone.mdb"), settings::databasePassword());
        // A missing file gives NotFound, and nothing is created in the folder.
        QCOMPARE(outcome.openError, OpenError::NotFound);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // Each trial copies a prepared file, compacts it in a child process and kills that
    // process at a random moment; the file must always open whole with every real row.
    void aCompactionKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole()
    {
        LL_FILE_ONLY("a file rewritten in place");
        QTemporaryDir dir;
        const QString master = dir.filePath("Master.mdb");
        QList<qint64> realRows;
        qint64 placeholders = 0;
        qint64 sizeBefore = 0;
        {
            // The master is built inside this block so that its connection is closed before any
            // trial copies it.
            auto db = Database::create(master, settings::databasePassword());
            QVERIFY(db);
            fillSampleData(*db);
            addPlaceholders(*db);
            addBulk(*db, 30000);
            placeholders = maintenance::countPlaceholderRows(*db);
            // realRows leaves out the placeholder rows (negative Job_ID or Task_ID), since a
            // compaction killed after its rewrite no longer has them.
            for (const QString &table : kTables)
                realRows << count(*db, table, table == "Job_Log_Mat" ? "Task_ID >= 0"
                                              : table == "Job_Task" || table == "Job_Materials" ? "Job_ID >= 0"
                                                                                                 : QString());
        }
        // The master's size tells the two outcomes apart: a trial file of exactly this size is
        // counted as the old file, any other size as the compacted one.
        sizeBefore = QFileInfo(master).size();
        const QString trial = dir.filePath("Tallybook.mdb");
        const auto copyMaster = [&] {
            // A trial killed mid-way may leave a file and a journal behind; both are removed
            // before the next copy.
            QFile::remove(trial);
            QFile::remove(trial + "-journal");
            return QFile::copy(master, trial);
        };

        int oldFile = 0, newFile = 0;
        const auto check = [&](int i) {
            OpenError error = OpenError::None;
            QString message;
            const auto db = Database::open(trial, settings::databasePassword(), &error, &message);
            QVERIFY2(db, qPrintable(QString("trial %1: %2").arg(i).arg(message)));
            QCOMPARE(integrity(*db), QString("ok"));
            for (int t = 0; t < kTables.size(); ++t) {
                const QString &table = kTables.at(t);
                QCOMPARE(count(*db, table, table == "Job_Log_Mat" ? "Task_ID >= 0"
                                           : table == "Job_Task" || table == "Job_Materials" ? "Job_ID >= 0"
                                                                                              : QString()),
                         realRows.at(t));
            }
            const qint64 left = maintenance::countPlaceholderRows(*db);
            // Placeholder rows are either all gone or all still there, never partly removed.
            QVERIFY2(left == 0 || left == placeholders, qPrintable(QString::number(left)));
            (QFileInfo(trial).size() == sizeBefore ? oldFile : newFile)++;
        };
        // KillTrials calls copyMaster before each trial and check after it, running this program
        // in worker mode on the trial path.
        const test::KillTrials trials = test::KillTrials::run(kWorkerVariable, trial, 60, copyMaster, check);
        // A failed QCOMPARE inside the check lambda returns only from the lambda, so the test ends
        // here.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(trials.failure.isEmpty(), qPrintable(trials.failure));
        qInfo("kill window %d ms; %d killed; %d old file, %d compacted", trials.spanMs, trials.killed, oldFile, newFile);
        // Kills that all landed before or after the rewrite would prove nothing.
        QVERIFY(trials.killed >= 20);
        QVERIFY(oldFile > 0);
        QVERIFY(newFile > 0);
    }

    void deleteAllDataEmptiesTheEightTablesAndKeepsTheirDefinitions()
    {
        test::TempDatabase fixture(false);
        fillSampleData(fixture.db());
        addPlaceholders(fixture.db());
        for (const qint64 rows : counts(fixture.db()))
            QVERIFY(rows > 0);

        // An empty optional means every delete succeeded.
        QVERIFY(!maintenance::deleteAllData(fixture.db()));

        // Every table is empty; counts gives one zero per entry of kTables.
        QCOMPARE(counts(fixture.db()), QList<qint64>(kTables.size(), 0));
        fixture.addClient("NEW", "Fresh start"); // the tables are still there
        QCOMPARE(count(fixture.db(), "Client"), 1);
    }

    void aFailingDeleteLeavesEveryTableAsItWas()
    {
        test::TempDatabase fixture(false);
        fillSampleData(fixture.db());
        const QList<qint64> before = counts(fixture.db());
        // The fourth delete, after three tables were emptied, is refused.
        if (fixture.db().isServer()) {
            fixture.db().executeNative("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                       "$$ BEGIN RAISE EXCEPTION 'log rows are kept'; END $$");
            fixture.db().executeNative("CREATE TRIGGER refuse BEFORE DELETE ON \"Job_Log\" "
                                       "FOR EACH ROW EXECUTE FUNCTION refuse()");
        } else {
            fixture.db().executeNative("CREATE TRIGGER refuse BEFORE DELETE ON Job_Log "
                                       "BEGIN SELECT RAISE(ABORT, 'log rows are kept'); END");
        }

        const std::optional<DbError> error = maintenance::deleteAllData(fixture.db());
        QVERIFY(error);
        QVERIFY2(error->message().contains("log rows are kept"), qPrintable(error->message()));
        // Every count matches the one from before, so the three tables emptied before the refusal
        // were restored with it.
        QCOMPARE(counts(fixture.db()), before);
        // No transaction is left open on the connection after the failed delete.
        QVERIFY(!fixture.db().inTransaction());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString worker = qEnvironmentVariable(kWorkerVariable);
    // Worker mode: the variable's value is the path to compact; the exit code, 0 on success and 1
    // otherwise, is what the parent sees.
    if (!worker.isEmpty()) {
        const maintenance::Outcome outcome = maintenance::compact(worker, settings::databasePassword());
        if (!outcome.ok())
            qWarning("%s", qPrintable(outcome.error ? outcome.error->message() : outcome.openDetail));
        return outcome.ok() ? 0 : 1;
    }
    tst_Maintenance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_maintenance.moc"
