#include "ChildMain.h"
#include "TrialCheck.h"

#include <QTemporaryDir>

// A write, sync, truncate or read that fails during a card's or a log entry's Save: the
// window says so, the file is as it was, and the same Save works once the fault is gone.
class tst_IoFaults final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void aFailingOperationIsToldLeavesTheFileAsItWasAndTheNextSaveWorks()
    {
        QTemporaryDir folder;
        // Two points of each kind of fault in each of the two saves.
        ll::rel::requireClean(ll::rel::runIoFaultTrials(ll::rel::shortRun(0, folder.path()), 2), 12, 12);
    }
};

LL_RELIABILITY_TEST_MAIN(tst_IoFaults)
#include "tst_iofaults.moc"
