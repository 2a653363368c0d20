#include "ui/LongWork.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

namespace ll {

namespace {
constexpr int kShowAfterMilliseconds = 500;
constexpr int kTellEveryMilliseconds = 100;
}

QProgressDialog *newProgressDialog(QWidget *owner, const QString &objectName, const QString &title,
                                   const QString &label, int maximum)
{
    auto *dialog = new QProgressDialog(label, QStringLiteral("Cancel"), 0, qMax(1, maximum), owner);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(kShowAfterMilliseconds);
    return dialog;
}

WorkOutcome runBeside(QWidget *owner, const QString &objectName, const QString &title,
                      const std::function<QString(int done)> &label, int total,
                      const std::function<bool(WorkProgress &)> &work)
{
    WorkProgress progress;
    bool succeeded = false;
    std::unique_ptr<QThread> thread(QThread::create([&] { succeeded = work(progress); }));

    QPointer<QProgressDialog> dialog = newProgressDialog(owner, objectName, title, label(0), total);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [&] {
        progress.cancel();
        dialog->setLabelText(QStringLiteral("Cancelling..."));
    });
    QTimer tell;
    tell.setInterval(kTellEveryMilliseconds);
    QObject::connect(&tell, &QTimer::timeout, &tell, [&] {
        if (!dialog || progress.cancelled())
            return;
        // Cancelled by a call rather than the button, which tells nothing.
        if (dialog->wasCanceled()) {
            progress.cancel();
            return;
        }
        const int done = progress.done();
        dialog->setLabelText(label(done));
        // A modal dialog handles events inside setValue(): a cancel is seen at once.
        dialog->setValue(qMin(done, dialog->maximum()));
    });

    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    dialog->setValue(0);
    tell.start();
    thread->start();
    loop.exec();
    tell.stop();
    // The loop also ends when the program quits: the work is then cancelled and waited for,
    // which takes a moment at most.
    if (!thread->isFinished()) {
        progress.cancel();
        thread->wait();
    }
    delete dialog.data();
    // Work that ended complete is done, even when Cancel came as it finished.
    if (succeeded)
        return WorkOutcome::Done;
    return progress.cancelled() ? WorkOutcome::Cancelled : WorkOutcome::Failed;
}

} // namespace ll
