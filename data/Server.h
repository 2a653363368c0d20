#pragma once

#include <QString>

struct pg_conn;

namespace ll::server {

// The location names a database server instead of a file: a postgresql:// (or postgres://)
// address, or libpq's keyword=value form ("host=db.example dbname=jobs").
bool isAddress(const QString &location);
// The address with whatever is, or may be, a password left out, for messages, titles and
// logs. Read by libpq's own parser, so what is shown is what libpq would connect to; an
// address it cannot read shows only its scheme.
QString withoutPassword(const QString &address);
// A file path as it is, a server address without its password.
QString shownLocation(const QString &location);
// Why the program will not connect to the address, in its own words (never libpq's, which
// may repeat a password): it cannot be read, or a password is written into it (the
// password belongs in ~/.pgpass or a service file, never in a setting or a command line).
// Empty when the address can be used.
QString unusable(const QString &address);
// The server at the address answers (it may still refuse the user or the database).
bool answers(const QString &address);
// A new connection to a usable address with the program's connection settings for what the
// address leaves out: a bounded wait to connect, keepalives and a TCP timeout so that a
// server that vanishes is noticed within about half a minute, and, for a server reached over
// the network, sslmode=verify-full. The caller checks its status and finishes it. Null only
// when out of memory or the address is unusable.
pg_conn *connect(const QString &address, int connectTimeoutSeconds = 10);
// Why a connection made by connect() failed, in plain words for the user; `answered` is
// false when no server answers at the address at all.
QString connectFailure(const QString &address, pg_conn *conn, bool *answered = nullptr);
// Empty for a connection on this computer (a socket) or one that is encrypted and whose
// server proved its identity; else what the user should know about it.
QString securityNotice(pg_conn *conn);

enum class Answer { Ready, Silent, Broken };
// Waits until the whole answer to what was sent on `conn` is in (Ready), the connection
// breaks, or the server stays silent for `silenceMs`.
Answer awaitAnswer(pg_conn *conn, int silenceMs);

// How long a statement may go without any answer from the server before the program asks
// the server to cancel it (a server that ignores that too is taken as lost). Tests shorten it.
int answerBoundMs();
void setAnswerBoundMs(int ms);

// The password this session was given for the server at `address` (typed by the user or read
// from the keyring), supplied to every later connection to it when the address holds none.
// Memory only; an empty one takes it back.
void setSessionPassword(const QString &address, const QString &password);
QString sessionPassword(const QString &address);
void forgetSessionPasswords();

} // namespace ll::server
