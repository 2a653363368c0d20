// Refreshing a record source over 100,000 log rows, reading every column of every row,
// against a raw sqlite3_prepare/sqlite3_step loop reading the same columns of the same file
// on the same connection (so both run with the same settings and page cache).
// With --server <address of a PostgreSQL administration database> the same on a server
// database made for the run: the record source against a raw libpq loop over the same rows
// on the same connection (text results for both), in wall-clock time, since the server's work is in its own process.
#include "data/Database.h"
#include "data/Dialect.h"
#include "data/RecordSource.h"
#include "data/Settings.h"

#include "Measure.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <vector>
#include <sqlite3.h>
#include <libpq-fe.h>
#include <chrono>
#include <cstring>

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
        // One statement writes all rows: 40 projects, 13 clients, 9 employees, a task text
        // of its own per row, dates over 2,000 days, every 50th row completed.
        db->executeNative(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
            "INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, Est_JobCost, Notes, "
            "Job_Complete, Job_Completed) "
            "SELECT i % 40, 'Project ' || (i % 40), 'Client ' || (i % 13), 'Employee ' || (i % 9), "
            "'Task number ' || i, date('2020-01-01', '+' || (i % 2000) || ' days'), 1.5 + i % 7, "
            "455000 + i, 'Note about the work', CASE WHEN i % 50 = 0 THEN -1 ELSE 0 END, "
            "CASE WHEN i % 50 = 0 THEN date('2020-01-01', '+' || (i % 2000) || ' days') END FROM n")
                              .arg(kRows));
    }
};

File &file()
{
    static File f;
    return f;
}

// Each value in its column's own form: a number, an amount, a date, a text.
int refreshAndRead(ll::RecordSource &source)
{
    source.refresh();
    const ll::CellTable &cells = source.cells();
    qint64 touched = 0;
    for (int r = 0; r < source.rowCount(); ++r) {
        for (int c = 0; c < source.columns().size(); ++c) {
            if (cells.isNull(r, c))
                continue;
            switch (source.columns().at(c).kind) {
            case ll::Kind::Long:
            case ll::Kind::YesNo:
                touched += cells.integer(r, c);
                break;
            case ll::Kind::Number:
                touched += qint64(cells.number(r, c));
                break;
            case ll::Kind::Currency:
                touched += cells.money(r, c).units();
                break;
            case ll::Kind::Date:
                touched += cells.date(r, c).day();
                break;
            case ll::Kind::Text:
                touched += cells.text(r, c).size();
                break;
            }
        }
    }
    benchmark::DoNotOptimize(touched);
    return source.rowCount();
}

// Each value as the generic value bound controls and grids receive.
int refreshAndReadValues(ll::RecordSource &source)
{
    source.refresh();
    qint64 touched = 0;
    for (int r = 0; r < source.rowCount(); ++r)
        for (int c = 0; c < source.columns().size(); ++c)
            touched += source.value(r, c).isNull() ? 0 : 1;
    benchmark::DoNotOptimize(touched);
    return source.rowCount();
}

int rawLoop(sqlite3 *db)
{
    const QByteArray sql = QByteArrayLiteral("SELECT * FROM Job_Log ORDER BY S_Date ASC");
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

struct Source {
    ll::RecordSource source{QStringLiteral("dtaJLog")};
    Source()
    {
        source.setDatabase(file().db);
        source.setQuery(kQuery);
    }
};

void RawStepLoop(benchmark::State &state)
{
    int rows = 0;
    for (auto _ : state)
        rows = rawLoop(file().db->handle());
    state.counters["rows"] = rows;
}

void RecordSourceRefresh(benchmark::State &state)
{
    Source s;
    int rows = 0;
    for (auto _ : state)
        rows = refreshAndRead(s.source);
    state.counters["rows"] = rows;
}

void RecordSourceRefreshValues(benchmark::State &state)
{
    Source s;
    int rows = 0;
    for (auto _ : state)
        rows = refreshAndReadValues(s.source);
    state.counters["rows"] = rows;
}

// The ratios from rounds run one after the other, so that a busy neighbour on a shared
// machine slows every side of a round alike; medians of CPU time, after two rounds that
// let each record source reach its working memory.
void printPairedRatio(int rounds)
{
    Source typed, generic;
    std::vector<double> raw, ours, values;
    for (int i = -2; i < rounds; ++i) {
        double t0 = ll::bench::cpuMs();
        rawLoop(file().db->handle());
        const double tRaw = ll::bench::cpuMs() - t0;
        t0 = ll::bench::cpuMs();
        refreshAndRead(typed.source);
        const double tOurs = ll::bench::cpuMs() - t0;
        t0 = ll::bench::cpuMs();
        refreshAndReadValues(generic.source);
        const double tValues = ll::bench::cpuMs() - t0;
        if (i >= 0) {
            raw.push_back(tRaw);
            ours.push_back(tOurs);
            values.push_back(tValues);
        }
    }
    std::printf("medians over %d rounds: raw loop %.1f ms, record source %.1f ms, ratio %.2f (target <= 1.30)\n",
                rounds, ll::bench::median(raw), ll::bench::median(ours), ll::bench::median(ours) / ll::bench::median(raw));
    std::printf("  reading each value as a QVariant instead: %.1f ms, ratio %.2f\n", ll::bench::median(values),
                ll::bench::median(values) / ll::bench::median(raw));
}

BENCHMARK(RawStepLoop)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(RecordSourceRefresh)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(RecordSourceRefreshValues)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

// ---- The same on a database server

int rawServerLoop(PGconn *conn, const QByteArray &sql)
{
    PGresult *res = PQexecParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        qFatal("%s", PQresultErrorMessage(res));
    const int rows = PQntuples(res), n = PQnfields(res);
    qint64 touched = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < n; ++c)
            if (!PQgetisnull(res, r, c))
                touched += PQgetlength(res, r, c) + (PQgetvalue(res, r, c)[0] != 0);
    PQclear(res);
    benchmark::DoNotOptimize(touched);
    return rows;
}

