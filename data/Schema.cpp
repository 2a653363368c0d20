#include "Schema.h"

#include "Database.h"

#include <QHash>

namespace ll::schema {

namespace {

struct ColumnDef {
    const char *name;
    Kind kind;
    const char *extra = ""; // key or default
};

struct TableDef {
    const char *name;
    std::vector<ColumnDef> columns;
};

const std::vector<TableDef> &tables()
{
    static const std::vector<TableDef> defs = {
        {"Client", {{"ID", Kind::Long, "key"}, {"Code", Kind::Text}, {"Client", Kind::Text}}},
        {"Employee", {{"ID", Kind::Long, "key"}, {"Emp_Name", Kind::Text}, {"Emp_Rate", Kind::Currency}}},
        {"Materials",
         {{"Code", Kind::Text}, {"Material", Kind::Text}, {"Unit_Purchase_Price", Kind::Currency},
          {"Pcent", Kind::Number}, {"Unit_Sale_Price", Kind::Currency}, {"Supplier", Kind::Text},
          {"Location", Kind::Text}}},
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
          {"UnitCost", Kind::Currency}, {"SubCost", Kind::Currency}}},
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

// Declared types name the kind; the checks keep every stored value in its kind even when a
// statement bypasses the record sources.
QString columnSql(const ColumnDef &c)
{
    const QString name = QString::fromLatin1(c.name);
    const QString extra = QString::fromLatin1(c.extra);
    if (extra == QLatin1String("key"))
        return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    QString sql = name;
    switch (c.kind) {
    case Kind::Text:
        sql += QStringLiteral(" TEXT COLLATE NOCASE");
        break;
    case Kind::Long:
        sql += QStringLiteral(" LONG CHECK (typeof(%1) IN ('integer','null'))").arg(name);
        break;
    case Kind::Number:
        sql += QStringLiteral(" DOUBLE CHECK (typeof(%1) IN ('real','integer','null'))").arg(name);
        break;
    case Kind::Currency:
        sql += QStringLiteral(" CURRENCY CHECK (typeof(%1) IN ('integer','null'))").arg(name);
        break;
    case Kind::YesNo:
        sql += QStringLiteral(" YESNO NOT NULL CHECK (typeof(%1) = 'integer')").arg(name);
        break;
    case Kind::Date:
        sql += QStringLiteral(" DATE CHECK (%1 IS NULL OR (typeof(%1) = 'text' AND %1 GLOB "
                              "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]'))")
                   .arg(name);
        break;
    }
    if (!extra.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + extra;
    return sql;
}

} // namespace

QStringList tableNames()
{
    QStringList names;
    for (const auto &t : tables())
        names << QString::fromLatin1(t.name);
    return names;
}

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

void create(Database &db)
{
    for (const auto &t : tables()) {
        QStringList cols;
        for (const auto &c : t.columns)
            cols << columnSql(c);
        const QString table = QString::fromLatin1(t.name);
        db.executeNative(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, cols.join(QStringLiteral(", "))));
        // A yes/no written as any non-zero value is stored as true (-1).
        for (const auto &c : t.columns) {
            if (c.kind != Kind::YesNo)
                continue;
            const QString col = QString::fromLatin1(c.name);
            for (const char *event : {"INSERT", "UPDATE OF"}) {
                const QString ev = QString::fromLatin1(event);
                db.executeNative(QStringLiteral("CREATE TRIGGER %1_%2_%3 AFTER %4 %5 ON %1 "
                                                "WHEN NEW.%2 NOT IN (0, -1) BEGIN "
                                                "UPDATE %1 SET %2 = -1 WHERE rowid = NEW.rowid; END")
                                     .arg(table, col, ev.section(QLatin1Char(' '), 0, 0),
                                          ev, ev == QLatin1String("UPDATE OF") ? col : QString()));
            }
        }
    }
    const auto index = [&db](const char *table, const char *column) {
        db.executeNative(QStringLiteral("CREATE INDEX %1_%2 ON %1 (%2)").arg(QLatin1String(table), QLatin1String(column)));
    };
    index("Job_Task", "Job_ID");
    index("Job_Materials", "Job_ID");
    index("Job_Log", "Job_ID");
    index("Job_Log", "S_Date");
    index("Job_Log_Mat", "Job_ID");
    index("Job_Log_Mat", "Task_ID");

    const QString meta = QString::fromLatin1(kMetaTable);
    db.executeNative(QStringLiteral("CREATE TABLE %1 (Name TEXT PRIMARY KEY, Value INTEGER NOT NULL)").arg(meta));
    db.executeNative(QStringLiteral("INSERT INTO %1 (Name, Value) VALUES ('SchemaVersion', ?)").arg(meta), {kVersion});
    // Placeholder rows of unsaved windows carry numbers from this sequence: negative, so
    // they never meet a real key, and never handed out twice.
    db.executeNative(QStringLiteral("INSERT INTO %1 (Name, Value) VALUES ('LastProvisional', 0)").arg(meta));
}

int storedVersion(Database &db)
{
    const ResultSet exists = db.queryNative(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
        {QString::fromLatin1(kMetaTable)});
    if (exists.rows.isEmpty() || exists.rows.first().value(0).toLongLong() == 0)
        return -1;
    const ResultSet version = db.queryNative(
        QStringLiteral("SELECT Value FROM %1 WHERE Name = 'SchemaVersion'").arg(QLatin1String(kMetaTable)));
    return version.rows.isEmpty() ? -1 : int(version.rows.first().value(0).toLongLong());
}

} // namespace ll::schema
