#pragma once

#include "data/Database.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace ll::test {

// The administration address of the test server when the test runs against one (the
// `_pg` runs of a test), empty when it runs against files.
QString testServer();
// Skips the calling test function when it runs against the server; for what only a file
// has (its password, its folder, its locks).
#define LL_FILE_ONLY(reason)                                                                   \
    do {                                                                                       \
        if (!ll::test::testServer().isEmpty())                                                 \
            QSKIP("on a database server: " reason);                                            \
    } while (false)

// A fresh encrypted database in a temporary folder, created with the configured password;
// in a server run a fresh database on the test server instead, dropped at the end. With
// `configure`, the settings' database location points at it, so windows opened in the test
// use it.
class TempDatabase final {
public:
    explicit TempDatabase(bool configure = true, const QString &fileName = QStringLiteral("Tallybook.mdb"));
    ~TempDatabase();

    // The file's path, or the server database's address.
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    // The connection that created the file; statements here are what "another user" does.
    Database &db() { return *m_db; }
    std::shared_ptr<Database> shared() { return m_db; }
    // A second, independent connection to the same file.
    std::shared_ptr<Database> openAnother() const;
    // Closes the connection that created the file (db() is gone then), so that this program
    // holds the database only where a test opens it again.
    void disconnect() { m_db.reset(); }

    // One-line fixtures; values are bound, currency given in ordinary units.
    qint64 addClient(const QString &code, const QString &name);
    qint64 addEmployee(const QString &name, double rate);
    void addMaterial(const QString &code, const QString &material, double purchase, double percent,
                     double sale, const QString &supplier, const QString &location);
    qint64 scalar(const QString &jetSql, const QVariantList &params = {});
    QVariant value(const QString &jetSql, const QVariantList &params = {});

    // Makes every update of `column` in `table`, or every delete from it, fail as another
    // program's rule could, until removeObstacle(); for showing that a step failing part-way
    // writes nothing.
    void refuseUpdates(const QString &table, const QString &column);
    void refuseDeletes(const QString &table);
    void removeObstacle(const QString &table);

private:
    void addObstacle(const QString &table, const QString &sqliteEvent, const QString &serverEvent);
    QTemporaryDir m_dir;
    QString m_path;
    QString m_serverDatabase; // its name on the test server
    std::shared_ptr<Database> m_db;
};

// Begins a write on `db` and leaves it open, as another user's save in progress holds the
// database; ROLLBACK ends it.
void beginWrite(Database &db);

// Runs an administration statement on the test server (CREATE or DROP DATABASE).
void runOnTestServer(const QString &sql);
// The address of a database of the test server.
QString testServerDatabase(const QString &name);

// A page of a database file as the engine's page statistics (dbstat) tell it.
struct PageInfo {
    QString name;   // the table or index it belongs to
    qint64 number = 0;
    QString type;   // internal, leaf, overflow
    QString path;   // its place in the tree: "/" the root, "/000/" its first child...
    qint64 cells = 0;
};
// Every page of the file at `path`, read with the configured password by the sqlcipher
// program (the library is built without the statistics).
QList<PageInfo> pagesOfFile(const QString &path);

// Sets the user's own database password; a null one removes it, so the defaults file holds.
void setOwnPassword(const QString &password);

// Rows and money sums of every table, one line a table, to compare two databases.
QStringList contentsOf(Database &db);
// Every value of every table, row by row in key order.
QList<QVector<QVector<QVariant>>> everyRowOf(Database &db);

// The test server's role that must give a password (ll_secret), and that password.
extern const char kSecretRolePassword[];
// A database named `name` on the test server, owned by that role (made when missing); its
// address names the role as user and holds no password.
QString makeSecretRoleDatabase(const QString &name);

// Makes a file or folder read-only for this process until it goes out of scope. Permission
// bits do not stop root, so as root the file system's immutable flag is used; `error` says
// why neither could be done.
class ReadOnlyGuard final {
public:
    explicit ReadOnlyGuard(const QString &path);
    ~ReadOnlyGuard();
    ReadOnlyGuard(const ReadOnlyGuard &) = delete;
    ReadOnlyGuard &operator=(const ReadOnlyGuard &) = delete;
    QString error;

private:
    bool setImmutable(bool on) const;
    QString m_path;
    QFile::Permissions m_permissions;
    bool m_chmodded = false;
    bool m_immutable = false;
};

} // namespace ll::test

namespace ll::test {

// Another user's Ledgerline: a process of its own (ll-test-holder) that has the database at
// `location` open, holds an unsaved project card in it, or has it to itself, until the
// object goes or kill() ends it the way a crash would.
class OtherProgram final {
public:
    enum class Hold { Open, Card, Alone };
    OtherProgram(const QString &location, Hold hold);
    ~OtherProgram();
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    // Holds what was asked; otherwise `answer` says why not.
    bool holding() const { return m_answer.startsWith(QLatin1String("ready")); }
    QString answer() const { return m_answer; }
    // The provisional number of the unsaved card (Hold::Card).
    qint64 draft() const;
    void kill();

private:
    std::unique_ptr<QProcess> m_process;
    QString m_answer;
};

} // namespace ll::test
