#pragma once

#include <QString>

namespace ll {

// What the start-up check finds at the configured database path.
enum class LocationState {
    Present,
    Missing, // empty path, nothing there, or a folder
    Invalid, // not a usable file name: a NUL character, a name too long, a folder that
             // cannot be searched, a share that does not answer
};
LocationState checkDatabaseLocation(const QString &path);

// The location File > Open Database stores for a chosen file: its folder followed by
// "Tallybook.mdb" in its own letter case. Empty when the chosen file has another name.
// Both "/" and "\" count as the separator before the name.
QString canonicalDatabasePath(const QString &chosen);

// What File > Open Database stores for a chosen file: the canonical name where it names the
// chosen file itself (a file system that ignores case, or the name already canonical), else
// the path as chosen, since on a file system that minds case the canonical name is another
// file or none. Empty when the chosen file has another name.
QString locationForChosenFile(const QString &chosen);

} // namespace ll
