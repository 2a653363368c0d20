#include "Maintenance.h"

#include "Dialect.h"
#include "Presence.h"
#include "Schema.h"

#include <QStringList>

namespace ll::maintenance {

namespace {

// "FROM <table> WHERE <condition>" for each table that holds rows of unsaved project cards
// and log entries.
QStringList placeholderRows()
{
    QStringList out;
    for (const QString &table : schema::tableNames()) {
        const QString condition = schema::placeholderCondition(table);
        if (!condition.isEmpty())
            out << QStringLiteral("FROM %1 WHERE %2").arg(table, condition);
    }
    return out;
}

std::optional<DbError> checkIntegrity(Database &db)
{
    const QStringList problems = db.dialect().integrityProblems(db);
    if (problems.isEmpty())
        return std::nullopt;
    return DbError(DbError::Code::Damaged, problems.join(QStringLiteral("; ")));
}

} // namespace

qint64 countPlaceholderRows(Database &db)
{
    qint64 count = 0;
    for (const QString &rows : placeholderRows())
        count += db.query(QStringLiteral("SELECT count(*) AS N ") + rows)
                     .rows.first().value(0).toLongLong();
    return count;
}

Outcome compact(const QString &path, const QString &password, const OpenOptions &options)
{
    Outcome outcome;
    // Compacting a large table can keep a server busy for minutes without a word.
    OpenOptions patient = options;
    if (patient.serverAnswerMs == 0)
        patient.serverAnswerMs = 5 * 60 * 1000;
    const auto db = Database::open(path, password, &outcome.openError, &outcome.openDetail, patient);
    if (!db)
        return outcome;
    if (db->readOnly()) {
        outcome.error = DbError(DbError::Code::ReadOnly, path);
        return outcome;
    }
    const presence::Exclusive alone(db->presenceMark());
    if (!alone.ok()) {
        outcome.inUse = true;
        return outcome;
    }
    try {
        // A damaged file is not rewritten: what the rewrite dropped could not be told apart.
        if ((outcome.error = checkIntegrity(*db)))
            return outcome;
        {
            Transaction transaction(*db);
            for (const QString &rows : placeholderRows())
                db->execute(QStringLiteral("DELETE ") + rows);
            transaction.commit();
        }
        outcome.draftsRemoved = true;
        outcome.skipped = db->dialect().compact(*db);
        outcome.error = checkIntegrity(*db);
    } catch (const DbError &e) {
        outcome.error = e;
    }
    return outcome;
}

std::optional<DbError> deleteAllData(Database &db)
{
    static const char *const tables[] = {"Client", "Employee", "Job", "Job_Log",
                                         "Job_Log_Mat", "Job_Materials", "Materials", "Job_Task"};
    try {
        Transaction transaction(db);
        for (const char *table : tables)
            db.execute(QStringLiteral("Delete * FROM ") + QLatin1String(table));
        transaction.commit();
    } catch (const DbError &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace ll::maintenance
