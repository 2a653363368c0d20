#include "Presence.h"

#include "Libpq.h"
#include "Server.h"
#include "Value.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ll::presence {

namespace {

// The advisory lock every Ledgerline program holds on a server database ("LedgerLn").
constexpr long long kServerLock = 0x4C65646765724C6ELL;

// One database this process has open. POSIX locks belong to the process and closing any
// handle on a file drops all of them, so each side file is opened once per process and
// shared by every connection to its database.
struct Entry {
    int fd = -1;           // the side file; -1 on a server, or a file left unmarked
    bool writable = false; // only a writable handle can take the exclusive lock
    PGconn *pg = nullptr;  // the connection that holds a server's lock
    int users = 0;
};

QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, Entry> &registry()
{
    static QHash<QString, Entry> entries;
    return entries;
}

bool setFileLock(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    int rc;
    do
        rc = ::fcntl(fd, F_SETLK, &lock);
    while (rc == -1 && errno == EINTR);
    return rc == 0;
}

// True when the server answered the lock function with true; a server that does not answer
// within the program's bound holds no lock for anyone.
bool serverLock(PGconn *pg, const char *function)
{
    const QByteArray sql = QByteArray("SELECT ") + function + "(" + QByteArray::number(kServerLock) + ")";
    if (!pq().PQsendQuery(pg, sql.constData()) || server::awaitAnswer(pg, server::answerBoundMs()) != server::Answer::Ready)
        return false;
    PGresult *result = pq().PQgetResult(pg);
    const bool taken = result && pq().PQresultStatus(result) == PGRES_TUPLES_OK && pq().PQntuples(result) == 1
        && pq().PQgetvalue(result, 0, 0)[0] == 't';
    pq().PQclear(result);
    while (PGresult *rest = pq().PQgetResult(pg))
        pq().PQclear(rest);
    return taken;
}

QString keyOf(const QString &location)
{
    if (server::isAddress(location))
        return location.trimmed();
    const QFileInfo info(location);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

[[noreturn]] void heldByAnother()
{
    throw DbError(DbError::Code::Busy, QStringLiteral("Another user has the database to themselves for maintenance. "
                                                      "Try again in a moment."));
}

// Waits, a little at a time, until `take` succeeds or the wait is over.
template<typename Take>
bool takeWithin(int waitMs, Take take)
{
    const QDeadlineTimer deadline(qMax(0, waitMs));
    for (;;) {
        if (take())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(quint64(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

void joinFile(const QString &key, Entry *entry, int waitMs)
{
    const QByteArray side = QFile::encodeName(sideFile(key));
    int fd = ::open(side.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    entry->writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(side.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A folder this user may only read: nothing of theirs can be lost to another's
        // maintenance, so the file opens unmarked.
        if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT)
            return;
        throw DbError(DbError::Code::Failed, QStringLiteral("The file %1 beside the database could not be opened: %2")
                                                 .arg(QFile::decodeName(side), QString::fromLocal8Bit(strerror(errno))));
    }
    const bool taken = takeWithin(waitMs, [fd] {
        if (setFileLock(fd, F_RDLCK))
            return true;
        // A file system without locks marks nothing; the engine's own locks say the same there.
        return errno == ENOLCK || errno == EOPNOTSUPP;
    });
    if (!taken) {
        ::close(fd);
        heldByAnother();
    }
    entry->fd = fd;
}

void joinServer(const QString &key, Entry *entry, int waitMs)
{
    PGconn *pg = server::connect(key);
    if (!pg || pq().PQstatus(pg) != CONNECTION_OK) {
        if (pg)
            pq().PQfinish(pg);
        // libpq's own words may repeat the address, password and all.
        throw DbError(DbError::Code::Failed, QStringLiteral("The database server %1 refused a second connection.")
                                                 .arg(server::withoutPassword(key)));
    }
    if (!takeWithin(waitMs, [pg] { return serverLock(pg, "pg_try_advisory_lock_shared"); })) {
        pq().PQfinish(pg);
        heldByAnother();
    }
    entry->pg = pg;
}

} // namespace

QString sideFile(const QString &databasePath)
{
    return databasePath + QStringLiteral("-presence");
}

std::unique_ptr<Mark> join(const QString &location, int waitMs)
{
    const QString key = keyOf(location);
    // Held throughout: two threads must never open the same side file twice.
    const QMutexLocker locker(&registryMutex());
    auto found = registry().find(key);
    if (found == registry().end()) {
        Entry entry;
        if (server::isAddress(key))
            joinServer(key, &entry, waitMs);
        else
            joinFile(key, &entry, waitMs);
        found = registry().insert(key, entry);
    }
    ++found->users;
    return std::make_unique<Mark>(key);
}

Mark::~Mark()
{
    const QMutexLocker locker(&registryMutex());
    const auto found = registry().find(m_key);
    if (found == registry().end() || --found->users > 0)
        return;
    if (found->fd >= 0)
        ::close(found->fd); // the lock goes with the last handle
    pq().PQfinish(found->pg);
    registry().erase(found);
}

Exclusive::Exclusive(const Mark *mark)
{
    if (!mark)
        return;
    m_key = mark->m_key;
    const QMutexLocker locker(&registryMutex());
    const auto found = registry().find(m_key);
    if (found == registry().end())
        return;
    if (found->pg)
        m_held = serverLock(found->pg, "pg_try_advisory_lock");
    else if (found->fd >= 0 && found->writable)
        m_held = setFileLock(found->fd, F_WRLCK); // this process's own shared lock converts
}

bool Exclusive::runAsOnlyUser(const std::function<void()> &step) const
{
    if (!m_held)
        return false;
    const QMutexLocker locker(&registryMutex());
    const auto found = registry().constFind(m_key);
    if (found == registry().constEnd() || found->users != 1)
        return false;
    step();
    return true;
}

Exclusive::~Exclusive()
{
    if (!m_held)
        return;
    const QMutexLocker locker(&registryMutex());
    const auto found = registry().find(m_key);
    if (found == registry().end())
        return;
    if (found->pg)
        serverLock(found->pg, "pg_advisory_unlock");
    else
        setFileLock(found->fd, F_RDLCK);
}

} // namespace ll::presence
