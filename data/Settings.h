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
// True when "Locn" holds a value, even an empty one or one naming a file that is gone: only
// a user who never chose a database may be given a new one.
bool hasDatabaseLocation();
void setDatabaseLocation(const QString &path);
// Empty when no password is configured anywhere; an empty value of the user's own does not
// hide the default, since no file is ever made or opened without encryption.
QString databasePassword();
// True when `location` is a file and no password is configured to open it. A server takes
// the credentials of its address, service file or ~/.pgpass instead.
bool lacksPasswordFor(const QString &location);

// Other values of the "Startup" section of the "Tallybook" application (BackupDir...).
QString startupValue(const QString &key);
void setStartupValue(const QString &key, const QString &value);

// Reads the defaults from `path` instead of the file beside the program; an empty path goes
// back to that file. Lets a test run as a program installed without its defaults file.
void useDefaultsFile(const QString &path);
} // namespace settings

} // namespace ll
