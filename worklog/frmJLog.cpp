/*
 * Runs the completed task log window: a grid of Job_Log entries, the materials used for the
 * current one, and filter boxes for project, employee and client, plus an optional date range.
 * Five RecordSources read the log, the three name lists and the materials, with queries built by
 * tasklog. m_db stays null until load connects, and the reading steps check for it. Selecting an
 * entry enables Edit and Delete and re-reads its materials. Delete and the opening after a stored
 * change go through reread, which reports at most one read failure and, after a stored change,
 * words it so the user does not repeat the change.
 */
#include "worklog/frmJLog.h"

#include "data/Database.h"
#include "data/RecordModel.h"
#include "data/RecordSource.h"
#include "reports/frmUTasks.h"
#include "ui/Binding.h"
#include "ui/Controls.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "worklog/frmLEntry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace ll {

namespace {

// What the window opening the log afresh has just stored, for the log's load.
QString g_storedBeforeOpening;

} // namespace

frmJLog::frmJLog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmJLog"));
    setWindowTitle(QStringLiteral("Ledgerline Log - Completed Tasks"));

    // Each source is a child of the window and is given the database only in load.
    dtaJLog = new RecordSource(QStringLiteral("dtaJLog"), this);
    dtaJLJob = new RecordSource(QStringLiteral("dtaJLJob"), this);
    dtaJLEmp = new RecordSource(QStringLiteral("dtaJLEmp"), this);
    dtaJLClnt = new RecordSource(QStringLiteral("dtaJLClnt"), this);
    dtaJLogMat = new RecordSource(QStringLiteral("dtaJLogMat"), this);
    // Years of entries: the list reads what is shown.
    dtaJLog->setReadAsShown(true);

    buildControls();
    connectEvents();
}

frmJLog::~frmJLog() = default;

