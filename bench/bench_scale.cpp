// Ten years of a firm of fifty (2,000 projects, 20,000 estimated tasks, 500,000 log entries,
// 1,000,000 materials used), driven through the real windows offscreen. Each action is
// paired in the same run with its limit: a bare open with the derived key, the raw queries
// of the same rows on the window's own connection (the count and the rows that show, the
// indexed lists of names), `VACUUM INTO` of the same file. A window cannot show rows without
// painting them, so the limit of a task log action also repaints the log's grid as it
// stands; an action is timed until its window has painted once. One line per figure,
// ending in "ratio R (target <= T)"; the exit status is 1 when a target is missed. The
// all-employee report's export has its own benchmark, bench_report_export.
//
//   bench_scale [rounds]     medians over `rounds` pairs (default 7)

#include "Measure.h"
#include "TenYears.h"

#include "data/Database.h"
#include "data/Keys.h"
#include "data/Maintenance.h"
#include "data/Progress.h"
#include "data/RecordSource.h"
#include "data/Settings.h"
#include "reportengine/DataEnvironment.h"
#include "reports/frmReport.h"
#include "ui/Controls.h"
#include "ui/LongTask.h"
#include "ui/WindowKit.h"
#include "worklog/TaskLogRules.h"
#include "worklog/frmJLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace ll;

