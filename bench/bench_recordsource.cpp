// Refreshing a record source over 100,000 log rows, reading every column of every row,
// against a raw sqlite3_prepare/sqlite3_step loop reading the same columns of the same file.
#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <vector>
#include <sqlite3.h>

namespace {

constexpr int kRows = 100000;
const QString kQuery = QStringLiteral("SELECT * FROM Job_Log ORDER BY S_Date ASC");

struct File {
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<ll::Database> db;
    File()
    {
        path = dir.filePath(QStringLiteral("Tallybook.mdb"));
        db = ll::Database::create(path, ll::settings::databasePassword());
        ll::Transaction t(*db);
        const QDate first(2020, 1, 1);
        for (int i = 0; i < kRows; ++i)
            db->execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                                       "Est_JobCost, Notes, Job_Complete, Job_Completed) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                        {i % 40, QStringLiteral("Project %1").arg(i % 40), QStringLiteral("Client %1").arg(i % 13),
                         QStringLiteral("Employee %1").arg(i % 9), QStringLiteral("Task number %1").arg(i),
                         first.addDays(i % 2000), 1.5 + i % 7, qint64(455000 + i), QStringLiteral("Note about the work"),
                         i % 50 == 0 ? -1 : 0, i % 50 == 0 ? QVariant(first.addDays(i % 2000)) : QVariant()});
        t.commit();
    }
};

File &file()
{
    static File f;
    return f;
}

int refreshAndRead(ll::RecordSource &source)
{
    source.refresh();
    qint64 touched = 0;
    for (int r = 0; r < source.rowCount(); ++r)
        for (int c = 0; c < source.columns().size(); ++c)
            touched += source.value(r, c).isNull() ? 0 : 1;
    benchmark::DoNotOptimize(touched);
    return source.rowCount();
}

// The raw loop opens the file as a plain program would: the engine's default flags.
sqlite3 *rawConnection()
{
    static sqlite3 *db = [] {
        sqlite3 *handle = nullptr;
        sqlite3_open_v2(file().path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray key = ll::settings::databasePassword().toUtf8();
        sqlite3_key(handle, key.constData(), int(key.size()));
        return handle;
    }();
    return db;
}

int rawLoop(sqlite3 *db = rawConnection())
{
    const QByteArray sql = QByteArrayLiteral("SELECT * FROM Job_Log ORDER BY S_Date ASC");
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        const int n = sqlite3_column_count(stmt);
        qint64 touched = 0;
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    touched += sqlite3_column_int64(stmt, c);
                    break;
                case SQLITE_FLOAT:
                    touched += qint64(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT:
                    touched += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) != nullptr);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(touched);
        return rows;
    }
}

void RecordSourceRefresh(benchmark::State &state)
{
    ll::RecordSource source(QStringLiteral("dtaJLog"));
    source.setDatabase(file().db);
    source.setQuery(kQuery);
    int rows = 0;
    for (auto _ : state)
        rows = refreshAndRead(source);
    state.counters["rows"] = rows;
}

void RawStepLoop(benchmark::State &state)
{
    int rows = 0;
    for (auto _ : state)
        rows = rawLoop();
    state.counters["rows"] = rows;
}

// The ratio from pairs run one after the other, so that a busy neighbour on a shared
// machine slows both sides of a pair alike; medians of CPU time.
void printPairedRatio(int pairs)
{
    ll::RecordSource source(QStringLiteral("dtaJLog"));
    source.setDatabase(file().db);
    source.setQuery(kQuery);
    const auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::vector<double> raw, rawSameHandle, ours;
    for (int i = 0; i < pairs; ++i) {
        double t0 = cpuNow();
        rawLoop();
        raw.push_back(cpuNow() - t0);
        t0 = cpuNow();
        rawLoop(file().db->handle());
        rawSameHandle.push_back(cpuNow() - t0);
        t0 = cpuNow();
        refreshAndRead(source);
        ours.push_back(cpuNow() - t0);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("medians over %d rounds: raw loop %.1f ms, record source %.1f ms, ratio %.2f (target <= 1.30)\n",
                pairs, median(raw), median(ours), median(ours) / median(raw));
    std::printf("  the raw loop on the record source's own connection: %.1f ms, ratio %.2f\n",
                median(rawSameHandle), median(ours) / median(rawSameHandle));
}

BENCHMARK(RawStepLoop)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(RecordSourceRefresh)->Unit(benchmark::kMillisecond)->MinTime(3);

// Prints the ratio of the two means after the usual report.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::string raw = "RawStepLoop/min_time:3.000", ours = "RecordSourceRefresh/min_time:3.000";
        if (times.count(raw) && times.count(ours))
            std::printf("ratio record source / raw loop: %.2f wall, %.2f cpu (target <= 1.30)\n",
                        times[ours] / times[raw], cpu[ours] / cpu[raw]);
    }
    std::map<std::string, double> times, cpu;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    file();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printPairedRatio(21);
    return 0;
}
