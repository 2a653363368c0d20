// Cold start of Ledgerline until its main window is first painted, against a bare Qt program
// that shows an empty QMainWindow with a QMdiArea, measured in the same run and interleaved so
// both see the same machine load. Both processes end right after their first paint
// (LEDGERLINE_EXIT_AFTER_FIRST_PAINT=1). Run under a display (xvfb-run) or with
// QT_QPA_PLATFORM=offscreen; the children inherit the platform. A third line, with no target,
// times the bare program carrying Ledgerline's menu and tool bar captions (--captions).
//
// The Ledgerline process gets its own settings folder whose database location points at a
// freshly made sample database, so the start-up check finds the file and shows no message.
#include "data/Database.h"
#include "data/SampleData.h"
#include "data/Settings.h"

#include "Measure.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTimeoutMs = 30000;
// The ratio of Ledgerline's start to the bare window's that it may take.
constexpr double kTarget = 1.2;
bool g_missed = false;


// Milliseconds from start to exit, or a negative number when the program failed.
double runOnce(const QString &program, const QStringList &arguments = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LEDGERLINE_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return ms;
}

void BM_StartupUntilFirstPaint(benchmark::State &state)
{
    const QString ledgerline = QStringLiteral(LL_APP);
    const QString bare = QStringLiteral(LL_BASELINE);
    // Warm the file cache for both, so the comparison is between programs, not disks.
    if (runOnce(ledgerline) < 0 || runOnce(bare) < 0) {
        g_missed = true;
        state.SkipWithError("a program did not finish after its first paint");
        return;
    }
    const QStringList captions{QStringLiteral("--captions")};
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> withCaptions;
    for (auto _ : state) {
        const bool oursFirst = ours.size() % 2 == 0;
        const double a = runOnce(oursFirst ? ledgerline : bare);
        const double b = runOnce(oursFirst ? bare : ledgerline);
        const double c = runOnce(bare, captions);
        if (a < 0 || b < 0 || c < 0) {
            g_missed = true;
            state.SkipWithError("a program did not finish after its first paint");
            return;
        }
        ours.push_back(oursFirst ? a : b);
        theirs.push_back(oursFirst ? b : a);
        withCaptions.push_back(c);
        state.SetIterationTime(ours.back() / 1000.0);
    }
    const double oursMedian = ll::bench::median(ours);
    const double theirsMedian = ll::bench::median(theirs);
    state.counters["ledgerline_ms"] = oursMedian;
    state.counters["bare_qt_ms"] = theirsMedian;
    state.counters["ratio"] = oursMedian / theirsMedian;
    std::printf("medians over %zu starts: Ledgerline %.1f ms, bare Qt window %.1f ms, ratio %.2f (target <= %.2f)\n",
                ours.size(), oursMedian, theirsMedian, oursMedian / theirsMedian, kTarget);
    // No target: how much of the difference any Qt program pays for its first text.
    const double captionsMedian = ll::bench::median(withCaptions);
    std::printf("the bare window with Ledgerline's menus and tool bar captions: %.1f ms, %.2f times the bare window; "
                "Ledgerline is %.2f times it\n",
                captionsMedian, captionsMedian / theirsMedian, oursMedian / captionsMedian);
    g_missed = g_missed || oursMedian / theirsMedian > kTarget;
}
BENCHMARK(BM_StartupUntilFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    // The settings folder must be chosen before anything reads a setting.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toLocal8Bit());
    QCoreApplication app(argc, argv);

    const QString database = QDir(home.path()).filePath(QStringLiteral("Tallybook.mdb"));
    QString message;
    {
        const auto db = ll::Database::create(database, ll::settings::databasePassword(), &message);
        if (!db) {
            std::fprintf(stderr, "cannot create the sample database: %s\n", qPrintable(message));
            return 1;
        }
        ll::fillSampleData(*db);
    }
    ll::settings::setDatabaseLocation(database);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_missed ? 1 : 0;
}