namespace {

bool g_missed = false;
double g_longestMs = 0; // the longest single action of a window: the interface thread is busy throughout

void figure(const char *what, double value, double limit, double target, const char *unit = "ms")
{
    const double ratio = value / limit;
    std::printf("%-58s %9.1f %s against %9.1f %s, ratio %.2f (target <= %.2f)\n", what, value, unit, limit, unit,
                ratio, target);
    std::fflush(stdout);
    if (!(ratio <= target))
        g_missed = true;
}

using bench::elapsedMs;
using bench::median;

// Rounds alternate the window's action and its limit, so that a busy neighbour on a shared
// machine slows both alike; one warming round is left out.
void paired(const char *what, int rounds, double target, const std::function<void()> &action,
            const std::function<void()> &limit)
{
    std::vector<double> ours, raw;
    for (int i = -1; i < rounds; ++i) {
        const double a = elapsedMs(action);
        const double b = elapsedMs(limit);
        if (i >= 0) {
            ours.push_back(a);
            raw.push_back(b);
        }
        g_longestMs = std::max(g_longestMs, a);
    }
    figure(what, median(ours), median(raw), target);
}

double residentMb()
{
    return double(bench::statusKiB("VmRSS")) / 1024;
}

// The window is painted once, with whatever its action changed, as a user would see it.
void paint(QWidget *window)
{
    window->update();
    QCoreApplication::processEvents();
}

// What showing rows costs at the least: the grid painted again as it stands.
void repaint(QTableView *grid)
{
    grid->viewport()->repaint();
}

int visibleRows(QTableView *grid)
{
    return grid->viewport()->height() / std::max(1, grid->verticalHeader()->defaultSectionSize()) + 1;
}

// The raw read of what a list shows: its rows counted, and the first screenful in order.
void countAndVisible(Database &db, const tasklog::Query &query, int rows)
{
    QString count = query.text;
    count.replace(QStringLiteral("SELECT * FROM"), QStringLiteral("SELECT COUNT(*) AS N FROM"));
    count.truncate(count.indexOf(QStringLiteral("ORDER BY")));
    db.query(count, query.params);
    db.query(query.text + QStringLiteral(" LIMIT %1").arg(rows), query.params);
}

void nameLists(Database &db)
{
    db.query(tasklog::projectNamesQuery());
    db.query(tasklog::employeeNamesQuery());
    db.query(tasklog::clientNamesQuery());
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const QString path = home.filePath(QStringLiteral("Tallybook.mdb"));
    const bench::TenYearsSize size;
    const double made = elapsedMs([&] { bench::createTenYears(path, settings::databasePassword(), size); });
    std::printf("ten years: %d projects, %d tasks, %d log entries, %d materials used, %.0f MB\n", size.projects,
                size.tasks, size.entries, size.materials, double(QFileInfo(path).size()) / (1024 * 1024));
    figure("generating the ten years in one transaction", made / 1000, 60, 1.0, "s");
    settings::setDatabaseLocation(path);

    // A window's connection against the least an open of the file costs.
    {
        QWidget window;
        const QByteArray file = QFile::encodeName(path);
        const QByteArray key = keys::keyFor(path).toLatin1();
        paired("a window's connection", rounds * 5, 1.5,
               [&] {
                   if (!connectWindow(&window))
                       qFatal("the window's connection failed");
               },
               [&] { bench::bareOpen(file, key); });
    }
    const double before = residentMb();

    // The task log: open, filter, sort, delete, opened afresh after an edit.
    frmJLog *log = frmJLog::openAfresh();
    if (!log)
        qFatal("the task log did not open");
    paint(log);
    // The limits run on the connection of the window open at the time.
    const auto windowDb = [&]() -> Database & { return *log->dtaJLog->database(); };
    const int rows = visibleRows(log->dbgJLog);
    tasklog::Filter all;
    all.start = tasklog::openingStart();
    all.end = tasklog::openingEnd();
    const tasklog::Query opening{tasklog::openingQuery(), {}};
    if (log->dtaJLog->rowCount() != size.entries)
        qFatal("the log lists %d entries", log->dtaJLog->rowCount());
    paired("task log: open (connection, count + visible rows, 3 lists)", rounds, 2.0,
           [&] {
               log = frmJLog::openAfresh();
               paint(log);
           },
           [&] {
               Database::open(path, settings::databasePassword());
               countAndVisible(windowDb(), opening, rows);
               nameLists(windowDb());
               repaint(log->dbgJLog);
           });
    const double afterOpen = residentMb();

    const QString employee = bench::tenYearsEmployee(7);
    paired("task log: filter by an employee", rounds, 2.0,
           [&] {
               log->dbcJLEmp->setEditText(employee);
               log->cmdFilt->click();
               paint(log);
           },
           [&] {
               countAndVisible(windowDb(), tasklog::filterQuery(log->currentFilter()), rows);
               repaint(log->dbgJLog);
           });
    {
        const tasklog::Query q = tasklog::filterQuery(log->currentFilter());
        QString count = q.text;
        count.replace(QStringLiteral("SELECT * FROM"), QStringLiteral("SELECT COUNT(*) AS N FROM"));
        count.truncate(count.indexOf(QStringLiteral("ORDER BY")));
        const qint64 expected = windowDb().query(count, q.params).rows.value(0).value(0).toLongLong();
        if (expected == 0 || log->dtaJLog->rowCount() != expected)
            qFatal("the filter lists %d entries of %lld", log->dtaJLog->rowCount(), expected);
    }
    log->cmdSEmp->click();

    paired("task log: sort by Notes", rounds, 2.0,
           [&] {
               emit log->dbgJLog->horizontalHeader()->sectionClicked(7);
               paint(log);
           },
           [&] {
               countAndVisible(windowDb(), tasklog::sortedQuery(log->currentFilter(), QStringLiteral("Notes")), rows);
               repaint(log->dbgJLog);
           });

    qint64 raw = size.entries; // entries the limit deletes, from the end
    paired("task log: delete an entry", rounds, 2.0,
           [&] {
               log->dtaJLog->setCurrentRow(rows / 2);
               log->cmdDel->click();
               paint(log);
           },
           [&] {
               tasklog::deleteEntry(windowDb(), raw--);
               countAndVisible(windowDb(), tasklog::sortedQuery(log->currentFilter(), QStringLiteral("Notes")), rows);
               repaint(log->dbgJLog);
           });

    paired("task log: opened afresh after an edit", rounds, 2.0,
           [&] {
               log = frmJLog::openAfresh(QStringLiteral("The changes to the entry were saved"));
               paint(log);
           },
           [&] {
               Database::open(path, settings::databasePassword());
               countAndVisible(windowDb(), opening, rows);
               nameLists(windowDb());
               repaint(log->dbgJLog);
           });

    const struct {
        const char *what;
        PopupCombo *box;
        QString query;
    } lists[] = {{"task log: project list", log->dbcJLJob, tasklog::projectNamesQuery()},
                 {"task log: employee list", log->dbcJLEmp, tasklog::employeeNamesQuery()},
                 {"task log: client list", log->dbcJLClnt, tasklog::clientNamesQuery()}};
    for (const auto &list : lists)
        paired(list.what, rounds, 1.5, [&] { emit list.box->aboutToShowPopup(); },
               [&] { windowDb().query(list.query); });
    const double afterLog = residentMb();
    WindowRegistry::instance().closeAll();

    // The report module: an option click, with and without a change by another user since.
    auto *report = WindowRegistry::instance().open<frmReport>();
    if (!report)
        qFatal("the report module did not open");
    Database &reportDb = *report->dtaJLClnt->database();
    const auto reportLists = [&] {
        reportDb.query(QStringLiteral("SELECT DISTINCT Client FROM Job_Log ORDER BY Client ASC"));
        reportDb.query(QStringLiteral("SELECT * FROM Employee ORDER BY Emp_Name"));
        reportDb.query(report->dtaJobTask->query());
    };
    bool employeeOption = false;
    const auto clickOption = [&] {
        employeeOption = !employeeOption;
        (employeeOption ? report->optEmp : report->otpCln)->setChecked(true);
    };
    paired("report module: option click", rounds, 1.5, clickOption, reportLists);
    auto other = Database::open(path, settings::databasePassword());
    // Each change writes a new value: the engine does not count a write of what is there.
    int changes = 0;
    const auto change = [&] {
        other->execute(QStringLiteral("UPDATE Job_Log SET Notes = ? WHERE Task_ID = 1"),
                       {QStringLiteral("changed %1").arg(++changes)});
    };
    paired("report module: option click after another user's entry", rounds, 1.5,
           [&] {
               change();
               clickOption();
           },
           [&] {
               change();
               reportLists();
           });

    // The report by employee for one employee, every date: its data as the report reads it.
    const QVariantList one = {employee, QStringLiteral("1 / 1 / 1970"), QStringLiteral("1 / 1 / 2070")};
    const QString condition = QStringLiteral("(Employee LIKE ?) AND (S_Date >= ?) AND (S_Date <= ?)");
    const QVariantList bound = {employee, QDate(1970, 1, 1), QDate(2070, 1, 1)};
    paired("employee report: one employee's data", rounds, 1.5,
           [&] { DataEnvironment::get(6).run(QStringLiteral("Job_Log_Grouping"), one); },
           [&] {
               reportDb.query(QStringLiteral("SELECT * FROM Job_Log WHERE %1 ORDER BY S_Date ASC, Task_ID ASC").arg(condition),
                              bound);
               reportDb.query(QStringLiteral("SELECT * FROM Job_Log_Mat WHERE Task_ID IN (SELECT Task_ID FROM Job_Log "
                                             "WHERE %1) ORDER BY Task_ID, ID")
                                  .arg(condition),
                              bound);
           });
    DataEnvironment::releaseAll();
    WindowRegistry::instance().closeAll();

    const double afterReports = residentMb();

    // Compact and Repair as the menu runs it, beside a window under its progress dialog,
    // against `VACUUM INTO` of the same file on a connection already open. Each round
    // compacts a fresh copy of the ten years.
    other.reset();
    {
        QWidget window;
        window.show();
        const QString trial = home.filePath(QStringLiteral("Trial.mdb"));
        const QString copy = home.filePath(QStringLiteral("Copy.mdb"));
        bool progressShown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<ProgressDialog *>(w) && w->isVisible())
                    progressShown = true;
        });
        watch.start(20);
        std::vector<double> ours, bare;
        for (int i = 0; i < std::min(rounds, 3); ++i) {
            QFile::remove(trial);
            if (!QFile::copy(path, trial))
                qFatal("cannot copy the ten years");
            {
                const auto db = Database::open(trial, settings::databasePassword());
                bare.push_back(elapsedMs([&] { db->executeNative(QStringLiteral("VACUUM INTO ?"), {copy}); }));
            }
            QFile::remove(copy);
            maintenance::Outcome outcome;
            ours.push_back(elapsedMs([&] {
                LongTask task([&](Progress &progress) {
                    outcome = maintenance::compact(trial, settings::databasePassword(), OpenOptions(), &progress);
                });
                task.wait(&window, QStringLiteral("Compact and Repair Database"));
            }));
            if (!outcome.ok())
                qFatal("the compaction failed");
        }
        figure("Compact and Repair", median(ours), median(bare), 1.5);
        if (!progressShown) {
            std::printf("no progress was shown while the compaction ran\n");
            g_missed = true;
        }
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.0f MB; resident before the log %.0f MB, after opening it %.0f MB, after its actions "
                "%.0f MB, after the reports %.0f MB\n",
                double(usage.ru_maxrss) / 1024, before, afterOpen, afterLog, afterReports);
    // The log's memory follows the rows read: its keys and the pages shown, not the whole log.
    figure("task log: memory held after its actions", afterLog - before, 64, 1.0, "MB");
    figure("longest time the interface thread was blocked", g_longestMs, 1000, 1.0);
    std::printf(g_missed ? "a target was missed\n" : "every target met\n");
    return g_missed ? 1 : 0;
}
