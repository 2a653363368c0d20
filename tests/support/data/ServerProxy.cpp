#include "ServerProxy.h"

#include "Fixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace ll::test {

namespace {

struct Pipe {
    int client = -1;
    int server = -1;
    bool frozen = false;
};

QString socketFolder()
{
    return QUrlQuery(QUrl(testServer()).query()).queryItemValue(QStringLiteral("host"));
}

int connectToServer()
{
    const QByteArray path = QFile::encodeName(QDir(socketFolder()).filePath(QStringLiteral(".s.PGSQL.5432")));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where {};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, path.constData(), sizeof where.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Forwards what one side sent to the other; false when either side has closed.
bool forward(int from, int to)
{
    char buffer[65536];
    const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

struct ServerProxy::State {
    int listener = -1;
    int port = 0;
    std::thread loop;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::vector<Pipe> pipes;
    QByteArray trigger;
    bool triggerDelivered = false;
    bool refuse = false;
    int frozen = 0;

    void run()
    {
        while (!stop) {
            std::vector<pollfd> watched{{listener, POLLIN, 0}};
            {
                const std::lock_guard<std::mutex> lock(mutex);
                for (const Pipe &p : pipes) {
                    // A frozen connection is read no more: its bytes stay where they are.
                    watched.push_back({p.frozen ? -1 : p.client, POLLIN, 0});
                    watched.push_back({p.frozen ? -1 : p.server, POLLIN, 0});
                }
            }
            if (::poll(watched.data(), watched.size(), 20) <= 0)
                continue;
            const std::lock_guard<std::mutex> lock(mutex);
            const size_t polled = (watched.size() - 1) / 2;
            if (watched[0].revents & POLLIN)
                accept();
            std::vector<Pipe> kept;
            for (size_t i = 0; i < pipes.size(); ++i) {
                Pipe &p = pipes[i];
                bool open = true;
                if (i < polled && !p.frozen) {
                    if (watched[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))
                        open = fromClient(p);
                    if (open && !p.frozen && (watched[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)))
                        open = forward(p.server, p.client);
                }
                if (open) {
                    kept.push_back(p);
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            pipes.swap(kept);
        }
    }

    void accept()
    {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = refuse ? -1 : connectToServer();
        if (server < 0) {
            ::close(client);
            return;
        }
        pipes.push_back({client, server, false});
    }

    bool fromClient(Pipe &p)
    {
        if (trigger.isEmpty())
            return forward(p.client, p.server);
        char buffer[65536];
        const ssize_t got = ::recv(p.client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        const QByteArray chunk(buffer, int(got));
        const bool hit = chunk.contains(trigger);
        if (hit && !triggerDelivered) {
            freeze(p);
            return true;
        }
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = ::send(p.server, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        if (hit)
            freeze(p);
        return true;
    }

    void freeze(Pipe &p)
    {
        p.frozen = true;
        trigger.clear();
        ++frozen;
    }
};

ServerProxy::ServerProxy() : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
        || ::listen(s.listener, 64) != 0 || ::getsockname(s.listener, reinterpret_cast<sockaddr *>(&where), &size) != 0)
        qFatal("the test proxy cannot listen: %s", std::strerror(errno));
    s.port = ntohs(where.sin_port);
    s.loop = std::thread([&s] { s.run(); });
}

ServerProxy::~ServerProxy()
{
    m_state->stop = true;
    m_state->loop.join();
    for (const Pipe &p : m_state->pipes) {
        ::close(p.client);
        ::close(p.server);
    }
    ::close(m_state->listener);
}

QString ServerProxy::address(const QString &direct, const QString &extra) const
{
    const QUrl url(direct);
    QUrlQuery query(url.query());
    query.removeAllQueryItems(QStringLiteral("host"));
    QString out = QStringLiteral("postgresql://127.0.0.1:%1%2").arg(m_state->port).arg(url.path());
    QStringList parameters;
    if (!query.isEmpty())
        parameters << query.toString();
    if (!extra.isEmpty())
        parameters << extra;
    if (!parameters.isEmpty())
        out += QLatin1Char('?') + parameters.join(QLatin1Char('&'));
    return out;
}

void ServerProxy::freezeOpenConnections()
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    for (Pipe &p : m_state->pipes)
        if (!p.frozen)
            m_state->freeze(p);
}

void ServerProxy::freezeOn(const QByteArray &text, bool delivered)
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->trigger = text;
    m_state->triggerDelivered = delivered;
}

void ServerProxy::refuseNewConnections(bool refuse)
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->refuse = refuse;
}

int ServerProxy::frozen() const
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->frozen;
}

} // namespace ll::test
