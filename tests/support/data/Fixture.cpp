/*
 * Gives each test a fresh database and the tools to inspect or obstruct it. The database is a file
 * in a temporary folder, or, when LL_TEST_SERVER holds an administration address, a uniquely named
 * database created and later dropped on that PostgreSQL server through libpq. TempDatabase owns
 * the creating connection and offers seeding helpers and triggers that make writes fail, in SQLite
 * or PL/pgSQL syntax as isServer() decides. ReadOnlyGuard and OtherProgram undo their effect in
 * their destructors: permission bits or the immutable flag, and a helper process holding the
 * database.
 */
#include "Fixture.h"

#include "data/Dialect.h"
#include "data/Money.h"
#include "data/Schema.h"
#include "data/Settings.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

#include <libpq-fe.h>

namespace ll::test {

QString testServer()
{
    return qEnvironmentVariable("LL_TEST_SERVER");
}

void runOnTestServer(const QString &sql)
{
    // Each call opens and closes its own connection, and an unreachable server stops the whole
    // test program through qFatal rather than failing one test.
    PGconn *conn = PQconnectdb(testServer().toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK)
        qFatal("cannot reach the test server: %s", PQerrorMessage(conn));
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    // Only PGRES_COMMAND_OK counts as success, so a statement returning rows (PGRES_TUPLES_OK) is
    // fatal here. The error text is copied before PQclear frees the result.
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    const QByteArray why = PQresultErrorMessage(res);
    PQclear(res);
    PQfinish(conn);
    if (!ok)
        qFatal("%s: %s", qPrintable(sql), why.constData());
}

QString testServerDatabase(const QString &name)
{
    // The administration address names the database "postgres".
    QString address = testServer();
    address.replace(QStringLiteral(":///postgres?"), QStringLiteral(":///%1?").arg(name));
    return address;
}

TempDatabase::TempDatabase(bool configure, const QString &fileName)
{
    QString message;
    if (!testServer().isEmpty()) {
        // The counter is shared by every TempDatabase in the process, so two in one run get
        // distinct names even if the random part repeats. The pid separates test programs running
        // at once, e.g. pid 4120, third instance, random 583 gives ll_test_4120_3_583.
        static int made = 0;
        m_serverDatabase = QStringLiteral("ll_test_%1_%2_%3")
                               .arg(QCoreApplication::applicationPid())
                               .arg(++made)
                               .arg(QRandomGenerator::global()->bounded(1000000));
        runOnTestServer(QStringLiteral("CREATE DATABASE %1").arg(m_serverDatabase));
        m_path = testServerDatabase(m_serverDatabase);
    } else {
        // In a file run m_serverDatabase stays empty, which tells the destructor there is nothing
        // to drop.
        m_path = m_dir.filePath(fileName);
    }
    m_db = Database::create(m_path, settings::databasePassword(), &message);
    if (!m_db)
        qFatal("cannot create the test database: %s", qPrintable(message));
    if (configure)
        settings::setDatabaseLocation(m_path);
}

TempDatabase::~TempDatabase()
{
    // Releases this object's share of the connection before the drop. Copies handed out by
    // shared() keep theirs, which FORCE ends on the server.
    m_db.reset();
    // Windows of the test may still hold connections: they are ended with the database.
    if (!m_serverDatabase.isEmpty())
        runOnTestServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_serverDatabase));
}

std::shared_ptr<Database> TempDatabase::openAnother() const
{
    return Database::open(m_path, settings::databasePassword());
}

qint64 TempDatabase::addClient(const QString &code, const QString &name)
{
    m_db->execute(QStringLiteral("INSERT INTO Client (Code, Client) VALUES (?, ?)"), {code, name});
    // The new ID is read back as the largest ID, which matches only while no other connection
    // inserts into Client between the two statements.
    return scalar(QStringLiteral("SELECT MAX (ID) AS M FROM Client"));
}

qint64 TempDatabase::addEmployee(const QString &name, double rate)
{
    m_db->execute(QStringLiteral("INSERT INTO Employee (Emp_Name, Emp_Rate) VALUES (?, ?)"),
                  {name, rate});
    return scalar(QStringLiteral("SELECT MAX (ID) AS M FROM Employee"));
}

void TempDatabase::addMaterial(const QString &code, const QString &material, double purchase, double percent,
                               double sale, const QString &supplier, const QString &location)
{
    m_db->execute(QStringLiteral("INSERT INTO Materials (Code, Material, Unit_Purchase_Price, Pcent, Unit_Sale_Price, "
                                 "Supplier, Location) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {code, material, purchase, percent, sale, supplier,
                   location});
}

