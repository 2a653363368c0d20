#include "ChildMain.h"
#include "TrialCheck.h"

#include <QTemporaryDir>

// A saver killed at any moment leaves every save it reported whole and none half there.
class tst_Crash final : public QObject {
    Q_OBJECT

private slots:
    void aKilledSaverLosesNoCommittedSaveAndLeavesNoHalfOne()
    {
        QTemporaryDir folder;
        ll::rel::requireClean(ll::rel::runCrashTrials(ll::rel::shortRun(10, folder.path())), 10, 4);
    }
};

LL_RELIABILITY_TEST_MAIN(tst_Crash)
#include "tst_crash.moc"
