/*
 * Keeps the table design as a static list of TableDef and answers lookups from it: table names,
 * column order, column kinds, keys and defaults. create builds a new file: meta table, every table
 * with its triggers, then the indexes of each version in turn. upgrade runs the steps from a
 * stored version up to kVersion and then stores kVersion. upgradeOnce reads the stored version and
 * upgrades within one transaction. A column's extra is "key", empty, or a default written as a
 * number.
 */
#include "Schema.h"

#include "Database.h"
#include "Dialect.h"

#include <QHash>

#include <initializer_list>

namespace ll::schema {

namespace {

// The key of the tables whose rows the design gives none: never shown, never reused.
constexpr char kHiddenKey[] = "Row_Key";

// extra "0" on a YesNo column becomes its default through defaultOf; "key" marks the automatic
// number.
struct ColumnDef {
    const char *name;
    Kind kind;
    const char *extra = ""; // key or default
};

struct TableDef {
    const char *name;
    std::vector<ColumnDef> columns;
};

// Built on first call and kept; its order is the order of tableNames and the order in which create
// and upgrade build the tables.
const std::vector<TableDef> &tables()
{
    static const std::vector<TableDef> defs = {
        {"Client", {{"ID", Kind::Long, "key"}, {"Code", Kind::Text}, {"Client", Kind::Text}}},
        {"Employee", {{"ID", Kind::Long, "key"}, {"Emp_Name", Kind::Text}, {"Emp_Rate", Kind::Currency}}},
        {"Materials",
         {{"Code", Kind::Text}, {"Material", Kind::Text}, {"Unit_Purchase_Price", Kind::Currency},
          {"Pcent", Kind::Number}, {"Unit_Sale_Price", Kind::Currency}, {"Supplier", Kind::Text},
          {"Location", Kind::Text}, {kHiddenKey, Kind::Long, "key"}}},
        {"Job",
         {{"Job_ID", Kind::Long, "key"}, {"Job_Num", Kind::Long}, {"Job_Code", Kind::Text},
          {"Job_Desc", Kind::Text}, {"Job_Lead", Kind::Text}, {"Client", Kind::Text},
          {"Start_Date", Kind::Date}, {"Exp_Finish_Date", Kind::Date}, {"Quoted_Hours", Kind::Number},
          {"Hours_Cost", Kind::Currency}, {"Materials_Total", Kind::Currency},
          {"Quoted_Amount", Kind::Currency}, {"Job_Complete", Kind::YesNo, "0"}}},
        {"Job_Task",
         {{"Task_ID", Kind::Long, "key"}, {"Job_ID", Kind::Long}, {"Step", Kind::Number},
          {"Task", Kind::Text}, {"Employee", Kind::Text}, {"Hour_Rate", Kind::Currency},
          {"Hours", Kind::Number}, {"Sub_Total", Kind::Currency}, {"Task_Date", Kind::Date},
          {"Client", Kind::Text}, {"Project", Kind::Text}, {"Task_Completed", Kind::YesNo, "0"}}},
        {"Job_Materials",
         {{"Job_ID", Kind::Long}, {"MaterialCode", Kind::Text}, {"MaterialDesc", Kind::Text},
          {"Supplier", Kind::Text}, {"Location", Kind::Text}, {"Number", Kind::Number},
          {"UnitCost", Kind::Currency}, {"SubCost", Kind::Currency}, {kHiddenKey, Kind::Long, "key"}}},
        {"Job_Log",
         {{"Task_ID", Kind::Long, "key"}, {"Job_ID", Kind::Long}, {"Job", Kind::Text},
          {"Client", Kind::Text}, {"Employee", Kind::Text}, {"Task", Kind::Text},
          {"S_Date", Kind::Date}, {"Hours", Kind::Number}, {"Est_JobCost", Kind::Currency},
          {"Notes", Kind::Text}, {"Job_Complete", Kind::YesNo, "0"}, {"Job_Completed", Kind::Date}}},
        {"Job_Log_Mat",
         {{"ID", Kind::Long, "key"}, {"Job_ID", Kind::Long}, {"Task_ID", Kind::Long, "0"},
          {"MaterialCode", Kind::Text}, {"MaterialDesc", Kind::Text}, {"Number", Kind::Number},
          {"UnitCost", Kind::Currency}, {"SubCost", Kind::Currency}, {"DateUsed", Kind::Date},
          {"MatID", Kind::Long}, {"SumMat", Kind::Currency}}},
    };
    return defs;
}

// The key column gets no default text; any other column passes its extra on as the default, empty
// when there is none.
QVector<ColumnSpec> specsOf(const TableDef &t)
{
    QVector<ColumnSpec> specs;
    for (const auto &c : t.columns) {
        const QLatin1String extra(c.extra);
        const bool key = extra == QLatin1String("key");
        specs.append({QString::fromLatin1(c.name), c.kind, key, key ? QString() : QString(extra)});
    }
    return specs;
}

} // namespace

QStringList tableNames()
{
    QStringList names;
    for (const auto &t : tables())
        names << QString::fromLatin1(t.name);
    return names;
}

// Matched without regard to case; an unknown table gives an empty list.
QStringList columnsOf(const QString &table)
{
    for (const auto &t : tables()) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0)
            continue;
        QStringList names;
        for (const auto &c : t.columns)
            names << QString::fromLatin1(c.name);
        return names;
    }
    return {};
}

