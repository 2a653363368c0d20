#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

namespace ll::incompletetasks {

// The filter of the incomplete tasks window as its controls stand. A combo filters only
// while its text differs from its placeholder for all (compared exactly, with case).
inline const QString kAllProjects = QStringLiteral("<All Projects>");
inline const QString kAllEmployees = QStringLiteral("<All Employees>");
inline const QString kAllClients = QStringLiteral("<All Clients>");

struct Filter {
    QString project = kAllProjects;
    QString employee = kAllEmployees;
    QString client = kAllClients;
    bool byDate = false; // the date range box is ticked
    QDate start;         // both bounds included; used only while byDate
    QDate end;
};

struct Query {
    QString text;        // Jet dialect, "?" for each chosen name
    QVariantList params; // the chosen names, in the order of their marks
};

// "SELECT * FROM Job_Task " + name conditions + completion and date conditions +
// "ORDER BY Task_Date ASC". Tasks of unsaved project cards (negative project numbers) are
// left out, whatever the filter.
Query filterQuery(const Filter &filter);

// The names a filter combo offers: each name of `column` (Project, Employee or Client) once,
// in ascending order, as copied onto the tasks of saved cards; with `incompleteOnly`, from
// the tasks that show only. Names found only on an unsaved card's tasks are not offered.
QString taskNamesQuery(const QString &column, bool incompleteOnly);

} // namespace ll::incompletetasks
