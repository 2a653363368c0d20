/*
 * Records a completed task (project, employee, task, date, hours, note and whether the project is
 * finished) as a new task log row, and also edits a row opened from the task log. Eight record
 * sources feed the combos and grids. rowNamed matches each combo's text to a source row, and the
 * project, employee, rate and task it finds are kept in members that addEntry and saveEditedEntry
 * check before they write. Materials added before the entry exists are stored under a provisional
 * number; saveEntry moves them onto the new entry's key in the same transaction as the log row and
 * the task's completion, and closing the window tries to delete any still pending.
 * showModeControls swaps between add and edit twins that share grid cells; editEntry reads
 * everything before it switches, and closing an edit opens the task log afresh.
 */
#include "worklog/frmLEntry.h"

#include "data/Database.h"
#include "data/RecordModel.h"
#include "data/RecordSource.h"
#include "masters/frmEmp.h"
#include "projects/frmJobCard.h"
#include "projects/frmJobList.h"
#include "ui/Binding.h"
#include "ui/Controls.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "worklog/frmJLog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace ll {

using logentry::MaterialSource;

namespace {

// Width and height handed to placeWindow when load places the window.
constexpr int kWidthTwips = 8925;
constexpr int kHeightTwips = 7080;

// Shown when a list is opened and its refreshed source has no rows: the open projects, the
// employees or the employees of an edited entry.
const QString kNoData = QStringLiteral(
    "No Data exists for this option, please enter data for this selection. Click on the New button to do this.");
const QString kNoDataTitle = QStringLiteral("No data exists for this selection.");

// The budget line past 80 % and past 100 % of the quote.
const QColor kAmber(200, 120, 0);
const QColor kRed(255, 0, 0);

// The new entry is the only row dtaJLog needs: reading the whole log for it would grow
// with the log.
const QString kNewEntryQuery = QStringLiteral("SELECT * FROM Job_Log WHERE Task_ID = 0");

// Cancels a row left half-written by a failing step, before the enclosing transaction
// rolls back (savepoints unwind innermost first).
class PendingRow final {
public:
    // The guard holds a reference, so it must not outlive the source; here both guarded sources
    // are members of the window and each guard is a local of saveEntry or saveEdit.
    explicit PendingRow(RecordSource &source) : m_source(source) {}
    // Runs on every exit from the scope, normal or by exception, so a row left writing by addNew
    // or edit is cancelled; a source that is no longer writing is left alone.
    ~PendingRow()
    {
        if (m_source.isWriting())
            m_source.cancelUpdate();
    }
    // Not copyable, so each row has exactly one guard, tied to one scope.
    PendingRow(const PendingRow &) = delete;
    PendingRow &operator=(const PendingRow &) = delete;

private:
    RecordSource &m_source;
};

// Always throws. Inside saveEntry and saveEdit the throw unwinds the PendingRow guards and the
// Transaction before commit is reached, and the caller's catch of DbError shows `what` to the
// user.
[[noreturn]] void changedByAnotherUser(const QString &what)
{
    throw DbError(DbError::Code::Conflict, what);
}

// The current row of a source as column name -> value.
QVariantMap currentRow(const RecordSource &source)
{
    // A snapshot of every column of the current row. It is used to keep the stored entry in
    // m_stored and to pass a material's source row to materialRow.
    QVariantMap row;
    for (const Column &column : source.columns())
        row.insert(column.name, source.value(column.name));
    return row;
}

// The row of `source` whose `column` names `text`, compared without regard to case as the
// engine compares names: `preferred` when it does, else the row whose key column still
// holds `key`, else the first spelt exactly so, else the first. -1 for none.
int rowNamed(const RecordSource &source, const QString &column, const QString &text, int preferred,
             const QString &keyColumn, qint64 key)
{
    // Worked order for text "Pump": a preferred row 2 holding "pump" wins at once; otherwise the
    // row whose key column equals `key` and holds "PUMP"; otherwise, with "pump" at row 1 and
    // "Pump" at row 3, row 3 wins because exact spelling is tried first; otherwise row 1. Empty
    // text or an unknown column gives -1.
    const int named = source.columnIndex(column);
    const int keyed = source.columnIndex(keyColumn);
    if (text.isEmpty() || named < 0)
        return -1;
    // A null cell never matches, whatever the text.
    const auto matches = [&](int row, Qt::CaseSensitivity cs = Qt::CaseInsensitive) {
        const QVariant v = source.value(row, named);
        return !v.isNull() && v.toString().compare(text, cs) == 0;
    };
    // `preferred` comes from a combo index, which can point past the rows of a source refreshed
    // since the list was filled, so it is bounds-checked before use.
    if (preferred >= 0 && preferred < source.rowCount() && matches(preferred))
        return preferred;
    // Key 0 skips this pass. Among rows with the same name it keeps the row already located, so
    // refreshing a list does not move the choice to a namesake.
    if (key != 0 && keyed >= 0)
        for (int r = 0; r < source.rowCount(); ++r)
            if (source.value(r, keyed).toLongLong() == key && matches(r))
                return r;
    // Exact spelling first, then any case, so "Pump" beats an earlier "PUMP" when the user typed
    // "Pump".
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (int r = 0; r < source.rowCount(); ++r)
            if (matches(r, cs))
                return r;
    return -1;
}

// An edited entry's cost as the field shows it: with the decimals of the locale's currency.
QString costText(Money cost)
{
    return cost.toCurrencyText(QLocale(), Money::currencyDecimals());
}

// The row of the list item shown in a combo whose list is filled from a source's rows in
// order: among equal names it is the one picked. -1 when the text was typed.
int chosenRow(const QComboBox *combo)
{
    // Example: list "Alpha", "Beta" with index 1 and text "Beta" gives 1; typed text "Bet" gives
    // -1. The index equals the row only because fillComboList fills the list in source order.
    const int index = combo->currentIndex();
    return index >= 0 && combo->itemText(index) == combo->currentText() ? index : -1;
}

// A window opened from a "..New" button: a failure while it is made just ends the command.
template <class W> void openIgnoringFailure()
{
    // Only failures derived from std::exception are caught, and nothing is shown to the user from
    // here.
    try {
        WindowRegistry::instance().open<W>();
    } catch (const std::exception &) {
    }
}

// Two controls in one place of a grid: only the shown one takes room.
void addTwins(QGridLayout *grid, QWidget *first, QWidget *second, int row, int column)
{
    // Both widgets sit in the same cell. The caller hides one of them, so the visible one takes
    // the cell.
    grid->addWidget(first, row, column);
    grid->addWidget(second, row, column);
}

} // namespace

// The eight sources are created with no database; load gives them one. They are children of the
// window, so Qt deletes them with it.
frmLEntry::frmLEntry(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmLEntry"));
    setWindowTitle(QStringLiteral("Complete a Task Entry"));

    dtaEmp = new RecordSource(QStringLiteral("dtaEmp"), this);
    dtaJob = new RecordSource(QStringLiteral("dtaJob"), this);
    dtaJLog = new RecordSource(QStringLiteral("dtaJLog"), this);
    dtaLogMat = new RecordSource(QStringLiteral("dtaLogMat"), this);
    dtaJobMat = new RecordSource(QStringLiteral("dtaJobMat"), this);
    dtaMat = new RecordSource(QStringLiteral("dtaMat"), this);
    dtaJTask = new RecordSource(QStringLiteral("dtaJTask"), this);
    dtaJTask2 = new RecordSource(QStringLiteral("dtaJTask2"), this);

    // Connections need the controls to exist, so the order matters. showModeControls(false) then
    // sets add mode, which also sets m_editing to false.
    buildControls();
    connectEvents();
    showModeControls(false);
}

frmLEntry::~frmLEntry() = default;

