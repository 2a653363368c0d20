/*
 * Turns the choices of the report module's window into the command texts and parameters that the
 * report data sources run with.
 */
#include "reports/ReportModule.h"

#include "data/Value.h"

namespace ll::reportmodule {

QString allNamesText(LogReport report)
{
    return report == LogReport::ByEmployee ? QStringLiteral("<All Employees>") : QStringLiteral("<All Clients>");
}

QVariantList logReportParameters(LogReport report, const QString &name, bool dateRange, const QDate &from,
                                 const QDate &to, const QLocale &locale)
{
    // Only the exact placeholder text means all names. It becomes the pattern "%"; any other name
    // passes unchanged.
    const bool all = name == allNamesText(report);
    const QString pattern = all ? QStringLiteral("%") : name;
    if (dateRange)
        return {pattern, shortDateText(from, locale), shortDateText(to, locale)};
    // A named employee's entries are read up to 2070, every other choice up to 2060.
    const bool namedEmployee = report == LogReport::ByEmployee && !all;
    // Without a range, the bounds are fixed text and do not depend on the locale.
    return {pattern, QStringLiteral("1 / 1 / 1970"),
            namedEmployee ? QStringLiteral("1 / 1 / 2070") : QStringLiteral("1 / 1 / 2060")};
}

QString projectListText(ProjectStatus status)
{
    switch (status) {
    case ProjectStatus::Completed: return QStringLiteral("Job WHERE Job_Complete = True");
    case ProjectStatus::Incomplete: return QStringLiteral("Job WHERE Job_Complete = False");
    // Both falls through to the bare table name, so no condition is applied.
    case ProjectStatus::Both: break;
    }
    return QStringLiteral("Job");
}

// The column name comes from the enum, not from the user's text; the name itself is bound to the
// one "?".
QString incompleteTasksText(TaskFilter by)
{
    // Tasks of a card not saved yet carry a negative number and never print.
    return QStringLiteral("SELECT Job_Task.* FROM Job_Task WHERE (Task_Completed = 0) AND (%1 = ?) "
                          "AND Job_ID >= 0 ORDER BY Task_Date ASC")
        .arg(by == TaskFilter::Project ? QStringLiteral("Project") : QStringLiteral("Employee"));
}

} // namespace ll::reportmodule
