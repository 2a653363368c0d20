/*
 * Builds the start page's flow chart from widgets placed absolutely in twips: banners, thin line
 * strips, flat tool buttons and bold hover captions. Each button is recorded in m_boxes with the
 * captions it reveals and the action that opens its step. The page filters every button's events,
 * so a mouse or hover move over a button shows that button's captions and hides the rest. A click
 * looks up the button's box, closes this page through the window registry and then runs the
 * action. load() must run after construction to size and place the page and hide every caption.
 */
#include "app/frmOview.h"

#include "app/mdiMain.h"
#include "masters/MasterKit.h"
#include "masters/frmClnt.h"
#include "masters/frmEmp.h"
#include "masters/frmMat.h"
#include "projects/frmJobCard.h"
#include "projects/frmJobList.h"
#include "reportengine/Report.h"
#include "reports/frmReport.h"
#include "ui/SvgIcon.h"
#include "ui/WindowKit.h"
#include "worklog/frmJLog.h"
#include "worklog/frmLEntry.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

namespace ll {

namespace {

// Converts a rectangle given in twips to pixel geometry, each of the four values passed through
// twipsToPixels on its own.
QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

// Thickness of the line strips. makeLine spreads it as half = 5 / 2 = 2 pixels on each side of the
// line plus the line's own pixel, so 2 + 1 + 2 = 5.
constexpr int kLinePixels = 5;

} // namespace

frmOview::frmOview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOview"));
    setWindowTitle(QStringLiteral("Ledgerline Overview"));
    setWindowIcon(svgIcon(QStringLiteral(":/icons/overview.svg")));

