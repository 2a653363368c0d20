#pragma once

#include <QString>

namespace ll {

// The per-user settings store: application -> settings file, section -> group.
// Values a user has not set fall back to the defaults file installed beside the program
// (where the database password's default lives), then to `def`.
namespace settings {
QString read(const QString &application, const QString &section, const QString &key,
             const QString &def = {});
void write(const QString &application, const QString &section, const QString &key,
           const QString &value);

// The database location ("Locn") and password of the "Tallybook" application.
QString databaseLocation();
void setDatabaseLocation(const QString &path);
QString databasePassword();
} // namespace settings

} // namespace ll