void frmLEntry::buildControls()
{
    Label12 = makeBanner(this, QStringLiteral("COMPLETE  A  TASK"), QStringLiteral("Label12"));

    // Task details.
    Frame5 = named(new QGroupBox(QStringLiteral("Task Details"), this), QStringLiteral("Frame5"));
    // The add-mode box takes typed text that may name no open project; addEntry refuses such text.
    // Its edit twin only shows the edited entry's project and is disabled there.
    dbcPJob = popupCombo(QStringLiteral("dbcPJob"), ComboEntry::TypedText, QStringLiteral("Select the Project"));
    dbcPJobE = comboBox(QStringLiteral("dbcPJobE"), ComboEntry::TypedText, QStringLiteral("Select the Project"));
    Label19 = caption(QStringLiteral("Project:"), dbcPJob, QStringLiteral("Label19"));
    makeBold(Label19);
    cmdNewPro = button(QStringLiteral("cmdNewPro"), QStringLiteral("..New"));
    lblClnt = named(new QLabel(QStringLiteral("Client")), QStringLiteral("lblClnt"));
    lblClntE = named(new QLabel(QStringLiteral("Client")), QStringLiteral("lblClntE"));
    // Both client labels are drawn in green.
    for (QLabel *client : {lblClnt, lblClntE}) {
        QPalette palette = client->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
        client->setPalette(palette);
    }
    // In add mode the employee must come from the list. In edit mode text can be typed, so an
    // entry can keep a stored name that is no longer listed as long as the employee is not
    // changed.
    dbcPEmp = popupCombo(QStringLiteral("dbcPEmp"), ComboEntry::ListOnly, QStringLiteral("Select the Employee"));
    dbcPEmpE = popupCombo(QStringLiteral("dbcPEmpE"), ComboEntry::TypedText, QStringLiteral("Select the Employee"));
    Label18 = caption(QStringLiteral("Employee:"), dbcPEmp, QStringLiteral("Label18"));
    cmdNewEmp = button(QStringLiteral("cmdNewEmp"), QStringLiteral("..New"));
    dbcTask = popupCombo(QStringLiteral("dbcTask"), ComboEntry::TypedText, QStringLiteral("Select a Project Task"));
    dbcJTask = comboBox(QStringLiteral("dbcJTask"), ComboEntry::TypedText, QStringLiteral("Select a Project Task"));
    Label1 = caption(QStringLiteral("Task:"), dbcTask, QStringLiteral("Label1"));
    DTTask = datePicker(QStringLiteral("DTTask"));
    Label20 = caption(QStringLiteral("Date:"), DTTask, QStringLiteral("Label20"));
    ckbJP = checkBox(QStringLiteral("ckbJP"), QStringLiteral("Project Completed"),
                     QStringLiteral("Tick when the Project is 100% Complete"));
    ckbJPE = checkBox(QStringLiteral("ckbJPE"), QStringLiteral("Project Completed"),
                      QStringLiteral("Tick when the Project is 100% Complete"));
    txtPJHrs = lineEdit(QStringLiteral("txtPJHrs"), QStringLiteral("Enter the number of hours spent on the Task"));
    Label21 = caption(QStringLiteral("Number of Hours:"), txtPJHrs, QStringLiteral("Label21"));
    txtNote = lineEdit(QStringLiteral("txtNote"), QStringLiteral("Enter any note or comment for this task."));
    Label22 = caption(QStringLiteral("Note or Comment: "), txtNote, QStringLiteral("Label22"));

    cmdPJob = button(QStringLiteral("cmdPJob"), QStringLiteral("&Add"), QStringLiteral("Add This Task"));
    cmdSave = button(QStringLiteral("cmdSave"), QStringLiteral("&Save"), QStringLiteral("Save this Task"));
    for (QPushButton *b : {cmdPJob, cmdSave})
        makeBold(b);
    // Add stays disabled until applyEntryRules finds project, employee, task and hours acceptable.
    cmdPJob->setEnabled(false);
    cmdPro = button(QStringLiteral("cmdPro"), QStringLiteral("View &Project List"), QStringLiteral("View Project List"));
    cmdJobLog = button(QStringLiteral("cmdJobLog"), QStringLiteral("View &Task Log"), QStringLiteral("View Task Log"));
    cmdJCls = button(QStringLiteral("cmdJCls"), QStringLiteral("&Close"), QStringLiteral("Close this form"));
    cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("&Close"), QStringLiteral("Close this form"));

    // Hidden until showBudget reads a budget for the located project.
    lblBudget = named(new QLabel, QStringLiteral("lblBudget"));
    lblBudget->hide();

    auto *details = new QGridLayout(Frame5);
    details->addWidget(Label19, 0, 0);
    addTwins(details, dbcPJob, dbcPJobE, 0, 1);
    details->addWidget(cmdNewPro, 0, 2);
    addTwins(details, lblClnt, lblClntE, 1, 1);
    details->addWidget(lblBudget, 2, 1, 1, 2);
    details->addWidget(Label18, 3, 0);
    addTwins(details, dbcPEmp, dbcPEmpE, 3, 1);
    details->addWidget(cmdNewEmp, 3, 2);
    details->addWidget(Label1, 4, 0);
    addTwins(details, dbcTask, dbcJTask, 4, 1);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(DTTask);
    dateRow->addSpacing(12);
    dateRow->addWidget(ckbJP);
    dateRow->addWidget(ckbJPE);
    dateRow->addStretch(1);
    details->addWidget(Label20, 5, 0);
    details->addLayout(dateRow, 5, 1, 1, 2);
    details->addWidget(Label21, 6, 0);
    details->addWidget(txtPJHrs, 6, 1);
    details->addWidget(Label22, 7, 0);
    details->addWidget(txtNote, 7, 1, 1, 2);
    auto *commands = new QVBoxLayout;
    commands->addWidget(cmdPJob);
    commands->addWidget(cmdSave);
    commands->addWidget(cmdPro);
    commands->addWidget(cmdJobLog);
    commands->addStretch(1);
    commands->addWidget(cmdJCls);
    commands->addWidget(cmdClose);
    // The command column spans all eight rows of the details grid.
    details->addLayout(commands, 0, 3, 8, 1);
    details->setColumnStretch(1, 1);
    styleEntryFrame(Frame5);

    // Materials used.
    Frame1 = named(new QGroupBox(QStringLiteral("Materials Used"), this), QStringLiteral("Frame1"));
    Label3 = named(new QLabel(QStringLiteral("Select from Assigned Materials")), QStringLiteral("Label3"));
    chkMat = checkBox(QStringLiteral("chkMat"), QStringLiteral("Select From Materials Master List"));
    chkEmat = checkBox(QStringLiteral("chkEmat"), QStringLiteral("Select From Materials Master List"));
    txtMatNum = lineEdit(QStringLiteral("txtMatNum"));
    txtMatNum->setText(QStringLiteral("1"));
    // Wide enough for nine digits.
    txtMatNum->setMaximumWidth(txtMatNum->fontMetrics().horizontalAdvance(QStringLiteral("000000000")));
    Label5 = caption(QStringLiteral("No. of:"), txtMatNum, QStringLiteral("Label5"));
    dbcJobMat = popupCombo(QStringLiteral("dbcJobMat"), ComboEntry::ListOnly, QStringLiteral("Select an Assigned Material"));
    dbcMat = popupCombo(QStringLiteral("dbcMat"), ComboEntry::ListOnly);
    cmdAddJobMat = button(QStringLiteral("cmdAddJobMat"), QStringLiteral("Add"));
    cmdAddMat = button(QStringLiteral("cmdAddMat"), QStringLiteral("Add"));
    cmdEJmat = button(QStringLiteral("cmdEJmat"), QStringLiteral("Add"));
    cmdEmat = button(QStringLiteral("cmdEmat"), QStringLiteral("Add"));
    // Each Add button waits for materialChosen or numberChanged to enable it.
    for (QPushButton *add : {cmdAddJobMat, cmdAddMat, cmdEJmat, cmdEmat})
        add->setEnabled(false);
    cmdRemove = button(QStringLiteral("cmdRemove"), QStringLiteral("Remove"), QStringLiteral("Remove a material from the list"));
    cmdRemove->setEnabled(false);
    dbgMats = named(new QTableView, QStringLiteral("dbgMats"));
    setupGrid(dbgMats, dtaLogMat,
              {{QStringLiteral("Part No."), QStringLiteral("MaterialCode")},
               {QStringLiteral("No. Used"), QStringLiteral("Number")},
               {QStringLiteral("Description"), QStringLiteral("MaterialDesc")},
               {QStringLiteral("Date"), QStringLiteral("DateUsed"), Format::ShortDate}});
    // Column 2 is Description, so the description column takes the spare width.
    dbgMats->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(Label3);
    sourceRow->addStretch(1);
    sourceRow->addWidget(chkMat);
    sourceRow->addWidget(chkEmat);
    auto *materials = new QGridLayout(Frame1);
    materials->addLayout(sourceRow, 0, 0, 1, 5);
    materials->addWidget(Label5, 1, 0);
    materials->addWidget(txtMatNum, 1, 1);
    // One place for the two boxes and one for the four buttons.
    addTwins(materials, dbcJobMat, dbcMat, 1, 2);
    materials->addWidget(cmdAddJobMat, 1, 3);
    materials->addWidget(cmdAddMat, 1, 3);
    materials->addWidget(cmdEJmat, 1, 3);
    materials->addWidget(cmdEmat, 1, 3);
    materials->addWidget(cmdRemove, 1, 4);
    materials->addWidget(captionedGrid(dbgMats, QStringLiteral("Materials Used")), 2, 0, 1, 5);
    materials->setColumnStretch(2, 1);
    materials->setRowStretch(2, 1);
    styleEntryFrame(Frame1);
    // Underlined once the frame has given its children the plain font.
    QFont underlined = Label3->font();
    underlined.setUnderline(true);
    Label3->setFont(underlined);

    // Hidden fields holding the located project number, employee rate, task key and edited cost as
    // text.
    txtProj = lineEdit(QStringLiteral("txtProj"), {}, this);
    txtEmpRate = lineEdit(QStringLiteral("txtEmpRate"), {}, this);
    txtTaskID = lineEdit(QStringLiteral("txtTaskID"), {}, this);
    txtCost = lineEdit(QStringLiteral("txtCost"), {}, this);
    for (QLineEdit *hidden : {txtProj, txtEmpRate, txtTaskID, txtCost})
        hidden->hide();

    auto *layout = new QVBoxLayout(this);
    // The top margin leaves room for the banner, a child of the window that sits outside this
    // layout.
    layout->setContentsMargins(9, Label12->height() + 9, 9, 9);
    layout->addWidget(Frame5);
    layout->addWidget(Frame1, 1);

    // Add-mode start: the client label waits for project text, the task box for canChooseTask, and
    // the assigned materials box for project text; the master list is hidden because chkMat starts
    // unticked.
    lblClnt->hide();
    dbcTask->setEnabled(false);
    dbcJobMat->setEnabled(false);
    dbcMat->hide();
    cmdAddMat->hide();
}

