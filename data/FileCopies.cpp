#include "FileCopies.h"

#include "Database.h"
#include "Presence.h"
#include "Progress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ll::copies {

namespace {

QString systemError(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(strerror(errno)));
}

QString syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return systemError(QStringLiteral("Cannot open"), path);
    int rc;
    do
        rc = ::fsync(fd);
    while (rc == -1 && errno == EINTR);
    const QString error = rc == 0 ? QString() : systemError(QStringLiteral("Cannot write to the disk"), path);
    ::close(fd);
    return error;
}

// The engine calls this every thousand steps of the copy: it stops the copy when asked and
// tells, a few times a second, how much of the copy is written.
struct CopyWatch {
    Progress *progress;
    QByteArray target;
    qint64 expected;
    QElapsedTimer since;
};

// True when the copy is to stop; tells how far it is on the way.
bool watchCopy(CopyWatch &watch)
{
    if (!watch.progress)
        return false;
    if (watch.progress->cancelled())
        return true;
    if (watch.since.elapsed() >= 100) {
        watch.since.restart();
        struct stat info {};
        if (::stat(watch.target.constData(), &info) == 0 && watch.expected > 0)
            watch.progress->setFraction(double(info.st_size) / double(watch.expected));
    }
    return false;
}

} // namespace

Alone::Alone(const QString &path, const QString &password, int waitMs)
{
    try {
        m_mark = presence::join(path, waitMs);
    } catch (const DbError &e) {
        m_refusal = e.code() == DbError::Code::Busy ? Refusal::OtherProgram : Refusal::Failed;
        m_failure = e.message();
        return;
    }
    m_exclusive = std::make_unique<presence::Exclusive>(m_mark.get());
    if (!m_exclusive->ok()) {
        m_refusal = QFileInfo(QFileInfo(path).absolutePath()).isWritable() ? Refusal::OtherProgram : Refusal::ReadOnly;
        return;
    }
    if (!m_exclusive->runAsOnlyUser([] {})) {
        m_refusal = Refusal::ThisProgram;
        return;
    }
    // A journal left by a program that died in mid-save belongs to the old file: the engine
    // plays it back at the first read, which must happen before a new file takes the name.
    if (QFileInfo::exists(path + QStringLiteral("-journal"))) {
        if (sqlite3 *handle = Database::openBare(path, password, true, nullptr)) {
            sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            sqlite3_close_v2(handle);
        }
    }
}

Alone::~Alone() = default;

QString partialName(const QString &target)
{
    return QStringLiteral("%1-%2.partial").arg(target).arg(QCoreApplication::applicationPid());
}

void removeLeftovers(const QString &folder, const QString &prefix, int olderThanSeconds)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-olderThanSeconds);
    const QFileInfoList found = QDir(folder).entryInfoList({QFileInfo(prefix).fileName() + QStringLiteral("*.partial")},
                                                          QDir::Files | QDir::Hidden);
    for (const QFileInfo &leftover : found)
        if (leftover.lastModified() <= before)
            QFile::remove(leftover.filePath());
}

bool writeCompactCopy(Database &db, const QString &target, Progress *progress)
{
    const auto pragma = [&db](const char *name) {
        return db.queryNative(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))).rows.value(0).value(0).toLongLong();
    };
    CopyWatch watch{progress, QFile::encodeName(target),
                    (pragma("page_count") - pragma("freelist_count")) * pragma("page_size"), {}};
    watch.since.start();
    db.setStopCheck([&watch] { return watchCopy(watch); });
    try {
        db.executeNative(QStringLiteral("VACUUM INTO ?"), {target});
    } catch (const DbError &) {
        db.setStopCheck({});
        QFile::remove(target);
        if (progress && progress->cancelled())
            return false;
        throw;
    }
    db.setStopCheck({});
    if (progress)
        progress->setFraction(1);
    return true;
}

