/*
 * Builds the completed task log's query texts and carries out an entry's deletion. filterQuery and
 * sortedQuery share conditions(), which turns a Filter into WHERE and AND clauses. It appends a
 * bound value for each chosen name and always closes with the date range, so the two queries
 * differ only in their ORDER BY.
 */
#include "worklog/TaskLogRules.h"

#include "data/Database.h"
#include "data/Value.h"

#include <optional>
#include <utility>

namespace ll::tasklog {

namespace {

const QString kSelect = QStringLiteral("SELECT * FROM Job_Log ");

// The conditions shared by the filter and the sort: names first, then the dates.
QString conditions(const Filter &filter, QVariantList &params)
{
    const auto chosen = [](const QString &text, const QString &all) {
        // A box holding exactly its all text gives no name, and so no condition.
        return text == all ? std::nullopt : std::optional<QString>(text);
    };
    const std::pair<QString, std::optional<QString>> names[] = {
        {QStringLiteral("Employee"), chosen(filter.employee, kAllEmployees)},
        {QStringLiteral("Client"), chosen(filter.client, kAllClients)},
        {QStringLiteral("Job"), chosen(filter.project, kAllProjects)},
    };
    QString text;
    for (const auto &[column, name] : names) {
        if (!name)
            continue;
        // params doubles as the flag for the first condition: while it is empty the clause starts
        // with WHERE, otherwise with AND, so callers must pass a fresh, empty list. For example,
        // with only a client chosen the text is "WHERE Client = ? " and that client is the one
        // parameter.
        text += (params.isEmpty() ? QStringLiteral("WHERE ") : QStringLiteral("AND ")) + column
            + QStringLiteral(" = ? ");
        params << *name;
    }
    // The date range is always added, so the text always contains a WHERE.
    text += params.isEmpty() ? QStringLiteral("WHERE ") : QStringLiteral("AND ");
    text += QStringLiteral("(S_Date)  BETWEEN  #") + queryDate(filter.start) + QStringLiteral("# AND  #")
        + queryDate(filter.end) + QStringLiteral("# ");
    return text;
}

} // namespace

QString openingQuery()
{
    return kSelect + QStringLiteral("ORDER BY S_Date ASC");
}

Query filterQuery(const Filter &filter)
{
    Query query;
    query.text = kSelect + conditions(filter, query.params) + QStringLiteral("ORDER BY S_Date ASC");
    return query;
}

Query sortedQuery(const Filter &filter, const QString &column)
{
    Query query;
    // column is appended as given, after the same conditions.
    query.text = kSelect + conditions(filter, query.params) + QStringLiteral("ORDER BY ") + column;
    return query;
}

QString projectNamesQuery()
{
    return QStringLiteral("SELECT DISTINCT Job FROM Job_Log ") + QStringLiteral("ORDER BY Job ASC");
}

QString employeeNamesQuery()
{
    return QStringLiteral("SELECT DISTINCT Employee FROM Job_Log ") + QStringLiteral("ORDER BY Employee ASC");
}

QString clientNamesQuery()
{
    return QStringLiteral("SELECT DISTINCT Client FROM Job_Log ") + QStringLiteral("ORDER BY Client ASC");
}

QString materialsQuery(qint64 entryKey)
{
    // Entries have positive keys; rows pending for a log entry window belong to that window.
    if (entryKey <= 0)
        return QStringLiteral("SELECT * FROM Job_Log_Mat WHERE 1 = 0");
    return QStringLiteral("SELECT * FROM Job_Log_Mat WHERE Task_ID = %1").arg(entryKey);
}

QDate openingStart()
{
    return QDate(1960, 1, 1);
}

QDate openingEnd()
{
    return QDate(2099, 1, 1);
}

QDate wideStart(const QLocale &locale)
{
    return parseDate(QStringLiteral("1/1/1960"), locale);
}

QDate wideEnd(const QLocale &locale)
{
    return parseDate(QStringLiteral("1/12/2099"), locale);
}

QString storedButNotShownText(const QString &stored, const DbError &error)
{
    QString why;
    // Four known codes get a fixed wording; any other code uses the error's own message.
    switch (error.code()) {
    case DbError::Code::Busy:
        why = QStringLiteral("another user kept the database busy");
        break;
    case DbError::Code::FileGone:
        why = QStringLiteral("the database file has been moved or deleted while it was open");
        break;
    case DbError::Code::DiskFull:
        why = QStringLiteral("the disk that holds the database is full");
        break;
    case DbError::Code::Damaged:
        why = QStringLiteral("the database file is damaged");
        break;
    default:
        why = error.message();
    }
    return QStringLiteral("%1, but the list could not be refreshed: %2. It need not be done again.").arg(stored, why);
}

void deleteEntry(Database &db, qint64 entryKey)
{
    Transaction transaction(db);
    // Materials go first, inside the same transaction as the entry. If the entry's delete affects
    // no row, the throw leaves commit() uncalled.
    db.execute(QStringLiteral("Delete FROM Job_Log_Mat WHERE Task_ID = %1").arg(entryKey));
    if (db.execute(QStringLiteral("DELETE FROM Job_Log WHERE Task_ID = %1").arg(entryKey)) == 0)
        throw DbError(DbError::Code::Conflict, QStringLiteral("The entry is no longer in the log."));
    transaction.commit();
}

} // namespace ll::tasklog