void frmLEntry::connectEvents()
{
    // Opening the list refreshes it, so the choice is matched against current rows.
    connect(dbcPJob, &PopupCombo::aboutToShowPopup, this, &frmLEntry::projectListOpening);
    connect(dbcPJob, &QComboBox::editTextChanged, this, &frmLEntry::projectTextChanged);
    // Both signals lead to projectChosen, so picking the item that is already current, which
    // changes no index, still locates the project.
    connect(dbcPJob, &QComboBox::currentIndexChanged, this, &frmLEntry::projectChosen);
    connect(dbcPJob, &QComboBox::activated, this, &frmLEntry::projectChosen);
    connect(dbcPEmp, &PopupCombo::aboutToShowPopup, this, &frmLEntry::employeeListOpening);
    connect(dbcPEmp, &QComboBox::currentIndexChanged, this, &frmLEntry::employeeChosen);
    connect(dbcTask, &PopupCombo::aboutToShowPopup, this, &frmLEntry::taskListOpening);
    connect(dbcTask, &QComboBox::editTextChanged, this, &frmLEntry::taskTextChanged);
    connect(dbcTask, &QComboBox::currentIndexChanged, this, &frmLEntry::taskChosen);
    connect(dbcTask, &QComboBox::activated, this, &frmLEntry::taskChosen);
    // Hours are connected twice. applyEntryRules serves both modes, and in edit mode it checks
    // only Save. editHoursChanged acts only in edit mode.
    connect(txtPJHrs, &QLineEdit::textChanged, this, &frmLEntry::applyEntryRules);
    connect(cmdPJob, &QPushButton::clicked, this, &frmLEntry::addEntry);
    connect(cmdNewPro, &QPushButton::clicked, this, &frmLEntry::newProject);
    connect(cmdNewEmp, &QPushButton::clicked, this, &frmLEntry::newEmployee);
    connect(cmdPro, &QPushButton::clicked, this, &frmLEntry::viewProjectList);
    connect(cmdJobLog, &QPushButton::clicked, this, &frmLEntry::viewTaskLog);
    connect(cmdJCls, &QPushButton::clicked, this, &frmLEntry::closeClicked);

    // Both toggles lead to sourceToggled; only the one of the current mode is visible.
    connect(chkMat, &QCheckBox::toggled, this, &frmLEntry::sourceToggled);
    connect(dbcJobMat, &PopupCombo::aboutToShowPopup, this, &frmLEntry::assignedListOpening);
    connect(dbcMat, &PopupCombo::aboutToShowPopup, this, &frmLEntry::masterListOpening);
    connect(dbcJobMat, &QComboBox::currentIndexChanged, this, [this] { materialChosen(MaterialSource::Assigned); });
    connect(dbcMat, &QComboBox::currentIndexChanged, this, [this] { materialChosen(MaterialSource::Master); });
    connect(txtMatNum, &QLineEdit::textChanged, this, &frmLEntry::numberChanged);
    connect(cmdAddJobMat, &QPushButton::clicked, this, [this] { addMaterial(MaterialSource::Assigned); });
    connect(cmdAddMat, &QPushButton::clicked, this, [this] { addMaterial(MaterialSource::Master); });
    connect(cmdRemove, &QPushButton::clicked, this, &frmLEntry::removeMaterial);
    // Remove follows the current row of the materials grid.
    connect(dtaLogMat, &RecordSource::currentChanged, this, &frmLEntry::applyRemoveRule);

    connect(dbcPEmpE, &PopupCombo::aboutToShowPopup, this, &frmLEntry::editEmployeeListOpening);
    // In edit mode the employee can change by typing or by picking, and both recompute the cost.
    connect(dbcPEmpE, &QComboBox::editTextChanged, this, &frmLEntry::editEmployeeChanged);
    connect(dbcPEmpE, &QComboBox::currentIndexChanged, this, &frmLEntry::editEmployeeChanged);
    connect(txtPJHrs, &QLineEdit::textChanged, this, &frmLEntry::editHoursChanged);
    connect(chkEmat, &QCheckBox::toggled, this, &frmLEntry::sourceToggled);
    connect(cmdEJmat, &QPushButton::clicked, this, [this] { addMaterial(MaterialSource::Assigned); });
    connect(cmdEmat, &QPushButton::clicked, this, [this] { addMaterial(MaterialSource::Master); });
    connect(cmdSave, &QPushButton::clicked, this, &frmLEntry::saveClicked);
    connect(cmdClose, &QPushButton::clicked, this, &frmLEntry::editCloseClicked);
}

void frmLEntry::showModeControls(bool editing)
{
    // Set before any widget changes, because handlers fired by those changes check m_editing.
    m_editing = editing;
    const QList<std::pair<QWidget *, QWidget *>> twins = {
        {dbcPJob, dbcPJobE}, {dbcPEmp, dbcPEmpE}, {dbcTask, dbcJTask}, {ckbJP, ckbJPE},
        {cmdPJob, cmdSave}, {cmdJCls, cmdClose}, {chkMat, chkEmat},
    };
    // Each pair is the add control and its edit twin: exactly one of the two is visible.
    for (const auto &[add, edit] : twins) {
        add->setVisible(!editing);
        edit->setVisible(editing);
    }
    // The client label shows once a project text has been entered; its twin shows the
    // edited entry's client at once.
    lblClntE->setVisible(editing);
    if (editing)
        lblClnt->hide();
    cmdPro->setVisible(!editing);
    cmdJobLog->setVisible(!editing);
    // Of the four Add buttons only the mode's one for the shown source is shown.
    const QCheckBox *toggle = editing ? chkEmat : chkMat;
    for (QPushButton *add : {cmdAddJobMat, cmdAddMat, cmdEJmat, cmdEmat})
        add->hide();
    (editing ? cmdEJmat : cmdAddJobMat)->setVisible(!toggle->isChecked());
    (editing ? cmdEmat : cmdAddMat)->setVisible(toggle->isChecked());
}