void checkCopy(Database &db, const QString &path, bool full, const std::function<void()> &first)
{
    db.executeNative(QStringLiteral("ATTACH ? AS copy"), {path});
    QStringList problems;
    try {
        if (first)
            first();
        if (full) {
            for (const auto &row : db.queryNative(QStringLiteral("PRAGMA copy.integrity_check")).rows)
                problems << row.value(0).toString();
            problems.removeAll(QStringLiteral("ok"));
        } else {
            // The engine built the copy's structure itself from every row a moment ago; what
            // can still be wrong is a page the disk did not keep, which its authentication
            // code tells. It names only the pages that fail.
            db.queryNative(QStringLiteral("SELECT count(*) FROM copy.sqlite_master"));
            for (const auto &row : db.queryNative(QStringLiteral("PRAGMA copy.cipher_integrity_check")).rows)
                problems << row.value(0).toString();
        }
    } catch (const DbError &) {
        db.executeNative(QStringLiteral("DETACH copy"));
        throw;
    }
    db.executeNative(QStringLiteral("DETACH copy"));
    if (!problems.isEmpty())
        throw DbError(DbError::Code::Damaged, QStringLiteral("The copy %1 failed its check: %2")
                                                  .arg(path, problems.join(QStringLiteral("; "))));
}

QString copyFile(const QString &from, const QString &to, Progress *progress)
{
    QFile source(from);
    QFile copy(to);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read %1: %2").arg(from, source.errorString());
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QStringLiteral("Cannot write %1: %2").arg(to, copy.errorString());
    const auto failed = [&](const QString &why) {
        copy.close();
        QFile::remove(to);
        return why;
    };
    const qint64 size = source.size();
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0;;) {
        if (progress && progress->cancelled())
            return failed(QStringLiteral("Cancelled."));
        const qint64 got = source.read(chunk.data(), chunk.size());
        if (got < 0)
            return failed(QStringLiteral("Cannot read %1: %2").arg(from, source.errorString()));
        if (got == 0)
            break;
        if (copy.write(chunk.constData(), got) != got || !copy.flush())
            return failed(QStringLiteral("Cannot write %1: %2").arg(to, copy.errorString()));
        done += got;
        if (progress && size > 0)
            progress->setFraction(double(done) / double(size));
    }
    if (::fsync(copy.handle()) != 0)
        return failed(systemError(QStringLiteral("Cannot write to the disk"), to));
    return {};
}

QString syncFile(const QString &path)
{
    return syncPath(path, O_RDONLY);
}

QString syncFolder(const QString &folder)
{
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
}

QString putInPlace(const Alone &alone, const QString &fresh, const QString &target, const QString &keepOldAs)
{
    if (!alone.ok())
        return QStringLiteral("The database is not held by this program alone.");
    if (QFileInfo::exists(target + QStringLiteral("-journal")))
        return QStringLiteral("A change to %1 that a program left unfinished could not be undone; open the database "
                              "once, then try again.").arg(target);
    if (QString error = syncFile(fresh); !error.isEmpty())
        return error;
    QString error;
    const bool ran = alone.exclusive()->runAsOnlyUser([&] {
        const QByteArray old = QFile::encodeName(target);
        if (!keepOldAs.isEmpty() && ::link(old.constData(), QFile::encodeName(keepOldAs).constData()) != 0) {
            // A file system without hard links gets a copy, made before the old file goes.
            if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
                error = systemError(QStringLiteral("Cannot keep the old file as"), keepOldAs);
                return;
            }
            if (!(error = copyFile(target, keepOldAs, nullptr)).isEmpty())
                return;
        }
        if (::rename(QFile::encodeName(fresh).constData(), old.constData()) != 0)
            error = systemError(QStringLiteral("Cannot put the new file in place of"), target);
    });
    if (!ran)
        return QStringLiteral("A window of this program still has the database open.");
    if (!error.isEmpty())
        return error;
    // The new file is in place. Should the folder's new entry not reach the disk before the
    // power goes, the old file comes back whole under its name: still the old or the new.
    syncFolder(QFileInfo(target).absolutePath());
    return {};
}

} // namespace ll::copies
