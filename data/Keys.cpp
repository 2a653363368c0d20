/*
 * Works out the key or password that opens a database location and keeps it for the rest of the
 * session. Per-location state sits in g_sessions, keyed by the keyring entry name and guarded by
 * g_mutex: the keyring's answer, asked once, and the key that last opened a file. A file is tried
 * with the session key, then the keyring secret and the configured passwords, and finally with the
 * asker's answers. A server is first opened with no password, then through
 * server::setSessionPassword with the keyring secret and the answers. forget() clears everything,
 * and adopt() puts in place the key for a changed password.
 */
#include "Keys.h"

#include "Keyring.h"
#include "Server.h"
#include "Settings.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

namespace ll::keys {

namespace {

// What this session knows of one location, by its keyring entry name. The derived key lives
// here only, in memory, until the location changes or the program ends.
struct Session {
    // Tells "not asked yet" apart from an Unavailable answer, so an unavailable keyring is also
    // remembered and not asked again this session.
    bool keyringRead = false;
    keyring::Entry keyring;
    QString key; // the derived key that opened the file
};

QMutex g_mutex;
QHash<QString, Session> g_sessions;

// The keyring is asked once a session per location: a keyring that is slow or locked costs
// its wait once, not at every window.
keyring::Entry keyringEntry(const QString &location)
{
    // The lock is let go during keyring::read, so a slow keyring holds up no other location. Two
    // callers may both read the same entry, and the later one's result is what stays.
    const QString name = keyring::entryName(location);
    {
        const QMutexLocker locker(&g_mutex);
        const auto found = g_sessions.constFind(name);
        if (found != g_sessions.constEnd() && found->keyringRead)
            return found->keyring;
    }
    const keyring::Entry entry = keyring::read(location);
    const QMutexLocker locker(&g_mutex);
    Session &session = g_sessions[name];
    session.keyringRead = true;
    session.keyring = entry;
    return entry;
}

// nullopt clears keyringRead, so the next keyringEntry() asks the keyring again rather than
// trusting a stale cached answer.
void keepKeyringEntry(const QString &location, const std::optional<keyring::Entry> &entry)
{
    const QMutexLocker locker(&g_mutex);
    Session &session = g_sessions[keyring::entryName(location)];
    session.keyringRead = entry.has_value();
    session.keyring = entry.value_or(keyring::Entry());
}

QString sessionKey(const QString &location)
{
    const QMutexLocker locker(&g_mutex);
    return g_sessions.value(keyring::entryName(location)).key;
}

void keepKey(const QString &location, const QString &key)
{
    const QMutexLocker locker(&g_mutex);
    g_sessions[keyring::entryName(location)].key = key;
}

// The key is cleared only if it is still the one that failed. A newer key kept by another call in
// the meantime survives.
void dropKey(const QString &location, const QString &key)
{
    const QMutexLocker locker(&g_mutex);
    const auto found = g_sessions.find(keyring::entryName(location));
    if (found != g_sessions.end() && found->key == key)
        found->key.clear();
}

// After a successful store the cache holds the password as Found, so later opens in this session
// use it without reading the keyring again. A failure goes to the asker, with a reason that holds
// no secret.
void remember(const QString &location, const QString &password, Asker *asker)
{
    QString why;
    if (keyring::store(location, password, &why))
        keepKeyringEntry(location, keyring::Entry{keyring::Status::Found, password});
    else
        asker->notKept(why);
}

// The password's derived key opens the file, and is what the session keeps; a file whose salt
// cannot be read is left to the engine, which tells why it does not open.
std::shared_ptr<Database> openFileWith(const QString &location, const QString &password, QString *key,
                                       OpenError *error, QString *message, const OpenOptions &options)
{
    // deriveKey gives an empty result when the salt can't be read. The password itself is then
    // passed as the key, so the engine reports why the file does not open.
    const QByteArray derived = Database::deriveKey(location, password);
    *key = derived.isEmpty() ? password : QString::fromLatin1(derived);
    return Database::open(location, *key, error, message, options);
}

std::shared_ptr<Database> openFile(const QString &location, OpenError *error, QString *message, Asker *asker,
                                   const OpenOptions &options)
{
    // The session key comes first. Any error other than WrongPassword (a missing file, for one) is
    // returned as it is, since another password would not help.
    const QString known = sessionKey(location);
    if (!known.isEmpty()) {
        auto db = Database::open(location, known, error, message, options);
        if (db || *error != OpenError::WrongPassword)
            return db;
        dropKey(location, known); // another user changed the password meanwhile
    }
    QStringList candidates;
    const keyring::Entry stored = keyringEntry(location);
    // The keyring secret comes first, then the settings passwords, with duplicates skipped so each
    // is derived and tried once. For example, keyring "a" and settings ["a","b"] give candidates
    // ["a","b"].
    if (stored.status == keyring::Status::Found && !stored.secret.isEmpty())
        candidates << stored.secret;
    for (const QString &password : settings::databasePasswords())
        if (!candidates.contains(password))
            candidates << password;
    // NoPassword is reported without calling the asker, even when one is given.
    if (candidates.isEmpty()) {
        *error = OpenError::NoPassword;
        *message = Database::noPasswordText();
        return nullptr;
    }
    for (const QString &password : std::as_const(candidates)) {
        QString key;
        auto db = openFileWith(location, password, &key, error, message, options);
        if (db)
            keepKey(location, key);
        if (db || *error != OpenError::WrongPassword)
            return db;
    }
    if (!asker)
        return nullptr;
    // `again` is false for the first prompt and true after each answer that did not open the file.
    for (bool again = false;; again = true) {
        const std::optional<Answer> answer = asker->ask(location, again);
        // *error still holds WrongPassword from the last attempt.
        if (!answer)
            return nullptr; // the wrong password stays the reason
        QString key;
        auto db = openFileWith(location, answer->password, &key, error, message, options);
        if (db) {
            keepKey(location, key);
            // A password is offered to the keyring only once it has opened the file.
            if (answer->remember)
                remember(location, answer->password, asker);
        }
        if (db || *error != OpenError::WrongPassword)
            return db;
    }
}

std::shared_ptr<Database> openServer(const QString &location, OpenError *error, QString *message, Asker *asker,
                                     const OpenOptions &options)
{
    // An empty password lets libpq use what it finds itself.
    auto db = Database::open(location, QString(), error, message, options);
    if (db || *error != OpenError::WrongPassword)
        return db;
    const keyring::Entry stored = keyringEntry(location);
    // The keyring secret is skipped when it equals the session password, which has just failed.
    if (stored.status == keyring::Status::Found && !stored.secret.isEmpty()
        && stored.secret != server::sessionPassword(location)) {
        server::setSessionPassword(location, stored.secret);
        db = Database::open(location, QString(), error, message, options);
        if (db || *error != OpenError::WrongPassword)
            return db;
    }
    // The failed session password is cleared so later connections don't retry it.
    server::setSessionPassword(location, QString());
    if (!asker)
        return nullptr;
    for (bool again = false;; again = true) {
        const std::optional<Answer> answer = asker->ask(location, again);
        if (!answer)
            return nullptr;
        server::setSessionPassword(location, answer->password);
        db = Database::open(location, QString(), error, message, options);
        if (db && answer->remember)
            remember(location, answer->password, asker);
        if (db || *error != OpenError::WrongPassword)
            return db;
        // The password is cleared after each wrong answer, so a cancel leaves none set for this
        // location.
        server::setSessionPassword(location, QString());
    }
}

} // namespace

std::shared_ptr<Database> open(const QString &location, OpenError *error, QString *message, Asker *asker,
                               const OpenOptions &options)
{
    OpenError localError = OpenError::None;
    QString localMessage;
    OpenError *e = error ? error : &localError;
    QString *m = message ? message : &localMessage;
    *e = OpenError::None;
    return server::isAddress(location) ? openServer(location, e, m, asker, options)
                                       : openFile(location, e, m, asker, options);
}

QString keyFor(const QString &location, Asker *asker, OpenError *error, QString *message)
{
    if (error)
        *error = OpenError::None;
    if (server::isAddress(location))
        return {};
    const QString known = sessionKey(location);
    if (!known.isEmpty())
        return known;
    // open() runs the full resolution, the asker included, and then drops the database. A file
    // that opens leaves its key in the session, which is read back below.
    if (!open(location, error, message, asker))
        return {};
    return sessionKey(location);
}

bool configuredFor(const QString &location)
{
    // Configured passwords count for every file, whether or not any of them opens it.
    if (server::isAddress(location) || !settings::databasePasswords().isEmpty())
        return true;
    if (location.isEmpty())
        return false;
    if (!sessionKey(location).isEmpty())
        return true;
    // This can wait once on the keyring. The answer is cached for later calls.
    const keyring::Entry stored = keyringEntry(location);
    return stored.status == keyring::Status::Found && !stored.secret.isEmpty();
}

void forget()
{
    {
        // The lock ends before the server passwords are cleared.
        const QMutexLocker locker(&g_mutex);
        g_sessions.clear();
    }
    server::forgetSessionPasswords();
}

bool adopt(const QString &location, const QString &password, QString *why)
{
    // The new key is kept before the keyring is tried, so this session opens the file even if the
    // keyring refuses.
    const QByteArray derived = Database::deriveKey(location, password);
    keepKey(location, derived.isEmpty() ? password : QString::fromLatin1(derived));
    QString reason;
    const bool kept = keyring::store(location, password, &reason);
    // A keyring that refused still holds the old password, if any: it is read again.
    keepKeyringEntry(location, kept ? std::optional(keyring::Entry{keyring::Status::Found, password}) : std::nullopt);
    if (!kept && why)
        *why = reason;
    return kept;
}

} // namespace ll::keys
