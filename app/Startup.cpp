#include "app/Startup.h"

#include "app/FirstPaintExit.h"
#include "app/frmAbout.h"
#include "app/frmTip.h"
#include "app/mdiMain.h"
#include "data/Settings.h"
#include "ui/WindowKit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace ll {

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
    else if (frmTip *tip = WindowRegistry::instance().find<frmTip>())
        WindowRegistry::close(tip);

    splash->close();

    auto *about = new frmAbout();
    WindowRegistry::instance().add(about, false);
    about->load();
    about->setOuterHeight(frmAbout::kAboutOuterHeightTwips);
    about->placeAt(frmAbout::kPreparedTopTwips);
    return main;
}

} // namespace ll
