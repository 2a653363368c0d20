/*
 * Makes, rotates and restores backup copies of a database that is either a file or a server
 * address. write picks a folder with folderFor, writes a copy named for the day through writeCopy,
 * which fills a partial file, checks it, syncs it and renames it, and only then rotates the older
 * dated copies with daysToRemove. restore copies a chosen backup beside the database, checks it,
 * keeps the current database as a before-restore copy while holding it alone, and only then puts
 * the fresh file in place. untoldProblem stores the kind of the last reported problem in the
 * startup settings, so the same kind is told only once.
 */
#include "Backup.h"

#include "Copy.h"
#include "Database.h"
#include "Dialect.h"
#include "Presence.h"
#include "Progress.h"
#include "Server.h"
#include "Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace ll::backup {

namespace {

// Retention: the 7 newest dated copies, then at most 4 more, each the newest of an older week.
constexpr int kDailyCopies = 7;
constexpr int kWeeklyCopies = 4;
// A temporary copy untouched this long was left by a program that died writing it.
constexpr int kLeftoverSeconds = 3600;

// The startup setting that stores the kind of the last problem told by untoldProblem.
const QString kTold = QStringLiteral("BackupProblemTold");

// What the names of the copies of a database start with.
QString baseName(const QString &location)
{
    if (!server::isAddress(location))
        return QFileInfo(location).completeBaseName();
    const QString name = QUrl(location).path().section(QLatin1Char('/'), -1);
    return name.isEmpty() ? QStringLiteral("Ledgerline") : name;
}

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Ledgerline/Backups");
}

// Makes the folder, then proves it can be written by creating a file in it. The probe file goes
// when QTemporaryFile is destroyed.
bool writable(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("probe-XXXXXX")));
    return probe.open();
}

// Makes a finished copy reach the disk, then gives it its name.
QString place(const QString &partial, const QString &target)
{
    if (QString error = copies::syncFile(partial); !error.isEmpty())
        return error;
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
        return QStringLiteral("Cannot give the copy its name %1.").arg(target);
    copies::syncFolder(QFileInfo(target).absolutePath());
    return {};
}

// A server's data goes through the copy path into a new file, which is then checked whole.
QString copyServer(const QString &address, const QString &password, const QString &partial, Progress *progress)
{
    if (password.isEmpty())
        return Database::noPasswordText();
    QString message;
    const auto from = Database::open(address, password, nullptr, &message);
    if (!from)
        return message;
    if (progress) {
        progress->setStep(QStringLiteral("Copying the server's database into a file..."));
        progress->setFraction(-1);
    }
    OpenOptions unmarked;
    unmarked.marked = false;
    auto to = Database::create(partial, password, &message, unmarked);
    if (!to)
        return message;
    if (progress)
        to->setStopCheck([progress] { return progress->cancelled(); });
    QString failure = copyDatabase(*from, *to);
    if (failure.isEmpty()) {
        try {
            failure = to->dialect().integrityProblems(*to).join(QStringLiteral("; "));
        } catch (const DbError &e) {
            failure = e.message();
        }
    }
    return failure;
}

// writeCompactCopy returns false only when cancelled. Errors on the database's own file are told
// by damagedFileText with that file's path.
QString copyFileDatabase(const QString &path, const QString &password, const QString &partial, Progress *progress)
{
    QString message;
    const auto db = Database::open(path, password, nullptr, &message);
    if (!db)
        return message;
    try {
        if (progress)
            progress->setStep(QStringLiteral("Writing a backup copy of the database..."));
        if (!copies::writeCompactCopy(*db, partial, progress))
            return QStringLiteral("Cancelled.");
        if (progress) {
            progress->setStep(QStringLiteral("Checking the backup copy..."));
            progress->setFraction(-1);
        }
        copies::checkCopy(*db, partial, true);
    } catch (const DbError &e) {
        // Only the copy is written: a full disk is the one that holds the copies.
        if (e.code() == DbError::Code::DiskFull)
            return QStringLiteral("The disk that holds the backup copies is full.");
        return e.code() == DbError::Code::Damaged ? damagedFileText(path) : e.message();
    }
    return {};
}

