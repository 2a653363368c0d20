/*
 * Turns what the log entry window has typed or picked into query texts, and into rows whose values
 * already have their columns' kinds. The row builders convert each value with schema::inKind. They
 * throw DbError(DataType) for a required number that is empty or unreadable, and for a product
 * that Money cannot hold. Each cost is formed once, as a floating point product. readBudget
 * fetches a project's quote and logged totals in one grouped query, and budgetLevel and budgetText
 * judge and word them, both counting hours as shownHours rounds them.
 */
#include "worklog/LogEntryRules.h"

#include "data/Database.h"
#include "data/RecordModel.h"
#include "data/Schema.h"
#include "data/Value.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace ll::logentry {

namespace {

// True for an empty list too; a single empty text, in any place, makes it false.
bool allFilled(std::initializer_list<QString> texts)
{
    return std::none_of(texts.begin(), texts.end(), [](const QString &t) { return t.isEmpty(); });
}

using schema::inKind;

// A null value, such as a SUM taken over no rows, counts as 0.
double asNumber(const QVariant &value)
{
    return value.isNull() ? 0.0 : value.toDouble(); // an amount converts too
}

// A number the row cannot do without: empty text is refused like text that is no number.
QVariant requiredNumber(const QString &column, const QString &text)
{
    const QVariant number = inKind(column, text);
    // inKind gives null both for empty text and for text that is no number, so this one test
    // refuses both.
    if (number.isNull())
        throw DbError(DbError::Code::DataType, QStringLiteral("%1: a number is needed.").arg(column));
    return number;
}

// The one conversion of a floating point product to an amount.
QVariant productAmount(const QString &column, double a, double b)
{
    // Money::fromDouble is empty when the product cannot be held, and that becomes the column's
    // DataType error; 2.5 h at 40.00, for example, gives 100.00.
    const auto amount = Money::fromDouble(a * b);
    if (!amount)
        throw DbError(DbError::Code::DataType, QStringLiteral("%1: the amount is out of range.").arg(column));
    return QVariant::fromValue(*amount);
}

// Hours as the budget line shows them (15 digits), so that ten entries of 0.1 h are the 1 h
// the line says and not a hair less.
double shownHours(double hours)
{
    // plainText writes at most 15 significant digits, so 0.9999999999999999, the floating point
    // sum of ten 0.1 values, reads back as 1.
    return plainText(hours, Kind::Number).toDouble();
}

// Near means logged is more than 80 % of quoted, tested in whole numbers as logged*5 > quoted*4.
// The products are formed in __int128, so a 64-bit count multiplied by 5 cannot overflow. With
// quoted 0, any logged value above 0 is Over, and 0 logged stays Normal.
BudgetLevel levelOf(__int128 logged, __int128 quoted)
{
    if (logged > quoted)
        return BudgetLevel::Over;
    // Example: with quoted 600000 (60 h) and logged 480000 (48 h), 2400000 is not above 2400000,
    // so exactly 80 % stays Normal; a logged value of 480001 would be Near.
    if (logged * 5 > quoted * 4)
        return BudgetLevel::Near;
    return BudgetLevel::Normal;
}

} // namespace

bool canAddEntry(const QString &project, const QString &employee, const QString &task, const QString &hours)
{
    return allFilled({project, employee, task, hours});
}

bool canChooseTask(const QString &project, const QString &employee)
{
    return allFilled({project, employee});
}

bool canAddMaterial(const QString &material, const QString &number)
{
    return allFilled({material, number});
}

bool canRemoveMaterial(const QVariant &materialDesc)
{
    // A null variant gives empty text, so a row without a description leaves removal off.
    return !materialDesc.toString().isEmpty();
}

QString openProjectsQuery()
{
    // Job_Complete 0 marks an open project; entryRow writes -1 when an entry completes one.
    return QStringLiteral("SELECT *  FROM Job ") + QStringLiteral("WHERE Job_Complete = 0 ")
        + QStringLiteral("ORDER BY Job_Desc");
}

QString employeesQuery()
{
    return QStringLiteral("SELECT * FROM Employee ORDER BY Emp_Name");
}

QString openTasksQuery(qint64 project)
{
    return QStringLiteral("SELECT * FROM Job_Task WHERE Job_ID = %1 AND Task_Completed = 0 ORDER BY Step ASC")
        .arg(project);
}

QString assignedMaterialsQuery(qint64 project)
{
    return QStringLiteral("SELECT * FROM Job_Materials WHERE Job_ID = %1").arg(project);
}

QString masterMaterialsQuery()
{
    return QStringLiteral("SELECT * FROM Materials");
}

