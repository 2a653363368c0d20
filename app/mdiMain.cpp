/*
 * Builds the main MDI window: the menu bar, a fixed toolbar of equal-width buttons that open the
 * program's windows, and the database maintenance commands (compact, delete all data, change
 * password, back up, restore, salvage). Commands that rewrite or replace the file first call
 * letGoOfTheDatabase. It refuses while any registered window that reads data is open; otherwise it
 * releases the report connections and waits out any background backup. An hourly timer writes the
 * day's copy in the background once the program has run a full day, and closeEvent writes it at
 * exit after every window has closed. load() must run after construction to read the database
 * location and report problems with it.
 */
#include "app/mdiMain.h"

#include "app/DatabaseLocation.h"
#include "app/HelpViewer.h"
#include "app/ProgramFiles.h"
#include "ui/DialogService.h"
#include "ui/LongTask.h"
#include "ui/PasswordDialogs.h"
#include "ui/SvgIcon.h"
#include "ui/WindowKit.h"
#include "app/frmAbout.h"
#include "app/frmOview.h"
#include "app/frmRestore.h"
#include "app/frmTip.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "data/Keys.h"
#include "data/Maintenance.h"
#include "data/Salvage.h"
#include "data/Server.h"
#include "data/Settings.h"
#include "masters/frmClnt.h"
#include "masters/frmEmp.h"
#include "masters/frmMat.h"
#include "projects/frmJobCard.h"
#include "projects/frmJobList.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reports/frmReport.h"
#include "worklog/frmJLog.h"
#include "worklog/frmLEntry.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

// Resources of a static library are only linked in when something asks for them.
static void initShellResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace ll {

namespace {

// Shown for both a missing and an invalid location.
const QString kMissingText = QStringLiteral(
    "The Database file is not available or your network connection may be broken! "
    "Use the File Open tool to locate the Database and connect.");

// The toolbar layout in twips: bar height, button height, smallest button width, icon side and
// separator width.
constexpr int kToolBarHeightTwips = 840;
constexpr int kToolButtonHeightTwips = 750;
constexpr int kToolButtonMinWidthTwips = 1020;
constexpr int kToolIconTwips = 360;
constexpr int kSeparatorTwips = 60;

QAction *addItem(QMenu *menu, const QString &name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

QAction *addSeparator(QMenu *menu, const QString &name)
{
    QAction *separator = menu->addSeparator();
    separator->setObjectName(name);
    return separator;
}

QMenu *addMenu(QMenuBar *bar, const QString &name, const QString &caption)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(name);
    // The menu and its menu-bar action carry the same object name, so either can be found by it.
    menu->menuAction()->setObjectName(name);
    return menu;
}

} // namespace

mdiMain::mdiMain(QWidget *parent) : QMainWindow(parent)
{
    // Must run before the first svgIcon call below, or the ":/icons/..." paths would not resolve.
    initShellResources();
    setObjectName(QStringLiteral("mdiMain"));
    setWindowTitle(QStringLiteral("Ledgerline"));
    setWindowIcon(svgIcon(QStringLiteral(":/icons/ledgerline.svg")));
    setContextMenuPolicy(Qt::NoContextMenu);

    // The area keeps its default brush, the platform's dark workspace shade behind children.
    m_area = new QMdiArea(this);
    m_area->setObjectName(QStringLiteral("mdiArea"));
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_area);
    // The window registry is given the area so the windows it opens go into it. The destructor
    // takes the area back.
    WindowRegistry::instance().setMdiArea(m_area);

    buildMenus();
    buildToolBar();

    // A program that runs for days writes the day's copy itself, once it has run a whole day.
    auto *daily = new QTimer(this);
    // The timer checks once an hour, so the first check comes an hour after start. Once 24 hours
    // have passed since m_startedAt, each tick with no modal dialog up calls
    // backUpInBackgroundIfDue. That function returns at once while a copy is running or when none
    // is due.
    connect(daily, &QTimer::timeout, this, [this] {
        // Not in the middle of another command on the file (its dialog is up): next hour.
        if (m_startedAt.secsTo(QDateTime::currentDateTime()) >= 24 * 3600 && !QApplication::activeModalWidget())
            backUpInBackgroundIfDue();
    });
    // One hour in milliseconds.
    daily->start(3600 * 1000);
}

mdiMain::~mdiMain()
{
    // The area is cleared only if the registry still points at this window's own area.
    if (WindowRegistry::instance().mdiArea() == m_area)
        WindowRegistry::instance().setMdiArea(nullptr);
}

bool mdiMain::load()
{
    // dDir is the location that compaction and the password change work on. The other maintenance
    // commands read settings::databaseLocation afresh.
    dDir = settings::databaseLocation();
    // A server address that is refused (a password written into it) is told as such at once,
    // not as a server that does not answer.
    const QString refused = server::isAddress(dDir) ? server::unusable(dDir) : QString();
    // load reports problems but never stops start-up: every path returns true.
    if (!refused.isEmpty()) {
        showOpenFailure(this, OpenError::Other, refused);
        return true;
    }
    LocationState state = LocationState::Present;
    {
        // The busy pointer is scoped to the check alone, so the normal pointer is back before any
        // message appears.
        BusyPointer busy;
        state = checkDatabaseLocation(dDir);
    }
    // The two messages differ only in the title's final full stop.
    if (state == LocationState::Missing)
        DialogService::instance().message(this, DialogService::Icon::Information, kMissingText,
                                          QStringLiteral(" Unable to find Database File."));
    else if (state == LocationState::Invalid)
        DialogService::instance().message(this, DialogService::Icon::Information, kMissingText,
                                          QStringLiteral(" Unable to find Database File"));
    // Told once at start as well, so that the user learns it before the first window refuses.
    if (!keys::configuredFor(dDir))
        showOpenFailure(this, OpenError::NoPassword);
    return true;
}

