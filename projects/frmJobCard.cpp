/*
 * A window that builds one project estimate: a header with code, name, client, leader and dates; a
 * task tab and a material tab; and totals drawn from SUM queries. Task and material rows are
 * written to Job_Task and Job_Materials as soon as they are added. In new mode the rows are filed
 * under a provisional number reserved on the first row; Save re-points them to the project's
 * Job_ID in one transaction, and closing without saving deletes them. In edit mode rows go
 * straight under the project's Job_ID. Each button exists twice, with one twin shown per mode.
 * load attaches the database to every record source and must run before anything else.
 */
#include "frmJobCard.h"

#include "JobCardRules.h"
#include "JobCardTotals.h"
#include "frmJobList.h"

#include "ui/Binding.h"
#include "ui/Controls.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "data/Database.h"
#include "data/RecordSource.h"
#include "masters/frmClnt.h"
#include "masters/frmMat.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using ll::DbError;
using ll::DialogService;
using ll::RecordSource;

namespace {

// The card's size in twips, given to placeWindow both when the card loads and when it turns to
// edit mode.
constexpr int kWidthTwips = 10665;
constexpr int kHeightTwips = 7605;

const QString kFailureTitle = QStringLiteral(" Project Card");
const QString kNewBanner = QStringLiteral("PROJECT   CARD");
const QString kEditBanner = QStringLiteral("EDIT  PROJECT  CARD");

// The card's rows in the order they were added (tasks within a step), which a server does
// not keep of itself.
QString tasksQuery(qint64 number)
{
    return QStringLiteral("SELECT * FROM Job_Task WHERE Job_ID = %1 ORDER BY Step ASC, Task_ID ASC").arg(number);
}

// The unordered base query, shared by materialsQuery and sortMaterials, which each append their
// own ORDER BY.
QString materialsOf(qint64 number)
{
    return QStringLiteral("SELECT * FROM Job_Materials WHERE Job_ID = %1").arg(number);
}

QString materialsQuery(qint64 number)
{
    return materialsOf(number) + QStringLiteral(" ORDER BY Row_Key ASC");
}

// Returns a single row. Over no tasks both sums are null, which sumAsHours turns into empty text
// and sumAsCurrency into 0.
QString taskSumsQuery(qint64 number)
{
    return QStringLiteral("SELECT SUM (Hours) AS TotHrs, SUM (Sub_Total) AS SubT FROM Job_Task WHERE (Job_ID) = %1")
        .arg(number);
}

QString materialSumQuery(qint64 number)
{
    return QStringLiteral("SELECT SUM (SubCost) AS Mat_Total FROM Job_Materials WHERE (Job_ID) = %1").arg(number);
}

// A read-only, right-aligned total that starts as "0.00"; codeGotFocus later reformats it into
// currency text.
QLineEdit *totalBox(const QString &name, const QString &toolTip = {})
{
    auto *edit = ll::lineEdit(name, toolTip);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setText(QStringLiteral("0.00"));
    return edit;
}

} // namespace

namespace ll {

frmJobCard::frmJobCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmJobCard"));
    setWindowTitle(QStringLiteral("Project Card"));
    setAttribute(Qt::WA_DeleteOnClose);

    // The record sources are created before buildControls, which binds the grids to dtaJobTask and
    // dtaJobMat, and before connectEvents, which listens to their signals. They get a database
    // only in load.
    dtaJob = new RecordSource(QStringLiteral("dtaJob"), this);
    dtaClient = new RecordSource(QStringLiteral("dtaClient"), this);
    dtaJobMat = new RecordSource(QStringLiteral("dtaJobMat"), this);
    dtaJobMat2 = new RecordSource(QStringLiteral("dtaJobMat2"), this);
    dtaMat = new RecordSource(QStringLiteral("dtaMat"), this);
    dtaEmp = new RecordSource(QStringLiteral("dtaEmp"), this);
    dtaJobTask = new RecordSource(QStringLiteral("dtaJobTask"), this);
    dtaJobTask2 = new RecordSource(QStringLiteral("dtaJobTask2"), this);

    buildControls();
    connectEvents();
}

frmJobCard::~frmJobCard() = default;