// The map spans all tables, keyed by lowercased name, so "task_id" gives Long. An unknown name
// gives Text and sets *known to false when known is given. The import tables are not in tables()
// and so are unknown here.
Kind kindOf(const QString &column, bool *known)
{
    static const QHash<QString, Kind> kinds = [] {
        QHash<QString, Kind> map;
        for (const auto &t : tables())
            for (const auto &c : t.columns)
                map.insert(QString::fromLatin1(c.name).toLower(), c.kind);
        return map;
    }();
    const auto it = kinds.constFind(column.toLower());
    if (known)
        *known = it != kinds.constEnd();
    return it == kinds.constEnd() ? Kind::Text : *it;
}

namespace {

// An unknown table yields a shared empty definition, so callers loop over no columns and keyOf
// returns empty.
const TableDef &tableDef(const QString &table)
{
    for (const auto &t : tables())
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t;
    static const TableDef none{"", {}};
    return none;
}

// Takes the name separately so upgrade can build the rebuilt copy under a scratch name.
void createTable(Database &db, const TableDef &t, const QString &name)
{
    for (const QString &sql : db.dialect().createTable(name, specsOf(t)))
        db.executeNative(sql);
}

// The file engine's triggers; a server keeps values in kind through its column types.
void createTriggers(Database &db, const TableDef &t)
{
    // Only the SqliteDialect makes triggers; for any other dialect the cast is null and nothing is
    // created.
    const auto *sqlite = dynamic_cast<const SqliteDialect *>(&db.dialect());
    if (!sqlite)
        return;
    for (const QString &sql : sqlite->createTriggers(QString::fromLatin1(t.name), specsOf(t)))
        db.executeNative(sql);
}

// Index names join table and column, as in Job_Log_S_Date.
void createIndexes(Database &db)
{
    const auto index = [&db](const char *table, const char *column) {
        db.execute(QStringLiteral("CREATE INDEX %1_%2 ON %1 (%2)").arg(QLatin1String(table), QLatin1String(column)));
    };
    index("Job_Task", "Job_ID");
    index("Job_Materials", "Job_ID");
    index("Job_Log", "Job_ID");
    index("Job_Log", "S_Date");
    index("Job_Log_Mat", "Job_ID");
    index("Job_Log_Mat", "Task_ID");
}

// Version 3: the import journal, and indexes on the columns by which an import finds the
// rows of a master list it already holds.
void addImportJournal(Database &db)
{
    // Defined here rather than in tables(), so tableNames, columnsOf, kindOf and keyOf do not
    // cover the import tables.
    const TableDef imports{kImportTable,
                           {{"Import_ID", Kind::Long, "key"}, {"Import_Table", Kind::Text}, {"Import_File", Kind::Text},
                            {"Import_Time", Kind::Text}, {"Rows_Added", Kind::Long}, {"Rows_Updated", Kind::Long},
                            {"Import_Undone", Kind::YesNo, "0"}}};
    const TableDef parts{kImportPartTable,
                         {{"Import_ID", Kind::Long}, {"Part_No", Kind::Long}, {"Part_Rows", Kind::Text}}};
    for (const TableDef *t : {&imports, &parts}) {
        createTable(db, *t, QString::fromLatin1(t->name));
        createTriggers(db, *t);
    }
    // Quoted and run natively; the index is named Ledgerline_Import_Part_Import_ID.
    db.executeNative(QStringLiteral("CREATE INDEX \"%1_Import_ID\" ON \"%1\" (\"Import_ID\")").arg(QLatin1String(kImportPartTable)));
    db.execute(QStringLiteral("CREATE INDEX Materials_Code ON Materials (Code)"));
    db.execute(QStringLiteral("CREATE INDEX Client_Client ON Client (Client)"));
    db.execute(QStringLiteral("CREATE INDEX Employee_Emp_Name ON Employee (Emp_Name)"));
}

// Version 4: what the windows filter and list by: the log by a name within a range of dates (its name
// lists read these in order without touching the rows), and the incomplete tasks by name.
void createSearchIndexes(Database &db)
{
    // The name joins every column with underscores, as in Job_Log_Employee_S_Date, and the columns
    // are listed in the given order.
    const auto index = [&db](const char *table, std::initializer_list<const char *> columns) {
        QStringList names;
        for (const char *c : columns)
            names << QString::fromLatin1(c);
        db.execute(QStringLiteral("CREATE INDEX %1_%2 ON %1 (%3)")
                       .arg(QLatin1String(table), names.join(QLatin1Char('_')), names.join(QStringLiteral(", "))));
    };
    index("Job_Log", {"Employee", "S_Date"});
    index("Job_Log", {"Client", "S_Date"});
    index("Job_Log", {"Job", "S_Date"});
    index("Job_Task", {"Task_Completed", "Project"});
    index("Job_Task", {"Task_Completed", "Employee"});
    index("Job_Task", {"Task_Completed", "Client"});
}

void setStoredVersion(Database &db)
{
    // Binds kVersion to the dialect's statement, so the stored version is always this program's
    // one.
    db.executeNative(db.dialect().setVersionSql(), {kVersion});
}

} // namespace

