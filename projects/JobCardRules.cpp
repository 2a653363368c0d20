/*
 * Turns what the project card's fields hold into enabling decisions and into column maps for the
 * Job_Task, Job_Materials and Job tables. The can* checks only test that each required text is
 * non-empty. The row builders convert each value with inKind to its column's kind and compute any
 * product amount from the converted values through productAmount. They throw DbError(DataType) for
 * an amount that cannot be represented, so the card refuses a row before anything is written.
 */
#include "JobCardRules.h"

#include "JobCardTotals.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "data/Value.h"

#include <algorithm>
#include <initializer_list>

namespace ll::jobcard {

namespace {

bool allFilled(std::initializer_list<QString> texts)
{
    return std::none_of(texts.begin(), texts.end(), [](const QString &t) { return t.isEmpty(); });
}

using schema::inKind;

// A null value counts as 0 in a product rather than failing the conversion.
double asNumber(const QVariant &value)
{
    return value.isNull() ? 0.0 : value.toDouble();
}

[[noreturn]] void refuseAmount(const QString &column)
{
    throw DbError(DbError::Code::DataType, QStringLiteral("%1: the amount is out of range.").arg(column));
}

// The one conversion of a floating point product to an amount.
QVariant productAmount(const QString &column, double a, double b)
{
    // The product is taken in doubles and converted once; fromDouble gives nothing when the result
    // is no amount, and that is refused under the column's name.
    const auto amount = Money::fromDouble(a * b);
    if (!amount)
        refuseAmount(column);
    return QVariant::fromValue(*amount);
}

} // namespace

bool canSave(const QString &code, const QString &name, const QString &client, const QString &leader,
             const QString &quotedHours)
{
    return allFilled({code, name, client, leader, quotedHours});
}

bool canAddTask(const QString &employee, const QString &hours, const QString &rate, const QString &step,
                const QString &task)
{
    return allFilled({employee, hours, rate, step, task});
}

bool canAddMaterial(const QString &material, const QString &number)
{
    return allFilled({material, number});
}

// A null or invalid value converts to empty text, so a grid with no current row disables its
// Delete buttons.
bool canDeleteRow(const QVariant &namedValue)
{
    return !namedValue.toString().isEmpty();
}

QVariantMap taskRow(const TaskEntry &entry)
{
    QVariantMap row;
    row[QStringLiteral("Step")] = inKind(QStringLiteral("Step"), entry.step);
    row[QStringLiteral("Task")] = inKind(QStringLiteral("Task"), entry.task);
    row[QStringLiteral("Employee")] = inKind(QStringLiteral("Employee"), entry.employee);
    // Rate and hours are converted before the product is taken, so Sub_Total comes from the very
    // values stored: a rate of 25 and 3 hours give 75.
    const QVariant rate = inKind(QStringLiteral("Hour_Rate"), entry.rate);
    const QVariant hours = inKind(QStringLiteral("Hours"), entry.hours);
    row[QStringLiteral("Hour_Rate")] = rate;
    row[QStringLiteral("Hours")] = hours;
    row[QStringLiteral("Sub_Total")] = productAmount(QStringLiteral("Sub_Total"), asNumber(rate), asNumber(hours));
    row[QStringLiteral("Task_Date")] = inKind(QStringLiteral("Task_Date"), entry.date);
    row[QStringLiteral("Client")] = inKind(QStringLiteral("Client"), entry.client);
    row[QStringLiteral("Project")] = inKind(QStringLiteral("Project"), entry.project);
    return row;
}

QVariantMap materialRow(const MaterialEntry &entry)
{
    QVariantMap row;
    row[QStringLiteral("MaterialCode")] = inKind(QStringLiteral("MaterialCode"), entry.code);
    row[QStringLiteral("MaterialDesc")] = inKind(QStringLiteral("MaterialDesc"), entry.description);
    row[QStringLiteral("Supplier")] = inKind(QStringLiteral("Supplier"), entry.supplier);
    row[QStringLiteral("Location")] = inKind(QStringLiteral("Location"), entry.location);
    const QVariant number = inKind(QStringLiteral("Number"), entry.number);
    const QVariant price = inKind(QStringLiteral("UnitCost"), entry.unitSalePrice);
    row[QStringLiteral("Number")] = number;
    row[QStringLiteral("UnitCost")] = price;
    // Number times price: 4 at 2.5 gives a SubCost of 10.
    row[QStringLiteral("SubCost")] = productAmount(QStringLiteral("SubCost"), asNumber(number), asNumber(price));
    return row;
}

QVariantMap projectColumns(const ProjectEntry &entry)
{
    QVariantMap columns;
    columns[QStringLiteral("Job_Code")] = inKind(QStringLiteral("Job_Code"), entry.code);
    columns[QStringLiteral("Job_Desc")] = inKind(QStringLiteral("Job_Desc"), entry.name);
    columns[QStringLiteral("Job_Lead")] = inKind(QStringLiteral("Job_Lead"), entry.leader);
    columns[QStringLiteral("Client")] = inKind(QStringLiteral("Client"), entry.client);
    columns[QStringLiteral("Start_Date")] = inKind(QStringLiteral("Start_Date"), entry.start);
    columns[QStringLiteral("Exp_Finish_Date")] = inKind(QStringLiteral("Exp_Finish_Date"), entry.end);
    columns[QStringLiteral("Quoted_Hours")] = inKind(QStringLiteral("Quoted_Hours"), entry.quotedHours);
    // Each total is read back from its shown text, so an unreadable text stores 0. The sum is only
    // checked here, not stored: Quoted_Amount keeps the project total's own text.
    const Money labour = amountOf(entry.labourTotal);
    const Money materials = amountOf(entry.materialsTotal);
    if (!Money::add(labour, materials))
        refuseAmount(QStringLiteral("Quoted_Amount"));
    columns[QStringLiteral("Hours_Cost")] = QVariant::fromValue(labour);
    columns[QStringLiteral("Materials_Total")] = QVariant::fromValue(materials);
    columns[QStringLiteral("Quoted_Amount")] = QVariant::fromValue(amountOf(entry.projectTotal));
    return columns;
}

// Both sums must exist: own plus amount, then that result plus the other sum. With own 100, other
// 50 and amount 10, both 110 and 160 must lie within range.
bool fitsTheCard(Money ownSum, Money otherSum, Money amount)
{
    const auto own = Money::add(ownSum, amount);
    return own && Money::add(*own, otherSum);
}

} // namespace ll::jobcard