void frmJobCard::buildControls()
{
    Label12 = ll::makeBanner(this, kNewBanner, QStringLiteral("Label12"));

    // Header.
    Frame1 = named(new QGroupBox(QStringLiteral("Enter a New Project")), QStringLiteral("Frame1"));
    txtJCode = lineEdit(QStringLiteral("txtJCode"), QStringLiteral("Enter a Code for the Project"));
    txtJCode->setMaxLength(10);
    txtJob = lineEdit(QStringLiteral("txtJob"), QStringLiteral("Enter a Project Description"));
    dbcClient = comboBox(QStringLiteral("dbcClient"), ComboEntry::TypedText, QStringLiteral("Select the Client"));
    cmdNewClnt = button(QStringLiteral("cmdNewClnt"), QStringLiteral("..New"));
    dbcProLead = comboBox(QStringLiteral("dbcProLead"), ComboEntry::TypedText, QStringLiteral("Select or Enter a Project Leader"));
    DTStart = datePicker(QStringLiteral("DTStart"), QStringLiteral("Select a Date"));
    DTEnd = datePicker(QStringLiteral("DTEnd"), QStringLiteral("Select a Date"));
    chkComp = named(new QCheckBox(QStringLiteral("Project Complete")), QStringLiteral("chkComp"));
    // Completion can only be set on a stored project, so setUpForEditing shows the box.
    chkComp->hide();

    auto *header = new QGridLayout(Frame1);
    header->addWidget(caption(QStringLiteral("Project Code:"), txtJCode), 0, 0);
    header->addWidget(txtJCode, 0, 1);
    header->addWidget(caption(QStringLiteral("Client:"), dbcClient), 0, 2);
    header->addWidget(dbcClient, 0, 3);
    header->addWidget(cmdNewClnt, 0, 4);
    header->addWidget(chkComp, 0, 5);
    header->addWidget(caption(QStringLiteral("Project Name:"), txtJob), 1, 0);
    header->addWidget(txtJob, 1, 1);
    header->addWidget(caption(QStringLiteral("Project Leader:"), dbcProLead), 1, 2);
    header->addWidget(dbcProLead, 1, 3);
    header->addWidget(caption(QStringLiteral("Start Date:"), DTStart), 2, 0);
    header->addWidget(DTStart, 2, 1);
    header->addWidget(caption(QStringLiteral("End Date:"), DTEnd), 2, 2);
    header->addWidget(DTEnd, 2, 3);
    header->setColumnStretch(1, 2);
    header->setColumnStretch(3, 2);
    header->setColumnStretch(5, 1);

    // Task tab.
    auto *taskPage = named(new QWidget, QStringLiteral("tabTasks"));
    txtETask = lineEdit(QStringLiteral("txtETask"), QStringLiteral("Enter a Task Description"));
    txtEStep = lineEdit(QStringLiteral("txtEStep"), QStringLiteral("Enter the Task Step, eg 1,2,3...."));
    DTTask = datePicker(QStringLiteral("DTTask"));
    dbcEEmp = comboBox(QStringLiteral("dbcEEmp"), ComboEntry::ListOnly, QStringLiteral("Select an Employee to perform the Task"));
    txtERate = lineEdit(QStringLiteral("txtERate"));
    txtEHours = lineEdit(QStringLiteral("txtEHours"),
                         QStringLiteral("Enter the number of hours the task should take to complete."));
    cmdTAdd = button(QStringLiteral("cmdTAdd"), QStringLiteral("&Add"));
    cmdTAdd2 = button(QStringLiteral("cmdTAdd2"), QStringLiteral("&Add"));
    cmdDelTask = button(QStringLiteral("cmdDelTask"), QStringLiteral("&Delete"));
    cmdDelTask2 = button(QStringLiteral("cmdDelTask2"), QStringLiteral("&Delete"));
    dbgTasks = named(new QTableView, QStringLiteral("dbgTasks"));

    auto *taskEntry = new QGridLayout;
    taskEntry->addWidget(caption(QStringLiteral("Task:"), txtETask), 0, 0);
    taskEntry->addWidget(txtETask, 0, 1, 1, 3);
    taskEntry->addWidget(caption(QStringLiteral("Step:"), txtEStep), 0, 4);
    taskEntry->addWidget(txtEStep, 0, 5);
    taskEntry->addWidget(caption(QStringLiteral("Task Date:"), DTTask), 1, 0);
    taskEntry->addWidget(DTTask, 1, 1);
    taskEntry->addWidget(caption(QStringLiteral("Employee:"), dbcEEmp), 1, 2);
    taskEntry->addWidget(dbcEEmp, 1, 3);
    taskEntry->addWidget(caption(QStringLiteral("Hourly Rate:"), txtERate), 2, 0);
    taskEntry->addWidget(txtERate, 2, 1);
    taskEntry->addWidget(caption(QStringLiteral("Total Hours:"), txtEHours), 2, 2);
    taskEntry->addWidget(txtEHours, 2, 3);
    auto *taskButtons = new QVBoxLayout;
    for (QPushButton *b : {cmdTAdd, cmdTAdd2, cmdDelTask, cmdDelTask2})
        taskButtons->addWidget(b);
    taskButtons->addStretch();
    taskEntry->addLayout(taskButtons, 1, 5, 2, 1);
    auto *taskLayout = new QVBoxLayout(taskPage);
    taskLayout->addLayout(taskEntry);
    taskLayout->addWidget(named(new QLabel(QStringLiteral("Task List - Estimate of Labor Costs")),
                                QStringLiteral("lblTasksCaption")));
    taskLayout->addWidget(dbgTasks, 1);

    // Material tab.
    auto *materialPage = named(new QWidget, QStringLiteral("tabMaterials"));
    dbcMat = comboBox(QStringLiteral("dbcMat"), ComboEntry::ListOnly);
    cmdNewMat = button(QStringLiteral("cmdNewMat"), QStringLiteral("..&New"));
    txtMatNo = lineEdit(QStringLiteral("txtMatNo"));
    // A starting quantity of 1; addMaterial clears the field after each stored row.
    txtMatNo->setText(QStringLiteral("1"));
    cmdAdd = button(QStringLiteral("cmdAdd"), QStringLiteral("&Add"));
    cmdAdd2 = button(QStringLiteral("cmdAdd2"), QStringLiteral("&Add"));
    cmdDel = button(QStringLiteral("cmdDel"), QStringLiteral("&Delete"));
    cmdDelMat2 = button(QStringLiteral("cmdDelMat2"), QStringLiteral("&Delete"));
    dbgMats = named(new QTableView, QStringLiteral("dbgMats"));

    auto *materialEntry = new QGridLayout;
    materialEntry->addWidget(caption(QStringLiteral("Select Material Required:"), dbcMat), 0, 0);
    materialEntry->addWidget(dbcMat, 0, 1);
    materialEntry->addWidget(cmdNewMat, 0, 2);
    materialEntry->addWidget(caption(QStringLiteral("Number Required:"), txtMatNo), 1, 0);
    materialEntry->addWidget(txtMatNo, 1, 1);
    auto *materialButtons = new QHBoxLayout;
    for (QPushButton *b : {cmdAdd, cmdAdd2, cmdDel, cmdDelMat2})
        materialButtons->addWidget(b);
    materialEntry->addLayout(materialButtons, 0, 3, 2, 1);
    materialEntry->setColumnStretch(1, 1);
    auto *materialLayout = new QVBoxLayout(materialPage);
    materialLayout->addLayout(materialEntry);
    materialLayout->addWidget(named(new QLabel(QStringLiteral("Materials - Estimated")),
                                    QStringLiteral("lblMatsCaption")));
    materialLayout->addWidget(dbgMats, 1);

    SSTab1 = named(new QTabWidget, QStringLiteral("SSTab1"));
    SSTab1->addTab(taskPage, QStringLiteral("Build a Task List - Estimate Hours"));
    SSTab1->addTab(materialPage, QStringLiteral("Materials Required - Estimate"));

    // Totals and the card's own buttons.
    txtLabTotal = totalBox(QStringLiteral("txtLabTotal"));
    txtMatTotal = totalBox(QStringLiteral("txtMatTotal"),
                           QStringLiteral("Calculated Materials Total or enter a Manual Material Total"));
    txtJQuote = totalBox(QStringLiteral("txtJQuote"),
                         QStringLiteral("Calculated Project Cost or enter a Manual Project Total cost"));
    auto *quoteLabel = caption(QStringLiteral("Project Total:"), txtJQuote);
    for (QWidget *w : {static_cast<QWidget *>(txtJQuote), static_cast<QWidget *>(quoteLabel)}) {
        QFont bold = w->font();
        bold.setBold(true);
        w->setFont(bold);
        w->setStyleSheet(QStringLiteral("color: blue;"));
    }
    cmdJAdd = button(QStringLiteral("cmdJAdd"), QStringLiteral("&Save"), QStringLiteral("Save this Project"));
    cmdSave = button(QStringLiteral("cmdSave"), QStringLiteral("&Save"), QStringLiteral("Save this Project"));
    for (QPushButton *b : {cmdJAdd, cmdSave}) {
        QFont bold = b->font();
        bold.setBold(true);
        b->setFont(bold);
    }
    cmdJLCls = button(QStringLiteral("cmdJLCls"), QStringLiteral("&Close"), QStringLiteral("Close this form"));
    cmdCls = button(QStringLiteral("cmdCls"), QStringLiteral("&Close"), QStringLiteral("Close this form"));

    auto *totals = new QHBoxLayout;
    totals->addWidget(caption(QStringLiteral("Labour Total:"), txtLabTotal));
    totals->addWidget(txtLabTotal);
    totals->addWidget(caption(QStringLiteral("Materials Total:"), txtMatTotal));
    totals->addWidget(txtMatTotal);
    totals->addWidget(quoteLabel);
    totals->addWidget(txtJQuote);
    totals->addStretch();
    for (QPushButton *b : {cmdJAdd, cmdSave, cmdJLCls, cmdCls})
        totals->addWidget(b);

    // Hidden fields. txtJN shows the provisional number, and txtJNum shows the Job_ID of dtaJob's
    // current row. txtJHrsQ holds the summed task hours, which canSave needs non-empty, so saving
    // needs that sum to be present.
    txtJN = lineEdit(QStringLiteral("txtJN"));
    txtJN->setText(QStringLiteral("0"));
    txtJNum = lineEdit(QStringLiteral("txtJNum"));
    txtJHrsQ = lineEdit(QStringLiteral("txtJHrsQ"));
    auto *hidden = new QHBoxLayout;
    for (QLineEdit *e : {txtJN, txtJNum, txtJHrsQ}) {
        e->hide();
        hidden->addWidget(e);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, ll::twipsToPixels(375) + 6, 6, 6);
    layout->addWidget(Frame1);
    layout->addWidget(SSTab1, 1);
    layout->addLayout(totals);
    layout->addLayout(hidden);

    // Only the new-mode twin of each pair shows until the card is opened for editing.
    for (QPushButton *b : {cmdSave, cmdCls, cmdTAdd2, cmdDelTask2, cmdAdd2, cmdDelMat2})
        b->hide();
    // Every Add, Delete and the new-mode Save start disabled; the update*Rule methods enable them
    // as their fields fill.
    for (QPushButton *b : {cmdJAdd, cmdTAdd, cmdTAdd2, cmdDelTask, cmdDelTask2, cmdAdd, cmdAdd2, cmdDel, cmdDelMat2})
        b->setEnabled(false);

    ll::setupGrid(dbgTasks, dtaJobTask,
                  {{QStringLiteral("Step"), QStringLiteral("Step")},
                   {QStringLiteral("Task"), QStringLiteral("Task")},
                   {QStringLiteral("Task Date"), QStringLiteral("Task_Date"), ll::Format::ShortDate},
                   {QStringLiteral("Employee"), QStringLiteral("Employee")},
                   {QStringLiteral("Hours"), QStringLiteral("Hours")},
                   {QStringLiteral("Hourly Rate"), QStringLiteral("Hour_Rate"), ll::Format::Currency},
                   {QStringLiteral("Sub Total"), QStringLiteral("Sub_Total"), ll::Format::Currency}});
    // The Price column shows each row's SubCost, which is number times unit price, not the unit
    // price.
    ll::setupGrid(dbgMats, dtaJobMat,
                  {{QStringLiteral("Part No."), QStringLiteral("MaterialCode")},
                   {QStringLiteral("Material"), QStringLiteral("MaterialDesc")},
                   {QStringLiteral("Number"), QStringLiteral("Number"), ll::Format::GeneralNumber},
                   {QStringLiteral("Price"), QStringLiteral("SubCost"), ll::Format::Currency},
                   {QStringLiteral("Location"), QStringLiteral("Location")},
                   {QStringLiteral("Supplier"), QStringLiteral("Supplier")}});
}

