// ledgerline-db: creates Ledgerline databases (files or on a server), tells their schema
// version and copies a workgroup's data between a file and a server.
#include "data/Copy.h"
#include "data/Database.h"
#include "data/Import.h"
#include "data/SampleData.h"
#include "data/Schema.h"
#include "data/Server.h"
#include "data/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    err() << "usage: ledgerline-db create [--sample] <file or server address>\n"
             "       ledgerline-db version <file or server address>\n"
             "       ledgerline-db copy <from> <to>   (every table, file to server or back; <to> is\n"
             "                                         created when it is a file not there yet)\n"
             "       ledgerline-db import materials|clients|employees <file or server address> <spreadsheet>\n"
             "                     [--mapping FILE]   (CSV or .xlsx; rows already in the list are updated;\n"
             "                                         exit 4 when rows were refused, listed on standard error)\n"
             "       ledgerline-db first-run   (creates the sample Tallybook.mdb in the user's data folder\n"
             "                                  and points the settings at it, unless a database was\n"
             "                                  ever chosen)\n";
    err().flush();
    return 2;
}

// Every command works on encrypted files only: without a password nothing is made or read,
// and the command says why before it touches any file or setting.
bool passwordConfigured(const QString &location = {})
{
    if (!ll::settings::lacksPasswordFor(location))
        return true;
    err() << ll::Database::noPasswordText() << "\n";
    return false;
}

int create(const QString &location, bool sample)
{
    if (!passwordConfigured(location))
        return 1;
    const QString path = ll::server::withoutPassword(location);
    QString message;
    auto db = ll::Database::create(location, ll::settings::databasePassword(), &message);
    if (!db) {
        err() << "cannot create " << path << ": " << message << "\n";
        return 1;
    }
    if (sample) {
        try {
            ll::fillSampleData(*db);
        } catch (const ll::DbError &e) {
            // A half-filled sample would be taken for a good one by the next first run (on a
            // server the sample's one transaction leaves nothing).
            db.reset();
            if (!ll::server::isAddress(location))
                QFile::remove(path);
            err() << "cannot fill " << path << ": " << e.message() << "\n";
            return 1;
        }
    }
    out() << "created " << path << (sample ? " with sample data" : "") << "\n";
    return 0;
}

int version(const QString &path)
{
    if (!passwordConfigured(path))
        return 1;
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

int copy(const QString &fromLocation, const QString &toLocation)
{
    if (!passwordConfigured(fromLocation) || !passwordConfigured(toLocation))
        return 1;
    const QString password = ll::settings::databasePassword();
    QString message;
    ll::OpenError error = ll::OpenError::None;
    const auto from = ll::Database::open(fromLocation, password, &error, &message);
    if (!from) {
        err() << "cannot open " << ll::server::withoutPassword(fromLocation) << ": " << message << "\n";
        return 1;
    }
    const bool server = ll::server::isAddress(toLocation);
    const bool newFile = !server && !QFileInfo::exists(toLocation);
    // A server database is made empty by its administrator; the schema goes in here.
    auto to = newFile ? nullptr : ll::Database::open(toLocation, password, &error, &message);
    if (!to && (newFile || (server && error == ll::OpenError::WrongVersion)))
        to = ll::Database::create(toLocation, password, &message);
    const QString shown = ll::server::withoutPassword(toLocation);
    if (!to) {
        err() << "cannot open " << shown << ": " << message << "\n";
        return 1;
    }
    const QString failure = ll::copyDatabase(*from, *to);
    if (!failure.isEmpty()) {
        to.reset();
        if (newFile)
            QFile::remove(toLocation);
        err() << failure << "\n";
        return 1;
    }
    out() << "copied " << ll::server::withoutPassword(fromLocation) << " to " << shown << "\n";
    return 0;
}

// A price list, client list or staff list from a spreadsheet, with the rules of the windows'
// import: every accepted row in one transaction, the refused ones listed and left out.
int importList(const QString &what, const QString &location, const QString &file, const QString &mappingFile)
{
    namespace imp = ll::import;
    imp::Options options;
    if (what == QLatin1String("materials"))
        options.target = imp::Target::Materials;
    else if (what == QLatin1String("clients"))
        options.target = imp::Target::Clients;
    else if (what == QLatin1String("employees"))
        options.target = imp::Target::Employees;
    else
        return usage();
    if (!passwordConfigured(location))
        return 1;
    QString message;
    ll::OpenError error = ll::OpenError::None;
    const auto db = ll::Database::open(location, ll::settings::databasePassword(), &error, &message);
    if (!db) {
        err() << "cannot open " << ll::server::withoutPassword(location) << ": " << message << "\n";
        return 1;
    }
    if (!mappingFile.isEmpty()) {
        // The mapping may name the sheet, whose headings it then maps.
        QStringList headings = imp::headingsOf(file, {}, &message);
        for (int pass = 0; pass < 2; ++pass) {
            if (headings.isEmpty()) {
                err() << message << "\n";
                return 1;
            }
            const QString sheet = options.sheet;
            options.mapping.clear();
            if (!imp::readMappingFile(mappingFile, headings, options, &message)) {
                err() << message << "\n";
                return 1;
            }
            if (options.sheet == sheet)
                break;
            headings = imp::headingsOf(file, options.sheet, &message);
        }
    }
    const imp::Checked checked = imp::check(*db, file, options);
    const imp::Outcome outcome = imp::run(*db, checked);
    if (!outcome.written) {
        err() << "nothing was imported: " << (checked.problem.isEmpty() ? outcome.failure : checked.problem) << "\n";
        return 1;
    }
    for (const imp::Refusal &r : checked.refusals)
        err() << "row " << r.row << ": " << r.reason << "\n";
    if (checked.refusals.size() < checked.counts.refused)
        err() << "... and " << checked.counts.refused - checked.refusals.size() << " more refused rows\n";
    const imp::Counts &c = outcome.counts;
    out() << "imported " << QFileInfo(file).fileName() << " into " << imp::tableOf(options.target) << ": " << c.added
          << " added, " << c.updated << " updated, " << c.unchanged << " unchanged, " << c.skipped << " skipped, "
          << c.refused << " refused\n";
    return c.refused > 0 ? 4 : 0;
}

int firstRun()
{
    if (!passwordConfigured())
        return 1;
    // A chosen database that is not there (a share that is down, a file moved away) is the
    // program's to report at start; a sample in its place would have the user type real work
    // into it.
    if (ll::settings::hasDatabaseLocation()) {
        const QString configured = ll::settings::databaseLocation();
        if (ll::server::isAddress(configured))
            out() << "using " << ll::server::withoutPassword(configured) << "\n";
        else if (QFileInfo(configured).isFile())
            out() << "using " << configured << "\n";
        else
            err() << "the configured database " << configured
                  << " is not available; nothing was created and the setting is unchanged\n";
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
    else if (args.value(0) == QLatin1String("copy") && args.size() == 3)
        rc = copy(args.at(1), args.at(2));
    else if (args.value(0) == QLatin1String("version") && args.size() == 2)
        rc = version(args.at(1));
    else if (args.value(0) == QLatin1String("import") && args.size() == 4)
        rc = importList(args.at(1), args.at(2), args.at(3), {});
    else if (args.value(0) == QLatin1String("import") && args.size() == 6 && args.at(4) == QLatin1String("--mapping"))
        rc = importList(args.at(1), args.at(2), args.at(3), args.at(5));
    else if (args.value(0) == QLatin1String("first-run") && args.size() == 1)
        rc = firstRun();
    else
        return usage();
    out().flush();
    err().flush();
    return rc;
}
