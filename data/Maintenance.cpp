#include "Maintenance.h"

#include "Dialect.h"
#include "Presence.h"

#include <QStringList>

namespace ll::maintenance {

namespace {

// The rows of unsaved project cards and log entries: real keys are never negative.
const char *const kPlaceholderRows[] = {
    "FROM Job_Task WHERE Job_ID < 0",
    "FROM Job_Materials WHERE Job_ID < 0",
    "FROM Job_Log_Mat WHERE Task_ID < 0",
};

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
    for (const char *rows : kPlaceholderRows)
        count += db.query(QStringLiteral("SELECT count(*) AS N ") + QLatin1String(rows))
                     .rows.first().value(0).toLongLong();
    return count;
}

Outcome compact(const QString &path, const QString &password, const OpenOptions &options)
{
    Outcome outcome;
    const auto db = Database::open(path, password, &outcome.openError, &outcome.openDetail, options);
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
            for (const char *rows : kPlaceholderRows)
                db->execute(QStringLiteral("DELETE ") + QLatin1String(rows));
            transaction.commit();
        }
        outcome.draftsRemoved = true;
        db->executeNative(db->dialect().compactSql());
        outcome.error = checkIntegrity(*db);
    } catch (const DbError &e) {
        outcome.error = e;
    }
    return outcome;
}

Outcome changePassword(Database &db, const QString &replacement)
{
    Outcome outcome;
    if (db.isServer()) {
        outcome.error = DbError(DbError::Code::Failed, QStringLiteral("A database server's passwords are set by its "
                                                                      "administrator."));
        return outcome;
    }
    if (db.readOnly()) {
        outcome.error = DbError(DbError::Code::ReadOnly, db.path());
        return outcome;
    }
    const presence::Exclusive alone(db.presenceMark());
    if (!alone.ok()) {
        outcome.inUse = true;
        return outcome;
    }
    try {
        db.rekey(replacement);
        OpenError error = OpenError::None;
        QString detail;
        const auto check = Database::open(db.path(), replacement, &error, &detail);
        if (!check)
            throw DbError(DbError::Code::Damaged, detail);
        const ResultSet checked = check->queryNative(QStringLiteral("PRAGMA quick_check"));
        if (checked.rows.size() != 1 || checked.rows.first().value(0).toString() != QLatin1String("ok"))
            throw DbError(DbError::Code::Damaged, QStringLiteral("the file does not read whole under its new password"));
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
