#pragma once

#include "data/Value.h"

#include <QComboBox>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class QGroupBox;
class QPushButton;
class QTableView;
class QWidget;

namespace ll {

class Binder;
class RecordSource;

// Helpers shared by the clients, employees and materials windows.

// These lists can be minimised and closed but not maximised.
void removeMaximiseButton(QWidget *window);

// The entry frame's caption is bold and dark blue; the controls inside keep the plain look.
void styleEntryFrame(QGroupBox *frame);

// A push button with its design name and tool tip.
QPushButton *makeButton(const QString &name, const QString &caption, const QString &tip, QWidget *parent);

// A grid under its caption bar, as one widget for a layout.
QWidget *captionedGrid(QTableView *grid, const QString &caption);

// Runs one step of a handler whose steps go on when one of them fails.
template <class Step> bool attempt(Step &&step)
{
    try {
        step();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

enum class RowWrite { New, Current };
enum class WriteResult { Stored, Refused, Failed };

// Begins a new row (or edits the current one), sets the columns and stores the row. Unless
// the result is Stored nothing reaches the file. Refused: a value cannot be converted to
// its column's kind.
WriteResult writeRow(RecordSource &source, RowWrite mode, const QList<QPair<QString, QVariant>> &values);

// Delete: asks the window's question and, on Yes, deletes the current row and reads the
// list again (each step runs even if the other fails).
void deleteCurrentAfterAsking(QWidget *window, RecordSource &source, const QString &question);

// Close while editing: nothing was stored since Edit, so the bound fields go back to the
// stored row before the window closes.
void closeDiscardingEdit(QWidget *window, RecordSource &source, Binder &binder);

// Refills an editable combo's list from a record source column without disturbing what the
// user is typing (text, cursor and selection stay).
void refillKeepingEdit(QComboBox *combo, const RecordSource &source, const QString &column);

// An editable combo that announces a click on its list before the list opens, so that the
// list can be re-read first.
class PopupCombo final : public QComboBox {
    Q_OBJECT
public:
    explicit PopupCombo(QWidget *parent = nullptr) : QComboBox(parent) {}
    void showPopup() override;
signals:
    void aboutToShowPopup();
};

} // namespace ll
