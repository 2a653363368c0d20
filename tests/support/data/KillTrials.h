#pragma once

#include <QString>

#include <functional>

namespace ll::test {

// Kills a whole-file step (a compaction, a change of password) at random moments, as a
// crash or a power cut would. The step runs in a worker: this test program started again
// with `variable` set to `value` in its environment, whose main() does the step and ends
// with status 0. One run to the end measures how long the step takes; then each trial
// prepares the file, starts the worker and kills it (SIGKILL: no handler, no clean-up) at a
// random moment up to a little past that length, and checks what the kill left.
struct KillTrials {
    int spanMs = 0;      // one whole run of the step
    int killed = 0;      // trials whose worker was still running when killed
    QString failure;     // why the trials stopped early; empty when all ran

    // Runs `trials` trials. `prepare` makes the file afresh before each run (false stops);
    // `check` looks at it after each, with QVERIFY and friends: a failed check stops.
    static KillTrials run(const char *variable, const QString &value, int trials, const std::function<bool()> &prepare,
                          const std::function<void(int trial)> &check);
};

} // namespace ll::test
