/*
 * Gathers window plumbing: twip-to-pixel sizing and placement, the teal banner label, the
 * open-the-database step every data window runs with its failure and warning dialogs, and the
 * window registry. The registry's open path goes through add, load and show. Every close goes
 * through CloseWatcher. The watcher re-delivers each Close event itself to see whether it was
 * accepted, and only then tells the registry via closed(). That drops the window from the list at
 * once and, for a child, closes its MDI frame too. Warnings about shares and connections are shown
 * once per file or server per run.
 */
#include "ui/WindowKit.h"

#include "ui/DialogService.h"
#include "ui/GridExport.h"
#include "ui/PasswordDialogs.h"
#include "data/Database.h"
#include "data/Keys.h"
#include "data/Server.h"
#include "data/Settings.h"
#include "data/ShareCheck.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QScreen>
#include <QSet>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace ll {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr int kBannerHeightTwips = 375;

double logicalDpi(const QWidget *widget = nullptr)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Falls back to 96 dpi when no screen exists at all.
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

QRect screenGeometry(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Keeps a banner as wide as its parent's inner area.
class BannerWidthFollower final : public QObject {
public:
    // Parented to the banner, so it is deleted together with the banner.
    BannerWidthFollower(QLabel *banner, QWidget *parent) : QObject(banner), m_banner(banner)
    {
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto *parent = static_cast<QWidget *>(watched);
            m_banner->resize(parent->width(), m_banner->height());
        }
        // Never consumes the event, so the parent still handles its own resize.
        return false;
    }

private:
    QLabel *m_banner;
};

// Warns that the file lies on a share whose locks are not honoured, so several users must
// not share it there.
void warnOfUntrustedLocks(QWidget *window, const QString &path)
{
    // Once per file and run: every window connects as it opens, and a warning at each would
    // be clicked away unread; a file chosen later is another matter and is told again.
    static QSet<QString> warned;
    // Keyed by absolute path so that different spellings of one file count as one.
    const QString file = QFileInfo(path).absoluteFilePath();
    if (warned.contains(file))
        return;
    const QString reason = shares::untrustedLockingAt(file);
    if (reason.isEmpty())
        return;
    // Recorded only when a reason was found, so a file that was fine is checked again at the next
    // window.
    warned.insert(file);
    DialogService::instance().message(
        window, DialogService::Icon::Warning,
        QStringLiteral("The database file %1 lies on a network share whose file locks are not honoured: %2.\n\n"
                       "Several users must not work with it there at the same time: their changes could overwrite "
                       "each other and damage the file. Move it to a share that honours locks, or let only one "
                       "user at a time open it.")
            .arg(QDir::toNativeSeparators(file), reason),
        QStringLiteral(" Shared Database File"));
}

// Tells once per server and run, not at every window, that the connection to it is not
// encrypted or that the server did not prove who it is.
void warnOfUnprotectedConnection(QWidget *window, const Database &db)
{
    static QSet<QString> warned;
    const QString notice = db.securityNotice();
    // Keyed by the database path; an empty notice means nothing to tell and records nothing.
    if (notice.isEmpty() || warned.contains(db.path()))
        return;
    warned.insert(db.path());
    DialogService::instance().message(window, DialogService::Icon::Warning, notice,
                                      QStringLiteral(" Database Server Connection"));
}

} // namespace

int twipsToPixels(int twips)
{
    // At 96 dpi, the 375-twip banner is 375 * 96 / 1440 = 25 px; at 120 dpi it is 31.25, which
    // rounds to 31.
    return static_cast<int>(std::lround(twips * logicalDpi() / kTwipsPerInch));
}

int pixelsToTwips(int pixels)
{
    return static_cast<int>(std::lround(pixels * kTwipsPerInch / logicalDpi()));
}

void placeWindow(QWidget *window, int widthTwips, int heightTwips, int topTwips)
{
    QWidget *frame = WindowRegistry::frameOf(window);
    const int width = twipsToPixels(widthTwips);
    const int height = twipsToPixels(heightTwips);
    const QRect screen = screenGeometry(frame);
    // Centred by the screen's width in both branches: 9000 twips at 96 dpi is 600 px, so on a
    // 1920-px screen the left edge is 660.
    const int left = (screen.width() - width) / 2;
    const int top = twipsToPixels(topTwips);
    if (frame->isWindow()) {
        // The given size is the outer one; the decorations are known once the window has
        // been shown, and are taken as none before that.
        const QSize decoration = frame->frameGeometry().size() - frame->geometry().size();
        // qMax keeps the inner size at least 1 px when the decorations are larger than the
        // requested size.
        frame->resize(qMax(1, width - decoration.width()), qMax(1, height - decoration.height()));
        // Screen offsets place the window on its own screen when there are several.
        frame->move(screen.left() + left, screen.top() + top);
    } else {
        // An MDI frame is placed in its parent's coordinates.
        frame->setGeometry(left, top, width, height);
    }
}

