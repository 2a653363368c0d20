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
                                            QString *message = nullptr);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The file's path, or the server's address without any password in it.
    QString path() const { return m_path; }
    bool isServer() const { return m_pg != nullptr; }
    // The engine's own dialect, for the statements the schema and the tools write natively.
    const Dialect &dialect() const { return *m_dialect; }
    // The file or its folder cannot be written: it was opened for reading only.
    bool readOnly() const { return m_readOnly; }
    // Why nothing opens or is created when no password is configured.
    static QString noPasswordText();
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
    QString m_path;
    int m_depth = 0;
    bool m_readOnly = false;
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
