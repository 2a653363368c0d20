/*
 * Database upkeep: counting and removing placeholder draft rows, compaction, changing a file's
 * password and deleting all data. A file is compacted while it is held alone through
 * copies::Alone: a compact copy is written beside it and checked, then put in its place. A server
 * is compacted in place under presence::Exclusive, with integrity checked before and after.
 * Results and refusals come back in an Outcome rather than as exceptions.
 */
#include "Maintenance.h"

#include "Dialect.h"
#include "FileCopies.h"
#include "Presence.h"
#include "Progress.h"
#include "Schema.h"
#include "Server.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace ll::maintenance {

namespace {

// The tables that hold rows of unsaved project cards and log entries.
const QLatin1String kDraftTables[] = {QLatin1String("Job_Task"), QLatin1String("Job_Materials"),
                                      QLatin1String("Job_Log_Mat")};

// Gives nullopt when the dialect finds no problems. Otherwise it gives one Damaged error, with the
// problems joined by "; ".
std::optional<DbError> checkIntegrity(Database &db)
{
    const QStringList problems = db.dialect().integrityProblems(db);
    if (problems.isEmpty())
        return std::nullopt;
    return DbError(DbError::Code::Damaged, problems.join(QStringLiteral("; ")));
}

// A server keeps its pages itself: its compaction runs in place, under the same rule.
Outcome compactServer(const QString &address, const QString &password, const OpenOptions &options)
{
    Outcome outcome;
    // Compacting a large table can keep a server busy for minutes without a word.
    OpenOptions patient = options;
    // Only a zero value is replaced, so a limit set by the caller stands. 5 * 60 * 1000 = 300000
    // ms.
    if (patient.serverAnswerMs == 0)
        patient.serverAnswerMs = 5 * 60 * 1000;
    const auto db = Database::open(address, password, &outcome.openError, &outcome.openDetail, patient);
    if (!db)
        return outcome;
    // If anyone else is present the server is left untouched and inUse is reported.
    const presence::Exclusive alone(db->presenceMark());
    if (!alone.ok()) {
        outcome.inUse = true;
        return outcome;
    }
    try {
        // Integrity is checked before any change, so a damaged database is not altered.
        if ((outcome.error = checkIntegrity(*db)))
            return outcome;
        removePlaceholderRows(*db);
        // This is set right after the removal, so the outcome reports it even if compaction then
        // throws.
        outcome.draftsRemoved = true;
        outcome.skipped = db->dialect().compact(*db);
        outcome.error = checkIntegrity(*db);
    } catch (const DbError &e) {
        outcome.error = e;
    }
    return outcome;
}

} // namespace

qint64 countPlaceholderRows(Database &db)
{
    qint64 count = 0;
    // One count query per draft table, summing the first column of each result's first row.
    for (const QLatin1String table : kDraftTables)
        count += db.query(QStringLiteral("SELECT count(*) AS N FROM %1 WHERE %2").arg(table, schema::placeholderCondition(table)))
                     .rows.first().value(0).toLongLong();
    return count;
}

// With no `attached` name the delete goes through execute(). Otherwise executeNative() deletes
// from the attached schema of that name. Nothing is kept unless all three deletes succeed.
void removePlaceholderRows(Database &db, const QString &attached)
{
    Transaction transaction(db);
    for (const QLatin1String table : kDraftTables) {
        const QString condition = schema::placeholderCondition(table);
        if (attached.isEmpty())
            db.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, condition));
        else
            db.executeNative(QStringLiteral("DELETE FROM %1.%2 WHERE %3").arg(attached, table, condition));
    }
    transaction.commit();
}

Outcome compact(const QString &path, const QString &password, const OpenOptions &options, Progress *progress)
{
    if (server::isAddress(path))
        return compactServer(path, password, options);
    Outcome outcome;
    // Told as opening tells it, before a mark is made beside a file that is not there.
    if (password.isEmpty() || !QFileInfo(path).isFile()) {
        // Only the error fields are wanted: the opening failure is reported the way a normal open
        // would report it.
        Database::open(path, password, &outcome.openError, &outcome.openDetail, options);
        return outcome;
    }
    // The file is held alone for the rest of the compaction, and any refusal ends it before
    // anything is written.
    const copies::Alone alone(path, password, options.busyTimeoutMs);
    switch (alone.refusal()) {
    case copies::Refusal::None:
        break;
    case copies::Refusal::OtherProgram:
        outcome.inUse = true;
        return outcome;
    case copies::Refusal::ThisProgram:
        outcome.inUseHere = true;
        return outcome;
    case copies::Refusal::ReadOnly:
        outcome.error = DbError(DbError::Code::ReadOnly, path);
        return outcome;
    case copies::Refusal::Failed:
        outcome.error = DbError(DbError::Code::Failed, alone.failure());
        return outcome;
    }
    auto db = Database::open(path, password, &outcome.openError, &outcome.openDetail, options);
    if (!db)
        return outcome;
    if (db->readOnly()) {
        outcome.error = DbError(DbError::Code::ReadOnly, path);
        return outcome;
    }
    const QString fresh = copies::partialName(path);
    // Held alone, so whatever an earlier compaction or restore left beside the file is stale.
    copies::removeLeftovers(QFileInfo(path).absolutePath(), path, 0);
    try {
        if (progress)
            progress->setStep(QStringLiteral("Writing a compact copy of the database..."));
        // A false return from writeCompactCopy is treated as a cancel.
        if (!copies::writeCompactCopy(*db, fresh, progress)) {
            outcome.cancelled = true;
            return outcome;
        }
        if (progress) {
            progress->setStep(QStringLiteral("Checking the compact copy..."));
            progress->setFraction(-1);
        }
        // The check is given a step that removes placeholder rows from the copy, attached under
        // the name "copy".
        copies::checkCopy(*db, fresh, false, [&db] { removePlaceholderRows(*db, QStringLiteral("copy")); });
    } catch (const DbError &e) {
        // Any error deletes the partial copy, so nothing half-written stays beside the file.
        QFile::remove(fresh);
        outcome.error = e;
        return outcome;
    }
    // The connection is closed before the copy replaces the file.
    db.reset();
    // The last moment a Cancel leaves everything as it was.
    if (progress && progress->cancelled()) {
        QFile::remove(fresh);
        outcome.cancelled = true;
        return outcome;
    }
    // putInPlace returns an empty string on success and a message otherwise. On failure the copy
    // is removed.
    if (const QString error = copies::putInPlace(alone, fresh, path); !error.isEmpty()) {
        QFile::remove(fresh);
        outcome.error = DbError(DbError::Code::Failed, error);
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
        // The file is rekeyed, then opened afresh with the new password. SQLite's quick_check must
        // return exactly one row reading "ok", or the change counts as damage.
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
    // All eight tables are cleared in one transaction. On an error it is returned without reaching
    // commit.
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
