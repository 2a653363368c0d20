/*
 * Runs four kinds of reliability trials against a workload database file and tallies each kind
 * into one PartResult. Crash and power-loss trials start this same program as a child through
 * Child. Child reads the child's stdout line protocol into Reported sets, and verifyFile then
 * checks the file against everything reported so far. Each of those two first runs an unharmed
 * measuring child, which sets the range of the random kill moment or power-cut point. I/O fault
 * trials run in this process over faultfs: the N-th operation of one step fails, and the step must
 * report it, leave the fingerprint unchanged and succeed when clicked again. The two-user run
 * starts two children on one file at once and compares the whole cards and entries found with what
 * they reported.
 */
#include "Trials.h"

#include "FaultFs.h"
#include "Workload.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "projects/frmJobCard.h"
#include "worklog/frmLEntry.h"
#include "support/ui/FakeDialogService.h"
#include "ui/WindowKit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <csignal>
#include <sys/types.h>

namespace ll::rel {

// Every failure is counted, but only the first 8 texts are kept, so the report stays short while
// failures keeps the true total.
void PartResult::fail(const QString &problem)
{
    ++failures;
    if (problems.size() < 8)
        problems << problem;
}

namespace {

// Reported grows across the trials that share a file, so a new file every 25 trials keeps it
// bounded; a failed verdict also forces a new file, so that one damaged file does not fail every
// later trial.
constexpr int kTrialsPerFile = 25;

// The file is named "<name>-<number>.mdb", so freshFile(folder, "crash", -1) makes "crash--1.mdb".
// Any old file and its journal are removed first, and a failure to create it ends the whole
// process.
QString freshFile(const QString &folder, const QString &name, long number)
{
    const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.mdb").arg(name).arg(number));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    QString why;
    if (!createWorkloadFile(path, &why))
        qFatal("cannot create %s: %s", qPrintable(path), qPrintable(why));
    // The child refuses to run unless settings::databaseLocation() equals its file argument, so
    // this must happen before any child is started on the path.
    settings::setDatabaseLocation(path);
    return path;
}

// A child process of this program running saves, and what it reported.
class Child final {
public:
    void start(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // kChildFlag goes first so that runChildIfAsked in the child takes the child branch;
        // separate channels keep stderr out of the stdout lines that take() parses.
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{QLatin1String(kChildFlag)} + arguments);
    }
    // Reads what has come until `done` holds or the time is up.
    bool pumpUntil(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            // The wait is cut into slices of at most 50 ms so that `done` is checked again often,
            // which pumpFor's clock condition needs; the loop also stops as soon as the child has
            // exited.
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForReadyRead(int(qMin<qint64>(left, 50)));
            take();
        }
        // A last read picks up lines written just before the child exited or the time ran out.
        take();
        return done();
    }
    bool waitReady(int timeoutMs)
    {
        // A child that fails during setup sends a "fail" line and never "ready", so that line also
        // ends the wait; the result is true only when "ready" came.
        return pumpUntil([this] { return m_ready || !m_failures.isEmpty(); }, timeoutMs) && m_ready;
    }
    void pumpFor(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        // Keeps reading the child's output for `ms` milliseconds, or less if the child ends first;
        // this is the random life span a crash trial gives its child before the kill.
        pumpUntil([&] { return timer.elapsed() >= ms; }, ms);
    }
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(30000);
        // Lines the child wrote before it died are still in the pipe; they are read here so that
        // its completed saves are counted.
        take();
    }
    // False when the child had to be killed because it did not end in time.
    bool waitFinished(int timeoutMs)
    {
        const bool ended = m_process.waitForFinished(timeoutMs);
        if (!ended)
            kill();
        take();
        return ended;
    }
    bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    int exitCode() const { return m_process.exitCode(); }
    // Only the last 2000 characters of stderr are kept for the failure text.
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()).right(2000); }

    // reported collects the card codes of each completed step, saves counts those steps, and ops
    // holds the value of the last "ops" line.
    Reported reported;
    int saves = 0;
    long ops = 0;
    const QStringList &failures() const { return m_failures; }

