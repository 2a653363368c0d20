#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QMdiArea;
class QMdiSubWindow;

namespace ll {

class Database;

// Twips (1/1440 inch) to logical pixels of the screen.
int twipsToPixels(int twips);

// Sizes a window (its outer frame: the MDI sub-window for a child) to width x height twips,
// places its left edge at (screen width - width) / 2 and its top edge at `top` twips.
void placeWindow(QWidget *window, int widthTwips, int heightTwips, int topTwips);

// The banner across the top of a window: bright green bold 13.5 pt on dark teal, centred;
// it takes the parent's inner width on every resize.
QLabel *makeBanner(QWidget *parent, const QString &text, const QString &objectName);

// The load pattern of every data window: busy pointer, read the configured location, prove
// the file opens with the password. Returns the open connection for the window's record
// sources. When the file is not found, shows " Unable to find Database File" and returns
// null; the caller then closes (or, for the log entry window, stays open). Other failures
// return null without a message.
std::shared_ptr<Database> connectWindow(QWidget *window);

// Every window exists at most once. The main window gives its MDI area; windows opened as
// children live inside it, the others are separate top-level windows.
class WindowRegistry final {
public:
    static WindowRegistry &instance();
    void setMdiArea(QMdiArea *area);
    QMdiArea *mdiArea() const { return m_area; }

    // The open window of type W, or null.
    template <class W> W *find() const
    {
        for (const auto &w : m_windows)
            if (auto *typed = qobject_cast<W *>(w.data()))
                return typed;
        return nullptr;
    }

    // Brings the open window of type W to the front, or creates it, runs its load
    // (`bool load()`: size, place, connect; false when it closed itself) and shows it.
    template <class W> W *open(bool child = true)
    {
        if (W *existing = find<W>()) {
            raise(existing);
            return existing;
        }
        W *created = new W();
        add(created, child);
        if (!created->load()) {
            close(created);
            return nullptr;
        }
        show(created);
        return created;
    }

    void raise(QWidget *window);
    // Closes every registered window (Exit).
    void closeAll();

    // Registers a created window (wrapped in an MDI sub-window when child), not yet shown.
    void add(QWidget *window, bool child);
    void show(QWidget *window);
    // The frame that is moved and sized: the MDI sub-window of a child, else the window.
    static QWidget *frameOf(QWidget *window);
    // Closes a window (and its MDI frame).
    static void close(QWidget *window);

private:
    QMdiArea *m_area = nullptr;
    QList<QPointer<QWidget>> m_windows;
};

} // namespace ll