void mdiMain::buildMenus()
{
    QMenuBar *bar = menuBar();

    mnuFile = addMenu(bar, QStringLiteral("mnuFile"), QStringLiteral("&File"));
    mnuFileOp = addItem(mnuFile, QStringLiteral("mnuFileOp"), QStringLiteral("&Open Database"));
    mnuFileDb = mnuFile->addMenu(QStringLiteral("&Database Tools"));
    mnuFileDb->setObjectName(QStringLiteral("mnuFileDb"));
    mnuFileDb->menuAction()->setObjectName(QStringLiteral("mnuFileDb"));
    mnuFileDbCom = addItem(mnuFileDb, QStringLiteral("mnuFileDbCom"),
                           QStringLiteral("&Compact and Repair Database"));
    mnuFileDbDel = addItem(mnuFileDb, QStringLiteral("mnuFileDbDel"), QStringLiteral("&Delete All Data"));
    mnuFileDbPwd = addItem(mnuFileDb, QStringLiteral("mnuFileDbPwd"), QStringLiteral("Change Database &Password..."));
    mnuFileDbSep = addSeparator(mnuFileDb, QStringLiteral("mnuFileDbSep"));
    mnuFileDbBak = addItem(mnuFileDb, QStringLiteral("mnuFileDbBak"), QStringLiteral("&Back Up Now"));
    mnuFileDbRst = addItem(mnuFileDb, QStringLiteral("mnuFileDbRst"), QStringLiteral("&Restore from Backup..."));
    mnuFileDbSlv = addItem(mnuFileDb, QStringLiteral("mnuFileDbSlv"), QStringLiteral("&Salvage Damaged Database..."));
    mnusep3 = addSeparator(mnuFile, QStringLiteral("mnusep3"));
    mnuFileOv = addItem(mnuFile, QStringLiteral("mnuFileOv"), QStringLiteral("Overview"));
    mnuSep1 = addSeparator(mnuFile, QStringLiteral("mnuSep1"));
    mnuFileNewPro = addItem(mnuFile, QStringLiteral("mnuFileNewPro"), QStringLiteral("&New Project"));
    mnuSep2 = addSeparator(mnuFile, QStringLiteral("mnuSep2"));
    mnuFileEx = addItem(mnuFile, QStringLiteral("mnuFileEx"), QStringLiteral("E&xit"));

    mnulog = addMenu(bar, QStringLiteral("mnulog"), QStringLiteral("&Log"));
    mnuLogEnt = addItem(mnulog, QStringLiteral("mnuLogEnt"), QStringLiteral("&Entry"));
    mnuLogVw = addItem(mnulog, QStringLiteral("mnuLogVw"), QStringLiteral("&View"));

    mnuMaint = addMenu(bar, QStringLiteral("mnuMaint"), QStringLiteral("&Maintain"));
    mnuMaintEmp = addItem(mnuMaint, QStringLiteral("mnuMaintEmp"), QStringLiteral("&Employees"));
    mnuMaintClnt = addItem(mnuMaint, QStringLiteral("mnuMaintClnt"), QStringLiteral("&Clients"));
    mnuMainMat = addItem(mnuMaint, QStringLiteral("mnuMainMat"), QStringLiteral("&Materials"));
    mnuMaintPro = addItem(mnuMaint, QStringLiteral("mnuMaintPro"), QStringLiteral("&Projects"));

    mnuRep = addMenu(bar, QStringLiteral("mnuRep"), QStringLiteral("&Reports"));
    mnuRepMod = addItem(mnuRep, QStringLiteral("mnuRepMod"), QStringLiteral("Report &Module"));
    mnuSep4 = addSeparator(mnuRep, QStringLiteral("mnuSep4"));
    mnuRepLog = addItem(mnuRep, QStringLiteral("mnuRepLog"), QStringLiteral("Print Out-Of-Office &Log Sheet"));

    mnuWind = addMenu(bar, QStringLiteral("mnuWind"), QStringLiteral("&Window"));
    // The Window menu is rebuilt every time it is about to open, so it always lists the current
    // subwindows.
    connect(mnuWind, &QMenu::aboutToShow, this, &mdiMain::fillWindowMenu);

    mnuhelp = addMenu(bar, QStringLiteral("mnuhelp"), QStringLiteral("&Help"));
    mnuHelpTop = addItem(mnuhelp, QStringLiteral("mnuHelpTop"), QStringLiteral("Help &Topics"));
    mnuHelpTop->setShortcut(QKeySequence(Qt::Key_F1));
    mnuhelptip = addItem(mnuhelp, QStringLiteral("mnuhelptip"), QStringLiteral("Tip of the Day"));
    mnuHelpSep7 = addSeparator(mnuhelp, QStringLiteral("mnuHelpSep7"));
    mnuHelpAb = addItem(mnuhelp, QStringLiteral("mnuHelpAb"), QStringLiteral("&About"));

    connect(mnuFileOp, &QAction::triggered, this, &mdiMain::openDatabase);
    connect(mnuFileDbCom, &QAction::triggered, this, &mdiMain::compactDatabase);
    connect(mnuFileDbDel, &QAction::triggered, this, &mdiMain::deleteAllData);
    connect(mnuFileDbPwd, &QAction::triggered, this, &mdiMain::changeDatabasePassword);
    connect(mnuFileDbBak, &QAction::triggered, this, &mdiMain::backUpNow);
    connect(mnuFileDbRst, &QAction::triggered, this, &mdiMain::restoreFromBackup);
    connect(mnuFileDbSlv, &QAction::triggered, this, &mdiMain::salvageDamagedDatabase);
    connect(mnuFileOv, &QAction::triggered, this, &mdiMain::openOverview);
    connect(mnuFileNewPro, &QAction::triggered, this, &mdiMain::openNewProject);
    connect(mnuFileEx, &QAction::triggered, this, &mdiMain::exitProgram);
    connect(mnuLogEnt, &QAction::triggered, this, &mdiMain::openLogEntry);
    connect(mnuLogVw, &QAction::triggered, this, &mdiMain::openTaskLog);
    connect(mnuMaintEmp, &QAction::triggered, this, &mdiMain::openEmployees);
    connect(mnuMaintClnt, &QAction::triggered, this, &mdiMain::openClients);
    connect(mnuMainMat, &QAction::triggered, this, &mdiMain::openMaterials);
    connect(mnuMaintPro, &QAction::triggered, this, &mdiMain::openProjects);
    connect(mnuRepMod, &QAction::triggered, this, &mdiMain::openReportModule);
    connect(mnuRepLog, &QAction::triggered, this, &mdiMain::printOutOfOfficeLogSheet);
    connect(mnuHelpTop, &QAction::triggered, this, &mdiMain::openHelpTopics);
    connect(mnuhelptip, &QAction::triggered, this, &mdiMain::openTipOfTheDay);
    connect(mnuHelpAb, &QAction::triggered, this, &mdiMain::openAbout);
}