void frmJobCard::connectEvents()
{
    // Whichever window opened the card for editing (the list closes itself, the progress
    // window too), the project list shows the projects again when the card is done.
    connect(this, &frmJobCard::projectsChanged, this, [] { frmJobList::refreshFromCard(); });
    // The save rule runs again whenever a field it checks changes, including the summed hours,
    // which change as tasks are added or deleted.
    connect(txtJCode, &QLineEdit::textChanged, this, &frmJobCard::updateSaveRule);
    connect(txtJob, &QLineEdit::textChanged, this, &frmJobCard::updateSaveRule);
    connect(txtJHrsQ, &QLineEdit::textChanged, this, &frmJobCard::updateSaveRule);
    connect(dbcClient, &QComboBox::currentTextChanged, this, &frmJobCard::updateSaveRule);
    connect(dbcClient, &QComboBox::activated, this, &frmJobCard::clientClicked);
    connect(dbcProLead, &QComboBox::activated, this, &frmJobCard::leaderClicked);

    for (QLineEdit *e : {txtEHours, txtERate, txtEStep, txtETask})
        connect(e, &QLineEdit::textChanged, this, &frmJobCard::updateTaskAddRule);
    // Choosing an employee looks up the rate and then reruns the task rule; the employee combo's
    // text is checked only through that path.
    connect(dbcEEmp, &QComboBox::currentTextChanged, this, &frmJobCard::employeeChanged);

    connect(txtMatNo, &QLineEdit::textChanged, this, &frmJobCard::updateMaterialAddRule);
    connect(dbcMat, &QComboBox::currentTextChanged, this, &frmJobCard::materialChanged);
    connect(dbcMat, &QComboBox::activated, this, &frmJobCard::materialClicked);

    // The Delete buttons follow each grid's current row.
    connect(dtaJobTask, &RecordSource::currentChanged, this, &frmJobCard::updateTaskDeleteRule);
    connect(dtaJobMat, &RecordSource::currentChanged, this, &frmJobCard::updateMaterialDeleteRule);
    connect(dtaJob, &RecordSource::currentChanged, this, &frmJobCard::showJobNumber);

    // What Save stores of an edited project, changed since it was shown.
    const auto headerEdited = [this] { m_unsavedEdit = m_editing; };
    // These set the flag only in edit mode; a new card's unsaved work is judged from its texts and
    // draft rows instead.
    connect(dbcProLead, &QComboBox::editTextChanged, this, headerEdited);
    connect(DTStart, &QDateEdit::dateChanged, this, headerEdited);
    connect(DTEnd, &QDateEdit::dateChanged, this, headerEdited);
    connect(chkComp, &QCheckBox::toggled, this, headerEdited);

    // A change to either total recomputes the project total, so setting either one also overwrites
    // txtJQuote.
    connect(txtLabTotal, &QLineEdit::textChanged, this, &frmJobCard::updateProjectTotal);
    connect(txtMatTotal, &QLineEdit::textChanged, this, &frmJobCard::updateProjectTotal);

    connect(cmdTAdd, &QPushButton::clicked, this, &frmJobCard::addTask);
    connect(cmdTAdd2, &QPushButton::clicked, this, &frmJobCard::addTask);
    connect(cmdDelTask, &QPushButton::clicked, this, &frmJobCard::deleteTask);
    connect(cmdDelTask2, &QPushButton::clicked, this, &frmJobCard::deleteTask);
    connect(cmdAdd, &QPushButton::clicked, this, &frmJobCard::addMaterial);
    connect(cmdAdd2, &QPushButton::clicked, this, &frmJobCard::addMaterial);
    connect(cmdDel, &QPushButton::clicked, this, &frmJobCard::deleteMaterial);
    connect(cmdDelMat2, &QPushButton::clicked, this, &frmJobCard::deleteMaterial);
    connect(cmdJAdd, &QPushButton::clicked, this, &frmJobCard::saveNewProject);
    connect(cmdJLCls, &QPushButton::clicked, this, &frmJobCard::closeNewProject);
    connect(cmdSave, &QPushButton::clicked, this, &frmJobCard::saveEditedProject);
    connect(cmdCls, &QPushButton::clicked, this, &frmJobCard::closeEditedProject);
    connect(cmdNewClnt, &QPushButton::clicked, this, &frmJobCard::newClient);
    connect(cmdNewMat, &QPushButton::clicked, this, &frmJobCard::newMaterial);

    // Clicking a header of the material grid reorders the grid's rows by that column.
    auto *headerClicks = new ll::HeaderClicks(dbgMats);
    connect(headerClicks, &ll::HeaderClicks::clicked, this, &frmJobCard::sortMaterials);

    // A combo's click reaches the window through its button or its edit area.
    txtJCode->installEventFilter(this);
    for (QComboBox *combo : {dbcClient, dbcProLead, dbcMat}) {
        combo->installEventFilter(this);
        // Only an editable combo has a line edit; for the others the combo itself receives the
        // press.
        if (combo->lineEdit())
            combo->lineEdit()->installEventFilter(this);
    }
}

