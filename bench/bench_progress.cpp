// Showing the progress of one project with 20,000 log entries and 20,000 materials used, until
// every figure is final and the grids are filled (the window laid out and painted), against a
// raw sqlite3_prepare/sqlite3_step loop on the window's own connection that reads the same rows
// and computes the same sums (hours, labour, materials). Runs on the offscreen platform with a
// settings folder of its own, so the user's database location is left alone.
#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Settings.h"
#include "projects/frmJobProg.h"
#include "ui/WindowKit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>
#include <sqlite3.h>

namespace {

constexpr int kEntries = 20000;
constexpr int kMaterialsUsed = 20000;
constexpr qint64 kProject = 7;

struct File {
    QTemporaryDir dir;
    QString path;
    File()
    {
        path = dir.filePath(QStringLiteral("Tallybook.mdb"));
        auto db = ll::Database::create(path, ll::settings::databasePassword());
        if (!db)
            qFatal("the benchmark file could not be made");
        ll::Transaction fill(*db);
        // Ten projects; the seventh is shown. The others' rows are there to be skipped.
        db->executeNative(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
            "INSERT INTO Job (Job_ID, Job_Num, Job_Code, Job_Desc, Job_Lead, Client, Start_Date, Exp_Finish_Date, "
            "Quoted_Hours, Hours_Cost, Materials_Total, Quoted_Amount, Job_Complete) "
            "SELECT i, i, 'P-' || i, 'Project ' || i, 'Leader', 'Client ' || i, '2020-01-01', '2024-12-31', "
            "50000.5, 2500000000, 1200000000, 3700000000, 0 FROM n"));
        db->executeNative(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
            "INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hour_Rate, Hours, Sub_Total, Task_Date, Client, Project) "
            "SELECT 1 + i % 10, i, 'Task ' || i, 'Employee ' || (i % 9), 450000, 8, 3600000, '2020-02-01', "
            "'Client', 'Project' FROM n"));
        db->executeNative(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
            "INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc, Supplier, Location, Number, UnitCost, SubCost) "
            "SELECT 1 + i % 10, 'M-' || i, 'Material ' || i, 'Supplier', 'Shed', 3, 25000, 75000 FROM n"));
        // The shown project's entries, and as many again spread over the others.
        db->executeNative(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
            "INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, Est_JobCost, Notes, "
            "Job_Complete) "
            "SELECT CASE WHEN i %% 2 = 0 THEN %2 ELSE 1 + (i / 2) %% 6 END, 'Project', 'Client ' || (i %% 13), "
            "'Employee ' || (i %% 9), 'Task number ' || i, date('2020-01-01', '+' || (i %% 2000) || ' days'), "
            "0.25 + i %% 7, 1000 + i, 'Note about the work', 0 FROM n")
                              .replace(QStringLiteral("%%"), QStringLiteral("%"))
                              .arg(2 * kEntries)
                              .arg(kProject));
        db->executeNative(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
            "INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, UnitCost, SubCost, "
            "DateUsed, MatID, SumMat) "
            "SELECT CASE WHEN i %% 2 = 0 THEN %2 ELSE 1 + (i / 2) %% 6 END, 1 + i, 'M-' || (i %% 40), "
            "'Material ' || (i %% 40), 1 + i %% 5, 12345, 12345 * (1 + i %% 5), "
            "date('2020-01-01', '+' || (i %% 2000) || ' days'), i %% 40, 0 FROM n")
                              .replace(QStringLiteral("%%"), QStringLiteral("%"))
                              .arg(2 * kMaterialsUsed)
                              .arg(kProject));
        fill.commit();
        ll::settings::setDatabaseLocation(path);
    }
};

File &file()
{
    static File f;
    return f;
}

ll::frmJobProg *window()
{
    static ll::frmJobProg *shown = [] {
        file();
        ll::frmJobProg *w = ll::frmJobProg::showProgress(kProject, true);
        if (!w)
            qFatal("the progress window did not open");
        QApplication::processEvents();
        return w;
    }();
    return shown;
}

// Shown until every figure is final and the grids are filled and painted.
void showProgress()
{
    ll::frmJobProg *w = ll::frmJobProg::showProgress(kProject, true);
    QApplication::processEvents();
    benchmark::DoNotOptimize(w->txtTTot->text());
}

struct Sums {
    double hours = 0;
    qint64 labour = 0;
    qint64 materials = 0;
    qint64 touched = 0;
    int rows = 0;
};

// Every column of every row, each in its engine type; `sum` adds the summed columns.
template <class Sum> void readAll(sqlite3 *db, const char *sql, Sums &sums, Sum sum)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        qFatal("%s: %s", sql, sqlite3_errmsg(db));
    sqlite3_bind_int64(stmt, 1, kProject);
    const int n = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++sums.rows;
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                sums.touched += sqlite3_column_int64(stmt, c);
                break;
            case SQLITE_FLOAT:
                sums.touched += qint64(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT:
                sums.touched += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) != nullptr);
                break;
            default:
                break;
            }
        }
        sum(stmt, sums);
    }
    sqlite3_finalize(stmt);
}

