/*
 * Builds the window of tasks not completed and runs its handlers. buildControls places each
 * control at fixed twip positions, then fitToFont pushes controls rightwards where the font needs
 * more room; the grid shows dtaJTask's rows beside a column of arrow row selectors. load must come
 * first: it connects all four record sources, sets the combos and dates to their widest values and
 * fills the grid and name lists, and the combo and Filter handlers do nothing without that
 * connection. Filter, Show All and Print build their query from currentFilter through filterQuery;
 * database errors are shown and the window stays.
 */
#include "reports/frmUTasks.h"

#include "data/RecordModel.h"
#include "data/RecordSource.h"
#include "data/Value.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "ui/Binding.h"
#include "ui/Controls.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionHeader>
#include <QTableView>

namespace ll {

using namespace incompletetasks;

namespace {

// Print writes its query into the command kTasksCommand of the data environment numbered
// kTasksSource, then opens the report kReportName.
const QString kTasksCommand = QStringLiteral("Tasks");
const QString kReportName = QStringLiteral("dtaRepUTasks");
constexpr int kTasksSource = 11;

// Where the list stands once the window has its size, and how much of the height the
// controls above it take.
constexpr int kListLeftTwips = 120;
constexpr int kListTopTwips = 2040;
// placeList subtracts this from the window's height; against a top of 2040 it leaves 10 twips
// below the list.
constexpr int kListHeightReserveTwips = 2050;

// Each of the four values is converted on its own, so width and height pass through twipsToPixels
// as sizes, not as right and bottom edges.
QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

// The grid's row selectors: a narrow blank button before each row, marked on the current one.
class RowSelectors final : public QHeaderView {
public:
    // Rows keep a fixed height and clicking a selector does nothing; m_view is kept so painting
    // can read the view's current index.
    explicit RowSelectors(QTableView *view) : QHeaderView(Qt::Vertical, view), m_view(view)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
    }

    // As wide as one line of the header's font is tall, enough for the arrow; the height is the
    // base header's.
    QSize sizeHint() const override
    {
        return {fontMetrics().height(), QHeaderView::sizeHint().height()};
    }

protected:
    // Every section gets the style's plain header look; the arrow is added only on the row of the
    // current index, and never when the view has no selection model or no current index.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        const QModelIndex current = m_view->selectionModel() ? m_view->selectionModel()->currentIndex()
                                                             : QModelIndex();
        if (current.isValid() && current.row() == logicalIndex) {
            QStyleOption arrow;
            arrow.initFrom(this);
            // Two thirds of the shorter side, centred: an 18 by 21 section gets a 12 by 12 arrow.
            const int side = qMin(rect.width(), rect.height()) * 2 / 3;
            arrow.rect = QRect(0, 0, side, side);
            arrow.rect.moveCenter(rect.center());
            style()->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, painter, this);
        }
    }

private:
    QTableView *m_view;
};

} // namespace

frmUTasks::frmUTasks(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmUTasks"));
    setWindowTitle(QStringLiteral("Ledgerline Log - Tasks Not Completed"));

    dtaJTask = new RecordSource(QStringLiteral("dtaJTask"), this);
    dtaTProj = new RecordSource(QStringLiteral("dtaTProj"), this);
    dtaTEmp = new RecordSource(QStringLiteral("dtaTEmp"), this);
    dtaTClnt = new RecordSource(QStringLiteral("dtaTClnt"), this);

    buildControls();
    connectEvents();
}

frmUTasks::~frmUTasks() = default;

