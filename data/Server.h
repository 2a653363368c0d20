#pragma once

#include <QString>

namespace ll::server {

// The location names a database server (postgresql:// or postgres://) instead of a file.
bool isAddress(const QString &location);
// The address with any password taken out, for messages, titles and logs.
QString withoutPassword(const QString &address);
// The server at the address answers (it may still refuse the user or the database).
bool answers(const QString &address);

} // namespace ll::server
