/*
 * Builds the SQL text for the incomplete tasks window. filterQuery() turns the filter into a
 * SELECT over Job_Task, with a "?" for each chosen name and the dates written in as literals.
 * taskNamesQuery() lists the names its combos offer. Both keep only rows with Job_ID >= 0.
 */
#include "reports/IncompleteTasksQuery.h"
#include "data/Value.h"

namespace ll::incompletetasks {

namespace {

// Placeholder rows carry a reserved negative number until their card is saved.
constexpr QLatin1StringView kSavedProjectsOnly("AND Job_ID >= 0 ");

} // namespace

Query filterQuery(const Filter &filter)
{
    Query query;
    QString names;
    // Employee, client, project: the order of the conditions whichever are chosen.
    const struct {
        const QString &text;
        const QString &all;
        const char *column;
    } combos[] = {
        {filter.employee, kAllEmployees, "Employee"},
        {filter.client, kAllClients, "Client"},
        {filter.project, kAllProjects, "Project"},
    };
    for (const auto &combo : combos) {
        if (combo.text == combo.all)
            continue;
        // The first chosen name opens the WHERE clause and later ones add AND. For example,
        // employee and project chosen give "WHERE Employee = ? AND Project = ? ", with params in
        // that same order.
        names += (names.isEmpty() ? QStringLiteral("WHERE ") : QStringLiteral("AND "))
            + QLatin1String(combo.column) + QStringLiteral(" = ? ");
        query.params << combo.text;
    }

    const QString completion = QStringLiteral("Task_Completed = 0 ");
    QString conditions;
    // With no name chosen, the completion test must open the WHERE clause, so it goes before the
    // date range. Otherwise the range comes first.
    if (!filter.byDate) {
        conditions = (names.isEmpty() ? QStringLiteral("WHERE ") : QStringLiteral("AND ")) + completion;
    } else {
        // The dates are written into the text between # marks through queryDate rather than bound
        // as parameters.
        const QString range = QStringLiteral("(Task_Date)  BETWEEN  #") + queryDate(filter.start)
            + QStringLiteral("# AND  #") + queryDate(filter.end) + QStringLiteral("# ");
        conditions = names.isEmpty() ? QStringLiteral("WHERE ") + completion + QStringLiteral("AND ") + range
                                     : QStringLiteral("AND ") + range + QStringLiteral("AND ") + completion;
    }
    // kSavedProjectsOnly begins with AND, which works because conditions has always opened or
    // continued a WHERE clause by now.
    query.text = QStringLiteral("SELECT * FROM Job_Task ") + names + conditions + kSavedProjectsOnly
        + QStringLiteral("ORDER BY Task_Date ASC");
    return query;
}

QString taskNamesQuery(const QString &column, bool incompleteOnly)
{
    // Without incompleteOnly, the WHERE clause holds only the Job_ID test.
    return QStringLiteral("SELECT DISTINCT %1 FROM Job_Task ").arg(column)
        + (incompleteOnly ? QStringLiteral("WHERE Task_Completed = 0 ") + kSavedProjectsOnly
                          : QStringLiteral("WHERE Job_ID >= 0 "))
        + QStringLiteral("ORDER BY %1 ASC").arg(column);
}

} // namespace ll::incompletetasks