    Label12 = new QLabel(QStringLiteral("PROJECT ADMIN"), this);
    Label12->setObjectName(QStringLiteral("Label12"));
    styleAsBanner(Label12);
    // The two top banners sit side by side. Label12 covers 0 to 4695 twips and Label1 covers 4920
    // to 9615, leaving a gap of 225 and ending just inside the 9630-twip page width.
    Label12->setGeometry(twipsRect(0, 0, 4695, 375));
    Label1 = new QLabel(QStringLiteral("LEDGERLINE"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    styleAsBanner(Label1);
    Label1->setGeometry(twipsRect(4920, 0, 4695, 375));
    // makeBanner decides this banner's size; only its position is set here, at the left edge, 4920
    // twips down.
    Label2 = makeBanner(this, QStringLiteral("MASTER  LIST  MAINTAINANCE"), QStringLiteral("Label2"));
    Label2->move(0, twipsToPixels(4920));

    // Lines first, so the boxes lie over their ends.
    makeLine(QStringLiteral("Line1"), 2760, 1440, 2760, 1920);
    makeLine(QStringLiteral("Line2"), 2760, 2760, 2760, 3480);
    makeLine(QStringLiteral("Line6"), 3600, 2160, 4680, 2160);
    makeLine(QStringLiteral("Line8"), 4680, 2160, 4680, 2520);
    makeLine(QStringLiteral("Line7"), 4680, 3240, 4680, 4080);
    makeLine(QStringLiteral("Line5"), 3480, 4080, 6720, 4080);
    makeLine(QStringLiteral("Line4"), 6720, 1440, 6720, 2160);
    makeLine(QStringLiteral("Line3"), 6720, 3000, 6720, 4080);

    // Label6 is a plain bold heading. It is not a hover caption, so load and showGroupOf never
    // hide it.
    Label6 = new QLabel(QStringLiteral("Complete Project"), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setGeometry(twipsRect(6000, 4320, 1575, 255));
    Label6->setAlignment(Qt::AlignCenter);
    // The font is copied from the label's own, so only the weight changes and the family and size
    // stay.
    QFont bold = Label6->font();
    bold.setBold(true);
    Label6->setFont(bold);

    // The makeButton arguments, after the object name, are the caption, the tooltip and the icon's
    // base name, then left, top, width and height in twips.
    fbtnJobs = makeButton(QStringLiteral("fbtnJobs"), QStringLiteral("Add a New Project"),
                          QStringLiteral("Add a New Project"), QStringLiteral("new-project"), 1920, 720, 1620, 750);
    fbtnJobList = makeButton(QStringLiteral("fbtnJobList"), QStringLiteral("Project List"),
                             QStringLiteral("View a List of Projects"), QStringLiteral("project-list"), 2040, 1920, 1500,
                             750);
    FlatBttn2 = makeButton(QStringLiteral("FlatBttn2"), QStringLiteral("View  Progress"),
                           QStringLiteral("View a Projects Progress"), QStringLiteral("progress"), 3960, 2520, 1335, 735);
    fbtnReports = makeButton(QStringLiteral("fbtnReports"), QStringLiteral("Reporting"),
                             QStringLiteral("Reports Module"), QStringLiteral("reports"), 2040, 3480, 1500, 750);
    FlatBttn1 = makeButton(QStringLiteral("FlatBttn1"), QStringLiteral("Task Entry"),
                           QStringLiteral("Enter a Project Task"), QStringLiteral("task-entry"), 5880, 720, 1665, 750);
    fbtnMLog = makeButton(QStringLiteral("fbtnMLog"), QStringLiteral("Mobile Log"),
                          QStringLiteral("Print an Out-of-Office Log Sheet"), QStringLiteral("mobile-log"), 4200, 1080,
                          1095, 750);
    fbtnJLog = makeButton(QStringLiteral("fbtnJLog"), QStringLiteral("View Task Log"),
                          QStringLiteral("View Project Task Log"), QStringLiteral("log-view"), 5880, 2160, 1275, 750);
    fbtnEmp = makeButton(QStringLiteral("fbtnEmp"), QStringLiteral("Maintain Employees"),
                         QStringLiteral("Maintain Employees Master List"), QStringLiteral("employees"), 1200, 5520, 1860,
                         855);
    fbtnClients = makeButton(QStringLiteral("fbtnClients"), QStringLiteral("Maintain Clients"),
                             QStringLiteral("Maintain Client Master List"), QStringLiteral("clients"), 3960, 5520, 1860,
                             855);
    FlatMat = makeButton(QStringLiteral("FlatMat"), QStringLiteral("Maintain Materials"),
                         QStringLiteral("Maintain Materials Mater List"), QStringLiteral("materials"), 6720, 5520, 1860,
                         855);
    // Only this button's caption takes the palette's tooltip text colour; every other button keeps
    // the default button text colour.
    QPalette toolTipText = fbtnJobList->palette();
    toolTipText.setColor(QPalette::ButtonText, toolTipText.color(QPalette::ToolTipText));
    fbtnJobList->setPalette(toolTipText);

    // Every caption starts hidden and is listed in m_hoverLabels by makeHoverLabel. Its width
    // comes from its own text, and the two numbers are its left and top in twips.
    Label9 = makeHoverLabel(QStringLiteral("Label9"), QStringLiteral("Print a Project Card"), 120, 1920);
    Label5 = makeHoverLabel(QStringLiteral("Label5"), QStringLiteral("Print a Project List"), 120, 2160);
    Label8 = makeHoverLabel(QStringLiteral("Label8"), QStringLiteral("Edit a Project Card"), 120, 2400);
    Label10 = makeHoverLabel(QStringLiteral("Label10"), QStringLiteral("Delete a Project"), 120, 2640);
    Label19 = makeHoverLabel(QStringLiteral("Label19"), QStringLiteral("Project List "), 120, 3480);
    Label20 = makeHoverLabel(QStringLiteral("Label20"), QStringLiteral("Employee Report"), 120, 3720);
    Label21 = makeHoverLabel(QStringLiteral("Label21"), QStringLiteral("Client Report"), 120, 3960);
    Label22 = makeHoverLabel(QStringLiteral("Label22"),
                             QStringLiteral("Go to Reports module for a list of all reports available. "), 120, 4200);
    // The long caption is reshaped after makeHoverLabel sized it to a single line. Word wrap plus
    // this fixed 1800 by 615 twip box lets it run over several lines.
    Label22->setWordWrap(true);
    Label22->setGeometry(twipsRect(120, 4200, 1800, 615));
    QFont underlined = Label22->font();
    underlined.setUnderline(true);
    Label22->setFont(underlined);
    Label7 = makeHoverLabel(QStringLiteral("Label7"), QStringLiteral("Print Progress"), 4800, 3240);
    Label17 = makeHoverLabel(QStringLiteral("Label17"), QStringLiteral("View Project List"), 7560, 720);
    Label18 = makeHoverLabel(QStringLiteral("Label18"), QStringLiteral("View Task Log"), 7560, 960);
    Label3 = makeHoverLabel(QStringLiteral("Label3"), QStringLiteral("View Completed Tasks"), 7320, 1920);
    Label13 = makeHoverLabel(QStringLiteral("Label13"), QStringLiteral("View Tasks Not Completed"), 7320, 2160);
    Label4 = makeHoverLabel(QStringLiteral("Label4"), QStringLiteral("Filter Tasks"), 7320, 2640);
    Label11 = makeHoverLabel(QStringLiteral("Label11"), QStringLiteral("Delete Tasks"), 7320, 2880);

    // Each entry holds a button, the captions hovering over it reveals and the action its click
    // runs. An empty group means hovering over that button hides every caption. Only the
    // mobile-log action uses the owner it is handed. The project list and progress boxes open the
    // same list.
    m_boxes = {
        {fbtnJobs, {}, [](QWidget *) { mdiMain::openIgnoringFailure<frmJobCard>(); }},
        {fbtnJobList, {Label9, Label5, Label8, Label10}, [](QWidget *) { frmJobList::showList(); }},
        {FlatBttn2, {Label7}, [](QWidget *) { frmJobList::showList(); }},
        {fbtnReports, {Label19, Label20, Label21, Label22}, [](QWidget *) { mdiMain::openIgnoringFailure<frmReport>(); }},
        {FlatBttn1, {Label17, Label18}, [](QWidget *) { mdiMain::openIgnoringFailure<frmLEntry>(); }},
        {fbtnMLog, {}, [](QWidget *owner) { printOutOfOfficeLogSheet(owner); }},
        {fbtnJLog, {Label4, Label11, Label3, Label13}, [](QWidget *) { mdiMain::openIgnoringFailure<frmJLog>(false); }},
        {fbtnEmp, {}, [](QWidget *) { mdiMain::openIgnoringFailure<frmEmp>(); }},
        {fbtnClients, {}, [](QWidget *) { mdiMain::openIgnoringFailure<frmClnt>(); }},
        {FlatMat, {}, [](QWidget *) { mdiMain::openIgnoringFailure<frmMat>(); }},
    };
    for (const Box &box : std::as_const(m_boxes)) {
        box.button->installEventFilter(this);
        // The connection captures the button pointer, not a Box. The box is looked up in m_boxes
        // at click time, so clicked receives a reference into that list.
        connect(box.button, &QToolButton::clicked, this, [this, button = box.button] {
            for (const Box &b : std::as_const(m_boxes))
                if (b.button == button)
                    clicked(b);
        });
    }
}

bool frmOview::load()
{
    // Size and position come from the class constants in twips.
    placeWindow(this, kWidthTwips, kHeightTwips, 0);
    removeMaximiseButton(this);
    // Hiding the captions again means a page that is shown again starts with none visible.
    for (QLabel *label : std::as_const(m_hoverLabels))
        label->hide();
    return true;
}

// The icon comes from the resource ":/icons/<icon>.svg" and is drawn 360 twips square above the
// caption. Auto-raise keeps the button flat until the pointer is over it.
QToolButton *frmOview::makeButton(const QString &name, const QString &caption, const QString &toolTip,
                                  const QString &icon, int left, int top, int width, int height)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(toolTip);
    button->setIcon(svgIcon(QStringLiteral(":/icons/%1.svg").arg(icon)));
    const int side = twipsToPixels(360);
    button->setIconSize(QSize(side, side));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::ArrowCursor);
    // Mouse tracking delivers MouseMove events without a pressed button, which the event filter
    // needs in order to show captions on hover.
    button->setMouseTracking(true);
    button->setGeometry(twipsRect(left, top, width, height));
    return button;
}

// The caption is drawn in the palette's highlighted-text colour on its dark colour. The background
// colour only shows because autoFillBackground paints the Window role.
QLabel *frmOview::makeHoverLabel(const QString &name, const QString &caption, int left, int top)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(name);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
    colours.setColor(QPalette::Window, colours.color(QPalette::Dark));
    label->setPalette(colours);
    label->setAutoFillBackground(true);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    // adjustSize runs after the bold font is set, so the width fits the bold text rather than the
    // regular weight.
    label->adjustSize();
    label->move(twipsToPixels(left), twipsToPixels(top));
    label->hide();
    // Registering the caption here is what lets load and showGroupOf reach it.
    m_hoverLabels << label;
    return label;
}

