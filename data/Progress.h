#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <atomic>

namespace ll {

// What a long step running on a thread of its own tells the window that waits for it, and
// how that window asks it to stop. Either side may call anything at any time.
class Progress final {
public:
    void setStep(const QString &text)
    {
        const QMutexLocker locker(&m_mutex);
        m_step = text;
    }
    QString step() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_step;
    }
    // How far the step is, 0 to 1; a negative value when that cannot be told.
    void setFraction(double fraction) { m_permille = fraction < 0 ? -1 : int(qBound(0.0, fraction, 1.0) * 1000); }
    int permille() const { return m_permille; }
    // `done` of `total`; false once cancelled, so that a loop over them stops at once.
    bool advance(qint64 done, qint64 total)
    {
        setFraction(total > 0 ? double(done) / double(total) : -1.0);
        return !cancelled();
    }

    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

private:
    mutable QMutex m_mutex;
    QString m_step;
    std::atomic<int> m_permille{-1};
    std::atomic<bool> m_cancelled{false};
};

} // namespace ll
