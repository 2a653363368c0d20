/*
 * Serves eleven numbered report data sources, each made on first request and owning named commands
 * that read the current database file into row sets whose rows can carry named child sets. Table
 * and SQL commands run as one query. Shaped commands run only with their designed text: they are
 * rebuilt from several plain queries inside one read transaction, then related and grouped in
 * memory. Running a command opens the connection lazily and drops the connection and every result
 * when the configured database location changes. It clears the command's result first and rewraps
 * any error with the command and source names.
 */
#include "reportengine/DataEnvironment.h"

#include "data/Database.h"
#include "data/Dialect.h"
#include "data/Keys.h"
#include "data/Progress.h"
#include "data/Schema.h"
#include "data/Server.h"
#include "data/Settings.h"
#include "data/Value.h"
#include "reportengine/WorkDone.h"
#include "ui/PasswordDialogs.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>

namespace ll {

namespace {

// Source number n lives in slot n - 1; find(), get() and release() accept only 1 to kCount.
constexpr int kCount = 11;

// Function-local static, so it is made on first use; each slot stays empty until get() fills it
// and is emptied again by release() or releaseAll().
std::array<std::unique_ptr<DataEnvironment>, kCount> &registry()
{
    static std::array<std::unique_ptr<DataEnvironment>, kCount> sources;
    return sources;
}

// The designed texts of the shaped commands. They are kept as the commands' texts; the
// hierarchy they describe is built by plain queries below.
const QString kProjectMaterialsShape = QStringLiteral(
    " SHAPE {SELECT * FROM Job WHERE Job_ID = ?}  AS Job APPEND ({SELECT * FROM `Job_Materials`}"
    "  AS Mat RELATE 'Job_ID' TO 'Job_ID') AS Mat");
// Each shaped text is stored as both the command's text and its designed text. execute() only
// compares the two and never sends a shaped text to the database.
const QString kProjectTasksShape = QStringLiteral(
    " SHAPE {SELECT * FROM Job WHERE Job_ID = ?}  AS Job APPEND ({SELECT * FROM `Job_Task`}"
    "  AS Job_Task RELATE 'Job_ID' TO 'Job_ID') AS Job_Task");
const QString kProjectProgressShape = QStringLiteral(
    " SHAPE {SELECT * FROM Job WHERE Job_ID = ?}  AS Job APPEND (( SHAPE {SELECT * FROM Job_Log"
    " ORDER BY S_Date ASC}  AS JobLog APPEND (( SHAPE {SELECT * FROM `Job_Log_Mat`}  AS JLMat"
    " COMPUTE JLMat BY 'ID','Job_ID','Task_ID','MatID','MaterialCode','MaterialDesc','Number',"
    "'UnitCost','SubCost','DateUsed','SumMat') AS JLMat_Grouping RELATE 'Job_ID' TO 'Job_ID',"
    "'Task_ID' TO 'Task_ID') AS JLMat_Grouping) AS JobLog RELATE 'Job_ID' TO 'Job_ID') AS JobLog,"
    " SUM(JobLog.'Hours') AS TotHrs, SUM(JobLog.'Est_JobCost') AS TotEstCost,"
    " MIN(JobLog.'S_Date') AS DateStarted, MAX(JobLog.'S_Date') AS LastDate,"
    " SUM(JobLog.'Est_JobCost') AS TotLab,({SELECT * FROM `Job_Log_Mat`}  AS JLM RELATE 'Job_ID'"
    " TO 'Job_ID') AS JLM, SUM(JLM.'SubCost') AS TotMat");
const QString kLogByEmployeeShape = QStringLiteral(
    " SHAPE ( SHAPE {SELECT * FROM Job_Log WHERE (Employee LIKE ?) AND S_Date BETWEEN (?) AND (?)"
    " ORDER By S_Date asc}  AS Job_Log APPEND ({SELECT * FROM `Job_Log_Mat`}  AS Job_Log_Mat"
    " RELATE 'Task_ID' TO 'Task_ID') AS Job_Log_Mat) COMPUTE Job_Log BY 'Employee'");
const QString kLogByClientShape = QStringLiteral(
    " SHAPE ( SHAPE {SELECT * FROM Job_Log WHERE (Client LIKE ?) AND (S_Date >=?) AND"
    " (S_Date <= ?) ORDER by S_Date asc}  AS Job_Log APPEND ({SELECT * FROM `Job_Log_Mat`}  AS"
    " Job_Log_Mat RELATE 'Task_ID' TO 'Task_ID') AS Job_Log_Mat) COMPUTE Job_Log BY 'Client'");

// The columns by which the progress command groups the materials of one log entry.
const QStringList kMaterialGroupColumns = {
    QStringLiteral("ID"),           QStringLiteral("Job_ID"),       QStringLiteral("Task_ID"),
    QStringLiteral("MatID"),        QStringLiteral("MaterialCode"), QStringLiteral("MaterialDesc"),
    QStringLiteral("Number"),       QStringLiteral("UnitCost"),     QStringLiteral("SubCost"),
    QStringLiteral("DateUsed"),     QStringLiteral("SumMat")};

// The rows of one query, read to their end in one go into a compact snapshot: the statement
// is finished before this returns, so no read stays open to hold up other users' saves.
// The rows a query read into `cells` as a set named `name`.
std::shared_ptr<RowSet> setOf(const QString &name, const ResultSet &shape, CellTable cells)
{
    // Names and kinds are copied in the result's column order, so position i in columns and kinds
    // describes the same column.
    auto set = std::make_shared<RowSet>();
    set->name = name;
    for (const Column &column : shape.columns) {
        set->columns << column.name;
        set->kinds << column.kind;
    }
    set->rows = RowList::fromCells(std::move(cells), int(shape.columns.size()));
    return set;
}

std::shared_ptr<RowSet> readSet(Database &db, const QString &name, const QString &statement,
                                const QVariantList &params = {})
{
    CellTable cells;
    // queryInto() fills `cells` and returns the shape; every single-query read in this file goes
    // through here.
    const ResultSet shape = db.queryInto(cells, statement, params);
    return setOf(name, shape, std::move(cells));
}

// The several queries of a shaped command read the file as it stood at one moment: one
// read transaction, ended as soon as they are done.
class ReadTogether final {
public:
    // The read starts with the dialect's own statement and lasts as long as this object; execute()
    // holds one around each shaped build.
    explicit ReadTogether(Database &db) : m_db(db) { m_db.executeNative(m_db.dialect().beginReadSql()); }
    ~ReadTogether()
    {
        // The destructor commits whether the scope ends normally or by an exception, and rolls
        // back only if the commit fails. No error may leave a destructor: throwing one during
        // unwinding would end the program.
        try {
            m_db.executeNative(QStringLiteral("COMMIT"));
        } catch (const DbError &) {
            try {
                m_db.executeNative(QStringLiteral("ROLLBACK"));
            } catch (const DbError &) {
                // Nothing was written; the connection ends its read with the next statement.
            }
        }
    }
    // Not copyable, so exactly one object ends each read.
    ReadTogether(const ReadTogether &) = delete;
    ReadTogether &operator=(const ReadTogether &) = delete;

private:
    Database &m_db;
};

// A set with the model's columns and kinds but no rows, so an empty child or group set still names
// its columns.
std::shared_ptr<RowSet> emptyLike(const RowSet &model, const QString &name)
{
    auto set = std::make_shared<RowSet>();
    set->name = name;
    set->columns = model.columns;
    set->kinds = model.kinds;
    return set;
}

// The check runs even on a set with no rows, so a missing column fails at once, for example "The
// table Job_Log has no column Task_ID.".
int requireColumn(const RowSet &set, const QString &column, const QString &table)
{
    const int index = set.column(column);
    if (index < 0)
        throw DbError(DbError::Code::Failed,
                      QStringLiteral("The table %1 has no column %2.").arg(table, column));
    return index;
}

// Grouping treats texts without regard to case, as every comparison of the engine does.
QString groupKey(const QVector<QVariant> &values, const QVector<int> &columns)
{
    // Each value gets a tag: \x01N for null, S plus the case-folded text for texts, V plus a
    // printed form for the rest. Texts and numbers therefore never share a key: the text "5" gives
    // S5, while the number 5 gives V5.
    QString key;
    for (int column : columns) {
        const QVariant value = values.value(column);
        if (value.isNull())
            key += QLatin1String("\x01N");
        else if (value.typeId() == QMetaType::QString)
            key += QLatin1Char('S') + value.toString().toCaseFolded();
        else if (value.typeId() == QMetaType::Double)
            key += QLatin1Char('V') + QString::number(value.toDouble(), 'g', 17);
        else if (value.typeId() == QMetaType::QDate)
            key += QLatin1Char('V') + value.toDate().toString(Qt::ISODate);
        else
            key += QLatin1Char('V') + value.toString();
        // The separator after each value keeps ("ab", "c") and ("a", "bc") apart, as
        // "Sab\x1fSc\x1f" and "Sa\x1fSbc\x1f".
        key += QLatin1Char('\x1f');
    }
    return key;
}

// The values of `columns` in row `row`, as groupKey() reads them.
QVector<QVariant> keyValues(const RowSet &set, int row, const QVector<int> &columns)
{
    // The vector spans all columns so groupKey() can index it by the set's own column numbers; the
    // unlisted entries stay null and are never read.
    QVector<QVariant> values(set.columns.size());
    for (int column : columns)
        values[column] = set.rows.value(row, column);
    return values;
}

// The rows of `set` split into child sets named `name`, one per value of `column`, keeping
// the order of the rows. The parts show the rows of `set` rather than copies of them.
class Parts final {
public:
    // One pass puts each row into the part of its value; parts are numbered in order of first
    // appearance, and each part's rows stay in row order. For example, key values 7, 9, 7 give
    // part 0 holding rows 0 and 2 and part 1 holding row 1, with m_byWhole holding 7 to 0 and 9 to
    // 1.
    Parts(const RowSet &set, int column, const QString &name) : m_model(set), m_name(name)
    {
        std::vector<int> partOfRow(size_t(set.rows.size()));
        for (int r = 0; r < set.rows.size(); ++r) {
            const QVariant value = set.rows.value(r, column);
            const std::optional<qint64> whole = wholeKey(value);
            const int next = int(m_rows.size());
            // Values that are not whole numbers are keyed by groupKey() alone, so text keys match
            // without regard to case.
            const int part = whole ? partFor(m_byWhole, *whole, next) : partFor(m_byKey, groupKey({value}, {0}), next);
            // partFor() returns `next` only when it has just registered the key, which is when a
            // new row list must be opened.
            if (part == next)
                m_rows.emplace_back();
            m_rows[size_t(part)].push_back(r);
        }
    }