// Tool buttons take no focus, so clicking one leaves the keyboard in the active child window. Each
// is collected in m_toolButtons for the width pass in buildToolBar.
QToolButton *mdiMain::addToolButton(const QString &name, const QString &caption, const QString &toolTip,
                                    const QString &icon, void (mdiMain::*handler)())
{
    auto *button = new QToolButton(Toolbar1);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(toolTip);
    button->setIcon(svgIcon(QStringLiteral(":/icons/%1.svg").arg(icon)));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    Toolbar1->addWidget(button);
    connect(button, &QToolButton::clicked, this, handler);
    m_toolButtons << button;
    return button;
}

void mdiMain::buildToolBar()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setWindowTitle(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    const int iconSide = twipsToPixels(kToolIconTwips);
    Toolbar1->setIconSize(QSize(iconSide, iconSide));
    addToolBar(Qt::TopToolBarArea, Toolbar1);

    // Called between groups of buttons; a separator also comes first, before Exit.
    auto separator = [this] { Toolbar1->addSeparator(); };

    separator();
    fbttnCls = addToolButton(QStringLiteral("fbttnCls"), QStringLiteral("Exit"),
                             QStringLiteral("Exit this Program"), QStringLiteral("exit"), &mdiMain::exitProgram);
    separator();
    fbtnOv = addToolButton(QStringLiteral("fbtnOv"), QStringLiteral("Overview"),
                           QStringLiteral("See an Overview of Ledgerline"), QStringLiteral("overview"),
                           &mdiMain::openOverview);
    separator();
    fbtnJobs = addToolButton(QStringLiteral("fbtnJobs"), QStringLiteral("New Project"),
                             QStringLiteral("Add a New Project"), QStringLiteral("new-project"),
                             &mdiMain::openNewProject);
    fbtnJobList = addToolButton(QStringLiteral("fbtnJobList"), QStringLiteral("Project List"),
                                QStringLiteral("View a List of Projects"), QStringLiteral("project-list"),
                                &mdiMain::openProjects);
    separator();
    fbtnEntry = addToolButton(QStringLiteral("fbtnEntry"), QStringLiteral("Task Entry"),
                              QStringLiteral("Enter a Project Task"), QStringLiteral("task-entry"),
                              &mdiMain::openLogEntry);
    fbtnJLog = addToolButton(QStringLiteral("fbtnJLog"), QStringLiteral("Log View"),
                             QStringLiteral("View Project Log Details"), QStringLiteral("log-view"),
                             &mdiMain::openTaskLog);
    separator();
    FlatMat = addToolButton(QStringLiteral("FlatMat"), QStringLiteral("Materials"),
                            QStringLiteral("Maintain Materials"), QStringLiteral("materials"),
                            &mdiMain::openMaterials);
    fbtnClients = addToolButton(QStringLiteral("fbtnClients"), QStringLiteral("Clients"),
                                QStringLiteral("Maintain Clients"), QStringLiteral("clients"),
                                &mdiMain::openClients);
    fbtnEmp = addToolButton(QStringLiteral("fbtnEmp"), QStringLiteral("Employees"),
                            QStringLiteral("Maintain Employees"), QStringLiteral("employees"),
                            &mdiMain::openEmployees);
    separator();
    fbtnReports = addToolButton(QStringLiteral("fbtnReports"), QStringLiteral("Reports"),
                                QStringLiteral("Reports Module"), QStringLiteral("reports"),
                                &mdiMain::openReportModule);
    fbtnMLog = addToolButton(QStringLiteral("fbtnMLog"), QStringLiteral("Mobile Log"),
                             QStringLiteral("Print an Out-of-Office Log Sheet"), QStringLiteral("mobile-log"),
                             &mdiMain::printOutOfOfficeLogSheet);
    separator();
    fbtnHelp = addToolButton(QStringLiteral("fbtnHelp"), QStringLiteral("Help"), QStringLiteral("Help"),
                             QStringLiteral("help"), &mdiMain::openHelpTopics);

    // Every button gets the width of the widest caption, so the bar reads as one row of keys.
    int width = twipsToPixels(kToolButtonMinWidthTwips);
    for (QToolButton *button : std::as_const(m_toolButtons))
        width = qMax(width, button->fontMetrics().horizontalAdvance(button->text()) + twipsToPixels(180));
    for (QToolButton *button : std::as_const(m_toolButtons))
        button->setFixedSize(width, twipsToPixels(kToolButtonHeightTwips));
    Toolbar1->setFixedHeight(twipsToPixels(kToolBarHeightTwips));
    // The separator width is held to at least 2 pixels, so it stays visible on low-resolution
    // screens.
    Toolbar1->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; } QToolBar::separator { width: %1px; }")
                                .arg(qMax(2, twipsToPixels(kSeparatorTwips))));
}

