/*
 * Builds the report window: a group of radio options on the left and, on the right, controls that
 * share the same places, of which only the chosen option's are shown. Each option click goes
 * through reset. Reset re-checks the configured database and reconnects the four record sources
 * when it has moved. It then resets the dates and combo texts, hides the right side, and rereads
 * the name lists unless nothing can have changed. The current row of dtaJob, mirrored into the
 * hidden txtJNum through the binder, is the chosen project and enables the controls that need one.
 * Run buttons hand a report name, an orientation and a preparing callback to runReport, except the
 * detail and billing reports, which go through the progress window; both paths first check that
 * the database has not changed since the values were chosen.
 */
#include "reports/frmReport.h"

#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Server.h"
#include "data/Settings.h"
#include "data/Value.h"
#include "projects/frmJobProg.h"
#include "reports/IncompleteTasksQuery.h"
#include "reports/ReportModule.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "ui/Binding.h"
#include "ui/Controls.h"
#include "ui/DialogService.h"
#include "ui/SvgIcon.h"
#include "ui/WindowKit.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace ll {

using reportmodule::LogReport;
using reportmodule::ProjectStatus;
using reportmodule::TaskFilter;

namespace {

// Window size and top offset in twips, handed to placeWindow on every reset, so each option click
// places the window again.
constexpr int kWidthTwips = 8010;
constexpr int kHeightTwips = 6900;
constexpr int kTopTwips = 200;

// The window title, also used as the caption of this window's failure messages.
const QString kTitle = QStringLiteral("Reports");
// Starting texts of the project and employee combos; they are written as edit text, so they stand
// for no row.
const QString kSelectProject = QStringLiteral("<Select a Project>");
const QString kSelectEmployee = QStringLiteral("<Select an Employee>");

// Reads every project; dtaJob keeps this query, and its current row is the chosen project.
const QString kProjects = QStringLiteral("SELECT * FROM Job");
// The projects and the employees with a task not completed yet.
QString taskProjects()
{
    // Built on each call; readLists compares dtaJobTask's query with this text to tell whether the
    // task source still reads projects.
    return incompletetasks::taskNamesQuery(QStringLiteral("Project"), true);
}

QString taskEmployees()
{
    // The same query on the Employee column; dtaJobTask holds it only after the employee combo is
    // clicked, which makes the next readLists reread every list.
    return incompletetasks::taskNamesQuery(QStringLiteral("Employee"), true);
}
const QString kEmployees = QStringLiteral("SELECT * FROM Employee ORDER BY Emp_Name");
// Distinct clients of the job log in ascending order, read by readLists and again on each click of
// the client combo.
const QString kLogClients = QStringLiteral("SELECT DISTINCT Client FROM Job_Log ") + QStringLiteral("ORDER BY Client ASC");

QRect twipsRect(int left, int top, int width, int height)
{
    // Each of the four values is converted on its own, so width and height are rounded separately
    // rather than derived from converted corners.
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

// The run buttons are narrower than some of their captions: the caption wraps onto a second
// line, as the button is two lines high, and keeps its access key.
class WrappingButton final : public QPushButton {
public:
    WrappingButton(const QString &name, const QString &caption, QWidget *parent) : QPushButton(caption, parent)
    {
        // The object name is set as given, so the button can be found by its member name like the
        // other controls.
        setObjectName(name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The style draws the frame and focus with the text cleared, then the caption is drawn
        // over the contents area with word wrap. TextShowMnemonic underlines the letter after &
        // instead of printing it, and the 2-pixel inset on each side keeps the text off the frame.
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        painter.drawItemText(area.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic,
                             palette(), isEnabled(), text(), QPalette::ButtonText);
    }
};

QLabel *placedLabel(const QString &name, const QString &caption, int left, int top, QWidget *parent)
{
    // The label is sized to its caption before it is moved, so only its top-left corner comes from
    // the twips figures.
    auto *label = named(new QLabel(caption, parent), name);
    label->adjustSize();
    label->move(twipsToPixels(left), twipsToPixels(top));
    return label;
}

QFrame *greyRule(const QString &name, int top, int left, int right, QWidget *parent)
{
    // A one-pixel-high filled strip, so its colour does not depend on the style; its width is
    // right minus left, e.g. 2880 - 120 = 2760 twips for each rule in Frame1.
    auto *line = named(new QFrame(parent), name);
    QPalette grey = line->palette();
    grey.setColor(QPalette::Window, QColor(224, 224, 224));
    line->setPalette(grey);
    line->setAutoFillBackground(true);
    line->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(right - left), 1);
    return line;
}

void setFontStyle(QWidget *widget, bool bold, bool underline)
{
    // Both flags are set on a copy of the widget's current font, so its family and size stay.
    QFont font = widget->font();
    font.setBold(bold);
    font.setUnderline(underline);
    widget->setFont(font);
}

} // namespace

frmReport::frmReport(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(kTitle);
    // The program's pictures are built into the program, not into the windows' library.
    const QString icon = QStringLiteral(":/icons/reports.svg");
    if (QFile::exists(icon))
        setWindowIcon(svgIcon(icon));

    // The record sources exist before the controls because buildControls binds txtJNum to dtaJob.
    dtaJob = new RecordSource(QStringLiteral("dtaJob"), this);
    dtaJobTask = new RecordSource(QStringLiteral("dtaJobTask"), this);
    dtaEmp = new RecordSource(QStringLiteral("dtaEmp"), this);
    dtaJLClnt = new RecordSource(QStringLiteral("dtaJLClnt"), this);

    // Controls first, then signals: connectEvents walks m_options, which buildControls fills.
    buildControls();
    connectEvents();
}

frmReport::~frmReport() = default;

void frmReport::buildControls()
{
    Label12 = makeBanner(this, QStringLiteral("PROJECT   REPORTING   MODULE "), QStringLiteral("Label12"));
    Label12->resize(Label12->width(), twipsToPixels(372));
    Image1 = named(new QLabel(this), QStringLiteral("Image1"));
    Image1->setGeometry(twipsRect(7200, 480, 480, 480));
    // Image1 shows the window icon only when the resource was found; otherwise it stays empty.
    if (!windowIcon().isNull())
        Image1->setPixmap(windowIcon().pixmap(Image1->size()));

    // The options, in their groups.
    Frame1 = named(new QGroupBox(QStringLiteral("Select a Report"), this), QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(120, 600, 3015, 5775));
    const auto option = [this](const QString &name, const QString &caption, int top) {
        auto *button = named(new QRadioButton(caption, Frame1), name);
        // Each option spans the group's width less 180 twips in a 300-twip row; tops step by 360
        // twips, with a rule and a heading filling the gaps between groups.
        button->setGeometry(twipsRect(120, top, 3015 - 180, 300));
        return button;
    };
    const auto groupLabel = [this](const QString &name, const QString &caption, int top) {
        QLabel *label = placedLabel(name, caption, 120, top, Frame1);
        // Headings are underlined and not bold; adjustSize runs again because the font change
        // alters the label's width.
        setFontStyle(label, false, true);
        label->adjustSize();
        return label;
    };
    otpOut = option(QStringLiteral("otpOut"), QStringLiteral("Project List Report"), 360);
    optProETask = option(QStringLiteral("optProETask"), QStringLiteral("Project Card - Estimate (Tasks)"), 720);
    optProCard = option(QStringLiteral("optProCard"), QStringLiteral("Project Card - Estimate (Materials)"), 1080);
    Line1 = greyRule(QStringLiteral("Line1"), 1440, 120, 2880, Frame1);
    Label5 = groupLabel(QStringLiteral("Label5"), QStringLiteral("Incomplete Task Reports"), 1560);
    optITP = option(QStringLiteral("optITP"), QStringLiteral("Incomplete Tasks by Project"), 1920);
    optTE = option(QStringLiteral("optTE"), QStringLiteral("Incomplete Tasks by Employee"), 2280);
    Line2 = greyRule(QStringLiteral("Line2"), 2640, 120, 2880, Frame1);
    Label4 = groupLabel(QStringLiteral("Label4"), QStringLiteral("Progress Reports"), 2760);
    optEmp = option(QStringLiteral("optEmp"), QStringLiteral("Employee Report"), 3120);
    otpCln = option(QStringLiteral("otpCln"), QStringLiteral("Client Report"), 3480);
    optComp = option(QStringLiteral("optComp"), QStringLiteral("Project Detail Report"), 3840);
    optChg = option(QStringLiteral("optChg"), QStringLiteral("Project Billing Report"), 4200);
    Line3 = greyRule(QStringLiteral("Line3"), 4560, 120, 2880, Frame1);
    Label6 = groupLabel(QStringLiteral("Label6"), QStringLiteral("Reports without Costs Printed"), 4680);
    optPTwoC = option(QStringLiteral("optPTwoC"), QStringLiteral("Project Card with Tasks (Est)"), 5040);
    ootPMwoC = option(QStringLiteral("ootPMwoC"), QStringLiteral("Project Card with Materials (Est)"), 5400);
    // The caption is bold; the options keep the plain font.
    setFontStyle(Frame1, true, false);
    // Frame1's bold font passes to its children, so each radio button is set back to plain after
    // the group is made bold.
    for (QRadioButton *b : Frame1->findChildren<QRadioButton *>())
        setFontStyle(b, false, false);

    // The right side: the option's caption, its value controls and its run button.
    Label1 = named(new QLabel(this), QStringLiteral("Label1"));
    // Label1 shows the chosen option's caption, in bold, underlined, dark blue.
    Label1->setGeometry(twipsRect(3360, 1200, 4095, 255));
    setFontStyle(Label1, true, true);
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 192));
    Label1->setPalette(blue);

    Frame2 = named(new QGroupBox(QStringLiteral("Project Status"), this), QStringLiteral("Frame2"));
    // Frame2 overlaps chbDate; no single option shows both, so they never appear together.
    Frame2->setGeometry(twipsRect(3360, 1560, 4092, 852));
    Option1 = named(new QRadioButton(QStringLiteral("Completed"), Frame2), QStringLiteral("Option1"));
    Option2 = named(new QRadioButton(QStringLiteral("Incomplete"), Frame2), QStringLiteral("Option2"));
    Option3 = named(new QRadioButton(QStringLiteral("Both"), Frame2), QStringLiteral("Option3"));
    Option1->setGeometry(twipsRect(120, 360, 1400, 300));
    Option2->setGeometry(twipsRect(1560, 360, 1500, 300));
    Option3->setGeometry(twipsRect(3120, 360, 900, 300));
    // Both is the starting status; reset does not touch it, so the last status picked stays across
    // option clicks.
    Option3->setChecked(true);

    chbDate = checkBox(QStringLiteral("chbDate"), QStringLiteral("Select a Date Range"), {}, this);
    chbDate->setGeometry(twipsRect(3600, 1680, 3732, 252));
    DTStart = datePicker(QStringLiteral("DTStart"), {}, this);
    DTStart->setGeometry(twipsRect(4200, 2040, 1335, 300));
    DTEnd = datePicker(QStringLiteral("DTEnd"), {}, this);
    DTEnd->setGeometry(twipsRect(6360, 2040, 1335, 300));
    // Wide enough for a four-digit year whatever the style's frame.
    for (QDateEdit *picker : {DTStart, DTEnd})
        picker->resize(std::max(picker->width(), picker->sizeHint().width()), picker->height());
    // The label is paired with its picker by caption(), then sized and placed left of it on the
    // same row.
    Label2 = caption(QStringLiteral("From:"), DTStart, QStringLiteral("Label2"), this);
    Label2->adjustSize();
    Label2->move(twipsToPixels(3600), twipsToPixels(2040));
    Label3 = caption(QStringLiteral("To:"), DTEnd, QStringLiteral("Label3"), this);
    Label3->adjustSize();
    Label3->move(twipsToPixels(6000), twipsToPixels(2040));

    dbcJLJob = popupCombo(QStringLiteral("dbcJLJob"), ComboEntry::TypedText, {}, this);
    // All five name combos share the corner 4080, 2760 and differ only in width; each option shows
    // at most one of them.
    dbcJLJob->setGeometry(twipsRect(4080, 2760, 3135, 315));
    dbcTP = popupCombo(QStringLiteral("dbcTP"), ComboEntry::TypedText, {}, this);
    dbcTP->setGeometry(twipsRect(4080, 2760, 3135, 315));
    dbcTE = popupCombo(QStringLiteral("dbcTE"), ComboEntry::TypedText, {}, this);
    dbcTE->setGeometry(twipsRect(4080, 2760, 2535, 315));
    dbcEmp = comboBox(QStringLiteral("dbcEmp"), ComboEntry::TypedText, {}, this);
    dbcEmp->setGeometry(twipsRect(4080, 2760, 2175, 315));
    dbcJLClnt = popupCombo(QStringLiteral("dbcJLClnt"), ComboEntry::TypedText, {}, this);
    dbcJLClnt->setGeometry(twipsRect(4080, 2760, 2175, 315));
    lblPro = caption(QStringLiteral("Project:"), dbcJLJob, QStringLiteral("lblPro"), this);
    lblEmp = caption(QStringLiteral("Employee:"), dbcEmp, QStringLiteral("lblEmp"), this);
    lblClnt = caption(QStringLiteral("Client:"), dbcJLClnt, QStringLiteral("lblClnt"), this);
    // Each label sits on the combo row, left of the combos; the client label starts 120 twips
    // further right than the other two.
    for (auto [label, left] : {std::pair{lblPro, 3240}, std::pair{lblEmp, 3240}, std::pair{lblClnt, 3360}}) {
        label->adjustSize();
        label->move(twipsToPixels(left), twipsToPixels(2760));
    }
    cmdSEmp = button(QStringLiteral("cmdSEmp"), QStringLiteral("Show All"), {}, this);
    // Both Show All buttons share one place, beside the employee or client combo.
    cmdSEmp->setGeometry(twipsRect(6600, 2760, 972, 252));
    cmdSClnt = button(QStringLiteral("cmdSClnt"), QStringLiteral("Show All"), {}, this);
    cmdSClnt->setGeometry(twipsRect(6600, 2760, 972, 252));
    for (QPushButton *showAll : {cmdSEmp, cmdSClnt})
        showAll->resize(showAll->width(), std::max(showAll->height(), dbcEmp->height()));

    const auto runButton = [this](const QString &name, const QString &text) {
        QPushButton *b = new WrappingButton(name, text, this);
        // Every run button shares one place and size; only the chosen option's is shown, and the
        // 612-twip height leaves room for a wrapped second line.
        b->setGeometry(twipsRect(3600, 3720, 1935, 612));
        return b;
    };
    cmdProList = runButton(QStringLiteral("cmdProList"), QStringLiteral("Project &List Report"));
    cmdPTasks = runButton(QStringLiteral("cmdPTasks"), QStringLiteral("Project Card - Tasks"));
    cmdProCard = runButton(QStringLiteral("cmdProCard"), QStringLiteral("Project Card - Materials"));
    cmdIPT = runButton(QStringLiteral("cmdIPT"), QStringLiteral("Incomplete Tasks by Project"));
    cmdIET = runButton(QStringLiteral("cmdIET"), QStringLiteral("Incomplete Tasks by Employee"));
    cmdEmpR = runButton(QStringLiteral("cmdEmpR"), QStringLiteral("Report by &Employee"));
    cmdClntR = runButton(QStringLiteral("cmdClntR"), QStringLiteral("&Report by Client"));
    cmdPro = runButton(QStringLiteral("cmdPro"), QStringLiteral("&Project Detail Report"));
    cmdChrg = runButton(QStringLiteral("cmdChrg"), QStringLiteral("Project &Billing Report"));
    cmdPTNV = runButton(QStringLiteral("cmdPTNV"), QStringLiteral("Project Card with Tasks (No Costs)"));
    cmdPENV = runButton(QStringLiteral("cmdPENV"), QStringLiteral("Project Card with Materials (No Costs)"));
    // Close has its own place and is not in m_rightSide, so no reset hides it.
    cmdCls = new WrappingButton(QStringLiteral("cmdCls"), QStringLiteral("&Close"), this);
    cmdCls->setGeometry(twipsRect(5880, 3720, 1692, 612));

    txtJNum = lineEdit(QStringLiteral("txtJNum"), {}, this);
    txtJNum->hide();
    // The binder shows dtaJob's current Job_ID in txtJNum; this is how the chosen project's number
    // reaches projectExists and the run handlers.
    m_binder = new Binder(dtaJob);
    m_binder->bind(txtJNum, QStringLiteral("Job_ID"));

    // One entry per option: its radio button, Label1's caption, the widgets it shows, its run
    // button, and the widgets enabled only while a project exists. The two incomplete-task options
    // list just their run buttons there, so their combos stay usable with no project.
    m_options = {
        {otpOut, QStringLiteral("Project List Report Options"), {Frame2}, cmdProList, {cmdProList, Frame2}},
        {optProETask, QStringLiteral("Project Selection"), {lblPro, dbcJLJob}, cmdPTasks, {cmdPTasks, dbcJLJob}},
        {optProCard, QStringLiteral("Project Selection"), {lblPro, dbcJLJob}, cmdProCard, {cmdProCard, dbcJLJob}},
        {optITP, QStringLiteral("Project Selection"), {lblPro, dbcTP}, cmdIPT, {cmdIPT}},
        {optTE, QStringLiteral("Employee Selection"), {lblEmp, dbcTE}, cmdIET, {cmdIET}},
        {optEmp, QStringLiteral("Employee Report Options"), {chbDate, lblEmp, dbcEmp, cmdSEmp}, cmdEmpR,
         {cmdEmpR, cmdSEmp, dbcEmp, chbDate}},
        {otpCln, QStringLiteral("Client Report Options"), {chbDate, lblClnt, dbcJLClnt, cmdSClnt}, cmdClntR,
         {cmdClntR, cmdSClnt, dbcJLClnt, chbDate}},
        {optComp, QStringLiteral("Project Detail Report Options"), {lblPro, dbcJLJob}, cmdPro, {cmdPro, dbcJLJob}},
        {optChg, QStringLiteral("Project Billing Report Options"), {lblPro, dbcJLJob}, cmdChrg, {cmdChrg, dbcJLJob}},
        {optPTwoC, QStringLiteral("Project Card Report without printing Costs"), {lblPro, dbcJLJob}, cmdPTNV,
         {cmdPTNV, dbcJLJob}},
        {ootPMwoC, QStringLiteral("Project Card Report without printing Costs"), {lblPro, dbcJLJob}, cmdPENV,
         {cmdPENV, dbcJLJob}},
    };
    // Every widget any option can show, plus each run button; reset hides them all, so switching
    // options never leaves the previous option's controls visible.
    m_rightSide = {Label1, chbDate, Label2, DTStart, Label3, DTEnd, lblPro, lblEmp, lblClnt, dbcJLJob, dbcTP,
                   dbcTE, dbcEmp, dbcJLClnt, cmdSEmp, cmdSClnt, Frame2};
    for (const Option &o : std::as_const(m_options))
        m_rightSide.append(o.run);
    for (QWidget *w : std::as_const(m_rightSide))
        w->hide();

    // The keyboard walks the options first, then the right side, then Close.
    QWidget::setTabOrder(ootPMwoC, Option1);
    QWidget::setTabOrder(Option3, chbDate);
    QWidget::setTabOrder(chbDate, DTStart);
    QWidget::setTabOrder(DTStart, DTEnd);
}

