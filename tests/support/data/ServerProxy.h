#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace ll::test {

// A network between the program and the test server: a TCP port on the loopback that
// forwards every connection to the server's socket, and that can stop forwarding the way a
// server or a VPN that vanishes does (the program's side stays connected, and nothing more
// comes back). Only a connection made over TCP exercises what the program sets for one.
class ServerProxy final {
public:
    // With a certificate and its key the proxy answers a client's request for TLS itself, as a
    // server set up for it does; the test server behind it is reached without.
    explicit ServerProxy(const QString &certificate = {}, const QString &key = {});
    ~ServerProxy();
    ServerProxy(const ServerProxy &) = delete;
    ServerProxy &operator=(const ServerProxy &) = delete;

    // The address, through this proxy, of the test server database named in `direct` (an
    // address of the test server), with `extra` parameters (e.g. "sslmode=disable").
    QString address(const QString &direct, const QString &extra = QStringLiteral("sslmode=disable")) const;

    // Every connection open now stops forwarding, both ways; later ones go through.
    void freezeOpenConnections();
    // The next connection to send `text` stops forwarding: before that message reaches the
    // server, or, with `delivered`, once it has, holding back the server's answer.
    void freezeOn(const QByteArray &text, bool delivered);
    // New connections are closed at once, as by a server that went away.
    void refuseNewConnections(bool refuse);
    // How many connections stopped forwarding so far.
    int frozen() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A certificate authority of the test's own and two certificates it signed: one for
// 127.0.0.1, where the proxy listens, and one for another name.
struct Certificates {
    QString authority;
    QString serverCertificate, serverKey;
    QString impostorCertificate, impostorKey;
};
// Made with the openssl tool in `folder`; valid for two days.
Certificates makeCertificates(const QString &folder);

} // namespace ll::test