qint64 TempDatabase::scalar(const QString &jetSql, const QVariantList &params)
{
    // No row or a NULL value gives 0, since an invalid QVariant converts to 0.
    return value(jetSql, params).toLongLong();
}

QVariant TempDatabase::value(const QString &jetSql, const QVariantList &params)
{
    const ResultSet r = m_db->query(jetSql, params);
    // Only the first column of the first row is used; an empty result gives an invalid QVariant
    // instead of an error.
    return r.rows.isEmpty() || r.rows.first().isEmpty() ? QVariant() : r.rows.first().first();
}

void TempDatabase::refuseUpdates(const QString &table, const QString &column)
{
    // The server form quotes the column, because PostgreSQL folds unquoted names to lower case.
    addObstacle(table, QStringLiteral("UPDATE OF %1").arg(column), QStringLiteral("UPDATE OF \"%1\"").arg(column));
}

void TempDatabase::refuseDeletes(const QString &table)
{
    addObstacle(table, QStringLiteral("DELETE"), QStringLiteral("DELETE"));
}

void TempDatabase::addObstacle(const QString &table, const QString &sqliteEvent, const QString &serverEvent)
{
    if (m_db->isServer()) {
        // The function is replaced on every call, so all server obstacles share this one function.
        m_db->executeNative(QStringLiteral("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                           "$$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        // The fixed trigger name means a second obstacle on the same table, or on any table of a
        // file, fails until removeObstacle().
        m_db->executeNative(QStringLiteral("CREATE TRIGGER obstacle BEFORE %1 ON \"%2\" FOR EACH ROW EXECUTE FUNCTION refuse()")
                                .arg(serverEvent, table));
    } else {
        m_db->executeNative(QStringLiteral("CREATE TRIGGER obstacle BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                .arg(sqliteEvent, table));
    }
}

void TempDatabase::removeObstacle(const QString &table)
{
    // SQLite's DROP TRIGGER names no table, so `table` matters only on the server.
    m_db->executeNative(m_db->isServer() ? QStringLiteral("DROP TRIGGER obstacle ON \"%1\"").arg(table)
                                         : QStringLiteral("DROP TRIGGER obstacle"));
}

void beginWrite(Database &db)
{
    // The statements come from the dialect and are left uncommitted, keeping the write open.
    for (const QString &sql : db.dialect().beginWriteSql())
        db.executeNative(sql);
}

QList<PageInfo> pagesOfFile(const QString &path)
{
    QProcess cli;
    cli.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), path});
    cli.write(QStringLiteral("PRAGMA key = '%1';\nSELECT name, pageno, pagetype, path, ncell FROM dbstat;\n")
                  .arg(settings::databasePassword())
                  .toUtf8());
    cli.closeWriteChannel();
    // A minute's timeout or a non-zero exit aborts the run with sqlcipher's error output.
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
        qFatal("sqlcipher could not list the pages of %s: %s", qPrintable(path), cli.readAllStandardError().constData());
    QList<PageInfo> pages;
    for (const QByteArray &line : cli.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split('|');
        // Lines without exactly five fields are skipped, such as the empty piece after the final
        // newline.
        if (f.size() == 5)
            pages << PageInfo{QString::fromUtf8(f[0]), f[1].toLongLong(), QString::fromUtf8(f[2]),
                              QString::fromUtf8(f[3]), f[4].toLongLong()};
    }
    // An empty list stops the run, so no test compares against nothing.
    if (pages.isEmpty())
        qFatal("sqlcipher listed no pages of %s", qPrintable(path));
    return pages;
}

void setOwnPassword(const QString &password)
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ledgerline"),
                    QStringLiteral("Tallybook"));
    // isNull separates a null QString, which removes the key, from an empty one, which is stored
    // as an empty password.
    if (password.isNull())
        store.remove(QStringLiteral("Startup/DbPassword"));
    else
        store.setValue(QStringLiteral("Startup/DbPassword"), password);
    // sync writes the file at once, so settings read afterwards see the change.
    store.sync();
}