void frmReport::connectEvents()
{
    for (int i = 0; i < m_options.size(); ++i)
        connect(m_options.at(i).option, &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                optionChosen(m_options.at(i));
        });
    connect(chbDate, &QCheckBox::toggled, this, &frmReport::dateRangeToggled);
    connect(dbcTP, &PopupCombo::clicked, this, &frmReport::taskProjectsClicked);
    connect(dbcTE, &PopupCombo::clicked, this, &frmReport::taskEmployeesClicked);
    connect(dbcJLClnt, &PopupCombo::clicked, this, &frmReport::clientsClicked);
    connect(dbcJLJob, &PopupCombo::clicked, this, &frmReport::projectsClicked);
    // Typing or picking a name moves dtaJob's current row; reset blocks this signal while it
    // writes the starting text.
    connect(dbcJLJob, &QComboBox::editTextChanged, this, &frmReport::projectChosen);
    connect(cmdSEmp, &QPushButton::clicked, this, &frmReport::showAllEmployees);
    connect(cmdSClnt, &QPushButton::clicked, this, &frmReport::showAllClients);
    connect(cmdCls, &QPushButton::clicked, this, [this] { WindowRegistry::close(this); });

    connect(cmdProList, &QPushButton::clicked, this, &frmReport::runProjectList);
    // The second argument is a data environment number; runProjectCard takes 3 as the materials
    // cards, which want the project number as a number.
    connect(cmdPTasks, &QPushButton::clicked, this, [this] { runProjectCard(QStringLiteral("dataRepProTask"), 10); });
    connect(cmdPTNV, &QPushButton::clicked, this, [this] { runProjectCard(QStringLiteral("dataRpProTaskNC"), 10); });
    connect(cmdProCard, &QPushButton::clicked, this, [this] { runProjectCard(QStringLiteral("dataRepProMat"), 3); });
    connect(cmdPENV, &QPushButton::clicked, this, [this] { runProjectCard(QStringLiteral("dataRpProMatNC"), 3); });
    connect(cmdIPT, &QPushButton::clicked, this, [this] { runIncompleteTasks(false); });
    connect(cmdIET, &QPushButton::clicked, this, [this] { runIncompleteTasks(true); });
    connect(cmdEmpR, &QPushButton::clicked, this, [this] { runLogReport(true); });
    connect(cmdClntR, &QPushButton::clicked, this, [this] { runLogReport(false); });
    connect(cmdPro, &QPushButton::clicked, this, [this] { runThroughProgress(false); });
    connect(cmdChrg, &QPushButton::clicked, this, [this] { runThroughProgress(true); });
}

