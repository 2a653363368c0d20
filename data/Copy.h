#pragma once

#include <QString>

namespace ll {
class Database;

// Copies every row of every table of `from` into `to`, which holds the schema and no rows,
// in one transaction on `to`: keys, amounts and dates as they are. Before it commits, the
// row count of each table and the sum of each money column are compared on both sides.
// Returns empty when copied, else why nothing was (the target is left as it was).
QString copyDatabase(Database &from, Database &to);

} // namespace ll
