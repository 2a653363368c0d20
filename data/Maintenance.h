#pragma once

#include "Database.h"
#include "Value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ll::maintenance {

// What a whole-database command met: nothing, a file that would not open, or a statement
// that failed. Only windows turn it into a message.
struct Outcome {
    OpenError openError = OpenError::None;
    QString openDetail;               // the data layer's words for an open failure
    bool inUse = false;               // another program has the database open: nothing was done
    std::optional<DbError> error;     // the failed statement, when the file did open
    bool draftsRemoved = false;       // the placeholder rows were removed before `error`
    QStringList skipped;              // what a server would not compact, in its words
    bool ok() const { return openError == OpenError::None && !inUse && !error && skipped.isEmpty(); }
};

// Rewrites the file at `path` compactly where it lies, with the engine's journaled VACUUM,
// so the file keeps its path, its password and its identity, and a crash at any moment
// leaves either the old or the new file whole. It runs only while no other program has the
// database open (the exclusive presence mark), since the placeholder rows it removes first
// (negative `Job_ID` in `Job_Task` and `Job_Materials`, negative `Task_ID` in
// `Job_Log_Mat`) may be another user's unsaved card or entry; this program's own windows
// are the caller's to check. A damaged file is refused before anything is written; the
// result is checked afterwards. On a server the program's own tables are vacuumed, and those
// the server skipped (the user may not compact them) are told in `skipped`.
Outcome compact(const QString &path, const QString &password, const OpenOptions &options = OpenOptions());

// The placeholder rows `compact` removes, counted; for tests and for telling the user.
qint64 countPlaceholderRows(Database &db);

// Empties the eight tables in one transaction: a failing delete leaves every table as it was.
std::optional<DbError> deleteAllData(Database &db);

} // namespace ll::maintenance