bool frmReport::load()
{
    // Opening and every option click run the same reset.
    return reset();
}

bool frmReport::reset()
{
    // The busy pointer lasts for the whole reset, list reading included.
    BusyPointer busy;
    placeWindow(this, kWidthTwips, kHeightTwips, kTopTwips);
    // When the connection fails, the reset stops before any control is touched.
    if (!reconnectIfMoved())
        return false;

    const QDate today = QDate::currentDate();
    // After a reset the range is always the last 30 days, e.g. opened on 31 March, From shows 1
    // March.
    DTStart->setDate(today.addDays(-30));
    DTEnd->setDate(today);
    {
        // The starting texts choose nothing: the chosen project stays current.
        const QSignalBlocker quiet(dbcJLJob);
        // Unblocked, projectChosen would look for this text, find no project by that name and move
        // away from the chosen project.
        dbcJLJob->setEditText(kSelectProject);
    }
    // The other combos need no blocker: dbcJLJob's text change is the only one connected.
    dbcEmp->setEditText(reportmodule::allNamesText(LogReport::ByEmployee));
    dbcJLClnt->setEditText(reportmodule::allNamesText(LogReport::ByClient));
    dbcTP->setEditText(kSelectProject);
    dbcTE->setEditText(kSelectEmployee);
    chbDate->setChecked(false);
    for (QWidget *w : std::as_const(m_rightSide))
        w->hide();
    readLists();
    return true;
}

