#include "ui/BackgroundTask.h"

#include <QProgressDialog>
#include <QThread>
#include <QTimer>

namespace ll {

namespace {

// The dialog's bar counts in thousandths, whatever the work counts in.
constexpr int kScale = 1000;

} // namespace

// Not a child of the window: the thread must be waited for even when the window goes first.
BackgroundTask::BackgroundTask(QWidget *owner, std::function<void()> then) : m_owner(owner), m_then(std::move(then)) {}

BackgroundTask::~BackgroundTask()
{
    if (m_dialog)
        m_dialog->deleteLater();
}

BackgroundTask *BackgroundTask::start(QWidget *owner, const QString &title, const QString &label,
                                      std::function<void(const Progress &)> work, std::function<void()> then)
{
    auto *task = new BackgroundTask(owner, std::move(then));
    // Window-modal, so nothing in the window changes what the work reads or writes.
    task->m_dialog = new QProgressDialog(label, QStringLiteral("Cancel"), 0, kScale, owner);
    task->m_dialog->setObjectName(QStringLiteral("dlgProgress"));
    task->m_dialog->setWindowTitle(title);
    task->m_dialog->setWindowModality(Qt::WindowModal);
    task->m_dialog->setAutoClose(false);
    task->m_dialog->setAutoReset(false);
    task->m_dialog->setMinimumDuration(500);
    connect(task->m_dialog, &QProgressDialog::canceled, task, &BackgroundTask::cancel);
    task->m_dialog->setValue(0);

    const Progress progress = [task](qint64 done, qint64 total) {
        task->m_done = done;
        task->m_total = total;
        return !task->m_cancelled.load();
    };
    task->m_thread = QThread::create([work = std::move(work), progress] { work(progress); });
    connect(task->m_thread, &QThread::finished, task, &BackgroundTask::done);
    task->m_timer = new QTimer(task);
    task->m_timer->setInterval(100);
    connect(task->m_timer, &QTimer::timeout, task, &BackgroundTask::showProgress);
    task->m_timer->start();
    task->m_thread->start();
    return task;
}

void BackgroundTask::showProgress()
{
    const qint64 total = m_total;
    if (m_dialog && total > 0)
        m_dialog->setValue(int(qBound(qint64(0), m_done.load() * kScale / total, qint64(kScale - 1))));
}

void BackgroundTask::done()
{
    m_timer->stop();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    if (m_dialog)
        m_dialog->hide();
    if (m_then && m_owner)
        m_then();
    emit finished();
    deleteLater();
}

} // namespace ll