void frmUTasks::buildControls()
{
    // Created in the order the keyboard walks them.
    Label12 = makeBanner(this, QStringLiteral("TASKS  NOT  COMPLETED"), QStringLiteral("Label12"));
    // Only the banner's height is set here; resizeEvent stretches its width to the window's.
    Label12->resize(Label12->width(), twipsToPixels(372));

    dbcProject = popupCombo(QStringLiteral("dbcProject"), ComboEntry::TypedText, {}, this);
    Label27 = caption(QStringLiteral("Project:"), dbcProject, QStringLiteral("Label27"), this);
    makeBold(Label27);
    cmdSJob = button(QStringLiteral("cmdSJob"), QStringLiteral("Show All"), {}, this);
    dbcEmp = popupCombo(QStringLiteral("dbcEmp"), ComboEntry::TypedText, {}, this);
    Label26 = caption(QStringLiteral("Employee:"), dbcEmp, QStringLiteral("Label26"), this);
    cmdSEmp = button(QStringLiteral("cmdSEmp"), QStringLiteral("Show All"), {}, this);
    dbcClnt = popupCombo(QStringLiteral("dbcClnt"), ComboEntry::TypedText, {}, this);
    Label28 = caption(QStringLiteral("Client:"), dbcClnt, QStringLiteral("Label28"), this);
    cmdSClnt = button(QStringLiteral("cmdSClnt"), QStringLiteral("Show All"), {}, this);

    Label27->move(twipsToPixels(120), twipsToPixels(600));
    dbcProject->setGeometry(twipsRect(960, 600, 2175, 315));
    cmdSJob->setGeometry(twipsRect(3240, 600, 972, 252));
    Label26->move(twipsToPixels(120), twipsToPixels(960));
    dbcEmp->setGeometry(twipsRect(960, 960, 2175, 315));
    cmdSEmp->setGeometry(twipsRect(3240, 960, 972, 252));
    Label28->move(twipsToPixels(120), twipsToPixels(1320));
    dbcClnt->setGeometry(twipsRect(960, 1320, 2175, 315));
    cmdSClnt->setGeometry(twipsRect(3240, 1320, 972, 252));
    // Sized to their text first, because fitToFont measures the widest of these three captions.
    for (QLabel *label : {Label27, Label26, Label28}) {
        label->adjustSize();
        // Level with the text of its box.
        label->resize(label->width(), dbcProject->height());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    chkbx1 = checkBox(QStringLiteral("chkbx1"), QStringLiteral("Search by Date Range"), {}, this);
    chkbx1->setGeometry(twipsRect(4440, 600, 1932, 252));

    Frame7 = named(new QGroupBox(QStringLiteral("Date Range"), this), QStringLiteral("Frame7"));
    Frame7->setGeometry(twipsRect(4440, 840, 2895, 975));
    // The box's font is read before makeBold makes the box bold; setting it again on the four
    // children keeps their text plain, since a font set on a widget passes down to children that
    // have none of their own.
    const QFont plain = Frame7->font();
    DTStart = datePicker(QStringLiteral("DTStart"), QStringLiteral("Select a Starting Date"), Frame7);
    Label29 = caption(QStringLiteral("From"), DTStart, QStringLiteral("Label29"), Frame7);
    DTEnd = datePicker(QStringLiteral("DTEnd"), QStringLiteral("Select an End Date"), Frame7);
    Label30 = caption(QStringLiteral("To"), DTEnd, QStringLiteral("Label30"), Frame7);
    Label29->move(twipsToPixels(120), twipsToPixels(240));
    DTStart->setGeometry(twipsRect(240, 480, 1215, 300));
    Label30->move(twipsToPixels(1560), twipsToPixels(240));
    DTEnd->setGeometry(twipsRect(1560, 480, 1215, 300));
    makeBold(Frame7);
    for (QWidget *child : {static_cast<QWidget *>(Label29), static_cast<QWidget *>(DTStart),
                           static_cast<QWidget *>(Label30), static_cast<QWidget *>(DTEnd)})
        child->setFont(plain);
    // Sized after the font change, so the captions fit the plain text.
    Label29->adjustSize();
    Label30->adjustSize();
    // Hidden until the date-range box is ticked; dateRangeClicked shows and hides it.
    Frame7->hide();

    cmdFilt = button(QStringLiteral("cmdFilt"), QStringLiteral("&Filter"), QStringLiteral("Display filtered tasks"), this);
    makeBold(cmdFilt);
    cmdFilt->setGeometry(twipsRect(7560, 480, 1695, 372));
    cmdPrnt = button(QStringLiteral("cmdPrnt"), QStringLiteral("&Print"), {}, this);
    cmdPrnt->setGeometry(twipsRect(7560, 960, 1695, 372));
    cmdCls = button(QStringLiteral("cmdCls"), QStringLiteral("&Close"), QStringLiteral("Close the Project Task Log"), this);
    cmdCls->setGeometry(twipsRect(7560, 1440, 1695, 372));
    // Runs once every control above the list exists, since it moves the buttons and the date box;
    // the grid is placed separately by placeList.
    fitToFont();

    dbgTasks = named(new QTableView(this), QStringLiteral("dbgTasks"));
    // Each entry pairs a column heading with a field of dtaJTask; the due date is shown as a short
    // date.
    setupGrid(dbgTasks, dtaJTask,
              {{QStringLiteral("Project"), QStringLiteral("Project")},
               {QStringLiteral("Step"), QStringLiteral("Step")},
               {QStringLiteral("Task"), QStringLiteral("Task")},
               {QStringLiteral("Hours"), QStringLiteral("Hours")},
               {QStringLiteral("Due Date"), QStringLiteral("Task_Date"), Format::ShortDate},
               {QStringLiteral("Employee"), QStringLiteral("Employee")}});
    // The table takes the new header in place of its own; copying the old default section size
    // keeps the row height unchanged.
    auto *selectors = new RowSelectors(dbgTasks);
    selectors->setDefaultSectionSize(dbgTasks->verticalHeader()->defaultSectionSize());
    dbgTasks->setVerticalHeader(selectors);
    // Repainting the whole selector column whenever the current row changes moves the arrow off
    // the old row and onto the new one.
    connect(dbgTasks->selectionModel(), &QItemSelectionModel::currentRowChanged, selectors,
            [selectors] { selectors->viewport()->update(); });
    // Section 2 is Task, the third column given to setupGrid; it takes whatever width the other
    // columns leave.
    dbgTasks->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    placeList();
}

void frmUTasks::fitToFont()
{
    // The design places the controls for a narrower font than most desktops use: where a
    // caption or a date needs more room, what stands to its right moves along by as much.
    const auto shiftRight = [](std::initializer_list<QWidget *> widgets, int by) {
        // A zero or negative amount moves nothing, so controls only ever move right.
        if (by > 0)
            for (QWidget *w : widgets)
                w->move(w->x() + by, w->y());
    };
    const int gap = twipsToPixels(60);
    // The combos and everything to their right move by as much as the widest caption plus a gap
    // overruns the combos' left edge: with Label27 at x 8, a widest caption of 70, a gap of 4 and
    // the combos at x 64, all eleven move 18 pixels.
    int widestLabel = 0;
    for (QLabel *label : {Label27, Label26, Label28})
        widestLabel = qMax(widestLabel, label->width());
    shiftRight({dbcProject, dbcEmp, dbcClnt, cmdSJob, cmdSEmp, cmdSClnt, chkbx1, Frame7, cmdFilt, cmdPrnt, cmdCls},
               Label27->x() + widestLabel + gap - dbcProject->x());

    // Show All buttons widen to their text but never shrink; the column beside them is then
    // measured from cmdSJob's right edge alone.
    for (QPushButton *b : {cmdSJob, cmdSEmp, cmdSClnt})
        b->resize(qMax(b->width(), b->sizeHint().width()), b->height());
    shiftRight({chkbx1, Frame7, cmdFilt, cmdPrnt, cmdCls}, cmdSJob->geometry().right() + gap - chkbx1->x());
    chkbx1->resize(qMax(chkbx1->width(), chkbx1->sizeHint().width()), chkbx1->height());

    // Growth is measured on DTStart and applied to both pickers: a hint of 100 against a width of
    // 81 widens each by 19, moves the To caption and DTEnd 19 right past the wider DTStart, and
    // widens the box by 38.
    const int pickerGrowth = qMax(0, DTStart->sizeHint().width() - DTStart->width());
    for (QDateEdit *picker : {DTStart, DTEnd})
        picker->resize(picker->width() + pickerGrowth, picker->height());
    shiftRight({Label30, DTEnd}, pickerGrowth);
    Frame7->resize(Frame7->width() + 2 * pickerGrowth, Frame7->height());

    // The three buttons then start a gap past whichever ends further right, the date box or the
    // check box.
    const int besideRight = qMax(Frame7->geometry().right(), chkbx1->geometry().right());
    shiftRight({cmdFilt, cmdPrnt, cmdCls}, besideRight + gap - cmdFilt->x());
}

void frmUTasks::connectEvents()
{
    // Opening a combo's list reads its names again, so names added since load appear.
    connect(dbcProject, &PopupCombo::clicked, this, &frmUTasks::projectListClicked);
    connect(dbcEmp, &PopupCombo::clicked, this, &frmUTasks::employeeListClicked);
    connect(dbcClnt, &PopupCombo::clicked, this, &frmUTasks::clientListClicked);
    // kAllProjects and its two companions are also the texts load puts in the combos.
    connect(cmdSJob, &QPushButton::clicked, this, [this] { showAllClicked(dbcProject, kAllProjects); });
    connect(cmdSEmp, &QPushButton::clicked, this, [this] { showAllClicked(dbcEmp, kAllEmployees); });
    connect(cmdSClnt, &QPushButton::clicked, this, [this] { showAllClicked(dbcClnt, kAllClients); });
    connect(chkbx1, &QCheckBox::clicked, this, &frmUTasks::dateRangeClicked);
    connect(cmdFilt, &QPushButton::clicked, this, &frmUTasks::filterClicked);
    connect(cmdPrnt, &QPushButton::clicked, this, &frmUTasks::printClicked);
    connect(cmdCls, &QPushButton::clicked, this, &QWidget::close);
    // Print is the window's cancel button: Esc anywhere in the window presses it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    // With WidgetWithChildrenShortcut the key works while focus is on this window or any of its
    // children.
    connect(escape, &QShortcut::activated, cmdPrnt, &QPushButton::click);
}

bool frmUTasks::load()
{
    // The busy pointer lasts until load returns, on every path.
    BusyPointer busy;
    // The size it comes back to when the user restores it from maximised.
    placeWindow(this, 9600, 6600, 0);
    // With no connection, load stops before any source or control is touched, and the handlers
    // that check m_db stay inert.
    m_db = connectWindow(this);
    if (!m_db)
        return false;
    for (RecordSource *source : {dtaJTask, dtaTProj, dtaTEmp, dtaTClnt})
        source->setDatabase(m_db);

    // The all texts and the widest dates are set before currentFilter is read, so the opening
    // query is built from them.
    dbcEmp->setEditText(kAllEmployees);
    dbcClnt->setEditText(kAllClients);
    dbcProject->setEditText(kAllProjects);
    DTStart->setDate(parseDate(QStringLiteral("1 / 1 / 1960")));
    DTEnd->setDate(parseDate(QStringLiteral("1 / 1 / 2099")));

    const Query opening = filterQuery(currentFilter());
    dtaJTask->setQuery(opening.text, opening.params);
    try {
        // The reads run in order and the first failure skips the rest: a failed task read leaves
        // all three name lists unfilled.
        dtaJTask->refresh();
        // At load every list holds names from all tasks (false); a later click on the project list
        // narrows it to tasks not completed.
        readList(dtaTProj, QStringLiteral("Project"), false, dbcProject);
        readList(dtaTClnt, QStringLiteral("Client"), false, dbcClnt);
        readList(dtaTEmp, QStringLiteral("Employee"), false, dbcEmp);
    } catch (const DbError &e) {
        // The window stays, with what could be read; Filter tries again.
        showFailure(this, e, windowTitle());
    }

    // The window's own screen, else the primary one; the list takes that screen's width less 400
    // twips and keeps its height, until a resize calls placeList.
    const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
    dbgTasks->setGeometry(twipsToPixels(kListLeftTwips), twipsToPixels(1920),
                          qMax(0, screen.width() - twipsToPixels(400)), dbgTasks->height());
    return true;
}

frmUTasks *frmUTasks::openMaximised()
{
    WindowRegistry &registry = WindowRegistry::instance();
    // A window of this kind already registered is raised and returned instead of a second being
    // opened.
    if (frmUTasks *open = registry.find<frmUTasks>()) {
        // A window left minimised comes back as it was opened.
        if (WindowRegistry::frameOf(open)->isMinimized())
            WindowRegistry::frameOf(open)->showMaximized();
        registry.raise(open);
        return open;
    }
    // A null from open is passed back without anything being shown.
    frmUTasks *window = registry.open<frmUTasks>();
    if (window) {
        WindowRegistry::frameOf(window)->showMaximized();
        registry.raise(window);
    }
    return window;
}

Filter frmUTasks::currentFilter() const
{
    Filter filter;
    // The typed or chosen text is read, not a list position, and the dates are read even when the
    // range is unticked; filterQuery decides what byDate does with them.
    filter.project = dbcProject->currentText();
    filter.employee = dbcEmp->currentText();
    filter.client = dbcClnt->currentText();
    filter.byDate = chkbx1->isChecked();
    filter.start = DTStart->date();
    filter.end = DTEnd->date();
    return filter;
}

void frmUTasks::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The banner spans the full width, and the list refills the space under the controls.
    Label12->resize(width(), Label12->height());
    placeList();
}

