#pragma once

#include "Value.h"

#include <QString>
#include <QStringList>

namespace ll {
class Database;
}

namespace ll::schema {

// Files of another version are refused when opened.
constexpr int kVersion = 1;
// The table that holds the schema version and the placeholder-number sequence.
inline constexpr char kMetaTable[] = "Ledgerline_Meta";

QStringList tableNames();
// The columns of a table in their defined order.
QStringList columnsOf(const QString &table);
// The kind of a column by name; every name has one kind in all tables.
Kind kindOf(const QString &column, bool *known = nullptr);
// Creates the tables, the meta table and the sequence (the caller holds a transaction).
void create(Database &db);
// The version stored in the file, or -1 when it has none.
int storedVersion(Database &db);

} // namespace ll::schema