int runOnServer(const QString &admin, int rounds)
{
    const QString name = QStringLiteral("ll_bench_%1").arg(QCoreApplication::applicationPid());
    const auto adminRun = [&admin](const QString &sql) {
        PGconn *c = PQconnectdb(admin.toUtf8().constData());
        PGresult *r = PQexec(c, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            qFatal("%s", PQresultErrorMessage(r));
        PQclear(r);
        PQfinish(c);
    };
    adminRun(QStringLiteral("CREATE DATABASE %1").arg(name));
    QString address = admin;
    address.replace(QStringLiteral(":///postgres?"), QStringLiteral(":///%1?").arg(name));
    {
        QString message;
        auto db = ll::Database::create(address, QString(), &message);
        if (!db)
            qFatal("%s", qPrintable(message));
        db->executeNative(QStringLiteral(
            "INSERT INTO \"Job_Log\" (\"Job_ID\", \"Job\", \"Client\", \"Employee\", \"Task\", \"S_Date\", "
            "\"Hours\", \"Est_JobCost\", \"Notes\", \"Job_Complete\", \"Job_Completed\") "
            "SELECT i % 40, 'Project ' || (i % 40), 'Client ' || (i % 13), 'Employee ' || (i % 9), "
            "'Task number ' || i, date '2020-01-01' + (i % 2000), 1.5 + i % 7, (455000 + i) / 10000.0, "
            "'Note about the work', CASE WHEN i % 50 = 0 THEN -1 ELSE 0 END, "
            "CASE WHEN i % 50 = 0 THEN date '2020-01-01' + (i % 2000) END FROM generate_series(0, %1 - 1) AS i")
                              .arg(kRows));
        db->executeNative(QStringLiteral("ANALYZE"));
        ll::RecordSource source{QStringLiteral("dtaJLog")};
        source.setDatabase(db);
        source.setQuery(kQuery);
        // The raw loop runs the text the record source sends, on the same connection.
        const QByteArray sql = db->dialect().translate(kQuery).sql.toUtf8();
        PGconn *raw = db->serverHandle();
        const auto now = [] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
        std::vector<double> tRaw, tOurs;
        int rows = 0;
        for (int i = -2; i < rounds; ++i) {
            double t0 = now();
            rows = rawServerLoop(raw, sql);
            const double a = now() - t0;
            t0 = now();
            refreshAndRead(source);
            const double b = now() - t0;
            if (i >= 0) {
                tRaw.push_back(a);
                tOurs.push_back(b);
            }
        }
        std::printf("server, %d rows, medians over %d rounds (wall clock): raw libpq loop %.1f ms, record source "
                    "%.1f ms, ratio %.2f (target <= 1.30)\n",
                    rows, rounds, ll::bench::median(tRaw), ll::bench::median(tOurs), ll::bench::median(tOurs) / ll::bench::median(tRaw));
    }
    adminRun(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--server") == 0)
            return runOnServer(QString::fromUtf8(argv[i + 1]), 21);
    benchmark::Initialize(&argc, argv);
    file();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printPairedRatio(21);
    return 0;
}
