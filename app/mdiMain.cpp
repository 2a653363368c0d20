#include "app/mdiMain.h"

#include "app/DatabaseLocation.h"
#include "app/HelpViewer.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "app/frmAbout.h"
#include "app/frmOview.h"
#include "app/frmTip.h"
#include "data/Database.h"
#include "data/Maintenance.h"
#include "data/Server.h"
#include "data/Settings.h"
#include "masters/frmClnt.h"
#include "masters/frmEmp.h"
#include "masters/frmMat.h"
#include "projects/frmJobCard.h"
#include "projects/frmJobList.h"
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
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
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

const QString kMissingText = QStringLiteral(
    "The Database file is not available or your network connection may be broken! "
    "Use the File Open tool to locate the Database and connect.");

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
    menu->menuAction()->setObjectName(name);
    return menu;
}

} // namespace

mdiMain::mdiMain(QWidget *parent) : QMainWindow(parent)
{
    initShellResources();
    setObjectName(QStringLiteral("mdiMain"));
    setWindowTitle(QStringLiteral("Ledgerline"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/ledgerline.svg")));
    setContextMenuPolicy(Qt::NoContextMenu);

    // The area keeps its default brush, the platform's dark workspace shade behind children.
    m_area = new QMdiArea(this);
    m_area->setObjectName(QStringLiteral("mdiArea"));
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_area);
    WindowRegistry::instance().setMdiArea(m_area);

    buildMenus();
    buildToolBar();
}

mdiMain::~mdiMain()
{
    if (WindowRegistry::instance().mdiArea() == m_area)
        WindowRegistry::instance().setMdiArea(nullptr);
}

bool mdiMain::load()
{
    dDir = settings::databaseLocation();
    // A server address that is refused (a password written into it) is told as such at once,
    // not as a server that does not answer.
    const QString refused = server::isAddress(dDir) ? server::unusable(dDir) : QString();
    if (!refused.isEmpty()) {
        showOpenFailure(this, OpenError::Other, refused);
        return true;
    }
    LocationState state = LocationState::Present;
    {
        BusyPointer busy;
        state = checkDatabaseLocation(dDir);
    }
    if (state == LocationState::Missing)
        DialogService::instance().message(this, DialogService::Icon::Information, kMissingText,
                                          QStringLiteral(" Unable to find Database File."));
    else if (state == LocationState::Invalid)
        DialogService::instance().message(this, DialogService::Icon::Information, kMissingText,
                                          QStringLiteral(" Unable to find Database File"));
    // Told once at start as well, so that the user learns it before the first window refuses.
    if (settings::lacksPasswordFor(dDir))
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

QToolButton *mdiMain::addToolButton(const QString &name, const QString &caption, const QString &toolTip,
                                    const QString &icon, void (mdiMain::*handler)())
{
    auto *button = new QToolButton(Toolbar1);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(toolTip);
    button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(icon)));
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
        if (!sub->isVisible() && !sub->isMinimized())
            continue;
        ++number;
        const QString title = sub->windowTitle();
        const QString caption = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                            : QStringLiteral("%1 %2").arg(number).arg(title);
        QAction *action = mnuWind->addAction(caption);
        action->setCheckable(true);
        action->setChecked(sub == active);
        QPointer<QMdiSubWindow> target(sub);
        connect(action, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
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
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    const QString location = locationForChosenFile(chosen);
    if (!location.isEmpty())
        settings::setDatabaseLocation(location);
}

// The commands below belong to windows and tools that arrive one by one; until then the
// menu item and its button stay in place and do nothing. A window command is one line,
// e.g. openIgnoringFailure<frmEmp>().

namespace {

// The shell's own windows read no data; every other window holds the file open while it lives.
bool holdsTheDatabase(QWidget *window)
{
    return !qobject_cast<frmAbout *>(window) && !qobject_cast<frmTip *>(window) && !qobject_cast<frmOview *>(window);
}

QString compactionFailureText(const maintenance::Outcome &outcome)
{
    if (outcome.inUse)
        return QStringLiteral("The database could not be compacted: another user has it open. Ask everyone else "
                              "to close Ledgerline, then try again. The file is unchanged.");
    if (!outcome.error && !outcome.skipped.isEmpty())
        return QStringLiteral("The database server did not compact all of the database: %1. Only the owner of the "
                              "database or an administrator may compact those tables; ask them to. The unsaved rows "
                              "that closed windows had left behind were removed.")
            .arg(outcome.skipped.join(QStringLiteral("; ")));
    const DbError &error = *outcome.error;
    // Rows that windows closed long ago left unsaved may already be gone when a later step fails.
    const QString unchanged = outcome.draftsRemoved
        ? QStringLiteral("Only the unsaved rows that closed windows had left behind were removed; the rest of "
                         "the file is unchanged.")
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
        return QStringLiteral("The database file failed its integrity check (%1). Replace it with your most recent "
                              "backup copy of it.").arg(error.message());
    default:
        return QStringLiteral("The database could not be compacted: %1 %2").arg(error.message(), unchanged);
    }
}

} // namespace