// Writes the copy under a partial name and gives it the target name only once it is complete and
// checked, so a dated copy is never half-written. Leftover partials older than kLeftoverSeconds go
// first. On any error the partial is removed, and a cancelled result carries no error. file is set
// only on success.
Result writeCopy(const QString &location, const QString &password, const QString &target, Progress *progress)
{
    Result result;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("The folder %1 cannot be made.").arg(folder);
        return result;
    }
    copies::removeLeftovers(folder, QFileInfo(target).fileName(), kLeftoverSeconds);
    const QString partial = copies::partialName(target);
    QString error = server::isAddress(location) ? copyServer(location, password, partial, progress)
                                                 : copyFileDatabase(location, password, partial, progress);
    // A copy that finished after cancel was pressed is still dropped.
    if (error.isEmpty() && progress && progress->cancelled())
        error = QStringLiteral("Cancelled.");
    if (error.isEmpty())
        error = place(partial, target);
    if (!error.isEmpty()) {
        QFile::remove(partial);
        result.cancelled = progress && progress->cancelled();
        if (!result.cancelled)
            result.error = error;
        return result;
    }
    result.file = target;
    return result;
}

// Only dated copies are rotated; copies kept before a restore are never removed here.
void rotate(const QString &folder, const QString &location)
{
    QList<QDate> days;
    const QList<Copy> found = copiesIn(folder, location);
    for (const Copy &copy : found)
        if (!copy.beforeRestore)
            days << copy.day;
    const QList<QDate> remove = daysToRemove(days);
    for (const Copy &copy : found)
        if (!copy.beforeRestore && remove.contains(copy.day))
            QFile::remove(copy.path);
}

} // namespace

// Uses the BackupDir startup value if set; otherwise a server's copies go to the data folder and a
// file's to "Backups" beside it. An unwritable choice falls back to the data folder, which is not
// checked, and is reported as unusable.
Folder folderFor(const QString &location)
{
    QString asked = settings::startupValue(QStringLiteral("BackupDir")).trimmed();
    if (asked.isEmpty())
        asked = server::isAddress(location) ? dataFolder()
                                            : QDir(QFileInfo(location).absolutePath()).filePath(QStringLiteral("Backups"));
    if (writable(asked))
        return {QDir::cleanPath(asked), {}};
    return {dataFolder(), QDir::cleanPath(asked)};
}

// Finds dated copies named base-YYYY-MM-DD.mdb and copies kept before a restore, named
// base-before-restore-YYYY-MM-DD-HHmmss.mdb. Copies whose date is not a valid day are skipped.
QList<Copy> copiesIn(const QString &folder, const QString &location)
{
    // Escaped so that a dot or other sign in the base name is matched literally.
    const QString base = QRegularExpression::escape(baseName(location));
    static const QString day = QStringLiteral("(\\d{4}-\\d{2}-\\d{2})");
    const QRegularExpression daily(QStringLiteral("^%1-%2\\.mdb$").arg(base, day));
    const QRegularExpression kept(QStringLiteral("^%1-before-restore-%2-\\d{6}\\.mdb$").arg(base, day));
    QList<Copy> found;
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name)) {
        const auto matchDaily = daily.match(file.fileName());
        const auto matchKept = kept.match(file.fileName());
        const auto &match = matchDaily.hasMatch() ? matchDaily : matchKept;
        if (!match.hasMatch())
            continue;
        const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
        if (date.isValid())
            found << Copy{file.filePath(), date, !matchDaily.hasMatch(), file.size()};
    }
    // Newest first; a copy kept before a restore, named to the second, sorts by its name.
    std::sort(found.begin(), found.end(), [](const Copy &a, const Copy &b) {
        return a.day != b.day ? a.day > b.day : QFileInfo(a.path).fileName() > QFileInfo(b.path).fileName();
    });
    return found;
}