// Focus on the code field reformats the totals, and a press on a combo rereads its list before it
// opens. The event is never consumed, so the widget still handles it.
bool frmJobCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched == txtJCode) {
        codeGotFocus();
    } else if (event->type() == QEvent::MouseButtonPress) {
        auto isPartOf = [watched](QComboBox *combo) { return watched == combo || watched == combo->lineEdit(); };
        if (isPartOf(dbcClient))
            clientClicked();
        else if (isPartOf(dbcProLead))
            leaderClicked();
        else if (isPartOf(dbcMat))
            materialClicked();
    }
    return QWidget::eventFilter(watched, event);
}

bool frmJobCard::load()
{
    ll::placeWindow(this, kWidthTwips, kHeightTwips, 0);
    ll::BusyPointer busy;
    m_db = ll::connectWindow(this);
    // Without a database nothing below can run, so the opener is told that loading failed.
    if (!m_db)
        return false;
    // All eight sources use the same connection returned for this window.
    for (RecordSource *source : {dtaJob, dtaClient, dtaJobMat, dtaJobMat2, dtaMat, dtaEmp, dtaJobTask, dtaJobTask2})
        source->setDatabase(m_db);
    dtaJob->setQuery(QStringLiteral("SELECT * FROM Job"));
    dtaEmp->setQuery(QStringLiteral("SELECT * FROM Employee"));

    // All three dates start at today; when editing, the binder replaces the header dates with the
    // stored ones.
    const QDate today = QDate::currentDate();
    DTStart->setDate(today);
    DTEnd->setDate(today);
    DTTask->setDate(today);

    try {
        dtaJob->refresh();
        dtaEmp->refresh();
        ll::fillComboList(dbcProLead, *dtaEmp, QStringLiteral("Emp_Name"));
        ll::fillComboList(dbcEEmp, *dtaEmp, QStringLiteral("Emp_Name"));
        reloadClients();
        // Job_ID 0 stands for no project, so a fresh card's grids start empty.
        dtaJobMat->setQuery(materialsQuery(0));
        dtaJobMat->refresh();
        reloadMaterials();
        dtaJobTask->setQuery(QStringLiteral("SELECT * FROM Job_Task WHERE Job_ID = 0"));
        dtaJobTask->refresh();
    } catch (const DbError &e) {
        ll::showFailure(this, e, kFailureTitle);
        return false;
    }
    return true;
}

// Uses the card the registry opens, or returns nothing. If the card is already editing this
// project and holds unsaved changes, it is returned untouched so those changes stay. Otherwise
// unsaved work is saved or discarded first; a refusal leaves the card as it was and returns
// nothing.
frmJobCard *frmJobCard::openForEditing(qint64 jobId)
{
    frmJobCard *card = ll::WindowRegistry::instance().open<frmJobCard>();
    if (!card)
        return nullptr;
    // Edit on the project being edited brings it forward with its changes.
    if (card->m_editing && card->m_jobId == jobId && card->holdsUnsavedWork())
        return card;
    if (!card->settleUnsavedWork())
        return nullptr;
    card->setUpForEditing(jobId);
    return card;
}

bool frmJobCard::holdsUnsavedWork() const
{
    // Typed task and material entries count in both modes. The rate is left out because choosing
    // an employee fills it, and the quantity because it starts at 1.
    for (const QString &typed : {txtETask->text(), txtEStep->text(), txtEHours->text(), dbcMat->currentText()})
        if (!typed.isEmpty())
            return true;
    if (m_editing)
        return m_unsavedEdit;
    for (const QString &typed : {txtJCode->text(), txtJob->text(), dbcClient->currentText(), dbcProLead->currentText()})
        if (!typed.isEmpty())
            return true;
    // A new card also counts as unsaved while its grids show rows under its provisional number.
    return draftsShown(dtaJobTask) > 0 || draftsShown(dtaJobMat) > 0;
}

