// A workgroup saving at once: 20 users, each a process of its own driving the log entry
// window offscreen, each adding 200 entries with two materials used, through the window's
// Add as a user clicks it; first on one database of a PostgreSQL server (with --server
// <administration address>), then on one shared database file. Prints entries per second
// (wall clock from the moment every user is told to start to the moment the last one has
// ended) and what the database holds afterwards; ends with a non-zero code when an entry or
// a material is missing or wrong, the integrity check finds a problem, or any message
// reached a user.
//
// Each user works on a project card of its own, stored before the run with one open task
// per entry to come (an entry reports its task done, so a task takes one entry). The
// program is also its own user process: started with --workgroup-user it is one of them.
#include "data/Database.h"
#include "data/Dialect.h"
#include "data/Money.h"
#include "data/Settings.h"
#include "reliability/Workload.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using ll::Money;

// main compares argv[1] with this flag, and runWorkgroup passes it first to each child, so the
// same executable runs as one user.
constexpr char kUserFlag[] = "--workgroup-user";
// Defaults only: --users and --entries replace them, and neither can go below 1.
constexpr int kUsers = 20;
constexpr int kEntriesEach = 200;
// A user told that an entry or a material was not added clicks Add again, at most this often.
constexpr int kTriesPerEntry = 3;

// Money counts in units where 455000 is 45.50, so 10000 units make one; verify expects each entry
// to cost kHours * kAnnRate = 910000 units.
constexpr qint64 kAnnRate = 455000;    // 45.50, as the workload's employee Ann
constexpr qint64 kBoltPrice = 15000;   // 1.50, the workload's sale price of Bolts
constexpr qint64 kPaintPrice = 120000; // 12.00, the workload's sale price of Paint
// Every entry books 2 hours, so every stored task is priced at 2 * 45.50 = 91.00.
constexpr double kHours = 2;

// User index 0 gives "u01" and 19 gives "u20". The tag is the project's Job_Code, part of each log
// file name and the second word of each note, so it must not contain a space.
QString tagOf(int user)
{
    return QStringLiteral("u%1").arg(user + 1, 2, 10, QLatin1Char('0'));
}

// Gives "Workgroup u01"; it is both the stored project name and the one the entry window picks.
QString projectOf(const QString &tag)
{
    return QStringLiteral("Workgroup ") + tag;
}

// Entry n books "Task n", which storeProjects stored as step n of the user's project.
QString taskOf(int n)
{
    return QStringLiteral("Task %1").arg(n);
}

// Gives "entry u01 7"; verify splits it on spaces to get the tag (word 1) and the entry number
// (word 2) back.
QString noteOf(const QString &tag, int n)
{
    return QStringLiteral("entry %1 %2").arg(tag).arg(n);
}

// Cycles 1, 2, 3, 4. For example n = 5 gives 2 bolts, which verify prices at 2 * 15000 = 30000
// units.
double boltsOf(int n)
{
    return double(1 + n % 4);
}

// Cycles 1, 2, 3. For example n = 5 gives 3 tins, priced at 3 * 120000 = 360000 units.
double paintOf(int n)
{
    return double(1 + n % 3);
}

// Writes straight to the file descriptor, so each line reaches the parent's pipe at once. Buffered
// stdio would hold "ready" back while the parent is waiting for it. User::take splits on the
// newline added here.
void say(const QByteArray &line)
{
    const QByteArray whole = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, whole.constData(), size_t(whole.size()));
}

// ---- One user

