/*
 * A loopback TCP proxy in front of the test server's Unix socket, with an optional TLS front for
 * clients. The constructor binds a port the kernel chooses and starts State::run on its own
 * thread. That loop polls the listener and both sockets of every Pipe, accepts connections and
 * copies bytes each way. The test thread's calls change the trigger, the refuse flag and frozen
 * marks under the same mutex the loop holds while it handles each poll result. A frozen pipe is no
 * longer polled but stays open until the proxy is destroyed. makeCertificates builds a certificate
 * authority and two signed certificates with the openssl command-line tool.
 */
#include "ServerProxy.h"

#include "Fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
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

// One relayed connection: the accepted client socket and the proxy's own connection to the server.
// Pipes are copied by value between vectors, and closePipe releases the sockets and TLS object
// once.
struct Pipe {
    int client = -1;
    int server = -1;
    SSL *tls = nullptr; // the client's side, when the proxy speaks TLS
    // Set only by freeze(); nothing clears it, and a frozen pipe is kept until the destructor.
    bool frozen = false;
};

QString socketFolder()
{
    // The socket folder is the `host` parameter of the test server's address.
    return QUrlQuery(QUrl(testServer()).query()).queryItemValue(QStringLiteral("host"));
}

int connectToServer()
{
    // Returns -1 when the socket cannot be made or the server does not accept the connection.
    const QByteArray path = QFile::encodeName(QDir(socketFolder()).filePath(QStringLiteral(".s.PGSQL.5432")));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where {};
    where.sun_family = AF_UNIX;
    // At most the buffer size less one byte is copied; the zeroed struct supplies the terminator.
    std::strncpy(where.sun_path, path.constData(), sizeof where.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char *data, qsizetype size)
{
    for (qsizetype sent = 0; sent < size;) {
        // MSG_NOSIGNAL makes a peer that has closed give an error here instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n = ::send(fd, data + sent, size_t(size - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Reads exactly `size` bytes, waiting at most a few seconds for them.
bool readExactly(int fd, char *data, int size)
{
    for (int got = 0; got < size;) {
        pollfd readable{fd, POLLIN, 0};
        // Each wait allows 5 seconds; bytes that keep trickling in can stretch the total beyond
        // that.
        if (::poll(&readable, 1, 5000) <= 0)
            return false;
        const ssize_t n = ::recv(fd, data + got, size_t(size - got), 0);
        if (n <= 0)
            return false;
        got += int(n);
    }
    return true;
}

QByteArray readClient(Pipe &p)
{
    char buffer[65536];
    // One read of up to 64 KiB. End of stream or an error gives an empty array, which fromClient
    // treats as a closed connection.
    const int got = p.tls ? SSL_read(p.tls, buffer, sizeof buffer) : int(::recv(p.client, buffer, sizeof buffer, 0));
    return got > 0 ? QByteArray(buffer, got) : QByteArray();
}

bool writeClient(Pipe &p, const QByteArray &data)
{
    if (!p.tls)
        return sendAll(p.client, data.constData(), data.size());
    // The whole buffer goes in one SSL_write; a short write counts as failure.
    return SSL_write(p.tls, data.constData(), int(data.size())) == int(data.size());
}

void closePipe(Pipe &p)
{
    if (p.tls) {
        SSL_shutdown(p.tls);
        SSL_free(p.tls);
    }
    ::close(p.client);
    ::close(p.server);
}

} // namespace

struct ServerProxy::State {
    int listener = -1;
    // The port the kernel chose, read back by getsockname.
    int port = 0;
    SSL_CTX *tls = nullptr;
    std::thread loop;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::vector<Pipe> pipes;
    // Empty means no freeze is armed; freeze() empties it, so one freezeOn freezes one connection.
    QByteArray trigger;
    bool triggerDelivered = false;
    bool refuse = false;
    // Counts freezes from both freezeOn and freezeOpenConnections.
    int frozen = 0;

    void run()
    {
        while (!stop) {
            // Entry 0 is the listener; pipe i owns entries 1+2i (client) and 2+2i (server). A
            // frozen pipe gets fd -1, which poll skips.
            std::vector<pollfd> watched{{listener, POLLIN, 0}};
            bool pending = false;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                for (const Pipe &p : pipes) {
                    // A frozen connection is read no more: its bytes stay where they are.
                    watched.push_back({p.frozen ? -1 : p.client, POLLIN, 0});
                    watched.push_back({p.frozen ? -1 : p.server, POLLIN, 0});
                    // TLS may already hold decrypted bytes the socket will not report, so poll
                    // must not wait when any pipe has some.
                    pending = pending || (!p.frozen && p.tls && SSL_pending(p.tls) > 0);
                }
            }
            // The 20 ms timeout bounds how soon `stop` and the test thread's changes take effect.
            // A failed poll simply starts another round.
            if (::poll(watched.data(), watched.size(), pending ? 0 : 20) < 0)
                continue;
            const std::lock_guard<std::mutex> lock(mutex);
            // The number of pipes when `watched` was built. Only this loop removes pipes, so those
            // indexes still match. Pipes accept() adds now have no entries yet.
            const size_t polled = (watched.size() - 1) / 2;
            if (watched[0].revents & POLLIN)
                accept();
            std::vector<Pipe> kept;
            for (size_t i = 0; i < pipes.size(); ++i) {
                Pipe &p = pipes[i];
                bool open = true;
                // With two pipes, `watched` has 5 entries and polled is 2; a third pipe accepted
                // this round has index 2 and is first read next round. A pipe frozen by the test
                // thread between the two locks is skipped here.
                if (i < polled && !p.frozen) {
                    // TLS may hold decrypted bytes the socket no longer shows.
                    if ((watched[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) || (p.tls && SSL_pending(p.tls) > 0))
                        open = fromClient(p);
                    // fromClient may just have frozen the pipe, so `frozen` is checked again
                    // before reading the server.
                    if (open && !p.frozen && (watched[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)))
                        open = fromServer(p);
                }
                if (open)
                    kept.push_back(p);
                else
                    closePipe(p);
            }
            // Closed pipes were released above; only the kept ones remain.
            pipes.swap(kept);
        }
    }

    void accept()
    {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        // While refusing, no server connection is made, so the new client is closed at once below.
        const int server = refuse ? -1 : connectToServer();
        Pipe p{client, server, nullptr, false};
        if (server < 0 || (tls && !startTls(p))) {
            closePipe(p);
            return;
        }
        pipes.push_back(p);
    }

    // A client first asks for encryption (SSLRequest); the server behind the proxy is told
    // nothing of it. A client that does not ask goes through as it is.
    bool startTls(Pipe &p)
    {
        char request[8];
        // A client of a TLS proxy that sends fewer than 8 bytes in time is dropped.
        if (!readExactly(p.client, request, 8))
            return false;
        static const char sslRequest[8] = {0, 0, 0, 8, 0x04, char(0xd2), 0x16, 0x2f};
        // Not a TLS request: the 8 bytes already read are the start of the client's first message,
        // so they go on to the server.
        if (std::memcmp(request, sslRequest, 8) != 0)
            return sendAll(p.server, request, 8);
        // The client gets the single byte S, then the TLS handshake runs on the same socket.
        if (!sendAll(p.client, "S", 1))
            return false;
        p.tls = SSL_new(tls);
        SSL_set_fd(p.tls, p.client);
        // SSL_accept must complete the handshake; any other result drops the connection.
        return SSL_accept(p.tls) == 1;
    }

    bool fromClient(Pipe &p)
    {
        const QByteArray chunk = readClient(p);
        if (chunk.isEmpty())
            return false;
        // The trigger is searched within this one chunk only, as read.
        const bool hit = !trigger.isEmpty() && chunk.contains(trigger);
        // The chunk holding the trigger is dropped, so the server sees neither that message nor
        // anything after it.
        if (hit && !triggerDelivered) {
            freeze(p);
            return true;
        }
        if (!sendAll(p.server, chunk.constData(), chunk.size()))
            return false;
        // With `delivered`, the chunk reaches the server first; the server's answer then stays
        // unread in the server socket.
        if (hit)
            freeze(p);
        return true;
    }

    bool fromServer(Pipe &p)
    {
        char buffer[65536];
        const ssize_t got = ::recv(p.server, buffer, sizeof buffer, 0);
        // If the server closes or writing to the client fails, the whole pipe is closed.
        return got > 0 && writeClient(p, QByteArray(buffer, int(got)));
    }

    void freeze(Pipe &p)
    {
        p.frozen = true;
        trigger.clear();
        ++frozen;
    }
};

ServerProxy::ServerProxy(const QString &certificate, const QString &key) : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    if (!certificate.isEmpty()) {
        // Any failure to load the certificate or key is fatal for the test process.
        s.tls = SSL_CTX_new(TLS_server_method());
        if (!s.tls || SSL_CTX_use_certificate_chain_file(s.tls, QFile::encodeName(certificate).constData()) != 1
            || SSL_CTX_use_PrivateKey_file(s.tls, QFile::encodeName(key).constData(), SSL_FILETYPE_PEM) != 1)
            qFatal("the test proxy cannot use its certificate: %s", ERR_error_string(ERR_get_error(), nullptr));
    }
    // The zeroed address leaves port 0, so bind takes a free port on the loopback address.
    s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
        || ::listen(s.listener, 64) != 0 || ::getsockname(s.listener, reinterpret_cast<sockaddr *>(&where), &size) != 0)
        qFatal("the test proxy cannot listen: %s", std::strerror(errno));
    // The kernel's chosen port, from getsockname.
    s.port = ntohs(where.sin_port);
    // `s` lives in the heap-held State, so the reference stays valid until the destructor joins
    // the thread.
    s.loop = std::thread([&s] { s.run(); });
}

