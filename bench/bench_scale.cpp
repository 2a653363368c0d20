// Ten years of a firm of fifty (2,000 projects, 20,000 estimated tasks, 500,000 log entries,
// 1,000,000 materials used), driven through the real windows offscreen. Each action is
// paired in the same run with its limit: the raw queries of the same rows on the window's
// own connection (the count and the rows that show, the indexed lists of names). One line
// per figure, ending in "ratio R (target <= T)"; the exit status is 1 when a target is
// missed.
//
//   bench_scale [rounds]     medians over `rounds` pairs (default 7)

#include "TenYears.h"

#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Settings.h"
#include "reportengine/DataEnvironment.h"
#include "reports/frmReport.h"
#include "ui/Controls.h"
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

double elapsedMs(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * 4096 / (1024 * 1024) : 0;
}

// Whatever the window's grid shows is painted now, as a user would see it.
void paint(QWidget *window)
{
    QCoreApplication::processEvents();
    window->repaint();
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
               tasklog::Filter f = log->currentFilter();
               countAndVisible(windowDb(), tasklog::filterQuery(f), rows);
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
           [&] { countAndVisible(windowDb(), tasklog::sortedQuery(log->currentFilter(), QStringLiteral("Notes")), rows); });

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
    const auto other = Database::open(path, settings::databasePassword());
    paired("report module: option click after another user's entry", rounds, 1.5,
           [&] {
               other->execute(QStringLiteral("UPDATE Job_Log SET Notes = 'changed' WHERE Task_ID = 1"));
               clickOption();
           },
           [&] {
               other->execute(QStringLiteral("UPDATE Job_Log SET Notes = 'changed' WHERE Task_ID = 1"));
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

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.0f MB; resident before the log %.0f MB, after opening it %.0f MB, after its actions "
                "%.0f MB\n",
                double(usage.ru_maxrss) / 1024, before, afterOpen, afterLog);
    // The log's memory follows the rows read: its keys and the pages shown, not the whole log.
    figure("task log: memory held after its actions", afterLog - before, 64, 1.0, "MB");
    figure("longest time the interface thread was blocked", g_longestMs, 1000, 1.0);
    std::printf(g_missed ? "a target was missed\n" : "every target met\n");
    return g_missed ? 1 : 0;
}
