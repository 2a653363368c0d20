/*
 * Tells whether a path lies on a network share whose file locks stay on each computer instead of
 * being shared. untrustedLockingAt first asks statfs for the file system type and stops unless it
 * is NFS or SMB. It then finds the path's mount in /proc/self/mountinfo, matching the device
 * number and taking the longest mount point that holds the path, and judges that mount's type and
 * options. A probe set with setProbe replaces the whole check. An empty result means either no
 * problem or no way to tell.
 */
#include "ShareCheck.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace ll::shares {

namespace {

// Types statfs reports for network file systems.
constexpr quint32 kNfsMagic = 0x6969;
constexpr quint32 kCifsMagic = 0xFF534D42;
constexpr quint32 kSmb2Magic = 0xFE534D42;
constexpr quint32 kSmbMagic = 0x517B;

// Empty until setProbe gives it a function; a function-local static, so it exists before any
// caller needs it.
std::function<QString(const QString &)> &probe()
{
    static std::function<QString(const QString &)> p;
    return p;
}

// mountinfo writes a blank, tab, newline or backslash in a path as a three-digit octal escape.
QString unescape(const QString &field)
{
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The bound ensures three characters follow the backslash: "My\040Share" becomes "My
        // Share". A backslash not followed by three octal digits is kept as written.
        if (field.at(i) == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return out;
}

bool under(const QString &path, const QString &mountPoint)
{
    // The root mount holds every absolute path.
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added '/' keeps "/mnt/share" from claiming "/mnt/shared".
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

} // namespace

std::optional<Mount> parseMountInfoLine(const QString &line)
{
    // ID parent major:minor root mount-point options [optional fields] - type source super-options
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype dash = fields.indexOf(QStringLiteral("-"));
    // Six fixed fields must come before the "-" separator, and the type must follow it.
    if (fields.size() < 6 || dash < 6 || dash + 1 >= fields.size())
        return std::nullopt;
    Mount m;
    m.device = fields.at(2);
    m.mountPoint = unescape(fields.at(4));
    m.options = fields.at(5).split(QLatin1Char(','), Qt::SkipEmptyParts);
    m.fsType = fields.at(dash + 1);
    // The per-mount options and the super options are merged, so nobrl or nolock is found in
    // either.
    if (dash + 3 < fields.size())
        m.options += fields.at(dash + 3).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return m;
}

std::optional<Mount> mountOf(const QString &mountInfo, const QString &device, const QString &canonicalPath)
{
    std::optional<Mount> best;
    for (const QString &line : mountInfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto m = parseMountInfoLine(line);
        if (!m || m->device != device || !under(canonicalPath, m->mountPoint))
            continue;
        // Bind mounts can share one device; the deepest mount point wins, e.g. "/srv/data" over
        // "/" for "/srv/data/x". On equal lengths the first line is kept.
        if (!best || m->mountPoint.size() > best->mountPoint.size())
            best = m;
    }
    return best;
}

QString untrustedLocking(const Mount &mount)
{
    const QString type = mount.fsType.toLower();
    if (type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs")) {
        if (mount.options.contains(QStringLiteral("nobrl")))
            return QStringLiteral("the share is mounted with nobrl, so its locks stay on each computer");
        return {};
    }
    if (type.startsWith(QLatin1String("nfs"))) {
        if (mount.options.contains(QStringLiteral("nolock")))
            return QStringLiteral("the NFS share is mounted with nolock, without the network lock manager");
        // Only local_lock=all or local_lock=posix is flagged; NFS with local_lock=flock or none
        // passes.
        if (mount.options.contains(QStringLiteral("local_lock=all")) || mount.options.contains(QStringLiteral("local_lock=posix")))
            return QStringLiteral("the NFS share keeps its locks on each computer (local_lock)");
    }
    return {};
}

QString untrustedLockingAt(const QString &path)
{
    if (probe())
        return probe()(path);
    // statfs gets the absolute path, while mountinfo is matched against the canonical one, since
    // its mount points have symlinks resolved.
    const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct statfs fs {};
    if (::statfs(native.constData(), &fs) != 0)
        return {};
    const quint32 magic = quint32(fs.f_type);
    if (magic != kNfsMagic && magic != kCifsMagic && magic != kSmb2Magic && magic != kSmbMagic)
        return {};
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return {};
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    // Built as "major:minor", the form of mountinfo's third field.
    const QString device = QStringLiteral("%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    const auto mount = mountOf(QString::fromUtf8(info.readAll()), device, QFileInfo(path).canonicalFilePath());
    return mount ? untrustedLocking(*mount) : QString();
}

void setProbe(std::function<QString(const QString &)> p)
{
    // Setting an empty function restores the real check.
    probe() = std::move(p);
}

} // namespace ll::shares