QString materialsUsedQuery(const QDate &date, qint64 project, qint64 ownPending)
{
    // Saved entries have positive keys; pending rows carry a window's negative number.
    const QString whose = ownPending != 0
        ? QStringLiteral("(Task_ID > 0 OR Task_ID = %1)").arg(ownPending)
        : QStringLiteral("Task_ID > 0");
    // The date goes between # signs, the engine's date literal form. For example, ownPending -3
    // ends the condition with AND (Task_ID > 0 OR Task_ID = -3).
    return QStringLiteral("SELECT * FROM Job_Log_Mat WHERE DateUsed = #%1# AND Job_ID = %2 AND %3 ORDER BY ID DESC")
        .arg(queryDate(date))
        .arg(project)
        .arg(whose);
}

QString noMaterialsQuery()
{
    return QStringLiteral("SELECT * FROM Job_Log_Mat WHERE Job_ID = 0");
}

QVariantMap entryRow(const EntryInput &input)
{
    QVariantMap row;
    row[QStringLiteral("Employee")] = inKind(QStringLiteral("Employee"), input.employee);
    row[QStringLiteral("Job")] = inKind(QStringLiteral("Job"), input.projectName);
    row[QStringLiteral("Client")] = inKind(QStringLiteral("Client"), input.client);
    row[QStringLiteral("Task")] = inKind(QStringLiteral("Task"), input.task);
    row[QStringLiteral("S_Date")] = inKind(QStringLiteral("S_Date"), input.date);
    // The converted hours, not the typed text, feed the cost: asNumber reads them back as a
    // double, so the stored hours and the cost come from the same value.
    const QVariant hours = requiredNumber(QStringLiteral("Hours"), input.hours);
    row[QStringLiteral("Hours")] = hours;
    row[QStringLiteral("Est_JobCost")] =
        productAmount(QStringLiteral("Est_JobCost"), asNumber(hours), input.rate.toDouble());
    row[QStringLiteral("Notes")] = inKind(QStringLiteral("Notes"), input.note);
    if (input.completesProject) {
        // -1 is the value for yes, the one that openProjectsQuery's Job_Complete = 0 test leaves
        // out.
        row[QStringLiteral("Job_Completed")] = inKind(QStringLiteral("Job_Completed"), input.date);
        row[QStringLiteral("Job_Complete")] = qint64(-1);
    }
    // Job_ID is written as the number given, without inKind.
    row[QStringLiteral("Job_ID")] = input.project;
    return row;
}

SourceColumns sourceColumns(MaterialSource source)
{
    // Assigned rows come from Job_Materials, whose columns carry the same names that Job_Log_Mat
    // is written with. Master rows come from Materials, whose names differ.
    if (source == MaterialSource::Assigned)
        return {QStringLiteral("MaterialCode"), QStringLiteral("MaterialDesc"), QStringLiteral("UnitCost")};
    return {QStringLiteral("Code"), QStringLiteral("Material"), QStringLiteral("Unit_Sale_Price")};
}

QVariantMap materialRow(const MaterialInput &input)
{
    const SourceColumns from = sourceColumns(input.source);
    QVariantMap row;
    row[QStringLiteral("Job_ID")] = input.project;
    row[QStringLiteral("Task_ID")] = input.taskId;
    // A column the source row lacks gives a null QVariant, and inKind receives it as it is.
    row[QStringLiteral("MaterialCode")] = inKind(QStringLiteral("MaterialCode"), input.sourceRow.value(from.code));
    row[QStringLiteral("MaterialDesc")] =
        inKind(QStringLiteral("MaterialDesc"), input.sourceRow.value(from.description));
    const QVariant number = requiredNumber(QStringLiteral("Number"), input.number);
    row[QStringLiteral("Number")] = number;
    QVariant price = input.sourceRow.value(from.unitPrice);
    // A null price becomes a zero amount before conversion, so SubCost comes out as 0 rather than
    // as an error. With a price, 3 used at 12.50 gives 37.50.
    if (price.isNull())
        price = QVariant::fromValue(Money());
    price = inKind(QStringLiteral("UnitCost"), price);
    row[QStringLiteral("UnitCost")] = price;
    row[QStringLiteral("SubCost")] = productAmount(QStringLiteral("SubCost"), asNumber(number), asNumber(price));
    row[QStringLiteral("DateUsed")] = inKind(QStringLiteral("DateUsed"), input.dateUsed);
    return row;
}

QString entryQuery(qint64 entryKey)
{
    return QStringLiteral("SELECT * FROM Job_Log WHERE Task_ID = %1").arg(entryKey);
}

QString entryProjectQuery(qint64 projectNumber)
{
    return QStringLiteral("SELECT * FROM Job WHERE Job_Num = %1").arg(projectNumber);
}

QString entryMaterialsQuery(qint64 entryKey)
{
    return QStringLiteral("SELECT * FROM Job_Log_Mat WHERE Task_ID = %1").arg(entryKey);
}