int runUser(int argc, char **argv)
{
    // argv holds the program, kUserFlag, the database location, the tag and the entry count, in
    // that order.
    if (argc < 5) {
        say("fail a user needs: location tag entries");
        return 2;
    }
    const QString location = QString::fromLocal8Bit(argv[2]);
    const QString tag = QString::fromLocal8Bit(argv[3]);
    const int entries = QByteArray(argv[4]).toInt();
    // Qt is shown only the program name, so it never parses the user's own arguments; QApplication
    // keeps a reference to qtArgc, which lives as long as app does.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // A fixed locale makes every user type and read numbers and money in one format, whatever the
    // system locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The parent stores the location in the settings before starting the users; a user that reads
    // different settings would save into another database.
    if (ll::settings::databaseLocation() != location) {
        say("fail the settings do not point at the run's database");
        return 2;
    }
    // These outlive the block below, which destroys the dialogs and the window before "done" is
    // printed.
    int saved = 0;
    int messages = 0;
    QStringList texts;
    {
        ll::test::FakeDialogService dialogs;
        ll::rel::Saver saver(dialogs);
        QString why;
        // Opens the log entry window; on failure why says what went wrong.
        if (!saver.logWindow(&why)) {
            say("fail " + why.toUtf8());
            return 1;
        }
        // The user stops here until the parent sends "go". That keeps process and window start-up
        // out of the timed run and starts every user together.
        say("ready");
        char go[16] = {};
        // End of input or any other word means the parent gave up, so the user never saves.
        if (!std::fgets(go, sizeof go, stdin) || std::strncmp(go, "go", 2) != 0) {
            say("fail not told to start");
            return 1;
        }
        // Entry numbers start at 1 to match the tasks "Task 1" to "Task entries" that
        // storeProjects stored.
        for (int n = 1; n <= entries; ++n) {
            ll::rel::EntryPlan plan;
            plan.project = projectOf(tag);
            plan.employee = QStringLiteral("Ann");
            plan.task = taskOf(n);
            plan.hours = kHours;
            plan.note = noteOf(tag, n);
            plan.materials = {{QStringLiteral("Bolts"), boltsOf(n)}, {QStringLiteral("Paint"), paintOf(n)}};
            plan.materialTries = kTriesPerEntry;
            // A failed fill ends the loop; "done" then reports fewer entries saved than asked, and
            // the exit code is 1.
            if (!saver.fillEntry(plan, &why)) {
                say("fail " + why.toUtf8().replace('\n', ' '));
                break;
            }
            bool done = false;
            // A retry happens only after a click that showed a message, for example a busy
            // database, at most kTriesPerEntry times in all.
            for (int attempt = 0; attempt < kTriesPerEntry && !done; ++attempt) {
                const qsizetype before = dialogs.messages.size();
                done = saver.clickSaveLog(&why);
                // Without a message the window refused silently: trying again changes nothing.
                if (!done && dialogs.messages.size() == before)
                    break;
            }
            // why holds the reason from the last click.
            if (!done) {
                say("fail " + why.toUtf8().replace('\n', ' '));
                break;
            }
            ++saved;
        }
        // Every message counts, including those followed by a successful retry, so a message alone
        // fails the user and the run.
        messages = int(dialogs.messages.size());
        for (const auto &m : std::as_const(dialogs.messages))
            texts << m.title.trimmed() + QStringLiteral(": ") + m.text;
    }
    // At most five message texts are printed, with newlines flattened so the parent reads each one
    // as a single line.
    for (int i = 0; i < texts.size() && i < 5; ++i)
        say("message " + texts.at(i).toUtf8().replace('\n', ' '));
    // The parent's User::take reads words 1 and 2 of this line as saved and messages.
    say("done " + QByteArray::number(saved) + ' ' + QByteArray::number(messages));
    return saved == entries && messages == 0 ? 0 : 1;
}

// ---- The workgroup

struct User {
    // tagOf of the user's index; it also names the user's stderr log file.
    QString tag;
    // Held by pointer so each User in the vector keeps one process object of its own.
    std::unique_ptr<QProcess> process;
    // Set when the user prints "ready", after its window has opened.
    bool ready = false;
    int saved = 0;
    int messages = 0;
    // Set only by a "done" line; a user that ends without one has its stderr log read for the
    // reason.
    bool reported = false;
    QStringList failures; // what the user's process said went wrong
    // Output read from the process that does not yet end in a newline.
    QByteArray buffer;

