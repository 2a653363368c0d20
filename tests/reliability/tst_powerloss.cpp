#include "ChildMain.h"
#include "TrialCheck.h"

#include <QTemporaryDir>

// The power cut at any write or sync takes back what was not yet synced, and still every
// save reported committed is whole and none is half there.
class tst_PowerLoss final : public QObject {
    Q_OBJECT

private slots:
    void aPowerCutLosesNoCommittedSaveAndLeavesNoHalfOne()
    {
        QTemporaryDir folder;
        ll::rel::requireClean(ll::rel::runPowerLossTrials(ll::rel::shortRun(10, folder.path())), 10, 4);
    }
};

LL_RELIABILITY_TEST_MAIN(tst_PowerLoss)
#include "tst_powerloss.moc"