std::optional<Money> editedCost(const QString &hours, Money rate)
{
    bool ok = false;
    // This parses with parseNumber, not inKind. A parse failure and an out-of-range product both
    // give nullopt, and callers cannot tell the two apart.
    const double h = parseNumber(hours, &ok);
    if (!ok)
        return std::nullopt;
    return Money::fromDouble(h * rate.toDouble());
}

QVariantMap editedEntryRow(const EditInput &input)
{
    QVariantMap row;
    row[QStringLiteral("Employee")] = inKind(QStringLiteral("Employee"), input.employee);
    row[QStringLiteral("Job")] = inKind(QStringLiteral("Job"), input.projectName);
    row[QStringLiteral("Client")] = inKind(QStringLiteral("Client"), input.client);
    row[QStringLiteral("Task")] = inKind(QStringLiteral("Task"), input.task);
    row[QStringLiteral("S_Date")] = inKind(QStringLiteral("S_Date"), input.date);
    row[QStringLiteral("Hours")] = requiredNumber(QStringLiteral("Hours"), input.hours);
    // Without recompute, the stored amount is written back as it was.
    Money cost = input.storedCost;
    if (input.recompute) {
        const auto worked = editedCost(input.hours, input.rate);
        if (!worked)
            throw DbError(DbError::Code::DataType, QStringLiteral("Est_JobCost: the amount is out of range."));
        cost = *worked;
    }
    row[QStringLiteral("Est_JobCost")] = QVariant::fromValue(cost);
    row[QStringLiteral("Notes")] = inKind(QStringLiteral("Notes"), input.note);
    // Both completion columns are always written, so unticking the box on an entry that had
    // completed its project clears the date and sets Job_Complete back to 0. Job_ID is never
    // written, so the entry keeps its project.
    row[QStringLiteral("Job_Completed")] = input.completesProject ? inKind(QStringLiteral("Job_Completed"), input.date)
                                                                  : QVariant();
    row[QStringLiteral("Job_Complete")] = qint64(input.completesProject ? -1 : 0);
    return row;
}

std::optional<Budget> readBudget(Database &db, qint64 jobId, qint64 projectNumber)
{
    // Parameters bind in order: projectNumber to the ? in the join condition, jobId to the ? in
    // WHERE. The LEFT JOIN keeps the Job row when no entries match, and then both SUMs are null.
    const ResultSet result = db.query(
        QStringLiteral("SELECT Job.Quoted_Hours, Job.Hours_Cost, SUM (Job_Log.Hours) AS LoggedHours, "
                       "SUM (Job_Log.Est_JobCost) AS LoggedLabour FROM Job LEFT JOIN Job_Log ON Job_Log.Job_ID = ? "
                       "WHERE Job.Job_ID = ? GROUP BY Job.Job_ID, Job.Quoted_Hours, Job.Hours_Cost"),
        {projectNumber, jobId});
    // No row means there is no Job with that key.
    if (result.rows.isEmpty())
        return std::nullopt;
    const auto amount = [&](const QString &column) {
        const QVariant v = result.value(0, column);
        // An empty amount counts as a zero Money, just as asNumber gives 0 for empty hours.
        return v.isNull() ? Money() : v.value<Money>();
    };
    Budget budget;
    budget.quotedHours = asNumber(result.value(0, QStringLiteral("Quoted_Hours")));
    budget.loggedHours = asNumber(result.value(0, QStringLiteral("LoggedHours")));
    budget.quotedLabour = amount(QStringLiteral("Hours_Cost"));
    budget.loggedLabour = amount(QStringLiteral("LoggedLabour"));
    return budget;
}

BudgetLevel budgetLevel(const Budget &budget)
{
    // Hours in ten-thousandths: exact enough for what the line shows, and whole numbers
    // compare without the rounding of a ratio.
    const auto tenThousandths = [](double hours) { return __int128(std::llround(shownHours(hours) * 10000.0)); };
    const BudgetLevel hours = levelOf(tenThousandths(budget.loggedHours), tenThousandths(budget.quotedHours));
    // Labour compares the amounts' whole units, so no rounding enters.
    const BudgetLevel labour = levelOf(budget.loggedLabour.units(), budget.quotedLabour.units());
    // The enum lists Normal, Near and Over in that order, so std::max picks whichever measure is
    // further along.
    return std::max(hours, labour);
}

QString budgetText(const Budget &budget, const QLocale &locale)
{
    // Hours pass through shownHours before locale formatting, so the line shows the same figures
    // that budgetLevel judged.
    return QStringLiteral("Logged %1 of %2 h, %3 of %4")
        .arg(plainText(shownHours(budget.loggedHours), Kind::Number, locale),
             plainText(shownHours(budget.quotedHours), Kind::Number, locale),
             budget.loggedLabour.toCurrencyText(locale), budget.quotedLabour.toCurrencyText(locale));
}

} // namespace ll::logentry
