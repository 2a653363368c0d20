// ledgerline-db: creates Ledgerline database files and tells their schema version.
#include "data/Database.h"
#include "data/SampleData.h"
#include "data/Schema.h"
#include "data/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

int usage()
{
    err() << "usage: ledgerline-db create [--sample] <file>\n"
             "       ledgerline-db version <file>\n"
             "       ledgerline-db first-run   (creates the sample Tallybook.mdb in the user's data folder\n"
             "                                  and points the settings at it, unless a database is set)\n";
    err().flush();
    return 2;
}

int create(const QString &path, bool sample)
{
    QString message;
    const auto db = ll::Database::create(path, ll::settings::databasePassword(), &message);
    if (!db) {
        err() << "cannot create " << path << ": " << message << "\n";
        return 1;
    }
    if (sample) {
        try {
            ll::fillSampleData(*db);
        } catch (const ll::DbError &e) {
            err() << "cannot fill " << path << ": " << e.message() << "\n";
            return 1;
        }
    }
    out() << "created " << path << (sample ? " with sample data" : "") << "\n";
    return 0;
}

int version(const QString &path)
{
    ll::OpenError error = ll::OpenError::None;
    QString message;
    const auto db = ll::Database::open(path, ll::settings::databasePassword(), &error, &message);
    if (!db && error != ll::OpenError::WrongVersion) {
        err() << message << "\n";
        return 1;
    }
    if (!db) {
        err() << message << "\n";
        return 3;
    }
    out() << ll::schema::storedVersion(*db) << "\n";
    return 0;
}

int firstRun()
{
    const QString configured = ll::settings::databaseLocation();
    if (!configured.isEmpty() && QFileInfo::exists(configured)) {
        out() << "using " << configured << "\n";
        return 0;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Ledgerline");
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("Tallybook.mdb"));
    if (!QFileInfo::exists(path)) {
        const int rc = create(path, true);
        if (rc != 0)
            return rc;
    }
    ll::settings::setDatabaseLocation(QDir::toNativeSeparators(path));
    out() << "using " << path << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int rc = 2;
    if (args.value(0) == QLatin1String("create") && args.size() == 2)
        rc = create(args.at(1), false);
    else if (args.value(0) == QLatin1String("create") && args.size() == 3 && args.at(1) == QLatin1String("--sample"))
        rc = create(args.at(2), true);
    else if (args.value(0) == QLatin1String("version") && args.size() == 2)
        rc = version(args.at(1));
    else if (args.value(0) == QLatin1String("first-run") && args.size() == 1)
        rc = firstRun();
    else
        return usage();
    out().flush();
    err().flush();
    return rc;
}
