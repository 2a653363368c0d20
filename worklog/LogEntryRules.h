#pragma once

#include "data/Money.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace ll {
class Database;
}

namespace ll::logentry {

// The log entry window's rules that are not about widgets: when its buttons and boxes may be
// used, the queries it runs and the rows it writes from what was entered.

// Enabling rules: a control is usable once every text it needs is non-empty.
bool canAddEntry(const QString &project, const QString &employee, const QString &task, const QString &hours);
bool canChooseTask(const QString &project, const QString &employee);
bool canAddMaterial(const QString &material, const QString &number);
// A listed material can be removed when its row names one.
bool canRemoveMaterial(const QVariant &materialDesc);

// Queries. Numbers and dates are written into the text; dates as m-d-yyyy whatever the
// locale (ll::queryDate), so the engine reads the same day in every country.
QString openProjectsQuery();
QString employeesQuery();
QString openTasksQuery(qint64 project);
QString assignedMaterialsQuery(qint64 project);
QString masterMaterialsQuery();
// The materials list while entries are added: the project's rows used on `date` that are
// saved with an entry or pending for this window (`ownPending`, its provisional number),
// newest first. Rows pending for other windows never show. Without a provisional number yet
// only saved rows show.
QString materialsUsedQuery(const QDate &date, qint64 project, qint64 ownPending);
// The empty list shown at opening and after each saved entry.
QString noMaterialsQuery();

// The row builders return each value already in its column's kind (an amount as Money), so a
// value that cannot be stored is refused before anything is written: they throw
// DbError(DataType) for it, an amount outside the range included.

struct EntryInput {
    qint64 project = 0; // the located project's number
    QString projectName; // its Job_Desc
    QString client;      // its Client
    QString employee;
    Money rate; // the employee's hourly rate
    QString task;
    QDate date;
    QString hours; // as typed, in the user's locale
    QString note;
    bool completesProject = false;
};
// The columns of a new Job_Log row (its key is the record source's). Est_JobCost is hours x
// rate multiplied as floating point numbers and converted to an amount once, rounded at the
// fourth decimal. Job_Completed and Job_Complete are among the columns only when the entry
// completes its project; otherwise the row keeps their defaults (empty, no).
QVariantMap entryRow(const EntryInput &input);

enum class MaterialSource { Assigned, Master };

// Where a source row keeps what a materials-used row copies.
struct SourceColumns {
    QString code;
    QString description;
    QString unitPrice;
};
SourceColumns sourceColumns(MaterialSource source);

struct MaterialInput {
    MaterialSource source = MaterialSource::Assigned;
    QVariantMap sourceRow; // the located Job_Materials or Materials row, by column name
    QString number;        // as typed
    QDate dateUsed;
    qint64 project = 0;
    qint64 taskId = 0; // the window's provisional number while its entry is not saved
};
// The columns of a new Job_Log_Mat row: code, description and unit price copied from the
// source row (the price is fixed from here on), SubCost = number x unit price converted
// once. A source row without a price counts as priced 0.
QVariantMap materialRow(const MaterialInput &input);

// Editing a logged entry.

// The entry alone, its project alone and the materials used for it.
QString entryQuery(qint64 entryKey);
QString entryProjectQuery(qint64 projectNumber);
QString entryMaterialsQuery(qint64 entryKey);

// The cost of an edited entry: hours x rate converted once, as an added entry's is, exact to
// the fourth decimal whatever the window shows of it. Nothing when the hours are not a
// number or the amount is out of range.
std::optional<Money> editedCost(const QString &hours, Money rate);

struct EditInput {
    QString employee;
    QString projectName; // unchanged: the entry keeps its project
    QString client;      // the client of the entry's project
    QString task;        // unchanged
    QDate date;
    QString hours; // as typed
    QString note;
    bool completesProject = false;
    Money storedCost;
    // Hours or employee changed: the cost is worked out again from this rate, which the
    // window has made sure it could read. Otherwise the stored cost stays as it is.
    bool recompute = false;
    Money rate;
};
// Every column an edited entry writes. Job_Completed is the date when the entry completes
// its project and empty otherwise. Throws DbError(DataType) for hours that are no number.
QVariantMap editedEntryRow(const EditInput &input);

// The budget line: a project's quoted hours and labour against what its entries have
// logged so far.
struct Budget {
    double quotedHours = 0;
    double loggedHours = 0;
    Money quotedLabour;
    Money loggedLabour;
};
// Read in one query with the project's key and number bound. Nothing when the project is
// not in the file. Empty figures count as 0.
std::optional<Budget> readBudget(Database &db, qint64 jobId, qint64 projectNumber);

enum class BudgetLevel { Normal, Near, Over };
// Over past 100 % of the quote, Near past 80 %, of hours or of labour, whichever is further
// along; exactly 80 % is still Normal and exactly 100 % Near. Logging against a quote of
// nothing is Over. Hours count as the line shows them, amounts exactly.
BudgetLevel budgetLevel(const Budget &budget);
// "Logged 42 of 60 h, $1,890.00 of $2,700.00"
QString budgetText(const Budget &budget, const QLocale &locale = QLocale());

} // namespace ll::logentry