void frmJLog::buildControls()
{
    Label12 = makeBanner(this, QStringLiteral("COMPLETED  TASK  LOG"), QStringLiteral("Label12"));

    dbcJLJob = popupCombo(QStringLiteral("dbcJLJob"), ComboEntry::TypedText, QStringLiteral("Select the Project to Display"));
    Label27 = caption(QStringLiteral("Project:"), dbcJLJob, QStringLiteral("Label27"));
    makeBold(Label27);
    cmdSJob = button(QStringLiteral("cmdSJob"), QStringLiteral("Show All"));
    dbcJLEmp = popupCombo(QStringLiteral("dbcJLEmp"), ComboEntry::TypedText, QStringLiteral("Select the Employee to Display"));
    Label26 = caption(QStringLiteral("Employee:"), dbcJLEmp, QStringLiteral("Label26"));
    cmdSEmp = button(QStringLiteral("cmdSEmp"), QStringLiteral("Show All"));
    dbcJLClnt = popupCombo(QStringLiteral("dbcJLClnt"), ComboEntry::TypedText, QStringLiteral("Select the Client to Display"));
    Label28 = caption(QStringLiteral("Client:"), dbcJLClnt, QStringLiteral("Label28"));
    cmdSClnt = button(QStringLiteral("cmdSClnt"), QStringLiteral("Show All"));

    chkbx1 = checkBox(QStringLiteral("chkbx1"), QStringLiteral("Search by Date Range"));
    // Frame7 stays hidden until chkbx1 is ticked, but its dates still feed every filter while it
    // is hidden.
    Frame7 = named(new QGroupBox(QStringLiteral("Date Range")), QStringLiteral("Frame7"));
    DTStart = datePicker(QStringLiteral("DTStart"), QStringLiteral("Select a Starting Date"));
    Label29 = caption(QStringLiteral("From"), DTStart, QStringLiteral("Label29"));
    DTEnd = datePicker(QStringLiteral("DTEnd"), QStringLiteral("Select an End Date"));
    Label30 = caption(QStringLiteral("To"), DTEnd, QStringLiteral("Label30"));
    auto *range = new QHBoxLayout(Frame7);
    range->addWidget(Label29);
    range->addWidget(DTStart);
    range->addSpacing(12);
    range->addWidget(Label30);
    range->addWidget(DTEnd);
    styleEntryFrame(Frame7);
    // The row keeps its place while the frame is hidden.
    QSizePolicy keepPlace = Frame7->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    Frame7->setSizePolicy(keepPlace);
    Frame7->hide();

    cmdUTasks = button(QStringLiteral("cmdUTasks"), QStringLiteral("Tasks &Not Completed"),
                       QStringLiteral("Show Tasks not Completed"));
    cmdFilt = button(QStringLiteral("cmdFilt"), QStringLiteral("&Filter"), QStringLiteral("Display filtered tasks"));
    makeBold(cmdFilt);
    cmdEdit = button(QStringLiteral("cmdEdit"), QStringLiteral("&Edit"), QStringLiteral("Edit the selected Task"));
    cmdDel = button(QStringLiteral("cmdDel"), QStringLiteral("&Delete"), QStringLiteral("Delete the selected Task"));
    cmdCls = button(QStringLiteral("cmdCls"), QStringLiteral("&Close"), QStringLiteral("Close the Project Task Log"));
    // Edit and Delete stay off until entryChanged finds a current entry.
    cmdEdit->setEnabled(false);
    cmdDel->setEnabled(false);

    dbgJLog = named(new QTableView, QStringLiteral("dbgJLog"));
    setupGrid(dbgJLog, dtaJLog,
              {{QStringLiteral("Date"), QStringLiteral("S_Date"), Format::ShortDate},
               {QStringLiteral("Employee"), QStringLiteral("Employee")},
               {QStringLiteral("Client"), QStringLiteral("Client")},
               {QStringLiteral("Project"), QStringLiteral("Job")},
               {QStringLiteral("Task"), QStringLiteral("Task")},
               {QStringLiteral("Hours"), QStringLiteral("Hours")},
               {QStringLiteral("Cost"), QStringLiteral("Est_JobCost"), Format::Currency},
               {QStringLiteral("Notes"), QStringLiteral("Notes")},
               {QStringLiteral("Project Completed"), QStringLiteral("Job_Completed"), Format::ShortDate}});
    // Section 7 is Notes, the eighth column listed above; it takes the spare width.
    dbgJLog->horizontalHeader()->setSectionResizeMode(7, QHeaderView::Stretch);
    dbgMats = named(new QTableView, QStringLiteral("dbgMats"));
    setupGrid(dbgMats, dtaJLogMat,
              {{QStringLiteral("Part No. / Code"), QStringLiteral("MaterialCode")},
               {QStringLiteral("Description"), QStringLiteral("MaterialDesc")},
               {QStringLiteral("No. Used"), QStringLiteral("Number")},
               {QStringLiteral("Date Used"), QStringLiteral("DateUsed"), Format::ShortDate}});
    // Section 1 is Description.
    dbgMats->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    // Hidden edits bound to the current row: txtJNum's Task_ID is the key that deleteClicked and
    // editClicked use, and txtJob's Job_ID is the project that editClicked passes on.
    txtDate = lineEdit(QStringLiteral("txtDate"), {}, this);
    txtJNum = lineEdit(QStringLiteral("txtJNum"), {}, this);
    txtJob = lineEdit(QStringLiteral("txtJob"), {}, this);
    txtTask = lineEdit(QStringLiteral("txtTask"), {}, this);
    auto *binder = new Binder(dtaJLog);
    binder->bind(txtDate, QStringLiteral("S_Date"), Format::ShortDate);
    binder->bind(txtJNum, QStringLiteral("Task_ID"));
    binder->bind(txtJob, QStringLiteral("Job_ID"));
    binder->bind(txtTask, QStringLiteral("Task"));
    for (QLineEdit *hidden : {txtDate, txtJNum, txtJob, txtTask})
        hidden->hide();

    auto *filters = new QGridLayout;
    filters->addWidget(Label27, 0, 0);
    filters->addWidget(dbcJLJob, 0, 1);
    filters->addWidget(cmdSJob, 0, 2);
    filters->addWidget(Label26, 0, 3);
    filters->addWidget(dbcJLEmp, 0, 4);
    filters->addWidget(cmdSEmp, 0, 5);
    filters->addWidget(Label28, 0, 6);
    filters->addWidget(dbcJLClnt, 0, 7);
    filters->addWidget(cmdSClnt, 0, 8);
    for (int column : {1, 4, 7})
        filters->setColumnStretch(column, 1);

    auto *commands = new QHBoxLayout;
    commands->addWidget(chkbx1);
    commands->addWidget(Frame7);
    commands->addStretch(1);
    for (QPushButton *b : {cmdUTasks, cmdFilt, cmdEdit, cmdDel, cmdCls})
        commands->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    // The top margin leaves room for the banner Label12 above the layout.
    layout->setContentsMargins(9, Label12->height() + 9, 9, 9);
    layout->addLayout(filters);
    layout->addLayout(commands);
    // The log grid gets three shares of the height and the materials grid one.
    layout->addWidget(captionedGrid(dbgJLog, QStringLiteral("Project Tasks Listing")), 3);
    layout->addWidget(captionedGrid(dbgMats, QStringLiteral("Materials Used")), 1);
}

