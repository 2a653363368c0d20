#pragma once

#include <QString>

namespace ll::keyring {

// The desktop's keyring (the Secret Service, through QtKeychain): where a workgroup's own
// database password is kept on this computer, one entry per database location. Every call
// waits a bounded time, so a keyring that does not answer (no session bus, a lock prompt
// nobody can see) counts as unavailable and never holds up a window for long.
enum class Status { Found, Absent, Unavailable };

struct Entry {
    Status status = Status::Unavailable;
    QString secret;
};

// The name of a location's entry: a file by its canonical path, a server by its address
// without any password.
QString entryName(const QString &location);

Entry read(const QString &location);
// Keeps `secret` for the location in place of what was there. False when the keyring refused
// or did not answer; `why` then says so, in words that never hold the secret.
bool store(const QString &location, const QString &secret, QString *why = nullptr);
// True when the location has no entry afterwards.
bool remove(const QString &location);

// How long one call waits for the keyring, in milliseconds.
int timeoutMs();
void setTimeoutMs(int ms);

} // namespace ll::keyring
