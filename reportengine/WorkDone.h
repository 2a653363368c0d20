#pragma once

#include "data/Money.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace ll {

class Database;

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

// The project's totals. A total adds up the lines printed above it: every amount is taken
// to the cent, as its line prints it, before it is added; hours add as the decimals they
// print as. Throws DbError; a total beyond the range of an amount is a data-type error.
Totals totals(Database &db, qint64 job);

} // namespace work

} // namespace ll
