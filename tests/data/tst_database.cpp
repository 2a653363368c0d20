/*
 * Tests the database layer against a temporary database from the fixture, which may be a file or,
 * where a test server is set, a server. The tests cover encryption and table layout, how each kind
 * of open failure is reported, and upgrades from earlier schema versions. They also cover exact
 * currency, yes/no, ordering and LIKE rules, automatic and provisional numbers, transactions,
 * stopping a read, and waiting on another user's save. The two-writer test starts this same
 * executable twice with an environment variable set. Main sees the variable and runs insertRows
 * instead of the test slots, so both children write into one database while the parent waits and
 * then counts the rows.
 */
#include "support/data/Fixture.h"

#include "data/CellTable.h"
#include "data/Dialect.h"
#include "data/Schema.h"
#include "data/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

using namespace ll;

namespace {

// The body of the second process of the two-writer test.
int insertRows(const QString &path, int count, const QString &who)
{
    QString message;
    // A failed open returns exit code 3 and prints the message as a warning, which reaches the
    // parent's output because the parent forwards the children's channels.
    const auto db = Database::open(path, settings::databasePassword(), nullptr, &message);
    if (!db) {
        qWarning("%s", qPrintable(message));
        return 3;
    }
    // Each of the count rows is committed in its own transaction, so the two processes' commits
    // interleave and each must wait for the other's lock rather than fail.
    for (int i = 0; i < count; ++i) {
        Transaction t(*db);
        db->execute("INSERT INTO Client (Code, Client) VALUES (?, ?)", {who, QString::number(i)});
        t.commit();
    }
    return 0;
}

} // namespace