void mdiMain::compactDatabase()
{
    cDir = QDir::currentPath();
    const QList<QWidget *> open = WindowRegistry::instance().windows();
    if (std::any_of(open.begin(), open.end(), holdsTheDatabase)) {
        DialogService::instance().message(
            this, DialogService::Icon::Critical,
            QStringLiteral("You attempted to Compact a database that is open. You must first close any forms "
                           "before compacting!"),
            QStringLiteral(" Database Error!"));
        return;
    }
    maintenance::Outcome outcome;
    {
        BusyPointer busy;
        outcome = maintenance::compact(dDir, settings::databasePassword());
    }
    if (outcome.openError != OpenError::None) {
        showOpenFailure(this, outcome.openError, outcome.openDetail);
        return;
    }
    if (!outcome.ok()) {
        DialogService::instance().message(this, DialogService::Icon::Critical, compactionFailureText(outcome),
                                          QStringLiteral(" Database Error!"));
        return;
    }
    DialogService::instance().message(this, DialogService::Icon::Information,
                                      QStringLiteral("You have successfully compacted the database!"),
                                      QStringLiteral(" Database Maintenance"));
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
    frmJobList::showList();
}

void mdiMain::openReportModule()
{
    openIgnoringFailure<frmReport>();
}

void mdiMain::printOutOfOfficeLogSheet()
{
    ll::printOutOfOfficeLogSheet(this);
}

void mdiMain::openHelpTopics()
{
    // The help file sits beside the program; a later compaction also works in this folder.
    const QString folder = QCoreApplication::applicationDirPath();
    QDir::setCurrent(folder);
    // One viewer, owned by the main window, reopened at the default topic each time.
    auto *viewer = findChild<HelpViewer *>(QString(), Qt::FindDirectChildrenOnly);
    if (!viewer)
        viewer = new HelpViewer(this);
    viewer->openFile(QDir(folder).filePath(QLatin1String(HelpViewer::kHelpFileName)));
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
    frmAbout *about = registry.find<frmAbout>();
    const bool madeAgain = !about;
    if (madeAgain) {
        about = new frmAbout();
        registry.add(about, false);
        about->load();
    }
    registry.show(about);
    // The outer height counts the decorations, which are known once the box is on screen.
    about->setOuterHeight(frmAbout::kAboutOuterHeightTwips);
    if (madeAgain)
        about->centreOnScreen();
}

void mdiMain::closeEvent(QCloseEvent *event)
{
    WindowRegistry::instance().closeAll();
    // Windows that were never registered (a preview, a help viewer) end with the program too.
    const QList<QWidget *> others = QApplication::topLevelWidgets();
    for (QWidget *other : others)
        if (other != this && other->isVisible() && !qobject_cast<QMenu *>(other))
            other->close();
    event->accept();
    QCoreApplication::quit();
}

} // namespace ll
