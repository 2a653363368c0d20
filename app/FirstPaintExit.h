#pragma once

// For timing the start: when LEDGERLINE_EXIT_AFTER_FIRST_PAINT is 1, the program ends right
// after a window's first paint. Header only and Qt Widgets only, so that the bare Qt program
// the start-up benchmark compares against ends by exactly the same rule.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace ll {

namespace firstpaint {
inline bool g_exitRequested = false;

class Watcher final : public QObject {
public:
    // Watches the whole application: the frame itself may be covered by its children, so
    // the first paint of any widget of the window counts.
    explicit Watcher(QWidget *window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !g_exitRequested && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            g_exitRequested = true;
            qApp->removeEventFilter(this);
            // Queued, so the paint under way is finished and flushed first.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    QWidget *m_window;
};
} // namespace firstpaint

// Arms the exit for `window` when the variable asks for it; returns whether it did.
inline bool exitAfterFirstPaintIfAsked(QWidget *window)
{
    if (qEnvironmentVariableIntValue("LEDGERLINE_EXIT_AFTER_FIRST_PAINT") != 1)
        return false;
    new firstpaint::Watcher(window);
    return true;
}

// True once the first paint has asked the program to end (it may happen before the main
// event loop starts).
inline bool exitRequested()
{
    return firstpaint::g_exitRequested;
}

} // namespace ll
