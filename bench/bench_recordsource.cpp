// Refreshing a record source over 100,000 log rows, reading every column of every row,
// against a raw sqlite3_prepare/sqlite3_step loop reading the same columns of the same file.
#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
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

void RecordSourceRefresh(benchmark::State &state)
{
    ll::RecordSource source(QStringLiteral("dtaJLog"));
    source.setDatabase(file().db);
    source.setQuery(kQuery);
    for (auto _ : state) {
        source.refresh();
        qint64 touched = 0;
        for (int r = 0; r < source.rowCount(); ++r)
            for (int c = 0; c < source.columns().size(); ++c)
                touched += source.value(r, c).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(touched);
    }
    state.counters["rows"] = source.rowCount();
}

void RawStepLoop(benchmark::State &state)
{
    sqlite3 *db = file().db->handle();
    const QByteArray sql = QByteArrayLiteral("SELECT * FROM Job_Log ORDER BY S_Date ASC");
    for (auto _ : state) {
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
        state.counters["rows"] = rows;
    }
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
    return 0;
}
