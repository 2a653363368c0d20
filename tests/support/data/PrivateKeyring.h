#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace ll::test {

// A desktop keyring of the test's own: a private session bus and a gnome-keyring-daemon whose
// login keyring, in a temporary folder, is unlocked with a test password. Once made, every
// keyring call of this process (and of the programs it starts) reaches it alone; no test
// touches the user's own keyring.
//
// The bus lives as long as the test process, since the desktop libraries end a process
// whose session bus goes away, and it starts no service by itself. The keyring can be
// locked and its daemon stopped (the keyring is unavailable); a process does not take up
// a keyring daemon started again, so these are for a test's last steps.
class PrivateKeyring final {
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // Empty when the keyring is up; otherwise why it could not be made.
    QString error() const { return m_error; }

    void stop();
    // Locks the login keyring, as a screen lock or a timeout does.
    bool lock();

private:
    bool start();
    QString m_error;
    std::unique_ptr<QProcess> m_daemon;
};

} // namespace ll::test
