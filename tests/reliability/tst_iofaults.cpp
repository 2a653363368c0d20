#include "ChildMain.h"
#include "TrialCheck.h"

#include <QTemporaryDir>

// A write, sync, truncate or read that fails during a card's or a log entry's Save, or a
// log entry's or a project's Delete: the failure is told, the file is as it was, and the
// same step works once the fault is gone.
class tst_IoFaults final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void aFailingOperationIsToldLeavesTheFileAsItWasAndTheNextSaveWorks()
    {
        QTemporaryDir folder;
        // One point of each kind of fault in each of the four steps.
        ll::rel::requireClean(ll::rel::runIoFaultTrials(ll::rel::shortRun(0, folder.path()), 1), 12, 12);
    }
};

LL_RELIABILITY_TEST_MAIN(tst_IoFaults)
#include "tst_iofaults.moc"
