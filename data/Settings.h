#pragma once

#include <QString>
#include <QStringList>

namespace ll {

// The per-user settings store: application -> settings file, section -> group.
// Values a user has not set fall back to the defaults file (where the database password's
// default lives), then to `def`.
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
// The passwords configured to open a file, to be tried in this order: the user's own
// DbPassword, then the defaults file's (each only when set). The keyring's entry for a
// location comes before both (see keys::open).
QStringList databasePasswords();

// Other values of the "Startup" section of the "Tallybook" application (BackupDir...).
QString startupValue(const QString &key);
void setStartupValue(const QString &key, const QString &value);

// Reads the defaults from `path` instead of the defaults file: the one beside the program (a
// build tree, a private installation), else the system's under /etc/ledgerline, where the
// package installs it. An empty path goes back to that lookup. Lets a test run as a program
// installed without its defaults file.
void useDefaultsFile(const QString &path);
} // namespace settings

} // namespace ll
