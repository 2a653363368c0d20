// ledgerline-db as the run script and a user run it: a separate process with a settings and
// data folder of its own. Where a case needs a program installed without its defaults file,
// the tool is copied to a folder of its own.
#include "data/Database.h"
#include "data/Keyring.h"
#include "data/SampleData.h"
#include "data/Settings.h"
#include "support/data/PrivateKeyring.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using ll::Database;

namespace {

// Result of one run of the tool. An exitCode of -1 means the process did not finish within the
// time limit or ended abnormally; in the time-limit case, out and err are left empty.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The tool as the build placed it, in the same folder as this test program. Runs that need the
// defaults file use this copy.
QString builtTool()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ledgerline-db"));
}

// A user of the tool: a home with its own settings and data folders.
class ToolUser final {
public:
    // The temporary home. It is removed with everything under it when the ToolUser is destroyed,
    // so each test starts with no settings, data or location.
    QString home() const { return m_home.path(); }
    // Where the tool puts its data. This matches XDG_DATA_HOME as run() sets it, followed by the
    // Ledgerline folder.
    QString dataFolder() const { return QDir(home()).filePath(QStringLiteral("data/Ledgerline")); }
    // The sample database that first-run is expected to make in the data folder.
    QString sample() const { return QDir(dataFolder()).filePath(QStringLiteral("Tallybook.mdb")); }

    // The "Tallybook" settings as the tool sees them.
    QString settingsFile() const { return QDir(home()).filePath(QStringLiteral("config/Ledgerline/Tallybook.ini")); }
    // Each call opens a fresh QSettings on the file, so it sees whatever the tool wrote during a
    // run that has already finished.
    bool hasLocation() const
    {
        return QSettings(settingsFile(), QSettings::IniFormat).contains(QStringLiteral("Startup/Locn"));
    }
    QString location() const
    {
        return QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("Startup/Locn")).toString();
    }
    // Writes a key under the Startup group. sync() puts it on disk before the tool is started,
    // because the tool reads the file in its own process.
    void set(const QString &key, const QString &value)
    {
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Startup/") + key, value);
        s.sync();
    }

    // `input` is the tool's standard input, closed after it.
    ToolRun run(const QString &program, const QStringList &args, const QByteArray &input = {}) const
    {
        // HOME and both XDG folders point into the temporary home. The tool's QSettings and data
        // location then land there, not in the real user's folders.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home()).filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home()).filePath(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        // Input is written even when it is empty. Closing the write channel gives the tool end of
        // file, so a command that reads standard input stops waiting instead of hanging until the
        // time limit.
        process.start(program, args);
        process.write(input);
        process.waitForBytesWritten(10000);
        process.closeWriteChannel();
        ToolRun result;
        // After a minute the process is killed and reaped. The untouched result (exitCode -1, no
        // output) is returned so that the test fails on the exit code.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // A crash counts as -1 so that it cannot pass as exit code 0. Both streams are read only
        // after the process has ended, which gives their whole buffered contents.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private:
    // Created when the ToolUser is constructed; its path is home().
    QTemporaryDir m_home;
};

// Gives an empty array when the file cannot be opened. A missing file and an empty file therefore
// compare equal, which is why callers also check QFile::exists.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class DbToolTest final : public QObject {
    Q_OBJECT

