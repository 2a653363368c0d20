// Opening a window's connection (the load pattern every data window runs: busy pointer, the
// configured location, the session's key, the checks of an open) against a bare open of the
// same file with the derived key: sqlite3_open_v2, the raw key, the first read of the schema,
// close. The first connection of the session, which derives the key from the password, is
// shown beside them. Runs on the offscreen platform with a settings folder of its own.
#include "data/Database.h"
#include "data/Keys.h"
#include "data/Settings.h"
#include "ui/WindowKit.h"

#include "Measure.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEntries = 100000;
constexpr double kTarget = 1.5;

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
        db->executeNative(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
            "INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, Est_JobCost, Notes, Job_Complete) "
            "SELECT 1 + i % 200, 'Project ' || (i % 200), 'Client ' || (i % 13), 'Employee ' || (i % 50), "
            "'Task number ' || i, date('2015-01-01', '+' || (i % 3650) || ' days'), 0.25 + i % 7, 1000 + i, "
            "'Note about the work', 0 FROM n").arg(kEntries));
        fill.commit();
        ll::settings::setDatabaseLocation(path);
    }
};

File &file()
{
    static File f;
    return f;
}

QWidget &window()
{
    static QWidget w;
    return w;
}

void windowConnection()
{
    const std::shared_ptr<ll::Database> db = ll::connectWindow(&window());
    if (!db)
        qFatal("the window's connection failed");
}

QByteArray derivedKey()
{
    static const QByteArray key = ll::keys::keyFor(file().path).toLatin1();
    return key;
}

void WindowConnection(benchmark::State &state)
{
    file();
    for (auto _ : state)
        windowConnection();
}

void BareOpenWithDerivedKey(benchmark::State &state)
{
    const QByteArray path = file().path.toUtf8();
    for (auto _ : state)
        ll::bench::bareOpen(path, derivedKey());
}

// Rounds run one after the other, so that a busy neighbour on a shared machine slows both
// sides of a round alike; medians of CPU time after two warming rounds.
bool printPairedRatio(int rounds)
{
    const QByteArray path = file().path.toUtf8();
    std::vector<double> bare, ours;
    for (int i = -2; i < rounds; ++i) {
        double t0 = ll::bench::cpuMs();
        ll::bench::bareOpen(path, derivedKey());
        const double tBare = ll::bench::cpuMs() - t0;
        t0 = ll::bench::cpuMs();
        windowConnection();
        const double tOurs = ll::bench::cpuMs() - t0;
        if (i >= 0) {
            bare.push_back(tBare);
            ours.push_back(tOurs);
        }
    }
    const double ratio = ll::bench::median(ours) / ll::bench::median(bare);
    std::printf("medians over %d rounds: bare open with the derived key %.2f ms, window's connection %.2f ms, "
                "ratio %.2f (target <= %.2f)\n", rounds, ll::bench::median(bare), ll::bench::median(ours), ratio, kTarget);
    return ratio <= kTarget;
}

BENCHMARK(WindowConnection)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BareOpenWithDerivedKey)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    // Settings of its own: the database location written here is not the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    // Nor the user's keyring: the file's password comes from the defaults file.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    file();
    QElapsedTimer first;
    first.start();
    windowConnection();
    std::printf("first connection of the session, deriving the key: %.1f ms\n", double(first.nsecsElapsed()) / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return printPairedRatio(201) ? 0 : 1;
}