void styleAsBanner(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(0, 64, 64));
    palette.setColor(QPalette::WindowText, QColor(0, 255, 0));
    label->setPalette(palette);
    // Without this a QLabel does not paint its Window colour, and the teal would not show.
    label->setAutoFillBackground(true);
    QFont font = label->font();
    font.setPointSizeF(13.5);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
}

QLabel *makeBanner(QWidget *parent, const QString &text, const QString &objectName)
{
    auto *banner = new QLabel(text, parent);
    banner->setObjectName(objectName);
    styleAsBanner(banner);
    // The starting width is the parent's present width; later resizes are left to the follower.
    banner->setGeometry(0, 0, parent->width(), twipsToPixels(kBannerHeightTwips));
    new BannerWidthFollower(banner, parent);
    return banner;
}

std::shared_ptr<Database> connectWindow(QWidget *window)
{
    OpenError error = OpenError::None;
    QString detail;
    std::shared_ptr<Database> db;
    const QString location = settings::databaseLocation();
    {
        // Scoped so the busy pointer is gone before any dialog below appears.
        BusyPointer busy;
        if (location.isEmpty()) {
            // With no location set, nothing is opened; the error depends only on what
            // keys::configuredFor reports.
            error = keys::configuredFor(location) ? OpenError::NotFound : OpenError::NoPassword;
        } else {
            PasswordAsker asker(window);
            db = keys::open(location, &error, &detail, &asker);
        }
    }
    if (!db) {
        // A server's own words say whether it wanted a password or refused the one given.
        if (error == OpenError::WrongPassword && server::isAddress(location))
            error = OpenError::Other;
        showOpenFailure(window, error, detail);
        return nullptr;
    }
    // A read-only database is still returned; the notice only warns that saves will be refused.
    if (db->readOnly())
        showReadOnlyNotice(window);
    if (db->isServer())
        warnOfUnprotectedConnection(window, *db);
    else
        warnOfUntrustedLocks(window, db->path());
    return db;
}

void showOpenFailure(QWidget *window, OpenError error, const QString &detail)
{
    QString text;
    switch (error) {
    case OpenError::None:
        // No error, so no message at all.
        return;
    case OpenError::NotFound:
        // A missing file has its own dialog, so the generic message below is not shown.
        showDatabaseMissing(window);
        return;
    case OpenError::NoPassword:
        text = Database::noPasswordText();
        break;
    case OpenError::WrongPassword:
        text = QStringLiteral("The database password does not open this file, or the file is not a Ledgerline "
                              "database. Check the DbPassword setting, or use the File Open tool to choose "
                              "another file.");
        break;
    case OpenError::Damaged:
        text = failureText(DbError(DbError::Code::Damaged, {}));
        break;
    case OpenError::Locked:
        text = QStringLiteral("The database file is locked by another user, for example while it is being "
                              "compacted. Please try again in a moment.");
        break;
    case OpenError::WrongVersion:
        text = QStringLiteral("The database file belongs to another version of Ledgerline and cannot be "
                              "opened by this one.");
        break;
    case OpenError::Other:
        text = detail.isEmpty() ? QStringLiteral("The database file could not be opened.")
                                : QStringLiteral("The database file could not be opened: %1").arg(detail);
        break;
    }
    DialogService::instance().message(window, DialogService::Icon::Critical, text,
                                      QStringLiteral(" Unable to open Database File"));
}

void showReadOnlyNotice(QWidget *window)
{
    DialogService::instance().message(window, DialogService::Icon::Information,
                                      failureText(DbError(DbError::Code::ReadOnly, {})),
                                      QStringLiteral(" Read-Only Database File"));
}

// Learns whether a close was accepted by delivering the close event itself, so that a
// closed window leaves the registry before its deferred deletion. A window that has closed
// is not asked again when its frame follows it.
class CloseWatcher final : public QObject {
public:
    explicit CloseWatcher(WindowRegistry *registry) : m_registry(registry) {}