void frmJLog::connectEvents()
{
    // Each name list is read again just before its popup opens, so names logged since the window
    // opened appear.
    connect(dbcJLJob, &PopupCombo::aboutToShowPopup, this,
            [this] { filterListOpening(dbcJLJob, dtaJLJob, QStringLiteral("Job")); });
    connect(dbcJLEmp, &PopupCombo::aboutToShowPopup, this,
            [this] { filterListOpening(dbcJLEmp, dtaJLEmp, QStringLiteral("Employee")); });
    connect(dbcJLClnt, &PopupCombo::aboutToShowPopup, this,
            [this] { filterListOpening(dbcJLClnt, dtaJLClnt, QStringLiteral("Client")); });
    connect(cmdSJob, &QPushButton::clicked, this, [this] { showAll(dbcJLJob, tasklog::kAllProjects); });
    connect(cmdSEmp, &QPushButton::clicked, this, [this] { showAll(dbcJLEmp, tasklog::kAllEmployees); });
    connect(cmdSClnt, &QPushButton::clicked, this, [this] { showAll(dbcJLClnt, tasklog::kAllClients); });
    connect(chkbx1, &QCheckBox::toggled, this, &frmJLog::dateRangeToggled);
    connect(cmdFilt, &QPushButton::clicked, this, &frmJLog::filterClicked);
    // A header click re-runs the current filter, ordered by that header's column.
    connect(new HeaderClicks(dbgJLog), &HeaderClicks::clicked, this, &frmJLog::headerClicked);
    connect(dtaJLog, &RecordSource::currentChanged, this, &frmJLog::entryChanged);
    connect(cmdDel, &QPushButton::clicked, this, &frmJLog::deleteClicked);
    connect(cmdEdit, &QPushButton::clicked, this, &frmJLog::editClicked);
    connect(cmdUTasks, &QPushButton::clicked, this, &frmJLog::incompleteTasksClicked);
    connect(cmdCls, &QPushButton::clicked, this, &frmJLog::closeClicked);
    // Rows the list cannot read are reported as a plain failure, outside reread's wording.
    connect(dtaJLog, &RecordSource::rowsUnreadable, this,
            [this](const QString &message) { tell(DbError(DbError::Code::Failed, message)); });
    // Close is also the window's cancel button.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, cmdCls, &QPushButton::click);
}

