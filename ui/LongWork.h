#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QProgressDialog;
class QWidget;

namespace ll {

// The progress dialog of every long step: window-modal over `owner`'s window, with a Cancel
// button, shown only once the work has taken half a second, and never closed or reset by
// reaching its maximum (the step decides when it is done).
QProgressDialog *newProgressDialog(QWidget *owner, const QString &objectName, const QString &title,
                                   const QString &label, int maximum);

// What work running beside the interface tells it, and what it is asked: shared by both
// threads, so every member is atomic.
class WorkProgress final {
public:
    // Records `done` steps; false once the user has cancelled: the work then stops at once,
    // leaving nothing half-written.
    bool advance(int done)
    {
        m_done.store(done, std::memory_order_relaxed);
        return !cancelled();
    }
    int done() const { return m_done.load(std::memory_order_relaxed); }
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_done{0};
    std::atomic<bool> m_cancelled{false};
};

enum class WorkOutcome { Done, Cancelled, Failed };

// Runs `work` on a thread of its own and returns when it has ended; meanwhile the interface
// thread goes on painting and answering, and a progress dialog (newProgressDialog) shows
// `label(done)` against `total` steps, with a Cancel that `work` sees through its
// WorkProgress. `work` returns false when it failed; it touches no widget and reads only
// what nothing changes while it runs (its own copies, its own connection). The dialog
// blocks the window only once it shows: until then the caller refuses a second start of the
// step and keeps its window open.
WorkOutcome runBeside(QWidget *owner, const QString &objectName, const QString &title,
                      const std::function<QString(int done)> &label, int total,
                      const std::function<bool(WorkProgress &)> &work);

} // namespace ll