private slots:
    // Every case below needs the built tool and the default database password. Without them the
    // failures would be misleading, so they are checked once up front.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(builtTool()), "build the ledgerline-db target before this test");
        QVERIFY2(!ll::settings::databasePassword().isEmpty(), "the defaults file is missing beside the tests");
    }

    // Each row is a command that needs the database password. The "version", "backup" and
    // "salvage" rows only read, so their file is made beforehand.
    void withoutAPasswordNoCommandMakesOrReadsAFile_data()
    {
        QTest::addColumn<QStringList>("args"); // "<file>" stands for a file in the user's home
        QTest::addColumn<bool>("fileExists");  // the file is there before the run
        QTest::newRow("create") << QStringList{"create", "<file>"} << false;
        QTest::newRow("create with sample data") << QStringList{"create", "--sample", "<file>"} << false;
        QTest::newRow("first run") << QStringList{"first-run"} << false;
        QTest::newRow("version") << QStringList{"version", "<file>"} << true;
        QTest::newRow("backup") << QStringList{"backup", "<file>", "<file>.copy"} << true;
        QTest::newRow("salvage") << QStringList{"salvage", "<file>", "<file>.rescued"} << true;
    }

    // The tool runs from a copy in its own folder with no defaults file and no DbPassword in
    // settings. It has to refuse with the no-password text, exit non-zero, print nothing on
    // standard output, and leave every file, folder and setting as it was.
    void withoutAPasswordNoCommandMakesOrReadsAFile()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, fileExists);
        ToolUser user;
        QTemporaryDir installed; // the program without its defaults file beside it
        const QString tool = QDir(installed.path()).filePath(QStringLiteral("ledgerline-db"));
        QVERIFY(QFile::copy(builtTool(), tool));
        // The copy's folder must not hold the defaults file, or the tool would find the password
        // there.
        QVERIFY(!QFile::exists(QDir(installed.path()).filePath(QStringLiteral("ledgerline-defaults.ini"))));
        const QString file = QDir(user.home()).filePath(QStringLiteral("Jobs.mdb"));
        // The test makes the file itself, using the password the tool cannot find, so the refusal
        // comes from the missing password and not from a missing file.
        if (fileExists)
            QVERIFY(Database::create(file, ll::settings::databasePassword()));
        // For rows where the file does not exist, this is empty. The check below then holds only
        // if the tool still wrote nothing.
        const QByteArray before = contentsOf(file);
        args.replaceInStrings(QStringLiteral("<file>"), file);

        const ToolRun run = user.run(tool, args);

        QVERIFY2(run.exitCode > 0, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains(Database::noPasswordText()), qPrintable(run.err));
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QCOMPARE(QFile::exists(file), fileExists);
        QCOMPARE(contentsOf(file), before);
        QVERIFY(!QFile::exists(user.sample()));
        QVERIFY(!QFileInfo::exists(user.dataFolder()));
        QVERIFY(!user.hasLocation());
    }

    // Backs up to a file and to a folder, then damages Job_Log's pages and salvages. Checks that
    // the damaged source is left as it is and that an existing target is refused.
    void backupAndSalvageWorkForScripts()
    {
        ToolUser user;
        const QString file = QDir(user.home()).filePath(QStringLiteral("Tallybook.mdb"));
        // Job_Log's root page, read while the file is whole so that the damage can be aimed at
        // that table.
        qint64 logRoot = 0;
        {
            // The connection is destroyed at the end of this block, before the tool opens the
            // file.
            const auto db = Database::create(file, ll::settings::databasePassword());
            QVERIFY(db);
            ll::fillSampleData(*db);
            logRoot = db->queryNative(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Job_Log'"))
                          .rows.first().first().toLongLong();
        }
        const QString copy = QDir(user.home()).filePath(QStringLiteral("Copy.mdb"));
        ToolRun run = user.run(builtTool(), {QStringLiteral("backup"), file, copy});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("backed up %1 to %2").arg(file, copy)), qPrintable(run.out));
        // The sample client's name must not appear in the copy's bytes, so the backup is not plain
        // text.
        QVERIFY(!contentsOf(copy).contains("Bayview Dental Clinic"));
        QCOMPARE(Database::open(copy, ll::settings::databasePassword())->query(QStringLiteral("SELECT * FROM Job_Log")).rows.size(),
                 Database::open(file, ll::settings::databasePassword())->query(QStringLiteral("SELECT * FROM Job_Log")).rows.size());

        // When the target is a folder, the backup is named after the source's base name plus
        // today's ISO date. The folder must hold exactly that one file.
        QTemporaryDir folder;
        run = user.run(builtTool(), {QStringLiteral("backup"), file, folder.path()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("Tallybook-%1.mdb").arg(QDate::currentDate().toString(Qt::ISODate))});

        {
            // Treats the file as 4096-byte pages numbered from 1, as rootpage is. A root page of
            // 3, for example, starts at byte 8192; 50 zero bytes are written 300 bytes into it.
            QFile damage(file);
            QVERIFY(damage.open(QIODevice::ReadWrite));
            QVERIFY(damage.seek((logRoot - 1) * 4096 + 300));
            damage.write(QByteArray(50, '\0'));
        }
        const QByteArray damaged = contentsOf(file);
        const QString rescued = QDir(user.home()).filePath(QStringLiteral("Rescued.mdb"));
        run = user.run(builtTool(), {QStringLiteral("salvage"), file, rescued});
        QCOMPARE(run.exitCode, 0);
        // The salvage report lists each table with the rows it rescued. Job_Log gives 0 with a
        // note, while Client still gives its 4 rows.
        QVERIFY2(run.out.contains(QStringLiteral("Job_Log 0 (damaged pages skipped)\n")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("Client 4\n")), qPrintable(run.out));
        // Salvage only reads the source: its damaged bytes are left exactly as they were.
        QCOMPARE(contentsOf(file), damaged);
        QVERIFY(Database::open(rescued, ll::settings::databasePassword()));
        // A new file is never written over an old one.
        run = user.run(builtTool(), {QStringLiteral("salvage"), file, copy});
        // The target Copy.mdb already exists from the first backup, so the run exits with 1 and
        // the copy still opens.
        QCOMPARE(run.exitCode, 1);
        QVERIFY(Database::open(copy, ll::settings::databasePassword()));
    }

    // The tool runs from a folder without the defaults file but with DbPassword in the user's
    // settings. It has to make an encrypted sample that opens with that password and not with the
    // default.
    void aPasswordOfTheUsersOwnIsEnoughWithoutTheDefaultsFile()
    {
        ToolUser user;
        QTemporaryDir installed;
        const QString tool = QDir(installed.path()).filePath(QStringLiteral("ledgerline-db"));
        QVERIFY(QFile::copy(builtTool(), tool));
        user.set(QStringLiteral("DbPassword"), QStringLiteral("own secret 7"));
        const QString file = QDir(user.home()).filePath(QStringLiteral("Jobs.mdb"));

        const ToolRun run = user.run(tool, {QStringLiteral("create"), QStringLiteral("--sample"), file});

        QCOMPARE(run.exitCode, 0);
        const QByteArray bytes = contentsOf(file);
        QVERIFY(!bytes.isEmpty());
        // The plain SQLite header is absent, so the file is encrypted, not merely a plain database
        // with a password column.
        QVERIFY(!bytes.contains("SQLite format 3"));
        QVERIFY(!bytes.contains("Bayview Dental Clinic"));
        QVERIFY(!Database::open(file, ll::settings::databasePassword()));
        const auto db = Database::open(file, QStringLiteral("own secret 7"));
        QVERIFY(db);
        QCOMPARE(db->query(QStringLiteral("SELECT Client FROM Client WHERE Code = 'BAYV'")).rows.size(), 1);
    }

    // Imports a semicolon-separated file with German number formats through a mapping file. Row 2
    // (A1) updates the existing material, row 3 (A2) is added, and row 4 (A3, "gratis") is
    // refused. Row numbers count the header as row 1.
    void importWritesTheAcceptedRowsAndListsTheRefusedOnStandardError()
    {
        ToolUser user;
        const QString file = QDir(user.home()).filePath(QStringLiteral("Jobs.mdb"));
        {
            const auto db = Database::create(file, ll::settings::databasePassword());
            QVERIFY(db);
            db->execute(QStringLiteral("INSERT INTO Materials (Code, Material, Pcent, Unit_Purchase_Price) VALUES "
                                       "('A1', 'Bolt', 10, 1)"));
        }
        const QString prices = QDir(user.home()).filePath(QStringLiteral("prices.csv"));
        QFile csv(prices);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // "2,50" reads as 2.50 and "1.234,5" as 1234.50 under the de_DE locale given in the
        // mapping.
        csv.write("Art;Text;Netto\nA1;Bolt;2,50\nA2;Nut;1.234,5\nA3;Pin;gratis\n");
        csv.close();
        const QString mapping = QDir(user.home()).filePath(QStringLiteral("prices.map"));
        QFile map(mapping);
        QVERIFY(map.open(QIODevice::WriteOnly));
        map.write("Code = Art\nMaterial = Text\nPurchase Price = Netto\nprice = markup\nlocale = de_DE\n");
        map.close();

        ToolRun run = user.run(builtTool(), {"import", "materials", file, prices, "--mapping", mapping});
        // Exit code 4 reports that some rows were refused while the rest were written. The refusal
        // goes to standard error, the summary to standard output.
        QCOMPARE(run.exitCode, 4);
        QCOMPARE(run.err, QStringLiteral("row 4: Purchase Price \"gratis\" is not an amount\n"));
        QCOMPARE(run.out, QStringLiteral("imported prices.csv into Materials: 1 added, 1 updated, 0 unchanged, "
                                         "0 skipped, 1 refused\n"));
        const auto db = Database::open(file, ll::settings::databasePassword());
        QVERIFY(db);
        const auto rows = db->query(QStringLiteral("SELECT Code, Unit_Sale_Price FROM Materials ORDER BY Code")).rows;
        QCOMPARE(rows.size(), 2);
        // A Money unit is a ten-thousandth here. A1's 2.50 plus its stored 10 % markup gives 2.75,
        // which is 27500 units.
        QCOMPARE(rows[0][1].value<ll::Money>(), ll::Money::fromUnits(27500)); // 2.50 and its own 10 %
        // A2 was added with no markup, so its sale price is its purchase price: 1234.50, which is
        // 12345000 units.
        QCOMPARE(rows[1][1].value<ll::Money>(), ll::Money::fromUnits(12345000));

        // The tool's own executable is given as the spreadsheet. The whole import is refused with
        // exit 1 and nothing written.
        run = user.run(builtTool(), {"import", "clients", file, builtTool()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("nothing was imported: ")) && run.err.contains("not a spreadsheet"),
                 qPrintable(run.err));
    }

    // An empty DbPassword in the user's settings counts as no password of their own. The tool
    // falls back to the default, and the file opens with it.
    void anEmptyPasswordOfTheUsersOwnDoesNotHideTheDefault()
    {
        ToolUser user;
        user.set(QStringLiteral("DbPassword"), QString());
        const QString file = QDir(user.home()).filePath(QStringLiteral("Jobs.mdb"));

        const ToolRun run = user.run(builtTool(), {QStringLiteral("create"), file});

        QCOMPARE(run.exitCode, 0);
        QVERIFY(!contentsOf(file).contains("SQLite format 3"));
        QVERIFY(Database::open(file, ll::settings::databasePassword()));
    }

    // A script gives the new password on standard input; the file takes it, the keyring
    // keeps it, and the next command finds it there.
    void rekeyTakesTheNewPasswordFromStandardInputAndTheKeyringKeepsIt()
    {
        // A keyring private to this test. An empty error means it is usable; the entry is removed
        // at the end.
        ll::test::PrivateKeyring keyring;
        QVERIFY2(keyring.error().isEmpty(), qPrintable(keyring.error()));
        ToolUser user;
        const QString file = QDir(user.home()).filePath(QStringLiteral("Jobs.mdb"));
        QVERIFY(Database::create(file, ll::settings::databasePassword()));
        const QString replacement = QStringLiteral("scripted key 9");

        // With no input, rekey exits 1 and reports the password unchanged. The file still opens
        // with the default.
        const ToolRun nothing = user.run(builtTool(), {QStringLiteral("rekey"), file});
        QCOMPARE(nothing.exitCode, 1);
        QVERIFY2(nothing.err.contains(QStringLiteral("unchanged")), qPrintable(nothing.err));
        QVERIFY(Database::open(file, ll::settings::databasePassword()));

        const ToolRun run = user.run(builtTool(), {QStringLiteral("rekey"), file}, replacement.toUtf8() + "\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("keyring keeps it")), qPrintable(run.out));
        // The new password is never echoed on either stream.
        QVERIFY(!(run.out + run.err).contains(replacement));
        QVERIFY(!Database::open(file, ll::settings::databasePassword()));
        QVERIFY(Database::open(file, replacement));
        QCOMPARE(ll::keyring::read(file).secret, replacement);
        // The password lives only in the keyring, never in the settings file.
        QVERIFY(!contentsOf(user.settingsFile()).contains(replacement.toUtf8()));

        // This version run finds the new password in the keyring by itself, without any input.
        const ToolRun version = user.run(builtTool(), {QStringLiteral("version"), file});
        QVERIFY2(version.exitCode == 0, qPrintable(version.err));
        QVERIFY(ll::keyring::remove(file));
    }

    // With no Locn ever set, first-run makes an encrypted sample in the data folder and points
    // Locn at it. A second run changes neither the setting nor the file's bytes.
    void firstRunWithNoDatabaseEverChosenMakesAnEncryptedSampleAndPointsAtIt()
    {
        ToolUser user;
        const ToolRun run = user.run(builtTool(), {QStringLiteral("first-run")});

        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFile::exists(user.sample()));
        QCOMPARE(user.location(), user.sample());
        const QByteArray bytes = contentsOf(user.sample());
        QVERIFY(!bytes.contains("SQLite format 3"));
        QVERIFY(!bytes.contains("Bayview Dental Clinic"));
        const auto db = Database::open(user.sample(), ll::settings::databasePassword());
        QVERIFY(db);
        QCOMPARE(db->query(QStringLiteral("SELECT Client FROM Client WHERE Code = 'BAYV'")).rows.size(), 1);

        // The next start finds it and changes nothing.
        const QByteArray made = contentsOf(user.sample());
        const ToolRun again = user.run(builtTool(), {QStringLiteral("first-run")});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(user.location(), user.sample());
        QCOMPARE(contentsOf(user.sample()), made);
    }

    void firstRunLeavesAChosenDatabaseAloneEvenWhenItIsNotThere_data()
    {
        QTest::addColumn<QString>("location"); // "<file>" is a database that exists
        QTest::addColumn<bool>("reportsItMissing");
        QTest::newRow("on a share that is down") << "/nonexistent-ledgerline-share/jobs/Tallybook.mdb" << true;
        QTest::newRow("moved away") << "<home>/Tallybook.mdb" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("there") << "<file>" << false;
    }

    // With Locn already set, first-run keeps it as it is and makes no data folder. It reports "not
    // available" on standard error only when the location does not exist; an empty location counts
    // as missing.
    void firstRunLeavesAChosenDatabaseAloneEvenWhenItIsNotThere()
    {
        QFETCH(QString, location);
        QFETCH(bool, reportsItMissing);
        ToolUser user;
        if (location == QLatin1String("<file>")) {
            location = QDir(user.home()).filePath(QStringLiteral("Tallybook.mdb"));
            QVERIFY(Database::create(location, ll::settings::databasePassword()));
        }
        location.replace(QStringLiteral("<home>"), user.home());
        user.set(QStringLiteral("Locn"), location);

        const ToolRun run = user.run(builtTool(), {QStringLiteral("first-run")});

        QCOMPARE(run.exitCode, 0);
        QCOMPARE(user.location(), location);
        QVERIFY(!QFileInfo::exists(user.dataFolder()));
        QCOMPARE(run.err.contains(QStringLiteral("not available")), reportsItMissing);
        QCOMPARE(QFileInfo::exists(location), !reportsItMissing);
    }
};

QTEST_MAIN(DbToolTest)
#include "tst_dbtool.moc"
