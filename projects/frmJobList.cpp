/*
 * Builds the project list window: a grid of every project over two tabs holding the estimated
 * tasks and materials of the selected one, with buttons to edit, follow up, delete or print. The
 * three RecordSource objects get their database only in load(). Checking optBoth there fires its
 * toggled signal, which sets the project query and reads the list. Each change of the current
 * project in dtaJob re-queries both detail sources and enables or disables the six action buttons
 * together. The printouts go through showReport(), which runs a report data environment's command
 * again before the report is shown.
 */
#include "projects/frmJobList.h"

#include "projects/frmJobCard.h"
#include "projects/frmJobProg.h"

#include "ui/Binding.h"
#include "ui/Controls.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "data/Database.h"
#include "data/RecordSource.h"
#include "masters/MasterKit.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <QPageLayout>

#include <exception>
#include <functional>
#include <optional>

namespace ll {

namespace {

// Window size handed to placeWindow() in load(), in twips like the margins computed in
// buildControls().
constexpr int kWidthTwips = 12000;
constexpr int kHeightTwips = 7710;

using projectlist::Show;

// Runs a report data source's command as the caller prepares it and shows the report. A
// source that cannot be made or read is told over `window`, which stays as it was.
void showReport(QWidget *window, int dataEnvironment, const QString &command, const QString &reportName,
                const std::function<void(DataEnvironment &)> &run, std::optional<QPageLayout::Orientation> orientation)
{
    // The report is looked up before the try so that its caption can title the failure message.
    Report &report = ll::report(reportName);
    try {
        DataEnvironment &source = DataEnvironment::get(dataEnvironment);
        // A result still open from an earlier printout is closed first, so that the command below
        // runs again with the new parameters.
        if (source.resultOpen(command))
            source.closeResult(command);
        // The caller's callback sets the command text or parameters and runs the command. It is
        // called before showReport() returns, so callers may capture their locals by reference.
        run(source);
    } catch (const std::exception &e) {
        // Any std::exception from getting, closing or running the source ends up here, and the
        // report is then neither reoriented nor shown.
        DialogService::instance().message(window, DialogService::Icon::Critical,
                                          QStringLiteral("The report could not be prepared: its data could not be read.\n\n")
                                              + QString::fromUtf8(e.what()),
                                          report.caption());
        return;
    }
    // Without an orientation the report keeps the one it already has.
    if (orientation)
        report.setOrientation(*orientation);
    report.show(window);
}

} // namespace

frmJobList::frmJobList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmJobList"));
    setWindowTitle(QStringLiteral("Project List"));

    // The sources are children of the window and have no database until load(). Until then
    // refreshProjects() and selectedProjectChanged() do not read.
    dtaJob = new RecordSource(QStringLiteral("dtaJob"), this);
    dtaJTask = new RecordSource(QStringLiteral("dtaJTask"), this);
    dtaJobMat = new RecordSource(QStringLiteral("dtaJobMat"), this);

    buildControls();
    connectEvents();
}

frmJobList::~frmJobList() = default;

