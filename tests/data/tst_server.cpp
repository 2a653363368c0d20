// What only a database server has: its address, its credentials, its errors, its locks, and
// the copy of a workgroup's file onto it and back. Runs in the `_pg` run only.
#include "support/data/Fixture.h"
#include "support/data/ServerProxy.h"

#include "data/Copy.h"
#include "data/Maintenance.h"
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
#include <QThread>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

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

    // A password written into an address, however it is written, is refused before anything
    // connects, and neither the refusal, the address shown, nor the tool's output repeats it.
    void aPasswordInAnAddressIsRefusedAndShownNowhere_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("secret"); // every piece of the password
        QTest::addColumn<bool>("everyCommand");  // of the tool; else `version` only
        const QStringList whole{kSecret};
        const auto row = [](const char *name, const QString &address, const QString &shown, const QStringList &secret) {
            QTest::newRow(name) << address << shown << secret << false;
        };
        QTest::newRow("user and password") << QString("postgresql://ann:%1@db.example/jobs").arg(kSecret)
                                           << "postgresql://ann@db.example/jobs" << whole << true;
        row("password parameter", QString("postgres:///jobs?host=/tmp/x&password=%1&sslmode=require").arg(kSecret),
            "postgres:///jobs?host=/tmp/x&sslmode=require", whole);
        row("ssl key password", QString("postgresql://db.example/jobs?sslpassword=%1&sslmode=verify-full").arg(kSecret),
            "postgresql://db.example/jobs?sslmode=verify-full", whole);
        row("keyword percent-encoded", QString("postgresql://db.example/jobs?pass%77ord=%1").arg(kSecret),
            "postgresql://db.example/jobs", whole);
        row("keyword encoded twice", QString("postgresql://db.example/jobs?pass%2577ord=%1").arg(kSecret),
            "postgresql://…", whole);
        row("broken percent-encoding", "postgresql://ann:50%off-S3cret@db.example/jobs", "postgresql://…",
            {"50%off", "S3cret"});
        row("raw @ in the password", "postgresql://ann:S3c@ret-Pw@db.example/jobs", "postgresql://…", {"S3c", "ret-Pw"});
        row("raw / in the password", "postgresql://ann:S3c/ret-Pw@db.example/jobs", "postgresql://…", {"S3c", "ret-Pw"});
        row("raw ? in the password", "postgresql://ann:S3c?ret-Pw@db.example/jobs", "postgresql://ann@db.example/jobs",
            {"S3c", "ret-Pw"});
        row("IPv6 host", QString("postgresql://ann:%1@[::1]:5433/jobs").arg(kSecret), "postgresql://ann@[::1]:5433/jobs",
            whole);
        row("IPv6 host not closed", QString("postgresql://ann:%1@[::1/jobs").arg(kSecret), "postgresql://…", whole);
        row("keyword=value", QString("host=db.example dbname=jobs password=%1").arg(kSecret),
            "dbname=jobs host=db.example", whole);
        row("keyword=value not closed", QString("host=db.example password='%1").arg(kSecret), "…", whole);
    }
    void aPasswordInAnAddressIsRefusedAndShownNowhere()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        QFETCH(QStringList, secret);
        QFETCH(bool, everyCommand);
        const auto showsNoSecret = [&secret](const QString &text) {
            for (const QString &piece : secret)
                if (text.contains(piece))
                    return false;
            return true;
        };
        QVERIFY(server::isAddress(address));
        QCOMPARE(server::withoutPassword(address), shown);
        QCOMPARE(server::shownLocation(address), shown);
        QVERIFY(!server::unusable(address).isEmpty());

        OpenError error = OpenError::None;
        QString message;
        QVERIFY(!Database::open(address, QString(), &error, &message));
        QVERIFY2(message.contains(shown) && showsNoSecret(message), qPrintable(message));
        QVERIFY(!Database::create(address, QString(), &message));
        QVERIFY2(showsNoSecret(message), qPrintable(message));
        QVERIFY(!server::answers(address));

        QTemporaryDir dir;
        const QString file = dir.filePath("Source.mdb");
        QVERIFY(Database::create(file, settings::databasePassword()));
        QList<QStringList> commands{{"version", address}};
        if (everyCommand)
            commands << QStringList{"create", address} << QStringList{"copy", file, address}
                     << QStringList{"copy", address, file + "2"};
        for (const QStringList &args : commands) {
            QProcess tool;
            tool.start(toolPath(), args);
            QVERIFY(tool.waitForFinished(60000));
            const QString said = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
            QVERIFY2(tool.exitCode() != 0 && said.contains(shown) && showsNoSecret(said),
                     qPrintable(args.first() + ": " + said));
        }
    }

    void anAddressWithoutAPasswordIsShownAsLibpqReadsIt_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("host and port") << "postgresql://ann@db.example:5433/jobs?sslmode=require"
                                       << "postgresql://ann@db.example:5433/jobs?sslmode=require";
        QTest::newRow("socket folder") << "postgres:///jobs?host=/tmp/x&user=ann" << "postgres:///jobs?user=ann&host=/tmp/x";
        QTest::newRow("two hosts") << "postgresql://h1:1,h2:2/jobs" << "postgresql://h1:1,h2:2/jobs";
        QTest::newRow("encoded name") << "postgresql://db.example/my%20jobs" << "postgresql://db.example/my%20jobs";
        QTest::newRow("keyword=value") << "host=/tmp/x  dbname='my jobs'" << "dbname='my jobs' host=/tmp/x";
    }
    void anAddressWithoutAPasswordIsShownAsLibpqReadsIt()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        QVERIFY(server::isAddress(address));
        QCOMPARE(server::withoutPassword(address), shown);
        QCOMPARE(server::unusable(address), QString());
    }

    void aFileIsNotAnAddress()
    {
        for (const QString path : {"/srv/jobs/postgresql/Tallybook.mdb", "/srv/a=b/Tallybook.mdb", "hostel=1/Tallybook.mdb",
                                   "Tallybook.mdb"})
            QVERIFY2(!server::isAddress(path), qPrintable(path));
        // Another scheme is a file name to the program, but what may be a password is not shown.
        QCOMPARE(server::shownLocation("smb://ann:S3cret@nas/jobs/Tallybook.mdb"), QString("smb://…@nas/jobs/Tallybook.mdb"));
    }

    // An address libpq cannot read is told with libpq's reason only when it holds nothing that
    // could be a password.
    void anUnreadableAddressIsToldInPlainWords()
    {
        const QString broken = "postgresql://[::1/jobs";
        QVERIFY(server::unusable(broken).contains("IPv6"));
        QVERIFY(server::unusable(broken).contains(broken));
        OpenError error = OpenError::None;
        QString message;
        QVERIFY(!Database::open(broken, QString(), &error, &message));
        QCOMPARE(message, server::unusable(broken));
    }

    void aServerThatDoesNotAnswerIsTheMissingDatabase()
    {
        QTemporaryDir nowhere; // a socket folder with no server in it
        const QString address = QString("postgresql:///jobs?host=%1&user=ann").arg(nowhere.path());
        OpenError error = OpenError::None;
        QString message;
        QVERIFY(!Database::open(address, QString(), &error, &message));
        QCOMPARE(error, OpenError::NotFound);
        QVERIFY2(message.contains("does not answer"), qPrintable(message));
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
            // A password typed into the address itself is refused, even a right one, and shown nowhere.
            QString withPassword = address;
            withPassword.replace("postgresql://", QString("postgresql://ll_secret:%1@").arg(kSecret));
            qunsetenv("PGPASSFILE");
            QVERIFY(!Database::open(withPassword, QString(), &error, &message));
            QVERIFY2(message.contains("~/.pgpass") && !message.contains(kSecret), qPrintable(message));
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

    // A server that stops answering in the middle of a save or a refresh (a VPN that drops,
    // a machine switched off) is given up within the bound: the user hears the connection
    // was lost instead of a window frozen for as long as the system waits, and nothing of
    // the save is stored.
    void aServerThatStopsAnsweringIsGivenUpWithinTheBound_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("during a save") << true;
        QTest::newRow("during a refresh") << false;
    }
    void aServerThatStopsAnsweringIsGivenUpWithinTheBound()
    {
        QFETCH(bool, saving);
        test::TempDatabase fixture(false);
        fixture.addClient("A", "Before");
        test::ServerProxy proxy;
        OpenOptions quick;
        quick.serverAnswerMs = 1000;
        QString message;
        const auto db = Database::open(proxy.address(fixture.path()), QString(), nullptr, &message, quick);
        QVERIFY2(db, qPrintable(message));
        QElapsedTimer waited;
        try {
            if (saving) {
                Transaction transaction(*db);
                db->execute("INSERT INTO Client (Code, Client) VALUES ('B', 'Half')");
                proxy.freezeOpenConnections();
                waited.start();
                db->execute("INSERT INTO Client (Code, Client) VALUES ('C', 'Never')");
                transaction.commit();
            } else {
                proxy.freezeOpenConnections();
                waited.start();
                CellTable cells;
                db->queryInto(cells, "SELECT * FROM Client ORDER BY Client");
            }
            QFAIL("a server that did not answer was waited for without end");
        } catch (const DbError &e) {
            QCOMPARE(e.code(), DbError::Code::ConnectionLost);
        }
        // The bound, then as long again for the cancel to be answered; room for a loaded machine.
        QVERIFY(waited.elapsed() >= 1000);
        QVERIFY2(waited.elapsed() < 8000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(!db->inTransaction());
        // Later statements are told at once, not after another wait.
        waited.restart();
        QVERIFY_THROWS_EXCEPTION(DbError, db->query("SELECT COUNT (*) AS N FROM Client"));
        QVERIFY(waited.elapsed() < 500);
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client"), 1);
    }

    // A statement the server is merely slow with is cancelled at the bound; the connection
    // stays and the next statement runs.
    void aStatementPastTheBoundIsCancelledAndTheConnectionStays()
    {
        test::TempDatabase fixture(false);
        OpenOptions quick;
        quick.serverAnswerMs = 1000;
        const auto db = Database::open(fixture.path(), QString(), nullptr, nullptr, quick);
        QVERIFY(db);
        QElapsedTimer waited;
        waited.start();
        try {
            db->queryNative("SELECT pg_sleep(30)");
            QFAIL("a statement ran past the bound");
        } catch (const DbError &e) {
            QCOMPARE(e.code(), DbError::Code::Busy);
        }
        QVERIFY2(waited.elapsed() < 8000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(db->query("SELECT COUNT (*) AS N FROM Client").rows.first().first().toLongLong(), 0);
    }

    // A COMMIT whose answer never came may have gone through. The program asks the server on a
    // new connection, once the session that held the transaction is gone, and tells what it
    // learnt: stored (and the window carries on), not stored, or not known.
    void aCommitWhoseAnswerIsLostIsFoundOut_data()
    {
        QTest::addColumn<bool>("delivered");    // the COMMIT reached the server
        QTest::addColumn<bool>("canReconnect");
        QTest::addColumn<int>("told");          // -1: stored, else the DbError code
        QTest::newRow("stored") << true << true << -1;
        QTest::newRow("not stored") << false << true << int(DbError::Code::ConnectionLost);
        QTest::newRow("not known") << true << false << int(DbError::Code::OutcomeUnknown);
    }
    void aCommitWhoseAnswerIsLostIsFoundOut()
    {
        QFETCH(bool, delivered);
        QFETCH(bool, canReconnect);
        QFETCH(int, told);
        test::TempDatabase fixture(false);
        test::ServerProxy proxy;
        OpenOptions quick;
        quick.serverAnswerMs = 1000;
        QString message;
        const auto db = Database::open(proxy.address(fixture.path()), QString(), nullptr, &message, quick);
        QVERIFY2(db, qPrintable(message));
        proxy.freezeOn("COMMIT", delivered);
        proxy.refuseNewConnections(!canReconnect);
        QElapsedTimer waited;
        waited.start();
        int outcome = -1;
        try {
            Transaction transaction(*db);
            db->execute("INSERT INTO Client (Code, Client) VALUES (?, ?)", {"N", "New"});
            db->execute("INSERT INTO Client (Code, Client) VALUES (?, ?)", {"M", "Also new"});
            transaction.commit();
        } catch (const DbError &e) {
            outcome = int(e.code());
        }
        QCOMPARE(proxy.frozen(), 1);
        QCOMPARE(outcome, told);
        QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
        // The whole save or none of it, and what the user was told is what the server holds.
        const qint64 stored = fixture.scalar("SELECT COUNT (*) AS N FROM Client");
        QCOMPARE(stored, delivered ? 2 : 0);
        if (told == -1) // the window goes on reading
            QCOMPARE(db->query("SELECT COUNT (*) AS N FROM Client").rows.first().first().toLongLong(), 2);
    }

    // Over TCP the program keeps the connection alive and bounded so that a server that
    // vanishes is noticed within about half a minute; what the address says wins.
    void aLostServerIsNoticedWithinHalfAMinuteByDefault()
    {
        test::TempDatabase fixture(false);
        test::ServerProxy proxy;
        const auto settingsOf = [](const Database &db) {
            QHash<QString, QString> out;
            PQconninfoOption *used = PQconninfo(db.serverHandle());
            for (PQconninfoOption *o = used; o && o->keyword; ++o)
                out.insert(o->keyword, QString::fromUtf8(o->val));
            PQconninfoFree(used);
            return out;
        };
        const auto db = Database::open(proxy.address(fixture.path()), QString());
        QVERIFY(db);
        const auto used = settingsOf(*db);
        QCOMPARE(used.value("keepalives"), QString("1"));
        const int idle = used.value("keepalives_idle").toInt(), interval = used.value("keepalives_interval").toInt(),
                  count = used.value("keepalives_count").toInt(), unacknowledged = used.value("tcp_user_timeout").toInt();
        QVERIFY(idle > 0 && interval > 0 && count > 0 && idle + interval * count <= 30);
        QVERIFY(unacknowledged > 0 && unacknowledged <= 30000);
        QVERIFY(server::answerBoundMs() + std::max(1000, server::answerBoundMs() / 4) <= 30000);
        const auto own = Database::open(proxy.address(fixture.path(), "sslmode=disable&keepalives_idle=3"), QString());
        QVERIFY(own);
        QCOMPARE(settingsOf(*own).value("keepalives_idle"), QString("3"));
    }

    // Over a network the server must prove who it is unless the address says otherwise, and a
    // connection that is not encrypted or not verified is told; a socket on this computer is
    // neither.
    void aServerReachedOverTheNetworkMustProveItsIdentity()
    {
        test::TempDatabase fixture(false);
        test::ServerProxy proxy;
        OpenError error = OpenError::None;
        QString message;
        // The test server offers no TLS.
        QVERIFY(!Database::open(proxy.address(fixture.path(), QString()), QString(), &error, &message));
        QCOMPARE(error, OpenError::Other);
        QVERIFY2(message.contains("sslmode=verify-full") && message.contains("root.crt"), qPrintable(message));
        const auto plain = Database::open(proxy.address(fixture.path(), "sslmode=prefer"), QString(), &error, &message);
        QVERIFY2(plain, qPrintable(message));
        QVERIFY2(plain->securityNotice().contains("not encrypted"), qPrintable(plain->securityNotice()));
        QCOMPARE(fixture.db().securityNotice(), QString());
    }

    // A server that proves its name with a certificate of the authority this computer trusts
    // is connected to without a word, also for a long read; one whose certificate names
    // another host is refused; one that is only asked to encrypt is told as not checked.
    void aServerProvingItsIdentityIsConnectedToWithoutANotice()
    {
        test::TempDatabase fixture(false);
        QTemporaryDir dir;
        const test::Certificates certificates = test::makeCertificates(dir.path());
        const QString trusted = "sslrootcert=" + certificates.authority;
        OpenError error = OpenError::None;
        QString message;

        test::ServerProxy verified(certificates.serverCertificate, certificates.serverKey);
        const auto db = Database::open(verified.address(fixture.path(), trusted), QString(), &error, &message);
        QVERIFY2(db, qPrintable(message));
        QCOMPARE(db->securityNotice(), QString());
        QVERIFY(PQsslInUse(db->serverHandle()));
        constexpr int kRows = 20000;
        fixture.db().executeNative(QStringLiteral("INSERT INTO \"Job_Log\" (\"Notes\") SELECT repeat('n', 200) || i "
                                                  "FROM generate_series(1, %1) AS i").arg(kRows));
        CellTable cells;
        db->queryInto(cells, "SELECT Task_ID, Notes FROM Job_Log ORDER BY Task_ID");
        QCOMPARE(cells.rowCount(), qsizetype(kRows));
        QCOMPARE(cells.text(kRows - 1, 1), QString(200, 'n') + QString::number(kRows));

        test::ServerProxy impostor(certificates.impostorCertificate, certificates.impostorKey);
        QVERIFY(!Database::open(impostor.address(fixture.path(), trusted), QString(), &error, &message));
        QCOMPARE(error, OpenError::Other);
        QVERIFY2(message.contains("127.0.0.1") && message.contains("sslmode=verify-full"), qPrintable(message));
        const auto unchecked = Database::open(impostor.address(fixture.path(), "sslmode=require"), QString(), &error,
                                              &message);
        QVERIFY2(unchecked, qPrintable(message));
        QVERIFY2(unchecked->securityNotice().contains("not checked"), qPrintable(unchecked->securityNotice()));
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

    // Rows of a card or an entry never saved carry a provisional number of the source; copied,
    // they would join the first new card on the target that draws the same number.
    void aCopyLeavesUnsavedRowsOut()
    {
        QTemporaryDir dir;
        const auto source = Database::create(dir.filePath("Source.mdb"), settings::databasePassword());
        QVERIFY(source);
        fillSampleData(*source);
        const qint64 card = source->reserveProvisionalNumber();
        source->execute("INSERT INTO Job_Task (Job_ID, Task) VALUES (?, 'Typed, not saved')", {card});
        source->execute("INSERT INTO Job_Materials (Job_ID, MaterialDesc) VALUES (?, 'Typed, not saved')", {card});
        source->execute("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialDesc) VALUES (1, ?, 'Not saved')",
                        {source->reserveProvisionalNumber()});
        test::TempDatabase target(false);
        QCOMPARE(copyDatabase(*source, target.db()), QString());
        QCOMPARE(target.scalar("SELECT COUNT (*) AS N FROM Job_Task WHERE Job_ID < 0"), 0);
        QCOMPARE(target.scalar("SELECT COUNT (*) AS N FROM Job_Materials WHERE Job_ID < 0"), 0);
        QCOMPARE(target.scalar("SELECT COUNT (*) AS N FROM Job_Log_Mat WHERE Task_ID < 0"), 0);
        QCOMPARE(target.scalar("SELECT COUNT (*) AS N FROM Job_Task"),
                 source->query("SELECT COUNT (*) AS N FROM Job_Task").rows.first().first().toLongLong() - 1);
        const qint64 firstNewCard = target.db().reserveProvisionalNumber();
        QCOMPARE(target.scalar("SELECT COUNT (*) AS N FROM Job_Task WHERE Job_ID = ?", {firstNewCard}), 0);
    }

    // Another user saving while a copy runs changes neither the copy nor its check: the copy
    // is the source as it was when the copy began.
    void aCopyReadsItsSourceAtOneMoment()
    {
        test::TempDatabase source(false);
        fillSampleData(source.db());
        const qint64 before = source.scalar("SELECT COUNT (*) AS N FROM Job_Log");
        test::TempDatabase target(false);
        // The copy waits at its first row, long enough for the other user's save.
        target.db().executeNative("CREATE FUNCTION ll_slow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                  "IF NOT EXISTS (SELECT 1 FROM \"Client\") THEN PERFORM pg_sleep(2); END IF; "
                                  "RETURN NEW; END $$");
        target.db().executeNative("CREATE TRIGGER ll_slow BEFORE INSERT ON \"Client\" FOR EACH ROW EXECUTE FUNCTION ll_slow()");
        const auto otherUser = source.openAnother();
        const auto watcher = target.openAnother();
        QVERIFY(otherUser && watcher);
        std::atomic<bool> savedMeanwhile{false};
        std::thread other([&] {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 20000) {
                if (watcher->queryNative("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' "
                                         "AND datname = current_database()").rows.first().first().toLongLong() > 0) {
                    otherUser->execute("INSERT INTO Job_Log (Job_ID, Notes) VALUES (1, 'saved meanwhile')");
                    savedMeanwhile = true;
                    return;
                }
                QThread::msleep(20);
            }
        });
        const QString why = copyDatabase(source.db(), target.db());
        other.join();
        QVERIFY(savedMeanwhile);
        QCOMPARE(why, QString());
        QCOMPARE(source.scalar("SELECT COUNT (*) AS N FROM Job_Log"), before + 1);
        QCOMPARE(target.scalar("SELECT COUNT (*) AS N FROM Job_Log"), before);
    }

    // The same number of rows and the same sums are not enough: every row is compared, column
    // by column, before the copy is committed.
    void aCopyThatDiffersFromItsSourceInOneValueIsRefused()
    {
        test::TempDatabase source(false);
        fillSampleData(source.db());
        test::TempDatabase target(false);
        target.db().executeNative("CREATE FUNCTION ll_shout() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                  "NEW.\"Client\" := upper(NEW.\"Client\"); RETURN NEW; END $$");
        target.db().executeNative("CREATE TRIGGER ll_shout BEFORE INSERT ON \"Client\" FOR EACH ROW EXECUTE FUNCTION ll_shout()");
        const QString why = copyDatabase(source.db(), target.db());
        QVERIFY2(why.contains("Client") && why.contains("nothing was copied"), qPrintable(why));
        for (const QString &table : schema::tableNames())
            QCOMPARE(target.scalar(QString("SELECT COUNT (*) AS N FROM %1").arg(table)), 0);
    }

    // Compaction on a server vacuums the program's own tables, nothing else of the database,
    // and a user who may not compact them is told so instead of a success.
    void compactionOnAServerTouchesOnlyTheProgramsTablesAndTellsWhatItSkipped()
    {
        test::TempDatabase fixture(false);
        fixture.db().executeNative("CREATE TABLE other_application (x integer)");
        const QString address = fixture.path();
        fixture.disconnect();
        const maintenance::Outcome done = maintenance::compact(address, QString());
        QVERIFY(done.ok());
        auto db = Database::open(address, QString());
        QVERIFY(db);
        const auto vacuumed = [&db](const QString &table) {
            return !db->queryNative("SELECT last_vacuum FROM pg_stat_user_tables WHERE relname = ?", {table})
                        .rows.first().first().isNull();
        };
        QVERIFY(vacuumed("Job_Log"));
        QVERIFY(!vacuumed("other_application"));

        // A user who writes rows but owns no table.
        test::runOnTestServer("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'll_visitor') "
                              "THEN CREATE ROLE ll_visitor LOGIN; END IF; END $$");
        db->executeNative("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO ll_visitor");
        db->executeNative("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO ll_visitor");
        db.reset();
        QString visitor = address;
        visitor.replace("user=ledgerline", "user=ll_visitor");
        const maintenance::Outcome refused = maintenance::compact(visitor, QString());
        QVERIFY(!refused.ok());
        QVERIFY(!refused.error);
        QCOMPARE(refused.skipped.size(), schema::tableNames().size() + 1);
        QVERIFY2(refused.skipped.first().contains("Client"), qPrintable(refused.skipped.first()));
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