bool frmJLog::load()
{
    BusyPointer busy;
    setWindowState(windowState() | Qt::WindowMaximized);
    m_db = connectWindow(this);
    // Returns false when connectWindow gives no database, and nothing is read then.
    if (!m_db)
        return false;
    for (RecordSource *source : {dtaJLog, dtaJLJob, dtaJLEmp, dtaJLClnt, dtaJLogMat})
        source->setDatabase(m_db);

    // The all texts and the opening range make the first view unfiltered, in step with
    // openingQuery.
    dbcJLEmp->setEditText(tasklog::kAllEmployees);
    dbcJLClnt->setEditText(tasklog::kAllClients);
    dbcJLJob->setEditText(tasklog::kAllProjects);
    DTStart->setDate(tasklog::openingStart());
    DTEnd->setDate(tasklog::openingEnd());

    dtaJLog->setQuery(tasklog::openingQuery());
    dtaJLJob->setQuery(tasklog::projectNamesQuery());
    dtaJLEmp->setQuery(tasklog::employeeNamesQuery());
    dtaJLClnt->setQuery(tasklog::clientNamesQuery());
    // std::exchange takes the text that openAfresh left and empties it, so only this load words
    // its failures as coming after a stored change. The two steps fail separately: if the lists
    // cannot be read, entryChanged still sets the buttons and the materials.
    reread(std::exchange(g_storedBeforeOpening, QString()),
           {[this] {
                dtaJLog->refresh();
                dtaJLJob->refresh();
                fillComboList(dbcJLJob, *dtaJLJob, QStringLiteral("Job"));
                dtaJLEmp->refresh();
                fillComboList(dbcJLEmp, *dtaJLEmp, QStringLiteral("Employee"));
                dtaJLClnt->refresh();
                fillComboList(dbcJLClnt, *dtaJLClnt, QStringLiteral("Client"));
            },
            [this] { entryChanged(); }});
    return true;
}

frmJLog *frmJLog::openAfresh(const QString &stored)
{
    // An open log is closed first so that the new one loads from scratch. A failure while opening
    // yields nullptr, and the stored text is cleared either way.
    auto &registry = WindowRegistry::instance();
    if (frmJLog *open = registry.find<frmJLog>())
        WindowRegistry::close(open);
    g_storedBeforeOpening = stored;
    frmJLog *log = nullptr;
    try {
        log = registry.open<frmJLog>(false);
    } catch (const std::exception &) {
    }
    g_storedBeforeOpening.clear();
    return log;
}

tasklog::Filter frmJLog::currentFilter() const
{
    tasklog::Filter filter;
    filter.employee = dbcJLEmp->currentText();
    filter.project = dbcJLJob->currentText();
    filter.client = dbcJLClnt->currentText();
    filter.start = DTStart->date();
    filter.end = DTEnd->date();
    return filter;
}

// --- Filtering and sorting --------------------------------------------------------------

void frmJLog::filterListOpening(PopupCombo *box, RecordSource *source, const QString &column)
{
    // Before load there is no database, and the popup keeps whatever it already lists.
    if (!m_db)
        return;
    try {
        source->refresh();
        fillComboList(box, *source, column);
    } catch (const DbError &e) {
        tell(e);
    }
}

void frmJLog::dateRangeToggled(bool ticked)
{
    Frame7->setVisible(ticked);
    // Ticking offers the last 30 days through today. Unticking restores the wide range, because
    // the filter always includes the dates.
    if (ticked) {
        DTStart->setDate(QDate::currentDate().addDays(-30));
        DTEnd->setDate(QDate::currentDate());
    } else {
        DTStart->setDate(tasklog::wideStart());
        DTEnd->setDate(tasklog::wideEnd());
    }
}

void frmJLog::filterClicked()
{
    BusyPointer busy;
    showLog(tasklog::filterQuery(currentFilter()));
}

void frmJLog::showAll(PopupCombo *box, const QString &allText)
{
    // Clearing the index first leaves the box showing the all text rather than a selected name,
    // and the filter then runs at once.
    box->setCurrentIndex(-1);
    box->setEditText(allText);
    filterClicked();
}

void frmJLog::headerClicked(const QString &column)
{
    showLog(tasklog::sortedQuery(currentFilter(), column));
}

void frmJLog::showLog(const tasklog::Query &query)
{
    if (!m_db)
        return;
    // setQuery comes before refresh, so the refresh reads the new text and its bound parameters.
    dtaJLog->setQuery(query.text, query.params);
    try {
        dtaJLog->refresh();
    } catch (const DbError &e) {
        tell(e);
    }
}