// An amount as its line prints it, to the cent (half away from zero), in units.
qint64 toCents(qint64 units)
{
    const qint64 rest = units % 100;
    return units - rest + (rest >= 50 ? 100 : rest <= -50 ? -100 : 0);
}

Sums rawLoop(sqlite3 *db)
{
    Sums sums;
    const auto none = [](sqlite3_stmt *, Sums &) {};
    readAll(db, "SELECT * FROM Job WHERE Job_ID = ?", sums, none);
    readAll(db, "SELECT * FROM Job_Task WHERE Job_ID = ? ORDER BY Step ASC, Task_ID ASC", sums, none);
    readAll(db, "SELECT * FROM Job_Materials WHERE Job_ID = ? ORDER BY Row_Key ASC", sums, none);
    // Job_Log: Hours is column 7, Est_JobCost column 8; Job_Log_Mat: SubCost column 7.
    readAll(db, "SELECT * FROM Job_Log WHERE Job_ID = ? ORDER BY S_Date ASC", sums, [](sqlite3_stmt *s, Sums &t) {
        t.hours += sqlite3_column_double(s, 7);
        t.labour += toCents(sqlite3_column_int64(s, 8));
    });
    readAll(db,
            "SELECT * FROM Job_Log_Mat WHERE Job_ID = ?1 AND Task_ID IN (SELECT Task_ID FROM Job_Log WHERE Job_ID = ?1) "
            "ORDER BY DateUsed ASC",
            sums, [](sqlite3_stmt *s, Sums &t) { t.materials += toCents(sqlite3_column_int64(s, 7)); });
    benchmark::DoNotOptimize(sums.touched);
    return sums;
}

sqlite3 *connection()
{
    return window()->dtaJob->database()->handle();
}

void RawStepLoop(benchmark::State &state)
{
    Sums sums;
    for (auto _ : state)
        sums = rawLoop(connection());
    state.counters["rows"] = sums.rows;
}

void ShowProgress(benchmark::State &state)
{
    window();
    for (auto _ : state)
        showProgress();
    state.counters["entries"] = window()->dtaJobLog->rowCount();
    state.counters["materials"] = window()->dtaJLogMat->rowCount();
}

// The same figures both ways, or the comparison means nothing.
void checkSameFigures()
{
    const Sums sums = rawLoop(connection());
    ll::frmJobProg *w = window();
    const QString labour = ll::Money::fromUnits(sums.labour).toCurrencyText();
    const QString materials = ll::Money::fromUnits(sums.materials).toCurrencyText();
    if (w->dtaJobLog->rowCount() != kEntries || w->dtaJLogMat->rowCount() != kMaterialsUsed
        || w->txtALab->text() != labour || w->txtAMats->text() != materials
        || w->txtAHrs->text() != QString::number(sums.hours, 'g', 15))
        qFatal("the window shows %d entries, %d materials, %s / %s / %s; the loop sums %s / %s / %g",
               int(w->dtaJobLog->rowCount()), int(w->dtaJLogMat->rowCount()), qPrintable(w->txtAHrs->text()),
               qPrintable(w->txtALab->text()), qPrintable(w->txtAMats->text()), qPrintable(labour),
               qPrintable(materials), sums.hours);
    std::printf("figures: %d entries, %d materials used, hours %s, labour %s, materials %s\n", kEntries,
                kMaterialsUsed, qPrintable(w->txtAHrs->text()), qPrintable(labour), qPrintable(materials));
}

// The ratio the window may take over the raw loop.
constexpr double kTarget = 1.5;

// Rounds run one after the other, so that a busy neighbour on a shared machine slows both
// sides of a round alike; medians of CPU time after two warming rounds. False when the
// target is missed.
bool printPairedRatio(int rounds)
{
    const auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::vector<double> raw, ours;
    for (int i = -2; i < rounds; ++i) {
        double t0 = cpuNow();
        rawLoop(connection());
        const double tRaw = cpuNow() - t0;
        t0 = cpuNow();
        showProgress();
        const double tOurs = cpuNow() - t0;
        if (i >= 0) {
            raw.push_back(tRaw);
            ours.push_back(tOurs);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double ratio = median(ours) / median(raw);
    std::printf("medians over %d rounds: raw loop %.1f ms, show progress %.1f ms, ratio %.2f (target <= %.2f)\n",
                rounds, median(raw), median(ours), ratio, kTarget);
    return ratio <= kTarget;
}

BENCHMARK(RawStepLoop)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(ShowProgress)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char **argv)
{
    // Settings of its own: the database location written here is not the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    checkSameFigures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool met = printPairedRatio(21);
    ll::WindowRegistry::instance().closeAll();
    return met ? 0 : 1;
}