    // The part of `key`; the rows without one share one empty set, made on first need, as
    // nothing changes a result once it is read.
    std::shared_ptr<RowSet> of(const QVariant &key)
    {
        // The lookup uses the same rules as the constructor, so a key of 7.0 finds the part built
        // from a 7 stored as LongLong. Each hit builds a new set, while every miss returns the
        // same empty set.
        const std::optional<qint64> whole = wholeKey(key);
        const int part = whole ? m_byWhole.value(*whole, -1) : m_byKey.value(groupKey({key}, {0}), -1);
        if (part < 0) {
            if (!m_none)
                m_none = emptyLike(m_model, m_name);
            return m_none;
        }
        std::shared_ptr<RowSet> set = emptyLike(m_model, m_name);
        set->rows = RowList::picked(m_model.rows, m_rows[size_t(part)]);
        return set;
    }

private:
    template<typename Key>
    static int partFor(QHash<Key, int> &parts, const Key &key, int next)
    {
        const auto found = parts.constFind(key);
        if (found != parts.cend())
            return *found;
        parts.insert(key, next);
        return next;
    }

    // Whole numbers, such as the keys that relate a log entry to its materials, are looked up
    // as numbers: a text key per row would weigh more than the rows.
    static std::optional<qint64> wholeKey(const QVariant &value)
    {
        if (value.typeId() == QMetaType::LongLong)
            return value.toLongLong();
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            if (std::floor(d) == d && std::fabs(d) < 1e15)
                return qint64(d);
        }
        return std::nullopt;
    }

