#include "support/ui/FakeDialogService.h"
#include "ui/LongTask.h"

#include "data/Value.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

using ll::LongTask;
using ll::Progress;
using ll::ProgressDialog;

namespace {

// A window that counts how often it is painted.
class PaintCounter final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

ProgressDialog *shownDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<ProgressDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

class tst_LongTask final : public QObject {
    Q_OBJECT
private slots:
    void theWindowPaintsWhileTheWorkRunsAndCancelStopsItWithinASecond()
    {
        ll::test::FakeDialogService dialogs;
        PaintCounter window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTimer repaint;
        connect(&repaint, &QTimer::timeout, &window, qOverload<>(&QWidget::update));
        repaint.start(20);

        int paintsBeforeCancel = -1;
        QString stepShown;
        int barShown = -1;
        QElapsedTimer sinceCancel;
        bool stopped = false;
        LongTask task([&](Progress &progress) {
            progress.setStep("Writing the copy...");
            progress.setFraction(0.25);
            while (!progress.cancelled())
                QThread::msleep(5);
            stopped = true;
        });
        QString title;
        bool modal = false;
        QTimer::singleShot(LongTask::kQuietMs + 600, this, [&] {
            ProgressDialog *dialog = shownDialog();
            if (!dialog) {
                task.progress().cancel();
                return;
            }
            title = dialog->windowTitle();
            modal = dialog->isModal();
            stepShown = dialog->lblStep->text();
            barShown = dialog->barProgress->value();
            paintsBeforeCancel = window.paints;
            sinceCancel.start();
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        });
        task.wait(&window, "Copying");

        QVERIFY(stopped);
        QCOMPARE(title, QString("Copying"));
        QVERIFY(modal);
        QVERIFY(sinceCancel.isValid());
        QVERIFY2(sinceCancel.elapsed() < 1000, qPrintable(QString::number(sinceCancel.elapsed())));
        QCOMPARE(stepShown, QString("Writing the copy..."));
        QCOMPARE(barShown, 250);
        // Painted again and again while the work ran, not only before and after it.
        QVERIFY2(paintsBeforeCancel >= 10, qPrintable(QString::number(paintsBeforeCancel)));
        QCOMPARE(dialogs.busyCalls, 1);
        QCOMPARE(dialogs.busyDepth(), 0);
        QVERIFY(!shownDialog());
    }

    void aStepOverInAMomentShowsNoDialog()
    {
        ll::test::FakeDialogService dialogs;
        bool dialogSeen = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] { dialogSeen = dialogSeen || shownDialog(); });
        watch.start(10);
        int result = 0;
        ll::runWithProgress(nullptr, "Quick", [&](Progress &) {
            QThread::msleep(50);
            result = 42;
        });
        QCOMPARE(result, 42);
        QVERIFY(!dialogSeen);
    }

    void whatTheWorkThrowsReachesTheCaller()
    {
        ll::test::FakeDialogService dialogs;
        bool caught = false;
        try {
            ll::runWithProgress(nullptr, "Failing", [](Progress &) {
                throw ll::DbError(ll::DbError::Code::DiskFull, "full");
            });
        } catch (const ll::DbError &e) {
            caught = e.code() == ll::DbError::Code::DiskFull;
        }
        QVERIFY(caught);
        QCOMPARE(dialogs.busyDepth(), 0);
    }
};

QTEST_MAIN(tst_LongTask)
#include "tst_longtask.moc"