bool frmLEntry::load()
{
    // The busy pointer shows until load returns.
    BusyPointer busy;
    placeWindow(this, kWidthTwips, kHeightTwips, 0);
    DTTask->setDate(QDate::currentDate());

    // With no database the sources get none and every handler that checks connected() returns at
    // once.
    m_db = connectWindow(this);
    if (!m_db)
        return true; // open and empty: the user may choose another file and open it again
    // All eight sources share the window's one database.
    for (RecordSource *source : {dtaEmp, dtaJob, dtaJLog, dtaLogMat, dtaJobMat, dtaMat, dtaJTask, dtaJTask2})
        source->setDatabase(m_db);
    // dtaJTask and dtaJobMat get their queries later, once a project is located, and dtaJTask2
    // gets its query only in saveEntry.
    dtaJob->setQuery(logentry::openProjectsQuery());
    dtaEmp->setQuery(logentry::employeesQuery());
    dtaLogMat->setQuery(logentry::noMaterialsQuery());
    dtaMat->setQuery(logentry::masterMaterialsQuery());
    dtaJLog->setQuery(kNewEntryQuery);
    // A read that fails is told but the window still opens; each list is read again when it is
    // opened.
    try {
        dtaJob->refresh();
        fillComboList(dbcPJob, *dtaJob, QStringLiteral("Job_Desc"));
        dtaEmp->refresh();
        fillComboList(dbcPEmp, *dtaEmp, QStringLiteral("Emp_Name"));
        dtaLogMat->refresh();
    } catch (const DbError &e) {
        tell(e);
    }
    return true;
}

// --- Project, employee and task ---------------------------------------------------------

void frmLEntry::projectListOpening()
{
    if (!connected())
        return;
    try {
        dtaJob->refresh();
        fillComboList(dbcPJob, *dtaJob, QStringLiteral("Job_Desc"));
    } catch (const DbError &e) {
        tell(e);
        return;
    }
    // The current text is matched against the fresh rows before the empty-list message is shown.
    locateProject();
    if (dtaJob->rowCount() == 0)
        DialogService::instance().message(this, DialogService::Icon::Information, kNoData, kNoDataTitle);
}

void frmLEntry::projectTextChanged()
{
    // Each change to the project text resets the date to today and enables the assigned materials
    // box, even when the text names no project.
    DTTask->setDate(QDate::currentDate());
    locateProject();
    applyEntryRules();
    dbcJobMat->setEnabled(true);
    lblClnt->show();
}

void frmLEntry::projectChosen()
{
    locateProject();
}

void frmLEntry::locateProject()
{
    // m_project.jobId is the key, so among projects with the same name the one already located
    // stays located.
    const int row = rowNamed(*dtaJob, QStringLiteral("Job_Desc"), dbcPJob->currentText(), chosenRow(dbcPJob),
                             QStringLiteral("Job_ID"), m_project.jobId);
    // With no match the source's current row is left as it was, but setProject(-1) clears
    // m_project.
    if (row >= 0)
        dtaJob->setCurrentRow(row);
    setProject(row);
}

void frmLEntry::setProject(int row)
{
    Project located;
    if (row >= 0) {
        located.jobId = dtaJob->value(QStringLiteral("Job_ID")).toLongLong();
        const QVariant number = dtaJob->value(QStringLiteral("Job_Num"));
        // Example: Job_ID 12 with Job_Num null gives number 12; Job_Num 3050 gives 3050. The
        // number selects tasks and materials, while jobId is what the Job table is updated by.
        located.number = number.isNull() ? located.jobId : number.toLongLong();
        located.name = dtaJob->value(QStringLiteral("Job_Desc")).toString();
        located.client = dtaJob->value(QStringLiteral("Client")).toString();
    }
    // Locating the same project again does not read its tasks and materials again.
    const bool changed = located.jobId != m_project.jobId;
    m_project = located;
    txtProj->setText(located.jobId != 0 ? QString::number(located.number) : QString());
    lblClnt->setText(located.client);
    if (changed) {
        readTasks();
        readAssignedMaterials();
    }
    // Text that names no project takes the line away, also the one left by the last Add.
    if (changed || located.jobId == 0)
        showBudget(located.jobId, located.number);
}

void frmLEntry::showBudget(qint64 jobId, qint64 number)
{
    std::optional<logentry::Budget> budget;
    if (jobId != 0 && connected()) {
        try {
            // A read that fails is told, and the line is then hidden.
            budget = logentry::readBudget(*m_db, jobId, number);
        } catch (const DbError &e) {
            tell(e);
        }
    }
    lblBudget->setVisible(budget.has_value());
    if (!budget) {
        lblBudget->clear();
        return;
    }
    lblBudget->setText(logentry::budgetText(*budget));
    // The palette is taken from the parent each time, so Normal also drops an amber or red left by
    // an earlier project.
    QPalette palette = lblBudget->parentWidget()->palette();
    switch (logentry::budgetLevel(*budget)) {
    case logentry::BudgetLevel::Normal:
        break;
    case logentry::BudgetLevel::Near:
        palette.setColor(QPalette::WindowText, kAmber);
        break;
    case logentry::BudgetLevel::Over:
        palette.setColor(QPalette::WindowText, kRed);
        break;
    }
    lblBudget->setPalette(palette);
}

void frmLEntry::employeeListOpening()
{
    if (!connected())
        return;
    try {
        dtaEmp->refresh();
        fillComboList(dbcPEmp, *dtaEmp, QStringLiteral("Emp_Name"));
    } catch (const DbError &e) {
        tell(e);
        return;
    }
    employeeChosen(dbcPEmp->currentIndex());
    if (dtaEmp->rowCount() == 0)
        DialogService::instance().message(this, DialogService::Icon::Information, kNoData, kNoDataTitle);
}

void frmLEntry::employeeChosen(int index)
{
    // The list is filled from dtaEmp's rows in order, so the index is the row.
    m_employee.clear();
    // Reset first, so any mismatch leaves no employee and no rate, and addEntry then refuses.
    m_rate.reset();
    // The name check rejects an index that no longer points at the named row, for example after
    // the list was refilled.
    if (index >= 0 && index < dtaEmp->rowCount()
        && dtaEmp->value(index, dtaEmp->columnIndex(QStringLiteral("Emp_Name"))).toString() == dbcPEmp->currentText()) {
        dtaEmp->setCurrentRow(index);
        m_employee = dbcPEmp->currentText();
        const QVariant rate = dtaEmp->value(QStringLiteral("Emp_Rate"));
        // A null rate leaves m_rate empty; addEntry refuses to add an entry without a rate.
        if (!rate.isNull())
            m_rate = rate.value<Money>();
    }
    txtEmpRate->setText(m_rate ? m_rate->toPlainText() : QString());
    applyEntryRules();
}

void frmLEntry::taskListOpening()
{
    // Rules first, then the list for the located project; readTasks ends by locating the task
    // again.
    applyEntryRules();
    readTasks();
}

void frmLEntry::taskTextChanged()
{
    locateTask();
    applyEntryRules();
}

void frmLEntry::taskChosen()
{
    locateTask();
}

void frmLEntry::readTasks()
{
    // Before a project is located the list is empty.
    m_tasksOf = -1;
    // With no project, openTasksQuery(0) is set and m_tasksOf stays -1, so the box is cleared
    // rather than filled.
    dtaJTask->setQuery(logentry::openTasksQuery(m_project.jobId != 0 ? m_project.number : 0));
    try {
        if (connected()) {
            dtaJTask->refresh();
            // m_tasksOf records which project number the task rows belong to; locateTask matches
            // only when it equals the located project's number.
            if (m_project.jobId != 0)
                m_tasksOf = m_project.number;
        }
    } catch (const DbError &) {
        // The task box then names no task until its list is read again.
    }
    // The typed text is put back after clearing, with signals blocked so taskTextChanged does not
    // run midway.
    if (m_tasksOf < 0) {
        const QString text = dbcTask->currentText();
        const QSignalBlocker blocker(dbcTask);
        dbcTask->clear();
        dbcTask->setEditText(text);
    } else {
        fillComboList(dbcTask, *dtaJTask, QStringLiteral("Task"));
    }
    locateTask();
}

