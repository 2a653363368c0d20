#include "app/DatabaseLocation.h"

#include "data/Server.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace ll {

LocationState checkDatabaseLocation(const QString &path)
{
    if (path.isEmpty())
        return LocationState::Missing;
    if (path.contains(QChar(u'\0')))
        return LocationState::Invalid;
    // A server that does not answer is told as a share that does not answer.
    if (server::isAddress(path))
        return server::answers(path) ? LocationState::Present : LocationState::Invalid;
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? LocationState::Missing : LocationState::Present;
    // Only "no such entry" means the file is simply not there; every other failure means
    // the name cannot be looked up at all.
    return (errno == ENOENT || errno == ENOTDIR) ? LocationState::Missing : LocationState::Invalid;
}

QString canonicalDatabasePath(const QString &chosen)
{
    static const QString name = QStringLiteral("Tallybook.mdb");
    const QString upper = chosen.toUpper();
    const QString ending = name.toUpper();
    if (!upper.endsWith(ending) || chosen.size() <= ending.size())
        return {};
    const QChar separator = chosen.at(chosen.size() - ending.size() - 1);
    if (separator != u'/' && separator != u'\\')
        return {};
    return chosen.left(chosen.size() - ending.size()) + name;
}

QString locationForChosenFile(const QString &chosen)
{
    const QString canonical = canonicalDatabasePath(chosen);
    if (canonical.isEmpty() || canonical == chosen)
        return canonical;
    struct stat picked {};
    struct stat named {};
    const bool same = ::stat(QFile::encodeName(chosen).constData(), &picked) == 0
        && ::stat(QFile::encodeName(canonical).constData(), &named) == 0
        && picked.st_dev == named.st_dev && picked.st_ino == named.st_ino;
    return same ? canonical : chosen;
}

} // namespace ll