// The record sources read the configured file. A file that has gone closes the window; a
// file chosen elsewhere since the window opened is the one read from now on.
bool frmReport::reconnectIfMoved()
{
    // The location may be a server address or a file path; only a file is checked for existence.
    const QString location = settings::databaseLocation();
    // Same connection and same location: only check that the location is still there.
    if (m_db && location == m_location) {
        if (server::isAddress(location) || QFileInfo::exists(location))
            return true;
        showDatabaseMissing(this);
        WindowRegistry::close(this);
        return false;
    }
    // Reached on the first load and whenever the configured location differs from the one read so
    // far.
    std::shared_ptr<Database> db = connectWindow(this);
    if (!db) {
        // Only a window that already had a connection is closed here; on a first load the false
        // result goes back through reset and load.
        if (m_db)
            WindowRegistry::close(this);
        return false;
    }
    try {
        // All four sources move to the new connection together; dtaJob is reread at once and the
        // project combo refilled, while the other lists wait for readLists.
        for (RecordSource *source : {dtaJob, dtaJobTask, dtaEmp, dtaJLClnt})
            source->setDatabase(db);
        dtaJob->setQuery(kProjects);
        dtaJob->refresh();
        fillComboList(dbcJLJob, *dtaJob, QStringLiteral("Job_Desc"));
    } catch (const DbError &e) {
        showFailure(this, e, kTitle);
        if (m_db)
            WindowRegistry::close(this);
        return false;
    }
    // m_db and m_location are set only once every step has succeeded; the new connection pointer
    // also differs from m_listsFrom, so readLists reads again.
    m_db = std::move(db);
    m_location = location;
    return true;
}

