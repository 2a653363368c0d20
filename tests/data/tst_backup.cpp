/*
 * Tests daily encrypted backups and restores by running the library's backup functions against
 * temporary databases and comparing row counts, money sums and file hashes before and after. The
 * rotation rule is checked on date lists alone; the other tests write real copies and inspect
 * their folder, their names and their contents. When the worker environment variable is set, main
 * runs one backup or restore in place of the tests. The crash tests use this to start the same
 * executable as a child and kill it partway through. After each kill they check that every file is
 * either the earlier copy or a whole new one.
 */
#include "support/data/Fixture.h"

#include "data/Backup.h"
#include "data/Dialect.h"
#include "data/Money.h"
#include "data/Progress.h"
#include "data/SampleData.h"
#include "data/Schema.h"
#include "data/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

using namespace ll;

namespace {

// The same program, started to write a backup ("backup <location> <folder> <yyyy-MM-dd>") or
// to restore one ("restore <database> <copy>"), so that it can be killed at any moment.
const char kWorkerVariable[] = "LL_BACKUP_WORKER";

const QStringList kSampleTexts = {"Hartley Timber", "Westside Building Supplies", "Treated pine", "Plasterboard"};

// Every table's row count and money sums, as one comparable list.
QStringList contentsOf(Database &db)
{
    // One entry per table in schema order, e.g. a table with 3 rows and one currency column gives
    // its name, then 3, then that column's sum; two databases match only if every table matches.
    QStringList out;
    for (const QString &table : schema::tableNames()) {
        // Every table contributes at least its row count, so tables without currency columns are
        // still compared.
        QStringList parts{QStringLiteral("COUNT (*) AS N")};
        for (const QString &column : schema::columnsOf(table))
            if (schema::kindOf(column) == Kind::Currency)
                parts << QStringLiteral("SUM (%1) AS %1").arg(column);
        // An aggregate query without GROUP BY yields exactly one row, so taking the first row is
        // enough.
        const auto row = db.query(QStringLiteral("SELECT %1 FROM %2").arg(parts.join(", "), table)).rows.first();
        QStringList values;
        for (const QVariant &v : row)
            values << (v.typeId() == qMetaTypeId<Money>() ? v.value<Money>().toPlainText() : v.toString());
        out << table + ": " + values.join(" ");
    }
    return out;
}

QStringList contentsOfFile(const QString &path)
{
    // The file is opened with `marked` switched off before reading its contents.
    OpenOptions unmarked;
    unmarked.marked = false;
    const auto db = Database::open(path, settings::databasePassword(), nullptr, nullptr, unmarked);
    // A file that cannot be opened yields a single fixed entry, so the comparison fails visibly
    // instead of crashing.
    return db ? contentsOf(*db) : QStringList{"does not open"};
}

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file hashes to an empty array, which never equals the hash of a
    // real file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

QStringList partials(const QString &folder)
{
    // `.partial` files are what an unfinished write leaves behind; tests expect this list to be
    // empty afterwards.
    return QDir(folder).entryList({"*.partial"}, QDir::Files);
}

void addLogEntries(Database &db, int entries)
{
    // All inserts share one transaction and one commit, so 20000 rows are written in a single
    // pass.
    Transaction transaction(db);
    for (int i = 0; i < entries; ++i)
        db.execute("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, Est_JobCost, Notes) "
                   "VALUES (1, 'Project', 'Client', 'Employee', ?, ?, 2, ?, ?)",
                   {QString("Task %1").arg(i), QDate(2021, 1, 1).addDays(i % 900), qint64(1000 + i),
                    QString(80, QLatin1Char('n'))});
    transaction.commit();
}

// Settings of a run start from nothing: the copies go where the test says.
void forgetBackupSettings()
{
    // Runs before every test through init(), so a folder set by one test never leaks into the
    // next.
    settings::setStartupValue("BackupDir", QString());
    settings::setStartupValue("BackupProblemTold", QString());
}

int runWorker(const QStringList &args)
{
    const QString password = settings::databasePassword();
    // Arguments arrive in the order the header comment gives; the date is parsed as ISO
    // yyyy-MM-dd.
    if (args.value(0) == "backup")
        return backup::write(args.value(1), password, QDate::fromString(args.value(3), Qt::ISODate), nullptr, args.value(2))
                       .ok()
            ? 0
            : 1;
    if (args.value(0) == "restore")
        return backup::restore(args.value(1), password, args.value(2), nullptr).ok() ? 0 : 1;
    // Exit codes: 0 on success, 1 when the operation reports failure, 2 for an unknown command.
    return 2;
}

// Starts the worker, then kills it after a random wait of up to twice `spanMs`, so that on a
// loaded machine some kills still come after the worker ended.
// True when it was still running then.
bool killAtRandom(const QStringList &args, int spanMs)
{
    QProcess worker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Arguments are joined with newlines in an environment variable; main splits them the same
    // way, so an argument must not itself contain a newline.
    env.insert(kWorkerVariable, args.join('\n'));
    worker.setProcessEnvironment(env);
    worker.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child is this same test executable; main sees the variable and runs the worker instead
    // of the tests.
    worker.start(QCoreApplication::applicationFilePath(), {});
    if (!worker.waitForStarted(30000))
        qFatal("the worker did not start");
    // bounded() excludes its upper limit, so the wait lies between 0 and 2*spanMs inclusive. With
    // a span of 400 ms, for example, the wait falls between 0 and 800 ms, and a run lasting about
    // 400 ms is cut short roughly half the time.
    QThread::msleep(QRandomGenerator::global()->bounded(spanMs * 2 + 1));
    // The state is read before killing, so a worker that already exited is not counted as killed.
    const bool killed = worker.state() == QProcess::Running;
    if (killed)
        worker.kill(); // SIGKILL: no handler, no clean-up
    worker.waitForFinished(60000);
    return killed;
}

// How long one run of the worker takes from start to end.
int spanOf(const QStringList &args)
{
    QElapsedTimer clock;
    clock.start();
    QProcess worker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kWorkerVariable, args.join('\n'));
    worker.setProcessEnvironment(env);
    worker.setProcessChannelMode(QProcess::ForwardedChannels);
    worker.start(QCoreApplication::applicationFilePath(), {});
    // A worker that fails or takes more than two minutes aborts the whole test run, since every
    // timing that follows depends on it.
    if (!worker.waitForFinished(120000) || worker.exitCode() != 0)
        qFatal("the worker failed");
    return int(clock.elapsed());
}

} // namespace

