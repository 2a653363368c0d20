#pragma once

#include <QString>

namespace ll {
class Database;

// Copies every saved row of every table of `from` into `to`, which holds the schema and no
// rows, in one transaction on `to`: keys, amounts and dates as they are. The source is read
// at one moment (one read transaction for the copy and its check), rows of unsaved project
// cards and log entries are left out (their provisional numbers mean nothing in `to`), and
// before it commits every copied row is read back and compared with its source by key,
// column by column. Returns empty when copied, else why nothing was (the target is left as
// it was). `draftsLeftOut`, when given, is the number of unsaved rows left out.
QString copyDatabase(Database &from, Database &to, qint64 *draftsLeftOut = nullptr);

} // namespace ll
