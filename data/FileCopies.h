#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace ll {

class Database;
class Progress;
namespace presence {
class Exclusive;
class Mark;
} // namespace presence

// Copies of database files and the one way a new file takes the place of a database file:
// written under a temporary name beside where it goes, on the disk, checked, then renamed
// over the old one, so that a kill at any moment leaves the old file or the new one, never
// neither and never half of one.
namespace copies {

// Why a database file could not be had alone.
enum class Refusal {
    None,
    OtherProgram, // another program, here or on another computer, has it open
    ThisProgram,  // a connection of this program is still on it
    ReadOnly,     // its folder cannot be written, so no new file can take its place
    Failed,       // the mark beside it could not be made: see failure()
};

// The database file at `path` to this program alone for as long as this lives: no other
// program has it open or can open it meanwhile (the exclusive presence mark), and when it
// was taken no connection of this program was on it. An unfinished change that a crashed
// program left in the file's journal is undone first, so no journal outlives the old file.
class Alone final {
public:
    Alone(const QString &path, const QString &password, int waitMs);
    ~Alone();
    Alone(const Alone &) = delete;
    Alone &operator=(const Alone &) = delete;

    bool ok() const { return m_refusal == Refusal::None; }
    Refusal refusal() const { return m_refusal; }
    QString failure() const { return m_failure; }
    const presence::Exclusive *exclusive() const { return m_exclusive.get(); }

private:
    std::unique_ptr<presence::Mark> m_mark;
    std::unique_ptr<presence::Exclusive> m_exclusive;
    Refusal m_refusal = Refusal::None;
    QString m_failure;
};

// A temporary name for a copy on its way to `target`, in the same folder, of this process
// alone; a name no copy ever keeps.
QString partialName(const QString &target);
// Removes what killed copies left in `folder` on their way to names starting with `prefix`,
// once untouched for `olderThanSeconds` (a copy another program is writing right now is
// younger).
void removeLeftovers(const QString &folder, const QString &prefix, int olderThanSeconds);

// Writes a compact copy of the database `db` (a file) to `target`, which must not exist,
// encrypted with the same key; the copy holds what one moment of the database held. Reports
// how far it is from the size the copy will have. Returns false, with `target` removed, when
// `progress` was cancelled; throws DbError, with `target` removed, when it failed (Damaged
// when a page of a table cannot be read).
bool writeCompactCopy(Database &db, const QString &target, Progress *progress);

// Checks the copy at `path` through `db` (a file connection with the same key), which has
// it attached as "copy" while `first` runs and the check is made: for a copy the engine has
// just written, that every page reads back as written (its authentication code); else the
// engine's full check (every page's structure and every index against its table).
// Throws DbError (Damaged when the check fails).
void checkCopy(Database &db, const QString &path, bool full, const std::function<void()> &first = {});

// Copies the file `from` to `to` (which must not exist) and makes it reach the disk,
// stopping when `progress` is cancelled. Returns empty when done, else why not (with `to`
// removed).
QString copyFile(const QString &from, const QString &to, Progress *progress);

// Makes a written file, or a folder's list of names, reach the disk. Empty when done.
QString syncFile(const QString &path);
QString syncFolder(const QString &folder);

// Puts `fresh`, a whole database file in the folder of `target`, in place of `target` by
// one rename, once `fresh` is on the disk; the folder's new entry is made to reach the disk
// too. With `keepOldAs`, the old file stays under that name as well (a second name of the
// same file, or a copy where the file system has none), untouched. Refused, with nothing
// changed, unless `alone` holds `target` and no connection of this program is on it.
// Returns empty when done, else why not; `fresh` is the caller's to remove then.
QString putInPlace(const Alone &alone, const QString &fresh, const QString &target, const QString &keepOldAs = {});

} // namespace copies
} // namespace ll