bool frmJobCard::settleUnsavedWork()
{
    if (!holdsUnsavedWork())
        return true;
    // When editing, the question names the project; a new card may not have a name yet.
    const QString text = m_editing
        ? QStringLiteral("The Project Card holds changes to the project \"%1\" that have not been saved. Do you want "
                         "to save them before the card shows another project?")
              .arg(txtJob->text())
        : QStringLiteral("The Project Card holds a new project that has not been saved, with its tasks and materials. "
                         "Do you want to save it before the card shows another project?");
    switch (ll::askAboutUnsavedWork(this, text, kFailureTitle)) {
    case ll::UnsavedWork::Save:
        // Saving returns true only when the store succeeded; any failure keeps the card as it is.
        if (m_editing)
            return storeEditedProject();
        // The same test as the new-mode Save button, checked here directly because the button's
        // state is not consulted.
        if (!ll::jobcard::canSave(txtJCode->text(), txtJob->text(), dbcClient->currentText(),
                                  dbcProLead->currentText(), txtJHrsQ->text())) {
            DialogService::instance().message(
                this, DialogService::Icon::Critical,
                QStringLiteral("The new project cannot be saved yet: the Project Card needs its code, name, client, "
                               "project leader and at least one task. Complete it, or discard it."),
                kFailureTitle);
            return false;
        }
        return storeNewProject();
    case ll::UnsavedWork::Discard:
        // Discarding a new card deletes its draft rows, and a failed delete keeps the card. An
        // edited card's header changes are simply left unsaved; any rows it added are already
        // stored under its Job_ID.
        if (!m_editing) {
            try {
                removeDrafts();
            } catch (const DbError &e) {
                ll::showFailure(this, e, kFailureTitle);
                return false;
            }
        }
        return true;
    // Keep, like any answer not handled above, tells the caller not to show another project.
    case ll::UnsavedWork::Keep:
        return false;
    }
    return false;
}

void frmJobCard::setUpForEditing(qint64 jobId)
{
    ll::BusyPointer busy;
    // What was typed for another project's task or material does not follow to this one.
    for (QLineEdit *entry : {txtETask, txtEStep, txtEHours, txtERate})
        entry->clear();
    dbcEEmp->setCurrentIndex(-1);
    dbcMat->setCurrentIndex(-1);
    // Edit mode and the number are set before any query, so rows stored from now on go under jobId
    // and projectNumber reserves nothing.
    m_editing = true;
    m_jobId = jobId;
    try {
        dtaJob->setQuery(QStringLiteral("SELECT * FROM Job WHERE Job_ID = %1").arg(jobId));
        dtaJob->refresh();
        // Fills txtJHrsQ and the labour total from the project's tasks; the stored totals set just
        // below replace the labour text.
        recomputeTaskSums(jobId);

        // A card edited a second time drops the previous project's binder before binding the new
        // one.
        delete m_jobBinder;
        m_jobBinder = new ll::Binder(dtaJob);
        m_jobBinder->bind(txtJCode, QStringLiteral("Job_Code"));
        m_jobBinder->bind(txtJob, QStringLiteral("Job_Desc"));
        m_jobBinder->bind(dbcClient, QStringLiteral("Client"));
        m_jobBinder->bind(dbcProLead, QStringLiteral("Job_Lead"));
        m_jobBinder->bind(DTStart, QStringLiteral("Start_Date"));
        m_jobBinder->bind(DTEnd, QStringLiteral("Exp_Finish_Date"));
        m_jobBinder->bind(chkComp, QStringLiteral("Job_Complete"));
        m_jobBinder->show();
        // The totals show what was stored, as plain numbers, until they are recalculated;
        // the project total comes last so that the labour and materials texts do not
        // replace it with their sum.
        txtLabTotal->setText(ll::plainText(dtaJob->value(QStringLiteral("Hours_Cost")), ll::Kind::Currency));
        txtMatTotal->setText(ll::plainText(dtaJob->value(QStringLiteral("Materials_Total")), ll::Kind::Currency));
        txtJQuote->setText(ll::plainText(dtaJob->value(QStringLiteral("Quoted_Amount")), ll::Kind::Currency));
        chkComp->show();

        dtaJobMat->setQuery(materialsQuery(jobId));
        dtaJobMat->refresh();
        cmdJAdd->hide();
        cmdSave->show();
        cmdSave->setEnabled(true);
        dtaJobTask->setQuery(tasksQuery(jobId));
        dtaJobTask->refresh();
    } catch (const DbError &e) {
        ll::showFailure(this, e, kFailureTitle);
    }
    // The new-mode twins are hidden and the edit-mode twins shown.
    for (QPushButton *b : {cmdJLCls, cmdTAdd, cmdDelTask, cmdAdd, cmdDel})
        b->hide();
    for (QPushButton *b : {cmdCls, cmdTAdd2, cmdDelTask2, cmdAdd2, cmdDelMat2})
        b->show();
    Label12->setText(kEditBanner);
    // Code, name and client are fixed while editing, and taskRow copies the client and name into
    // every added task.
    for (QWidget *w : {static_cast<QWidget *>(txtJCode), static_cast<QWidget *>(txtJob),
                       static_cast<QWidget *>(dbcClient)})
        w->setEnabled(false);
    ll::placeWindow(this, kWidthTwips, kHeightTwips, 0);
    ll::WindowRegistry::instance().showNormal(this);
    m_unsavedEdit = false; // the stored project, as shown
}

// --- Enabling rules ---------------------------------------------------------------------

void frmJobCard::updateSaveRule()
{
    // Only the new-mode Save has a rule; the edit-mode Save is enabled once, in setUpForEditing.
    cmdJAdd->setEnabled(ll::jobcard::canSave(txtJCode->text(), txtJob->text(), dbcClient->currentText(),
                                             dbcProLead->currentText(), txtJHrsQ->text()));
}

void frmJobCard::updateTaskAddRule()
{
    const bool filled = ll::jobcard::canAddTask(dbcEEmp->currentText(), txtEHours->text(), txtERate->text(),
                                                txtEStep->text(), txtETask->text());
    // Both twins share one rule, so whichever twin the mode shows is already in the right state.
    cmdTAdd->setEnabled(filled);
    cmdTAdd2->setEnabled(filled);
}

void frmJobCard::updateMaterialAddRule()
{
    const bool filled = ll::jobcard::canAddMaterial(dbcMat->currentText(), txtMatNo->text());
    cmdAdd->setEnabled(filled);
    cmdAdd2->setEnabled(filled);
}

