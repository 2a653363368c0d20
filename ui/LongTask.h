#pragma once

#include "data/Progress.h"

#include <QDialog>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace ll {

// Work that can take longer than a moment, run on a thread of its own from the moment it is
// made, so that the windows keep painting. The work is told its Progress, which it keeps up
// to date and stops at when cancelled.
class LongTask final : public QObject {
    Q_OBJECT
public:
    explicit LongTask(std::function<void(Progress &)> work, QObject *parent = nullptr);
    // Asks the work to stop and waits for it.
    ~LongTask() override;

    bool finished() const;
    Progress &progress() { return m_progress; }
    // Waits for the work to end, under the busy pointer, while the windows paint and take no
    // input. Once the wait has
    // lasted a moment, a progress dialog over `parent`, titled `title`, shows the step and how
    // far it is, with a Cancel that asks the work to stop. What the work threw is thrown here.
    void wait(QWidget *parent, const QString &title);

    // How long a wait goes without a dialog: most steps are over by then.
    static constexpr int kQuietMs = 400;

signals:
    // The work has ended (on the thread of this object).
    void ended();

private:
    Progress m_progress;
    QThread *m_thread = nullptr;
    std::exception_ptr m_thrown;
};

// Runs `work` beside the windows and waits for it as LongTask::wait does.
void runWithProgress(QWidget *parent, const QString &title, const std::function<void(Progress &)> &work);

// What LongTask::wait shows: the step, a bar, and Cancel (so do Escape and the close box).
class ProgressDialog final : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(QWidget *parent, const QString &title, Progress &progress);

    QLabel *lblStep = nullptr;
    QProgressBar *barProgress = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void reject() override;

private:
    void refresh();
    Progress &m_progress;
};

} // namespace ll
