/*
 * Reads and writes per-user INI settings, one file per application under the organization, with
 * each key addressed as section/key. A value the user has not set falls back to the defaults file,
 * then to the caller's default. The defaults file is the one given to useDefaultsFile, else the
 * one beside the program, else the one under /etc/ledgerline. The Tallybook application's database
 * location and passwords live in its Startup section, and writing a new location is followed by
 * keys::forget.
 */
#include "Settings.h"

#include "Keys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ll::settings {

namespace {

const QString kOrganization = QStringLiteral("Ledgerline");
const QString kDatabaseApp = QStringLiteral("Tallybook");
const QString kStartup = QStringLiteral("Startup");

QString g_defaultsFile;

QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

// The beside-the-program file wins, so a build tree works without the system's.
QString defaultsFile()
{
    // A path set through useDefaultsFile skips the lookup; an empty one falls back to it.
    if (!g_defaultsFile.isEmpty())
        return g_defaultsFile;
    const QString name = QStringLiteral("ledgerline-defaults.ini");
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir(QStringLiteral("/etc/ledgerline")).filePath(name);
}

} // namespace

QString read(const QString &application, const QString &section, const QString &key, const QString &def)
{
    const QSettings user(QSettings::IniFormat, QSettings::UserScope, kOrganization, application);
    const QString path = keyPath(section, key);
    // contains() rather than an emptiness test: a key the user set to an empty string still wins
    // over the defaults file and returns empty.
    if (user.contains(path))
        return user.value(path).toString();
    const QSettings defaults(defaultsFile(), QSettings::IniFormat);
    return defaults.value(path, def).toString();
}

void write(const QString &application, const QString &section, const QString &key, const QString &value)
{
    QSettings user(QSettings::IniFormat, QSettings::UserScope, kOrganization, application);
    user.setValue(keyPath(section, key), value);
    user.sync();
}

QString databaseLocation()
{
    return read(kDatabaseApp, kStartup, QStringLiteral("Locn"));
}

bool hasDatabaseLocation()
{
    const QString path = keyPath(kStartup, QStringLiteral("Locn"));
    const QSettings user(QSettings::IniFormat, QSettings::UserScope, kOrganization, kDatabaseApp);
    // Both files are asked directly, since read() cannot tell a missing key from an empty value.
    return user.contains(path) || QSettings(defaultsFile(), QSettings::IniFormat).contains(path);
}

void setDatabaseLocation(const QString &path)
{
    write(kDatabaseApp, kStartup, QStringLiteral("Locn"), path);
    // A key belongs to the file it opened.
    keys::forget();
}

QString databasePassword()
{
    // value(0) gives an empty string when no password is configured anywhere.
    return databasePasswords().value(0);
}

QStringList databasePasswords()
{
    const QString path = keyPath(kStartup, QStringLiteral("DbPassword"));
    QStringList passwords;
    const QString own = QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganization, kDatabaseApp)
                            .value(path).toString();
    // An empty value of the user's own is skipped, so it cannot hide the shipped one: own "" and
    // shipped "b" give ["b"], while own "a" and shipped "a" give just ["a"].
    if (!own.isEmpty())
        passwords << own;
    const QString shipped = QSettings(defaultsFile(), QSettings::IniFormat).value(path).toString();
    if (!shipped.isEmpty() && shipped != own)
        passwords << shipped;
    return passwords;
}

QString startupValue(const QString &key)
{
    return read(kDatabaseApp, kStartup, key);
}

void setStartupValue(const QString &key, const QString &value)
{
    write(kDatabaseApp, kStartup, key, value);
}

void useDefaultsFile(const QString &path)
{
    // Read again by every later defaultsFile() call, so the change applies to the next read at
    // once.
    g_defaultsFile = path;
}

} // namespace ll::settings