class tst_Backup final : public QObject {
    Q_OBJECT
private slots:
    // Called by QTest before each test function.
    void init() { forgetBackupSettings(); }

    void rotationKeepsSevenDaysAndFourWeeks_data()
    {
        QTest::addColumn<QList<QDate>>("days");
        QTest::addColumn<QList<QDate>>("removed");
        // 2024-03-31 is a Sunday; ISO weeks run Monday to Sunday.
        const QDate sunday(2024, 3, 31);
        QList<QDate> month;
        // Thirty days, Mar 31 back to Mar 2, are listed newest first.
        for (int i = 0; i < 30; ++i)
            month << sunday.addDays(-i);
        // The seven newest are Mar 25-31 (one week); then the newest of each of four older
        // weeks: Mar 24, Mar 17, Mar 10, Mar 3; the rest go.
        QList<QDate> goneFromMonth;
        // Mar 2 to Mar 24 is 23 days; taking away the four weekly keepers leaves 19 to remove.
        for (const QDate &d : month)
            if (d < sunday.addDays(-6) && d != QDate(2024, 3, 24) && d != QDate(2024, 3, 17)
                && d != QDate(2024, 3, 10) && d != QDate(2024, 3, 3))
                goneFromMonth << d;
        QTest::newRow("a month of daily copies") << month << goneFromMonth;
        QTest::newRow("fewer than seven: none go") << QList<QDate>{sunday, sunday.addDays(-3), sunday.addDays(-40)}
                                                   << QList<QDate>{};
        QList<QDate> weekly;
        for (int i = 0; i < 14; ++i)
            weekly << sunday.addDays(-7 * i);
        QTest::newRow("one copy a week: seven and four more weeks") << weekly << weekly.mid(11);
        // Mar 29-31 and Mar 23-26 are the seven newest; Mar 22 and 21 share their week with
        // Mar 23 (kept as daily), so they go; Mar 15 (week of Mar 11) is a weekly one.
        const QList<QDate> gaps{sunday, sunday.addDays(-1), sunday.addDays(-2), QDate(2024, 3, 26), QDate(2024, 3, 25),
                                QDate(2024, 3, 24), QDate(2024, 3, 23), QDate(2024, 3, 22), QDate(2024, 3, 21),
                                QDate(2024, 3, 15)};
        QTest::newRow("a week's older copies go, the next week's newest stays")
            << gaps << QList<QDate>{QDate(2024, 3, 22), QDate(2024, 3, 21)};
    }