void frmLEntry::locateTask()
{
    int row = -1;
    // m_taskId is the key, so a task already located stays located among namesakes.
    if (m_project.jobId != 0 && m_tasksOf == m_project.number)
        row = rowNamed(*dtaJTask, QStringLiteral("Task"), dbcTask->currentText(), chosenRow(dbcTask),
                       QStringLiteral("Task_ID"), m_taskId);
    if (row >= 0)
        dtaJTask->setCurrentRow(row);
    m_taskId = row >= 0 ? dtaJTask->value(QStringLiteral("Task_ID")).toLongLong() : 0;
    m_task = row >= 0 ? dtaJTask->value(QStringLiteral("Task")).toString() : QString();
    // txtTaskID is cleared whenever no task is located.
    txtTaskID->setText(m_taskId != 0 ? QString::number(m_taskId) : QString());
}

void frmLEntry::applyEntryRules()
{
    // In edit mode only the Save rule applies; the Add and task-box rules are for add mode.
    if (m_editing) {
        applySaveRule();
        return;
    }
    const QString project = dbcPJob->currentText();
    const QString employee = dbcPEmp->currentText();
    cmdPJob->setEnabled(logentry::canAddEntry(project, employee, dbcTask->currentText(), txtPJHrs->text()));
    dbcTask->setEnabled(logentry::canChooseTask(project, employee));
}

// --- Saving an entry --------------------------------------------------------------------

bool frmLEntry::addEntry()
{
    // The checks run in order: project, employee, rate, task. Each refusal names what is missing
    // and leaves every field as it was.
    if (!connected())
        return false;
    const QString projectText = dbcPJob->currentText();
    const QString taskText = dbcTask->currentText();
    if (m_project.jobId == 0) {
        refuse(QStringLiteral("The project \"%1\" is not among the open projects. Choose the project from the list.")
                   .arg(projectText));
        return false;
    }
    if (m_employee.isEmpty()) {
        refuse(QStringLiteral("Choose the employee from the list."));
        return false;
    }
    if (!m_rate) {
        refuse(QStringLiteral("The hourly rate of %1 is not set, so the cost of this entry cannot be worked out. "
                              "Enter the rate in the Employees window (Maintain > Employees), then add the entry again.")
                   .arg(m_employee));
        return false;
    }
    if (m_taskId == 0) {
        refuse(QStringLiteral("The task \"%1\" is not among the open tasks of the project \"%2\". "
                              "Choose the task from the list.")
                   .arg(taskText, m_project.name));
        return false;
    }
    logentry::EntryInput input;
    input.project = m_project.number;
    input.projectName = m_project.name;
    input.client = m_project.client;
    input.employee = m_employee;
    input.rate = *m_rate;
    input.task = m_task;
    input.date = DTTask->date();
    input.hours = txtPJHrs->text();
    input.note = txtNote->text();
    input.completesProject = ckbJP->isChecked();
    try {
        // entryRow builds the log row from the input; saveEntry writes it in one transaction.
        saveEntry(logentry::entryRow(input));
    } catch (const DbError &e) {
        // Nothing was written: the window keeps the entry and its pending materials.
        tell(e);
        return false;
    }
    // Copied first, because the reset clears the project box, and locateProject then empties
    // m_project.
    const Project logged = m_project;
    // The project box is empty again; the line shows where the entry just added leaves its project.
    if (resetForNextEntry())
        showBudget(logged.jobId, logged.number);
    return true;
}

void frmLEntry::saveEntry(const QVariantMap &row)
{
    // The Transaction is made before the guards, so the guards are destroyed first and cancel a
    // half-written row before the transaction unwinds.
    Transaction transaction(*m_db);
    PendingRow entry(*dtaJLog);
    PendingRow task(*dtaJTask2);

    // Refreshing the zero-key query keeps dtaJLog small before addNew.
    dtaJLog->setQuery(kNewEntryQuery);
    dtaJLog->refresh();
    dtaJLog->addNew();
    // The new row's key, read right after addNew. It is what the pending materials are moved onto.
    const qint64 entryKey = dtaJLog->value(QStringLiteral("Task_ID")).toLongLong();
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        dtaJLog->setValue(it.key(), it.value());
    dtaJLog->update();

    // execute returns the number of rows changed; 0 means no project has this Job_ID, and nothing
    // is committed.
    if (ckbJP->isChecked()
        && m_db->execute(QStringLiteral("UPDATE Job SET Job_Complete = True WHERE Job_ID = %1").arg(m_project.jobId)) == 0)
        changedByAnotherUser(QStringLiteral("The project is no longer there."));

    // Rows added for another project stay pending for an entry of that project. Fewer rows
    // than the list shows means another user's program took some away: the entry is not
    // stored without the materials the user sees.
    if (m_provisional != 0
        && m_db->execute(QStringLiteral("UPDATE Job_Log_Mat SET Task_ID = %1 WHERE Task_ID = %2 AND Job_ID = %3")
                             .arg(entryKey)
                             .arg(m_provisional)
                             .arg(m_project.number))
            < pendingShown())
        changedByAnotherUser(QStringLiteral("Materials used for the entry are no longer there."));

    // A task reported meanwhile by another user, or taken off its project, is not reported twice.
    dtaJTask2->setQuery(QStringLiteral("SELECT * FROM Job_Task WHERE Task_ID = %1").arg(m_taskId));
    // The task must still exist, still be open and still belong to the project number; otherwise
    // the whole save fails.
    dtaJTask2->refresh();
    if (!dtaJTask2->hasCurrent() || dtaJTask2->value(QStringLiteral("Task_Completed")).toLongLong() != 0
        || dtaJTask2->value(QStringLiteral("Job_ID")).toLongLong() != m_project.number)
        changedByAnotherUser(QStringLiteral("The task is no longer open."));
    // The log row, the project's completion, the materials and the task all change together or not
    // at all.
    dtaJTask2->edit();
    dtaJTask2->setValue(QStringLiteral("Task_Completed"), 1);
    dtaJTask2->update();

    // Any throw before this line leaves nothing committed.
    transaction.commit();
}

int frmLEntry::pendingShown() const
{
    // Counts only the grid rows that hold the provisional number and the located project's number;
    // rows of other projects in the grid are not counted.
    const int task = dtaLogMat->columnIndex(QStringLiteral("Task_ID"));
    const int project = dtaLogMat->columnIndex(QStringLiteral("Job_ID"));
    int shown = 0;
    for (int r = 0; r < dtaLogMat->rowCount(); ++r)
        if (dtaLogMat->value(r, task).toLongLong() == m_provisional
            && dtaLogMat->value(r, project).toLongLong() == m_project.number)
            ++shown;
    return shown;
}

bool frmLEntry::resetForNextEntry()
{
    // Clearing the boxes fires their change handlers, so the project and task are located as empty
    // afterwards.
    lblClnt->clear();
    dbcPJob->setCurrentIndex(-1);
    dbcPJob->setEditText(QString());
    dbcTask->setCurrentIndex(-1);
    dbcTask->setEditText(QString());
    txtPJHrs->clear();
    txtNote->clear();
    ckbJP->setChecked(false);
    dbcPJob->setFocus();
    dbcMat->setCurrentIndex(-1);
    txtMatNum->setText(QStringLiteral("1"));
    // The grid shows no materials for the next entry; m_provisional is kept for later pending
    // rows.
    dtaLogMat->setQuery(logentry::noMaterialsQuery());
    bool shown = true;
    try {
        // A project just completed drops out of the list.
        dtaJob->refresh();
        fillComboList(dbcPJob, *dtaJob, QStringLiteral("Job_Desc"));
        dtaLogMat->refresh();
    } catch (const DbError &e) {
        // The entry is already committed, so the warning says it was stored but cannot be shown;
        // it does not ask the user to add it again.
        DialogService::instance().message(this, DialogService::Icon::Warning,
                                          tasklog::storedButNotShownText(QStringLiteral("The entry was saved"), e),
                                          windowTitle());
        shown = false;
    }
    // Matches the now empty project text, which clears m_project and hides the budget line.
    locateProject();
    return shown;
}

