/*
 * Runs start-up in a fixed order. The splash box is shown and painted first. A command-line
 * database file is taken before the main window loads, so that load sees the new location; a
 * refusal is only told once the main window is shown, so it appears over it. The tip window is
 * then shown or closed by the stored setting. Finally the splash closes, and a second about box is
 * registered, sized and placed but left hidden.
 */
#include "app/Startup.h"

#include "app/DatabaseLocation.h"
#include "app/FirstPaintExit.h"
#include "app/frmAbout.h"
#include "app/frmTip.h"
#include "app/mdiMain.h"
#include "data/Settings.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"

#include <QCoreApplication>
#include <QDir>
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
    // toInt of the trimmed text: " 2 " reads as 2 and shows tips, while "no" fails to read and
    // gives 0, which hides them.
    return value.trimmed().toInt() != 0;
}

QString useDatabaseFromCommandLine(const QString &argument)
{
    const QFileInfo file(argument);
    const QString shown = QDir::toNativeSeparators(file.absoluteFilePath());
    if (!file.isFile())
        return QStringLiteral("The database file %1 was not found.").arg(shown);
    const QString chosen = file.absoluteFilePath();
    const QString location = locationForChosenFile(chosen);
    if (location.isEmpty())
        return QStringLiteral("%1 was not opened: a Ledgerline database file is named Tallybook.mdb.").arg(shown);
    // The folder change and the stored location happen only when the file is taken; on any refusal
    // both are skipped and the database chosen before stays.
    QDir::setCurrent(file.absolutePath());
    settings::setDatabaseLocation(location);
    return {};
}

mdiMain *startUp(const QString &commandLineFile)
{
    auto *splash = new frmAbout();
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->showSplash();

    const QString refused = commandLineFile.isEmpty() ? QString() : useDatabaseFromCommandLine(commandLineFile);

    auto *main = new mdiMain();
    // Armed before load and show, so the window's very first paint is the one caught.
    exitAfterFirstPaintIfAsked(main);
    main->load();
    // Without a window manager nothing maximises, so the normal size already fills the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        main->setGeometry(screen->availableGeometry());
    main->showMaximized();
    if (!refused.isEmpty())
        DialogService::instance().message(main, DialogService::Icon::Information, refused,
                                          QStringLiteral(" Open Database"));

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