    void rotationKeepsSevenDaysAndFourWeeks()
    {
        QFETCH(QList<QDate>, days);
        QFETCH(QList<QDate>, removed);
        QList<QDate> got = backup::daysToRemove(days);
        // Both lists are sorted because only the set of removed days matters, not the order
        // daysToRemove returns them in.
        std::sort(got.begin(), got.end());
        std::sort(removed.begin(), removed.end());
        QCOMPARE(got, removed);
    }

    void aBackupIsAnEncryptedCheckedCopyOfEveryRowUnderTheDaysName()
    {
        test::TempDatabase fixture(false);
        fillSampleData(fixture.db());
        const QStringList before = contentsOf(fixture.db());
        QTemporaryDir folder;
        settings::setStartupValue("BackupDir", folder.path());
        const QDate day(2024, 5, 17);

        Progress progress;
        // No folder argument is given, so the copy goes to the BackupDir set just above.
        const backup::Result result = backup::write(fixture.path(), settings::databasePassword(), day, &progress);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.folder.path, QDir::cleanPath(folder.path()));
        QVERIFY(result.folder.unusable.isEmpty());
        // A server database is named after its URL path without the leading slash (a path "/books"
        // gives "books"). A file database always gets the fixed base name.
        const QString base = fixture.db().isServer() ? QUrl(fixture.path()).path().mid(1) : QString("Tallybook");
        QCOMPARE(result.file, QDir(folder.path()).filePath(base + "-2024-05-17.mdb"));
        // The folder holds exactly one file, so no temporary or partial file is left beside the
        // copy.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{base + "-2024-05-17.mdb"});
        QCOMPARE(contentsOfFile(result.file), before);

