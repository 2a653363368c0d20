#pragma once

#include "CellTable.h"
#include "Value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
struct pg_conn;
struct pg_result;

namespace ll {

struct BusyWait;
class Dialect;
namespace presence {
class Mark;
}

enum class OpenError { None, NoPassword, NotFound, WrongPassword, Damaged, Locked, WrongVersion, Other };

struct Column {
    QString name;
    Kind kind = Kind::Text;
    QString table; // empty for expressions
};

// A query whose first result column has this name hands it out as rowIds, not as a column.
inline constexpr char kRowIdColumn[] = "ll_rowid";

// The rows of one query, fully read.
struct ResultSet {
    QVector<Column> columns;
    QVector<QVector<QVariant>> rows; // values as fromStorage() hands them out
    QVector<qint64> rowIds;
    int columnIndex(const QString &name) const; // case-insensitive, -1 when absent
    QVariant value(int row, const QString &column) const;
};

class Transaction;

struct OpenOptions {
    int busyTimeoutMs = 8000; // how long a statement waits for another user's lock
    // False for a file no other program opens by its name (a copy being written or checked):
    // it carries no presence mark and leaves no side file beside it.
    bool marked = true;
    // The file is only read, even where it could be written; an older schema version is then
    // refused rather than brought up to date.
    bool readOnly = false;
    // On a server, how long a statement may go without an answer before it is cancelled;
    // 0 for the program's bound (server::answerBoundMs()).
    int serverAnswerMs = 0;
};

// One connection to the encrypted database file, or to a database server when the location
// is a postgresql:// (or postgres://) address, shared by the record sources of a window.
// Query texts are written in the Jet dialect and translated before they run; every value
// from a user arrives as a bound parameter ("?" in the text). Parameters are bound by their
// own type: pass stored forms (ll::toStorage), so currency as 1/10000 units and dates as
// QDate.
class Database final {
public:
    // Opens an existing file or server database; never creates one. On failure returns null
    // and sets *error. A server takes its credentials from the address, a service file,
    // ~/.pgpass or the environment; `password` is the file's key only.
    static std::shared_ptr<Database> open(const QString &path, const QString &password,
                                          OpenError *error = nullptr, QString *message = nullptr,
                                          const OpenOptions &options = OpenOptions());
    // Creates a new file with the schema, in one transaction. Fails if the file exists. On a
    // server the database must exist and hold no tables of the schema.
    static std::shared_ptr<Database> create(const QString &path, const QString &password,
                                            QString *message = nullptr, const OpenOptions &options = OpenOptions());
    // A bare connection to the file at `path` with its key set, outside every check and mark
    // of open(): for reading what open() refuses, a damaged file. Only reads unless
    // `writable`. Null, with *message, when the engine cannot open it; the caller closes it
    // with sqlite3_close_v2.
    static sqlite3 *openBare(const QString &path, const QString &password, bool writable, QString *message);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The file's path, or the server's address without any password in it.
    QString path() const { return m_path; }
    bool isServer() const { return m_pg != nullptr; }
    // What the user should know about a server connection that is not encrypted, or whose
    // server did not prove its identity; empty for a file, a socket or a verified server.
    QString securityNotice() const { return m_notice; }
    // The engine's own dialect, for the statements the schema and the tools write natively.
    const Dialect &dialect() const { return *m_dialect; }
    // The file or its folder cannot be written: it was opened for reading only.
    bool readOnly() const { return m_readOnly; }
    // Why nothing opens or is created when no password is configured.
    static QString noPasswordText();
    // The key `password` derives for the file at `path`, in SQLCipher's raw form x'<key><salt>',
    // which open() takes as a password and uses without deriving it again. Empty when the
    // file's salt cannot be read.
    static QByteArray deriveKey(const QString &path, const QString &password);
    // Re-encrypts every page of the file under `password` in one journalled transaction: a
    // crash on the way leaves the file under its old key. Other connections of this process
    // to the file cannot read it afterwards. Throws DbError; a file only.
    void rekey(const QString &password);
    sqlite3 *handle() const { return m_db; }
    // The server connection, null on a file; for measuring against libpq itself.
    pg_conn *serverHandle() const { return m_pg; }