void frmJobCard::updateTaskDeleteRule()
{
    // A task row can be deleted only when its Employee is non-empty; with no current row the value
    // is empty and both buttons are disabled.
    const bool assigned = ll::jobcard::canDeleteRow(dtaJobTask->value(QStringLiteral("Employee")));
    cmdDelTask->setEnabled(assigned);
    cmdDelTask2->setEnabled(assigned);
}

void frmJobCard::updateMaterialDeleteRule()
{
    const bool chosen = ll::jobcard::canDeleteRow(dtaJobMat->value(QStringLiteral("MaterialDesc")));
    cmdDel->setEnabled(chosen);
    cmdDelMat2->setEnabled(chosen);
}

// --- Header and lists -------------------------------------------------------------------

void frmJobCard::codeGotFocus()
{
    // Each total is read back as an amount and shown as currency text: a fresh "0.00" or a stored
    // plain number gets its currency form, and unreadable text shows as 0.
    for (QLineEdit *total : {txtLabTotal, txtMatTotal, txtJQuote})
        total->setText(ll::jobcard::reformatted(total->text()));
}

void frmJobCard::clientClicked()
{
    // The client list is read again on every click, so clients added elsewhere, for instance
    // through the ..New button, appear.
    try {
        reloadClients();
    } catch (const DbError &) {
        // The list keeps what it showed; the next click tries again.
    }
}

void frmJobCard::leaderClicked()
{
    // The leader's typed text is not watched, so the save rule is checked again when the list is
    // clicked or an entry is chosen.
    updateSaveRule();
}

void frmJobCard::materialClicked()
{
    try {
        reloadMaterials();
    } catch (const DbError &) {
        // As for the client list.
    }
}

void frmJobCard::materialChanged()
{
    // Filling the list may change the text again; that is not the user's change.
    if (m_rereadingMaterials)
        return;
    // Rereading the list on a text change keeps it in step with the Materials table.
    materialClicked();
    updateMaterialAddRule();
}

void frmJobCard::reloadClients()
{
    dtaClient->setQuery(QStringLiteral("SELECT * FROM Client ORDER BY Client"));
    dtaClient->refresh();
    ll::fillComboList(dbcClient, *dtaClient, QStringLiteral("Client"));
}

void frmJobCard::reloadMaterials()
{
    // The flag is lowered on both paths, success and exception, so materialChanged is never left
    // silenced.
    m_rereadingMaterials = true;
    try {
        dtaMat->setQuery(QStringLiteral("SELECT * FROM Materials ORDER BY Material"));
        dtaMat->refresh();
        ll::fillComboList(dbcMat, *dtaMat, QStringLiteral("Material"));
    } catch (...) {
        m_rereadingMaterials = false;
        throw;
    }
    m_rereadingMaterials = false;
}

void frmJobCard::employeeChanged()
{
    const QString name = dbcEEmp->currentText();
    // Read the table as it is now. A name no longer there (removed by another user since the
    // list was filled), or a look-up that failed, leaves the rate empty: the rate of the
    // employee chosen before must not be stored under this name.
    QString rate;
    if (!name.isEmpty()) {
        try {
            dtaEmp->refresh();
            if (dtaEmp->findFirst(QStringLiteral("Emp_Name"), name))
                rate = ll::plainText(dtaEmp->value(QStringLiteral("Emp_Rate")), ll::Kind::Currency);
        } catch (const DbError &) {
        }
    }
    // An empty name, a missing employee or a failed look-up all leave the rate empty, which also
    // disables the task buttons.
    txtERate->setText(rate);
    updateTaskAddRule();
}

void frmJobCard::showJobNumber()
{
    txtJNum->setText(ll::plainText(dtaJob->value(QStringLiteral("Job_ID")), ll::Kind::Long));
}

// --- Totals -----------------------------------------------------------------------------

qint64 frmJobCard::projectNumber()
{
    // An edited card files its rows under its project. A new card reserves a provisional number
    // when it stores its first row and keeps it until the project is saved or its drafts are
    // removed.
    if (m_editing)
        return m_jobId;
    if (m_provisional == 0) {
        m_provisional = m_db->reserveProvisionalNumber();
        txtJN->setText(QString::number(m_provisional));
    }
    return m_provisional;
}

void frmJobCard::recomputeTaskSums(qint64 number)
{
    // dtaJobTask2 keeps these sums, and requireRoomFor reads them for the next task or material.
    dtaJobTask2->setQuery(taskSumsQuery(number));
    dtaJobTask2->refresh();
    txtJHrsQ->setText(ll::jobcard::sumAsHours(dtaJobTask2->value(QStringLiteral("TotHrs"))));
    txtLabTotal->setText(ll::jobcard::sumAsCurrency(dtaJobTask2->value(QStringLiteral("SubT"))));
    updateProjectTotal();
}

void frmJobCard::recomputeMaterialSum(qint64 number)
{
    // dtaJobMat2 keeps the material sum for requireRoomFor, as dtaJobTask2 does for tasks.
    dtaJobMat2->setQuery(materialSumQuery(number));
    dtaJobMat2->refresh();
    txtMatTotal->setText(ll::jobcard::sumAsCurrency(dtaJobMat2->value(QStringLiteral("Mat_Total"))));
    updateProjectTotal();
}

void frmJobCard::updateProjectTotal()
{
    // A sum beyond any amount shows nothing rather than a wrong figure; Save refuses it.
    const auto total = ll::jobcard::projectTotal(txtLabTotal->text(), txtMatTotal->text());
    txtJQuote->setText(total ? total->toCurrencyText() : QString());
}

// --- Tasks ------------------------------------------------------------------------------

void frmJobCard::addTask()
{
    // Each step may throw: the row builder for a value its column cannot hold, requireRoomFor for
    // totals that would leave the range, and storeRow for the write. Only after a row is stored
    // are the list and sums refreshed and the entries cleared.
    try {
        const QVariantMap row = ll::jobcard::taskRow({txtEStep->text(), txtETask->text(), dbcEEmp->currentText(),
                                                      txtERate->text(), txtEHours->text(), DTTask->date(),
                                                      dbcClient->currentText(), txtJob->text()});
        // Room is checked against the task sum as the card last read it, with the material sum as
        // the other.
        requireRoomFor(row.value(QStringLiteral("Sub_Total")), dtaJobTask2, QStringLiteral("SubT"), dtaJobMat2,
                       QStringLiteral("Mat_Total"));
        storeRow(dtaJobTask, row);
    } catch (const DbError &e) {
        // What was entered stays for the user to correct.
        ll::showFailure(this, e, kFailureTitle);
        return;
    }
    // cardNumber is non-zero here, because storing the row reserved a number when needed.
    showAddedRow(dtaJobTask, tasksQuery(cardNumber()), &frmJobCard::recomputeTaskSums, cardNumber(), txtMatTotal);
    txtETask->clear();
    txtEStep->clear();
    dbcEEmp->setCurrentIndex(-1);
    txtERate->clear();
    txtEHours->clear();
}