void frmJobList::buildControls()
{
    Label1 = makeBanner(this, QStringLiteral("PROJECT   LIST - ESTIMATES"), QStringLiteral("Label1"));

    dbgJList = named(new QTableView, QStringLiteral("dbgJList"));
    setupGrid(dbgJList, dtaJob,
              {{QStringLiteral("Completed"), QStringLiteral("Job_Complete"), Format::YesNo},
               {QStringLiteral("Project"), QStringLiteral("Job_Desc")},
               {QStringLiteral("Client"), QStringLiteral("Client")},
               {QStringLiteral("Project Leader"), QStringLiteral("Job_Lead")},
               {QStringLiteral("Start Date"), QStringLiteral("Start_Date"), Format::ShortDate},
               {QStringLiteral("End Date"), QStringLiteral("Exp_Finish_Date"), Format::ShortDate},
               {QStringLiteral("Quoted Hours"), QStringLiteral("Quoted_Hours")},
               {QStringLiteral("Hours Cost"), QStringLiteral("Hours_Cost"), Format::Currency},
               {QStringLiteral("Materials Cost"), QStringLiteral("Materials_Total"), Format::Currency},
               {QStringLiteral("Quoted Amount"), QStringLiteral("Quoted_Amount"), Format::Currency}});
    dbgJList->horizontalHeader()->setStretchLastSection(true);

    dbgTasks = named(new QTableView, QStringLiteral("dbgTasks"));
    setupGrid(dbgTasks, dtaJTask,
              {{QStringLiteral("Step"), QStringLiteral("Step")},
               {QStringLiteral("Task"), QStringLiteral("Task")},
               {QStringLiteral("Task Date"), QStringLiteral("Task_Date"), Format::ShortDate},
               {QStringLiteral("Employee"), QStringLiteral("Employee")},
               {QStringLiteral("Hours"), QStringLiteral("Hours")},
               {QStringLiteral("Hourly Rate"), QStringLiteral("Hour_Rate"), Format::Currency},
               {QStringLiteral("Sub Total"), QStringLiteral("Sub_Total"), Format::Currency}});
    dbgTasks->horizontalHeader()->setStretchLastSection(true);
    // Header clicks are turned off on the detail grids. Only the project grid sorts, through the
    // HeaderClicks set up in connectEvents().
    dbgTasks->horizontalHeader()->setSectionsClickable(false);

    dbgMat = named(new QTableView, QStringLiteral("dbgMat"));
    setupGrid(dbgMat, dtaJobMat,
              {{QStringLiteral("Part No."), QStringLiteral("MaterialCode")},
               {QStringLiteral("Material"), QStringLiteral("MaterialDesc")},
               {QStringLiteral("Number"), QStringLiteral("Number")},
               {QStringLiteral("Price"), QStringLiteral("SubCost"), Format::Currency},
               {QStringLiteral("Location"), QStringLiteral("Location")},
               {QStringLiteral("Supplier"), QStringLiteral("Supplier")}});
    dbgMat->horizontalHeader()->setStretchLastSection(true);
    dbgMat->horizontalHeader()->setSectionsClickable(false);

    SSTabTask = named(new QTabWidget, QStringLiteral("SSTabTask"));
    SSTabTask->addTab(captionedGrid(dbgTasks, QStringLiteral("Task List - Estimate of Labor Costs")),
                      QStringLiteral("Tasks / Hours"));
    SSTabTask->addTab(captionedGrid(dbgMat, QStringLiteral("Materials - Estimated")), QStringLiteral("Materials"));

    Frame2 = named(new QGroupBox(QStringLiteral("Show")), QStringLiteral("Frame2"));
    optComp = named(new QRadioButton(QStringLiteral("Completed Projects")), QStringLiteral("optComp"));
    optIncomp = named(new QRadioButton(QStringLiteral("Incomplete Projects")), QStringLiteral("optIncomp"));
    optBoth = named(new QRadioButton(QStringLiteral("Both")), QStringLiteral("optBoth"));
    auto *options = new QHBoxLayout(Frame2);
    for (QRadioButton *option : {optComp, optIncomp, optBoth})
        options->addWidget(option);

    cmdPrntL = button(QStringLiteral("cmdPrntL"), QStringLiteral("&Print List"), QStringLiteral("Print the Project Listing"));
    cmdPrnPro = button(QStringLiteral("cmdPrnPro"), QStringLiteral("Print Project with &Tasks"),
                       QStringLiteral("Print the selected Project Card with Tasks"));
    cmdJCard = button(QStringLiteral("cmdJCard"), QStringLiteral("Print Project with &Materials"),
                      QStringLiteral("Print the selected Project Card with Materials"));
    cmdEdit = button(QStringLiteral("cmdEdit"), QStringLiteral("&Edit a  Project Card"),
                     QStringLiteral("Edit the Selected Project"));
    cmdJLDel = button(QStringLiteral("cmdJLDel"), QStringLiteral("&Delete a Project"),
                      QStringLiteral("Delete the selected Project"));
    cmdProg = button(QStringLiteral("cmdProg"), QStringLiteral("&View  Project Progress"),
                     QStringLiteral("View the selected Projects Progress"));
    cmdJLCls = button(QStringLiteral("cmdJLCls"), QStringLiteral("&Close"), QStringLiteral("Close the Project List"));
    // The action buttons start disabled. selectedProjectChanged() enables them once dtaJob has a
    // current row.
    for (QPushButton *b : {cmdPrntL, cmdPrnPro, cmdJCard, cmdEdit, cmdJLDel, cmdProg})
        b->setEnabled(false);

    txtJNum = lineEdit(QStringLiteral("txtJNum"));
    txtPro = lineEdit(QStringLiteral("txtPro"));
    lblComp = named(new QLabel, QStringLiteral("lblComp"));
    // The hidden fields follow the current dtaJob row through this binder.
    auto *binder = new Binder(dtaJob);
    binder->bind(txtJNum, QStringLiteral("Job_ID"));
    binder->bind(txtPro, QStringLiteral("Job_Desc"));
    binder->bind(lblComp, QStringLiteral("Job_Complete"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Frame2);
    buttons->addStretch(1);
    for (QPushButton *b : {cmdPrntL, cmdPrnPro, cmdJCard, cmdEdit, cmdJLDel, cmdProg, cmdJLCls})
        buttons->addWidget(b, 0, Qt::AlignBottom);
    auto *hidden = new QHBoxLayout;
    // The casts give the initializer list one element type, since the three widgets are of
    // different classes.
    for (QWidget *w : {static_cast<QWidget *>(txtJNum), static_cast<QWidget *>(txtPro), static_cast<QWidget *>(lblComp)}) {
        w->hide();
        hidden->addWidget(w);
    }

    auto *layout = new QVBoxLayout(this);
    const int side = twipsToPixels(120);
    // Label1 is not in the layout, so the top margin leaves room for the banner above the grid.
    layout->setContentsMargins(side, twipsToPixels(375) + 6, side, 6);
    // The project grid takes three parts of the spare height and the tabs take two.
    layout->addWidget(captionedGrid(dbgJList, QStringLiteral("Project Listing - Estimated Details")), 3);
    layout->addWidget(SSTabTask, 2);
    layout->addLayout(buttons);
    layout->addLayout(hidden);
}

void frmJobList::connectEvents()
{
    // Only the button being turned on acts. A change of option therefore queries once, not a
    // second time for the button turning off.
    connect(optBoth, &QRadioButton::toggled, this, [this](bool on) { if (on) showOption(Show::Both); });
    connect(optComp, &QRadioButton::toggled, this, [this](bool on) { if (on) showOption(Show::Completed); });
    connect(optIncomp, &QRadioButton::toggled, this, [this](bool on) { if (on) showOption(Show::Incomplete); });
    connect(new HeaderClicks(dbgJList), &HeaderClicks::clicked, this, &frmJobList::sortByColumn);
    // Every change of current project, including a change to none, reads the detail grids again
    // and resets the button states.
    connect(dtaJob, &RecordSource::currentChanged, this, &frmJobList::selectedProjectChanged);
    connect(cmdEdit, &QPushButton::clicked, this, &frmJobList::editClicked);
    connect(cmdProg, &QPushButton::clicked, this, &frmJobList::viewProgress);
    connect(cmdJLDel, &QPushButton::clicked, this, &frmJobList::deleteClicked);
    connect(cmdPrntL, &QPushButton::clicked, this, &frmJobList::printList);
    connect(cmdPrnPro, &QPushButton::clicked, this, &frmJobList::printWithTasks);
    connect(cmdJCard, &QPushButton::clicked, this, &frmJobList::printWithMaterials);
    connect(cmdJLCls, &QPushButton::clicked, this, &frmJobList::closeClicked);
}

bool frmJobList::load()
{
    BusyPointer busy;
    placeWindow(this, kWidthTwips, kHeightTwips, 0);
    auto db = connectWindow(this);
    // When connectWindow() gives no database, load() reports false and the sources stay
    // unconnected.
    if (!db)
        return false;
    for (RecordSource *source : {dtaJob, dtaJTask, dtaJobMat})
        source->setDatabase(db);
    // The radio buttons start unchecked, so checking Both emits toggled(true) and
    // showOption(Show::Both) reads the first list.
    optBoth->setChecked(true);
    return true;
}

frmJobList *frmJobList::showList()
{
    try {
        // A null list from the registry is passed on as it is; only a real window has its frame
        // maximised.
        frmJobList *list = WindowRegistry::instance().open<frmJobList>();
        if (list)
            WindowRegistry::frameOf(list)->showMaximized();
        return list;
    } catch (const std::exception &) {
        // The load told the user what went wrong.
        return nullptr;
    }
}

frmJobList *frmJobList::refreshFromCard()
{
    // An open list keeps its option or sort: refreshProjects() runs the query already set, and
    // then the list is raised.
    if (frmJobList *open = WindowRegistry::instance().find<frmJobList>()) {
        open->refreshProjects();
        WindowRegistry::instance().raise(open);
        return open;
    }
    return showList();
}

qint64 frmJobList::selectedJobId() const
{
    // 0 stands for no project. Every caller tests for it before acting.
    return dtaJob->hasCurrent() ? dtaJob->value(QStringLiteral("Job_ID")).toLongLong() : 0;
}

bool frmJobList::selectedIsComplete() const
{
    // There is no check for a current row here. An empty value converts to 0 and counts as
    // incomplete, so deleteClicked() then asks the extra question.
    return dtaJob->value(QStringLiteral("Job_Complete")).toLongLong() != 0;
}

bool frmJobList::refreshProjects()
{
    // Before load() there is no database, so the false comes back without any message.
    if (!dtaJob->database())
        return false;
    return runOrTell(this, [this] { dtaJob->refresh(); }) == Outcome::Done;
}

// --- Handlers ---------------------------------------------------------------------------

void frmJobList::showOption(Show show)
{
    // setQuery() only stores the query; the refresh that follows reads it.
    dtaJob->setQuery(projectlist::projectsQuery(show));
    refreshProjects();
}

void frmJobList::sortByColumn(const QString &column)
{
    // The sorted query replaces the one set by the option buttons.
    dtaJob->setQuery(projectlist::projectsSortedBy(column));
    refreshProjects();
}

void frmJobList::selectedProjectChanged()
{
    // With no current project the number is 0, and both detail grids are queried for that number.
    const qint64 number = selectedJobId();
    dtaJobMat->setQuery(projectlist::materialsQuery(number));
    dtaJTask->setQuery(projectlist::tasksQuery(number));
    // The current row can change while the sources still have no database, so reading is skipped
    // then. Each refresh goes through runOrTell() on its own, so the tasks are still read when the
    // materials read fails.
    if (dtaJob->database()) {
        runOrTell(this, [this] { dtaJobMat->refresh(); });
        runOrTell(this, [this] { dtaJTask->refresh(); });
    }
    const bool any = dtaJob->hasCurrent();
    // cmdPrntL prints the whole list, yet it follows the same rule as the other buttons: with no
    // current project, every print and action button is off.
    for (QPushButton *b : {cmdPrntL, cmdPrnPro, cmdJCard, cmdEdit, cmdJLDel, cmdProg})
        b->setEnabled(any);
}

void frmJobList::editClicked()
{
    const qint64 jobId = selectedJobId();
    if (jobId == 0)
        return;
    frmJobCard *card = nullptr;
    try {
        // openForEditing() may first ask what becomes of another card's unsaved work. It returns
        // null when that card keeps its work or the card cannot load. Exceptions are dropped
        // because the card has already told the user.
        card = frmJobCard::openForEditing(jobId);
    } catch (const std::exception &) {
        // The card told why it could not open; the list stays.
    }
    // The card shows the list again when it is done with the project.
    if (card)
        WindowRegistry::close(this);
}

void frmJobList::viewProgress()
{
    const qint64 jobId = selectedJobId();
    // true shows the progress window; false would load it hidden and minimised.
    if (jobId != 0)
        frmJobProg::showProgress(jobId, true);
}

void frmJobList::deleteClicked()
{
    const qint64 jobId = selectedJobId();
    if (jobId == 0)
        return;
    auto &dialogs = DialogService::instance();
    // An incomplete project needs two confirmations and a complete one only the second. Any answer
    // other than Yes stops the delete.
    if (!selectedIsComplete()
        && dialogs.message(this, DialogService::Icon::Question,
                           QStringLiteral("This Project is not complete, do you really want to Delete it?"),
                           QStringLiteral("Project Not Completed"), QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
        return;
    if (dialogs.message(this, DialogService::Icon::Question,
                        QStringLiteral("Are you sure you want to delete this Project and all of its Tasks and Materials ?"),
                        QStringLiteral("Delete Confirmation"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    try {
        BusyPointer busy;
        // The Job_ID used is the one read before the questions were asked.
        projectlist::deleteProject(*dtaJob->database(), jobId);
    } catch (const DbError &e) {
        // Every DbError is told. Only a Conflict then falls through to the refresh below.
        dialogs.message(this, DialogService::Icon::Critical, projectlist::deleteFailureText(e), windowTitle());
        // Only a project another user took away leaves a list worth reading again.
        if (e.code() != DbError::Code::Conflict)
            return;
    }
    // Reached after a delete or a conflict: the list is read again with the query in force.
    refreshProjects();
}

void frmJobList::printList()
{
    const QString command = QStringLiteral("Job");
    // Data environment 2 has its command text set to Job and then runs with no parameter. The list
    // prints in landscape.
    showReport(this, 2, command, QStringLiteral("DataRepProList"),
               [&command](DataEnvironment &source) {
                   source.setCommandText(command, QStringLiteral("Job"));
                   source.run(command);
               },
               QPageLayout::Landscape);
}

void frmJobList::printWithTasks()
{
    const QString command = QStringLiteral("Job");
    const QString number = QString::number(selectedJobId());
    // Data environment 10 takes the Job_ID as text and prints in portrait.
    showReport(this, 10, command, QStringLiteral("dataRepProTask"),
               [&](DataEnvironment &source) { source.run(command, {number}); }, QPageLayout::Portrait);
}

void frmJobList::printWithMaterials()
{
    const QString command = QStringLiteral("Job");
    // Data environment 3 takes the same Job_ID as a double.
    const double number = double(selectedJobId());
    // This card keeps the orientation it was designed with.
    showReport(this, 3, command, QStringLiteral("dataRepProMat"),
               [&](DataEnvironment &source) { source.run(command, {number}); }, std::nullopt);
}

void frmJobList::closeClicked()
{
    WindowRegistry::close(this);
}

} // namespace ll
