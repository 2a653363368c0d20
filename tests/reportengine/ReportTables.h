/*
 * Builds RowSet results by hand for report layout tests. tableSet makes an empty shared set with a
 * name, column names and one Kind per column, and addRow appends a row whose values follow the
 * column order. The clients, employees, materials and projects helpers fix each table command's
 * column layout. The add helpers fill the other columns with constant values.
 */
#pragma once

// Hand-built results of the table commands, in the shape the report data sources hand
// them to the reports, so that layouts are tested without a database.

#include "reportengine/ReportData.h"

#include <QDate>

#include <memory>

namespace ll::testing {

inline std::shared_ptr<RowSet> tableSet(const QString &name, const QStringList &columns, const QVector<Kind> &kinds)
{
    auto set = std::make_shared<RowSet>();
    set->name = name;
    set->columns = columns;
    set->kinds = kinds;
    return set;
}

inline void addRow(RowSet &set, const QVariantList &values)
{
    // Nothing here checks that the number of values matches the columns; callers keep them equal.
    set.append(QVector<QVariant>(values.begin(), values.end()));
}

inline std::shared_ptr<RowSet> clients(int count)
{
    auto set = tableSet("Clients", {"ID", "Code", "Client"}, {Kind::Long, Kind::Text, Kind::Text});
    for (int i = 1; i <= count; ++i)
        addRow(*set, {qint64(i), QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Client number %1").arg(i)});
    return set;
}

inline std::shared_ptr<RowSet> employees()
{
    // Only the layout, with no rows.
    return tableSet("Emp", {"ID", "Emp_Name", "Emp_Rate"}, {Kind::Long, Kind::Text, Kind::Currency});
}

inline std::shared_ptr<RowSet> materials()
{
    return tableSet("Materials",
                    {"Code", "Material", "Unit_Purchase_Price", "Pcent", "Unit_Sale_Price", "Supplier", "Location"},
                    {Kind::Text, Kind::Text, Kind::Currency, Kind::Number, Kind::Currency, Kind::Text, Kind::Text});
}

inline void addMaterial(RowSet &set, const QString &code, const QString &name, double purchase, double sale,
                        const QString &supplier = QStringLiteral("Hardware Supplies"),
                        const QString &location = QStringLiteral("Shed 2"))
{
    // Pcent is always 25, whatever the two prices are; it is not worked out from them.
    addRow(set, {code, name, purchase, 25.0, sale, supplier, location});
}

inline std::shared_ptr<RowSet> projects(const QString &command = QStringLiteral("Job"))
{
    return tableSet(command,
                    {"Job_ID", "Job_Num", "Job_Code", "Job_Desc", "Job_Lead", "Client", "Start_Date",
                     "Exp_Finish_Date", "Quoted_Hours", "Hours_Cost", "Materials_Total", "Quoted_Amount",
                     "Job_Complete"},
                    {Kind::Long, Kind::Long, Kind::Text, Kind::Text, Kind::Text, Kind::Text, Kind::Date, Kind::Date,
                     Kind::Number, Kind::Currency, Kind::Currency, Kind::Currency, Kind::YesNo});
}

inline void addProject(RowSet &set, qint64 id, const QString &code, const QString &description,
                       double hoursCost = 234.5, bool complete = false)
{
    // Job_ID and Job_Num are both the id. Quoted_Amount is the hours cost plus the fixed materials
    // total of 100, so 334.5 with the default. A complete project stores -1 in its YesNo column
    // and an open one stores 0.
    addRow(set, {id, id, code, description, QStringLiteral("Ann Lee"), QStringLiteral("Harbour Council"),
                 QDate(2004, 3, 5), QDate(2004, 4, 30), 12.5, hoursCost, 100.0, hoursCost + 100.0,
                 qint64(complete ? -1 : 0)});
}

} // namespace ll::testing
