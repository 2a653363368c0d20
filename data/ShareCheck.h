#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Whether the file locks of the file system holding a database can be trusted. SQLite keeps
// two users apart with byte-range locks; a share whose locks stay on each computer (CIFS
// mounted with nobrl, NFS without its lock manager) lets both write at once and damage the
// file, however carefully each one writes.
namespace ll::shares {

// The parts of one /proc/self/mountinfo line a lock check needs.
struct Mount {
    QString device;      // "major:minor"
    QString mountPoint;  // escapes (\040 for a blank) decoded
    QString fsType;
    QStringList options; // the mount's own and the file system's together
};
std::optional<Mount> parseMountInfoLine(const QString &line);

// The mount a file lies on, among the lines of a mountinfo text: of those with the file's
// device, the one whose mount point is the longest prefix of its path.
std::optional<Mount> mountOf(const QString &mountInfo, const QString &device, const QString &canonicalPath);

// Why locks on this mount are not honoured between computers, in a user's words; empty
// when they are.
QString untrustedLocking(const Mount &mount);

// The same for a file: the file system's type (statfs) says whether it is a network share
// at all; only then are the mount options read.
QString untrustedLockingAt(const QString &path);

// Replaces the check for a file (tests); an empty function restores the real one.
void setProbe(std::function<QString(const QString &path)> probe);

} // namespace ll::shares