// --- Editing a logged entry -------------------------------------------------------------

bool frmLEntry::editEntry(qint64 entryKey, qint64 projectNumber, const QString &task)
{
    if (!connected())
        return false;
    // Edit on the entry being edited brings it forward with what was typed.
    if (m_editing && entryKey == m_entryKey && editChanged()) {
        WindowRegistry::instance().showNormal(this);
        return true;
    }
    // Everything is read before the window changes, and the edited entry's project apart
    // from the list of open projects: a read that fails leaves the window as it was.
    QVariantMap stored;
    Project project;
    try {
        dtaJLog->setQuery(logentry::entryQuery(entryKey));
        dtaJLog->refresh();
        if (!dtaJLog->hasCurrent()) {
            refuse(QStringLiteral("The entry is no longer in the log: another user may have deleted it."));
            return false;
        }
        stored = currentRow(*dtaJLog);
        // The entry keeps its project; its client is the project's, as long as the project is there.
        project.jobId = projectNumber;
        project.number = projectNumber;
        project.name = stored.value(QStringLiteral("Job")).toString();
        project.client = stored.value(QStringLiteral("Client")).toString();
        const ResultSet projects = m_db->query(logentry::entryProjectQuery(projectNumber));
        // Several rows may come back for one number; the row whose name equals the entry's stored
        // project name wins, and the first row otherwise.
        int row = projects.rows.isEmpty() ? -1 : 0;
        for (int r = 0; r < projects.rows.size(); ++r)
            if (projects.value(r, QStringLiteral("Job_Desc")).toString() == project.name) {
                row = r;
                break;
            }
        if (row >= 0) {
            project.jobId = projects.value(row, QStringLiteral("Job_ID")).toLongLong();
            project.client = projects.value(row, QStringLiteral("Client")).toString();
        }
        // Read inside the try, so a failing employee read also leaves the window as it was.
        dtaEmp->refresh();
    } catch (const DbError &e) {
        tell(e);
        return false;
    }
    // Asked only after every read succeeded. Keep, or a save or add that fails, leaves the window
    // on what it held.
    if (!settleUnsavedWork())
        return false;

    // Filled while m_editing may still be false, so editEmployeeChanged ignores the signals this
    // fires.
    fillComboList(dbcPEmpE, *dtaEmp, QStringLiteral("Emp_Name"));
    m_entryKey = entryKey;
    m_stored = stored;
    m_editSaved = false;
    m_project = project;
    txtProj->setText(QString::number(project.number));
    showBudget(project.jobId, project.number);

    // Unticked before the mode switch, so showModeControls shows the assigned-materials Add
    // button.
    chkMat->setChecked(false);
    showModeControls(true);
    setWindowTitle(QStringLiteral("Project Task Log Edit"));
    Label12->setText(QStringLiteral("PROJECT  TASK  LOG   EDIT"));
    {
        // Blocked, so filling the disabled task box fires no handler.
        const QSignalBlocker blocker(dbcJTask);
        dbcJTask->setEditText(task);
    }
    showStoredEntry();
    // An edited entry keeps its project and task; only the employee, date, hours, note and
    // completion can change.
    dbcPJobE->setEnabled(false);
    dbcJTask->setEnabled(false);
    dbcJobMat->setEnabled(true);
    readAssignedMaterials();
    showEntryMaterials();

    WindowRegistry::instance().showNormal(this);
    dbcPEmpE->setFocus();
    // Save starts enabled only when the stored employee, project and hours are all non-empty.
    applySaveRule();
    return true;
}