void frmReport::readLists()
{
    try {
        // The stamp is taken before the reads and saved only after all of them succeed.
        const auto stamp = m_db->changeStamp();
        // The cache holds only when the connection, its change stamp and the task query all match;
        // a click on the employee task combo leaves dtaJobTask on the employee query, which forces
        // a full reread.
        if (m_listsFrom == m_db.get() && stamp == m_listsStamp && dtaJobTask->query() == taskProjects())
            return; // the combos still hold what the lists read
        // Cleared before reading, so a read that throws part way leaves no cache and the next
        // reset reads everything again.
        m_listsFrom = nullptr;
        dtaJLClnt->setQuery(kLogClients);
        dtaJLClnt->refresh();
        dtaEmp->setQuery(kEmployees);
        dtaEmp->refresh();
        dtaJobTask->setQuery(taskProjects());
        dtaJobTask->refresh();
        m_listsStamp = stamp;
        m_listsFrom = m_db.get();
    } catch (const DbError &e) {
        showFailure(this, e, kTitle);
    }
    // The combos are filled even after a failure, from whatever rows the sources still hold.
    fillComboList(dbcJLClnt, *dtaJLClnt, QStringLiteral("Client"));
    fillComboList(dbcEmp, *dtaEmp, QStringLiteral("Emp_Name"));
    readTaskLists();
}

