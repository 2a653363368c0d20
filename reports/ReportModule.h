#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QVariantList>

// The values the report module hands to the report data sources, apart from the window.
namespace ll::reportmodule {

enum class LogReport { ByEmployee, ByClient };

// The combo text that means every employee or every client.
QString allNamesText(LogReport report);

// The name pattern and the two date bounds of the report by employee or by client, as
// text: "%" for the placeholder (compared exactly), else the name unchanged; without a
// date range the fixed wide bounds, with one `from` and `to` in the locale's short date
// form, which the program's date reader reads back as the same days. Both bounds are
// included: the report covers exactly the days chosen.
QVariantList logReportParameters(LogReport report, const QString &name, bool dateRange, const QDate &from,
                                 const QDate &to, const QLocale &locale = QLocale());

enum class ProjectStatus { Completed, Incomplete, Both };

// The text of the project list's table command.
QString projectListText(ProjectStatus status);

enum class TaskFilter { Project, Employee };

// The tasks not yet completed of one project or one employee, earliest first; the name is
// the one parameter.
QString incompleteTasksText(TaskFilter by);

} // namespace ll::reportmodule
