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
    ServerProxy();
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

} // namespace ll::test
