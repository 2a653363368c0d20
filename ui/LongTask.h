#pragma once

#include "data/Progress.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace ll {

class ProgressDialog;

// Work that can take longer than a moment, run on a thread of its own from the moment it is
// made, so that the windows keep painting. The work is told its Progress, which it keeps up
// to date and stops at when cancelled, leaving nothing half-written. It touches no widget and
// no database connection the interface thread uses (it opens its own), and reads only what
// nothing changes while it runs.
class LongTask final : public QObject {
    Q_OBJECT
public:
    // Whether the progress dialog offers Cancel: not for work that cannot stop part way.
    enum class Cancel { Offered, NotOffered };

    explicit LongTask(std::function<void(Progress &)> work, QObject *parent = nullptr);
    // Asks the work to stop and waits for it.
    ~LongTask() override;

    bool finished() const;
    Progress &progress() { return m_progress; }
    // Waits for the work to end, under the busy pointer, while the windows paint and take no
    // input. Once the wait has lasted a moment, a progress dialog over `parent`, titled
    // `title`, shows the step and how far it is. What the work threw is thrown here.
    void wait(QWidget *parent, const QString &title, Cancel cancel = Cancel::Offered);

    // Runs `work` without waiting for it: the window stays usable until the progress dialog
    // shows over `owner` (after the same moment), and `then` runs on the interface thread
    // once the work has ended, unless `owner` is gone by then. What the work threw is told
    // first. The task deletes itself afterwards.
    static LongTask *start(QWidget *owner, const QString &title, std::function<void(Progress &)> work,
                           std::function<void()> then);

    // How long a wait goes without a dialog: most steps are over by then.
    static constexpr int kQuietMs = 400;

signals:
    // The work has ended (on the thread of this object).
    void ended();

private:
    void done();

    Progress m_progress;
    QThread *m_thread = nullptr;
    std::exception_ptr m_thrown;
    // Only for a task started without waiting.
    QPointer<QWidget> m_owner;
    QPointer<ProgressDialog> m_dialog;
    QString m_title;
    std::function<void()> m_then;
};

// Runs `work` beside the windows and waits for it as LongTask::wait does.
void runWithProgress(QWidget *parent, const QString &title, const std::function<void(Progress &)> &work,
                     LongTask::Cancel cancel = LongTask::Cancel::Offered);

// What long work shows: the step, a bar, and Cancel (so do Escape and the close box), which
// asks the work to stop; the dialog stays until it has. Window-modal over `parent`'s window,
// so nothing there changes what the work reads or writes.
class ProgressDialog final : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(QWidget *parent, const QString &title, Progress &progress,
                   LongTask::Cancel cancel = LongTask::Cancel::Offered);

    // For a step that may no longer stop once it is under way.
    void withdrawCancel();
    // Shows the dialog once LongTask::kQuietMs have passed: whoever ends the work deletes it.
    void showAfterQuiet();

    QLabel *lblStep = nullptr;
    QProgressBar *barProgress = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void reject() override;

private:
    void refresh();
    Progress &m_progress;
    bool m_cancellable = true;
};

} // namespace ll
