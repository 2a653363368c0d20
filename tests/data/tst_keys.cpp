// The database's key: where it comes from (the keyring, the user's setting, the defaults
// file, the user), the key derived once a session, and changing a file's password.
#include "support/data/Fixture.h"
#include "support/data/KillTrials.h"
#include "support/data/PrivateKeyring.h"

#include "data/Keyring.h"
#include "data/Keys.h"
#include "data/Maintenance.h"
#include "data/SampleData.h"
#include "data/Server.h"
#include "data/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

using namespace ll;

namespace {

const char kWorkerVariable[] = "LL_REKEY_WORKER";
const QString kOld = QStringLiteral("old workgroup key 1");
const QString kNew = QStringLiteral("new workgroup key 2");
const QString kPlainText = QStringLiteral("Plainly Readable Client");

// Answers questions from a script; an empty script cancels.
class ScriptedAsker final : public keys::Asker {
public:
    QList<keys::Answer> answers;
    QList<bool> asked; // `again` of each question, in order
    QStringList notKeptWhy;

    std::optional<keys::Answer> ask(const QString &, bool again) override
    {
        asked << again;
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    }
    void notKept(const QString &why) override { notKeptWhy << why; }
};

// Everything written to standard error while it lives: Qt's messages, the engine's and the
// desktop libraries' logs.
class StderrCapture final {
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray text()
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

// A file with the sample rows and one client whose name would show in clear text.
bool makeFile(const QString &path, const QString &password)
{
    const auto db = Database::create(path, password);
    if (!db)
        return false;
    fillSampleData(*db);
    db->execute("INSERT INTO Client (Code, Client) VALUES (?, ?)", {"PLN", kPlainText});
    return true;
}

QString defaultsFileWith(QTemporaryDir &dir, const QString &password)
{
    const QString path = dir.filePath("defaults.ini");
    QSettings defaults(path, QSettings::IniFormat);
    defaults.setValue("Startup/DbPassword", password);
    defaults.sync();
    return path;
}

// Every file under `folder` whose bytes contain `needle`.
QStringList filesContaining(const QString &folder, const QByteArray &needle)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << file.fileName();
    }
    return found;
}

} // namespace