    // Runs a statement that returns no rows; returns the number of rows changed.
    int execute(const QString &jetSql, const QVariantList &params = {});
    ResultSet query(const QString &jetSql, const QVariantList &params = {});
    // As query(), with the values put into `cells` instead of rows; `cells` is emptied first
    // and keeps its memory, so a source that refreshes again reuses it.
    ResultSet queryInto(CellTable &cells, const QString &jetSql, const QVariantList &params = {});
    // Runs SQL already in the engine's own dialect (no translation).
    int executeNative(const QString &sql, const QVariantList &params = {});
    // As executeNative(), returning the warnings the engine gave: a server does part of some
    // commands and only warns about the rest.
    QStringList executeNativeWarned(const QString &sql);
    ResultSet queryNative(const QString &sql, const QVariantList &params = {});

    // A fresh negative number, never handed out before in this file, that marks the
    // placeholder rows of one window.
    qint64 reserveProvisionalNumber();
    // The automatic number of a row about to be added to `table`, reserved in a short
    // transaction of its own (a savepoint inside an open one).
    qint64 reserveKey(const QString &table, const QString &keyColumn);

    // The kind of a column of the schema, by its name (names have one kind in every table).
    static Kind kindOfColumn(const QString &name, bool *known = nullptr);

    bool inTransaction() const { return m_depth > 0; }

    // While set, a statement on this connection ends with a DbError as soon as `stop` answers
    // true: a file's engine asks it every thousand of its steps, a server between batches of
    // rows. An empty function removes it.
    void setStopCheck(std::function<bool()> stop);

    // Differs from the last one taken whenever rows may have changed in between: another
    // connection committed, or this one changed rows. A server tells no such thing cheaply,
    // so there every stamp differs from the one before.
    std::pair<qint64, qint64> changeStamp();

    // This program's mark on the database, which every connection holds while it lives; null
    // only for a file opened unmarked (see presence::join).
    const presence::Mark *presenceMark() const { return m_presence.get(); }

private:
    friend class Transaction;

    Database(sqlite3 *db, QString path);
    Database(pg_conn *conn, QString address);
    static std::shared_ptr<Database> openServer(const QString &address, OpenError *error, QString *message,
                                                const OpenOptions &options, bool creating);
    ResultSet runServer(const QString &sql, const QVariantList &params, const QHash<QString, Kind> &resultKinds,
                        int *changes, CellTable *cells);
    // Sends one command with `send` (nothing when null: it went before) and waits for its
    // whole answer, bounded: a server silent for the answer bound is asked to cancel the
    // statement, and one that ignores that too, or a connection that breaks, is lost
    // (DbError ConnectionLost, and every later statement fails at once). Returns the last
    // result, or the first failure among several.
    pg_result *exchange(const std::function<int(pg_conn *)> &send, const QString &sql);
    void beginOnServer();
    // After a COMMIT whose answer was lost: returns when the server stored it (this
    // connection then carries on on a new one), else throws ConnectionLost (it did not) or
    // OutcomeUnknown (it could not be found out).
    void settleCommit();
    void configureSession(int lockTimeoutMs);
    void readInBatches(const QString &sql, const unsigned int *types, int count, const char *const *values,
                       const std::function<void(pg_result *)> &describe, const std::function<void(pg_result *)> &convert);
    void runQuietly(const QString &sql);
    void begin(int level);
    void commit(int level);
    void rollback(int level);
    static constexpr qint64 kPageSize = 4096;
    ResultSet run(const QString &sql, const QVariantList &params, const QHash<QString, Kind> &resultKinds,
                  int *changes, CellTable *cells = nullptr);

    sqlite3 *m_db = nullptr;
    pg_conn *m_pg = nullptr;
    const Dialect *m_dialect = nullptr;
    std::unique_ptr<BusyWait> m_busy;
    std::unique_ptr<presence::Mark> m_presence;
    std::function<bool()> m_stop;
    QString m_path;
    QString m_address; // a server's address as given, held in memory to reconnect
    QString m_notice;
    QString m_xact;    // the server's number of the open write transaction
    int m_lockTimeoutMs = 0;
    int m_depth = 0;
    bool m_readOnly = false;
    bool m_lost = false;
    bool m_committing = false;
    qint64 m_stampsTaken = 0;
};

// A write transaction (BEGIN IMMEDIATE; nested ones are savepoints), owned by the scope that
// made it: commit() ends this level only, and fails while a level inside it is open. Rolls
// back unless commit() was called.
class Transaction final {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Database &m_db;
    const int m_level;
    bool m_done = false;
};

} // namespace ll