    // Reads whatever the process has written and handles each complete line. A partial line stays
    // in buffer for the next call, and lines of any other kind are ignored. Call it again after a
    // wait, because output that arrives just before the process ends is only read here.
    void take()
    {
        buffer += process->readAllStandardOutput();
        for (qsizetype nl; (nl = buffer.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(buffer.left(nl));
            buffer.remove(0, nl + 1);
            if (line == QLatin1String("ready")) {
                ready = true;
            } else if (line.startsWith(QLatin1String("done "))) {
                reported = true;
                saved = line.section(QLatin1Char(' '), 1, 1).toInt();
                messages = line.section(QLatin1Char(' '), 2, 2).toInt();
            } else if (line.startsWith(QLatin1String("fail ")) || line.startsWith(QLatin1String("message "))) {
                failures << line;
            }
        }
    }
};

// Stores the users' project cards, each with one open task per entry to come, as the card
// window stores a card: the number is the key, the tasks carry the project's number.
bool storeProjects(const QString &location, int users, int entries, QString *why)
{
    // Opens with the password from the settings that the users also read.
    ll::OpenError error = ll::OpenError::None;
    auto db = ll::Database::open(location, ll::settings::databasePassword(), &error, why);
    if (!db)
        return false;
    try {
        // All projects and tasks are written in one transaction that is committed once, after the
        // last user's tasks.
        ll::Transaction transaction(*db);
        const QVariant rate = QVariant::fromValue(Money::fromUnits(kAnnRate));
        // The price of one task: 2 * 455000 = 910000 units.
        const QVariant cost = QVariant::fromValue(Money::fromUnits(qint64(kHours) * kAnnRate));
        for (int u = 0; u < users; ++u) {
            const QString tag = tagOf(u);
            // The hours cost of the whole project, for example 910000 * 200 = 182000000 units for
            // 200 entries. Quoted_Hours is 2 * 200 = 400, and no materials are quoted.
            const QVariant total = QVariant::fromValue(Money::fromUnits(qint64(kHours) * kAnnRate * entries));
            db->execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Job_Lead, Client, Start_Date, Quoted_Hours, "
                                       "Hours_Cost, Materials_Total, Quoted_Amount) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {tag, projectOf(tag), QStringLiteral("Ann"), QStringLiteral("Acme"), QDate::currentDate(),
                         kHours * entries, total, QVariant::fromValue(Money()), total});
            // The new row's key is read back by its Job_Code, which is unique to this user in the
            // run.
            const qint64 job = db->query(QStringLiteral("SELECT Job_ID FROM Job WHERE Job_Code = ?"), {tag})
                                   .rows.first().first().toLongLong();
            // The project's number is set to its own key, as the card window stores it.
            db->execute(QStringLiteral("UPDATE Job SET Job_Num = ? WHERE Job_ID = ?"), {job, job});
            // One open task per entry to come; an entry that reports its task done closes it, so
            // each task takes one entry.
            for (int n = 1; n <= entries; ++n)
                db->execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hour_Rate, Hours, "
                                           "Sub_Total, Client, Project) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            {job, double(n), taskOf(n), QStringLiteral("Ann"), rate, kHours, cost,
                             QStringLiteral("Acme"), projectOf(tag)});
        }
        transaction.commit();
    } catch (const ll::DbError &e) {
        *why = e.message();
        return false;
    }
    return true;
}

// problems is capped by problem(); the counts hold every row read back.
struct Verdict {
    QStringList problems;
    qint64 entries = 0;
    qint64 materials = 0;
};

// Keeps the first 12 problems and one "and more" line; later ones are dropped.
void problem(Verdict &v, const QString &text)
{
    // The first few tell what went wrong; the count tells how much.
    if (v.problems.size() < 12)
        v.problems << text;
    else if (v.problems.size() == 12)
        v.problems << QStringLiteral("and more");
}