void frmJobCard::deleteTask()
{
    // The task row is removed from the table at once, in either mode.
    removeCurrentRow(dtaJobTask, QStringLiteral("Are you sure you want to remove this Task?"),
                     &frmJobCard::recomputeTaskSums);
}

// --- Tasks and materials alike ---------------------------------------------------------

qint64 frmJobCard::cardNumber() const
{
    // Unlike projectNumber, this reserves nothing: before a new card stores a row it returns 0,
    // which lists nothing.
    return m_editing ? m_jobId : m_provisional;
}

void frmJobCard::requireRoomFor(const QVariant &amount, RecordSource *ownSums, const QString &ownColumn,
                                RecordSource *otherSums, const QString &otherColumn) const
{
    using ll::jobcard::sumAmount;
    // Missing sums count as 0. With labour at 100, materials at 50 and a task of 10, both 110 and
    // 160 must lie within the range.
    if (!ll::jobcard::fitsTheCard(sumAmount(ownSums->value(ownColumn)), sumAmount(otherSums->value(otherColumn)),
                                  amount.value<ll::Money>()))
        throw DbError(DbError::Code::DataType, QStringLiteral("The card's totals would leave the range of an amount."));
}

void frmJobCard::storeRow(RecordSource *source, const QVariantMap &row)
{
    // The number is fetched first, since a new card may reserve one here; the source is then
    // refreshed so the new row joins current results.
    const qint64 number = projectNumber();
    source->refresh();
    source->addNew();
    try {
        source->setValue(QStringLiteral("Job_ID"), number);
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            source->setValue(it.key(), it.value());
        source->update();
    } catch (...) {
        // Cancelling takes the source out of add mode so the next add starts clean; the error
        // still reaches the caller.
        source->cancelUpdate();
        throw;
    }
}

void frmJobCard::showAddedRow(RecordSource *source, const QString &query, void (frmJobCard::*recompute)(qint64),
                              qint64 number, QLineEdit *otherTotal)
{
    try {
        source->setQuery(query);
        source->refresh();
        // The grid moves to its last row.
        source->moveLast();
        (this->*recompute)(number);
        // In edit mode the other total may still hold the stored plain number, and reformatting it
        // keeps both totals in currency form.
        if (m_editing)
            otherTotal->setText(ll::jobcard::reformatted(otherTotal->text()));
        // Any row added to an edited project counts as a change to save.
        m_unsavedEdit = m_editing;
    } catch (const DbError &e) {
        ll::showFailure(this, e, kFailureTitle);
    }
}

