#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The parts of the reliability suite, each a run of trials that ends in one row of the
// table: trials, failures, rows lost. The CTest label runs them short, the reliability
// program long.
namespace ll::rel {

struct PartResult {
    QString part;
    long trials = 0;
    long failures = 0;
    long rowsLost = 0;
    long saves = 0;       // saves reported committed, each one checked
    QStringList problems; // the first few, for the report
    void fail(const QString &problem);
};

struct TrialOptions {
    long trials = 20;
    quint32 seed = 1;
    QString folder;                       // where trial files are made
    std::function<void(const QString &)> progress; // optional
};

// A child saving in a loop, killed with SIGKILL at a random moment; the file is checked
// after each kill.
PartResult runCrashTrials(const TrialOptions &options);
// A child saving in a loop over the power-loss layer, which cuts the power at a random
// write or sync; the file is checked after each cut.
PartResult runPowerLossTrials(const TrialOptions &options);
// The N-th write, sync, truncate or read of one card save, log entry save, log entry
// delete and project delete fails, in this process, for N from 1 to the count that step
// makes (`samplesPerKind` values of N spread over that range, or every N when 0); the step
// must say so, leave the file as it was, and work once the fault has cleared.
// `options.trials` is unused.
PartResult runIoFaultTrials(const TrialOptions &options, int samplesPerKind);
// Two children saving cards and log entries on one file at once, `savesEach` saves each.
PartResult runTwoUsers(const TrialOptions &options, int savesEach);

} // namespace ll::rel