bool frmLEntry::holdsEntryBeingAdded()
{
    // Any typed field or the ticked box counts as an entry being added.
    if (!dbcPJob->currentText().isEmpty() || !dbcTask->currentText().isEmpty() || !txtPJHrs->text().isEmpty()
        || !txtNote->text().isEmpty() || ckbJP->isChecked())
        return true;
    if (m_provisional == 0)
        return false;
    try {
        // Counts pending rows in the table for every project, not only the rows shown in the grid.
        return m_db->query(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = %1").arg(m_provisional))
                   .value(0, QStringLiteral("N"))
                   .toLongLong()
            > 0;
    } catch (const DbError &) {
        return true; // rows that cannot be counted may be there
    }
}

bool frmLEntry::editChanged() const
{
    // Project and task are not compared, because they cannot change while editing. Hours are
    // compared as the field shows them.
    return dbcPEmpE->currentText() != m_stored.value(QStringLiteral("Employee")).toString()
        || DTTask->date() != m_stored.value(QStringLiteral("S_Date")).toDate()
        || txtPJHrs->text() != plainText(m_stored.value(QStringLiteral("Hours")), Kind::Number)
        || txtNote->text() != m_stored.value(QStringLiteral("Notes")).toString()
        || ckbJPE->isChecked() != (m_stored.value(QStringLiteral("Job_Complete")).toLongLong() != 0);
}

// True when the window may take another entry: nothing unsaved, or the user chose Save and it
// succeeded, or chose Discard.
bool frmLEntry::settleUnsavedWork()
{
    if (m_editing) {
        if (!editChanged())
            return true;
        switch (askAboutUnsavedWork(this,
                                    QStringLiteral("The changes to the entry \"%1\" have not been saved. Do you want "
                                                   "to save them before another entry is opened for editing?")
                                        .arg(dbcJTask->currentText()),
                                    windowTitle())) {
        case UnsavedWork::Save:
            // A failing save returns false, so the next entry is not opened over the typed values.
            return saveEditedEntry();
        case UnsavedWork::Discard:
            return true; // the next entry's values take the fields
        case UnsavedWork::Keep:
            return false;
        }
        // Reached only for a value outside the three cases, and then the window keeps what it
        // holds.
        return false;
    }
    if (!holdsEntryBeingAdded())
        return true;
    switch (askAboutUnsavedWork(this,
                                QStringLiteral("This window holds an entry that has not been added to the log, with "
                                               "the materials used for it. Do you want to add it before another entry "
                                               "is opened for editing?"),
                                windowTitle())) {
    case UnsavedWork::Save:
        // addEntry refuses or fails with a message and returns false, which keeps the window as it
        // was.
        return addEntry();
    case UnsavedWork::Discard:
        try {
            // Discard deletes the pending material rows from the table; a delete that fails is
            // told and the window is kept.
            deletePendingMaterials();
        } catch (const DbError &e) {
            tell(e);
            return false;
        }
        return true;
    case UnsavedWork::Keep:
        return false;
    }
    return false;
}

void frmLEntry::showStoredEntry()
{
    // Blocked, so showing the stored values neither marks the cost as changed nor reruns the Save
    // rule.
    const QSignalBlocker employee(dbcPEmpE);
    const QSignalBlocker hours(txtPJHrs);
    const QSignalBlocker project(dbcPJobE);
    dbcPJobE->setEditText(m_stored.value(QStringLiteral("Job")).toString());
    lblClntE->setText(m_project.client);
    // Index -1 first, so chosenRow gives -1 and locateEditEmployee matches the stored name by text
    // alone.
    dbcPEmpE->setCurrentIndex(-1);
    dbcPEmpE->setEditText(m_stored.value(QStringLiteral("Employee")).toString());
    DTTask->setDate(m_stored.value(QStringLiteral("S_Date")).toDate());
    txtPJHrs->setText(plainText(m_stored.value(QStringLiteral("Hours")), Kind::Number));
    txtNote->setText(m_stored.value(QStringLiteral("Notes")).toString());
    ckbJPE->setChecked(m_stored.value(QStringLiteral("Job_Complete")).toLongLong() != 0);
    m_cost = m_stored.value(QStringLiteral("Est_JobCost")).value<Money>();
    txtCost->setText(costText(m_cost));
    // Saving then keeps the stored cost unless the employee or the hours change.
    m_costChanged = false;
    locateEditEmployee();
}

void frmLEntry::editEmployeeListOpening()
{
    if (!connected())
        return;
    try {
        dtaEmp->refresh();
        fillComboList(dbcPEmpE, *dtaEmp, QStringLiteral("Emp_Name"));
    } catch (const DbError &e) {
        tell(e);
        return;
    }
    if (dtaEmp->rowCount() == 0)
        DialogService::instance().message(this, DialogService::Icon::Information, kNoData, kNoDataTitle);
}

void frmLEntry::editEmployeeChanged()
{
    // The edit-mode employee box also fires signals while it is filled in add mode; those must not
    // mark the cost as changed.
    if (!m_editing)
        return;
    locateEditEmployee();
    // Marked even when no rate is found, so saveEditedEntry then refuses instead of keeping a cost
    // for the old employee.
    m_costChanged = true;
    recomputeCost();
    applySaveRule();
}

void frmLEntry::editHoursChanged()
{
    if (!m_editing)
        return;
    m_costChanged = true;
    recomputeCost();
}

void frmLEntry::locateEditEmployee()
{
    // No key column: among employees with the same name, the picked row or the first match by
    // spelling is used.
    const int row = rowNamed(*dtaEmp, QStringLiteral("Emp_Name"), dbcPEmpE->currentText(), chosenRow(dbcPEmpE), {}, 0);
    m_employee.clear();
    m_rate.reset();
    if (row >= 0) {
        dtaEmp->setCurrentRow(row);
        m_employee = dtaEmp->value(QStringLiteral("Emp_Name")).toString();
        const QVariant rate = dtaEmp->value(QStringLiteral("Emp_Rate"));
        if (!rate.isNull())
            m_rate = rate.value<Money>();
    }
    txtEmpRate->setText(m_rate ? m_rate->toPlainText() : QString());
}

void frmLEntry::recomputeCost()
{
    // Without a rate, or with hours that are no number, the field keeps what it had.
    if (!m_rate)
        return;
    // editedCost gives nothing for hours that are not a number, and then the field keeps its last
    // cost.
    if (const auto cost = logentry::editedCost(txtPJHrs->text(), *m_rate)) {
        m_cost = *cost;
        txtCost->setText(costText(m_cost));
    }
}

void frmLEntry::applySaveRule()
{
    // Only non-empty text is required here; whether the employee is listed and has a rate is
    // checked when saving.
    cmdSave->setEnabled(!dbcPEmpE->currentText().isEmpty() && !dbcPJobE->currentText().isEmpty()
                        && !txtPJHrs->text().isEmpty());
}

void frmLEntry::showEntryMaterials()
{
    // Shows only the edited entry's own material rows.
    dtaLogMat->setQuery(logentry::entryMaterialsQuery(m_entryKey));
    try {
        dtaLogMat->refresh();
    } catch (const DbError &e) {
        tell(e);
    }
}

void frmLEntry::saveClicked()
{
    if (!saveEditedEntry())
        return;
    // Set before closing, so closeEvent reopens the log with the saved message.
    m_editSaved = true;
    WindowRegistry::close(this);
}

bool frmLEntry::saveEditedEntry()
{
    if (!connected())
        return false;
    const QString employee = dbcPEmpE->currentText();
    // A listed employee and a rate are needed only when the cost is to be worked out again; an
    // unchanged stored name may no longer be listed.
    if (m_costChanged && m_employee.isEmpty()) {
        refuse(QStringLiteral("The employee \"%1\" is not in the list of employees, so the cost of this entry cannot "
                              "be worked out. Choose the employee from the list.")
                   .arg(employee));
        return false;
    }
    if (m_costChanged && !m_rate) {
        refuse(QStringLiteral("The hourly rate of %1 is not set, so the cost of this entry cannot be worked out. "
                              "Enter the rate in the Employees window (Maintain > Employees), then save the entry "
                              "again.")
                   .arg(employee));
        return false;
    }
    logentry::EditInput input;
    // Uses the listed name when one was located, and the typed text otherwise.
    input.employee = m_employee.isEmpty() ? employee : m_employee;
    input.projectName = dbcPJobE->currentText();
    input.client = m_project.client;
    input.task = dbcJTask->currentText();
    input.date = DTTask->date();
    input.hours = txtPJHrs->text();
    input.note = txtNote->text();
    input.completesProject = ckbJPE->isChecked();
    // editedEntryRow chooses between the stored cost and one worked out from the rate, using
    // `recompute`.
    input.storedCost = m_stored.value(QStringLiteral("Est_JobCost")).value<Money>();
    input.recompute = m_costChanged;
    // Money() is used only when no rate is known, which the checks above allow only when the cost
    // is not recomputed.
    input.rate = m_rate.value_or(Money());
    try {
        saveEdit(logentry::editedEntryRow(input), input.completesProject);
    } catch (const DbError &e) {
        // Nothing was written; the window stays in edit mode with what was typed.
        tell(e);
        return false;
    }
    // What is saved is what the fields hold from now on.
    m_stored = currentRow(*dtaJLog);
    return true;
}

void frmLEntry::saveEdit(const QVariantMap &row, bool completesProject)
{
    // The same order as saveEntry: the guard cancels an unsaved edit before the transaction
    // unwinds.
    Transaction transaction(*m_db);
    PendingRow entry(*dtaJLog);
    dtaJLog->setQuery(logentry::entryQuery(m_entryKey));
    dtaJLog->refresh();
    // An entry deleted meanwhile fails the whole save, and nothing is written.
    if (!dtaJLog->hasCurrent())
        changedByAnotherUser(QStringLiteral("The entry is no longer in the log."));
    // A project deleted meanwhile has no completion to set; the entry is still saved.
    m_db->execute(QStringLiteral("UPDATE Job SET Job_Complete = %1 WHERE Job_ID = %2")
                      .arg(completesProject ? QStringLiteral("True") : QStringLiteral("False"))
                      .arg(m_project.jobId));
    // Only the entry's columns listed in `row` are overwritten.
    dtaJLog->edit();
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        dtaJLog->setValue(it.key(), it.value());
    dtaJLog->update();
    transaction.commit();
}

void frmLEntry::editCloseClicked()
{
    // The fields go back to the stored values and nothing is written; closeEvent then reopens the
    // log without the saved message.
    showStoredEntry();
    WindowRegistry::close(this);
}

// --- Materials used ---------------------------------------------------------------------

void frmLEntry::sourceToggled(bool master)
{
    // The Add buttons of the current mode; the other mode's pair stays hidden.
    QPushButton *assignedAdd = m_editing ? cmdEJmat : cmdAddJobMat;
    QPushButton *masterAdd = m_editing ? cmdEmat : cmdAddMat;
    dbcJobMat->setVisible(!master);
    dbcMat->setVisible(master);
    assignedAdd->setVisible(!master);
    masterAdd->setVisible(master);
    (master ? masterAdd : assignedAdd)->setEnabled(false);
    if (master) {
        dbcMat->setCurrentIndex(-1);
        Label3->setText(QStringLiteral("Select from the Materials Master List"));
        readMasterMaterials();
    } else {
        dbcJobMat->setCurrentIndex(-1);
        Label3->setText(QStringLiteral("Select From Assigned Materials"));
        readAssignedMaterials();
    }
}

void frmLEntry::readAssignedMaterials()
{
    // Like m_tasksOf: -1 until the assigned list of the located project has been read.
    m_assignedOf = -1;
    dtaJobMat->setQuery(logentry::assignedMaterialsQuery(m_project.jobId != 0 ? m_project.number : 0));
    try {
        if (connected() && m_project.jobId != 0) {
            dtaJobMat->refresh();
            m_assignedOf = m_project.number;
        }
    } catch (const DbError &) {
        // The list is read again at the next click.
    }
    // A list that is not read is cleared, so no material of another project stays selectable.
    if (m_assignedOf < 0)
        dbcJobMat->clear();
    else
        fillComboList(dbcJobMat, *dtaJobMat, QStringLiteral("MaterialDesc"));
}

void frmLEntry::readMasterMaterials()
{
    try {
        if (connected()) {
            // Every master material, whatever the project; failures leave the box as it was.
            dtaMat->refresh();
            fillComboList(dbcMat, *dtaMat, QStringLiteral("Material"));
        }
    } catch (const DbError &) {
        // As for the assigned list.
    }
}

void frmLEntry::assignedListOpening()
{
    readAssignedMaterials();
}

void frmLEntry::masterListOpening()
{
    readMasterMaterials();
}

void frmLEntry::materialChosen(MaterialSource source)
{
    // Both modes' buttons of the source follow; only the mode's own is shown.
    if (source == MaterialSource::Assigned) {
        const bool usable = logentry::canAddMaterial(dbcJobMat->currentText(), txtMatNum->text());
        cmdAddJobMat->setEnabled(usable);
        cmdEJmat->setEnabled(usable);
    } else {
        const bool usable = logentry::canAddMaterial(dbcMat->currentText(), txtMatNum->text());
        cmdAddMat->setEnabled(usable);
        cmdEmat->setEnabled(usable);
    }
}

void frmLEntry::numberChanged()
{
    // Only the box that is shown decides: a material left in the hidden box is not a choice.
    const bool master = (m_editing ? chkEmat : chkMat)->isChecked();
    const QString material = (master ? dbcMat : dbcJobMat)->currentText();
    QPushButton *assignedAdd = m_editing ? cmdEJmat : cmdAddJobMat;
    QPushButton *masterAdd = m_editing ? cmdEmat : cmdAddMat;
    const bool usable = logentry::canAddMaterial(material, txtMatNum->text());
    assignedAdd->setEnabled(!master && usable);
    masterAdd->setEnabled(master && usable);
}

qint64 frmLEntry::ensureProvisionalNumber()
{
    // Reserved by the first material added in add mode; once reserved, later calls return the same
    // number.
    if (m_provisional == 0)
        m_provisional = m_db->reserveProvisionalNumber();
    return m_provisional;
}

void frmLEntry::addMaterial(MaterialSource source)
{
    if (!connected())
        return;
    const bool assigned = source == MaterialSource::Assigned;
    QComboBox *box = assigned ? dbcJobMat : dbcMat;
    // The Add button that was clicked, disabled again after a successful add.
    QPushButton *used = m_editing ? (assigned ? cmdEJmat : cmdEmat) : (assigned ? cmdAddJobMat : cmdAddMat);
    const QString chosen = box->currentText();
    // Needed in both modes; editEntry sets m_project for an edited entry.
    if (m_project.jobId == 0) {
        refuse(QStringLiteral("Choose the project from the list before adding the materials used for it."));
        return;
    }
    try {
        // The price is read as it is now: the list may be older than the table.
        RecordSource *from = assigned ? dtaJobMat : dtaMat;
        // The query is set again for the located project, because the list may have been read for
        // an earlier one.
        if (assigned)
            dtaJobMat->setQuery(logentry::assignedMaterialsQuery(m_project.number));
        const QString description = logentry::sourceColumns(source).description;
        // The picked index is read before the refresh, and rowNamed checks it against the fresh
        // rows.
        const int picked = chosenRow(box);
        from->refresh();
        const int row = rowNamed(*from, description, chosen, picked, {}, 0);
        // The box is refilled from the fresh rows, so the user picks from what is there now.
        if (row < 0) {
            refuse(QStringLiteral("The material \"%1\" is no longer in the list. Choose it again.").arg(chosen));
            fillComboList(box, *from, description);
            return;
        }
        from->setCurrentRow(row);
        logentry::MaterialInput input;
        input.source = source;
        input.sourceRow = currentRow(*from);
        input.number = txtMatNum->text();
        input.dateUsed = DTTask->date();
        input.project = m_project.number;
        const QVariantMap values = logentry::materialRow(input);
        // An edited entry takes its materials at once.
        const qint64 owner = m_editing ? m_entryKey : ensureProvisionalNumber();
        dtaLogMat->addNew();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            dtaLogMat->setValue(it.key(), it.value());
        // Set after the built values, so the owner key always wins over any Task_ID among them.
        dtaLogMat->setValue(QStringLiteral("Task_ID"), owner);
        dtaLogMat->update();
    } catch (const DbError &e) {
        // Drops an unsaved new row, so dtaLogMat does not stay writing after the failure.
        dtaLogMat->cancelUpdate();
        tell(e);
        return;
    }
    // In add mode the grid shows the day's rows for the project, including the pending ones.
    if (m_editing)
        showEntryMaterials();
    else
        showMaterialsOfTheDay(m_project.number);
    // Ready for the next material: no choice, one of it and a disabled Add.
    box->setCurrentIndex(-1);
    txtMatNum->setText(QStringLiteral("1"));
    used->setEnabled(false);
}

void frmLEntry::showMaterialsOfTheDay(qint64 project)
{
    // Selects by the task date, the project number and the provisional number.
    dtaLogMat->setQuery(logentry::materialsUsedQuery(DTTask->date(), project, m_provisional));
    try {
        dtaLogMat->refresh();
    } catch (const DbError &e) {
        tell(e);
    }
}

void frmLEntry::removeMaterial()
{
    // Nothing is deleted unless the user answers Yes.
    if (DialogService::instance().message(this, DialogService::Icon::Question,
                                          QStringLiteral("Are you sure you want to remove this Material?"),
                                          QStringLiteral("Delete Confirmation"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The list stays on the project it showed, whatever the project box holds now.
    const qint64 project = dtaLogMat->value(QStringLiteral("Job_ID")).toLongLong();
    try {
        // Deletes the grid's current row from the table at once, in both modes.
        dtaLogMat->deleteCurrent();
    } catch (const DbError &e) {
        tell(e);
        // Only a row another user took away leaves a list worth reading again.
        if (e.code() != DbError::Code::Conflict)
            return;
    }
    // An edited entry's list stays on its own rows: the rows of the day would mix in other
    // entries' materials, which a further Remove could take away.
    if (m_editing)
        showEntryMaterials();
    else
        showMaterialsOfTheDay(project);
}

void frmLEntry::applyRemoveRule()
{
    // The rule looks only at the current row's description, so Remove follows the selection in the
    // grid.
    cmdRemove->setEnabled(logentry::canRemoveMaterial(dtaLogMat->value(QStringLiteral("MaterialDesc"))));
}

// --- Other windows and closing ----------------------------------------------------------

void frmLEntry::newProject()
{
    openIgnoringFailure<frmJobCard>();
}

void frmLEntry::newEmployee()
{
    openIgnoringFailure<frmEmp>();
}

void frmLEntry::viewProjectList()
{
    // The project list's own showList decides how it is opened.
    frmJobList::showList();
}

void frmLEntry::viewTaskLog()
{
    try {
        // Failures while opening the log are dropped without a message, as for the New buttons.
        WindowRegistry::instance().open<frmJLog>(false);
    } catch (const std::exception &) {
    }
}

void frmLEntry::closeClicked()
{
    WindowRegistry::close(this);
}

void frmLEntry::closeEvent(QCloseEvent *event)
{
    // Pending rows that were never moved onto an entry are deleted on any close; a delete that
    // fails is ignored.
    dropPendingMaterials();
    QWidget::closeEvent(event);
    // Fields not saved are dropped with the window, whichever way it closes; the log the
    // edit started from comes back with every entry.
    if (m_editing)
        frmJLog::openAfresh(m_editSaved ? QStringLiteral("The changes to the entry were saved") : QString());
}

void frmLEntry::deletePendingMaterials()
{
    // Lets a DbError through; settleUnsavedWork tells it, while dropPendingMaterials ignores it.
    if (connected() && m_provisional != 0)
        m_db->execute(QStringLiteral("Delete FROM Job_Log_Mat WHERE Task_ID = %1").arg(m_provisional));
}

void frmLEntry::dropPendingMaterials()
{
    try {
        deletePendingMaterials();
    } catch (const DbError &) {
        // Left behind, the rows keep a number no later window is given.
    }
}

// --- Failures ---------------------------------------------------------------------------

void frmLEntry::refuse(const QString &text)
{
    // Every refusal is a critical message box with the window's title.
    DialogService::instance().message(this, DialogService::Icon::Critical, text, windowTitle());
}

void frmLEntry::tell(const DbError &error)
{
    // The window's title frames each database failure message.
    showFailure(this, error, windowTitle());
}

} // namespace ll
