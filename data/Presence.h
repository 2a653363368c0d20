#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace ll::presence {

// Every running program marks each database it has open, so that a command that needs a
// database to itself (compaction, re-keying, restore) can tell whether another program, on
// this computer or another, still works in it. On a file the mark is a shared byte-range lock
// on a small side file beside it (never on the database file itself, whose own locks a second
// handle could drop); on a server it is a session-level shared advisory lock held by one
// connection of this program's own. Either goes with its process, however that ends.
//
// The mark belongs to the process: all its connections to one database share it, and the
// program's own windows are not "another program" (the shell checks those itself).
class Mark final {
public:
    // Made by join(), for the registry entry named `key`.
    explicit Mark(QString key) : m_key(std::move(key)) {}
    ~Mark();
    Mark(const Mark &) = delete;
    Mark &operator=(const Mark &) = delete;

private:
    friend class Exclusive;
    QString m_key;
};

// Marks this process as having the database at `location` open, for as long as the returned
// mark lives. Waits up to `waitMs` while another program has the database to itself, then
// throws DbError (Busy); any other failure is thrown as Failed. A file whose folder this user
// may only read, and that has no side file yet, is opened unmarked (a reader loses nothing
// to another's maintenance).
std::unique_ptr<Mark> join(const QString &location, int waitMs);

// The side file that carries the marks of a database file.
QString sideFile(const QString &databasePath);

// The database to this program alone while it lives: no other program can open it meanwhile.
// Taken at once or not at all; ok() is false when another program has the database open, or
// when it carries no mark to take (null `mark`). Must not outlive `mark`.
class Exclusive final {
public:
    explicit Exclusive(const Mark *mark);
    ~Exclusive();
    Exclusive(const Exclusive &) = delete;
    Exclusive &operator=(const Exclusive &) = delete;
    bool ok() const { return m_held; }
    // Runs `step` when the database is held and `mark` is the only mark this process has on
    // it, i.e. no connection of this program is left on it; meanwhile no thread of the
    // program can join it. False, without running `step`, otherwise. For putting a new file
    // in place of the database: a connection left on the old file would write into a file
    // nobody sees any more.
    bool runAsOnlyUser(const std::function<void()> &step) const;

private:
    QString m_key;
    bool m_held = false;
};

} // namespace ll::presence