        // Encrypted: the plain engine sees no database, and none of the sample's words show.
        QProcess plain;
        // The stock sqlite3 tool must fail to read the copy, which shows it is not a plain
        // database file.
        plain.start("sqlite3", {result.file, "SELECT count(*) FROM sqlite_master"});
        QVERIFY(plain.waitForFinished(30000));
        QVERIFY2(plain.exitCode() != 0, plain.readAllStandardOutput().constData());
        QProcess strings;
        // The strings tool lists printable runs; none of the sample's words may appear among them.
        strings.start("strings", {result.file});
        QVERIFY(strings.waitForFinished(30000));
        QCOMPARE(strings.exitCode(), 0);
        const QByteArray printable = strings.readAllStandardOutput();
        for (const QString &text : kSampleTexts)
            QVERIFY2(!printable.contains(text.toUtf8()), qPrintable(text));
    }

    void theCopiesGoBesideTheDatabaseAndADayHasOne()
    {
        LL_FILE_ONLY("the folder of a file");
        test::TempDatabase fixture(false);
        const QString beside = QDir(fixture.folder()).filePath("Backups");
        const QDate today(2024, 5, 17);
        // With BackupDir cleared by init(), the folder is a Backups directory next to the database
        // file.
        QCOMPARE(backup::folderFor(fixture.path()).path, beside);
        QVERIFY(backup::due(fixture.path(), today));

        QVERIFY(backup::write(fixture.path(), settings::databasePassword(), today.addDays(-1), nullptr).ok());
        // A copy from yesterday does not count for today, so a backup is still due.
        QVERIFY(backup::due(fixture.path(), today));
        QVERIFY(backup::write(fixture.path(), settings::databasePassword(), today, nullptr).ok());
        QVERIFY(!backup::due(fixture.path(), today));
        QVERIFY(backup::due(fixture.path(), today.addDays(1)));
        QCOMPARE(backup::copiesIn(beside, fixture.path()).size(), 2);
        // copiesIn lists copies newest first.
        QCOMPARE(backup::copiesIn(beside, fixture.path()).first().day, today);
    }

    void writingACopyRemovesOnlyWhatRotationLetsGoAndOnlyAfterwards()
    {
        LL_FILE_ONLY("the folder of a file");
        test::TempDatabase fixture(false);
        const QString folder = QDir(fixture.folder()).filePath("Backups");
        const QDate today(2024, 3, 31);
        QVERIFY(backup::write(fixture.path(), settings::databasePassword(), today.addDays(-30), nullptr).ok());
        const QString first = backup::copiesIn(folder, fixture.path()).first().path;
        for (int i = 29; i >= 1; --i)
            QVERIFY(QFile::copy(first, QDir(folder).filePath(QString("Tallybook-%1.mdb").arg(today.addDays(-i).toString(Qt::ISODate)))));
        // A copy made before a restore, which rotation has to leave in place.
        QVERIFY(QFile::copy(first, QDir(folder).filePath("Tallybook-before-restore-2024-01-02-101500.mdb")));

        QVERIFY(backup::write(fixture.path(), settings::databasePassword(), today, nullptr).ok());

        QList<QDate> daily;
        int keptBeforeRestore = 0;
        for (const backup::Copy &copy : backup::copiesIn(folder, fixture.path())) {
            if (copy.beforeRestore)
                ++keptBeforeRestore;
            else
                daily << copy.day;
        }
        QCOMPARE(keptBeforeRestore, 1);
        // Thirty-one daily copies minus rotation leave 7 newest (Mar 25 to 31) and 4 weekly ones,
        // 11 in all.
        QCOMPARE(daily.size(), 11);
        QCOMPARE(daily.first(), today);
        // Index 7 is the first weekly copy, the newest of the week before the seven daily ones.
        QCOMPARE(daily.at(7), QDate(2024, 3, 24));
    }

    void aFolderThatCannotBeWrittenFallsBackAndIsToldOnce()
    {
        LL_FILE_ONLY("the folder of a file");
        test::TempDatabase fixture(false);
        QTemporaryDir asked;
        settings::setStartupValue("BackupDir", asked.path());
        // The asked-for folder is made read-only; where that cannot be done the test is skipped.
        test::ReadOnlyGuard readOnly(asked.path());
        if (!readOnly.error.isEmpty())
            QSKIP(qPrintable(readOnly.error));

        const backup::Result result = backup::write(fixture.path(), settings::databasePassword(), QDate(2024, 5, 17), nullptr);
        QVERIFY2(result.ok(), qPrintable(result.error));
        // The write still succeeds, and the result names the folder it could not use.
        QCOMPARE(result.folder.unusable, QDir::cleanPath(asked.path()));
        // The fallback folder sits under the per-user data location given by XDG_DATA_HOME.
        QVERIFY(result.file.startsWith(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("Ledgerline/Backups/")));
        QVERIFY(QFileInfo(result.file).isFile());
        QFile::remove(result.file);

        const QString told = backup::untoldProblem(result);
        QVERIFY2(told.contains(asked.path()) && told.contains("BackupDir"), qPrintable(told));
        // The same problem is reported only once; a second call returns nothing.
        QCOMPARE(backup::untoldProblem(result), QString());
        // Once a copy goes where it was asked to, the next problem is told again.
        backup::Result fine = result;
        fine.folder.unusable.clear();
        // A result with no unusable folder clears the remembered problem, so the earlier one is
        // reported again on the next call.
        QCOMPARE(backup::untoldProblem(fine), QString());
        QCOMPARE(backup::untoldProblem(result), told);
    }

    void aRestorePutsBackEveryRowAndKeepsTheFileAsItWas()
    {
        LL_FILE_ONLY("a file replaced by a copy");
        test::TempDatabase fixture(false);
        fillSampleData(fixture.db());
        const QStringList asCopied = contentsOf(fixture.db());
        const backup::Result copy = backup::write(fixture.path(), settings::databasePassword(), QDate(2024, 5, 17), nullptr);
        QVERIFY(copy.ok());
        fixture.addClient("LATE", "Added after the copy");
        // Adds one row and removes another after the copy, so the database's contents now differ
        // from the copy's.
        fixture.db().execute("DELETE FROM Job_Log WHERE Task_ID = (SELECT MIN (Task_ID) FROM Job_Log)");
        const QStringList changed = contentsOf(fixture.db());
        QVERIFY(changed != asCopied);

        // Refused while a connection of this program, or another program, has the file open.
        const QByteArray before = hashOf(fixture.path());
        // The fixture's own connection is still open, so the restore is refused as held by this
        // program.
        backup::Restored refused = backup::restore(fixture.path(), settings::databasePassword(), copy.file, nullptr);
        QCOMPARE(refused.refusal, copies::Refusal::ThisProgram);
        fixture.disconnect();
        {
            // A separate process holds the file open; within this block the refusal names the
            // other program.
            test::OtherProgram other(fixture.path(), test::OtherProgram::Hold::Open);
            QVERIFY2(other.holding(), qPrintable(other.answer()));
            refused = backup::restore(fixture.path(), settings::databasePassword(), copy.file, nullptr);
            QCOMPARE(refused.refusal, copies::Refusal::OtherProgram);
        }
        QCOMPARE(hashOf(fixture.path()), before);
        QCOMPARE(backup::copiesIn(copy.folder.path, fixture.path()).size(), 1);

        const backup::Restored restored = backup::restore(fixture.path(), settings::databasePassword(), copy.file, nullptr);
        QVERIFY2(restored.ok(), qPrintable(restored.error));
        // The database now matches the copy, and the replaced file is kept byte for byte as
        // keptAs.
        QCOMPARE(contentsOfFile(fixture.path()), asCopied);
        QCOMPARE(hashOf(restored.keptAs), before);
        QCOMPARE(contentsOfFile(restored.keptAs), changed);
        const QList<backup::Copy> copies = backup::copiesIn(copy.folder.path, fixture.path());
        QCOMPARE(copies.size(), 2);
        // The before-restore copy is the newer of the two, so it comes first.
        QVERIFY(copies.first().beforeRestore);
        QCOMPARE(partials(fixture.folder()), QStringList());
        QCOMPARE(partials(copy.folder.path), QStringList());
    }

    void aCopyThatFailsItsCheckIsNotRestored()
    {
        LL_FILE_ONLY("a file replaced by a copy");
        test::TempDatabase fixture(false);
        fillSampleData(fixture.db());
        const backup::Result copy = backup::write(fixture.path(), settings::databasePassword(), QDate(2024, 5, 17), nullptr);
        QVERIFY(copy.ok());
        fixture.disconnect();
        {
            QFile damage(copy.file);
            QVERIFY(damage.open(QIODevice::ReadWrite));
            // Overwrites 100 bytes inside the file's last 2000, without changing its length.
            QVERIFY(damage.seek(damage.size() - 2000));
            damage.write(QByteArray(100, 'x'));
        }
        const QByteArray before = hashOf(fixture.path());

        const backup::Restored restored = backup::restore(fixture.path(), settings::databasePassword(), copy.file, nullptr);
        QVERIFY(!restored.ok());
        // The restore must fail, with the error naming a failed check or damage, and leave the
        // database file unchanged.
        QVERIFY2(restored.error.contains("check") || restored.error.contains("damaged"), qPrintable(restored.error));
        QCOMPARE(hashOf(fixture.path()), before);
        QCOMPARE(partials(fixture.folder()), QStringList());
    }

    // Trials that kill a backup at a random moment: the copies made before stay as they
    // were, and a file with a copy's name is always a whole copy.
    void aBackupKilledAtAnyMomentLeavesTheEarlierCopiesAndNoHalfCopy()
    {
        LL_FILE_ONLY("files killed in mid-write");
        test::TempDatabase fixture(false);
        fillSampleData(fixture.db());
        // Twenty thousand log rows make the copy large enough that a random kill often lands
        // mid-write.
        addLogEntries(fixture.db(), 20000);
        fixture.disconnect();
        QTemporaryDir folder, spare;
        const QDate today(2024, 3, 31);
        // Writes into an explicit folder 11 days ago; this copy is the template for all earlier
        // days.
        QVERIFY(backup::write(fixture.path(), settings::databasePassword(), today.addDays(-11), nullptr, folder.path()).ok());
        const QString pristine = spare.filePath("pristine.mdb");
        QVERIFY(QFile::copy(backup::copiesIn(folder.path(), fixture.path()).first().path, pristine));
        QMap<QString, QByteArray> earlier;
        // Copies for days 11 to 1 before today, each with its hash recorded for later comparison.
        for (int i = 11; i >= 1; --i) {
            const QString name = QDir(folder.path()).filePath(QString("Tallybook-%1.mdb").arg(today.addDays(-i).toString(Qt::ISODate)));
            QVERIFY(QFileInfo::exists(name) || QFile::copy(pristine, name));
            earlier.insert(name, hashOf(name));
        }
        const QString newest = QDir(folder.path()).filePath(QString("Tallybook-%1.mdb").arg(today.addDays(-1).toString(Qt::ISODate)));
        const QString todays = QDir(folder.path()).filePath("Tallybook-2024-03-31.mdb");
        const QStringList args{"backup", fixture.path(), folder.path(), today.toString(Qt::ISODate)};

        // Times one complete backup, which also leaves today's copy, removed at the start of each
        // trial.
        const int span = spanOf(args);
        int killed = 0, written = 0;
        for (int trial = 0; trial < 30; ++trial) {
            // The earlier copies as they were, and no copy of today yet.
            QFile::remove(todays);
            // Rotation may have removed earlier copies in the previous trial, so they are put back
            // first.
            for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
                if (!QFileInfo::exists(it.key()))
                    QVERIFY(QFile::copy(pristine, it.key()));
            killed += killAtRandom(args, span);

            const bool today = QFileInfo::exists(todays);
            written += today;
            for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
                // A surviving earlier copy must be unchanged; a missing one is allowed only once
                // today's copy exists.
                if (QFileInfo::exists(it.key()))
                    QCOMPARE(hashOf(it.key()), it.value());
                else
                    QVERIFY2(today, qPrintable(it.key() + " went before a new copy was in place"));
            }
            // Yesterday's copy is among the seven newest, so rotation never removes it.
            QVERIFY(QFileInfo::exists(newest));
            // Any other name a copy could have is today's, and whole.
            for (const QString &name : QDir(folder.path()).entryList({"*.mdb"}, QDir::Files))
                QVERIFY2(earlier.contains(folder.filePath(name)) || folder.filePath(name) == todays, qPrintable(name));
            if (today) {
                OpenOptions unmarked;
                unmarked.marked = false;
                const auto db = Database::open(todays, settings::databasePassword(), nullptr, nullptr, unmarked);
                QVERIFY(db);
                // Today's copy, whenever it exists, opens and reports no integrity problems.
                QCOMPARE(db->dialect().integrityProblems(*db), QStringList());
            }
        }
        qInfo("backup of %d ms; %d killed; %d with today's copy", span, killed, written);
        QVERIFY(killed >= 10);
        // Some trials must end before today's copy appears and some after, so kills land on both
        // sides.
        QVERIFY(written > 0 && written < 30);
    }

    // Trials that kill a restore at a random moment: the database is then the old file or
    // the restored one, whole either way.
    void aRestoreKilledAtAnyMomentLeavesTheOldOrTheRestoredFile()
    {
        LL_FILE_ONLY("files killed in mid-write");
        QTemporaryDir dir;
        const QString master = dir.filePath("Master.mdb");
        QString copyFile;
        QStringList oldContents, copyContents;
        {
            auto db = Database::create(master, settings::databasePassword());
            QVERIFY(db);
            fillSampleData(*db);
            copyContents = contentsOf(*db);
            // The copy is taken before the log rows are added, so the copy's contents and the old
            // contents differ.
            const backup::Result copy = backup::writeTo(master, settings::databasePassword(), dir.filePath("Copy.mdb"), nullptr);
            QVERIFY2(copy.ok(), qPrintable(copy.error));
            copyFile = copy.file;
            addLogEntries(*db, 20000);
            oldContents = contentsOf(*db);
        }
        const QString trial = dir.filePath("Tallybook.mdb");
        const auto fresh = [&] {
            QFile::remove(trial);
            // A restore saves the replaced file into Backups beside the database, so each trial
            // clears that folder and any partial files.
            QDir(dir.filePath("Backups")).removeRecursively();
            for (const QString &left : partials(dir.path()))
                QFile::remove(dir.filePath(left));
            return QFile::copy(master, trial);
        };
        const QStringList args{"restore", trial, copyFile};
        QVERIFY(fresh());
        const int span = spanOf(args);
        int killed = 0, old = 0, restored = 0;
        for (int i = 0; i < 30; ++i) {
            QVERIFY(fresh());
            killed += killAtRandom(args, span);
            const QStringList now = contentsOfFile(trial);
            // After a kill the database is either wholly the old file or wholly the restored one.
            QVERIFY2(now == oldContents || now == copyContents, qPrintable(now.join("; ")));
            (now == oldContents ? old : restored)++;
            // Opened here with default options, unlike contentsOfFile, to check that the file is
            // usable as normal.
            const auto db = Database::open(trial, settings::databasePassword());
            QVERIFY(db);
            QCOMPARE(db->dialect().integrityProblems(*db), QStringList());
        }
        qInfo("restore of %d ms; %d killed; %d old, %d restored", span, killed, old, restored);
        QVERIFY(killed >= 10);
        // Both outcomes must occur, so kills land before and after the switch.
        QVERIFY(old > 0);
        QVERIFY(restored > 0);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString worker = qEnvironmentVariable(kWorkerVariable);
    // A non-empty variable means this process is a worker started by killAtRandom or spanOf.
    if (!worker.isEmpty())
        return runWorker(worker.split('\n'));
    tst_Backup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backup.moc"