    // Held by reference, so a Parts must not outlive the set it was built from; here both live in
    // the same function scope.
    const RowSet &m_model;
    QString m_name;
    QHash<qint64, int> m_byWhole;
    QHash<QString, int> m_byKey;
    // Row numbers of each part, indexed by the part numbers stored in the two hashes.
    std::vector<std::vector<qint32>> m_rows;
    std::shared_ptr<RowSet> m_none;
};

// One group row per distinct value of `columns`, carrying those columns, holding its rows
// as the child set `childName`. Groups follow the first appearance of their values.
std::shared_ptr<RowSet> groupRows(const RowSet &set, const QStringList &columns,
                                  const QString &name, const QString &childName,
                                  const QString &table)
{
    // Example: Employee values "Ann", "bob", "ann" give two group rows. "Ann" holds rows 0 and 2
    // and carries the text of its first row; "bob" holds row 1. An empty `set` gives a group set
    // with the columns but no rows.
    auto groups = std::make_shared<RowSet>();
    groups->name = name;
    QVector<int> indexes;
    for (const QString &column : columns) {
        // All group columns are checked before any row is read, so a missing one throws even for
        // an empty set.
        const int index = requireColumn(set, column, table);
        indexes << index;
        groups->columns << set.columns.at(index);
        groups->kinds << set.kinds.at(index);
    }
    struct Members {
        std::shared_ptr<RowSet> set;
        std::vector<qint32> rows;
    };
    std::vector<Members> members;
    QHash<QString, int> groupOfKey;
    for (int r = 0; r < set.rows.size(); ++r) {
        const QVector<QVariant> values = keyValues(set, r, indexes);
        const QString key = groupKey(values, indexes);
        auto found = groupOfKey.find(key);
        // A new value creates its group row and its empty child set at once, which fixes the
        // groups in first-appearance order. The child's rows are filled in after the loop, once
        // every member is known.
        if (found == groupOfKey.end()) {
            found = groupOfKey.insert(key, int(members.size()));
            QVector<QVariant> group;
            for (int index : indexes)
                group << values.value(index);
            members.push_back({emptyLike(set, childName), {}});
            groups->append(group, {{childName, members.back().set}});
        }
        members[size_t(*found)].rows.push_back(r);
    }
    // The members show the rows of `set` rather than copies of them.
    for (Members &group : members)
        group.set->rows = RowList::picked(set.rows, group.rows);
    return groups;
}

// Null and invalid dates are skipped. With no valid date at all, such as a project with no log
// entries, the result is null.
QVariant extremeDate(const RowSet &set, int column, bool latest)
{
    QDate best;
    for (int r = 0; r < set.rows.size(); ++r) {
        const QDate date = set.rows.value(r, column).toDate();
        if (date.isValid() && (!best.isValid() || (latest ? date > best : date < best)))
            best = date;
    }
    return best.isValid() ? QVariant(best) : QVariant();
}

QString shown(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("(empty)") : value.toString();
}

// A project number given as text or as a number. Null when it is a number no project can
// carry (a fraction); the engine would simply find no row for it.
std::optional<qint64> projectNumber(const QVariant &value)
{
    // Traced cases: " 12 " gives 12 and 12.5 gives no value. Both an empty text and a null value
    // leave `ok` false and throw.
    double number = 0;
    bool ok = false;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        number = text.isEmpty() ? 0 : parseNumber(text, &ok);
    } else if (!value.isNull()) {
        number = value.toDouble(&ok);
    }
    if (!ok || !std::isfinite(number))
        throw DbError(DbError::Code::DataType,
                      QStringLiteral("The project number \"%1\" is not a number.").arg(shown(value)));
    // A fraction or a size above 9e15 yields no value, so projectRow() runs a query that finds
    // nothing instead of failing.
    if (std::floor(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

// A date bound given as a date or as text ("1 / 1 / 1970", the locale's short date, ...),
// returned in the stored form so that it compares as a date.
QString dateBound(const QVariant &value)
{
    // Dates and date-times (date part only) are taken directly, and texts go through parseDate().
    // Numbers, null and any other type throw. The ISO text yyyy-MM-dd orders as text the same way
    // the dates order.
    QDate date;
    if (value.typeId() == QMetaType::QDate)
        date = value.toDate();
    else if (value.typeId() == QMetaType::QDateTime)
        date = value.toDateTime().date();
    else if (value.typeId() == QMetaType::QString)
        date = parseDate(value.toString());
    if (!date.isValid())
        throw DbError(DbError::Code::DataType,
                      QStringLiteral("The date \"%1\" cannot be read as a date.").arg(shown(value)));
    return date.toString(Qt::ISODate);
}

QString namePattern(const QVariant &value)
{
    // The text is bound as the LIKE pattern exactly as given; no wildcards are added.
    if (value.isNull() || !value.canConvert<QString>())
        throw DbError(DbError::Code::DataType,
                      QStringLiteral("The name to select is missing."));
    return value.toString();
}

void requireCount(const QVariantList &params, int count)
{
    // Example: count 3 given one value gives "It needs 3 parameters but was given 1."; for a count
    // of 1 the plural s is left off.
    if (params.size() != count)
        throw DbError(DbError::Code::Failed,
                      QStringLiteral("It needs %1 parameter%2 but was given %3.")
                          .arg(count)
                          .arg(count == 1 ? QString() : QStringLiteral("s"))
                          .arg(params.size()));
}

// The top level of the project commands: the one project with that number, or no row.
std::shared_ptr<RowSet> projectRow(Database &db, const QVariant &param)
{
    // A number no project can carry reads a query that matches nothing, so the set still has Job's
    // columns and the later Job_ID check still passes. A value that is not a number throws from
    // projectNumber().
    const std::optional<qint64> number = projectNumber(param);
    if (!number)
        return readSet(db, QStringLiteral("Job"), QStringLiteral("SELECT * FROM Job WHERE 0 = 1"));
    return readSet(db, QStringLiteral("Job"), QStringLiteral("SELECT * FROM Job WHERE Job_ID = ?"), {*number});
}

// A project with one child set of the rows of `table` carrying its number, in the order
// they were added (by their key): the engine's own order changes as rows are rewritten.
std::shared_ptr<RowSet> projectWithChildren(Database &db, const QVariantList &params,
                                            const QString &table, const QString &childName)
{
    // Exactly one parameter, the project number. `table` and the key column from schema::keyOf()
    // are written into the statement text; execute() passes only fixed table names.
    requireCount(params, 1);
    std::shared_ptr<RowSet> jobs = projectRow(db, params.at(0));
    const int idColumn = requireColumn(*jobs, QStringLiteral("Job_ID"), QStringLiteral("Job"));
    const QString children =
        QStringLiteral("SELECT * FROM %1 WHERE Job_ID = ? ORDER BY %2").arg(table, schema::keyOf(table));
    // Each project row found gets its own child query, bound to that row's Job_ID.
    for (int r = 0; r < jobs->rows.size(); ++r)
        jobs->rows.setChild(r, childName, readSet(db, childName, children, {jobs->rows.value(r, idColumn)}));
    return jobs;
}

std::shared_ptr<RowSet> projectProgress(Database &db, const QVariantList &params)
{
    requireCount(params, 1);
    const std::shared_ptr<RowSet> found = projectRow(db, params.at(0));
    const int idColumn = requireColumn(*found, QStringLiteral("Job_ID"), QStringLiteral("Job"));

    // The project row with its totals after its own columns.
    auto jobs = emptyLike(*found, found->name);
    // The order of these six columns must match the order in which their values are appended to
    // the project row below.
    const struct { const char *name; Kind kind; } totals[] = {
        {"TotHrs", Kind::Number}, {"TotEstCost", Kind::Currency}, {"DateStarted", Kind::Date},
        {"LastDate", Kind::Date}, {"TotLab", Kind::Currency},     {"TotMat", Kind::Currency}};
    for (const auto &total : totals) {
        jobs->columns << QString::fromLatin1(total.name);
        jobs->kinds << total.kind;
    }

    for (int j = 0; j < found->rows.size(); ++j) {
        const QVariant id = found->rows.value(j, idColumn);
        CellTable logCells;
        CellTable materialCells;
        // Entries on the same date are ordered by Task_ID, so their printed order does not depend
        // on the engine's storage order.
        const ResultSet logShape = db.queryInto(
            logCells, QStringLiteral("SELECT * FROM Job_Log WHERE Job_ID = ? ORDER BY S_Date ASC, Task_ID ASC"), {id});
        const ResultSet materialShape = db.queryInto(
            materialCells, QStringLiteral("SELECT * FROM Job_Log_Mat WHERE ") + work::usedMaterialsOf(id.toLongLong()));
        // The totals the progress window shows, over the very rows printed above them.
        const work::Totals totals = work::totals(logCells, logShape.columns, materialCells, materialShape.columns);
        // The cells are moved into sets only after work::totals() has read them; moving them first
        // would hand it empty tables.
        std::shared_ptr<RowSet> log = setOf(QStringLiteral("JobLog"), logShape, std::move(logCells));
        std::shared_ptr<RowSet> materials = setOf(QStringLiteral("JLM"), materialShape, std::move(materialCells));

        const QString logTable = QStringLiteral("Job_Log");
        const QString matTable = QStringLiteral("Job_Log_Mat");
        const int entryColumn = requireColumn(*log, QStringLiteral("Task_ID"), logTable);
        const int dateColumn = requireColumn(*log, QStringLiteral("S_Date"), logTable);

        // Both sets belong to this project, so relating an entry's materials by Job_ID and
        // Task_ID comes down to Task_ID; every material of JLM is under one of the entries.
        Parts materialsOfEntry(*materials, requireColumn(*materials, QStringLiteral("Task_ID"), matTable),
                               QStringLiteral("JLMat"));
        // Each log entry gets its materials grouped by all eleven columns in JLMat_Grouping. An
        // entry with no materials gets a grouping set with those columns and no rows.
        for (int e = 0; e < log->rows.size(); ++e) {
            const std::shared_ptr<RowSet> used = materialsOfEntry.of(log->rows.value(e, entryColumn));
            log->rows.setChild(e, QStringLiteral("JLMat_Grouping"),
                               groupRows(*used, kMaterialGroupColumns, QStringLiteral("JLMat_Grouping"),
                                         QStringLiteral("JLMat"), matTable));
        }

        // A missing amount becomes a null cell rather than zero.
        const auto amount = [](const std::optional<Money> &value) {
            return value ? QVariant::fromValue(*value) : QVariant();
        };
        // TotEstCost and TotLab both take totals.labour, just as the designed text sums
        // Est_JobCost for both.
        QVector<QVariant> job = found->rows.values(j);
        job << totals.hours << amount(totals.labour) << extremeDate(*log, dateColumn, false)
            << extremeDate(*log, dateColumn, true) << amount(totals.labour) << amount(totals.materials);
        // The project row carries its log entries as JobLog and all of its materials as JLM.
        jobs->append(job, {{QStringLiteral("JobLog"), log}, {QStringLiteral("JLM"), materials}});
    }
    return jobs;
}

std::shared_ptr<RowSet> logGrouped(Database &db, const QVariantList &params, const QString &by)
{
    // `by` is a column name written into the SQL text; execute() passes only Employee or Client.
    requireCount(params, 3);
    // All three bounds are converted before any query, so a bad name or date fails before anything
    // is read.
    const QVariantList bound = {namePattern(params.at(0)), dateBound(params.at(1)), dateBound(params.at(2))};
    const QString condition =
        QStringLiteral("(%1 LIKE ?) AND (S_Date >= ?) AND (S_Date <= ?)").arg(by);

    std::shared_ptr<RowSet> log = readSet(
        db, QStringLiteral("Job_Log"),
        QStringLiteral("SELECT * FROM Job_Log WHERE %1 ORDER BY S_Date ASC, Task_ID ASC").arg(condition), bound);
    // The subquery repeats the same condition with the same three bound values, so only materials
    // of the selected entries are read. Ordering by Task_ID and ID keeps each entry's materials in
    // key order within its part.
    const std::shared_ptr<RowSet> materials = readSet(
        db, QStringLiteral("Job_Log_Mat"),
        QStringLiteral("SELECT * FROM Job_Log_Mat WHERE Task_ID IN (SELECT Task_ID FROM Job_Log WHERE %1) "
                       "ORDER BY Task_ID, ID")
            .arg(condition),
        bound);

    const QString logTable = QStringLiteral("Job_Log");
    const int entryColumn = requireColumn(*log, QStringLiteral("Task_ID"), logTable);
    Parts materialsOfEntry(*materials,
                           requireColumn(*materials, QStringLiteral("Task_ID"), QStringLiteral("Job_Log_Mat")),
                           QStringLiteral("Job_Log_Mat"));
    // Entries without materials all share the one empty Job_Log_Mat set.
    for (int e = 0; e < log->rows.size(); ++e)
        log->rows.setChild(e, QStringLiteral("Job_Log_Mat"), materialsOfEntry.of(log->rows.value(e, entryColumn)));

    // The groups have the single column `by`, which is why the sort reads column 0.
    const std::shared_ptr<RowSet> groups =
        groupRows(*log, {by}, QStringLiteral("Job_Log_Grouping"), QStringLiteral("Job_Log"), logTable);
    // The order of the groups is ours to choose; by name reads best in a printed report.
    QVector<int> order(groups->rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Null names read as empty text and sort first. The sort is stable, so ties, such as a null
    // name and an empty one, keep first-appearance order.
    std::stable_sort(order.begin(), order.end(), [&groups](int a, int b) {
        return groups->rows.value(a, 0).toString().compare(groups->rows.value(b, 0).toString(), Qt::CaseInsensitive)
            < 0;
    });
    // The groups are copied in sorted order, each keeping its child set of log entries.
    auto sorted = emptyLike(*groups, groups->name);
    for (int g : order)
        sorted->append(groups->rows.values(g), groups->rows.children(g));
    return sorted;
}

QString openFailure(OpenError error, const QString &path, const QString &detail)
{
    // Known open errors get a fixed message naming the file; NotFound and WrongPassword explain
    // the likely cause.
    switch (error) {
    case OpenError::NotFound:
        return QStringLiteral("The database file \"%1\" was not found. Use File > Open Database to "
                              "locate it.").arg(path);
    case OpenError::WrongPassword:
        return QStringLiteral("The database file \"%1\" could not be opened: the database password is "
                              "wrong or the file is not a Ledgerline database.").arg(path);
    case OpenError::Damaged:
        return damagedFileText(QStringLiteral("\"%1\"").arg(path));
    case OpenError::NoPassword:
        return Database::noPasswordText();
    case OpenError::Locked:
        return QStringLiteral("The database file \"%1\" is locked by another user. Try again later.")
            .arg(path);
    case OpenError::WrongVersion:
        return QStringLiteral("The database file \"%1\" was made by another version of Ledgerline.")
            .arg(path);
    case OpenError::None:
    case OpenError::Other:
        break;
    }
    // None and Other fall through to the general message, which adds the detail only when there is
    // one.
    return detail.isEmpty()
        ? QStringLiteral("The database file \"%1\" could not be opened.").arg(path)
        : QStringLiteral("The database file \"%1\" could not be opened: %2").arg(path, detail);
}

} // namespace

DataEnvironment *DataEnvironment::find(int number)
{
    // Never creates a source: it returns null outside 1 to kCount and for any source not yet made
    // by get().
    return number >= 1 && number <= kCount ? registry()[number - 1].get() : nullptr;
}

DataEnvironment &DataEnvironment::get(int number)
{
    // Numbers outside 1 to kCount throw instead of returning null as find() does.
    if (number < 1 || number > kCount)
        throw DbError(DbError::Code::Failed,
                      QStringLiteral("There is no report data source DataEnvironment%1.").arg(number));
    std::unique_ptr<DataEnvironment> &slot = registry()[number - 1];
    if (!slot) {
        std::unique_ptr<DataEnvironment> created(new DataEnvironment(number, settings::databaseLocation()));
        // The project list source reads all projects as soon as it exists. A source whose
        // first run fails is not kept, so the next use tries again.
        if (number == 2)
            created->run(QStringLiteral("Job"));
        // The source is stored only after its first run succeeds. If run() throws, `created` is
        // destroyed as the exception leaves, and the slot stays empty.
        slot = std::move(created);
    }
    return *slot;
}

void DataEnvironment::release(int number)
{
    // A later get() builds a fresh source, which for number 2 reads the projects again.
    if (number >= 1 && number <= kCount)
        registry()[number - 1].reset();
}

void DataEnvironment::releaseAll()
{
    for (std::unique_ptr<DataEnvironment> &source : registry())
        source.reset();
}

DataEnvironment::DataEnvironment(int number, QString location)
    : m_number(number), m_location(std::move(location))
{
    // Text and designed text start out equal, with no parameters and no result.
    auto add = [this](const QString &name, CommandKind kind, const QString &text, Shape shape = Shape::None) {
        m_commands.push_back(Command{name, kind, shape, text, text, {}, nullptr});
    };
    // Each number gets exactly one command. Number 4 is named "job" in lower case, which lookups
    // still find because they ignore case.
    switch (number) {
    case 1: add(QStringLiteral("Materials"), CommandKind::Table, QStringLiteral("Materials")); break;
    case 2: add(QStringLiteral("Job"), CommandKind::Table, QStringLiteral("Job")); break;
    case 3: add(QStringLiteral("Job"), CommandKind::Shaped, kProjectMaterialsShape, Shape::ProjectMaterials); break;
    case 4: add(QStringLiteral("job"), CommandKind::Table, QStringLiteral("Job")); break;
    case 5: add(QStringLiteral("Job"), CommandKind::Shaped, kProjectProgressShape, Shape::ProjectProgress); break;
    case 6:
        add(QStringLiteral("Job_Log_Grouping"), CommandKind::Shaped, kLogByEmployeeShape, Shape::LogByEmployee);
        break;
    case 7:
        add(QStringLiteral("Job_Log_Grouping"), CommandKind::Shaped, kLogByClientShape, Shape::LogByClient);
        break;
    case 8: add(QStringLiteral("Clients"), CommandKind::Table, QStringLiteral("Client")); break;
    case 9: add(QStringLiteral("Emp"), CommandKind::Table, QStringLiteral("Employee")); break;
    case 10: add(QStringLiteral("Job"), CommandKind::Shaped, kProjectTasksShape, Shape::ProjectTasks); break;
    case 11:
        add(QStringLiteral("Tasks"), CommandKind::Sql, QStringLiteral("SELECT Job_Task.*\nFROM Job_Task"));
        break;
    // Other numbers get no commands, so every command lookup on them throws.
    default: break;
    }
}

DataEnvironment::~DataEnvironment() = default;

QString DataEnvironment::name() const
{
    return QStringLiteral("DataEnvironment%1").arg(m_number);
}

const DataEnvironment::Command *DataEnvironment::findCommand(const QString &name) const
{
    // Names compare without regard to case, and the first match wins.
    for (const Command &command : m_commands)
        if (command.name.compare(name, Qt::CaseInsensitive) == 0)
            return &command;
    return nullptr;
}

DataEnvironment::Command &DataEnvironment::command(const QString &name)
{
    // The pointer leads into this object's own m_commands, reached through a non-const method, so
    // the const is dropped only from a view of non-const data.
    if (const Command *found = findCommand(name))
        return const_cast<Command &>(*found);
    throw DbError(DbError::Code::Failed,
                  QStringLiteral("The report data source %1 has no command \"%2\".").arg(this->name(), name));
}

bool DataEnvironment::resultOpen(const QString &command) const
{
    const Command *found = findCommand(command);
    return found && found->result;
}

void DataEnvironment::closeResult(const QString &command)
{
    // Every command whose name matches is closed; an unknown name is ignored without error.
    for (Command &c : m_commands)
        if (c.name.compare(command, Qt::CaseInsensitive) == 0)
            c.result.reset();
}

void DataEnvironment::setCommandText(const QString &command, const QString &text)
{
    // Unknown names throw. The parameters are cleared so old values are not bound to the new text;
    // for a shaped command, any changed text makes execute() refuse it.
    Command &changed = this->command(command);
    changed.text = text;
    changed.params.clear();
}

void DataEnvironment::setParameters(const QString &command, const QVariantList &params)
{
    // Unknown names throw; the values stay with the command for every later run until replaced or
    // cleared.
    this->command(command).params = params;
}

QVariantList DataEnvironment::parameters(const QString &command) const
{
    const Command *found = findCommand(command);
    return found ? found->params : QVariantList();
}

QString DataEnvironment::commandText(const QString &command) const
{
    const Command *found = findCommand(command);
    return found ? found->text : QString();
}

std::shared_ptr<const RowSet> DataEnvironment::result(const QString &command) const
{
    const Command *found = findCommand(command);
    return found ? found->result : nullptr;
}

Database &DataEnvironment::connection()
{
    // The connection is opened once and reused until run() sees a different database location.
    if (m_db)
        return *m_db;
    // A location of only spaces counts as no location.
    if (m_location.trimmed().isEmpty())
        throw DbError(DbError::Code::Failed,
                      QStringLiteral("No database file is set. Use File > Open Database to locate it."));
    OpenError error = OpenError::None;
    QString detail;
    PasswordAsker asker(nullptr);
    // keys::open() receives the error and detail outputs and an asker with no parent window; a
    // null result means the open failed.
    m_db = keys::open(m_location, &error, &detail, &asker);
    if (!m_db)
        throw DbError(error == OpenError::Locked ? DbError::Code::Busy : DbError::Code::Failed,
                      openFailure(error, server::shownLocation(m_location), detail));
    return *m_db;
}

void DataEnvironment::run(const QString &commandName, const QVariantList &params)
{
    // The values are stored on the command before running, so they remain for later runs of it.
    command(commandName).params = params;
    run(commandName);
}

void DataEnvironment::run(const QString &commandName, const Progress *progress)
{
    Command &command = this->command(commandName);
    // Another database chosen since the last run: its connection and the results read
    // through it belong to the file before.
    const QString location = settings::databaseLocation();
    // Locations compare as exact text; any difference drops the connection and every command's
    // result, not just this one's.
    if (location != m_location) {
        m_db.reset();
        m_location = location;
        for (Command &c : m_commands)
            c.result.reset();
    }
    // A failed run leaves the result closed rather than showing the previous one as if it
    // answered this run.
    command.result.reset();
    Database &db = connection(); // an open failure speaks for itself
    if (progress)
        db.setStopCheck([progress] { return progress->cancelled(); });
    // The guard removes the stop check on every exit, including thrown errors, so a finished
    // progress cannot stop later work on the connection.
    const auto noStop = qScopeGuard([&db, progress] {
        if (progress)
            db.setStopCheck({});
    });
    // Errors keep their code and gain context, for example "The report command Job of
    // DataEnvironment2 could not be run. " followed by the original message.
    try {
        command.result = execute(command);
    } catch (const DbError &e) {
        throw DbError(e.code(), QStringLiteral("The report command %1 of %2 could not be run. %3")
                                    .arg(command.name, name(), e.message()));
    } catch (const std::exception &e) {
        // Any other standard exception becomes a Failed error carrying its what() text.
        throw DbError(DbError::Code::Failed,
                      QStringLiteral("The report command %1 of %2 could not be run. %3")
                          .arg(command.name, name(), QString::fromLocal8Bit(e.what())));
    }
}

std::shared_ptr<const RowSet> DataEnvironment::execute(const Command &command)
{
    Database &db = connection();
    switch (command.kind) {
    case CommandKind::Table:
        // A table command's text is the table name, appended to SELECT * FROM.
        return readSet(db, command.name, QStringLiteral("SELECT * FROM ") + command.text, command.params);
    case CommandKind::Sql:
        return readSet(db, command.name, command.text, command.params);
    case CommandKind::Shaped:
        break;
    }
    // A shaped command's text can be changed through setCommandText(), but only the designed text
    // is understood here.
    if (command.text != command.designedText)
        throw DbError(DbError::Code::Failed, QStringLiteral("Its shape text was changed; only the designed "
                                                            "shape can be run."));
    const QVariantList &params = command.params;
    std::shared_ptr<RowSet> set;
    // The read begins before the first query and ends when execute() returns or throws, after the
    // whole set is built.
    ReadTogether oneRead(db);
    switch (command.shape) {
    case Shape::ProjectMaterials:
        set = projectWithChildren(db, params, QStringLiteral("Job_Materials"), QStringLiteral("Mat"));
        break;
    case Shape::ProjectTasks:
        set = projectWithChildren(db, params, QStringLiteral("Job_Task"), QStringLiteral("Job_Task"));
        break;
    case Shape::ProjectProgress: set = projectProgress(db, params); break;
    case Shape::LogByEmployee: set = logGrouped(db, params, QStringLiteral("Employee")); break;
    case Shape::LogByClient: set = logGrouped(db, params, QStringLiteral("Client")); break;
    case Shape::None: break;
    }
    // Shape::None leaves `set` null and ends up here.
    if (!set)
        throw DbError(DbError::Code::Failed, QStringLiteral("The command has no shape to run."));
    // The built set is renamed to the command's name, so a source-4 result is named "job".
    set->name = command.name;
    return set;
}

} // namespace ll