class tst_Keys final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_keyring = std::make_unique<test::PrivateKeyring>();
        QVERIFY2(m_keyring->error().isEmpty(), qPrintable(m_keyring->error()));
        keyring::setTimeoutMs(3000);
    }

    void init()
    {
        keys::forget();
        test::setOwnPassword(QString());
        settings::useDefaultsFile(QString());
    }

    void cleanupTestCase()
    {
        settings::useDefaultsFile(QString());
        m_keyring.reset();
    }

    void theKeyringKeepsOnePasswordPerLocation()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("Tallybook.mdb");
        QVERIFY(makeFile(file, kOld));
        const QString sameFile = dir.path() + "/./Tallybook.mdb";
        const QString address = "postgresql:///jobs?host=/tmp/x&user=ann";

        QCOMPARE(keyring::read(file).status, keyring::Status::Absent);
        QVERIFY(keyring::store(file, "first"));
        QVERIFY(keyring::store(sameFile, "second")); // one entry for the file, however it is named
        QVERIFY(keyring::store(address, "for the server"));
        QCOMPARE(keyring::read(file).secret, QString("second"));
        QCOMPARE(keyring::read(address + "&password=typed").secret, QString("for the server"));
        QVERIFY(keyring::remove(file));
        QCOMPARE(keyring::read(sameFile).status, keyring::Status::Absent);
        QCOMPARE(keyring::read(address).status, keyring::Status::Found);
        QVERIFY(keyring::remove(address));
        QVERIFY(keyring::remove(address)); // nothing left is no failure
    }

    // The file's password in one of the three places, stale ones in the others.
    void aFileOpensWithWhicheverConfiguredPasswordIsItsOwn_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("keyring") << "keyring";
        QTest::newRow("own setting") << "own";
        QTest::newRow("defaults file") << "defaults";
        QTest::newRow("nowhere") << "nowhere";
    }

    void aFileOpensWithWhicheverConfiguredPasswordIsItsOwn()
    {
        QFETCH(QString, place);
        LL_FILE_ONLY("a file's password");
        QTemporaryDir dir;
        const QString file = dir.filePath("Tallybook.mdb");
        QVERIFY(makeFile(file, kOld));
        QVERIFY(keyring::store(file, place == "keyring" ? kOld : "stale keyring entry"));
        test::setOwnPassword(place == "own" ? kOld : "stale own setting");
        settings::useDefaultsFile(defaultsFileWith(dir, place == "defaults" ? kOld : "stale default"));

        ScriptedAsker asker;
        OpenError error = OpenError::None;
        QString message;
        const auto db = keys::open(file, &error, &message, &asker);
        QCOMPARE(bool(db), place != "nowhere");
        if (place == "nowhere") {
            QCOMPARE(error, OpenError::WrongPassword); // the user was asked, and cancelled
            QCOMPARE(asker.asked, QList<bool>{false});
        } else {
            QVERIFY(asker.asked.isEmpty());
            QCOMPARE(test::contentsOf(*db).first(), QString("Client: 5"));
        }
        QVERIFY(keyring::remove(file));
    }

    void aFileWithNoPasswordConfiguredAnywhereIsNeitherOpenedNorAskedFor()
    {
        LL_FILE_ONLY("a file's password");
        QTemporaryDir dir;
        const QString file = dir.filePath("Tallybook.mdb");
        QVERIFY(makeFile(file, kOld));
        settings::useDefaultsFile(dir.filePath("absent.ini"));
        ScriptedAsker asker;
        OpenError error = OpenError::None;
        QVERIFY(!keys::configuredFor(file));
        QVERIFY(!keys::open(file, &error, nullptr, &asker));
        QCOMPARE(error, OpenError::NoPassword);
        QVERIFY(asker.asked.isEmpty());
    }

    // The password is derived once; later connections use the derived key, which lives in
    // memory only and goes when the location changes.
    void laterConnectionsOpenWithTheDerivedKeyUntilTheLocationChanges()
    {
        LL_FILE_ONLY("a file's key");
        QTemporaryDir dir;
        const QString file = dir.filePath("Tallybook.mdb");
        QVERIFY(makeFile(file, kOld));
        test::setOwnPassword(kOld);
        settings::setDatabaseLocation(file);
        QVERIFY(keys::open(file));

        const QString key = keys::keyFor(file);
        QVERIFY2(key.startsWith("x'") && key.size() == 2 + 64 + 32 + 1, qPrintable(QString::number(key.size())));
        QVERIFY(Database::open(file, key));
        QVERIFY(!Database::open(file, QString(key).replace(2, 1, key.at(2) == '0' ? "1" : "0")));
        // Nothing configured opens it any more; the session's key still does.
        test::setOwnPassword("another password");
        QVERIFY(keys::open(file));
        const QByteArray hex = key.mid(2, 64).toLatin1();
        QVERIFY(filesContaining(dir.path(), hex).isEmpty());
        QVERIFY(filesContaining(QDir::homePath(), hex).isEmpty());

        settings::setDatabaseLocation(dir.filePath("Other.mdb"));
        OpenError error = OpenError::None;
        QVERIFY(!keys::open(file, &error));
        QCOMPARE(error, OpenError::WrongPassword);
    }

    // Another user changed the password: this user is asked until an answer opens the file,
    // once for the session, and a remembered answer needs no asking at the next start.
    void aUserIsAskedUntilAnAnswerOpensTheFileAndARememberedOneAtNoLaterStart()
    {
        LL_FILE_ONLY("a file's password");
        QTemporaryDir dir;
        const QString file = dir.filePath("Tallybook.mdb");
        QVERIFY(makeFile(file, kNew));
        QVERIFY(keyring::store(file, kOld));
        test::setOwnPassword(kOld);

        ScriptedAsker asker;
        asker.answers = {{"a wrong guess", true}, {kNew, true}};
        QVERIFY(keys::open(file, nullptr, nullptr, &asker));
        QCOMPARE(asker.asked, (QList<bool>{false, true}));
        QVERIFY(asker.notKeptWhy.isEmpty());
        QCOMPARE(keyring::read(file).secret, kNew);
        QVERIFY(keys::open(file, nullptr, nullptr, &asker)); // the same session asks no more
        QCOMPARE(asker.asked.size(), 2);

        keys::forget(); // the next start
        ScriptedAsker later;
        QVERIFY(keys::open(file, nullptr, nullptr, &later));
        QVERIFY(later.asked.isEmpty());
        QVERIFY(keyring::remove(file));
    }

    void changingThePasswordReencryptsEveryPageAndKeepsEveryRow()
    {
        LL_FILE_ONLY("a file's password");
        QTemporaryDir dir;
        const QString file = dir.filePath("Tallybook.mdb");
        QVERIFY(makeFile(file, kOld));
        QStringList sums;
        QList<QVector<QVector<QVariant>>> rows;
        QVector<QVector<QVariant>> sequences;
        {
            const auto db = Database::open(file, kOld);
            QVERIFY(db);
            sums = test::contentsOf(*db);
            rows = test::everyRowOf(*db);
            sequences = db->queryNative("SELECT name, seq FROM sqlite_sequence ORDER BY name").rows;
            const maintenance::Outcome outcome = maintenance::changePassword(*db, kNew);
            QVERIFY2(outcome.ok(), outcome.error ? qPrintable(outcome.error->message()) : "in use");
        }
        OpenError error = OpenError::None;
        QVERIFY(!Database::open(file, kOld, &error));
        QCOMPARE(error, OpenError::WrongPassword);
        const auto db = Database::open(file, kNew);
        QVERIFY(db);
        QCOMPARE(test::contentsOf(*db), sums);
        QCOMPARE(test::everyRowOf(*db), rows);
        QCOMPARE(db->queryNative("SELECT name, seq FROM sqlite_sequence ORDER BY name").rows, sequences);

        // The file and any journal beside it read as noise to tools without the key.
        QCOMPARE(QDir(dir.path()).entryList({"Tallybook.mdb*"}, QDir::Files),
                 (QStringList{"Tallybook.mdb", "Tallybook.mdb-presence"}));
        QProcess sqlite;
        sqlite.start("sqlite3", {file, "SELECT name FROM sqlite_master"});
        QVERIFY(sqlite.waitForFinished(30000));
        QVERIFY(sqlite.exitCode() != 0);
        QVERIFY2(sqlite.readAllStandardError().contains("not a database"), "sqlite3 read the file");
        QProcess strings;
        strings.start("strings", {file});
        QVERIFY(strings.waitForFinished(30000));
        const QByteArray text = strings.readAllStandardOutput();
        QVERIFY(!text.contains(kPlainText.toUtf8()));
        QVERIFY(!text.contains("CREATE TABLE"));
    }

    void changingThePasswordIsRefusedWhileAnotherProgramHasTheFileOpen()
    {
        LL_FILE_ONLY("a file's password");
        QTemporaryDir dir;
        const QString file = dir.filePath("Tallybook.mdb");
        QVERIFY(makeFile(file, settings::databasePassword()));
        test::OtherProgram other(file, test::OtherProgram::Hold::Open);
        QVERIFY2(other.holding(), qPrintable(other.answer()));
        {
            const auto db = Database::open(file, settings::databasePassword());
            QVERIFY(db);
            const maintenance::Outcome outcome = maintenance::changePassword(*db, kNew);
            QVERIFY(outcome.inUse);
            QVERIFY(!outcome.error);
        }
        QVERIFY(Database::open(file, settings::databasePassword()));
        QVERIFY(!Database::open(file, kNew));
    }

    // Each trial copies a prepared file, changes its password in a child process and kills
    // that at a random moment: the file must open with exactly one of the two keys, whole.
    void aChangeKilledAtAnyMomentLeavesTheFileUnderExactlyOneOfItsTwoKeys()
    {
        LL_FILE_ONLY("a file's password");
        QTemporaryDir dir;
        const QString master = dir.filePath("Master.mdb");
        QVERIFY(makeFile(master, kOld));
        QStringList sums;
        {
            const auto db = Database::open(master, kOld);
            Transaction transaction(*db);
            const QString filler(200, QLatin1Char('n'));
            for (int i = 0; i < 20000; ++i)
                db->execute("INSERT INTO Job_Log (Job_ID, Employee, Notes) VALUES (1, ?, ?)", {kPlainText, filler});
            transaction.commit();
            sums = test::contentsOf(*db);
        }
        // Every copy has the master's salt: each key is derived once for all trials.
        const QString oldKey = QString::fromLatin1(Database::deriveKey(master, kOld));
        const QString newKey = QString::fromLatin1(Database::deriveKey(master, kNew));
        QVERIFY(!oldKey.isEmpty() && !newKey.isEmpty());
        const QString trial = dir.filePath("Tallybook.mdb");
        const auto copyMaster = [&] {
            QFile::remove(trial);
            QFile::remove(trial + "-journal");
            return QFile::copy(master, trial);
        };
        int underOld = 0, underNew = 0, journals = 0;
        const auto check = [&](int i) {
            // A journal left by the kill holds pages under the old key only.
            if (QFile journal(trial + "-journal"); journal.open(QIODevice::ReadOnly)) {
                ++journals;
                QVERIFY2(!journal.readAll().contains(kPlainText.toUtf8()), qPrintable(QString("trial %1").arg(i)));
            }
            // The new key is tried first, as the next start would with the keyring's entry.
            OpenError error = OpenError::None;
            auto db = Database::open(trial, newKey, &error);
            const bool isNew = bool(db);
            if (!db) {
                QCOMPARE(error, OpenError::WrongPassword);
                db = Database::open(trial, oldKey, &error);
            }
            QVERIFY2(db, qPrintable(QString("trial %1 opens with neither key").arg(i)));
            QVERIFY(!Database::open(trial, isNew ? oldKey : newKey));
            QCOMPARE(db->queryNative("PRAGMA quick_check").rows.first().first().toString(), QString("ok"));
            QCOMPARE(test::contentsOf(*db), sums);
            ++(isNew ? underNew : underOld);
        };
        const test::KillTrials trials = test::KillTrials::run(kWorkerVariable, trial + "\n" + oldKey + "\n" + newKey,
                                                              60, copyMaster, check);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(trials.failure.isEmpty(), qPrintable(trials.failure));
        qInfo("kill window %d ms; %d killed; %d under the old key, %d under the new; %d journals left",
              trials.spanMs, trials.killed, underOld, underNew, journals);
        // Kills that all landed before or after the change would prove nothing.
        QVERIFY(trials.killed >= 20);
        QVERIFY(underOld > 0);
        QVERIFY(underNew > 0);
    }

    // libpq has no password for the user: the user is asked, once, and a remembered answer
    // opens the next start without a question.
    void aServerThatWantsAPasswordIsAskedOnceAndTheKeyringKeepsIt()
    {
        if (test::testServer().isEmpty())
            QSKIP("a database server's own password");
        const QString name = QString("ll_keyring_%1").arg(QCoreApplication::applicationPid());
        const QString address = test::makeSecretRoleDatabase(name);
        server::setSessionPassword(address, test::kSecretRolePassword);
        QVERIFY(Database::create(address, QString()));
        keys::forget();

        StderrCapture log;
        ScriptedAsker asker;
        asker.answers = {{"a wrong guess", false}, {test::kSecretRolePassword, true}};
        QString message;
        const auto db = keys::open(address, nullptr, &message, &asker);
        const QByteArray said = log.text();
        QVERIFY2(db, qPrintable(message));
        QCOMPARE(asker.asked, (QList<bool>{false, true}));
        QCOMPARE(keyring::read(address).secret, QString(test::kSecretRolePassword));
        QVERIFY(!said.contains(QByteArray(test::kSecretRolePassword)));
        QVERIFY(!db->path().contains(test::kSecretRolePassword));

        keys::forget(); // the next start
        ScriptedAsker later;
        QVERIFY(keys::open(address, nullptr, nullptr, &later));
        QVERIFY(later.asked.isEmpty());
        keyring::remove(address);
        test::runOnTestServer(QString("DROP DATABASE %1 WITH (FORCE)").arg(name));
    }

    // Last: the desktop libraries of this process do not take up a keyring started again.
    void aHostileKeyringFallsBackToAskingAndShowsTheKeyNowhere_data()
    {
        QTest::addColumn<QString>("hostility");
        // In this order: each leaves the keyring worse for the next.
        QTest::newRow("entry deleted") << "deleted";
        QTest::newRow("locked") << "locked";
        QTest::newRow("unavailable") << "unavailable";
    }

    void aHostileKeyringFallsBackToAskingAndShowsTheKeyNowhere()
    {
        QFETCH(QString, hostility);
        LL_FILE_ONLY("a file's password");
        QTemporaryDir dir;
        const QString file = dir.filePath("Tallybook.mdb");
        QVERIFY(makeFile(file, kNew));
        test::setOwnPassword(kOld);
        if (hostility == "unavailable") {
            m_keyring->stop();
        } else {
            QVERIFY(keyring::store(file, kNew));
            QVERIFY(hostility == "locked" ? m_keyring->lock() : keyring::remove(file));
        }

        // The keyring's own wait is bounded, whatever state it is in.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(keyring::read(file).status != keyring::Status::Found);
        QVERIFY2(clock.elapsed() < keyring::timeoutMs() + 2000, qPrintable(QString::number(clock.elapsed())));

        StderrCapture log;
        ScriptedAsker cancels;
        OpenError error = OpenError::None;
        QString message;
        QVERIFY(!keys::open(file, &error, &message, &cancels));
        QCOMPARE(error, OpenError::WrongPassword);
        ScriptedAsker answers;
        answers.answers = {{kNew, true}};
        const auto db = keys::open(file, nullptr, nullptr, &answers);
        const QByteArray said = log.text();

        QVERIFY(db);
        QCOMPARE(cancels.asked.size(), 1);
        QCOMPARE(answers.asked.size(), 1);
        // A keyring that cannot take the answer says so in words of its own.
        QCOMPARE(answers.notKeptWhy.size(), hostility == "deleted" ? 0 : 1);
        for (const QString &why : answers.notKeptWhy)
            QVERIFY(!why.contains(kNew));
        QVERIFY2(!message.contains(kNew) && !message.contains(kOld), qPrintable(message));
        QVERIFY2(!said.contains(kNew.toUtf8()) && !said.contains(kOld.toUtf8()), said.constData());
    }

private:
    std::unique_ptr<test::PrivateKeyring> m_keyring;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString worker = qEnvironmentVariable(kWorkerVariable);
    if (!worker.isEmpty()) {
        const QStringList parts = worker.split('\n');
        const auto db = Database::open(parts.value(0), parts.value(1));
        if (!db)
            return 1;
        const maintenance::Outcome outcome = maintenance::changePassword(*db, parts.value(2));
        return outcome.ok() ? 0 : 1;
    }
    tst_Keys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keys.moc"