private:
    // Splits the output into whole lines; a partial line stays in m_buffer until its newline
    // arrives. For example, "card c1001" adds "c1001" to cards and one save, and "begin drop
    // c1002" adds "c1002" to droppedMaybe, because the delete has started and its outcome is
    // unknown. "begin card" and "begin log" lines match no branch and are ignored.
    void take()
    {
        m_buffer += m_process.readAllStandardOutput();
        for (qsizetype nl; (nl = m_buffer.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(m_buffer.left(nl));
            m_buffer.remove(0, nl + 1);
            if (line == QLatin1String("ready"))
                m_ready = true;
            else if (line.startsWith(QLatin1String("card "))) {
                reported.cards.insert(line.mid(5));
                ++saves;
            } else if (line.startsWith(QLatin1String("log "))) {
                reported.logs.insert(line.mid(4));
                ++saves;
            } else if (line.startsWith(QLatin1String("unlog "))) {
                reported.unlogged.insert(line.mid(6));
                ++saves;
            } else if (line.startsWith(QLatin1String("drop "))) {
                reported.dropped.insert(line.mid(5));
                ++saves;
            } else if (line.startsWith(QLatin1String("begin unlog "))) {
                reported.unloggedMaybe.insert(line.mid(12));
            } else if (line.startsWith(QLatin1String("begin drop "))) {
                reported.droppedMaybe.insert(line.mid(11));
            } else if (line.startsWith(QLatin1String("ops ")))
                ops = line.mid(4).toLong();
            else if (line.startsWith(QLatin1String("fail ")))
                m_failures << line.mid(5);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    bool m_ready = false;
    QStringList m_failures;
};

void merge(Reported &into, const Reported &from)
{
    // Sets are united rather than replaced, because one file is shared across trials until a new
    // one is made and every earlier save must still be found.
    into.cards.unite(from.cards);
    into.logs.unite(from.logs);
    into.unlogged.unite(from.unlogged);
    into.dropped.unite(from.dropped);
    into.unloggedMaybe.unite(from.unloggedMaybe);
    into.droppedMaybe.unite(from.droppedMaybe);
}

// Counts a verdict on a trial's file; returns false when the trial failed.
bool judge(PartResult &result, const Verdict &v, const QString &trial)
{
    // Rows lost are added whether or not the verdict passes; a failure text keeps at most the
    // first 3 problems.
    result.rowsLost += v.rowsLost;
    if (v.ok())
        return true;
    result.fail(trial + QStringLiteral(": ") + v.problems.mid(0, 3).join(QStringLiteral("; ")));
    return false;
}

bool judge(PartResult &result, const QString &file, const Reported &reported, const QString &trial)
{
    return judge(result, verifyFile(file, reported), trial);
}

// Everything the saves write, as one hash: a failed save must leave it as it was.
QByteArray fingerprint(Database &checker)
{
    // Hashes every value of the five tables in rowid order, each followed by a 0x1F separator, so
    // that the values "ab","c" and "a","bc" hash differently.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Database *db = &checker;
    try {
        for (const char *table : {"Job", "Job_Task", "Job_Materials", "Job_Log", "Job_Log_Mat"}) {
            const ResultSet r = db->queryNative(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
            for (const auto &row : r.rows)
                for (const QVariant &value : row)
                    hash.addData(value.toString().toUtf8() + '\x1f');
        }
    } catch (const DbError &e) {
        // When the tables cannot be read, the error text is returned in place of a hash, so the
        // before/after comparison still has a value to compare.
        return "unreadable: " + e.message().toUtf8();
    }
    return hash.result();
}

} // namespace

PartResult runCrashTrials(const TrialOptions &options)
{
    PartResult result{QStringLiteral("crash (SIGKILL)")};
    QRandomGenerator rng(options.seed);
    QString file;
    Reported reported;
    bool freshNeeded = true;
    // A first child, not killed, measures how long a save takes here.
    double msPerSave = 1000;
    {
        // The measuring child uses tag "m" on its own file and makes 4 steps from k=1. Timing
        // starts only after "ready", so the time to start up is not counted in msPerSave, which
        // stays 1000 ms if this child fails.
        file = freshFile(options.folder, QStringLiteral("crash"), -1);
        Child child;
        child.start({QStringLiteral("saves"), file, QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("4")});
        QElapsedTimer timer;
        if (child.waitReady(120000)) {
            timer.start();
            child.waitFinished(300000);
        }
        if (child.exitCode() != 0 || child.saves != 4)
            result.fail(QStringLiteral("the measuring child failed: ") + child.failures().join(' ') + child.errors());
        else
            msPerSave = double(timer.elapsed()) / child.saves;
    }
    for (long t = 0; t < options.trials; ++t) {
        // A new file also clears reported, since the old reports refer to the old file.
        if (freshNeeded || t % kTrialsPerFile == 0) {
            file = freshFile(options.folder, QStringLiteral("crash"), t);
            reported = {};
            freshNeeded = false;
        }
        const QString trial = QStringLiteral("crash trial %1").arg(t);
        Child child;
        // Each trial starts at k = t*1000+1, so trial 3 uses codes from "c3001". A run of 600
        // steps, at most three per k, stays below the next trial's range on the same file.
        child.start({QStringLiteral("saves"), file, QStringLiteral("c"), QString::number(t * 1000 + 1), QStringLiteral("600")});
        ++result.trials;
        if (!child.waitReady(120000)) {
            child.kill();
            result.fail(trial + QStringLiteral(": the child did not start: ") + child.failures().join(' ') + child.errors());
            freshNeeded = true;
            continue;
        }
        // Anywhere in the first few steps: inside a card's adds, its Save, a log entry, a delete.
        child.pumpFor(int(rng.bounded(quint32(msPerSave * 4) + 1)));
        child.kill();
        // Only the saves the child reported before it died are counted and checked.
        result.saves += child.saves;
        if (!child.failures().isEmpty())
            result.fail(trial + QStringLiteral(": a save failed in the child: ") + child.failures().join(' '));
        merge(reported, child.reported);
        // The whole file is checked against everything reported since it was made, not only
        // against this trial's saves.
        if (!judge(result, file, reported, trial))
            freshNeeded = true;
        if (options.progress && (t + 1) % 25 == 0)
            options.progress(QStringLiteral("crash: %1 trials, %2 failures, %3 rows lost, %4 saves checked")
                                 .arg(t + 1).arg(result.failures).arg(result.rowsLost).arg(result.saves));
    }
    return result;
}

PartResult runPowerLossTrials(const TrialOptions &options)
{
    PartResult result{QStringLiteral("power loss")};
    QRandomGenerator rng(options.seed);
    QString file;
    Reported reported;
    bool freshNeeded = true;
    // A save makes some hundred writes and syncs (a card's rows are committed one by one):
    // a first child without a cut measures how many.
    double opsPerSave = 100;
    {
        file = freshFile(options.folder, QStringLiteral("power"), -1);
        Child child;
        // The child reports "ops", its writes plus syncs since the counts were reset, after each
        // step, so the last value divided by the 4 saves gives opsPerSave.
        child.start({QStringLiteral("power"), file, QStringLiteral("q"), QStringLiteral("1"), QStringLiteral("4"),
                     QStringLiteral("0")});
        if (!child.waitFinished(300000) || child.exitCode() != 0 || child.saves != 4)
            result.fail(QStringLiteral("the measuring child failed: ") + child.failures().join(' ') + child.errors());
        else
            opsPerSave = double(child.ops) / child.saves;
    }
    for (long t = 0; t < options.trials; ++t) {
        if (freshNeeded || t % kTrialsPerFile == 0) {
            file = freshFile(options.folder, QStringLiteral("power"), t);
            reported = {};
            freshNeeded = false;
        }
        const QString trial = QStringLiteral("power-loss trial %1").arg(t);
        // Within the first few steps' writes and syncs (a card makes several times the
        // average): so the cut falls in every phase of a commit, and between one commit and
        // the next.
        const long at = long(rng.bounded(quint32(opsPerSave * 4) + 1)) + 1;
        Child child;
        child.start({QStringLiteral("power"), file, QStringLiteral("p"), QString::number(t * 1000 + 1),
                     QStringLiteral("600"), QString::number(at)});
        ++result.trials;
        const bool ended = child.waitFinished(300000);
        // A child may either end at the cut with kPowerLossExit or finish all 600 steps with 0; a
        // crash, a hang or any other code fails the trial.
        if (!ended || child.crashed() || (child.exitCode() != kPowerLossExit && child.exitCode() != 0)) {
            result.fail(trial + QStringLiteral(": the child %1 (exit %2): %3 %4")
                                    .arg(ended ? QStringLiteral("died") : QStringLiteral("hung"))
                                    .arg(child.exitCode())
                                    .arg(child.failures().join(' '), child.errors()));
            freshNeeded = true;
        } else if (!child.failures().isEmpty()) {
            result.fail(trial + QStringLiteral(": a save failed in the child: ") + child.failures().join(' '));
        }
        // Saves and reports are taken even from a failed child, because every save it reported
        // must still be in the file.
        result.saves += child.saves;
        merge(reported, child.reported);
        // The cut point goes into the trial's name, so that together with the printed seed a
        // failure can be repeated.
        if (!judge(result, file, reported, trial + QStringLiteral(" (cut at operation %1)").arg(at)))
            freshNeeded = true;
        if (options.progress && (t + 1) % 25 == 0)
            options.progress(QStringLiteral("power loss: %1 trials, %2 failures, %3 rows lost, %4 saves checked")
                                 .arg(t + 1).arg(result.failures).arg(result.rowsLost).arg(result.saves));
    }
    return result;
}

PartResult runIoFaultTrials(const TrialOptions &options, int samplesPerKind)
{
    PartResult result{QStringLiteral("I/O faults")};
    // The fault layer is installed here in this process without power loss, unlike the power-loss
    // children, which install it with true.
    faultfs::install(false);
    test::FakeDialogService dialogs;
    // All fault trials share one file, and k moves on so that each step uses new codes.
    const QString file = freshFile(options.folder, QStringLiteral("faults"), 0);
    Reported reported;
    Saver saver(dialogs);
    qint64 k = 1;
    const QString tag = QStringLiteral("f");
    // Counts the faults that struck after the commit but were still shown in a message; they are
    // reported at the end, not failed.
    long toldAfterCommit = 0;
    // One connection for the checks: each open would derive the key again.
    const auto checker = Database::open(file, settings::databasePassword());
    if (!checker) {
        result.fail(QStringLiteral("the file does not open"));
        return result;
    }

    struct Fault {
        faultfs::Op op;
        int code;
        bool persistent;
        const char *name;
    };
    // persistent is passed to armFault; only the disk-full fault sets it.
    const Fault faults[] = {
        {faultfs::Op::Write, SQLITE_IOERR_WRITE, false, "I/O error"},
        {faultfs::Op::Write, SQLITE_FULL, true, "disk full"},
        {faultfs::Op::Sync, SQLITE_IOERR_FSYNC, false, "I/O error"},
        {faultfs::Op::Truncate, SQLITE_IOERR_TRUNCATE, false, "I/O error"},
        {faultfs::Op::Read, SQLITE_IOERR_READ, false, "I/O error"},
    };

    enum class Phase { Card, Log, Unlog, Drop };
    for (const Phase phase : {Phase::Card, Phase::Log, Phase::Unlog, Phase::Drop}) {
        // Card and log saves go through windows, whose failures appear as dialog messages; the
        // deletes call list functions directly, and their failures appear only in `why`.
        const bool window = phase == Phase::Card || phase == Phase::Log;
        const QString what = phase == Phase::Card  ? QStringLiteral("card save")
                           : phase == Phase::Log   ? QStringLiteral("log entry save")
                           : phase == Phase::Unlog ? QStringLiteral("log entry delete")
                                                   : QStringLiteral("project delete");
        // The card is kept between prepare and click, because filling and saving it are separate
        // steps.
        QPointer<frmJobCard> card;
        // Saves the card, and optionally its log entry, that a later step needs, and records them
        // in reported so the checks expect them.
        const auto saveBefore = [&](bool withLog, QString *why) {
            if (!saver.saveCard(tag, k, why))
                return false;
            reported.cards.insert(cardCode(tag, k));
            if (!withLog)
                return true;
            if (!saver.saveLog(tag, k, why))
                return false;
            reported.logs.insert(cardCode(tag, k));
            return true;
        };
        // Prepares step k up to its click; false when even that failed.
        const auto prepare = [&](QString *why) {
            switch (phase) {
            case Phase::Card:
                if (card)
                    WindowRegistry::close(card); // left open by a failure already counted
                card = saver.fillCard(tag, k, why);
                return !card.isNull();
            case Phase::Log:
                return saveBefore(false, why) && saver.fillLog(tag, k, why);
            case Phase::Unlog:
            case Phase::Drop:
                // An entry is deleted in the rounds that delete one, a project in the others.
                while (k % 3 != (phase == Phase::Unlog ? 0 : 1))
                    ++k;
                return saveBefore(true, why);
            }
            return false;
        };
        const auto click = [&](QString *why) {
            why->clear();
            switch (phase) {
            case Phase::Card:
                return saver.clickSaveCard(card, why);
            case Phase::Log:
                return saver.clickSaveLog(why);
            case Phase::Unlog:
                return saver.deleteLog(tag, k, why);
            case Phase::Drop:
                return saver.deleteProject(tag, k, why);
            }
            return false;
        };
        // For a save, the step counts as committed when its row is there; for a delete, COUNT(*) =
        // 0 gives 1 once the row is gone. A query error counts as not committed.
        const auto committed = [&](const QString &code) {
            const QString sql = phase == Phase::Card ? QStringLiteral("SELECT COUNT(*) FROM Job WHERE Job_Code = ?")
                              : phase == Phase::Log  ? QStringLiteral("SELECT COUNT(*) FROM Job_Log JOIN Job ON Job_Log.Job_ID = "
                                                                     "Job.Job_ID WHERE Job.Job_Code = ?")
                              : phase == Phase::Unlog ? QStringLiteral("SELECT COUNT(*) = 0 FROM Job_Log WHERE Job = 'Card ' || ?")
                                                      : QStringLiteral("SELECT COUNT(*) = 0 FROM Job WHERE Job_Code = ?");
            try {
                return checker->queryNative(sql, {code}).rows.value(0).value(0).toLongLong() > 0;
            } catch (const DbError &) {
                return false;
            }
        };
        // The card window must have closed or hidden, and the log window must have cleared its
        // hours field; a delete has no window to check.
        const auto movedOn = [&] {
            if (phase == Phase::Card)
                return !card || !card->isVisible();
            if (phase != Phase::Log)
                return true;
            QString ignored;
            frmLEntry *w = saver.logWindow(&ignored);
            return w && w->txtPJHrs->text().isEmpty();
        };
        // Records the step as done, counts it as a checked save and moves on to the next k.
        const auto note = [&] {
            QSet<QString> &into = phase == Phase::Card ? reported.cards
                                : phase == Phase::Log  ? reported.logs
                                : phase == Phase::Unlog ? reported.unlogged
                                                        : reported.dropped;
            into.insert(cardCode(tag, k));
            ++result.saves;
            ++k;
        };

        // One clean save gives the count of each operation it makes.
        QString why;
        // The clean run also leaves its step counted in reported, so later checks include it.
        if (!prepare(&why)) {
            result.fail(what + QStringLiteral(": ") + why);
            continue;
        }
        faultfs::resetCounts();
        if (!click(&why)) {
            result.fail(what + QStringLiteral(" without a fault: ") + why);
            continue;
        }
        long made[faultfs::kOpCount];
        for (int op = 0; op < faultfs::kOpCount; ++op)
            made[op] = faultfs::count(faultfs::Op(op));
        note();

        for (const Fault &fault : faults) {
            const long total = made[int(fault.op)];
            // With 240 writes and samplesPerKind 10, step is 24, and n runs 1, 25, ..., 217 for 10
            // faults. With fewer operations than samples, or samplesPerKind 0, step is 1 and every
            // operation is faulted.
            const long step = samplesPerKind > 0 ? qMax<long>(1, total / samplesPerKind) : 1;
            for (long n = 1; n <= total; n += step) {
                const QString trial = QStringLiteral("%1, %2 %3 of %4 fails with %5")
                                          .arg(what).arg(faultfs::opName(fault.op)).arg(n).arg(total)
                                          .arg(QLatin1String(fault.name));
                ++result.trials;
                if (!prepare(&why)) {
                    result.fail(trial + QStringLiteral(": preparing: ") + why);
                    ++k;
                    continue;
                }
                // The fingerprint is taken after prepare, so that only what the faulted click did
                // is compared.
                const QByteArray before = fingerprint(*checker);
                const int messages = int(dialogs.messages.size());
                faultfs::armFault(fault.op, n, fault.code, fault.persistent);
                click(&why);
                // The fault is armed only around the click, so the checks and the click again
                // below run without faults.
                faultfs::disarm();
                const bool told = window ? dialogs.messages.size() > messages : !why.isEmpty();
                if (committed(cardCode(tag, k))) {
                    // The fault came after the commit, in a list read again for the next
                    // entry: the save stands, and the window must have moved on, so that it
                    // is not made twice.
                    if (!movedOn())
                        result.fail(trial + QStringLiteral(": saved, yet the window keeps it as not saved: ") + why);
                    if (told)
                        ++toldAfterCommit;
                    note();
                    judge(result, verifyDatabase(*checker, reported), trial);
                    continue;
                }
                // A failure that is not committed must be shown: in a window as a new message with
                // the Critical icon, for a delete as a non-empty reason.
                if (!told)
                    result.fail(trial + QStringLiteral(": the save failed without a word: ") + why);
                else if (window && dialogs.messages.last().icon != DialogService::Icon::Critical)
                    result.fail(trial + QStringLiteral(": the failure was not told as an error"));
                if (fingerprint(*checker) != before)
                    result.fail(trial + QStringLiteral(": the failed save changed the file: ") + why);
                // After a failed verification, the click again is skipped, since it would be
                // checked against a file already known to be wrong.
                if (!judge(result, verifyDatabase(*checker, reported), trial))
                    continue;
                // The fault has cleared: the same save, clicked again, goes through.
                if (!click(&why)) {
                    result.fail(trial + QStringLiteral(": the next save failed: ") + why);
                    // The code of a failed retry may be partly written, so k moves on and the next
                    // trial does not reuse it.
                    ++k;
                } else {
                    note();
                }
                judge(result, verifyDatabase(*checker, reported), trial + QStringLiteral(", saved again"));
            }
            if (options.progress)
                options.progress(QStringLiteral("I/O faults: %1, %2 (%3): %4 trials so far, %5 failures")
                                     .arg(what, QLatin1String(faultfs::opName(fault.op)), QLatin1String(fault.name))
                                     .arg(result.trials).arg(result.failures));
        }
    }
    if (options.progress && toldAfterCommit > 0)
        options.progress(QStringLiteral("I/O faults: %1 faults struck after the commit, in a list read for the next "
                                        "entry; the window told them and the save stood")
                             .arg(toldAfterCommit));
    return result;
}

PartResult runTwoUsers(const TrialOptions &options, int savesEach)
{
    PartResult result{QStringLiteral("two users")};
    const QString file = freshFile(options.folder, QStringLiteral("users"), 0);
    // Both children are started before either is waited for, so they save on the same file at
    // once; the tags "a" and "b" keep their codes apart although both start at k=1.
    Child users[2];
    const QString tags[2] = {QStringLiteral("a"), QStringLiteral("b")};
    for (int u = 0; u < 2; ++u)
        users[u].start({QStringLiteral("saves"), file, tags[u], QStringLiteral("1"), QString::number(savesEach)});
    Reported reported;
    for (int u = 0; u < 2; ++u) {
        Child &child = users[u];
        // Each user gets at least 600 s, or 3 s per save when that is longer.
        const bool ended = child.waitFinished(qMax(600000, savesEach * 3000));
        result.trials += savesEach;
        for (const QString &failure : child.failures())
            result.fail(QStringLiteral("user %1: %2").arg(tags[u], failure));
        if (!ended || child.crashed() || child.exitCode() != 0)
            result.fail(QStringLiteral("user %1 %2 (exit %3) after %4 saves: %5")
                            .arg(tags[u], ended ? QStringLiteral("ended badly") : QStringLiteral("hung"))
                            .arg(child.exitCode()).arg(child.saves).arg(child.errors()));
        else if (child.saves != savesEach)
            result.fail(QStringLiteral("user %1 made %2 of %3 saves").arg(tags[u]).arg(child.saves).arg(savesEach));
        merge(reported, child.reported);
    }
    const Verdict v = verifyFile(file, reported);
    result.rowsLost += v.rowsLost;
    result.saves = reported.count();
    for (const QString &problem : v.problems)
        result.fail(problem);
    // Whole cards are those saved minus those deleted, and whole entries are those logged minus
    // those deleted. With 6 saves each from k=1 (card 1, log 1, drop 1, card 2, log 2, card 3),
    // that is 3-1=2 cards and 2-0=2 entries, since the entry of deleted card 1 is kept and
    // counted.
    const qsizetype cards = reported.cards.size() - reported.dropped.size();
    const qsizetype logs = reported.logs.size() - reported.unlogged.size();
    if (v.cards != cards || v.logs != logs)
        result.fail(QStringLiteral("%1 whole cards and %2 whole entries where %3 and %4 should be")
                        .arg(v.cards).arg(v.logs).arg(cards).arg(logs));
    return result;
}

} // namespace ll::rel
