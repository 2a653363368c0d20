#pragma once

#include <QString>

struct pg_conn;

namespace ll::server {

// The location names a database server (postgresql:// or postgres://) instead of a file.
bool isAddress(const QString &location);
// The address with any password taken out, for messages, titles and logs.
QString withoutPassword(const QString &address);
// The server at the address answers (it may still refuse the user or the database).
bool answers(const QString &address);
// A new connection to the address with the program's connection settings; the caller checks
// its status and finishes it. Null only when out of memory.
pg_conn *connect(const QString &address);

// The password this session was given for the server at `address` (typed by the user or read
// from the keyring), supplied to every later connection to it when the address holds none.
// Memory only; an empty one takes it back.
void setSessionPassword(const QString &address, const QString &password);
QString sessionPassword(const QString &address);
void forgetSessionPasswords();

} // namespace ll::server