// Each slot builds its own TempDatabase(false), so no test sees another's rows, and connections
// opened with openAnother or Database::open reach the same database as fixture.db().
class tst_Database final : public QObject {
    Q_OBJECT
private slots:
    // The raw bytes must hold neither the client name written just before nor the plain engine's
    // header text, so both the rows and the file header are encrypted.
    void theFileIsEncryptedAndHoldsTheEightTables()
    {
        LL_FILE_ONLY("the encryption of a file");
        test::TempDatabase fixture(false);
        fixture.addClient("SECRETCODE", "Zebediah Quartermain Holdings");
        const QString path = fixture.path();

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        QVERIFY(!bytes.contains("Zebediah"));
        QVERIFY(!bytes.contains("SQLite format 3"));

        sqlite3 *plain = nullptr; // the engine without the password cannot read it
        // Opening succeeds because the engine reads nothing until a statement runs; the first
        // query against sqlite_master is where the missing key shows.
        QCOMPARE(sqlite3_open_v2(path.toUtf8(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        QVERIFY(sqlite3_exec(plain, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK);
        sqlite3_close(plain);

        // The command-line tools: plain sqlite3 cannot read it; sqlcipher with the password can.
        const auto cli = [&path](const QString &program, const QString &script) {
            // Each program reads the script from standard input, and its two output streams are
            // joined because the error text can arrive on either; the wait is capped at 30
            // seconds.
            QProcess p;
            p.start(program, {path});
            p.write(script.toUtf8());
            p.closeWriteChannel();
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        };
        QVERIFY(cli("sqlite3", ".tables\n").contains("not a database"));
        const QString listing = cli("sqlcipher", QString("PRAGMA key = '%1';\nSELECT m.name || '.' || p.name FROM "
                                                         "sqlite_master m, pragma_table_info(m.name) p "
                                                         "WHERE m.type = 'table';\n")
                                                     .arg(settings::databasePassword()));
        for (const QString &table : schema::tableNames())
            for (const QString &column : schema::columnsOf(table))
                QVERIFY2(listing.contains(table + "." + column + "\n"), qPrintable(table + "." + column));

        // Through the program's own connection, each table's result columns must come back in the
        // order the schema lists them, not merely as the same set.
        const auto db = fixture.openAnother();
        QVERIFY(db);
        for (const QString &table : schema::tableNames()) {
            const ResultSet r = db->query("SELECT * FROM " + table);
            QStringList names;
            for (const Column &c : r.columns)
                names << c.name;
            QCOMPARE(names, schema::columnsOf(table));
        }
        // Pins both the count of eight tables and their order.
        QCOMPARE(schema::tableNames(), QStringList({"Client", "Employee", "Materials", "Job", "Job_Task",
                                                    "Job_Materials", "Job_Log", "Job_Log_Mat"}));
        QVERIFY(schema::columnsOf("Job_Log_Mat").contains("MatID"));
        QVERIFY(schema::columnsOf("Job_Log_Mat").contains("SumMat"));
    }

    // Four bad opens must each fail with a message and set their own kind, and a good open must
    // leave the kind at None.
    void eachOpenFailureHasItsOwnKind()
    {
        LL_FILE_ONLY("a file's password, a missing file, a folder");
        test::TempDatabase fixture(false);
        QTemporaryDir dir;
        const QString garbage = dir.filePath("garbage.mdb");
        QFile f(garbage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file holds 4096 random bytes with no header, and the test expects it to be reported
        // like a file opened with the wrong key.
        for (int i = 0; i < 4096; ++i) {
            const char byte = char(QRandomGenerator::global()->generate());
            f.write(&byte, 1);
        }
        f.close();

        // The second member is true only when open returned null and also filled the message, so
        // each expected pair checks both the kind and that the user is told something.
        const auto kindOf = [](const QString &path, const QString &password) {
            OpenError error = OpenError::None;
            QString message;
            const auto db = Database::open(path, password, &error, &message);
            return std::make_pair(error, db == nullptr && !message.isEmpty());
        };
        QCOMPARE(kindOf(fixture.path(), "not the password"), std::make_pair(OpenError::WrongPassword, true));
        QCOMPARE(kindOf(dir.filePath("missing.mdb"), settings::databasePassword()), std::make_pair(OpenError::NotFound, true));
        // A folder is neither missing nor a readable file, so it falls to Other.
        QCOMPARE(kindOf(dir.path(), settings::databasePassword()), std::make_pair(OpenError::Other, true));
        QCOMPARE(kindOf(garbage, settings::databasePassword()), std::make_pair(OpenError::WrongPassword, true));
        QCOMPARE(kindOf(fixture.path(), settings::databasePassword()).first, OpenError::None);
    }

    void aFileOfAnotherSchemaVersionIsRefused()
    {
        test::TempDatabase fixture(false);
        // Stores 99 as the schema version through the dialect's own statement, so the test runs
        // unchanged on either engine.
        fixture.db().executeNative(fixture.db().dialect().setVersionSql(), {99});
        OpenError error = OpenError::None;
        QVERIFY(!Database::open(fixture.path(), settings::databasePassword(), &error));
        QCOMPARE(error, OpenError::WrongVersion);
    }

    void damageIsToldApartFromAWrongPasswordAndTheEngineLogsNothing()
    {
        LL_FILE_ONLY("damage to a file");
        test::TempDatabase fixture(false);
        // 400 rows with 200-character notes make the file larger than 16 pages of 4096 bytes, so
        // the cuts and the overwrite below all land well past the file's first pages.
        for (int i = 0; i < 400; ++i)
            fixture.db().execute("INSERT INTO Job_Log (Job_ID, Notes) VALUES (?, ?)", {i, QString(200, QChar('n'))});
        const qint64 size = QFileInfo(fixture.path()).size();
        QVERIFY(size > 16 * 4096);
        fixture.shared().reset();
        QTemporaryDir dir;
        // Copies the file under a new name in the temporary folder and hands the open copy to
        // change. qFatal stops the whole run, because a copy that cannot be changed would make the
        // damage checks meaningless.
        const auto copyWith = [&](const QString &name, auto &&change) {
            const QString path = dir.filePath(name);
            QFile::copy(fixture.path(), path);
            QFile f(path);
            if (!f.open(QIODevice::ReadWrite))
                qFatal("cannot change the copy");
            change(f);
            return path;
        };
        // There are three kinds of damage: three whole pages cut off, the last 100 bytes cut so
        // the file ends inside a page, and 64 bytes overwritten 500 bytes into the second-to-last
        // page. The first two must fail at open, while the last opens and fails only when the
        // damaged page is read.
        const QString cutShort = copyWith("short.mdb", [&](QFile &f) { f.resize(size - 3 * 4096); });
        const QString cutMidPage = copyWith("midpage.mdb", [&](QFile &f) { f.resize(size - 100); });
        const QString badPage = copyWith("badpage.mdb", [&](QFile &f) {
            f.seek(size - 2 * 4096 + 500);
            f.write(QByteArray(64, 'x'));
        });

        // The engine's own log goes to standard error; nothing may reach the user's terminal.
        QTemporaryFile capture;
        QVERIFY(capture.open());
        // Standard error is flushed, its descriptor is saved with dup, and the capture file
        // replaces it, so anything the engine prints during the opens below lands in the file. The
        // order of flush, swap, run, flush and restore keeps earlier or still-buffered output out
        // of the capture.
        fflush(stderr);
        const int saved = dup(2);
        dup2(capture.handle(), 2);
        OpenError wrongKey = OpenError::None, shortFile = OpenError::None, midPage = OpenError::None;
        QString message;
        Database::open(fixture.path(), "not the password", &wrongKey);
        Database::open(cutShort, settings::databasePassword(), &shortFile, &message);
        Database::open(cutMidPage, settings::databasePassword(), &midPage);
        const auto damaged = Database::open(badPage, settings::databasePassword());
        DbError::Code readFailure = DbError::Code::Failed;
        try {
            damaged->query("SELECT * FROM Job_Log");
        } catch (const DbError &e) {
            readFailure = e.code();
        }
        fflush(stderr);
        // Restores the original standard error, then closes the saved copy of its descriptor.
        dup2(saved, 2);
        ::close(saved);

        QCOMPARE(wrongKey, OpenError::WrongPassword);
        QCOMPARE(shortFile, OpenError::Damaged);
        // The message for a damaged file must point to salvage and restore and must not suggest
        // compacting.
        QVERIFY2(message.contains("Salvage Damaged Database") && message.contains("Restore from Backup") && !message.contains("Compact"), qPrintable(message));
        QCOMPARE(midPage, OpenError::Damaged);
        QCOMPARE(readFailure, DbError::Code::Damaged);
        // Nothing at all may have reached standard error while it was redirected.
        QCOMPARE(capture.readAll(), QByteArray());
    }

    void nothingIsOpenedOrCreatedWithoutAPassword()
    {
        LL_FILE_ONLY("a file's password");
        QTemporaryDir dir;
        QString message;
        // Creating with an empty password must fail, name the password in its message, and leave
        // no file behind.
        QVERIFY(!Database::create(dir.filePath("plain.mdb"), QString(), &message));
        QVERIFY(message.contains("password"));
        QVERIFY(!QFileInfo::exists(dir.filePath("plain.mdb")));
        test::TempDatabase fixture(false);
        OpenError error = OpenError::None;
        QVERIFY(!Database::open(fixture.path(), QString(), &error));
        QCOMPARE(error, OpenError::NoPassword);
    }

    void aFileOfTheEarlierVersionIsBroughtUpToDateKeepingItsRows()
    {
        LL_FILE_ONLY("only files exist in the earlier version");
        test::TempDatabase fixture(false);
        Database &db = fixture.db();
        // The earlier shape: materials without a key, amounts converted by the engine.
        db.executeNative("DROP TABLE Materials");
        db.executeNative("CREATE TABLE Materials (Code TEXT COLLATE NOCASE, Material TEXT COLLATE NOCASE, "
                         "Unit_Purchase_Price CURRENCY, Pcent DOUBLE, Unit_Sale_Price CURRENCY, "
                         "Supplier TEXT COLLATE NOCASE, Location TEXT COLLATE NOCASE)");
        // 5350 is the raw stored amount; after the upgrade it must read back as
        // Money::fromUnits(5350).
        db.executeNative("INSERT INTO Materials (Code, Material, Unit_Sale_Price) VALUES ('S1', 'Screw', 5350)");
        // Inserting two clients and deleting the second leaves the counter at 2 with only one row.
        // The check below can then tell a kept counter, where the next number is 3, from one
        // rebuilt from the rows, where it would be 2.
        db.executeNative("INSERT INTO Client (Client) VALUES ('a'), ('b')");
        db.executeNative("DELETE FROM Client WHERE Client = 'b'");
        // Dropping the import tables and storing version 1 make the file look like one of the
        // earlier version.
        db.executeNative("DROP TABLE Ledgerline_Import");
        db.executeNative("DROP TABLE Ledgerline_Import_Part");
        db.executeNative("UPDATE Ledgerline_Meta SET Value = 1 WHERE Name = 'SchemaVersion'");
        fixture.shared().reset();

        const auto upgraded = fixture.openAnother();
        QVERIFY(upgraded);
        QCOMPARE(schema::storedVersion(*upgraded), schema::kVersion);
        const ResultSet materials = upgraded->query("SELECT Row_Key, Material, Unit_Sale_Price FROM Materials");
        QCOMPARE(materials.rows.size(), 1);
        // The upgrade must have given the existing row a positive Row_Key.
        QVERIFY(materials.rows.first().at(0).toLongLong() > 0);
        QCOMPARE(materials.rows.first().at(2).value<Money>(), Money::fromUnits(5350));
        upgraded->execute("INSERT INTO Client (Client) VALUES ('c')");
        // The deleted client's number is not given again.
        QCOMPARE(upgraded->query("SELECT ID FROM Client WHERE Client = 'c'").rows.first().first().toLongLong(), 3);
        // Writing 0.535 through the program must store what the old file held as 5350 units, so
        // one unit of money is ten thousand stored units: 0.535 × 10000 = 5350.
        upgraded->execute("UPDATE Materials SET Unit_Sale_Price = ?", {0.535});
        QCOMPARE(upgraded->query("SELECT Unit_Sale_Price FROM Materials").rows.first().first().value<Money>(),
                 Money::fromUnits(5350));
        // The rebuilt file must pass the engine's own integrity check.
        QCOMPARE(upgraded->queryNative("PRAGMA integrity_check").rows.first().first().toString(), QString("ok"));
    }

    void aDatabaseOfVersionTwoGainsTheImportJournalKeepingItsRows()
    {
        test::TempDatabase fixture(false);
        Database &db = fixture.db();
        // Version 2 had neither the journal nor the master lists' indexes, nor the search indexes.
        for (const char *sql : {"DROP TABLE \"Ledgerline_Import\"", "DROP TABLE \"Ledgerline_Import_Part\"",
                                "DROP INDEX Materials_Code", "DROP INDEX Client_Client", "DROP INDEX Employee_Emp_Name",
                                "DROP INDEX Job_Log_Employee_S_Date", "DROP INDEX Job_Log_Client_S_Date",
                                "DROP INDEX Job_Log_Job_S_Date", "DROP INDEX Job_Task_Task_Completed_Project",
                                "DROP INDEX Job_Task_Task_Completed_Employee", "DROP INDEX Job_Task_Task_Completed_Client"})
            db.executeNative(sql);
        // A server keeps a table's yes/no function when the table goes.
        if (db.isServer())
            db.executeNative("DROP FUNCTION \"ll_yesno_Ledgerline_Import\"()");
        // Version 2 is stored after the drops, and the material added next goes in through the
        // current conversion, so 1.25 is stored as 12500 units, which is checked after the
        // upgrade.
        db.executeNative(db.dialect().setVersionSql(), {2});
        fixture.addMaterial("S1", "Screw", 1, 0, 1.25, "Acme", "Bin 1");
        fixture.shared().reset();

        const auto upgraded = fixture.openAnother();
        QVERIFY(upgraded);
        QCOMPARE(schema::storedVersion(*upgraded), schema::kVersion);
        QCOMPARE(upgraded->query("SELECT Unit_Sale_Price FROM Materials").rows.first().first().value<Money>(),
                 Money::fromUnits(12500));
        // The journal table exists again and starts empty.
        QCOMPARE(upgraded->queryNative("SELECT COUNT (*) FROM \"Ledgerline_Import\"").rows.first().first().toLongLong(), 0);
        // The indexes are there again: making one of the same name fails.
        QVERIFY_THROWS_EXCEPTION(DbError, upgraded->execute("CREATE INDEX Materials_Code ON Materials (Code)"));
        // A second program opening it finds it done.
        QVERIFY(fixture.openAnother());
    }

    // Version 4 adds the indexes the windows filter by; a database of version 3, on a file
    // or a server, gains them when it is opened, its rows kept.
    void aDatabaseOfVersionThreeGainsTheSearchIndexesWhenOpened()
    {
        test::TempDatabase fixture(false);
        Database &db = fixture.db();
        const QStringList added = {"Job_Log_Employee_S_Date", "Job_Log_Client_S_Date", "Job_Log_Job_S_Date",
                                   "Job_Task_Task_Completed_Project", "Job_Task_Task_Completed_Employee",
                                   "Job_Task_Task_Completed_Client"};
        // The catalogue query differs per engine; on a server the name is compared in lower case
        // on both sides.
        const QString indexCount = db.isServer()
            ? "SELECT COUNT(*) FROM pg_indexes WHERE lower(indexname) = lower($1)"
            : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?";
        for (const QString &index : added) {
            // Each index must exist before it is dropped, so the test also checks that a new
            // database has all six.
            QCOMPARE(db.queryNative(indexCount, {index}).rows.first().first().toLongLong(), 1);
            db.executeNative("DROP INDEX " + index);
        }
        // A Job_Log row written with a Jet date literal must survive the upgrade.
        db.execute("INSERT INTO Job_Log (Job_ID, Employee, S_Date) VALUES (1, 'Ann', #5-1-2024#)");
        db.executeNative(db.dialect().setVersionSql(), {3});
        fixture.shared().reset();

        const auto upgraded = fixture.openAnother();
        QVERIFY(upgraded);
        QCOMPARE(schema::storedVersion(*upgraded), schema::kVersion);
        for (const QString &index : added)
            QCOMPARE(upgraded->queryNative(indexCount, {index}).rows.first().first().toLongLong(), 1);
        QCOMPARE(upgraded->query("SELECT Employee FROM Job_Log").rows.first().first().toString(), QString("Ann"));
    }

    void aFileLockedByAnotherUserIsToldApart()
    {
        LL_FILE_ONLY("a file's lock");
        test::TempDatabase fixture(false);
        // BEGIN EXCLUSIVE followed by a write keeps the file locked by the fixture's connection
        // while another open is tried.
        fixture.db().executeNative("BEGIN EXCLUSIVE");
        fixture.db().executeNative("INSERT INTO Client (Code) VALUES ('x')");
        OpenError error = OpenError::None;
        OpenOptions quick;
        // A 100 ms busy timeout makes the refused open give up quickly instead of waiting longer.
        quick.busyTimeoutMs = 100;
        QVERIFY(!Database::open(fixture.path(), settings::databasePassword(), &error, nullptr, quick));
        QCOMPARE(error, OpenError::Locked);
        // Rolling back releases the lock and drops the inserted row before the fixture is torn
        // down.
        fixture.db().executeNative("ROLLBACK");
    }

    void currencyIsExact()
    {
        test::TempDatabase fixture(false);
        Database &db = fixture.db();
        // Ten rates of 0.1 must sum to exactly 1.0, whereas adding the binary double 0.1 ten times
        // gives 0.9999999999999999.
        for (int i = 0; i < 10; ++i)
            db.execute("INSERT INTO Employee (Emp_Name, Emp_Rate) VALUES (?, ?)",
                       {QString("e%1").arg(i), toStorage(Kind::Currency, 0.1)});
        // 10.125 has three decimal places and must come back unrounded.
        db.execute("INSERT INTO Job_Task (Job_ID, Sub_Total) VALUES (1, ?)", {toStorage(Kind::Currency, "10.125")});
        const ResultSet sum = db.query("SELECT SUM (Emp_Rate) AS Total FROM Employee");
        QCOMPARE(sum.columns.first().kind, Kind::Currency);
        QCOMPARE(sum.rows.first().first().toDouble(), 1.0);
        if (!db.isServer()) // the file stores units
            QCOMPARE(db.queryNative("SELECT SUM(Emp_Rate) FROM Employee").rows.first().first().toLongLong(), 10000);
        QCOMPARE(db.query("SELECT Sub_Total FROM Job_Task").rows.first().first().toDouble(), 10.125);
    }

    void valuesOutsideTheirKindAreRefusedAndNothingIsStored_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("letters as currency") << Kind::Currency << "abc";
        QTest::newRow("letters as number") << Kind::Number << "12x";
        QTest::newRow("letters as long") << Kind::Long << "seven";
        // Month 31 does not exist, whichever of the first two numbers is taken as the month.
        QTest::newRow("not a date") << Kind::Date << "31-31-2020";
    }
    void valuesOutsideTheirKindAreRefusedAndNothingIsStored()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        try {
            // First the conversion itself must refuse the text with a data-type error.
            toStorage(kind, text, "column");
            QFAIL("the value was accepted");
        } catch (const DbError &e) {
            QVERIFY(e.isDataType());
        }
        // A statement that bypasses the conversion is stopped by the engine itself.
        test::TempDatabase fixture(false);
        try {
            fixture.db().execute("INSERT INTO Employee (Emp_Name, Emp_Rate) VALUES ('x', ?)", {text});
            QFAIL("the engine stored letters in a currency column");
        } catch (const DbError &e) {
            QVERIFY(e.isDataType());
        }
        // No row from the refused statement may remain.
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Employee"), 0);
    }

    void yesNoWrittenAsOneIsTrue()
    {
        test::TempDatabase fixture(false);
        // Job_Complete written as 1 must match both -1 and True, and a row where it is not written
        // must match 0.
        fixture.db().execute("INSERT INTO Job (Job_Desc, Job_Complete) VALUES ('a', 1)");
        fixture.db().execute("INSERT INTO Job (Job_Desc) VALUES ('b')");
        fixture.db().execute("UPDATE Job_Task SET Task_Completed = 1");
        QCOMPARE(fixture.value("SELECT Job_Desc FROM Job WHERE Job_Complete = -1").toString(), QString("a"));
        QCOMPARE(fixture.value("SELECT Job_Desc FROM Job WHERE Job_Complete = True").toString(), QString("a"));
        QCOMPARE(fixture.value("SELECT Job_Desc FROM Job WHERE Job_Complete = 0").toString(), QString("b"));
    }

    void stepsSortNumericallyAndTextIgnoresCase()
    {
        test::TempDatabase fixture(false);
        // Stored as numbers, the steps sort 2.5, 9, 10, whereas as text they would sort 10, 2.5,
        // 9.
        for (const char *step : {"10", "9", "2.5"})
            fixture.db().execute("INSERT INTO Job_Task (Job_ID, Step) VALUES (1, ?)", {toStorage(Kind::Number, step)});
        const ResultSet steps = fixture.db().query("SELECT Step FROM Job_Task ORDER BY Step ASC");
        QCOMPARE(steps.rows.at(0).first().toDouble(), 2.5);
        QCOMPARE(steps.rows.at(2).first().toDouble(), 10.0);

        // Text comparison ignores case: Alpha sorts before beta, and 'ALPHA' equals Alpha.
        for (const char *name : {"beta", "Alpha", "charlie"})
            fixture.addClient("c", name);
        const ResultSet clients = fixture.db().query("SELECT Client FROM Client ORDER BY Client");
        QCOMPARE(clients.rows.at(0).first().toString(), QString("Alpha"));
        QCOMPARE(clients.rows.at(1).first().toString(), QString("beta"));
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client WHERE Client = 'ALPHA'"), 1);
    }

    void likeIgnoresCase_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("matching");
        // With Alpha, alphabet and Beta stored, ALP% matches the first two, and NOT LIKE must then
        // match the 3 − 2 = 1 left.
        QTest::newRow("start, other case") << "ALP%" << 2;
        QTest::newRow("end") << "%PHA" << 1;
        QTest::newRow("whole, other case") << "beta" << 1;
        QTest::newRow("everything") << "%" << 3;
        QTest::newRow("one character") << "b_ta" << 1;
    }
    void likeIgnoresCase()
    {
        QFETCH(QString, pattern);
        QFETCH(int, matching);
        test::TempDatabase fixture(false);
        for (const char *name : {"Alpha", "alphabet", "Beta"})
            fixture.addClient("c", name);
        // The same pattern is tried bound, negated and written inline, and all three must agree.
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client WHERE Client LIKE ?", {pattern}), matching);
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client WHERE Client NOT LIKE ?", {pattern}), 3 - matching);
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client WHERE Client LIKE '" + pattern + "'"), matching);
    }

    void longTextIsStoredInFull()
    {
        test::TempDatabase fixture(false);
        // A 5003-character note must come back whole.
        const QString note = QString("x").repeated(5000) + "end";
        fixture.db().execute("INSERT INTO Job_Log (Notes) VALUES (?)", {note});
        QCOMPARE(fixture.value("SELECT Notes FROM Job_Log").toString(), note);
    }

    void automaticNumbersAreNeverReused()
    {
        test::TempDatabase fixture(false);
        fixture.addClient("a", "a");
        const qint64 second = fixture.addClient("b", "b");
        // Jet's Delete * form, translated by the dialect, empties the table, and the next number
        // continues after the deleted ones instead of restarting.
        fixture.db().execute("Delete * FROM Client");
        QCOMPARE(fixture.addClient("c", "c"), second + 1);
    }

    void provisionalNumbersAreNegativeAndNeverRepeat()
    {
        test::TempDatabase fixture(false);
        // Two connections to the same database each reserve a number, and the numbers must differ,
        // so the reservation is not per connection.
        const auto other = fixture.openAnother();
        const qint64 a = fixture.db().reserveProvisionalNumber();
        const qint64 b = other->reserveProvisionalNumber();
        QVERIFY(a < 0 && b < 0);
        QVERIFY(a != b);
    }

    void aFailedTransactionWritesNothing()
    {
        test::TempDatabase fixture(false);
        try {
            Transaction t(fixture.db());
            fixture.db().execute("INSERT INTO Job (Job_Desc) VALUES ('half')");
            // Binding letters to Quoted_Amount throws before commit, so the first insert must be
            // undone along with it.
            fixture.db().execute("INSERT INTO Job (Quoted_Amount) VALUES (?)", {"letters"});
            t.commit();
        } catch (const DbError &) {
        }
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Job"), 0);
        // No transaction may stay open on the connection after the failure.
        QVERIFY(!fixture.db().inTransaction());
    }

    // A long read asked to stop ends with an error soon after, and the connection reads on:
    // a server's cursor and its transaction are closed.
    void aReadStopsWhenAskedAndTheConnectionGoesOn()
    {
        test::TempDatabase fixture(false);
        Database &db = fixture.db();
        // 25000 rows, built by a recursive statement in the engine's own dialect, make the read
        // long enough for the stop check to be consulted during it.
        db.executeNative("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
                         "INSERT INTO \"Client\" (\"Code\", \"Client\") SELECT 'C' || i, 'Client ' || i FROM n");
        CellTable cells;
        int asked = 0;
        // The check answers false the first time and true the second, so the read must stop at the
        // second question, as the count of 2 below confirms.
        db.setStopCheck([&asked] { return ++asked > 1; });
        QVERIFY_THROWS_EXCEPTION(DbError, db.queryInto(cells, "SELECT * FROM Client"));
        QCOMPARE(asked, 2);
        QVERIFY(!db.inTransaction());
        // With the check cleared, the same connection reads all 25000 rows, and the old check is
        // never called again, so asked stays 2.
        db.setStopCheck({});
        db.queryInto(cells, "SELECT * FROM Client");
        QCOMPARE(cells.rowCount(), qsizetype(25000));
        QCOMPARE(asked, 2);
    }

    // A statement that writes without a transaction of its own still waits while another
    // user's save is between its reads and its writes, as a save of its own would.
    void aWriteOutsideATransactionWaitsForAnotherUsersSave()
    {
        test::TempDatabase fixture(false);
        fixture.addClient("C1", "Harbour Works");
        OpenOptions quick;
        // A 300 ms busy timeout lets each refused statement fail quickly as Busy.
        quick.busyTimeoutMs = 300;
        const auto other = Database::open(fixture.path(), settings::databasePassword(), nullptr, nullptr, quick);
        QVERIFY(other);
        {
            // While the fixture's transaction is open, an update, a delete and an insert from the
            // other connection must each fail as Busy, and none may leave a transaction open
            // behind it.
            Transaction saving(fixture.db());
            for (const char *sql : {"UPDATE Client SET Client = 'Changed'", "DELETE FROM Client",
                                    "INSERT INTO Client (Code) VALUES ('C2')"}) {
                try {
                    other->execute(sql);
                    QFAIL(qPrintable(QString("went ahead during another user's save: %1").arg(sql)));
                } catch (const DbError &e) {
                    QCOMPARE(e.code(), DbError::Code::Busy);
                }
                QVERIFY(!other->inTransaction());
            }
            saving.commit();
        }
        // After the commit the same update goes through and reports one changed row.
        QCOMPARE(other->execute("UPDATE Client SET Client = 'Changed'"), 1);
        QCOMPARE(fixture.value("SELECT Client FROM Client").toString(), QString("Changed"));
    }

    // A report's several queries must agree with each other while another user saves.
    void aReadTransactionOnAServerSeesOneMoment()
    {
        // Runs only when a test server is configured.
        if (test::testServer().isEmpty())
            QSKIP("on a file the read lock holds writers off until the read ends");
        test::TempDatabase fixture(false);
        fixture.addClient("C1", "Harbour Works");
        const auto other = fixture.openAnother();
        Database &db = fixture.db();
        // The dialect's read-transaction start fixes what the connection sees: the count stays 1
        // after the other connection inserts, and becomes 2 only after COMMIT.
        db.executeNative(db.dialect().beginReadSql());
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client"), 1);
        other->execute("INSERT INTO Client (Code, Client) VALUES (?, ?)", {"C2", "Quay Stores"});
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client"), 1);
        db.executeNative("COMMIT");
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client"), 2);
    }

    void twoProcessesWritingAtOnceLoseNothing()
    {
        test::TempDatabase fixture(false);
        const QString path = fixture.path();
        // Both children run this executable with LL_INSERT_WORKER set to the database path, so
        // main sends them to insertRows. LL_INSERT_WHO becomes the Code of every row they write,
        // which lets the counts below tell their rows apart.
        QProcess first, second;
        for (QProcess *p : {&first, &second}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("LL_INSERT_WORKER", path);
            env.insert("LL_INSERT_WHO", p == &first ? "first" : "second");
            p->setProcessEnvironment(env);
            // Forwarded channels put the children's warnings into this test's own output.
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(), {});
        }
        for (QProcess *p : {&first, &second}) {
            // Each child gets up to five minutes and must exit normally with code 0.
            QVERIFY(p->waitForFinished(300000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        // 2 × 2000 = 4000 rows in all, 2000 of them from the first child, and the dialect must
        // find no integrity problems.
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client"), 4000);
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client WHERE Code = 'first'"), 2000);
        QCOMPARE(fixture.db().dialect().integrityProblems(fixture.db()), QStringList());
    }
};

// The QCoreApplication is created first in every case. With LL_INSERT_WORKER set, the process is a
// worker for the two-writer test: it writes 2000 rows tagged with LL_INSERT_WHO and returns
// insertRows's code, or 1 after a DbError. Otherwise it runs the test slots.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString worker = qEnvironmentVariable("LL_INSERT_WORKER");
    if (!worker.isEmpty()) {
        try {
            return insertRows(worker, 2000, qEnvironmentVariable("LL_INSERT_WHO"));
        } catch (const DbError &e) {
            qWarning("%s", qPrintable(e.message()));
            return 1;
        }
    }
    tst_Database test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_database.moc"
