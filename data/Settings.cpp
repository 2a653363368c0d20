#include "Settings.h"

#include "Server.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace ll::settings {

namespace {

const QString kOrganization = QStringLiteral("Ledgerline");
const QString kDatabaseApp = QStringLiteral("Tallybook");
const QString kStartup = QStringLiteral("Startup");

QString g_defaultsFile;

QString defaultsFile()
{
    if (!g_defaultsFile.isEmpty())
        return g_defaultsFile;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ledgerline-defaults.ini"));
}

QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

QString read(const QString &application, const QString &section, const QString &key, const QString &def)
{
    const QSettings user(QSettings::IniFormat, QSettings::UserScope, kOrganization, application);
    const QString path = keyPath(section, key);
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
    return user.contains(path) || QSettings(defaultsFile(), QSettings::IniFormat).contains(path);
}

void setDatabaseLocation(const QString &path)
{
    write(kDatabaseApp, kStartup, QStringLiteral("Locn"), path);
}

QString databasePassword()
{
    const QString path = keyPath(kStartup, QStringLiteral("DbPassword"));
    const QSettings user(QSettings::IniFormat, QSettings::UserScope, kOrganization, kDatabaseApp);
    const QString own = user.value(path).toString();
    if (!own.isEmpty())
        return own;
    return QSettings(defaultsFile(), QSettings::IniFormat).value(path).toString();
}

bool lacksPasswordFor(const QString &location)
{
    return !server::isAddress(location) && databasePassword().isEmpty();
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
    g_defaultsFile = path;
}

} // namespace ll::settings