void frmJobCard::removeCurrentRow(RecordSource *source, const QString &question,
                                  void (frmJobCard::*recompute)(qint64))
{
    // Any answer but Yes leaves the row in place.
    if (DialogService::instance().message(this, DialogService::Icon::Question, question,
                                          QStringLiteral("Delete Confirmation"),
                                          QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    try {
        source->deleteCurrent();
        // The flag is set as soon as the delete succeeds, so a failing refresh still leaves the
        // change marked.
        m_unsavedEdit = m_editing;
        source->refresh();
        (this->*recompute)(cardNumber());
    } catch (const DbError &e) {
        ll::showFailure(this, e, kFailureTitle);
    }
}

// --- Materials --------------------------------------------------------------------------

void frmJobCard::addMaterial()
{
    try {
        // The list may be older than the table: a material removed since is refused rather
        // than priced from whichever row is current.
        dtaMat->refresh();
        if (!dtaMat->findFirst(QStringLiteral("Material"), dbcMat->currentText())) {
            ll::showInvalidData(this);
            return;
        }
        // The row takes its code, supplier, location and sale price from dtaMat's current row,
        // where findFirst has just positioned it.
        const QVariantMap row = ll::jobcard::materialRow(
            {dbcMat->currentText(), txtMatNo->text(), dtaMat->value(QStringLiteral("Code")),
             dtaMat->value(QStringLiteral("Supplier")), dtaMat->value(QStringLiteral("Location")),
             dtaMat->value(QStringLiteral("Unit_Sale_Price"))});
        // For a material, the materials sum is its own sum and the labour sum is the other.
        requireRoomFor(row.value(QStringLiteral("SubCost")), dtaJobMat2, QStringLiteral("Mat_Total"), dtaJobTask2,
                       QStringLiteral("SubT"));
        storeRow(dtaJobMat, row);
    } catch (const DbError &e) {
        ll::showFailure(this, e, kFailureTitle);
        return;
    }
    showAddedRow(dtaJobMat, materialsQuery(cardNumber()), &frmJobCard::recomputeMaterialSum, cardNumber(),
                 txtLabTotal);
    // The choice and the quantity are cleared, so the next material needs both entered again.
    dbcMat->setCurrentIndex(-1);
    txtMatNo->clear();
}

void frmJobCard::deleteMaterial()
{
    removeCurrentRow(dtaJobMat, QStringLiteral("Are you sure you want to remove this Material?"),
                     &frmJobCard::recomputeMaterialSum);
}

void frmJobCard::sortMaterials(const QString &column)
{
    try {
        // Sorting keeps the card's own rows and changes only their order.
        dtaJobMat->setQuery(materialsOf(cardNumber()) + QStringLiteral(" ORDER by ") + column);
        dtaJobMat->refresh();
    } catch (const DbError &e) {
        ll::showFailure(this, e, kFailureTitle);
    }
}

// --- Save and Close ---------------------------------------------------------------------

QVariantMap frmJobCard::projectColumns() const
{
    // Both save paths take their columns from here; building them throws, before anything is
    // written, for a value or total its column cannot hold.
    return ll::jobcard::projectColumns({txtJCode->text(), txtJob->text(), dbcProLead->currentText(),
                                        dbcClient->currentText(), DTStart->date(), DTEnd->date(), txtJHrsQ->text(),
                                        txtLabTotal->text(), txtMatTotal->text(), txtJQuote->text()});
}

void frmJobCard::saveNewProject()
{
    // The card closes only after a successful store; a failure keeps everything for another try.
    if (storeNewProject())
        ll::WindowRegistry::close(this);
}

int frmJobCard::draftsShown(const RecordSource *source) const
{
    // Counts only the rows currently loaded in the source, and none when there is no provisional
    // number.
    const int number = source->columnIndex(QStringLiteral("Job_ID"));
    int shown = 0;
    for (int r = 0; r < source->rowCount(); ++r)
        if (m_provisional != 0 && source->value(r, number).toLongLong() == m_provisional)
            ++shown;
    return shown;
}

bool frmJobCard::storeNewProject()
{
    try {
        // The columns are built before the transaction, so a value that cannot be stored is
        // refused before anything has begun.
        const QVariantMap columns = projectColumns();
        dtaJob->refresh();
        // The project row and its re-pointed tasks and materials are stored together or not at all.
        ll::Transaction transaction(*m_db);
        dtaJob->addNew();
        // The source assigns Job_ID when the row is added, and it is read at once for txtJNum,
        // Job_Num and the re-pointing.
        const qint64 jobId = dtaJob->value(QStringLiteral("Job_ID")).toLongLong();
        txtJNum->setText(QString::number(jobId));
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            dtaJob->setValue(it.key(), it.value());
        dtaJob->setValue(QStringLiteral("Job_Num"), jobId);
        dtaJob->update();
        // Only a card that has stored rows has drafts to move.
        if (m_provisional != 0) {
            const int materials = m_db->execute(
                QStringLiteral("UPDATE Job_Materials SET Job_ID = %1 WHERE Job_ID = %2").arg(jobId).arg(m_provisional));
            const int tasks = m_db->execute(
                QStringLiteral("UPDATE Job_Task SET Job_ID = %1 WHERE Job_ID = %2").arg(jobId).arg(m_provisional));
            // Fewer rows than the card shows: another user's program took some away, and the
            // project is not stored without the estimate the user sees.
            if (materials < draftsShown(dtaJobMat) || tasks < draftsShown(dtaJobTask))
                throw DbError(DbError::Code::Conflict, QStringLiteral("Rows of the estimate are no longer there."));
        }
        transaction.commit();
    } catch (const DbError &e) {
        // Nothing was written: the card stays open with the whole estimate.
        dtaJob->cancelUpdate();
        // txtJNum shows the current row's number again instead of the discarded one.
        showJobNumber();
        ll::showFailure(this, e, kFailureTitle);
        return false;
    }
    m_provisional = 0; // the rows are the project's now
    return true;
}

void frmJobCard::closeNewProject()
{
    ll::WindowRegistry::close(this);
}

void frmJobCard::closeEvent(QCloseEvent *event)
{
    // A new card's unsaved drafts go with it, while an edited project's rows belong to it and
    // stay. After a successful save m_provisional is 0, so nothing is deleted.
    if (!m_editing)
        deleteDrafts();
    QWidget::closeEvent(event);
}

void frmJobCard::removeDrafts()
{
    // There is nothing to remove without a provisional number, or when load found no database.
    if (m_provisional == 0 || !m_db)
        return;
    ll::Transaction transaction(*m_db);
    m_db->execute(QStringLiteral("Delete FROM Job_Materials WHERE Job_ID = %1").arg(m_provisional));
    m_db->execute(QStringLiteral("Delete FROM Job_Task WHERE Job_ID = %1").arg(m_provisional));
    transaction.commit();
    // Cleared only after the commit, so after a failure the number is kept.
    m_provisional = 0;
}

void frmJobCard::deleteDrafts()
{
    try {
        removeDrafts();
    } catch (const DbError &) {
        // Left behind, the rows keep a number no later card is given.
    }
    // Cleared even when the delete failed.
    m_provisional = 0;
}

void frmJobCard::saveEditedProject()
{
    // A failed store has already shown its message and keeps the card open.
    if (!storeEditedProject())
        return;
    ll::WindowRegistry::close(this);
    // Emitted after the card closes, so the project list refreshes.
    emit projectsChanged();
}

bool frmJobCard::storeEditedProject()
{
    try {
        const QVariantMap columns = projectColumns();
        // dtaJob holds only the edited project's row, queried in setUpForEditing, so edit()
        // changes that row.
        dtaJob->edit();
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            dtaJob->setValue(it.key(), it.value());
        dtaJob->setValue(QStringLiteral("Job_Num"), dtaJob->value(QStringLiteral("Job_ID")));
        // projectColumns has no Job_Complete, so only an edited project writes it, taken from the
        // check box.
        dtaJob->setValue(QStringLiteral("Job_Complete"), chkComp->isChecked());
        dtaJob->update();
    } catch (const DbError &e) {
        dtaJob->cancelUpdate();
        ll::showFailure(this, e, kFailureTitle);
        return false;
    }
    m_unsavedEdit = false;
    return true;
}

void frmJobCard::closeEditedProject()
{
    // Showing the binder again puts the bound row's values back into the header fields before the
    // card closes.
    if (m_jobBinder)
        m_jobBinder->show();
    ll::WindowRegistry::close(this);
    emit projectsChanged();
}

// --- Other windows ----------------------------------------------------------------------

void frmJobCard::newClient()
{
    // A client or material window opens beside the card so that both stay visible.
    if (QWidget *window = WindowRegistry::instance().open<frmClnt>())
        placeBeside(window);
}

void frmJobCard::newMaterial()
{
    if (QWidget *window = WindowRegistry::instance().open<frmMat>())
        placeBeside(window);
}

void frmJobCard::placeBeside(QWidget *window)
{
    QWidget *frame = ll::WindowRegistry::frameOf(window);
    QWidget *card = ll::WindowRegistry::frameOf(this);
    if (!frame || !card)
        return;
    // The frame goes to the right of the card first; if it would pass the available width, it goes
    // to the left of the card, never below 0. With a card from 100 to 700, a frame 400 wide and
    // 1000 of room, 701 + 400 passes 1000, so x becomes max(0, 100 - 400) = 0.
    int x = card->geometry().right() + 1;
    const QWidget *area = frame->parentWidget();
    // The room is the parent area's width, or the screen's available width for a frame without a
    // parent.
    const int room = area ? area->width() : frame->screen()->availableGeometry().width();
    if (x + frame->width() > room)
        x = std::max(0, card->x() - frame->width());
    frame->move(x, card->y());
}

} // namespace ll