void mdiMain::fillWindowMenu()
{
    mnuWind->clear();
    const QList<QMdiSubWindow *> windows = m_area->subWindowList(QMdiArea::CreationOrder);
    QMdiSubWindow *active = m_area->activeSubWindow();
    int number = 0;
    for (QMdiSubWindow *sub : windows) {
        // Hidden subwindows that are not minimised are left out and do not take a number.
        if (!sub->isVisible() && !sub->isMinimized())
            continue;
        ++number;
        const QString title = sub->windowTitle();
        // Only numbers 1 to 9 get an "&" mnemonic, for example "&3 Clients"; from 10 on the
        // caption has no accelerator.
        const QString caption = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                            : QStringLiteral("%1 %2").arg(number).arg(title);
        QAction *action = mnuWind->addAction(caption);
        action->setCheckable(true);
        action->setChecked(sub == active);
        // The QPointer turns to null if the subwindow closes while the menu is still built, and
        // the action then does nothing.
        QPointer<QMdiSubWindow> target(sub);
        connect(action, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            // A minimised window is restored before it is activated.
            if (target->isMinimized())
                target->showNormal();
            m_area->setActiveSubWindow(target);
        });
    }
}

void mdiMain::openDatabase()
{
    const QString chosen = DialogService::instance().openFile(
        this, QStringLiteral("Open the Ledgerline data file"), QDir::currentPath(),
        QStringLiteral("Tallybook.mdb"), qtFileFilter(QStringLiteral("(*.mdb)|*.mdb")));
    if (chosen.isEmpty())
        return;
    // The chosen file's folder becomes the current directory, so the next open dialog starts
    // there.
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    const QString location = locationForChosenFile(chosen);
    // An empty location leaves the setting and the open connections as they were.
    if (location.isEmpty())
        return;
    settings::setDatabaseLocation(location);
    // Reports read the file chosen now; the connections to the one before close.
    DataEnvironment::releaseAll();
}

// The commands below belong to windows and tools that arrive one by one; until then the
// menu item and its button stay in place and do nothing. A window command is one line,
// e.g. openIgnoringFailure<frmEmp>().

namespace {

const QString kMaintenanceTitle = QStringLiteral(" Database Maintenance");
const QString kErrorTitle = QStringLiteral(" Database Error!");

// The shell's own windows read no data; every other window holds the file open while it lives.
bool holdsTheDatabase(QWidget *window)
{
    // Every window type apart from these three counts as holding the file.
    return !qobject_cast<frmAbout *>(window) && !qobject_cast<frmTip *>(window) && !qobject_cast<frmOview *>(window);
}

// Why a command that replaces the database file did not start.
QString refusalText(copies::Refusal refusal, const QString &failure, const QString &command)
{
    // command is a past participle put into the sentence. For example, "compacted" gives "The
    // database could not be compacted: ...". Failed and None fall through to the general text,
    // which carries failure.
    switch (refusal) {
    case copies::Refusal::OtherProgram:
        return QStringLiteral("The database could not be %1: another user has it open. Ask everyone else to close "
                              "Ledgerline, then try again. The file is unchanged.").arg(command);
    case copies::Refusal::ThisProgram:
        return QStringLiteral("The database could not be %1: a window or report of this program still has it open. "
                              "Close it, then try again. The file is unchanged.").arg(command);
    case copies::Refusal::ReadOnly:
        return QStringLiteral("The database could not be %1: its folder is read-only. The file is unchanged.").arg(command);
    case copies::Refusal::Failed:
    case copies::Refusal::None:
        break;
    }
    return QStringLiteral("The database could not be %1: %2 The file is unchanged.").arg(command, failure);
}

QString compactionFailureText(const maintenance::Outcome &outcome)
{
    // The order of checks: another user, then this program, then tables the server would not
    // compact, then the error's code.
    if (outcome.inUse)
        return refusalText(copies::Refusal::OtherProgram, {}, QStringLiteral("compacted"));
    if (outcome.inUseHere)
        return refusalText(copies::Refusal::ThisProgram, {}, QStringLiteral("compacted"));
    // Skipped tables without an error mean a partial success; their names are joined with "; ".
    if (!outcome.error && !outcome.skipped.isEmpty())
        return QStringLiteral("The database server did not compact all of the database: %1. Only the owner of the "
                              "database or an administrator may compact those tables; ask them to. The unsaved rows "
                              "that closed windows had left behind were removed.")
            .arg(outcome.skipped.join(QStringLiteral("; ")));
    const DbError &error = *outcome.error;
    // On a server the rows that windows closed long ago left unsaved go first.
    const QString unchanged = outcome.draftsRemoved
        ? QStringLiteral("Only the unsaved rows that closed windows had left behind were removed; the rest of "
                         "the database is unchanged.")
        : QStringLiteral("The file is unchanged.");
    switch (error.code()) {
    case DbError::Code::Busy:
        return QStringLiteral("The database could not be compacted: another user kept it busy. %1 "
                              "Please try again in a moment.").arg(unchanged);
    case DbError::Code::DiskFull:
        return QStringLiteral("The database could not be compacted: the disk that holds it is full. %1").arg(unchanged);
    case DbError::Code::ReadOnly:
        return QStringLiteral("The database could not be compacted: the file or its folder is read-only. %1")
            .arg(unchanged);
    case DbError::Code::Damaged:
        return QStringLiteral("The database file failed its integrity check (%1). %2").arg(error.message(), damagedFileText());
    default:
        return QStringLiteral("The database could not be compacted: %1 %2").arg(error.message(), unchanged);
    }
}

QString passwordChangeFailureText(const maintenance::Outcome &outcome)
{
    if (outcome.inUse)
        return QStringLiteral("The database password could not be changed: another user has the database open. Ask "
                              "everyone else to close Ledgerline, then try again. The password is unchanged.");
    // A file that fails its check is damaged whichever password it is under.
    if (outcome.error->code() == DbError::Code::Damaged)
        return failureText(*outcome.error);
    return QStringLiteral("The database password was not changed. %1").arg(failureText(*outcome.error));
}

// "Client 12, Employee 4, ..." with the tables that lost rows named.
QString rescuedRows(const salvage::Result &result)
{
    QStringList counts, partial;
    for (const salvage::Table &table : result.tables) {
        // For example, tables Client with 12 rows (whole) and Employee with 4 (not whole) give
        // "Rows rescued: Client 12, Employee 4. Rows on damaged pages of Employee could not be
        // read."
        counts << QStringLiteral("%1 %2").arg(table.name).arg(table.rows);
        if (!table.whole)
            partial << table.name;
    }
    QString text = QStringLiteral("Rows rescued: %1.").arg(counts.join(QStringLiteral(", ")));
    if (!partial.isEmpty())
        text += QStringLiteral(" Rows on damaged pages of %1 could not be read.").arg(partial.join(QStringLiteral(", ")));
    return text;
}

// The key that opens the database file at `location`, asking the user when no configured one
// does; for a server, the file password its backup copies are written under. Nothing after a
// failure, which is told.
std::optional<QString> keyOrTell(QWidget *parent, const QString &location)
{
    // For a server the stored password is returned without asking or checking.
    if (server::isAddress(location))
        return settings::databasePassword();
    OpenError error = OpenError::None;
    QString detail;
    QString key;
    {
        // The busy pointer and the asker end before any failure is shown, so the message gets the
        // normal pointer.
        BusyPointer busy;
        PasswordAsker asker(parent);
        key = keys::keyFor(location, &asker, &error, &detail);
    }
    if (error != OpenError::None) {
        showOpenFailure(parent, error, detail);
        return std::nullopt;
    }
    return key;
}

// The same without asking (the day's copy is never worth a question): empty when no key is
// at hand, and no copy is written today.
QString quietKey(const QString &location)
{
    return server::isAddress(location) ? settings::databasePassword() : keys::keyFor(location);
}

// A damaged file may not open at all, so its key is not asked for: the one it opened with
// this session or a configured one that opens it, else the configured password, untried.
QString damagedFileKey(const QString &path)
{
    const QString key = keys::keyFor(path);
    return key.isEmpty() ? settings::databasePassword() : key;
}

} // namespace