    bool isClosing(QObject *object) const { return m_delivering.contains(object); }
    bool hasClosed(QObject *object) const { return m_closed.contains(object); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Non-close events pass untouched, and so does the event this filter is re-sending, so
        // that it reaches the object's own handler instead of recursing here.
        if (event->type() != QEvent::Close || m_delivering.contains(watched))
            return false;
        // A window that already closed is not asked again: the event is accepted and swallowed.
        if (m_closed.contains(watched)) {
            event->accept();
            return true;
        }
        // The object's own close handling may delete it; the guard shows whether it still exists.
        QPointer<QObject> alive(watched);
        m_delivering.insert(watched);
        QCoreApplication::sendEvent(watched, event);
        m_delivering.remove(watched);
        // Only content windows are recorded; an MDI sub-window frame is never entered in the
        // registry.
        if (alive && event->isAccepted() && watched->isWidgetType()
            && !qobject_cast<QMdiSubWindow *>(watched)) {
            m_closed.insert(watched);
            // Forgetting the object on destruction keeps a later object at the same address from
            // being taken as closed.
            connect(watched, &QObject::destroyed, this, [this, watched] { m_closed.remove(watched); });
            m_registry->closed(static_cast<QWidget *>(watched));
        }
        // Always consumed, because the event has already been delivered once above.
        return true;
    }

private:
    WindowRegistry *m_registry;
    QSet<QObject *> m_delivering;
    QSet<QObject *> m_closed;
};

// The watcher has no parent and lives as long as the singleton.
WindowRegistry::WindowRegistry() : m_watcher(new CloseWatcher(this)) {}

WindowRegistry &WindowRegistry::instance()
{
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::setMdiArea(QMdiArea *area)
{
    m_area = area;
}

QList<QWidget *> WindowRegistry::windows() const
{
    QList<QWidget *> open;
    for (const auto &w : m_windows)
        if (w)
            open << w.data();
    return open;
}

void WindowRegistry::add(QWidget *window, bool child)
{
    // Drops entries whose windows have already been deleted.
    m_windows.removeAll(nullptr);
    if (child && m_area) {
        QMdiSubWindow *sub = m_area->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->installEventFilter(m_watcher);
        // Kept hidden until show(), so load() can size and place it first.
        sub->hide();
    } else {
        if (!window->isWindow())
            window->setParent(nullptr, window->windowFlags() | Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Installed on the window in both branches, so its own close is seen as well as its frame's.
    window->installEventFilter(m_watcher);
    m_windows << window;
    watchGridsOf(window);
}

void WindowRegistry::show(QWidget *window)
{
    QWidget *frame = frameOf(window);
    // The window is shown before its frame, and raise then activates it.
    window->show();
    frame->show();
    raise(window);
}

QWidget *WindowRegistry::frameOf(QWidget *window)
{
    // For a null window this returns null.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window ? window->parentWidget() : nullptr))
        return sub;
    return window;
}

void WindowRegistry::raise(QWidget *window)
{
    QWidget *frame = frameOf(window);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(frame)) {
        if (sub->isHidden())
            sub->show();
        if (m_area)
            m_area->setActiveSubWindow(sub);
        sub->raise();
    } else {
        if (frame->isHidden())
            frame->show();
        frame->raise();
        frame->activateWindow();
    }
}

void WindowRegistry::showNormal(QWidget *window)
{
    QWidget *frame = frameOf(window);
    frame->showNormal();
    raise(window);
}

void WindowRegistry::close(QWidget *window)
{
    // Static, so it reaches the watcher through the singleton.
    auto *watcher = static_cast<CloseWatcher *>(instance().m_watcher);
    // Skips windows already closed, so repeated closes and closeAll do not ask a window twice.
    if (!window || watcher->hasClosed(window))
        return;
    // An MDI frame asks its window first, so one close covers both.
    frameOf(window)->close();
}

void WindowRegistry::closed(QWidget *window)
{
    m_windows.removeAll(window);
    m_windows.removeAll(nullptr);
    // A child that closed itself takes its MDI frame with it, unless the frame's own close
    // is what closed it.
    QWidget *frame = frameOf(window);
    auto *watcher = static_cast<CloseWatcher *>(m_watcher);
    // Closing the frame here sends the frame a Close that passes through the watcher; when the
    // child is asked again it is already in the closed set and is accepted at once.
    if (frame != window && !watcher->isClosing(frame))
        frame->close();
}

void WindowRegistry::closeAll()
{
    // Works on a snapshot, because each close changes the registry list; the newest windows close
    // first.
    const QList<QWidget *> open = windows();
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        close(*it);
}

} // namespace ll
