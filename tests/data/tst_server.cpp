// What only a database server has: its address, its credentials, its errors, its locks, and
// the copy of a workgroup's file onto it and back. Runs in the `_pg` run only.
#include "support/data/Fixture.h"

#include "data/Copy.h"
#include "data/Dialect.h"
#include "data/Schema.h"
#include "data/SampleData.h"
#include "data/Server.h"
#include "data/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include <unistd.h>

using namespace ll;

namespace {

const char *const kSecret = test::kSecretRolePassword;

// The folder of the test server, where its socket and its log are.
QString serverFolder()
{
    return QUrlQuery(QUrl(test::testServer()).query()).queryItemValue(QStringLiteral("host"));
}

QString toolPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ledgerline-db"));
}

} // namespace

class tst_Server final : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (test::testServer().isEmpty())
            QSKIP("runs against the test database server only");
    }

    void anAddressIsTheServerAndItsPasswordIsNeverShown_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("user and password") << QString("postgresql://ann:%1@db.example/jobs").arg(kSecret)
                                           << "postgresql://ann@db.example/jobs";
        QTest::newRow("password parameter") << QString("postgres:///jobs?host=/tmp/x&password=%1&sslmode=require").arg(kSecret)
                                            << "postgres:///jobs?host=/tmp/x&sslmode=require";
        QTest::newRow("last parameter") << QString("postgresql:///jobs?user=ann&password=%1").arg(kSecret)
                                        << "postgresql:///jobs?user=ann";
        QTest::newRow("none") << "postgresql://db.example:5433/jobs" << "postgresql://db.example:5433/jobs";
    }
    void anAddressIsTheServerAndItsPasswordIsNeverShown()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        QVERIFY(server::isAddress(address));
        QCOMPARE(server::withoutPassword(address), shown);
        QVERIFY(!server::isAddress("/srv/jobs/postgresql/Tallybook.mdb"));
    }

    void aServerThatDoesNotAnswerIsTheMissingDatabase()
    {
        QTemporaryDir nowhere; // a socket folder with no server in it
        const QString address = QString("postgresql://ann:%1@/jobs?host=%2").arg(kSecret, nowhere.path());
        OpenError error = OpenError::None;
        QString message;
        QVERIFY(!Database::open(address, QString(), &error, &message));
        QCOMPARE(error, OpenError::NotFound);
        QVERIFY2(!message.contains(kSecret), qPrintable(message));
        QVERIFY(!server::answers(address));
        QVERIFY(server::answers(test::testServer()));
    }

    void aPasswordGivenTheStandardWayIsUsedAndNeverStoredOrLogged()
    {
        // The role that must give a password owns a fresh database; the password reaches the
        // program through ~/.pgpass, the address carries none.
        const QString name = QString("ll_secret_%1").arg(QCoreApplication::applicationPid());
        const QString address = test::makeSecretRoleDatabase(name);

        OpenError error = OpenError::None;
        QString message;
        QVERIFY(!Database::create(address, QString(), &message));
        QVERIFY2(message.contains("password"), qPrintable(message));

        QTemporaryDir home;
        const QString passFile = QDir(home.path()).filePath(".pgpass");
        QFile pass(passFile);
        QVERIFY(pass.open(QIODevice::WriteOnly));
        pass.write(QString("*:*:*:ll_secret:%1\n").arg(kSecret).toUtf8());
        pass.close();
        QVERIFY(pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        qputenv("PGPASSFILE", passFile.toUtf8());
        {
            const auto created = Database::create(address, QString(), &message);
            QVERIFY2(created, qPrintable(message));
            settings::setDatabaseLocation(address);
            const auto db = Database::open(settings::databaseLocation(), QString(), &error, &message);
            QVERIFY2(db, qPrintable(message));
            db->execute("INSERT INTO Client (Code, Client) VALUES (?, ?)", {"SEC", "Kept"});
            QCOMPARE(db->query("SELECT Client FROM Client").rows.first().first().toString(), QString("Kept"));
            // A password typed into the address itself is used, and shown nowhere.
            QString withPassword = address;
            withPassword.replace("postgresql://", QString("postgresql://ll_secret:%1@").arg(kSecret));
            qunsetenv("PGPASSFILE");
            const auto typed = Database::open(withPassword, QString(), &error, &message);
            QVERIFY2(typed, qPrintable(message));
            QVERIFY(!typed->path().contains(kSecret));
            withPassword.replace(name, "no_such_database");
            QVERIFY(!Database::open(withPassword, QString(), &error, &message));
            QVERIFY2(!message.contains(kSecret), qPrintable(message));
        }
        test::runOnTestServer(QString("DROP DATABASE %1 WITH (FORCE)").arg(name));

        QSettings::Format format = QSettings::IniFormat;
        QSettings store(format, QSettings::UserScope, "Ledgerline", "Tallybook");
        QFile settingsFile(store.fileName());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray stored = settingsFile.readAll();
        QVERIFY(stored.contains("ll_secret"));
        QVERIFY(!stored.contains(kSecret));
        QFile serverLog(QDir(serverFolder()).filePath("server.log"));
        QVERIFY(serverLog.open(QIODevice::ReadOnly));
        QVERIFY(!serverLog.readAll().contains(kSecret));
    }

    void serverErrorsHaveTheKindsOfTheFileEngine()
    {
        test::TempDatabase fixture(false);
        Database &db = fixture.db();
        const qint64 id = fixture.addClient("A", "First");
        const auto codeOf = [&db](const QString &sql, const QVariantList &params) {
            try {
                db.execute(sql, params);
            } catch (const DbError &e) {
                return e.code();
            }
            return DbError::Code::Failed;
        };
        QCOMPARE(codeOf("INSERT INTO Client (ID, Code) VALUES (?, 'B')", {id}), DbError::Code::Conflict);
        QCOMPARE(codeOf("INSERT INTO Job (Quoted_Amount) VALUES (?)", {1e20}), DbError::Code::DataType);
        QCOMPARE(codeOf("INSERT INTO Job (Start_Date) VALUES (?)", {"2024-02-30"}), DbError::Code::DataType);
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Job"), 0);
    }

    void writersTakeTurnsAndOneHeldTooLongIsBusy()
    {
        test::TempDatabase fixture(false);
        OpenOptions quick;
        quick.busyTimeoutMs = 300;
        OpenError error = OpenError::None;
        const auto other = Database::open(fixture.path(), QString(), &error, nullptr, quick);
        QVERIFY(other);
        {
            Transaction holding(fixture.db());
            fixture.db().execute("INSERT INTO Client (Code) VALUES ('held')");
            QElapsedTimer waited;
            waited.start();
            try {
                Transaction second(*other);
                QFAIL("a second writer went ahead while the first held its transaction");
            } catch (const DbError &e) {
                QCOMPARE(e.code(), DbError::Code::Busy);
            }
            QVERIFY(waited.elapsed() >= 250);
            QVERIFY(!other->inTransaction());
            // Reading is never held up by a writer.
            QCOMPARE(other->query("SELECT COUNT (*) AS N FROM Client").rows.first().first().toLongLong(), 0);
            holding.commit();
        }
        Transaction after(*other);
        other->execute("INSERT INTO Client (Code) VALUES ('after')");
        after.commit();
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client"), 2);
    }

    // A long read arrives in batches; every row comes once, in order, and the read leaves no
    // transaction behind, whether it ran in one of its own or in the caller's.
    void aLongReadComesWholeInsideATransactionOrNot()
    {
        test::TempDatabase fixture(false);
        Database &db = fixture.db();
        constexpr int kRows = 25001;
        db.executeNative(QStringLiteral("INSERT INTO \"Job_Log\" (\"Task\", \"Est_JobCost\") "
                                        "SELECT 'Task ' || i, i / 100.0 FROM generate_series(1, %1) AS i").arg(kRows));
        const auto readAll = [&db](const QVariantList &params) {
            CellTable cells;
            const ResultSet r = db.queryInto(cells, "SELECT Task_ID, Task, Est_JobCost FROM Job_Log WHERE Task_ID > ? "
                                                    "ORDER BY Task_ID", params);
            QStringList bad;
            for (qsizetype row = 0; row < cells.rowCount(); ++row)
                if (cells.integer(row, 0) != row + 1 || cells.text(row, 1) != QStringLiteral("Task %1").arg(row + 1)
                    || cells.money(row, 2).units() != (row + 1) * 100)
                    bad << QString::number(row);
            return std::make_pair(cells.rowCount(), bad.mid(0, 3));
        };
        QCOMPARE(readAll({0}), std::make_pair(qsizetype(kRows), QStringList()));
        {
            Transaction t(db);
            QCOMPARE(readAll({0}).first, qsizetype(kRows));
            db.execute("INSERT INTO Client (Code) VALUES ('inside')");
            t.commit();
        }
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client"), 1);
        // A read that fails is told and leaves the connection usable.
        CellTable scratch;
        QVERIFY_THROWS_EXCEPTION(DbError, db.queryInto(scratch, "SELECT Task_ID / (Task_ID - 20000) AS X FROM Job_Log "
                                                                "ORDER BY Task_ID"));
        QCOMPARE(readAll({kRows - 1}).first, qsizetype(1));
    }

    void aSampleCopiedToTheServerAndBackKeepsEveryRowAndAmount()
    {
        QTemporaryDir dir;
        const QString original = dir.filePath("Original.mdb");
        const QString back = dir.filePath("Back.mdb");
        const QString password = settings::databasePassword();
        {
            const auto db = Database::create(original, password);
            QVERIFY(db);
            fillSampleData(*db);
        }
        test::TempDatabase target(false); // an empty server database with the schema
        const QString address = target.path();
        target.shared().reset();

        const auto run = [](const QStringList &args) {
            QProcess tool;
            tool.start(toolPath(), args);
            tool.waitForFinished(120000);
            return std::make_pair(tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()));
        };
        auto [rc, said] = run({"copy", original, address});
        QVERIFY2(rc == 0, qPrintable(said));
        std::tie(rc, said) = run({"copy", address, back});
        QVERIFY2(rc == 0, qPrintable(said));
        // A second copy onto rows already there is refused and changes nothing.
        std::tie(rc, said) = run({"copy", original, address});
        QVERIFY(rc != 0);
        QVERIFY2(said.contains("already holds rows"), qPrintable(said));

        const auto a = Database::open(original, password);
        const auto s = Database::open(address, QString());
        const auto b = Database::open(back, password);
        QVERIFY(a && s && b);
        const QStringList expected = test::contentsOf(*a);
        QVERIFY(expected.first().startsWith("Client: 4"));
        QCOMPARE(test::contentsOf(*s), expected);
        QCOMPARE(test::contentsOf(*b), expected);
        // Every value, not only the sums, row by row in key order.
        QCOMPARE(test::everyRowOf(*s), test::everyRowOf(*a));
        QCOMPARE(test::everyRowOf(*b), test::everyRowOf(*a));
        // New rows on the server follow the copied keys.
        const qint64 highest = s->query("SELECT MAX (Task_ID) AS M FROM Job_Log").rows.first().first().toLongLong();
        s->execute("INSERT INTO Job_Log (Job_ID, Notes) VALUES (1, 'new')");
        QCOMPARE(s->query("SELECT Task_ID FROM Job_Log WHERE Notes = 'new'").rows.first().first().toLongLong(), highest + 1);
        QCOMPARE(s->reserveKey("Job_Log", "Task_ID"), highest + 2);
    }

    void aCopyThatFailsLeavesTheTargetEmpty()
    {
        test::TempDatabase source(false);
        fillSampleData(source.db());
        test::TempDatabase target(false);
        // A value the target cannot hold stops the copy after some tables went in.
        target.db().executeNative("ALTER TABLE \"Job_Log\" ADD CONSTRAINT short_notes CHECK (length(\"Notes\") < 5)");
        const QString why = copyDatabase(source.db(), target.db());
        QVERIFY2(why.contains("Nothing was copied"), qPrintable(why));
        QCOMPARE(target.scalar("SELECT COUNT (*) AS N FROM Client"), 0);
        QCOMPARE(target.scalar("SELECT COUNT (*) AS N FROM Job"), 0);
        QVERIFY(!target.db().inTransaction());
    }
};

QTEST_GUILESS_MAIN(tst_Server)
#include "tst_server.moc"