// The order matters. Open windows are checked first, so a refusal releases nothing; then report
// connections are dropped, and only then is any background copy waited for. Returns false after
// showing refusal under title.
bool mdiMain::letGoOfTheDatabase(const QString &refusal, const QString &title)
{
    const QList<QWidget *> open = WindowRegistry::instance().windows();
    if (std::any_of(open.begin(), open.end(), holdsTheDatabase)) {
        DialogService::instance().message(this, DialogService::Icon::Critical, refusal, title);
        return false;
    }
    DataEnvironment::releaseAll();
    // The day's copy being written holds the file open too: it ends first.
    finishBackgroundBackup();
    return true;
}

void mdiMain::compactDatabase()
{
    cDir = QDir::currentPath();
    // The windows are let go before the key is asked for.
    if (!letGoOfTheDatabase(QStringLiteral("You attempted to Compact a database that is open. You must first close "
                                           "any forms before compacting!"),
                            kErrorTitle))
        return;
    maintenance::Outcome outcome;
    const std::optional<QString> key = keyOrTell(this, dDir);
    if (!key)
        return;
    // The outcome is captured by reference and checked in order: open failure, cancellation, other
    // failure, success.
    runWithProgress(this, QStringLiteral("Compact and Repair Database"), [&](Progress &progress) {
        outcome = maintenance::compact(dDir, *key, OpenOptions(), &progress);
    });
    if (outcome.openError != OpenError::None) {
        showOpenFailure(this, outcome.openError, outcome.openDetail);
        return;
    }
    if (outcome.cancelled) {
        DialogService::instance().message(this, DialogService::Icon::Information,
                                          QStringLiteral("Compaction was cancelled. The file is unchanged."),
                                          kMaintenanceTitle);
        return;
    }
    if (!outcome.ok()) {
        DialogService::instance().message(this, DialogService::Icon::Critical, compactionFailureText(outcome),
                                          kErrorTitle);
        return;
    }
    DialogService::instance().message(this, DialogService::Icon::Information,
                                      QStringLiteral("You have successfully compacted the database!"),
                                      kMaintenanceTitle);
}

void mdiMain::backUpNow()
{
    // No window needs to close here; the copy is written under the key for the configured
    // location.
    const QString location = settings::databaseLocation();
    const std::optional<QString> key = keyOrTell(this, location);
    if (!key)
        return;
    backup::Result result;
    runWithProgress(this, QStringLiteral("Back Up Now"), [&](Progress &progress) {
        result = backup::write(location, *key, QDate::currentDate(), &progress);
    });
    if (result.cancelled) {
        DialogService::instance().message(this, DialogService::Icon::Information,
                                          QStringLiteral("The backup was cancelled; no copy was written."),
                                          kMaintenanceTitle);
        return;
    }
    if (!result.ok()) {
        DialogService::instance().message(this, DialogService::Icon::Critical,
                                          QStringLiteral("The backup copy could not be written to %1: %2")
                                              .arg(result.folder.path, result.error),
                                          kMaintenanceTitle);
        return;
    }
    QString text = QStringLiteral("A backup copy of the database was written to %1.").arg(QDir::toNativeSeparators(result.file));
    // A non-empty unusable folder means the copy went to the folder above it, and the user is told
    // so.
    if (!result.folder.unusable.isEmpty())
        text += QStringLiteral(" The backups folder %1 cannot be written, so the copy went to the folder above.")
                    .arg(result.folder.unusable);
    backup::untoldProblem(result); // told here; the next problem is told again
    DialogService::instance().message(this, DialogService::Icon::Information, text, kMaintenanceTitle);
}

