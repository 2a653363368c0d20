#pragma once

#include <QString>

namespace ll {

class Database;
class DbError;

namespace projectlist {

// Which projects the list shows.
enum class Show { Both, Completed, Incomplete };

// The list's query for a Show option, in name order.
QString projectsQuery(Show show);
// All projects, whatever the option, ordered by a clicked column.
QString projectsSortedBy(const QString &column);
// The estimated tasks (in step order) and materials of the project `jobId`, otherwise in the
// order they were added (a server keeps no order of its own); 0 stands for "no project" and
// lists nothing.
QString tasksQuery(qint64 jobId);
QString materialsQuery(qint64 jobId);

// Deletes the project `jobId` with its estimated materials and tasks, all in one
// transaction: either everything goes or nothing does. Its log entries and the materials
// used on them stay, with the number and name they carry. A project that is no longer
// there (another user deleted it) is DbError(Conflict) and nothing is deleted. Throws
// DbError.
void deleteProject(Database &db, qint64 jobId);

// What the list tells when a delete failed, in plain words.
QString deleteFailureText(const DbError &error);

} // namespace projectlist
} // namespace ll
