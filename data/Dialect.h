#pragma once

#include "Value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace ll {

class Database;

// A query text ready for one engine, with the kinds of result columns the engine cannot
// tell by itself (aggregates such as SUM (Sub_Total) AS SubT keep their column's kind).
struct TranslatedSql {
    QString sql;
    QHash<QString, Kind> resultKinds; // lower-case result column name -> kind
};

// One column of a schema table as the engine is told to make it.
struct ColumnSpec {
    QString name;
    Kind kind = Kind::Text;
    bool key = false;        // the table's automatic number
    QString defaultValue;    // a whole number, or empty for none
};

// Turns the query dialect the windows are written in into an engine's own. Every
// difference between engines lives in this family: the query texts, the statements that
// make the schema, and how keys, sequences and checks are asked of the engine.
class Dialect {
public:
    virtual ~Dialect() = default;
    virtual TranslatedSql translate(const QString &jetSql) const = 0;

    // Statements that make a table of the schema and keep its values in their kinds.
    virtual QStringList createTable(const QString &name, const QVector<ColumnSpec> &columns) const = 0;
    // Statements that make the meta table (schema version), the placeholder sequence and
    // whatever the tables' columns need; they run before the tables are made.
    virtual QStringList createMeta(int version) const = 0;
    // A query with one bound value, a table name, that counts the tables of that name.
    virtual QString tableExistsSql() const = 0;
    virtual QString storedVersionSql() const = 0;
    virtual QString setVersionSql() const = 0; // one bound value, the version
    // The statements that open a write transaction; writers take turns. A server's go in one
    // exchange and give the transaction's number as ll_xact.
    virtual QStringList beginWriteSql() const = 0;
    // The statement that opens a read transaction whose queries all see one moment's data.
    virtual QString beginReadSql() const = 0;
    // The key the last insert into `table` on this connection was given.
    virtual qint64 lastInsertedKey(Database &db, const QString &table, const QString &keyColumn) const = 0;
    virtual qint64 reserveKey(Database &db, const QString &table, const QString &keyColumn) const = 0;
    // After rows were written with their keys given: the next automatic number follows them.
    virtual void keysCopied(Database &db, const QString &table, const QString &keyColumn) const = 0;
    virtual qint64 reserveProvisionalNumber(Database &db) const = 0;
    // The engine's own verdict on the stored data: empty when whole, else the problems.
    virtual QStringList integrityProblems(Database &db) const = 0;
    // Gives back the room deleted rows took in the program's own tables (never inside a
    // transaction). Returns what the engine would not do, in its words: a server skips a
    // table with a warning only, when the user may not compact it.
    virtual QStringList compact(Database &db) const = 0;
};

// Jet to SQLite: #m-d-yyyy# dates, True/False, "Delete * FROM", "quoted" strings,
// `backquoted` and [bracketed] names, DISTINCTROW. Works on tokens, so the inside of a
// quoted string is never rewritten.
class SqliteDialect final : public Dialect {
public:
    TranslatedSql translate(const QString &jetSql) const override;
    QStringList createTable(const QString &name, const QVector<ColumnSpec> &columns) const override;
    // The triggers that turn an amount into units and any true into -1; apart from the
    // table, since a rebuilt table gets them under its final name.
    QStringList createTriggers(const QString &table, const QVector<ColumnSpec> &columns) const;
    QStringList createMeta(int version) const override;
    QString tableExistsSql() const override;
    QString storedVersionSql() const override;
    QString setVersionSql() const override;
    QStringList beginWriteSql() const override;
    QString beginReadSql() const override;
    qint64 lastInsertedKey(Database &db, const QString &table, const QString &keyColumn) const override;
    qint64 reserveKey(Database &db, const QString &table, const QString &keyColumn) const override;
    void keysCopied(Database &db, const QString &table, const QString &keyColumn) const override;
    qint64 reserveProvisionalNumber(Database &db) const override;
    QStringList integrityProblems(Database &db) const override;
    QStringList compact(Database &db) const override;
};

// Jet to PostgreSQL: as for SQLite, and besides names of the schema keep their letter case
// (quoted), "?" becomes $n, LIKE compares without regard to case and with no escape character
// (a backslash is a backslash, as on the file), dates are typed literals.
// Text columns compare without regard to case through a non-deterministic collation, which
// the server does not allow for LIKE: LIKE runs under the deterministic default collation.
class PostgresDialect final : public Dialect {
public:
    TranslatedSql translate(const QString &jetSql) const override;
    QStringList createTable(const QString &name, const QVector<ColumnSpec> &columns) const override;
    QStringList createMeta(int version) const override;
    QString tableExistsSql() const override;
    QString storedVersionSql() const override;
    QString setVersionSql() const override;
    QStringList beginWriteSql() const override;
    QString beginReadSql() const override;
    qint64 lastInsertedKey(Database &db, const QString &table, const QString &keyColumn) const override;
    qint64 reserveKey(Database &db, const QString &table, const QString &keyColumn) const override;
    void keysCopied(Database &db, const QString &table, const QString &keyColumn) const override;
    qint64 reserveProvisionalNumber(Database &db) const override;
    QStringList integrityProblems(Database &db) const override;
    QStringList compact(Database &db) const override;
    // Native text with "?" placeholders turned into $1, $2, ... outside quotes.
    static QString numberPlaceholders(const QString &sql);
};

} // namespace ll
