/*
 * Builds the standard controls used by the windows: each builder creates the widget under the
 * given parent, sets its object name and tool tip, and returns it for a layout to place. Both
 * combo kinds share one setup helper, so plain and popup combos get the same editability and
 * insert rule. PopupCombo overrides its popup and watches its children, so a click on the combo,
 * its button or its editable text is reported before the list opens. The remaining functions set
 * presentation: a grid under a caption bar, bold fonts and the entry-frame style.
 */
#include "ui/Controls.h"

#include "data/Value.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ll {

namespace {

// Templated on the combo type so that popupCombo gets back a PopupCombo pointer, not a QComboBox
// one.
template <class Combo> Combo *setUpCombo(Combo *combo, const QString &name, ComboEntry entry, const QString &toolTip)
{
    combo->setObjectName(name);
    combo->setToolTip(toolTip);
    // ListOnly turns editing off, so the user can pick only the texts of the list.
    combo->setEditable(entry == ComboEntry::TypedText);
    // Typed text is a value, not a new list entry: the list is read from the database.
    if (entry == ComboEntry::TypedText)
        combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

} // namespace

QLineEdit *lineEdit(const QString &name, const QString &toolTip, QWidget *parent)
{
    // named returns the type it was given, so the tool tip is set on a QLineEdit with no cast.
    auto *edit = named(new QLineEdit(parent), name);
    edit->setToolTip(toolTip);
    return edit;
}

QPushButton *button(const QString &name, const QString &caption, const QString &toolTip, QWidget *parent)
{
    auto *b = named(new QPushButton(caption, parent), name);
    b->setToolTip(toolTip);
    return b;
}

QCheckBox *checkBox(const QString &name, const QString &caption, const QString &toolTip, QWidget *parent)
{
    auto *box = named(new QCheckBox(caption, parent), name);
    box->setToolTip(toolTip);
    return box;
}

QLabel *caption(const QString &text, QWidget *buddy, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // An unnamed caption keeps Qt's empty object name, so it cannot be found by name.
    if (!name.isEmpty())
        label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

QComboBox *comboBox(const QString &name, ComboEntry entry, const QString &toolTip, QWidget *parent)
{
    return setUpCombo(new QComboBox(parent), name, entry, toolTip);
}

void PopupCombo::showPopup()
{
    // clicked comes first, then aboutToShowPopup, and only then does the base class open the list,
    // so slots on either signal can refill the items before they appear.
    emit clicked();
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

// The text of an editable combo is a child that takes its own clicks: it is watched from
// the moment it is added (when it is not yet fully made, so it is told apart only later).
void PopupCombo::childEvent(QChildEvent *event)
{
    // Every added child is filtered; eventFilter picks out the line edit only when an event
    // arrives.
    if (event->added())
        event->child()->installEventFilter(this);
    QComboBox::childEvent(event);
}

bool PopupCombo::eventFilter(QObject *watched, QEvent *event)
{
    // Checked before the line edit handles the press, so clicked precedes any cursor placement. A
    // non-editable combo has no lineEdit(), so this never matches there and showPopup reports the
    // click instead.
    if (event->type() == QEvent::MouseButtonPress && watched == lineEdit())
        emit clicked();
    // The press is passed on to the base filter rather than consumed here, so the text still takes
    // it.
    return QComboBox::eventFilter(watched, event);
}

PopupCombo *popupCombo(const QString &name, ComboEntry entry, const QString &toolTip, QWidget *parent)
{
    return setUpCombo(new PopupCombo(parent), name, entry, toolTip);
}

QDateEdit *datePicker(const QString &name, const QString &toolTip, QWidget *parent)
{
    auto *picker = named(new QDateEdit(parent), name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(shortDateFormat());
    picker->setToolTip(toolTip);
    return picker;
}

QWidget *captionedGrid(QTableView *grid, const QString &caption, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    // Zero margins and spacing make the caption bar sit flush on top of the grid.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QLabel(caption, box);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFrameShape(QFrame::Panel);
    bar->setFrameShadow(QFrame::Raised);
    bar->setAutoFillBackground(true);
    // Auto fill with the Button role, with the raised panel frame, paints the bar like a header
    // button.
    bar->setBackgroundRole(QPalette::Button);
    layout->addWidget(bar);
    // Stretch factor 1 gives all extra height to the grid; the bar keeps its own height.
    layout->addWidget(grid, 1);
    grid->setAccessibleName(caption);
    return box;
}

void makeBold(QWidget *widget)
{
    // The current font is copied so family and size stay; only the weight changes.
    QFont bold = widget->font();
    bold.setBold(true);
    widget->setFont(bold);
}

void styleEntryFrame(QGroupBox *frame)
{
    // Taken before makeBold so the children can be given the frame's original, non-bold font.
    const QFont plain = frame->font();
    makeBold(frame);
    frame->setStyleSheet(QStringLiteral("QGroupBox::title { color: #000080; }"));
    // Children inherit the frame's font unless they carry their own.
    for (QWidget *child : frame->findChildren<QWidget *>())
        if (!child->testAttribute(Qt::WA_SetFont))
            child->setFont(plain);
}

} // namespace ll
