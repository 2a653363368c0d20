#pragma once

#include "FileCopies.h"

#include <QList>
#include <QString>

namespace ll {

class Progress;

// Rescue of a damaged database file: every row that can still be read goes into a new file.
namespace salvage {

struct Table {
    QString name;
    qint64 rows = 0;     // rows in the new file
    bool whole = true;   // no page of the table failed to read
};

struct Result {
    QList<Table> tables; // in the schema's order
    QString error;       // why no new file was made
    bool cancelled = false;
    bool ok() const { return error.isEmpty() && !cancelled; }
};

// A free name for the rescued copy beside `damaged`: "<name>-salvaged.mdb", numbered when
// taken.
QString besideName(const QString &damaged);

// Reads every table of the damaged file at `damaged` (opened for reading only, so it stays
// byte for byte as it was) with `password`, and writes each row it can read, whole and with
// its key, into a new file at `target` with the same password. A page that cannot be read
// costs the rows on it and nothing more: the reading goes on at the next key that can be
// reached. The rows of unsaved cards and entries are left behind. The new file is checked
// before it is kept; on any failure, or a Cancel, it is removed.
Result rescue(const QString &damaged, const QString &target, const QString &password, Progress *progress);

struct Used {
    copies::Refusal refusal = copies::Refusal::None; // why it did not start
    QString error;
    QString keptAs; // the damaged file's second name, under which it stays as it was
    bool ok() const { return refusal == copies::Refusal::None && error.isEmpty(); }
};
// Puts the rescued file `rescued` (beside it) in place of the damaged file `damaged`, which
// stays, unchanged, under a name of its own; only while no other program has it open and
// no connection of this one is on it.
Used use(const QString &rescued, const QString &damaged, const QString &password);

} // namespace salvage
} // namespace ll