ServerProxy::~ServerProxy()
{
    // The loop sees `stop` within one poll timeout.
    m_state->stop = true;
    m_state->loop.join();
    // After the join no other thread touches the pipes, so frozen ones are closed here without the
    // lock.
    for (Pipe &p : m_state->pipes)
        closePipe(p);
    ::close(m_state->listener);
    SSL_CTX_free(m_state->tls);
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
    // Frozen under the loop's mutex. The loop checks `frozen` again after it takes the lock, so
    // these pipes are not read in the current round.
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    for (Pipe &p : m_state->pipes)
        if (!p.frozen)
            m_state->freeze(p);
}

void ServerProxy::freezeOn(const QByteArray &text, bool delivered)
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    // Replaces any trigger not yet hit; an empty text disarms it.
    m_state->trigger = text;
    m_state->triggerDelivered = delivered;
}

void ServerProxy::refuseNewConnections(bool refuse)
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    // Connections already open are not affected.
    m_state->refuse = refuse;
}

int ServerProxy::frozen() const
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->frozen;
}

Certificates makeCertificates(const QString &folder)
{
    Certificates c;
    const QDir dir(folder);
    c.authority = dir.filePath(QStringLiteral("ca.crt"));
    // The tool runs in the folder, so every relative file name it reads or writes lands there.
    // Failure is fatal and shows the tool's merged output.
    const auto openssl = [&dir](const QStringList &args) {
        QProcess tool;
        tool.setWorkingDirectory(dir.path());
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("openssl"), args);
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            qFatal("openssl %s: %s", qPrintable(args.join(' ')), tool.readAll().constData());
    };
    // EC keys on the named curve, written without a passphrase.
    const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // A self-signed authority that signs both certificates below.
    openssl(QStringList{"req", "-x509"} + ecKey + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
                                                             "-subj", "/CN=Ledgerline test authority"});
    // One certificate for the name the tests connect to, one for another name.
    for (const auto &[name, alt] : {std::pair<QString, QString>{"server", "IP:127.0.0.1"},
                                    std::pair<QString, QString>{"impostor", "DNS:elsewhere.example"}}) {
        openssl(QStringList{"req"} + ecKey + QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                                                         "/CN=" + alt.section(':', 1)});
        QFile extensions(dir.filePath(name + ".ext"));
        if (!extensions.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(extensions.fileName()));
        extensions.write(("subjectAltName=" + alt + "\n").toUtf8());
        extensions.close();
        // -CAcreateserial makes the serial file in the folder on the first signing.
        openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                 name + ".crt", "-days", "2", "-extfile", name + ".ext"});
    }
    c.serverCertificate = dir.filePath(QStringLiteral("server.crt"));
    c.serverKey = dir.filePath(QStringLiteral("server.key"));
    c.impostorCertificate = dir.filePath(QStringLiteral("impostor.crt"));
    c.impostorKey = dir.filePath(QStringLiteral("impostor.key"));
    return c;
}

} // namespace ll::test
