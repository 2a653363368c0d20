/*
 * Times one uninterrupted run of a whole-file step in a child copy of this test program, then
 * repeats the step many times and kills it at random moments. After each trial it calls the
 * caller's check. A child is told to do the step only by an environment variable; it gets no
 * arguments. `prepare` runs before the timed run and before every trial, so each run starts from
 * the same file. The first prepare, start or check that fails stops everything and is reported in
 * `failure`.
 */
#include "KillTrials.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

namespace ll::test {

namespace {

bool startWorker(QProcess &process, const char *variable, const QString &value)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), value);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QCoreApplication::applicationFilePath(), {});
    // The child's output is forwarded to this test's own console. Returns false if the child has
    // not started within 30 seconds.
    return process.waitForStarted(30000);
}

} // namespace

KillTrials KillTrials::run(const char *variable, const QString &value, int trials, const std::function<bool()> &prepare,
                           const std::function<void(int trial)> &check)
{
    KillTrials result;
    if (!prepare()) {
        result.failure = QStringLiteral("the file could not be prepared");
        return result;
    }
    QElapsedTimer clock;
    clock.start();
    {
        QProcess whole;
        // The timed run must end with status 0 within ten minutes, or no trial is attempted.
        if (!startWorker(whole, variable, value) || !whole.waitForFinished(600000) || whole.exitCode() != 0) {
            result.failure = QStringLiteral("the step failed when run to its end");
            return result;
        }
    }
    // This measured length bounds each trial's random delay below.
    result.spanMs = int(clock.elapsed());
    for (int i = 0; i < trials; ++i) {
        if (!prepare()) {
            result.failure = QStringLiteral("trial %1: the file could not be prepared").arg(i);
            return result;
        }
        QProcess worker;
        if (!startWorker(worker, variable, value)) {
            result.failure = QStringLiteral("trial %1: the worker did not start").arg(i);
            return result;
        }
        // A little past the measured end too, so some kills land on a finished step.
        QThread::msleep(QRandomGenerator::global()->bounded(result.spanMs * 5 / 4 + 1));
        // With spanMs 400, bounded(501) waits 0 to 500 ms. A worker that has already ended is not
        // killed and is not counted in `killed`.
        if (worker.state() == QProcess::Running) {
            worker.kill();
            ++result.killed;
        }
        worker.waitForFinished(60000);
        // A QVERIFY that fails inside `check` only returns from `check`; currentTestFailed is how
        // that failure stops this loop.
        check(i);
        if (QTest::currentTestFailed()) {
            result.failure = QStringLiteral("trial %1 failed its check").arg(i);
            return result;
        }
    }
    return result;
}

} // namespace ll::test
