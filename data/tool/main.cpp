// ledgerline-db: creates Ledgerline databases (files or on a server), tells their schema
// version, copies a workgroup's data between a file and a server, changes a file's password,
// writes backup copies and salvages damaged files.
#include "data/Backup.h"
#include "data/Copy.h"
#include "data/Database.h"
#include "data/Keys.h"
#include "data/Maintenance.h"
#include "data/Salvage.h"
#include "data/Import.h"
#include "data/SampleData.h"
#include "data/Schema.h"
#include "data/Server.h"
#include "data/Settings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <optional>

#include <termios.h>
#include <unistd.h>

namespace {

// A function-local static gives one buffered stream per handle, made on first use. main flushes
// both output streams before it returns.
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

// The one stream on standard input, shared by readSecret and by rekey's plain read.
QTextStream &in()
{
    static QTextStream s(stdin);
    return s;
}

// Flushed here because main returns usage() directly and skips its own flushes at the end. The
// result 2 is also main's code for a command line that matches nothing.
int usage()
{
    err() << "usage: ledgerline-db create [--sample] <file or server address>\n"
             "       ledgerline-db version <file or server address>\n"
             "       ledgerline-db rekey <file>   (a new password for the file: asked on the terminal, or\n"
             "                                    the first line of standard input; kept in the keyring)\n"
             "       ledgerline-db copy <from> <to>   (every saved row, file to server or back; <to> is\n"
             "                                         created when it is a file not there yet)\n"
             "       ledgerline-db backup <file or server address> <copy file or folder>\n"
             "                                        (an encrypted copy, checked before it takes its name;\n"
             "                                         into a folder as the day's copy, rotated as Ledgerline does)\n"
             "       ledgerline-db salvage <damaged file> <new file>   (every row that can still be read)\n"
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
    // Called with an empty location by firstRun. When it fails, the command prints the reason and
    // returns 1 before it opens, creates or changes anything.
    if (ll::keys::configuredFor(location))
        return true;
    err() << ll::Database::noPasswordText() << "\n";
    return false;
}

bool onTerminal()
{
    // Decides whether prompts are possible. Without a terminal, openDatabase gets no asker and
    // rekey reads a plain line.
    return ::isatty(STDIN_FILENO) == 1;
}

// A line typed on the terminal without showing it.
QString readSecret(const QString &prompt)
{
    // The prompt goes to standard error so that standard output carries only results.
    err() << prompt;
    err().flush();
    termios shown {};
    // When tcgetattr fails, echo is left as it is and the line is still read.
    const bool quiet = ::tcgetattr(STDIN_FILENO, &shown) == 0;
    if (quiet) {
        termios hidden = shown;
        // Only ECHO is cleared. TCSAFLUSH also drops input typed before the prompt, both on hiding
        // echo and on restoring the saved settings.
        hidden.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    const QString line = in().readLine();
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
    // The Enter key was not echoed, so a newline is written to end the prompt line.
    err() << "\n";
    err().flush();
    return line;
}

// When no configured password opens a file, the tool asks on its terminal, as the program
// asks in a window; it never keeps an answer.
class TerminalAsker final : public ll::keys::Asker {
public:
    std::optional<ll::keys::Answer> ask(const QString &location, bool again) override
    {
        // `again` is true after an answer that did not open the database.
        if (again)
            err() << "That password does not open it.\n";
        // The location is shown through withoutPassword, so a password inside a server address is
        // not printed.
        const QString password = readSecret(QStringLiteral("Password of %1: ").arg(ll::server::withoutPassword(location)));
        // An empty line gives no answer.
        if (password.isEmpty())
            return std::nullopt;
        return ll::keys::Answer{password, false};
    }
    // Nothing is kept, so there is nothing to report.
    void notKept(const QString &) override {}
};

// The database at `location`, opened with the key the program would use; asked for on the
// terminal when none opens it and there is one.
std::shared_ptr<ll::Database> openDatabase(const QString &location, ll::OpenError *error, QString *message)
{
    // The asker lives only for this call and is passed only when standard input is a terminal.
    TerminalAsker asker;
    return ll::keys::open(location, error, message, onTerminal() ? &asker : nullptr);
}

// A server connection that is not encrypted, or whose server did not prove who it is, is
// told, as the program tells it.
void noteSecurity(const std::shared_ptr<ll::Database> &db)
{
    // A null database or an empty notice prints nothing.
    if (db && !db->securityNotice().isEmpty())
        err() << "note: " << db->securityNotice() << "\n";
}

int create(const QString &location, bool sample)
{
    if (!passwordConfigured(location))
        return 1;
    // The form used in every message, so a password inside a server address is not printed.
    const QString path = ll::server::withoutPassword(location);
    QString message;
    auto db = ll::Database::create(location, ll::settings::databasePassword(), &message);
    if (!db) {
        err() << "cannot create " << path << ": " << message << "\n";
        return 1;
    }
    noteSecurity(db);
    // A sample fill that fails releases the database before deleting the file, and only a file is
    // deleted; a server database is left as it is.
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
    const auto db = openDatabase(path, &error, &message);
    // A database of the wrong schema version exits with 3; every other failure to open exits with
    // 1.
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
    QString message;
    ll::OpenError error = ll::OpenError::None;
    const auto from = openDatabase(fromLocation, &error, &message);
    if (!from) {
        err() << "cannot open " << ll::server::withoutPassword(fromLocation) << ": " << message << "\n";
        return 1;
    }
    const bool server = ll::server::isAddress(toLocation);
    // A target file that does not exist yet is created, never opened.
    const bool newFile = !server && !QFileInfo::exists(toLocation);
    // A server database is made empty by its administrator; the schema goes in here.
    auto to = newFile ? nullptr : openDatabase(toLocation, &error, &message);
    // Besides a new file, only a server whose open reported WrongVersion is created. An existing
    // file of the wrong version is reported as an error.
    if (!to && (newFile || (server && error == ll::OpenError::WrongVersion)))
        to = ll::Database::create(toLocation, ll::settings::databasePassword(), &message);
    const QString shown = ll::server::withoutPassword(toLocation);
    if (!to) {
        err() << "cannot open " << shown << ": " << message << "\n";
        return 1;
    }
    noteSecurity(from);
    noteSecurity(to);
    qint64 drafts = 0;
    // copyDatabase returns empty text on success and sets `drafts` to the rows it left out.
    const QString failure = ll::copyDatabase(*from, *to, &drafts);
    if (!failure.isEmpty()) {
        // The target is released before removal, and only a file this command created is removed,
        // so an existing target is never deleted.
        to.reset();
        if (newFile)
            QFile::remove(toLocation);
        err() << failure << "\n";
        return 1;
    }
    out() << "copied " << ll::server::withoutPassword(fromLocation) << " to " << shown;
    if (drafts > 0)
        out() << " (left out: " << drafts << " rows of project cards and log entries that were never saved)";
    out() << "\n";
    return 0;
}

int rekey(const QString &path)
{
    // Server addresses are refused before any password check or open.
    if (ll::server::isAddress(path)) {
        err() << "The passwords of a database server are set by its administrator.\n";
        return 1;
    }
    if (!passwordConfigured(path))
        return 1;
    ll::OpenError error = ll::OpenError::None;
    QString message;
    auto db = openDatabase(path, &error, &message);
    if (!db) {
        err() << "cannot open " << path << ": " << message << "\n";
        return 1;
    }
    QString replacement;
    // On a terminal the new password is typed twice and both must match; piped input supplies it
    // as its first line.
    if (onTerminal()) {
        replacement = readSecret(QStringLiteral("New password: "));
        if (readSecret(QStringLiteral("New password again: ")) != replacement) {
            err() << "The two new passwords differ; the password is unchanged.\n";
            return 1;
        }
    } else {
        replacement = in().readLine();
    }
    if (replacement.isEmpty()) {
        err() << "No new password was given; the password is unchanged.\n";
        return 1;
    }
    const ll::maintenance::Outcome outcome = ll::maintenance::changePassword(*db, replacement);
    // The database is closed before the outcome is reported and before the keyring is updated.
    db.reset();
    // An open by another user is reported before any other error.
    if (outcome.inUse) {
        err() << "Another user has " << path << " open; the password is unchanged.\n";
        return 1;
    }
    if (outcome.error) {
        err() << "The password of " << path << " was not changed: " << outcome.error->message() << "\n";
        return 1;
    }
    QString why;
    // The password is already changed, so a keyring that cannot keep it still ends with exit code
    // 0.
    if (ll::keys::adopt(path, replacement, &why))
        out() << "changed the password of " << path << "; this computer's keyring keeps it\n";
    else
        out() << "changed the password of " << path << "; this computer's keyring could not keep it (" << why << ")\n";
    return 0;
}

int backUp(const QString &location, const QString &target)
{
    if (!passwordConfigured(location))
        return 1;
    const QString shown = ll::server::withoutPassword(location);
    // Resolving both names refuses a target that is the database file itself, also when it is
    // reached through a link.
    if (!ll::server::isAddress(location)
        && QFileInfo(target).canonicalFilePath() == QFileInfo(location).canonicalFilePath()) {
        err() << "the copy cannot go in place of the database itself\n";
        return 1;
    }
    // A server's copies are files under the configured file password.
    QString password = ll::settings::databasePassword();
    // For a file, keyFor gives the key that opens it, asking on the terminal when needed. A server
    // keeps the configured password.
    if (!ll::server::isAddress(location)) {
        TerminalAsker asker;
        ll::OpenError error = ll::OpenError::None;
        QString message;
        password = ll::keys::keyFor(location, onTerminal() ? &asker : nullptr, &error, &message);
        if (error != ll::OpenError::None) {
            err() << "cannot open " << shown << ": " << message << "\n";
            return 1;
        }
    }
    ll::backup::Result result;
    // A folder gets the dated copy through backup::write; any other target is written as the named
    // file.
    if (QFileInfo(target).isDir()) {
        result = ll::backup::write(location, password, QDate::currentDate(), nullptr, target);
    } else {
        result = ll::backup::writeTo(location, password, target, nullptr);
    }
    if (!result.ok()) {
        err() << "no copy of " << shown << " was written: " << result.error << "\n";
        return 1;
    }
    out() << "backed up " << shown << " to " << result.file << "\n";
    return 0;
}

int salvageFile(const QString &damaged, const QString &target)
{
    if (!passwordConfigured(damaged))
        return 1;
    // An existing target is never overwritten.
    if (QFileInfo::exists(target)) {
        err() << target << " already exists\n";
        return 1;
    }
    // A damaged file may not open at all: a key that opens it, else the configured password, untried.
    QString key = ll::keys::keyFor(damaged);
    if (key.isEmpty())
        key = ll::settings::databasePassword();
    const ll::salvage::Result result = ll::salvage::rescue(damaged, target, key, nullptr);
    if (!result.ok()) {
        err() << "nothing was salvaged: " << result.error << "\n";
        return 1;
    }
    // One line per table with its row count, marked when damaged pages were skipped.
    for (const ll::salvage::Table &table : result.tables)
        out() << table.name << " " << table.rows << (table.whole ? "" : " (damaged pages skipped)") << "\n";
    out() << "salvaged " << damaged << " into " << target << "; " << damaged << " is unchanged\n";
    return 0;
}

// A price list, client list or staff list from a spreadsheet, with the rules of the windows'
// import: every accepted row in one transaction, the refused ones listed and left out.
int importList(const QString &what, const QString &location, const QString &file, const QString &mappingFile)
{
    namespace imp = ll::import;
    imp::Options options;
    // An unknown list name gives the usage text and exit 2, before any password check or open.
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
    const auto db = openDatabase(location, &error, &message);
    if (!db) {
        err() << "cannot open " << ll::server::withoutPassword(location) << ": " << message << "\n";
        return 1;
    }
    if (!mappingFile.isEmpty()) {
        // The mapping may name the sheet, whose headings it then maps.
        QStringList headings = imp::headingsOf(file, {}, &message);
        // At most two passes. The first maps the first sheet's headings; when the mapping names
        // another sheet, that sheet's headings are read and the mapping read again. The loop stops
        // once the sheet stays the same. The mapping is cleared each pass so that the second read
        // does not add to the first.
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
    // A problem found by the check is preferred over the run's failure text.
    if (!outcome.written) {
        err() << "nothing was imported: " << (checked.problem.isEmpty() ? outcome.failure : checked.problem) << "\n";
        return 1;
    }
    for (const imp::Refusal &r : checked.refusals)
        err() << "row " << r.row << ": " << r.reason << "\n";
    // `refusals` may list fewer rows than were refused; the rest are only counted.
    if (checked.refusals.size() < checked.counts.refused)
        err() << "... and " << checked.counts.refused - checked.refusals.size() << " more refused rows\n";
    const imp::Counts &c = outcome.counts;
    out() << "imported " << QFileInfo(file).fileName() << " into " << imp::tableOf(options.target) << ": " << c.added
          << " added, " << c.updated << " updated, " << c.unchanged << " unchanged, " << c.skipped << " skipped, "
          << c.refused << " refused\n";
    // Exit code 4 when any row was refused, even though the accepted rows were written.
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
    // mkpath also creates missing parent folders.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("Tallybook.mdb"));
    // A file already at that path is reused, not overwritten. When creation fails, its exit code
    // is returned and the setting is left unchanged.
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
    // The program name is dropped. args.value(0) gives empty text when there are no arguments, so
    // an empty command line falls through to usage.
    const QStringList args = app.arguments().mid(1);
    int rc = 2;
    // Each command is matched by its exact argument count, and "--sample" and "--mapping" only at
    // their fixed positions.
    if (args.value(0) == QLatin1String("create") && args.size() == 2)
        rc = create(args.at(1), false);
    else if (args.value(0) == QLatin1String("create") && args.size() == 3 && args.at(1) == QLatin1String("--sample"))
        rc = create(args.at(2), true);
    else if (args.value(0) == QLatin1String("copy") && args.size() == 3)
        rc = copy(args.at(1), args.at(2));
    else if (args.value(0) == QLatin1String("backup") && args.size() == 3)
        rc = backUp(args.at(1), args.at(2));
    else if (args.value(0) == QLatin1String("salvage") && args.size() == 3)
        rc = salvageFile(args.at(1), args.at(2));
    else if (args.value(0) == QLatin1String("version") && args.size() == 2)
        rc = version(args.at(1));
    else if (args.value(0) == QLatin1String("rekey") && args.size() == 2)
        rc = rekey(args.at(1));
    else if (args.value(0) == QLatin1String("import") && args.size() == 4)
        rc = importList(args.at(1), args.at(2), args.at(3), {});
    else if (args.value(0) == QLatin1String("import") && args.size() == 6 && args.at(4) == QLatin1String("--mapping"))
        rc = importList(args.at(1), args.at(2), args.at(3), args.at(5));
    else if (args.value(0) == QLatin1String("first-run") && args.size() == 1)
        rc = firstRun();
    else
        return usage();
    // Buffered output is written out before the exit code is returned.
    out().flush();
    err().flush();
    return rc;
}