// --- The selected entry -----------------------------------------------------------------

void frmJLog::entryChanged()
{
    // A null S_Date, as when there is no current row, counts as nothing selected.
    const bool selected = !dtaJLog->value(QStringLiteral("S_Date")).isNull();
    cmdDel->setEnabled(selected);
    cmdEdit->setEnabled(selected);
    showMaterials();
}

void frmJLog::showMaterials()
{
    if (!m_db)
        return;
    const QVariant key = dtaJLog->value(QStringLiteral("Task_ID"));
    // A missing key becomes 0, for which materialsQuery returns an empty list.
    dtaJLogMat->setQuery(tasklog::materialsQuery(key.isNull() ? 0 : key.toLongLong()));
    try {
        dtaJLogMat->refresh();
    } catch (const DbError &e) {
        // Goes through tellUnread, so during a reread this failure counts toward its single
        // message.
        tellUnread(e);
    }
}

void frmJLog::deleteClicked()
{
    // Needs both a database and a current row; the key comes from the hidden txtJNum.
    if (!m_db || !dtaJLog->hasCurrent())
        return;
    QString stored = QStringLiteral("The entry was deleted");
    try {
        tasklog::deleteEntry(*m_db, txtJNum->text().toLongLong());
    } catch (const DbError &e) {
        tell(e);
        // Only an entry another user took away leaves a list worth reading again.
        if (e.code() != DbError::Code::Conflict)
            return;
        // With stored empty, reread's failures are told plainly rather than as coming after a
        // deletion.
        stored.clear();
    }
    // The list keeps its filter and order.
    reread(stored, {[this] { showMaterials(); }, [this] { dtaJLog->refresh(); }});
}

void frmJLog::editClicked()
{
    if (!dtaJLog->hasCurrent())
        return;
    // Key, project and task are read before the entry window opens, while this row is still
    // current.
    const qint64 key = txtJNum->text().toLongLong();
    const qint64 project = txtJob->text().toLongLong();
    const QString task = txtTask->text();
    frmLEntry *entry = nullptr;
    try {
        entry = WindowRegistry::instance().open<frmLEntry>();
    } catch (const std::exception &) {
        return;
    }
    // The log closes only when the entry window takes the entry for editing; otherwise both
    // windows stay open.
    if (entry && entry->editEntry(key, project, task))
        WindowRegistry::close(this);
}

void frmJLog::incompleteTasksClicked()
{
    // A failure while the window is made just ends the command; its load told the user.
    try {
        frmUTasks::openMaximised();
    } catch (const std::exception &) {
    }
}

void frmJLog::closeClicked()
{
    WindowRegistry::close(this);
}

void frmJLog::tell(const DbError &error)
{
    showFailure(this, error, windowTitle());
}

void frmJLog::reread(const QString &stored, std::initializer_list<std::function<void()>> steps)
{
    // m_justStored and the flags hold only while the steps run; they are reset afterwards, so
    // later failures are told normally.
    m_justStored = stored;
    m_rereading = true;
    m_toldUnread = false;
    // Each step runs even when an earlier one has failed.
    for (const auto &step : steps) {
        try {
            step();
        } catch (const DbError &e) {
            tellUnread(e);
        }
    }
    m_rereading = false;
    m_justStored.clear();
}

void frmJLog::tellUnread(const DbError &error)
{
    // Outside a reread every failure is told; inside one only the first is, so several failing
    // steps give a single message.
    if (m_rereading) {
        if (m_toldUnread)
            return;
        m_toldUnread = true;
    }
    // Without stored text the failure is shown as usual; with it, the warning says the change was
    // stored and need not be made again.
    if (m_justStored.isEmpty())
        tell(error);
    else
        DialogService::instance().message(this, DialogService::Icon::Warning,
                                          tasklog::storedButNotShownText(m_justStored, error), windowTitle());
}

} // namespace ll
