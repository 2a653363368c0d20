/*
 * Sums a project's logged work from rows already read. Hours go through a DecimalSum; labour and
 * material amounts are each rounded to the cent, then added with Money's checked arithmetic.
 * totals() looks up all three columns by name, without regard to case, before reading any row, so
 * a missing column fails before anything is summed. usedMaterialsOf() only builds condition text,
 * with the project number written in twice.
 */
#include "reportengine/WorkDone.h"

#include "data/CellTable.h"
#include "data/Database.h"
#include "reportengine/DecimalSum.h"

namespace ll::work {

namespace {

// Half a cent and more goes up, away from zero, as the "$#,##0.00" of the lines prints it.
std::optional<Money> toCents(Money amount)
{
    // In C++ the remainder keeps the sign of units(), so negative amounts round the same way as
    // positive ones. For example, -1250 gives rest -50, down -1200 and result -1300, while 1249
    // gives rest 49 and result 1200.
    const qint64 rest = amount.units() % 100;
    const Money down = Money::fromUnits(amount.units() - rest);
    if (rest >= 50)
        return Money::add(down, Money::fromUnits(100));
    if (rest <= -50)
        return Money::subtract(down, Money::fromUnits(100));
    return down;
}

// The column's amounts, each to the cent, added up; nothing over no amount.
std::optional<Money> centsTotal(const CellTable &cells, int column)
{
    // The total stays empty until the first non-null cell, so a column of nulls, or no rows at
    // all, gives nothing rather than zero.
    std::optional<Money> total;
    for (qsizetype row = 0; row < cells.rowCount(); ++row) {
        if (cells.isNull(row, column))
            continue;
        const std::optional<Money> cents = toCents(cells.money(row, column));
        // A failed rounding and a failed addition both leave sum empty, and both end in the
        // DbError below.
        const std::optional<Money> sum = cents ? Money::add(total.value_or(Money()), *cents) : std::nullopt;
        if (!sum)
            throw DbError(DbError::Code::DataType, QStringLiteral("A total is beyond the currency range."));
        total = sum;
    }
    return total;
}

// Names are matched without regard to case, and the first matching column wins.
int columnOf(const QVector<Column> &columns, const char *name)
{
    const QString wanted = QString::fromLatin1(name);
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).name.compare(wanted, Qt::CaseInsensitive) == 0)
            return c;
    throw DbError(DbError::Code::Failed, QStringLiteral("The rows read have no column %1 to add up.").arg(wanted));
}

} // namespace

QString usedMaterialsOf(qint64 job)
{
    return QStringLiteral("Job_ID = %1 AND Task_ID IN (SELECT Task_ID FROM Job_Log WHERE Job_ID = %1)").arg(job);
}

Totals totals(const CellTable &log, const QVector<Column> &logColumns, const CellTable &materials,
              const QVector<Column> &materialColumns)
{
    // All three columns are found before any row is read, so a missing column throws before any
    // summing starts.
    const int hoursColumn = columnOf(logColumns, "Hours");
    const int costColumn = columnOf(logColumns, "Est_JobCost");
    const int subCostColumn = columnOf(materialColumns, "SubCost");
    Totals totals;
    DecimalSum hours;
    for (qsizetype row = 0; row < log.rowCount(); ++row)
        if (!log.isNull(row, hoursColumn))
            hours.add(log.number(row, hoursColumn));
    // hours stays null when no Hours cell held a value.
    if (!hours.isEmpty())
        totals.hours = hours.value();
    totals.labour = centsTotal(log, costColumn);
    totals.materials = centsTotal(materials, subCostColumn);
    return totals;
}

} // namespace ll::work