// The first column marked "key": Job_ID for Job, Row_Key for Materials.
QString keyOf(const QString &table)
{
    for (const auto &c : tableDef(table).columns)
        if (QLatin1String(c.extra) == QLatin1String("key"))
            return QString::fromLatin1(c.name);
    return {};
}

// Round trip through the stored form, so a value comes back as its column would give it; toStorage
// decides what cannot be held.
QVariant inKind(const QString &column, const QVariant &value)
{
    const Kind kind = kindOf(column);
    return fromStorage(kind, toStorage(kind, value, column));
}

// Unsaved rows carry a negative provisional number: Job_ID for tasks and materials, Task_ID for
// log materials.
QString placeholderCondition(const QString &table)
{
    if (table.compare(QLatin1String("Job_Task"), Qt::CaseInsensitive) == 0
        || table.compare(QLatin1String("Job_Materials"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Job_ID < 0");
    if (table.compare(QLatin1String("Job_Log_Mat"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Task_ID < 0");
    return {};
}

// Job_Complete with extra "0" gives fromStorage(YesNo, 0); a key, a column without extra, or an
// unknown name gives null.
QVariant defaultOf(const QString &table, const QString &column)
{
    for (const auto &c : tableDef(table).columns) {
        if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) != 0)
            continue;
        const QLatin1String extra(c.extra);
        if (extra.isEmpty() || extra == QLatin1String("key"))
            return {};
        return fromStorage(c.kind, QString(extra).toLongLong());
    }
    return {};
}

// Runs the same index steps as an upgrade, in the same order, so a new file ends with the indexes
// of an upgraded one.
void create(Database &db)
{
    for (const QString &sql : db.dialect().createMeta(kVersion))
        db.executeNative(sql);
    for (const auto &t : tables()) {
        createTable(db, t, QString::fromLatin1(t.name));
        createTriggers(db, t);
    }
    createIndexes(db);
    addImportJournal(db);
    createSearchIndexes(db);
}

// Each step is guarded by <=, so a file at version 1, or at -1 when it stores none, runs all three
// steps, and one at 3 gets only the search indexes.
void upgrade(Database &db, int fromVersion)
{
    if (fromVersion <= 1) {
        // Version 2: a hidden key for the tables that had none and currency columns that turn
        // a number into an amount. The engine cannot change a column, so every table is
        // built anew; its automatic numbers carry on where they were.
        const ResultSet sequences = db.queryNative(QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
        for (const auto &t : tables()) {
            const QString table = QString::fromLatin1(t.name);
            // The hidden key is left out of the copy because the old table has no such column; the
            // new table numbers it itself.
            QStringList kept;
            for (const auto &c : t.columns)
                if (QLatin1String(c.name) != QLatin1String(kHiddenKey))
                    kept << QString::fromLatin1(c.name);
            const QString scratch = QStringLiteral("ll_upgrade_") + table;
            createTable(db, t, scratch);
            // Copies by column name, so every kept column must exist in the old table.
            db.executeNative(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                                 .arg(scratch, kept.join(QStringLiteral(", ")), table));
            db.executeNative(QStringLiteral("DROP TABLE %1").arg(table));
            // The rebuilt table takes the old name before its triggers are made, since
            // createTriggers uses the table's own name.
            db.executeNative(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(scratch, table));
            createTriggers(db, t);
        }
        for (const auto &row : sequences.rows) {
            // max keeps whichever counter is higher; when no row was changed, the counter is
            // missing and is inserted.
            if (db.executeNative(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"),
                                 {row.value(1), row.value(0)}) == 0)
                db.executeNative(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                                 {row.value(0), row.value(1)});
        }
        // The indexes are made again because they were dropped with the old tables.
        createIndexes(db);
    }
    if (fromVersion <= 2)
        addImportJournal(db);
    if (fromVersion <= 3)
        createSearchIndexes(db);
    setStoredVersion(db);
}

// A file with no version gives -1, which is below kVersion, so it goes through every upgrade step.
void upgradeOnce(Database &db)
{
    Transaction transaction(db);
    const int version = storedVersion(db);
    if (version < kVersion)
        upgrade(db, version);
    transaction.commit();
}

// The first query checks that the meta table exists; no row or a zero count gives -1, and so does
// a meta table with no version row.
int storedVersion(Database &db)
{
    const ResultSet exists = db.queryNative(db.dialect().tableExistsSql(), {QString::fromLatin1(kMetaTable)});
    if (exists.rows.isEmpty() || exists.rows.first().value(0).toLongLong() == 0)
        return -1;
    const ResultSet version = db.queryNative(db.dialect().storedVersionSql());
    return version.rows.isEmpty() ? -1 : int(version.rows.first().value(0).toLongLong());
}

} // namespace ll::schema