void frmUTasks::placeList()
{
    // A window smaller than the controls above the list (minimised, say) leaves it no room,
    // never a negative size.
    const int left = twipsToPixels(kListLeftTwips);
    // For example, if 2050 twips come to 137 pixels, a window 500 pixels tall gives the list 363
    // pixels, and one 100 pixels tall gives 0 rather than -37.
    dbgTasks->setGeometry(left, twipsToPixels(kListTopTwips), qMax(0, width() - left),
                          qMax(0, height() - twipsToPixels(kListHeightReserveTwips)));
}

void frmUTasks::readList(RecordSource *source, const QString &column, bool incompleteOnly, PopupCombo *combo)
{
    // Errors from refresh are not caught here: load catches them for all three lists, listClicked
    // for one.
    source->setQuery(taskNamesQuery(column, incompleteOnly));
    source->refresh();
    // Reached only after a successful refresh, so a failure leaves the combo's old list.
    fillComboList(combo, *source, column);
}

void frmUTasks::listClicked(RecordSource *source, const QString &column, bool incompleteOnly, PopupCombo *combo)
{
    // Before a successful load there is no database, and the click does nothing.
    if (!m_db)
        return;
    try {
        readList(source, column, incompleteOnly, combo);
    } catch (const DbError &e) {
        showFailure(this, e, windowTitle());
    }
}

