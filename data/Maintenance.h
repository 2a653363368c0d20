#pragma once

#include "Database.h"
#include "Value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ll {
class Progress;
}

namespace ll::maintenance {

// What a whole-database command met: nothing, a file that would not open, or a statement
// that failed. Only windows turn it into a message.
struct Outcome {
    OpenError openError = OpenError::None;
    QString openDetail;               // the data layer's words for an open failure
    bool inUse = false;               // another program has the database open: nothing was done
    bool inUseHere = false;           // a connection of this program is on it: nothing was done
    bool cancelled = false;           // the user stopped it: nothing was done
    std::optional<DbError> error;     // the failed step, when the file did open
    bool draftsRemoved = false;       // on a server: the placeholder rows were removed before `error`
    QStringList skipped;              // what a server would not compact, in its words
    bool ok() const
    {
        return openError == OpenError::None && !inUse && !inUseHere && !cancelled && !error && skipped.isEmpty();
    }
};

// Compacts the database at `path`. A file is copied compactly (VACUUM INTO) to a temporary
// file beside it, which loses the placeholder rows (negative `Job_ID` in `Job_Task` and
// `Job_Materials`, negative `Task_ID` in `Job_Log_Mat`), is read back whole and is then
// renamed over the old file: a crash at any moment leaves the old or the new file whole, and
// any failure leaves the old file untouched. The copy reads every page of every table and
// index in use, each checked as it is read, so it stands in for a check of the old file: a
// page that fails stops the compaction as Damaged. A server's database is compacted in
// place, placeholder rows first, and the tables the server skipped (the user may not compact
// them) are told in `skipped`. Either runs only while no
// other program has the database open (the exclusive presence mark), since the placeholder
// rows may be another user's unsaved card or entry, and a file only while this program has
// no connection left on it. `progress`, when given, is told how far the copy is and may
// cancel it.
Outcome compact(const QString &path, const QString &password, const OpenOptions &options = OpenOptions(),
                Progress *progress = nullptr);

// Re-encrypts the file `db` has open under the password `replacement`, in place, with the
// engine's journalled re-key: a crash at any moment leaves the file under its old password or
// its new one, never neither. It runs only while no other program has the database open (the
// exclusive presence mark), since another user's connection would go on reading with the old
// key; this program's other connections are the caller's to close first. Afterwards a
// connection of its own reads every page with the new password. A file only.
Outcome changePassword(Database &db, const QString &replacement);

// The placeholder rows `compact` removes, counted; for tests and for telling the user.
qint64 countPlaceholderRows(Database &db);
// Removes them in one transaction: from `db` itself, or from the file attached to it as
// `attached`.
void removePlaceholderRows(Database &db, const QString &attached = {});

// Empties the eight tables in one transaction: a failing delete leaves every table as it was.
std::optional<DbError> deleteAllData(Database &db);

} // namespace ll::maintenance
