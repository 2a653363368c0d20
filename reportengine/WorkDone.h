#pragma once

#include "data/Money.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

namespace ll {

class CellTable;
struct Column;

// The work logged on a project as the progress window shows it and its printouts print it:
// the project's stored log entries and the materials used on them. Materials logged for an
// entry still being typed wait under 0 or that window's provisional (negative) number; they
// are not work done until the entry is added, so no figure, list or printout counts them.
namespace work {

// The condition, for a query over Job_Log_Mat, that keeps project `job`'s materials to
// those used on its stored entries.
QString usedMaterialsOf(qint64 job);

struct Totals {
    QVariant hours;                  // the sum of Hours; null without an entry
    std::optional<Money> labour;     // of Est_JobCost; nothing without an entry
    std::optional<Money> materials;  // of SubCost; nothing without a material used
};

// The project's totals over the rows its lists were read with, so that the figures are those
// of the lines shown beside them and nothing is read twice: `log` holds the project's Job_Log
// rows, `materials` its Job_Log_Mat rows under usedMaterialsOf(), each with its columns as
// read (any others among them). A total adds up the lines printed above it: every amount is
// taken to the cent, as its line prints it, before it is added; hours add as the decimals
// they print as. Throws DbError: a total beyond the range of an amount is a data-type error,
// rows without the columns summed a failure.
Totals totals(const CellTable &log, const QVector<Column> &logColumns, const CellTable &materials,
              const QVector<Column> &materialColumns);

} // namespace work

} // namespace ll