// Both task combos list one column of dtaJobTask: the one its query does not read lists
// nothing.
void frmReport::readTaskLists()
{
    fillComboList(dbcTP, *dtaJobTask, QStringLiteral("Project"));
    fillComboList(dbcTE, *dtaJobTask, QStringLiteral("Employee"));
}

bool frmReport::projectExists() const
{
    // txtJNum is bound to Job_ID, so an empty text means dtaJob has no current row.
    return !txtJNum->text().isEmpty();
}

void frmReport::optionChosen(const Option &option)
{
    // A closing window shows nothing; otherwise every option starts from the same reset, which
    // hides the previous option's controls.
    if (!reset())
        return;
    Label1->setText(option.caption);
    Label1->show();
    for (QWidget *w : option.shown)
        w->show();
    option.run->show();
    // Read after reset, which may have reconnected dtaJob to another file's rows.
    const bool exists = projectExists();
    for (QWidget *w : option.needProject)
        w->setEnabled(exists);
}

void frmReport::dateRangeToggled(bool ticked)
{
    // The casts give the initializer list one element type; both labels and both pickers follow
    // the tick.
    for (QWidget *w : {static_cast<QWidget *>(Label2), static_cast<QWidget *>(DTStart),
                       static_cast<QWidget *>(Label3), static_cast<QWidget *>(DTEnd)})
        w->setVisible(ticked);
}