QStringList contentsOf(Database &db)
{
    QStringList out;
    for (const QString &table : schema::tableNames()) {
        // E.g. a table T with one currency column Amount gives "SELECT COUNT (*) AS N, SUM
        // (Amount) AS Amount FROM T" and a line "T: 3, <sum>".
        QStringList parts{QStringLiteral("COUNT (*) AS N")};
        for (const QString &column : schema::columnsOf(table))
            if (schema::kindOf(column) == Kind::Currency)
                parts << QStringLiteral("SUM (%1) AS %1").arg(column);
        const auto row = db.query(QStringLiteral("SELECT %1 FROM %2").arg(parts.join(QStringLiteral(", ")), table)).rows.first();
        QStringList values;
        for (const QVariant &v : row)
            values << (v.typeId() == qMetaTypeId<Money>() ? v.value<Money>().toPlainText() : v.toString());
        out << table + QStringLiteral(": ") + values.join(QStringLiteral(", "));
    }
    return out;
}

QList<QVector<QVector<QVariant>>> everyRowOf(Database &db)
{
    QList<QVector<QVector<QVariant>>> out;
    for (const QString &table : schema::tableNames())
        out << db.query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, schema::keyOf(table))).rows;
    return out;
}

const char kSecretRolePassword[] = "S3cret-Pw-7151";

QString makeSecretRoleDatabase(const QString &name)
{
    // The DO block creates the role only when it is missing, so repeated calls reuse it. CREATE
    // DATABASE for an existing name is fatal.
    runOnTestServer(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'll_secret') "
                                   "THEN CREATE ROLE ll_secret LOGIN PASSWORD '%1'; END IF; END $$")
                        .arg(QLatin1String(kSecretRolePassword)));
    runOnTestServer(QStringLiteral("CREATE DATABASE %1 OWNER ll_secret").arg(name));
    // Only an address naming user=ledgerline gets the role swapped in. No password is added, so a
    // connection must supply kSecretRolePassword.
    return testServerDatabase(name).replace(QStringLiteral("user=ledgerline"), QStringLiteral("user=ll_secret"));
}

ReadOnlyGuard::ReadOnlyGuard(const QString &path) : m_path(path)
{
    // Not root: every write bit is cleared and the old permissions are kept for the destructor.
    if (::geteuid() != 0) {
        m_permissions = QFile::permissions(path);
        if (!QFile::setPermissions(path, m_permissions & ~(QFile::WriteOwner | QFile::WriteUser
                                                           | QFile::WriteGroup | QFile::WriteOther)))
            error = QStringLiteral("cannot take the write permission from %1").arg(path);
        // On failure `error` is set and m_chmodded stays false, so the destructor leaves the
        // permissions alone.
        m_chmodded = error.isEmpty();
        return;
    }
    // errno is read right after setImmutable, which preserves it across its close().
    if (!setImmutable(true))
        error = QStringLiteral("running as root, and the file system refuses the immutable flag for %1 (%2)")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    m_immutable = error.isEmpty();
}

ReadOnlyGuard::~ReadOnlyGuard()
{
    if (m_chmodded)
        QFile::setPermissions(m_path, m_permissions);
    if (m_immutable)
        setImmutable(false);
}

bool ReadOnlyGuard::setImmutable(bool on) const
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read first so that only the immutable bit changes and other attributes stay as
    // they were.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // errno is saved across close() so the caller reports the open or ioctl failure.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return done;
}

OtherProgram::OtherProgram(const QString &location, Hold hold) : m_process(std::make_unique<QProcess>())
{
    // Indexed by int(hold), so this order must match enum Hold: Open, Card, Alone.
    static const char *const modes[] = {"open", "card", "alone"};
    // The helper's standard error goes to the test's, leaving standard output for its single
    // answer line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/ll-test-holder"),
                     {location, QLatin1String(modes[int(hold)])});
    if (!m_process->waitForStarted(30000)) {
        m_answer = QStringLiteral("not started: ") + m_process->errorString();
        return;
    }
    // Waits for a whole line; it stops when a line is ready or a wait times out or ends with the
    // process.
    while (!m_process->canReadLine() && m_process->waitForReadyRead(60000)) {
    }
    m_answer = QString::fromUtf8(m_process->readLine()).trimmed();
    // An empty answer becomes "no answer", so holding() returns false.
    if (m_answer.isEmpty())
        m_answer = QStringLiteral("no answer");
}

OtherProgram::~OtherProgram()
{
    kill();
}

qint64 OtherProgram::draft() const
{
    // Takes the second space-separated word, e.g. "ready 42" gives 42; a missing word gives 0.
    return m_answer.section(QLatin1Char(' '), 1, 1).toLongLong();
}

void OtherProgram::kill()
{
    // Checking the state first makes a second kill(), such as the destructor's, do nothing;
    // waiting reaps the killed process.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(30000);
    }
}

} // namespace ll::test
