#include "support/ui/FakeDialogService.h"
#include "ui/LongTask.h"

#include "data/Value.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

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
        bool overTheWindow = false;
        QTimer::singleShot(LongTask::kQuietMs + 600, this, [&] {
            ProgressDialog *dialog = shownDialog();
            if (!dialog) {
                task.progress().cancel();
                return;
            }
            title = dialog->windowTitle();
            overTheWindow = dialog->parentWidget() == &window && dialog->windowModality() == Qt::WindowModal;
            stepShown = dialog->lblStep->text();
            barShown = dialog->barProgress->value();
            paintsBeforeCancel = window.paints;
            sinceCancel.start();
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        });
        task.wait(&window, "Copying");

        QVERIFY(stopped);
        QCOMPARE(title, QString("Copying"));
        QVERIFY(overTheWindow);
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

    // The password change re-encrypts the file: once begun it cannot stop part way.
    void workThatCannotStopShowsNoCancelAndEscapeOrTheCloseBoxLeaveItRunning()
    {
        ll::test::FakeDialogService dialogs;
        QWidget window;
        window.show();
        std::atomic<bool> release{false};
        bool cancelSeen = true;
        bool stillShown = false;
        bool cancelOffered = true;
        QTimer::singleShot(LongTask::kQuietMs + 600, this, [&] {
            ProgressDialog *dialog = shownDialog();
            if (dialog) {
                cancelOffered = dialog->cmdCancel->isVisible();
                QTest::keyClick(dialog, Qt::Key_Escape);
                dialog->close();
                stillShown = dialog->isVisible();
            }
            release = true;
        });
        ll::runWithProgress(
            &window, "Change Database Password",
            [&](Progress &progress) {
                while (!release)
                    QThread::msleep(5);
                cancelSeen = progress.cancelled();
            },
            LongTask::Cancel::NotOffered);
        QVERIFY(!cancelOffered);
        QVERIFY(stillShown);
        QVERIFY(!cancelSeen);
        QVERIFY(!shownDialog());
    }

    // A task started without waiting: the window takes input meanwhile, and what comes after
    // the work runs on the interface thread, only while the owner is there.
    void aStartedTaskRunsWhatComesAfterOnTheInterfaceThread_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("messages");
        QTest::addColumn<bool>("thenRuns");
        QTest::newRow("cancelled from its dialog") << "cancel" << 0 << true;
        QTest::newRow("a failure thrown") << "throw" << 1 << true;
        QTest::newRow("the owner closed first") << "owner gone" << 0 << false;
    }

    void aStartedTaskRunsWhatComesAfterOnTheInterfaceThread()
    {
        QFETCH(QString, ending);
        QFETCH(int, messages);
        QFETCH(bool, thenRuns);
        ll::test::FakeDialogService dialogs;
        auto *owner = new QWidget;
        owner->show();
        std::atomic<bool> release{false};
        bool workEnded = false;
        bool thenRan = false;
        bool thenOnInterfaceThread = false;
        QPointer<LongTask> task = LongTask::start(
            owner, "Importing",
            [&](Progress &progress) {
                progress.setStep("Importing rows...");
                while (!release && !progress.cancelled())
                    QThread::msleep(5);
                workEnded = true;
                if (ending == "throw")
                    throw ll::DbError(ll::DbError::Code::DiskFull, "full");
            },
            [&] {
                thenRan = true;
                thenOnInterfaceThread = QThread::currentThread() == qApp->thread();
            });
        QVERIFY(task);
        QVERIFY(!shownDialog());

        QTRY_VERIFY(shownDialog());
        ProgressDialog *dialog = shownDialog();
        QCOMPARE(dialog->parentWidget(), owner);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->windowTitle(), QString("Importing"));
        QTRY_COMPARE(dialog->lblStep->text(), QString("Importing rows..."));
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        if (ending == "cancel") {
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        } else if (ending == "owner gone") {
            delete owner;
            owner = nullptr;
            release = true;
        } else {
            release = true;
        }
        QTRY_VERIFY(!task);
        QVERIFY2(sinceEnd.elapsed() < 1000, qPrintable(QString::number(sinceEnd.elapsed())));
        QVERIFY(workEnded);
        QCOMPARE(thenRan, thenRuns);
        QCOMPARE(thenOnInterfaceThread, thenRuns);
        QCOMPARE(dialogs.messages.size(), messages);
        if (messages) {
            QCOMPARE(dialogs.lastMessage().icon, ll::DialogService::Icon::Critical);
            QCOMPARE(dialogs.lastMessage().title, QString("Importing"));
        }
        QVERIFY(!shownDialog());
        delete owner;
    }
};

QTEST_MAIN(tst_LongTask)
#include "tst_longtask.moc"