void frmReport::taskProjectsClicked()
{
    try {
        // Switches the shared task source back to projects, which also puts readLists' cache check
        // back in agreement.
        dtaJobTask->setQuery(taskProjects());
        dtaJobTask->refresh();
    } catch (const DbError &) {
        return; // the list stays as it was
    }
    readTaskLists();
}

void frmReport::taskEmployeesClicked()
{
    try {
        // After this, dbcTE lists employees and dbcTP lists nothing until the project combo is
        // clicked.
        dtaJobTask->setQuery(taskEmployees());
        dtaJobTask->refresh();
    } catch (const DbError &) {
        return;
    }
    readTaskLists();
}

void frmReport::clientsClicked()
{
    try {
        // Clicking the combo rereads the clients, so names logged since the last reset appear.
        dtaJLClnt->setQuery(kLogClients);
        dtaJLClnt->refresh();
    } catch (const DbError &) {
        return;
    }
    fillComboList(dbcJLClnt, *dtaJLClnt, QStringLiteral("Client"));
}

// The list also shows projects added since the window opened; the chosen project stays.
void frmReport::projectsClicked()
{
    // The Job_ID is taken before the refresh, which may move the current row, and sought again
    // after it; a null value, with no current row, is not sought.
    const QVariant chosen = dtaJob->value(QStringLiteral("Job_ID"));
    try {
        dtaJob->refresh();
    } catch (const DbError &) {
        return;
    }
    if (!chosen.isNull())
        dtaJob->findFirst(QStringLiteral("Job_ID"), chosen);
    fillComboList(dbcJLJob, *dtaJob, QStringLiteral("Job_Desc"));
}

// The name is a value to look for, never part of a query: among projects of one name the
// first in the table is chosen, and a name no project has leaves the first project current.
void frmReport::projectChosen()
{
    try {
        // Refreshed first so projects added elsewhere since the last read can be found.
        dtaJob->refresh();
    } catch (const DbError &) {
        return;
    }
    dtaJob->findFirst(QStringLiteral("Job_Desc"), dbcJLJob->currentText());
}

void frmReport::showAllEmployees()
{
    // Puts back the text that stands for every name, the same text reset writes.
    dbcEmp->setEditText(reportmodule::allNamesText(LogReport::ByEmployee));
}

void frmReport::showAllClients()
{
    dbcJLClnt->setEditText(reportmodule::allNamesText(LogReport::ByClient));
}

// The values on show were chosen from the file the window read; once another database is
// opened, nothing chosen from the one before is printed from the new one: the option starts
// again from the file in force.
bool frmReport::valuesFromTheFileInForce()
{
    // Only the location is compared; a reconnect to the same location does not count as another
    // database.
    if (settings::databaseLocation() == m_location)
        return true;
    DialogService::instance().message(
        this, DialogService::Icon::Critical,
        QStringLiteral("Another database has been opened since these values were chosen. Please choose them again."),
        kTitle);
    // Restarting the checked option runs reset, which reconnects to the new file and rereads the
    // lists; with no option checked nothing restarts, but false is still returned.
    for (const Option &o : std::as_const(m_options))
        if (o.option->isChecked()) {
            optionChosen(o);
            break;
        }
    return false;
}

