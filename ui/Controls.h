#pragma once

#include <QComboBox>
#include <QString>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace ll {

// The one set of builders for the controls of every window. Each control carries its design
// name as objectName, so that code and tests find it by that name. The parent may be left
// out when the control goes into a layout, which adopts it.

// Gives any widget its design name; for the kinds the builders below leave out.
template <class W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

QLineEdit *lineEdit(const QString &name, const QString &toolTip = {}, QWidget *parent = nullptr);

// The caption may carry an access key ("&Add").
QPushButton *button(const QString &name, const QString &caption, const QString &toolTip = {},
                    QWidget *parent = nullptr);

QCheckBox *checkBox(const QString &name, const QString &caption, const QString &toolTip = {},
                    QWidget *parent = nullptr);

// The label before a control: its access key puts the focus in the buddy. Named only where
// the design names the label.
QLabel *caption(const QString &text, QWidget *buddy, const QString &name = {}, QWidget *parent = nullptr);

// Whether a combo takes only the texts of its list or any typed text.
enum class ComboEntry { ListOnly, TypedText };

QComboBox *comboBox(const QString &name, ComboEntry entry, const QString &toolTip = {},
                    QWidget *parent = nullptr);

// A combo that announces the user's click before anything else happens to it, so that its
// list can be read again first.
class PopupCombo final : public QComboBox {
    Q_OBJECT
public:
    explicit PopupCombo(QWidget *parent = nullptr) : QComboBox(parent) {}
    void showPopup() override;
signals:
    // The list is about to open, by a click or by a key.
    void aboutToShowPopup();
    // Once for every click on the combo, its button or its text, and before the list opens
    // by a key; a click in the text is told before the text takes it.
    void clicked();

protected:
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

PopupCombo *popupCombo(const QString &name, ComboEntry entry, const QString &toolTip = {},
                       QWidget *parent = nullptr);

// A date picker with its calendar drop-down.
QDateEdit *datePicker(const QString &name, const QString &toolTip = {}, QWidget *parent = nullptr);

// A grid under its caption bar, as one widget for a layout; the caption is also the grid's
// accessible name.
QWidget *captionedGrid(QTableView *grid, const QString &caption, QWidget *parent = nullptr);

// Bold text, keeping the rest of the widget's font.
void makeBold(QWidget *widget);

// The entry frame's caption is bold and dark blue. Call once the frame holds its controls:
// they keep the plain font unless they were given one of their own (a bold button).
void styleEntryFrame(QGroupBox *frame);

} // namespace ll
