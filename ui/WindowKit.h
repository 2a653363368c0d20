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
enum class OpenError;

// Twips (1/1440 inch) to logical pixels of the screen.
int twipsToPixels(int twips);
int pixelsToTwips(int pixels);

// Sizes a window (its outer frame: the MDI sub-window for a child) to width x height twips,
// places its left edge at (screen width - width) / 2 and its top edge at `top` twips.
void placeWindow(QWidget *window, int widthTwips, int heightTwips, int topTwips);

// The banner across the top of a window: bright green bold 13.5 pt on dark teal, centred;
// it takes the parent's inner width on every resize.
// Placed at the top left, 375 twips high; move or resize it freely, its width keeps following.
QLabel *makeBanner(QWidget *parent, const QString &text, const QString &objectName);
// The banner's look alone, for banners of a fixed size.
void styleAsBanner(QLabel *label);

// The load pattern of every data window: busy pointer, read the configured location, prove
// the file opens with the password. Returns the open connection for the window's record
// sources, or null after telling why; the caller then closes (or, for the log entry window,
// stays open). A file not found gets " Unable to find Database File"; no password, a wrong
// password, a damaged, locked or other-version file get their own plain words. A file that
// opens for reading only is returned after a notice that changes cannot be saved.
std::shared_ptr<Database> connectWindow(QWidget *window);

// Why the configured database could not be opened, told over `window`; `detail` is the data
// layer's own description, shown only where no plainer words exist (OpenError::Other).
void showOpenFailure(QWidget *window, OpenError error, const QString &detail = {});
// The database opened for reading only: the window works, its saves will be refused.
void showReadOnlyNotice(QWidget *window);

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
    // A load that throws closes the half-made window before the exception goes on.
    template <class W> W *open(bool child = true)
    {
        if (W *existing = find<W>()) {
            raise(existing);
            return existing;
        }
        W *created = new W();
        add(created, child);
        bool loaded = false;
        try {
            loaded = created->load();
        } catch (...) {
            close(created);
            throw;
        }
        if (!loaded) {
            close(created);
            return nullptr;
        }
        show(created);
        return created;
    }

    // open() and then sets the window to its normal state (not minimised, not maximised).
    template <class W> W *openNormal(bool child = true)
    {
        W *window = open<W>(child);
        if (window)
            showNormal(window);
        return window;
    }

    void raise(QWidget *window);
    void showNormal(QWidget *window);
    // Closes every registered window (Exit).
    void closeAll();
    // The registered windows that are still open, in the order they were opened.
    QList<QWidget *> windows() const;

    // Registers a created window, not yet shown: wrapped in an MDI sub-window when child
    // (and an MDI area is set), else a separate top-level window. Both are deleted on close,
    // and an accepted close removes the window from the registry at once, so the next
    // open<W>() creates a fresh one even before the old one is deleted.
    void add(QWidget *window, bool child);
    void show(QWidget *window);
    // The frame that is moved and sized: the MDI sub-window of a child, else the window.
    static QWidget *frameOf(QWidget *window);
    // Closes a window (and its MDI frame).
    static void close(QWidget *window);

private:
    friend class CloseWatcher;
    WindowRegistry();
    void closed(QWidget *window);

    QMdiArea *m_area = nullptr;
    QList<QPointer<QWidget>> m_windows;
    QObject *m_watcher = nullptr;
};

} // namespace ll
