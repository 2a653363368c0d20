#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <functional>

class QThread;
class QTimer;
class QWidget;

namespace ll {

// Long work off the interface thread: the window keeps painting, a window-modal progress
// dialog with Cancel shows once the work takes more than a moment, and what comes after the
// work runs on the interface thread again. The work gets a progress function to call as it
// goes (done of total); that function returns false once the user cancelled, and the work
// then stops without leaving anything half-written. The work must not touch widgets, nor a
// database connection the interface thread uses (it opens its own).
class BackgroundTask final : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // Starts at once; the task deletes itself after `then` has run (`then` does not run when
    // the owner is gone by then).
    static BackgroundTask *start(QWidget *owner, const QString &title, const QString &label,
                                 std::function<void(const Progress &)> work, std::function<void()> then);

    void cancel() { m_cancelled = true; }
    QProgressDialog *progressDialog() const { return m_dialog; }

signals:
    void finished();

private:
    BackgroundTask(QWidget *owner, std::function<void()> then);
    ~BackgroundTask() override;
    void showProgress();
    void done();

    QPointer<QWidget> m_owner;
    QPointer<QProgressDialog> m_dialog;
    QThread *m_thread = nullptr;
    QTimer *m_timer = nullptr;
    std::function<void()> m_then;
    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
};

} // namespace ll
