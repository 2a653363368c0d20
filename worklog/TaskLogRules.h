#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QVariantList>

namespace ll {
class Database;
class DbError;
}

namespace ll::tasklog {

// The completed task log's rules that are not about widgets: its queries, the wide date
// range and the deletion of an entry.

inline const QString kAllProjects = QStringLiteral("<All Projects>");
inline const QString kAllEmployees = QStringLiteral("<All Employees>");
inline const QString kAllClients = QStringLiteral("<All Clients>");

// What the filter boxes and the two pickers hold. A box filters unless its text is exactly
// its "all" text.
struct Filter {
    QString employee = kAllEmployees;
    QString project = kAllProjects;
    QString client = kAllClients;
    QDate start;
    QDate end;
};

// A query text with the values bound to its "?" in order.
struct Query {
    QString text;
    QVariantList params;
};

// The log at opening: every entry, oldest first.
QString openingQuery();
// The filtered log: the chosen names as bound parameters (Employee, Client, Job, in that
// order), then the date range written as m-d-yyyy whatever the locale, then oldest first.
Query filterQuery(const Filter &filter);
// The same rows ordered by one column of the list (a design name, never typed text).
Query sortedQuery(const Filter &filter, const QString &column);

// The names that occur in the log, each once, ascending: the filter boxes' lists.
QString projectNamesQuery();
QString employeeNamesQuery();
QString clientNamesQuery();

// The materials used for an entry; with no entry (key 0) an empty list.
QString materialsQuery(qint64 entryKey);

// The range the pickers hold at opening (1 January 1960 to 1 January 2099), and the one
// they return to when the date range is unticked: "1/1/1960" to "1/12/2099" read in the
// locale's own order, so the end is 1 December 2099 where days come first and 12 January
// 2099 where months do.
QDate openingStart();
QDate openingEnd();
QDate wideStart(const QLocale &locale = QLocale());
QDate wideEnd(const QLocale &locale = QLocale());

// What a window of the work log tells when a change was stored (`stored`: "The entry was
// saved") but its lists could not be read again afterwards: the change is safe, and the
// user must not be led to make it twice.
QString storedButNotShownText(const QString &stored, const DbError &error);

// Deletes the entry `entryKey` and the materials used for it in one transaction. Throws
// DbError, and then nothing has been deleted; Conflict when the entry is no longer there.
void deleteEntry(Database &db, qint64 entryKey);

} // namespace ll::tasklog
