#include "support/data/Fixture.h"
#include "support/data/KillTrials.h"

#include "data/Dialect.h"
#include "data/Maintenance.h"
#include "data/Presence.h"
#include "data/SampleData.h"
#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ll;

namespace {

const char kWorkerVariable[] = "LL_COMPACT_WORKER";

const QStringList kTables = {"Client", "Employee", "Job", "Job_Log", "Job_Log_Mat", "Job_Materials", "Materials", "Job_Task"};

QString integrity(Database &db)
{
    const QStringList problems = db.dialect().integrityProblems(db);
    return problems.isEmpty() ? QString("ok") : problems.join("; ");
}

qint64 count(Database &db, const QString &table, const QString &where = {})
{
    return db.query("SELECT COUNT (*) AS N FROM " + table + (where.isEmpty() ? QString() : " WHERE " + where))
        .rows.first().first().toLongLong();
}

// The values of the first column, in the order the query gives.
QVariantList column(Database &db, const QString &jetSql)
{
    QVariantList out;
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

ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Many wide rows, most of them deleted again: free pages for the compaction to give back.
void addBulk(Database &db, int rows)
{
    Transaction transaction(db);
    const QString filler = QString(120, QLatin1Char('x'));
    for (int i = 0; i < rows; ++i)
        db.execute("INSERT INTO Client (Code, Client) VALUES (?, ?)", {QString::number(i), filler + QString::number(i)});
    db.executeNative("DELETE FROM Client WHERE ID % 4 <> 0 AND Code GLOB '[0-9]*'");
    transaction.commit();
}

// Rows an unsaved project card (-7) and an unsaved log entry (-9) left behind, beside the
// real rows they must not take with them.
void addPlaceholders(Database &db)
{
    Transaction transaction(db);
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
    void compactionShrinksTheFileInPlaceAndKeepsItsPasswordAndRows()
    {
        LL_FILE_ONLY("the size and password of a file");
        test::TempDatabase fixture(false);
        fillSampleData(fixture.db());
        addBulk(fixture.db(), 6000);
        const QList<qint64> before = counts(fixture.db());
        const qint64 sizeBefore = QFileInfo(fixture.path()).size();
        const ino_t inode = inodeOf(fixture.path());

        const maintenance::Outcome outcome = maintenance::compact(fixture.path(), settings::databasePassword());
        QVERIFY2(outcome.ok(), outcome.error ? qPrintable(outcome.error->message()) : qPrintable(outcome.openDetail));

        QVERIFY2(QFileInfo(fixture.path()).size() < sizeBefore * 3 / 4,
                 qPrintable(QString("%1 -> %2").arg(sizeBefore).arg(QFileInfo(fixture.path()).size())));
        QCOMPARE(inodeOf(fixture.path()), inode);
        QVERIFY(!QFileInfo::exists(QDir::current().filePath("New.mdb")));
        QVERIFY(!QFileInfo::exists(QDir(fixture.folder()).filePath("New.mdb")));
        QCOMPARE(QDir(fixture.folder()).entryList(QDir::Files), (QStringList{"Tallybook.mdb", "Tallybook.mdb-presence"}));

        OpenError error = OpenError::None;
        const auto reopened = Database::open(fixture.path(), settings::databasePassword(), &error);
        QVERIFY(reopened);
        QCOMPARE(integrity(*reopened), QString("ok"));
        QCOMPARE(counts(*reopened), before);
        QVERIFY(!Database::open(fixture.path(), "not the password", &error));
        QCOMPARE(error, OpenError::WrongPassword);
    }

    void compactionRemovesOnlyTheRowsOfUnsavedCardsAndEntries()
    {
        test::TempDatabase fixture(false);
        addPlaceholders(fixture.db());
        QCOMPARE(maintenance::countPlaceholderRows(fixture.db()), 3);

        QVERIFY(maintenance::compact(fixture.path(), settings::databasePassword()).ok());

        Database &db = fixture.db();
        QCOMPARE(maintenance::countPlaceholderRows(db), 0);
        QCOMPARE(column(db, "SELECT Job_ID FROM Job_Task"), QVariantList{qint64(5)});
        QCOMPARE(column(db, "SELECT Job_ID FROM Job_Materials"), QVariantList{qint64(5)});
        QCOMPARE(column(db, "SELECT Task_ID FROM Job_Log_Mat ORDER BY Task_ID"), (QVariantList{qint64(0), qint64(12)}));
    }

    void anotherProgramsUnsavedCardStopsTheCompactionUntilThatProgramEnds()
    {
        test::TempDatabase fixture(false);
        test::OtherProgram other(fixture.path(), test::OtherProgram::Hold::Card);
        QVERIFY2(other.holding(), qPrintable(other.answer()));
        const QString draftRows = QString("Job_ID = %1").arg(other.draft());

        const maintenance::Outcome refused = maintenance::compact(fixture.path(), settings::databasePassword());
        QVERIFY(refused.inUse);
        QVERIFY(!refused.ok());
        QVERIFY(!refused.draftsRemoved);
        QCOMPARE(count(fixture.db(), "Job_Task", draftRows), 1);
        QCOMPARE(count(fixture.db(), "Job_Materials", draftRows), 1);

        other.kill(); // as a crash ends it: its mark goes with the process, its rows stay behind
        const maintenance::Outcome outcome = maintenance::compact(fixture.path(), settings::databasePassword());
        QVERIFY2(outcome.ok(), outcome.error ? qPrintable(outcome.error->message()) : qPrintable(outcome.openDetail));
        QCOMPARE(count(fixture.db(), "Job_Task", draftRows), 0);
        QCOMPARE(count(fixture.db(), "Job_Materials", draftRows), 0);
    }

    void noProgramOpensTheDatabaseWhileAnotherHasItToItself()
    {
        test::TempDatabase fixture(false);
        const QString location = fixture.path();
        fixture.disconnect();
        OpenOptions impatient;
        impatient.busyTimeoutMs = 300;
        {
            test::OtherProgram alone(location, test::OtherProgram::Hold::Alone);
            QVERIFY2(alone.holding(), qPrintable(alone.answer()));
            OpenError error = OpenError::None;
            QString message;
            QVERIFY(!Database::open(location, settings::databasePassword(), &error, &message, impatient));
            QCOMPARE(error, OpenError::Locked);
            QVERIFY2(message.contains("Another user has the database to themselves"), qPrintable(message));
        }
        const auto db = Database::open(location, settings::databasePassword(), nullptr, nullptr, impatient);
        QVERIFY(db);
        // And the other way round: while this program has it open, nobody has it alone.
        test::OtherProgram refused(location, test::OtherProgram::Hold::Alone);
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
        QCOMPARE(heldLock(presence::sideFile(path)), short(F_RDLCK));
        // An idle connection leaves the database file unlocked, so no check of ours can drop it.
        QCOMPARE(heldLock(path), short(F_UNLCK));
        other.kill();
        QCOMPARE(heldLock(presence::sideFile(path)), short(F_UNLCK));
    }

    void anotherUsersIdleConnectionKeepsWorkingAndSavesIntoTheCompactedFile()
    {
        LL_FILE_ONLY("a file rewritten in place");
        test::TempDatabase fixture(false);
        addBulk(fixture.db(), 3000);
        const auto other = fixture.openAnother();
        QVERIFY(other);
        const qint64 clients = count(*other, "Client");
        const qint64 sizeBefore = QFileInfo(fixture.path()).size();

        QVERIFY(maintenance::compact(fixture.path(), settings::databasePassword()).ok());
        QVERIFY(QFileInfo(fixture.path()).size() < sizeBefore);

        QCOMPARE(count(*other, "Client"), clients);
        {
            Transaction transaction(*other);
            other->execute("INSERT INTO Client (Code, Client) VALUES (?, ?)", {"LATE", "Saved after compaction"});
            transaction.commit();
        }
        const auto fresh = Database::open(fixture.path(), settings::databasePassword());
        QVERIFY(fresh);
        QCOMPARE(count(*fresh, "Client", "Code = 'LATE'"), 1);
        QCOMPARE(count(*fresh, "Client"), clients + 1);
        QCOMPARE(integrity(*fresh), QString("ok"));
    }

    void aFileHeldBusyPastTheWaitIsReportedAndLeftAsItWas()
    {
        LL_FILE_ONLY("the exclusive lock of a file");
        test::TempDatabase fixture(false);
        addPlaceholders(fixture.db());
        addBulk(fixture.db(), 1000);
        const QList<qint64> before = counts(fixture.db());
        const qint64 sizeBefore = QFileInfo(fixture.path()).size();
        const auto other = fixture.openAnother();
        {
            Transaction holding(*other);
            other->execute("INSERT INTO Client (Code, Client) VALUES ('HOLD', 'Still typing')");
            OpenOptions impatient;
            impatient.busyTimeoutMs = 300;
            const maintenance::Outcome outcome =
                maintenance::compact(fixture.path(), settings::databasePassword(), impatient);
            QVERIFY(!outcome.ok());
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->code(), DbError::Code::Busy);
        } // the other user gives up the unsaved row
        QCOMPARE(counts(fixture.db()), before);
        QCOMPARE(maintenance::countPlaceholderRows(fixture.db()), 3);
        QCOMPARE(QFileInfo(fixture.path()).size(), sizeBefore);
    }

    void aFileThatIsNotThereIsAnOpenFailure()
    {
        LL_FILE_ONLY("a missing file");
        QTemporaryDir dir;
        const maintenance::Outcome outcome = maintenance::compact(dir.filePath("Gone.mdb"), settings::databasePassword());
        QCOMPARE(outcome.openError, OpenError::NotFound);
        QVERIFY(!QFileInfo::exists(dir.filePath("Gone.mdb")));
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
            auto db = Database::create(master, settings::databasePassword());
            QVERIFY(db);
            fillSampleData(*db);
            addPlaceholders(*db);
            addBulk(*db, 30000);
            placeholders = maintenance::countPlaceholderRows(*db);
            for (const QString &table : kTables)
                realRows << count(*db, table, table == "Job_Log_Mat" ? "Task_ID >= 0"
                                              : table == "Job_Task" || table == "Job_Materials" ? "Job_ID >= 0"
                                                                                                 : QString());
        }
        sizeBefore = QFileInfo(master).size();
        const QString trial = dir.filePath("Tallybook.mdb");
        const auto copyMaster = [&] {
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
            QVERIFY2(left == 0 || left == placeholders, qPrintable(QString::number(left)));
            (QFileInfo(trial).size() == sizeBefore ? oldFile : newFile)++;
        };
        const test::KillTrials trials = test::KillTrials::run(kWorkerVariable, trial, 60, copyMaster, check);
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

        QVERIFY(!maintenance::deleteAllData(fixture.db()));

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
        QCOMPARE(counts(fixture.db()), before);
        QVERIFY(!fixture.db().inTransaction());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString worker = qEnvironmentVariable(kWorkerVariable);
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
