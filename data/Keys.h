#pragma once

#include "Database.h"

#include <QString>

#include <memory>
#include <optional>

namespace ll::keys {

// What a user answered when asked for a database's password.
struct Answer {
    QString password;
    bool remember = false; // keep it in this computer's keyring
};

// Asks the user for a password when no configured one opens a database: windows through the
// dialog service, the command-line tool on its terminal.
class Asker {
public:
    virtual ~Asker() = default;
    // `again` after an answer that did not open it; nullopt when the user cancelled.
    virtual std::optional<Answer> ask(const QString &location, bool again) = 0;
    // A remembered answer opened the database but the keyring could not keep it; `why` never
    // holds the password.
    virtual void notKept(const QString &why) = 0;
};

// Opens the database at `location` with the first key that opens it. For a file: the key this
// session derived for it, then the keyring entry for the location, the user's DbPassword
// setting and the defaults file, each derived once and kept in memory for the session's later
// connections. For a server: what libpq finds itself (the address, ~/.pgpass, a service file),
// then the password this session was given for it, then the keyring. When none opens it and
// `asker` is given, the user is asked until an answer opens it or they cancel; a cancel ends
// as a wrong password. With nothing configured for a file, nothing is asked (NoPassword).
std::shared_ptr<Database> open(const QString &location, OpenError *error = nullptr, QString *message = nullptr,
                               Asker *asker = nullptr, const OpenOptions &options = OpenOptions());

// A key that opens the file at `location` (the session's derived one), resolved as open()
// does when the session has none yet; empty, with the reason in `error` and `message`, when
// none does. A server needs none: empty, with no error.
QString keyFor(const QString &location, Asker *asker = nullptr, OpenError *error = nullptr,
               QString *message = nullptr);

// True when a key for the file at `location` is configured: in the user's settings, the
// defaults file or the keyring. A server keeps its credentials elsewhere: always true.
bool configuredFor(const QString &location);

// Forgets every key and server password this session holds; the location changed.
void forget();

// The file at `location` now opens with `password` (its password was changed): the session
// keeps its derived key, and the keyring keeps the password. False, with `why`, when the
// keyring could not keep it.
bool adopt(const QString &location, const QString &password, QString *why = nullptr);

} // namespace ll::keys
