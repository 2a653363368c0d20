/*
 * Runs work on a thread of its own and brings its end back to the interface thread, either by
 * waiting in a nested event loop (wait, runWithProgress) or by a callback once it has ended
 * (start). The work and the interface share only the Progress object: the work updates it and
 * reads its cancel flag, while ProgressDialog polls it on a timer and sets that flag. Whatever the
 * work throws is caught on its own thread, kept in m_thrown, and rethrown or shown on the
 * interface thread only after the thread has been waited for.
 */
#include "ui/LongTask.h"

#include "data/Value.h"
#include "ui/DialogService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace ll {

namespace {

// Turns a caught exception into message text: a DbError gets failureText's wording, any other
// standard exception its what() in the local encoding, and anything else a fixed sentence.
QString thrownText(const std::exception_ptr &thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const DbError &e) {
        return failureText(e);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("The work stopped on an unexpected error.");
    }
}

} // namespace

LongTask::LongTask(std::function<void(Progress &)> work, QObject *parent) : QObject(parent)
{
    // The thread starts here in the constructor, so the work is under way at once; the catch keeps
    // any exception from leaving the thread, and m_thrown is read only after the thread has ended.
    m_thread = QThread::create([this, work = std::move(work)] {
        try {
            work(m_progress);
        } catch (...) {
            m_thrown = std::current_exception();
        }
    });
    connect(m_thread, &QThread::finished, this, &LongTask::ended);
    m_thread->start();
}

LongTask::~LongTask()
{
    // Cancelling first lets work that checks its Progress return soon, so the wait below does not
    // last for the whole run.
    m_progress.cancel();
    m_thread->wait();
    delete m_thread;
}

bool LongTask::finished() const
{
    return m_thread->isFinished();
}

void LongTask::wait(QWidget *parent, const QString &title, Cancel cancel)
{
    const BusyPointer busy;
    QEventLoop loop;
    // Connected before the first check, so an end that comes between the check and exec() still
    // quits the loop.
    connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
    if (!finished()) {
        // Input waits meanwhile, and reaches the dialog, not the windows, once it shows.
        QTimer::singleShot(kQuietMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The dialog's Cancel only sets the flag in m_progress and does not quit this loop, which runs
    // on until the thread finishes, so the dialog stays up until the work has stopped.
    if (!finished()) {
        ProgressDialog dialog(parent, title, m_progress, cancel);
        dialog.show();
        loop.exec();
    }
    // The loop also ends when the program quits: the work is then asked to stop.
    if (!finished())
        m_progress.cancel();
    // Waiting here makes sure the work has fully returned, also when it was only just asked to
    // stop, before m_thrown is read.
    m_thread->wait();
    if (m_thrown)
        std::rethrow_exception(std::exchange(m_thrown, nullptr));
}

// Not a child of the owner: the thread is waited for even when the window goes first, and at
// the latest when the program ends.
LongTask *LongTask::start(QWidget *owner, const QString &title, std::function<void(Progress &)> work,
                          std::function<void()> then)
{
    auto *task = new LongTask(std::move(work), QCoreApplication::instance());
    task->m_owner = owner;
    task->m_title = title;
    task->m_then = std::move(then);
    task->m_dialog = new ProgressDialog(owner, title, task->m_progress);
    task->m_dialog->showAfterQuiet();
    connect(task, &LongTask::ended, task, &LongTask::done);
    return task;
}

void LongTask::done()
{
    // QThread emits finished just before the thread ends, so this wait makes sure it has ended
    // before the dialog goes and m_thrown is read.
    m_thread->wait();
    delete m_dialog.data();
    if (m_thrown && m_owner)
        DialogService::instance().message(m_owner, DialogService::Icon::Critical,
                                          thrownText(std::exchange(m_thrown, nullptr)), m_title);
    if (m_then && m_owner)
        m_then();
    // deleteLater rather than delete, because this runs inside the slot that ended() called.
    deleteLater();
}

void runWithProgress(QWidget *parent, const QString &title, const std::function<void(Progress &)> &work,
                     LongTask::Cancel cancel)
{
    LongTask task(work);
    task.wait(parent, title, cancel);
}

ProgressDialog::ProgressDialog(QWidget *parent, const QString &title, Progress &progress, LongTask::Cancel cancel)
    : QDialog(parent), m_progress(progress)
{
    setObjectName(QStringLiteral("ProgressDialog"));
    setWindowTitle(title);
    // Without a parent there is no window to block, so the whole application is blocked instead.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    lblStep = new QLabel(this);
    lblStep->setObjectName(QStringLiteral("lblStep"));
    lblStep->setMinimumWidth(360);
    barProgress = new QProgressBar(this);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setRange(0, 1000);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdCancel, &QPushButton::clicked, this, &ProgressDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblStep);
    layout->addWidget(barProgress);
    layout->addLayout(buttons);
    if (cancel == LongTask::Cancel::NotOffered)
        withdrawCancel();
    // The dialog polls m_progress every 100 ms instead of being signalled, since the work's thread
    // touches no widget.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ProgressDialog::refresh);
    timer->start(100);
    refresh();
}

void ProgressDialog::withdrawCancel()
{
    m_cancellable = false;
    cmdCancel->hide();
}

void ProgressDialog::showAfterQuiet()
{
    QTimer::singleShot(LongTask::kQuietMs, this, &QWidget::show);
}

void ProgressDialog::reject()
{
    // The dialog stays until the work has stopped, so nothing else starts meanwhile.
    if (!m_cancellable)
        return;
    // Only the flag is set and the dialog does not close; it stays until whoever ends the work
    // removes it.
    m_progress.cancel();
    cmdCancel->setEnabled(false);
    refresh();
}

void ProgressDialog::refresh()
{
    lblStep->setText(m_progress.cancelled() ? QStringLiteral("Stopping...") : m_progress.step());
    const int permille = m_progress.permille();
    if (permille < 0) {
        barProgress->setRange(0, 0); // a busy bar: how far cannot be told
    } else {
        barProgress->setRange(0, 1000);
        barProgress->setValue(permille);
    }
}

} // namespace ll
