#include "app/Startup.h"

#include "ui/WindowKit.h"
#include "app/frmAbout.h"
#include "app/mdiMain.h"
#include "data/Settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace ll {

namespace {

bool g_exitRequested = false;

class FirstPaintExit final : public QObject {
public:
    // Watches the whole application: the frame itself may be covered by its children, so
    // the first paint of any widget of the window counts.
    explicit FirstPaintExit(QWidget *window) : QObject(window), m_window(window)
    {
        qApp->installEventFilter(this);
    }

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

} // namespace

QString programSettingsName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

bool showTipsAtStartup()
{
    const QString value = settings::read(programSettingsName(), QStringLiteral("Options"),
                                         QStringLiteral("Show Tips at Startup"), QStringLiteral("1"));
    return value.trimmed().toInt() != 0;
}

mdiMain *startUp()
{
    auto *splash = new frmAbout();
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->showSplash();

    auto *main = new mdiMain();
    exitAfterFirstPaintIfAsked(main);
    main->load();
    // Without a window manager nothing maximises, so the normal size already fills the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        main->setGeometry(screen->availableGeometry());
    main->showMaximized();

    if (showTipsAtStartup())
        main->showTipAtStartup();

    splash->close();

    auto *about = new frmAbout();
    WindowRegistry::instance().add(about, false);
    about->load();
    about->setOuterHeight(frmAbout::kAboutOuterHeightTwips);
    about->placeAt(frmAbout::kPreparedTopTwips);
    return main;
}

bool exitAfterFirstPaintIfAsked(QWidget *window)
{
    if (qEnvironmentVariableIntValue("LEDGERLINE_EXIT_AFTER_FIRST_PAINT") != 1)
        return false;
    new FirstPaintExit(window);
    return true;
}

bool exitRequested()
{
    return g_exitRequested;
}

} // namespace ll