void mdiMain::restoreFromBackup()
{
    const QString location = settings::databaseLocation();
    // A server's database is never replaced here; the user gets only an explanation.
    if (server::isAddress(location)) {
        DialogService::instance().message(
            this, DialogService::Icon::Information,
            QStringLiteral("A database on a server is restored by the server's administrator, from the server's own "
                           "backups or from a copy written by Back Up Now (ledgerline-db copy <copy> <address>, into "
                           "an empty database). Ledgerline does not replace a server's database."),
            kMaintenanceTitle);
        return;
    }
    // The key is obtained before the windows are let go, so a refused key leaves every window and
    // connection untouched.
    const std::optional<QString> key = keyOrTell(this, location);
    if (!key)
        return;
    if (!letGoOfTheDatabase(QStringLiteral("Close every window of Ledgerline first: a backup copy is restored only "
                                           "while no window has the database open."),
                            kMaintenanceTitle))
        return;
    const backup::Folder folder = backup::folderFor(location);
    const QList<backup::Copy> found = backup::copiesIn(folder.path, location);
    if (found.isEmpty()) {
        DialogService::instance().message(this, DialogService::Icon::Information,
                                          QStringLiteral("There is no backup copy of this database in %1.").arg(folder.path),
                                          kMaintenanceTitle);
        return;
    }
    // The key is copied to a plain string that the worker lambdas capture by reference.
    const QString password = *key;
    QList<backup::Contents> contents;
    runWithProgress(this, QStringLiteral("Restore from Backup"), [&](Progress &progress) {
        progress.setStep(QStringLiteral("Reading the backup copies..."));
        for (const backup::Copy &copy : found) {
            if (progress.cancelled())
                break;
            contents << backup::contentsOf(copy.path, password);
            // For example, with four copies the bar stands at 0.75 after the third.
            progress.setFraction(double(contents.size()) / double(found.size()));
        }
    });
    if (contents.size() < found.size())
        return; // cancelled while reading: nothing was asked yet
    // The chooser stays alive through the restore, because chosen() is read inside the restore's
    // lambda.
    frmRestore chooser(this, location, found, contents);
    if (chooser.exec() != QDialog::Accepted || chooser.chosen().isEmpty())
        return;
    backup::Restored restored;
    runWithProgress(this, QStringLiteral("Restore from Backup"), [&](Progress &progress) {
        restored = backup::restore(location, password, chooser.chosen(), &progress);
    });
    // Results are told in order: cancelled, refused (file in use or read-only), other failure,
    // success.
    if (restored.cancelled) {
        DialogService::instance().message(this, DialogService::Icon::Information,
                                          QStringLiteral("The restore was cancelled. The database is unchanged."),
                                          kMaintenanceTitle);
    } else if (restored.refusal != copies::Refusal::None) {
        DialogService::instance().message(this, DialogService::Icon::Critical,
                                          refusalText(restored.refusal, restored.error, QStringLiteral("restored")),
                                          kMaintenanceTitle);
    } else if (!restored.ok()) {
        DialogService::instance().message(this, DialogService::Icon::Critical,
                                          QStringLiteral("The backup copy was not restored: %1 The database is unchanged.")
                                              .arg(restored.error),
                                          kMaintenanceTitle);
    } else {
        DialogService::instance().message(this, DialogService::Icon::Information,
                                          QStringLiteral("The database now holds the backup copy. The database as it "
                                                         "was before is kept as %1.")
                                              .arg(QDir::toNativeSeparators(restored.keptAs)),
                                          kMaintenanceTitle);
    }
}