// Draws a straight connector as a filled QFrame. The ends are sorted with qMin and qMax, so they
// may be given in either order.
void frmOview::makeLine(const QString &name, int x1, int y1, int x2, int y2)
{
    // The chart's lines run straight across or down: a thin filled strip centred on them.
    auto *line = new QFrame(this);
    line->setObjectName(name);
    QPalette dark = line->palette();
    dark.setColor(QPalette::Window, dark.color(QPalette::WindowText));
    line->setPalette(dark);
    line->setAutoFillBackground(true);
    const int left = twipsToPixels(qMin(x1, x2)), top = twipsToPixels(qMin(y1, y2));
    const int right = twipsToPixels(qMax(x1, x2)), bottom = twipsToPixels(qMax(y1, y2));
    const int half = kLinePixels / 2;
    // For example, if the ends of Line1 come out as pixels (184,96) and (184,128), the strip's
    // geometry is x 182, y 94, 5 wide and 32 + 5 = 37 high.
    line->setGeometry(left - half, top - half, right - left + kLinePixels, bottom - top + kLinePixels);
}

bool frmOview::eventFilter(QObject *watched, QEvent *event)
{
    // Auto-raise buttons receive hover moves as well as mouse moves, so both kinds of event
    // trigger the captions.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove)
        if (auto *button = qobject_cast<QToolButton *>(watched))
            showGroupOf(button);
    // The event is always passed on, so the button still gets every event it watches.
    return QWidget::eventFilter(watched, event);
}

// Each caption stays visible only if it belongs to the hovered button's group. A button with no
// box changes nothing. Captions stay shown after the pointer leaves, until another button is
// hovered or load runs again.
void frmOview::showGroupOf(QToolButton *button)
{
    for (const Box &box : std::as_const(m_boxes)) {
        if (box.button != button)
            continue;
        for (QLabel *label : std::as_const(m_hoverLabels))
            label->setVisible(box.group.contains(label));
    }
}

void frmOview::clicked(const Box &box)
{
    // A box without an action leaves the page open and does nothing.
    if (!box.open)
        return;
    // This window goes before its target opens; what the click needs is taken first.
    const auto open = box.open;
    // The owner is the top-level window that holds this page, or null when the page is its own
    // top-level window. It is read before the page closes.
    QWidget *owner = window() != this ? window() : nullptr;
    WindowRegistry::close(this);
    open(owner);
}

} // namespace ll
