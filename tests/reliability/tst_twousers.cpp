#include "ChildMain.h"
#include "TrialCheck.h"

#include <QTemporaryDir>

// Two users saving cards and log entries on one file at once: each waits for the other,
// nobody is told the file is busy, and every row is there with exact amounts.
class tst_TwoUsers final : public QObject {
    Q_OBJECT

private slots:
    void twoUsersSavingAtOnceLoseNothingAndSeeNoBusyError()
    {
        QTemporaryDir folder;
        ll::rel::TrialOptions options;
        options.folder = folder.path();
        ll::rel::requireClean(ll::rel::runTwoUsers(options, 30), 60, 60);
    }
};

LL_RELIABILITY_TEST_MAIN(tst_TwoUsers)
#include "tst_twousers.moc"