void mdiMain::salvageDamagedDatabase()
{
    const QString location = settings::databaseLocation();
    if (server::isAddress(location)) {
        DialogService::instance().message(this, DialogService::Icon::Information,
                                          QStringLiteral("A database server keeps its own pages whole; Salvage works on "
                                                         "database files."),
                                          kMaintenanceTitle);
        return;
    }
    // A configured key for the current location is required even though the file chosen next may
    // be another one.
    if (!keys::configuredFor(location)) {
        showOpenFailure(this, OpenError::NoPassword);
        return;
    }
    const QFileInfo configured(location);
    // The file dialog starts at the configured database's folder and file name.
    const QString damaged = DialogService::instance().openFile(
        this, QStringLiteral("Choose the damaged database file"), configured.absolutePath(), configured.fileName(),
        qtFileFilter(QStringLiteral("(*.mdb)|*.mdb")));
    if (damaged.isEmpty())
        return;
    const QString password = damagedFileKey(damaged);
    // The rescue writes a new file beside the damaged one and leaves the damaged one unchanged.
    const QString rescued = salvage::besideName(damaged);
    salvage::Result result;
    runWithProgress(this, QStringLiteral("Salvage Damaged Database"), [&](Progress &progress) {
        result = salvage::rescue(damaged, rescued, password, &progress);
    });
    if (result.cancelled) {
        DialogService::instance().message(this, DialogService::Icon::Information,
                                          QStringLiteral("The salvage was cancelled; no new file was made."),
                                          kMaintenanceTitle);
        return;
    }
    if (!result.ok()) {
        DialogService::instance().message(this, DialogService::Icon::Critical,
                                          QStringLiteral("Nothing could be salvaged: %1").arg(result.error), kMaintenanceTitle);
        return;
    }
    const QString where = QDir::toNativeSeparators(rescued);
    // Anything but Yes leaves the rescued file in place, unused.
    if (DialogService::instance().message(
            this, DialogService::Icon::Question,
            QStringLiteral("%1 They are in the new file %2; the damaged file is unchanged.\n\nUse the new file in place "
                           "of %3? The damaged file is kept beside it under another name.")
                .arg(rescuedRows(result), where, QDir::toNativeSeparators(damaged)),
            kMaintenanceTitle, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The windows are let go only after the user agrees. A refusal keeps the new file where it is,
    // and the message names it.
    if (!letGoOfTheDatabase(QStringLiteral("Close every window of Ledgerline first, then choose Salvage Damaged "
                                           "Database... again: the new file takes the damaged one's place only while "
                                           "no window has the database open. The new file stays at %1.")
                                .arg(where),
                            kMaintenanceTitle))
        return;
    salvage::Used used;
    runWithProgress(this, QStringLiteral("Salvage Damaged Database"),
                    [&](Progress &) { used = salvage::use(rescued, damaged, password); });
    if (!used.ok()) {
        DialogService::instance().message(
            this, DialogService::Icon::Critical,
            QStringLiteral("%1 The new file stays at %2.")
                .arg(refusalText(used.refusal, used.error, QStringLiteral("replaced")), where),
            kMaintenanceTitle);
        return;
    }
    DialogService::instance().message(this, DialogService::Icon::Information,
                                      QStringLiteral("The new file is now %1. The damaged file is kept as %2.")
                                          .arg(QDir::toNativeSeparators(damaged), QDir::toNativeSeparators(used.keptAs)),
                                      kMaintenanceTitle);
}

void mdiMain::tellBackupProblem(const backup::Result &result)
{
    // untoldProblem returns text only for a problem not yet told, so a repeated failure does not
    // raise a warning every hour.
    const QString problem = backup::untoldProblem(result);
    if (!problem.isEmpty())
        DialogService::instance().message(this, DialogService::Icon::Warning, problem,
                                          QStringLiteral(" Database Backup"));
}

void mdiMain::backUpInBackgroundIfDue()
{
    const QString location = settings::databaseLocation();
    // Only one background copy runs at a time, and none runs when today's copy is not due or no
    // key is at hand without asking.
    if (m_backup || !backup::due(location, QDate::currentDate()))
        return;
    const QString password = quietKey(location);
    if (password.isEmpty())
        return;
    // The result lives in a shared_ptr that both the worker lambda and m_backupResult hold, so it
    // outlives the task object.
    auto result = std::make_shared<backup::Result>();
    m_backup = std::make_unique<LongTask>([=](Progress &progress) {
        *result = backup::write(location, password, QDate::currentDate(), &progress);
    });
    m_backupResult = result;
    connect(m_backup.get(), &LongTask::ended, this, [this] {
        if (!m_backup)
            return; // waited for at the end of the program, and told there
        // The task is emitting this signal, so it is released and deleted later rather than
        // deleted inside its own handler.
        m_backup.release()->deleteLater();
        tellBackupProblem(*m_backupResult);
    });
}

void mdiMain::finishBackgroundBackup()
{
    if (!m_backup)
        return;
    // Moving the task out first makes the ended handler, if it runs during the wait, find m_backup
    // empty and return. The local pointer deletes the task when this function ends.
    const std::unique_ptr<LongTask> running = std::move(m_backup);
    running->wait(this, QStringLiteral("Backing up the database"));
    tellBackupProblem(*m_backupResult);
}

void mdiMain::backUpAtExit()
{
    // The background copy finishes first; it may be the one that wrote today's copy, which is why
    // due is checked only afterwards.
    finishBackgroundBackup();
    const QString location = settings::databaseLocation();
    if (!backup::due(location, QDate::currentDate()))
        return;
    const QString password = quietKey(location);
    if (password.isEmpty())
        return;
    backup::Result result;
    runWithProgress(this, QStringLiteral("Backing up the database"), [&](Progress &progress) {
        result = backup::write(location, password, QDate::currentDate(), &progress);
    });
    tellBackupProblem(result);
}

void mdiMain::deleteAllData()
{
    const std::shared_ptr<Database> db = connectWindow(this);
    if (!db || db->readOnly())
        return; // already told why
    if (DialogService::instance().message(this, DialogService::Icon::Question,
                                          QStringLiteral("Are you sure you want to delete all data in the database?"),
                                          QStringLiteral("Delete Confirmation"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    std::optional<DbError> error;
    {
        // The busy pointer ends before the result message.
        BusyPointer busy;
        error = maintenance::deleteAllData(*db);
    }
    if (error) {
        // A connection lost during the COMMIT leaves it open whether the tables were emptied.
        DialogService::instance().message(this, DialogService::Icon::Critical,
                                          error->code() == DbError::Code::OutcomeUnknown
                                              ? failureText(*error)
                                              : QStringLiteral("No data was deleted; every table is as it was. %1")
                                                    .arg(failureText(*error)),
                                          QStringLiteral(" Database Maintenance"));
        return;
    }
    DialogService::instance().message(this, DialogService::Icon::Information,
                                      QStringLiteral("You have successfully deleted all data from the database!"),
                                      QStringLiteral(" Database Maintenance"));
}

void mdiMain::changeDatabasePassword()
{
    // The server check uses dDir, the location read at load.
    if (server::isAddress(dDir)) {
        DialogService::instance().message(this, DialogService::Icon::Information,
                                          QStringLiteral("The passwords of a database server are set by its "
                                                         "administrator, not by Ledgerline."),
                                          QStringLiteral(" Database Maintenance"));
        return;
    }
    // Every open connection would go on with the old key.
    if (!letGoOfTheDatabase(QStringLiteral("You attempted to change the password of a database that is open. You must "
                                           "first close any forms before changing its password!"),
                            kErrorTitle))
        return;
    const std::optional<DialogService::PasswordChange> change = DialogService::instance().askPasswordChange(this);
    if (!change)
        return;
    maintenance::Outcome outcome;
    // Re-encrypting the file cannot stop part way: the dialog offers no Cancel.
    runWithProgress(
        this, QStringLiteral("Change Database Password"),
        [&](Progress &progress) {
            progress.setStep(QStringLiteral("Changing the database password..."));
            // The file is opened with the current password the user typed, not the stored key, so
            // a wrong password shows up as WrongPassword.
            const auto db = Database::open(dDir, change->current, &outcome.openError, &outcome.openDetail);
            // If the open fails, outcome keeps only the open error and detail written into it;
            // otherwise changePassword's result replaces it.
            if (db)
                outcome = maintenance::changePassword(*db, change->replacement);
        },
        LongTask::Cancel::NotOffered);
    if (outcome.openError == OpenError::WrongPassword) {
        DialogService::instance().message(this, DialogService::Icon::Critical,
                                          QStringLiteral("The current password you typed does not open the database. "
                                                         "The password was not changed."),
                                          QStringLiteral(" Database Maintenance"));
        return;
    }
    if (outcome.openError != OpenError::None) {
        showOpenFailure(this, outcome.openError, outcome.openDetail);
        return;
    }
    if (!outcome.ok()) {
        DialogService::instance().message(this, DialogService::Icon::Critical, passwordChangeFailureText(outcome),
                                          QStringLiteral(" Database Error!"));
        return;
    }
    QString why;
    // The file already has the new password at this point; adopt only stores it for later starts
    // on this computer.
    if (!keys::adopt(dDir, change->replacement, &why)) {
        DialogService::instance().message(
            this, DialogService::Icon::Warning,
            QStringLiteral("The database password was changed, but this computer's keyring could not keep it (%1): "
                           "you will be asked for it when Ledgerline next starts. Everyone in the workgroup needs "
                           "the new password to open the database.").arg(why),
            QStringLiteral(" Database Maintenance"));
        return;
    }
    DialogService::instance().message(this, DialogService::Icon::Information,
                                      QStringLiteral("The database password was changed. Everyone in the workgroup "
                                                     "needs the new password to open the database."),
                                      QStringLiteral(" Database Maintenance"));
}

void mdiMain::openOverview()
{
    openIgnoringFailure<frmOview>();
}

void mdiMain::openNewProject()
{
    openIgnoringFailure<frmJobCard>();
}

void mdiMain::exitProgram()
{
    close();
}

void mdiMain::openLogEntry()
{
    openIgnoringFailure<frmLEntry>();
}

void mdiMain::openTaskLog()
{
    openIgnoringFailure<frmJLog>(false);
}

void mdiMain::openEmployees()
{
    openIgnoringFailure<frmEmp>();
}

void mdiMain::openClients()
{
    openIgnoringFailure<frmClnt>(true, true);
}

void mdiMain::openMaterials()
{
    openIgnoringFailure<frmMat>();
}

void mdiMain::openProjects()
{
    // The project list opens through frmJobList's own static function, not through
    // openIgnoringFailure.
    frmJobList::showList();
}

void mdiMain::openReportModule()
{
    openIgnoringFailure<frmReport>();
}

void mdiMain::printOutOfOfficeLogSheet()
{
    // The ll:: qualifier reaches the free function; an unqualified name inside this member would
    // find the member itself.
    ll::printOutOfOfficeLogSheet(this);
}

void mdiMain::openHelpTopics()
{
    // A later compaction works in the program's folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // One viewer, owned by the main window, reopened at the default topic each time.
    auto *viewer = findChild<HelpViewer *>(QString(), Qt::FindDirectChildrenOnly);
    if (!viewer)
        viewer = new HelpViewer(this);
    // The file is opened again on every call, so the viewer returns to its default topic.
    viewer->openFile(programFile(QLatin1String(HelpViewer::kHelpFileName)));
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

void mdiMain::openTipOfTheDay()
{
    // Asked for from the menu, the tip stops coming at start-up until the box is ticked again.
    if (frmTip *tip = openIgnoringFailure<frmTip>(false))
        tip->chkLoadTipsAtStartup->setChecked(false);
}

void mdiMain::showTipAtStartup()
{
    openIgnoringFailure<frmTip>(false);
}

void mdiMain::openAbout()
{
    auto &registry = WindowRegistry::instance();
    // An About box already registered is reused rather than made again.
    frmAbout *about = registry.find<frmAbout>();
    const bool madeAgain = !about;
    if (madeAgain) {
        about = new frmAbout();
        // load runs only for a new box.
        registry.add(about, false);
        about->load();
    }
    registry.show(about);
    // The outer height counts the decorations, which are known once the box is on screen.
    about->setOuterHeight(frmAbout::kAboutOuterHeightTwips);
    // Only a new box is centred, so a box the user moved stays where it was put.
    if (madeAgain)
        about->centreOnScreen();
}

void mdiMain::closeEvent(QCloseEvent *event)
{
    // closeAll asks each registered window to close; a window that refuses stays in the registry.
    WindowRegistry::instance().closeAll();
    // A window that refused to close keeps what it could not write yet and has said why;
    // the program stays open with it.
    if (!WindowRegistry::instance().windows().isEmpty()) {
        event->ignore();
        return;
    }
    // Windows that were never registered (a preview, a help viewer) end with the program too.
    const QList<QWidget *> others = QApplication::topLevelWidgets();
    for (QWidget *other : others)
        if (other != this && other->isVisible() && !qobject_cast<QMenu *>(other))
            other->close();
    // The closed windows go first: the backup's wait runs the event loop, and what a closed
    // grid still had queued for its editors must not reach them after they are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The day's copy is written only after every window has gone, and the program then quits.
    backUpAtExit();
    event->accept();
    QCoreApplication::quit();
}

} // namespace ll