// Sorts the days newest first. The first 7 positions are kept and their weeks noted. After that a
// day is kept only if its week is not yet noted and fewer than 4 such days have been kept; every
// other day is removed. With 12 consecutive days, for example, the 8th or a later day is kept only
// as the newest of a week not seen in the first 7.
QList<QDate> daysToRemove(const QList<QDate> &days)
{
    QList<QDate> newestFirst = days;
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<QDate>());
    // year * 100 + week keeps ISO weeks of different years apart, including week 1 of one year and
    // week 53 of the year before.
    const auto weekOf = [](const QDate &d) {
        int year = 0;
        const int week = d.weekNumber(&year);
        return year * 100 + week;
    };
    QSet<int> weeksKept;
    int weeklyKept = 0;
    QList<QDate> remove;
    for (int i = 0; i < newestFirst.size(); ++i) {
        const QDate &d = newestFirst.at(i);
        const int week = weekOf(d);
        if (i < kDailyCopies) {
            weeksKept.insert(week);
        } else if (!weeksKept.contains(week) && weeklyKept < kWeeklyCopies) {
            weeksKept.insert(week);
            ++weeklyKept;
        } else {
            remove << d;
        }
    }
    return remove;
}

// Only for a file database that exists: a copy is due when the folder folderFor picks holds no
// dated copy of today.
bool due(const QString &location, const QDate &today)
{
    if (server::isAddress(location) || !QFileInfo(location).isFile())
        return false;
    const QList<Copy> found = copiesIn(folderFor(location).path, location);
    return std::none_of(found.begin(), found.end(),
                        [&today](const Copy &copy) { return !copy.beforeRestore && copy.day == today; });
}

// A given folder is used as it is, without the writability check. A second write on the same day
// replaces that day's copy when it is renamed into place.
Result write(const QString &location, const QString &password, const QDate &today, Progress *progress,
             const QString &into)
{
    const Folder folder = into.isEmpty() ? folderFor(location) : Folder{QDir::cleanPath(into), {}};
    Result result = writeCopy(location, password,
                              QDir(folder.path).filePath(QStringLiteral("%1-%2.mdb")
                                                             .arg(baseName(location), today.toString(Qt::ISODate))),
                              progress);
    result.folder = folder;
    // Only once the new copy is in place does an old one go.
    if (result.ok())
        rotate(folder.path, location);
    return result;
}

// Writes to the exact target, with no rotation; the result's folder is the target's folder.
Result writeTo(const QString &location, const QString &password, const QString &target, Progress *progress)
{
    Result result = writeCopy(location, password, target, progress);
    result.folder.path = QFileInfo(target).absolutePath();
    return result;
}

// Gives the text to show only when this kind differs from the last kind told. A result without a
// problem clears the stored kind, so a problem that returns later is told again. A cancelled
// result returns nothing and leaves the stored kind as it is.
QString untoldProblem(const Result &result)
{
    if (result.cancelled)
        return {};
    // Told by what went wrong where, not by the details, which change from day to day.
    QString problem, kind;
    if (!result.error.isEmpty()) {
        kind = QStringLiteral("failed ") + result.folder.path;
        problem = QStringLiteral("The backup copy of the database could not be written to %1: %2 Your work is "
                                 "saved; Ledgerline tries again the next time it ends.")
                      .arg(result.folder.path, result.error);
    } else if (!result.folder.unusable.isEmpty()) {
        kind = QStringLiteral("moved ") + result.folder.unusable;
        problem = QStringLiteral("The backups folder %1 cannot be written, so the backup copies go to %2 instead. "
                                 "Set BackupDir in the Startup section of the Tallybook settings to a folder you "
                                 "can write, best on another disk.")
                      .arg(result.folder.unusable, result.folder.path);
    }
    const QString told = settings::startupValue(kTold);
    if (problem.isEmpty()) {
        if (!told.isEmpty())
            settings::setStartupValue(kTold, QString());
        return {};
    }
    if (kind == told)
        return {};
    settings::setStartupValue(kTold, kind);
    return problem;
}

// Opens the copy read-only and counts the rows of five tables under the names shown to the user.
// An error clears every count so that none is shown half-read; when the copy does not open at all,
// the open's message is the error.
Contents contentsOf(const QString &copy, const QString &password)
{
    static const QPair<const char *, const char *> kMainTables[] = {
        {"Client", "Clients"}, {"Employee", "Employees"}, {"Materials", "Materials"},
        {"Job", "Projects"},   {"Job_Log", "Log entries"},
    };
    Contents contents;
    OpenOptions onlyRead;
    onlyRead.marked = false;
    onlyRead.readOnly = true;
    const auto db = Database::open(copy, password, nullptr, &contents.error, onlyRead);
    if (!db)
        return contents;
    try {
        for (const auto &[table, what] : kMainTables)
            contents.rows << qMakePair(QString::fromLatin1(what),
                                       db->query(QStringLiteral("SELECT count(*) AS N FROM %1").arg(QLatin1String(table)))
                                           .rows.first().first().toLongLong());
    } catch (const DbError &e) {
        contents.rows.clear();
        contents.error = failureText(e);
    }
    return contents;
}