void frmReport::runReport(const QString &name, QPageLayout::Orientation orientation,
                          const std::function<void(DataEnvironment &, const QString &)> &prepare)
{
    // Checked first, before the report is looked up or its data source touched.
    if (!valuesFromTheFileInForce())
        return;
    // A null report gets a message and nothing more; no data source is opened.
    Report *report = findReport(name);
    if (!report) {
        DialogService::instance().message(this, DialogService::Icon::Critical,
                                          QStringLiteral("The report %1 is not available.").arg(name), kTitle);
        return;
    }
    try {
        BusyPointer busy;
        DataEnvironment &source = DataEnvironment::get(report->dataEnvironment());
        // A result left open by an earlier run of the same command is closed, so prepare works on
        // a closed command.
        if (source.resultOpen(report->command()))
            source.closeResult(report->command());
        // `prepare` gives the command its text and values only: showing the report reads
        // them beside the window, where a long read shows its progress and can be cancelled.
        prepare(source, report->command());
    } catch (const DbError &e) {
        DialogService::instance().message(
            this, DialogService::Icon::Critical,
            QStringLiteral("The report could not be prepared: its data could not be read.\n\n") + e.message(),
            report->caption());
        return;
    }
    // Orientation is set only after preparing succeeded; a failed prepare returns with the report
    // not shown.
    report->setOrientation(orientation);
    report->show(this);
}

void frmReport::runProjectList()
{
    // Completed or Incomplete when ticked; otherwise Both, the starting choice.
    const ProjectStatus status = Option1->isChecked() ? ProjectStatus::Completed
        : Option2->isChecked()                        ? ProjectStatus::Incomplete
                                                      : ProjectStatus::Both;
    runReport(QStringLiteral("DataRepProList"), QPageLayout::Landscape,
              [status](DataEnvironment &source, const QString &command) {
                  // The status only picks the command text; no parameters are set.
                  source.setCommandText(command, reportmodule::projectListText(status));
              });
}

void frmReport::runProjectCard(const QString &report, int dataEnvironment)
{
    // The tasks card takes the number as text, the materials card as a number.
    QVariant number = txtJNum->text();
    // A number that parses, e.g. 42, goes as 42.0; text that does not parse goes as 0.0. Any other
    // data environment number passes the text unchanged.
    if (dataEnvironment == 3) {
        bool ok = false;
        const double value = parseNumber(txtJNum->text(), &ok);
        number = ok ? QVariant(value) : QVariant(0.0);
    }
    runReport(report, QPageLayout::Portrait, [number](DataEnvironment &source, const QString &command) {
        source.setParameters(command, {number});
    });
}

void frmReport::runIncompleteTasks(bool byEmployee)
{
    // The name is passed as a parameter, never put into the command text; the text depends only on
    // whether the filter is by employee or by project.
    const QString name = byEmployee ? dbcTE->currentText() : dbcTP->currentText();
    const TaskFilter by = byEmployee ? TaskFilter::Employee : TaskFilter::Project;
    runReport(QStringLiteral("dtaRepUTasks"), QPageLayout::Portrait,
              [by, name](DataEnvironment &source, const QString &command) {
                  source.setCommandText(command, reportmodule::incompleteTasksText(by));
                  source.setParameters(command, {name});
              });
}

void frmReport::runLogReport(bool byEmployee)
{
    const LogReport which = byEmployee ? LogReport::ByEmployee : LogReport::ByClient;
    // The conditional needs one type for both branches, so the PopupCombo is cast to QComboBox.
    // The list is built before runReport, and the lambda holds its own copy.
    const QVariantList params = reportmodule::logReportParameters(
        which, (byEmployee ? dbcEmp : static_cast<QComboBox *>(dbcJLClnt))->currentText(), chbDate->isChecked(),
        DTStart->date(), DTEnd->date());
    // Employee and client log reports use different report names but the same parameter protocol.
    runReport(byEmployee ? QStringLiteral("dataRepEmpProj") : QStringLiteral("dataRepClntProj"),
              QPageLayout::Landscape, [params](DataEnvironment &source, const QString &command) {
                  source.setParameters(command, params);
              });
}

// The progress window computes the figures both reports carry: it takes the project
// hidden and prints from there, and stays loaded, minimised and hidden.
void frmReport::runThroughProgress(bool billing)
{
    if (!valuesFromTheFileInForce())
        return;
    frmJobProg *progress = nullptr;
    try {
        // The project number is read as an integer from txtJNum; toLongLong gives 0 for text that
        // is not one.
        progress = frmJobProg::showProgress(txtJNum->text().toLongLong(), false);
    } catch (const DbError &e) {
        showFailure(this, e, kTitle);
        return;
    }
    // With no progress window nothing is printed, and no message is shown here.
    if (!progress)
        return;
    if (billing)
        progress->printBillingReport();
    else
        progress->printProgressReport();
}

} // namespace ll