void frmUTasks::projectListClicked()
{
    // Only the project list is narrowed to tasks not completed on a click; the employee and client
    // lists take names from all tasks.
    listClicked(dtaTProj, QStringLiteral("Project"), true, dbcProject);
}

void frmUTasks::employeeListClicked()
{
    listClicked(dtaTEmp, QStringLiteral("Employee"), false, dbcEmp);
}

void frmUTasks::clientListClicked()
{
    listClicked(dtaTClnt, QStringLiteral("Client"), false, dbcClnt);
}

void frmUTasks::dateRangeClicked(bool ticked)
{
    // Ticking shows the date box and sets today to seven days on, the 10th to the 17th say;
    // unticking hides it and restores the wide range. Neither changes the list until Filter.
    Frame7->setVisible(ticked);
    if (ticked) {
        const QDate today = QDate::currentDate();
        DTStart->setDate(today);
        DTEnd->setDate(today.addDays(7));
    } else {
        // Read in the user's own date order, as the wide range always has been.
        DTStart->setDate(parseDate(QStringLiteral("1/1/1960")));
        DTEnd->setDate(parseDate(QStringLiteral("1/12/2099")));
    }
}

void frmUTasks::filterClicked()
{
    if (!m_db)
        return;
    BusyPointer busy;
    // The query is rebuilt from the controls as they stand; on failure the error is shown and the
    // window stays.
    const Query query = filterQuery(currentFilter());
    dtaJTask->setQuery(query.text, query.params);
    try {
        dtaJTask->refresh();
    } catch (const DbError &e) {
        showFailure(this, e, windowTitle());
    }
}

void frmUTasks::showAllClicked(PopupCombo *combo, const QString &all)
{
    // The text is set and the filter run at once, so the list follows Show All without Filter
    // being pressed.
    combo->setEditText(all);
    filterClicked();
}

void frmUTasks::printClicked()
{
    // Reads the controls as they stand, not the filter the grid last used, so a control changed
    // since the last Filter already shapes the printout.
    const Query query = filterQuery(currentFilter());
    try {
        DataEnvironment &source = DataEnvironment::get(kTasksSource);
        // A result still open from an earlier print is closed before the command's text and
        // parameters are replaced.
        if (source.resultOpen(kTasksCommand))
            source.closeResult(kTasksCommand);
        source.setCommandText(kTasksCommand, query.text);
        source.setParameters(kTasksCommand, query.params);
    } catch (const DbError &e) {
        showFailure(this, e, windowTitle());
        // A failure here shows the error and no report.
        return;
    }
    Report &tasks = report(kReportName);
    // Portrait, shown with this window passed as its parent.
    tasks.setOrientation(QPageLayout::Portrait);
    tasks.show(this);
}

} // namespace ll
