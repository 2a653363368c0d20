#pragma once

#include "FileCopies.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

namespace ll {

class Progress;

// Backup copies of a database: encrypted with the database's own key, written under a
// temporary name, checked, then renamed into place, so that no half copy ever carries a
// copy's name. A folder holds one copy a day, "<name>-<yyyy-MM-dd>.mdb", rotated to the last
// seven days and four weeks, and the copies kept before a restore,
// "<name>-before-restore-<yyyy-MM-dd-HHmmss>.mdb", which are never rotated.
namespace backup {

struct Folder {
    QString path;
    QString unusable; // the folder asked for, when it could not be written and `path` stands in
};
// The folder for the copies of the database at `location`: BackupDir of the Startup section
// when set, else a Backups folder beside the database file, so a workgroup shares one set
// (the user's data folder for a server); the user's data folder when that one cannot be
// made or written.
Folder folderFor(const QString &location);

struct Copy {
    QString path;
    QDate day;
    bool beforeRestore = false; // the database as it was before a restore replaced it
    qint64 size = 0;
};
// The copies of the database at `location` found in `folder`, newest first.
QList<Copy> copiesIn(const QString &folder, const QString &location);

// Of the days that have a daily copy, those whose copy rotation removes: all but the seven
// newest and, of the older ones, the newest of each of the four latest weeks that none of
// those seven falls in.
QList<QDate> daysToRemove(const QList<QDate> &days);

// The database file at `location` has no copy of `today` in its folder yet (a server's
// copies are written when asked for, never by themselves).
bool due(const QString &location, const QDate &today);

struct Result {
    QString file;  // the copy written
    Folder folder;
    QString error; // why no copy was written
    bool cancelled = false;
    bool ok() const { return error.isEmpty() && !cancelled; }
};
// Writes the copy of `today` of the database at `location` (a file, or a server's database
// through the copy path) into its folder, or into `folder` when given, then rotates the
// daily copies there. Other users keep working meanwhile; `progress` is told how far it is
// and may cancel it.
Result write(const QString &location, const QString &password, const QDate &today, Progress *progress,
             const QString &folder = {});
// Writes a copy of the database at `location` to the file `target` (replaced once the copy
// is whole), and rotates nothing.
Result writeTo(const QString &location, const QString &password, const QString &target, Progress *progress);

// The words for a failed backup, or for a folder that could not be used, the first time
// only: empty when all went well or when the user was told of this problem before. A copy
// written into the folder asked for forgets what was told, so the next problem is told too.
QString untoldProblem(const Result &result);

// The rows of the main tables of a copy, for choosing one; `error` says why it cannot be read.
struct Contents {
    QList<QPair<QString, qint64>> rows; // what the rows are, and how many
    QString error;
};
Contents contentsOf(const QString &copy, const QString &password);

struct Restored {
    copies::Refusal refusal = copies::Refusal::None; // why it did not start
    QString error;                                    // why it stopped, the file unchanged
    bool cancelled = false;
    QString keptAs; // where the database as it was before is kept
    bool ok() const { return refusal == copies::Refusal::None && error.isEmpty() && !cancelled; }
};
// Puts the backup copy `copy` in place of the database file at `path`, only while no other
// program has it open and no connection of this one is on it: the file as it is now is
// first kept in the backups folder, the copy goes beside the database under a temporary
// name, is brought to this program's schema and checked, and is then renamed over it.
// A kill at any moment leaves the old file or the restored one.
Restored restore(const QString &path, const QString &password, const QString &copy, Progress *progress);

} // namespace backup
} // namespace ll