// Reads everything back: every entry of every user there once, with its cost, and exactly
// its two materials at their prices; no material left without an entry; no task left open;
// the engine's integrity check clean.
Verdict verify(const QString &location, int users, int entries)
{
    // Opens its own connection after every user has ended, so it reads the final state.
    Verdict v;
    ll::OpenError error = ll::OpenError::None;
    QString why;
    auto db = ll::Database::open(location, ll::settings::databasePassword(), &error, &why);
    if (!db) {
        // This problem is added directly, since nothing else can be checked without the database.
        v.problems << QStringLiteral("the database does not open: ") + why;
        return v;
    }
    try {
        for (const QString &p : db->dialect().integrityProblems(*db))
            problem(v, QStringLiteral("integrity check: ") + p);

        // Maps each project's key to its Job_Code, which is the user's tag.
        QHash<qint64, QString> tagOfJob;
        for (const auto &row : db->query(QStringLiteral("SELECT Job_ID, Job_Code FROM Job")).rows)
            tagOfJob.insert(row.value(0).toLongLong(), row.value(1).toString());

        // Only the tag and number parsed from the note are kept, not the note itself.
        struct Entry {
            QString tag;
            int n = 0;
            qint64 job = 0;
            // A second row with the same description replaces the first here; materialRows still
            // counts both, so a duplicate is caught.
            QMap<QString, qint64> materials; // description -> cost
            int materialRows = 0;
        };
        QHash<qint64, Entry> byKey;
        QSet<QString> notes;
        QMap<QString, int> entriesOf, materialsOf;
        // Columns: 0 the entry's key, 1 its project's key, 2 the project name, 3 the task, 4 the
        // cost, 5 the note.
        const ll::ResultSet log = db->query(QStringLiteral("SELECT Task_ID, Job_ID, Job, Task, Est_JobCost, Notes FROM Job_Log"));
        for (const auto &row : log.rows) {
            ++v.entries;
            const QString note = row.value(5).toString();
            Entry e;
            // For "entry u03 17" this gives tag "u03" and n 17. A note of another shape parses to
            // something that noteOf does not rebuild, and the check below reports it.
            e.tag = note.section(QLatin1Char(' '), 1, 1);
            e.n = note.section(QLatin1Char(' '), 2, 2).toInt();
            e.job = row.value(1).toLongLong();
            if (notes.contains(note))
                problem(v, QStringLiteral("%1 is there twice").arg(note));
            notes.insert(note);
            // The note must rebuild exactly, and the project key, project name and task must all
            // belong to the same tag and number.
            if (note != noteOf(e.tag, e.n) || tagOfJob.value(e.job) != e.tag || row.value(2).toString() != projectOf(e.tag)
                || row.value(3).toString() != taskOf(e.n))
                problem(v, QStringLiteral("%1 is on the wrong project or task").arg(note));
            // Each entry must cost kHours * kAnnRate = 910000 units.
            if (row.value(4).value<Money>().units() != qint64(kHours) * kAnnRate)
                problem(v, QStringLiteral("%1 costs %2").arg(note, row.value(4).value<Money>().toPlainText()));
            ++entriesOf[e.tag];
            // Material rows refer to an entry by this key.
            byKey.insert(row.value(0).toLongLong(), e);
        }
        // Columns: 0 the entry's key, 1 its project's key, 2 the description, 3 the cost.
        const ll::ResultSet used = db->query(QStringLiteral("SELECT Task_ID, Job_ID, MaterialDesc, SubCost FROM Job_Log_Mat"));
        for (const auto &row : used.rows) {
            ++v.materials;
            const qint64 key = row.value(0).toLongLong();
            auto it = byKey.find(key);
            if (it == byKey.end()) {
                problem(v, QStringLiteral("a material used of entry %1, which is not there").arg(key));
                continue;
            }
            if (row.value(1).toLongLong() != it->job)
                problem(v, QStringLiteral("a material of %1 is on another project").arg(noteOf(it->tag, it->n)));
            ++it->materialRows;
            it->materials.insert(row.value(2).toString(), row.value(3).value<Money>().units());
            ++materialsOf[it->tag];
        }
        for (const Entry &e : std::as_const(byKey)) {
            // Entry 5, for example, expects Bolts 2 * 15000 = 30000 and Paint 3 * 120000 = 360000.
            const QMap<QString, qint64> expected{{QStringLiteral("Bolts"), qint64(boltsOf(e.n)) * kBoltPrice},
                                                 {QStringLiteral("Paint"), qint64(paintOf(e.n)) * kPaintPrice}};
            if (e.materialRows != 2 || e.materials != expected)
                problem(v, QStringLiteral("%1 has %2 materials used, not Bolts and Paint at their prices")
                               .arg(noteOf(e.tag, e.n)).arg(e.materialRows));
        }
        // Each user should have entries entries and twice as many material rows, for example 200
        // and 400.
        for (int u = 0; u < users; ++u) {
            const QString tag = tagOf(u);
            if (entriesOf.value(tag) != entries || materialsOf.value(tag) != 2 * entries)
                problem(v, QStringLiteral("user %1: %2 entries and %3 materials used where %4 and %5 should be")
                               .arg(tag).arg(entriesOf.value(tag)).arg(materialsOf.value(tag)).arg(entries).arg(2 * entries));
        }
        // The grand totals also catch rows whose tag belongs to no user; the defaults give 4000
        // entries and 8000 materials.
        if (v.entries != qint64(users) * entries || v.materials != qint64(users) * entries * 2)
            problem(v, QStringLiteral("%1 entries and %2 materials used where %3 and %4 should be")
                           .arg(v.entries).arg(v.materials).arg(qint64(users) * entries).arg(qint64(users) * entries * 2));
        // Every entry closes one task, and storeProjects stored exactly one per entry, so none may
        // stay open.
        const qint64 open = db->query(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Task WHERE Task_Completed = 0"))
                                .rows.first().first().toLongLong();
        if (open != 0)
            problem(v, QStringLiteral("%1 tasks are still open").arg(open));
    } catch (const ll::DbError &e) {
        problem(v, QStringLiteral("reading the database back failed: ") + e.message());
    }
    return v;
}

// One run on one database: the users started and made ready, told to start together, and
// waited for. Returns true when every check held.
bool runWorkgroup(const QString &engine, const QString &location, int users, int entries, const QString &logFolder)
{
    // engine only labels the output and the users' log file names.
    std::printf("%s: %d users x %d entries, 2 materials used each\n", qPrintable(engine), users, entries);
    std::fflush(stdout);
    QString why;
    // Projects are stored only if the workload database was made; both failures print why.
    if (!ll::rel::createWorkloadFile(location, &why) || !storeProjects(location, users, entries, &why)) {
        std::printf("  FAILED: the database could not be prepared: %s\n", qPrintable(why));
        return false;
    }
    // Must come before the users start, since each user checks that its settings point at this
    // location.
    ll::settings::setDatabaseLocation(location);

    // Measures from the first process launch until every user is ready or has been given up on.
    QElapsedTimer startUp;
    startUp.start();
    std::vector<User> group(static_cast<size_t>(users));
    for (int u = 0; u < users; ++u) {
        User &user = group[size_t(u)];
        user.tag = tagOf(u);
        user.process = std::make_unique<QProcess>();
        // Each user's stderr goes to its own file in logFolder, which is read back when the user
        // ends without reporting.
        user.process->setStandardErrorFile(QDir(logFolder).filePath(engine + QLatin1Char('-') + user.tag + QStringLiteral(".log")));
        user.process->start(QCoreApplication::applicationFilePath(),
                            {QLatin1String(kUserFlag), location, user.tag, QString::number(entries)});
    }
    // Users are waited for in order, each for up to 300000 ms (5 minutes), polling every 100 ms.
    // Waiting ends early on a failure line or when the process has ended. The users start up in
    // parallel, so later ones are usually ready by their turn.
    bool allReady = true;
    for (User &user : group) {
        QElapsedTimer waited;
        waited.start();
        while (!user.ready && user.failures.isEmpty() && user.process->state() != QProcess::NotRunning
               && waited.elapsed() < 300000) {
            user.process->waitForReadyRead(100);
            user.take();
        }
        user.take();
        // A user that is not ready fails the run, but the others still run so their numbers are
        // printed.
        allReady = allReady && user.ready;
    }
    const double startUpSeconds = double(startUp.elapsed()) / 1000;

    // The timed run starts before the first "go" is written, so sending it is part of the time
    // measured.
    QElapsedTimer run;
    run.start();
    for (User &user : group) {
        user.process->write("go\n");
        user.process->waitForBytesWritten(5000);
    }
    bool allEnded = true;
    for (User &user : group) {
        // All waits share one deadline of 3600000 ms (one hour) from the start of the run, but
        // each gets at least 1000 ms; with 3599.5 s gone, the next user still gets 1 s.
        const qint64 left = qMax<qint64>(1000, 3600000 - run.elapsed());
        if (!user.process->waitForFinished(int(left))) {
            // A user still running at the deadline is killed and counted as hung.
            user.process->kill();
            user.process->waitForFinished(10000);
            user.failures << QStringLiteral("hung, ended by the benchmark");
            allEnded = false;
        }
        user.take();
    }
    // The users are waited for in order, so this is when the last one has ended.
    const double seconds = double(run.elapsed()) / 1000;

    int saved = 0, messages = 0;
    QStringList failures;
    for (User &user : group) {
        saved += user.saved;
        messages += user.messages;
        // Neither "done" nor a failure line arrived, so the last 600 bytes of the user's stderr
        // are taken as the reason.
        if (!user.reported && user.failures.isEmpty()) {
            QFile log(QDir(logFolder).filePath(engine + QLatin1Char('-') + user.tag + QStringLiteral(".log")));
            const QString tail = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(600)) : QString();
            user.failures << QStringLiteral("ended (exit %1) without reporting: %2")
                                 .arg(user.process->exitCode()).arg(tail.simplified());
        }
        for (const QString &f : std::as_const(user.failures))
            failures << user.tag + QStringLiteral(": ") + f;
    }
    const Verdict v = verify(location, users, entries);

    std::printf("  start-up of %d user processes to their open log entry windows: %.1f s%s\n", users, startUpSeconds,
                allReady ? "" : " (not every user got ready)");
    // For example 4000 entries in 80.0 s prints 50.0 entries per second; zero seconds prints 0.
    std::printf("  %d entries saved in %.1f s: %.1f entries per second\n", saved, seconds, seconds > 0 ? saved / seconds : 0.0);
    std::printf("  read back: %lld entries, %lld materials used (expected %lld and %lld)\n", v.entries, v.materials,
                qint64(users) * entries, qint64(users) * entries * 2);
    // The busy wait shown is the default of OpenOptions, which the users' connections are assumed
    // to use.
    std::printf("  messages that reached a user: %d (busy wait of a connection: %d ms)\n", messages,
                ll::OpenOptions().busyTimeoutMs);
    // At most 12 failures are printed; the verdict is already capped by problem().
    for (int i = 0; i < failures.size() && i < 12; ++i)
        std::printf("    %s\n", qPrintable(failures.at(i)));
    for (const QString &p : v.problems)
        std::printf("    %s\n", qPrintable(p));
    // Even an all-correct database fails the run if any user was not ready, hung, reported a
    // failure or saw a message.
    const bool ok = allReady && allEnded && failures.isEmpty() && messages == 0 && saved == users * entries
        && v.problems.isEmpty();
    std::printf("  checks: %s\n", ok ? "passed" : "FAILED");
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // A user process returns here before any scratch home is made; it relies on the settings its
    // parent set up.
    if (argc > 1 && std::strcmp(argv[1], kUserFlag) == 0)
        return runUser(argc, argv);

    // The run points the settings at its own databases: never at the user's.
    QTemporaryDir home;
    if (!ll::rel::useScratchHome(home))
        return 2;
    QCoreApplication app(argc, argv);

    // An unknown argument, or a flag without its value, prints the usage and ends with code 2.
    QString server;
    int users = kUsers, entries = kEntriesEach;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--server") == 0 && hasValue)
            server = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--users") == 0 && hasValue)
            users = qMax(1, QByteArray(argv[++i]).toInt());
        else if (std::strcmp(argv[i], "--entries") == 0 && hasValue)
            entries = qMax(1, QByteArray(argv[++i]).toInt());
        else {
            std::fprintf(stderr, "usage: bench_workgroup [--server <administration address>] [--users n] [--entries n]\n");
            return 2;
        }
    }

    bool ok = true;
    // Without an address only the file run happens; with one, the server run comes first.
    if (server.isEmpty()) {
        std::printf("no --server given: the database file only\n");
    } else {
        // The test support's server helpers find the administration address here.
        qputenv("LL_TEST_SERVER", server.toUtf8());
        // The process id in the name keeps the databases of runs held at once apart.
        const QString name = QStringLiteral("ll_workgroup_%1").arg(QCoreApplication::applicationPid());
        ll::test::runOnTestServer(QStringLiteral("CREATE DATABASE %1").arg(name));
        // ok is the right-hand operand, so the server run always happens, and a failure there is
        // kept.
        ok = runWorkgroup(QStringLiteral("server"), ll::test::testServerDatabase(name), users, entries, home.path()) && ok;
        // The database is dropped after the run whether it passed or not, and FORCE drops it even
        // while connections remain.
        ll::test::runOnTestServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
    QTemporaryDir files;
    // The file run always happens, in a temporary folder of its own.
    ok = runWorkgroup(QStringLiteral("file"), QDir(files.path()).filePath(QStringLiteral("Tallybook.mdb")), users, entries,
                      home.path())
        && ok;
    return ok ? 0 : 1;
}
