/*
 * Builds the SQL text the project list uses to read projects and their tasks and materials. It
 * deletes a project together with its estimate inside one transaction. A delete failure is turned
 * into a message that says whether anything was deleted.
 */
#include "projects/ProjectList.h"

#include "data/Database.h"
#include "data/Value.h"

namespace ll::projectlist {

QString projectsQuery(Show show)
{
    switch (show) {
    case Show::Completed:
        // Completed projects are stored with Job_Complete -1 and incomplete ones with 0.
        return QStringLiteral("SELECT * FROM Job WHERE Job_Complete = -1 ") + QStringLiteral("ORDER by Job_Desc");
    case Show::Incomplete:
        return QStringLiteral("SELECT * FROM Job WHERE Job_Complete = 0 ") + QStringLiteral("ORDER by Job_Desc");
    case Show::Both:
        break;
    }
    // Both, like any value not handled above, lists every project.
    return QStringLiteral("SELECT * FROM Job ORDER by Job_Desc");
}

QString projectsSortedBy(const QString &column)
{
    return QStringLiteral("SELECT * FROM Job ORDER by ") + column;
}

QString tasksQuery(qint64 jobId)
{
    return QStringLiteral("SELECT * FROM Job_Task WHERE Job_ID = %1 ORDER BY Step ASC, Task_ID ASC").arg(jobId);
}

QString materialsQuery(qint64 jobId)
{
    return QStringLiteral("SELECT * FROM Job_Materials WHERE Job_ID = %1 ORDER BY Row_Key ASC").arg(jobId);
}

void deleteProject(Database &db, qint64 jobId)
{
    Transaction transaction(db);
    // The children are deleted first and then the Job row; a missing Job row throws before the
    // commit, so the transaction is never committed.
    db.execute(QStringLiteral("Delete FROM Job_Materials WHERE Job_ID = %1").arg(jobId));
    db.execute(QStringLiteral("Delete FROM Job_Task WHERE Job_ID = %1").arg(jobId));
    if (db.execute(QStringLiteral("Delete FROM Job WHERE Job_ID = %1").arg(jobId)) == 0)
        throw DbError(DbError::Code::Conflict, QStringLiteral("The project is no longer in the database."));
    transaction.commit();
}

QString deleteFailureText(const DbError &error)
{
    switch (error.code()) {
    case DbError::Code::Busy:
        return QStringLiteral("The project could not be deleted: the database is in use by another user. "
                              "Nothing was deleted; please try again in a moment.");
    case DbError::Code::Conflict:
        return QStringLiteral("The project has been changed or deleted by another user. Nothing was deleted.");
    case DbError::Code::OutcomeUnknown: // whether it was deleted could not be found out
        // Here the code cannot promise that nothing was deleted, so the plain failure text is used
        // without that claim.
        return failureText(error);
    default:
        break;
    }
    return QStringLiteral("The project could not be deleted; nothing was deleted. ") + failureText(error);
}

} // namespace ll::projectlist