// Refuses server addresses and missing files, then holds the database alone for the whole restore.
// It copies the backup into a partial beside the database and checks it there, keeps the current
// database as a before-restore copy, and only then puts the fresh file in place. Each failure
// removes the partial.
Restored restore(const QString &path, const QString &password, const QString &copy, Progress *progress)
{
    Restored restored;
    if (server::isAddress(path)) {
        restored.error = QStringLiteral("A server's database is restored by its administrator.");
        return restored;
    }
    if (!QFileInfo(copy).isFile() || !QFileInfo(path).isFile()) {
        // Names the backup copy when that is missing, otherwise the database.
        restored.error = QStringLiteral("The file %1 is not there.").arg(QFileInfo(copy).isFile() ? path : copy);
        return restored;
    }
    const copies::Alone alone(path, password, OpenOptions().busyTimeoutMs);
    if (!alone.ok()) {
        restored.refusal = alone.refusal();
        restored.error = alone.failure();
        return restored;
    }
    // Each step starts its progress again at 0.
    const auto step = [progress](const QString &text) {
        if (progress) {
            progress->setStep(text);
            progress->setFraction(0);
        }
    };
    // Removes the partial and records either the cancellation or the error, never both.
    const auto stop = [&](const QString &error, const QString &partial) {
        QFile::remove(partial);
        restored.cancelled = progress && progress->cancelled();
        if (!restored.cancelled)
            restored.error = error;
        return restored;
    };

    step(QStringLiteral("Copying the backup copy beside the database..."));
    const QString fresh = copies::partialName(path);
    // Age 0 removes every leftover partial of this database, not just hour-old ones.
    copies::removeLeftovers(QFileInfo(path).absolutePath(), path, 0);
    QString error = copies::copyFile(copy, fresh, progress);
    if (!error.isEmpty())
        return stop(error, fresh);

    step(QStringLiteral("Checking the backup copy..."));
    if (progress)
        progress->setFraction(-1);
    {
        OpenOptions unmarked;
        unmarked.marked = false;
        QString message;
        const auto db = Database::open(fresh, password, nullptr, &message, unmarked);
        if (!db)
            return stop(QStringLiteral("The backup copy cannot be used: %1").arg(message), fresh);
        QStringList problems;
        try {
            problems = db->dialect().integrityProblems(*db);
        } catch (const DbError &e) {
            problems << e.message();
        }
        if (!problems.isEmpty())
            return stop(QStringLiteral("The backup copy failed its check: %1").arg(problems.join(QStringLiteral("; "))),
                        fresh);
    }

    // The database as it is now, damaged or not, is kept before it goes: read while no
    // thread of this program can open it, since closing a second handle on it would drop a
    // connection's locks.
    step(QStringLiteral("Keeping the database as it is now..."));
    const Folder folder = folderFor(path);
    // Named to the second, so several restores on one day keep separate copies, and rotate never
    // removes them.
    const QString kept = QDir(folder.path).filePath(
        QStringLiteral("%1-before-restore-%2.mdb")
            .arg(baseName(path), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
    const QString keptPartial = copies::partialName(kept);
    // runAsOnlyUser returns false while another window of this program has the database open.
    if (!alone.exclusive()->runAsOnlyUser([&] { error = copies::copyFile(path, keptPartial, progress); }))
        error = QStringLiteral("A window of this program still has the database open.");
    if (error.isEmpty())
        error = place(keptPartial, kept);
    if (!error.isEmpty()) {
        QFile::remove(keptPartial);
        return stop(error, fresh);
    }
    restored.keptAs = kept;

    // This is the last point where a cancel is honoured; once the fresh file goes in place, the
    // restore completes.
    if (progress && progress->cancelled())
        return stop({}, fresh);
    if (!(error = copies::putInPlace(alone, fresh, path)).isEmpty())
        return stop(error, fresh);
    return restored;
}

} // namespace ll::backup
