#include "ui/LongTask.h"

#include "ui/DialogService.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace ll {

LongTask::LongTask(std::function<void(Progress &)> work, QObject *parent) : QObject(parent)
{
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
    m_progress.cancel();
    m_thread->wait();
    delete m_thread;
}

bool LongTask::finished() const
{
    return m_thread->isFinished();
}

void LongTask::wait(QWidget *parent, const QString &title)
{
    const BusyPointer busy;
    QEventLoop loop;
    connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
    if (!finished()) {
        // Input waits meanwhile, and reaches the dialog, not the windows, once it shows.
        QTimer::singleShot(kQuietMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!finished()) {
        ProgressDialog dialog(parent, title, m_progress);
        dialog.show();
        loop.exec();
    }
    m_thread->wait();
    if (m_thrown)
        std::rethrow_exception(std::exchange(m_thrown, nullptr));
}

void runWithProgress(QWidget *parent, const QString &title, const std::function<void(Progress &)> &work)
{
    LongTask task(work);
    task.wait(parent, title);
}

ProgressDialog::ProgressDialog(QWidget *parent, const QString &title, Progress &progress)
    : QDialog(parent), m_progress(progress)
{
    setObjectName(QStringLiteral("ProgressDialog"));
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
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
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ProgressDialog::refresh);
    timer->start(100);
    refresh();
}

void ProgressDialog::reject()
{
    // The dialog stays until the work has stopped, so nothing else starts meanwhile.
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
