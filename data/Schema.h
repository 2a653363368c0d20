#pragma once

#include "Value.h"

#include <QString>
#include <QStringList>

namespace ll {
class Database;
}

namespace ll::schema {

// Files of an older version are upgraded when opened; newer ones are refused.
constexpr int kVersion = 4;
// The table that holds the schema version and the placeholder-number sequence.
inline constexpr char kMetaTable[] = "Ledgerline_Meta";
// The last import into each master list, with the earlier values of the rows it changed, so
// that it can be undone: one row an import, and its changed rows in parts.
inline constexpr char kImportTable[] = "Ledgerline_Import";
inline constexpr char kImportPartTable[] = "Ledgerline_Import_Part";
// The most characters a text column holds.
constexpr int kTextLength = 255;

QStringList tableNames();
// The columns of a table in their defined order.
QStringList columnsOf(const QString &table);
// The kind of a column by name; every name has one kind in all tables.
Kind kindOf(const QString &column, bool *known = nullptr);
// The column that identifies a row of the table for writes and deletes: an automatic
// number, never reused. Empty for a table not in the schema.
QString keyOf(const QString &table);
// A value as its column holds it, converted the way a record source converts it. Throws
// DbError(DataType) for a value the column cannot hold.
QVariant inKind(const QString &column, const QVariant &value);
// The rows of `table` that belong to an unsaved project card or log entry (they carry a
// window's provisional number, which real keys never are), as a condition for a WHERE
// clause; empty for a table that holds none.
QString placeholderCondition(const QString &table);
// The value the engine gives a column that an insert leaves out (null when none).
QVariant defaultOf(const QString &table, const QString &column);
// Creates the tables, the meta table and the sequence (the caller holds a transaction).
void create(Database &db);
// Brings a database of an older version to this one (the caller holds a transaction).
void upgrade(Database &db, int fromVersion);
// Upgrades in one transaction of its own, from the version found once the write lock is
// held: two programs opening an older database at once upgrade it once.
void upgradeOnce(Database &db);
// The version stored in the file, or -1 when it has none.
int storedVersion(Database &db);

} // namespace ll::schema
