#pragma once

#include "data/Value.h"
#include "ui/DialogService.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

class QComboBox;

namespace ll {

class Binder;
class RecordSource;

// Helpers shared by the clients, employees and materials windows.

// These lists can be minimised and closed but not maximised.
void removeMaximiseButton(QWidget *window);

enum class Outcome { Done, Refused, Failed };

// Runs one step of a handler that reads or writes the file. A failure is told at once under
// the window's title (a refused value as " Invalid Data") and the caller decides what is left
// to do; nothing the user typed is touched here.
template <class Step> Outcome runOrTell(QWidget *window, Step &&step)
{
    try {
        step();
        return Outcome::Done;
    } catch (const DbError &e) {
        showFailure(window, e, window->windowTitle());
        return e.isDataType() ? Outcome::Refused : Outcome::Failed;
    }
}

enum class RowWrite { New, Current };

// Begins a new row (or edits the current one), sets the columns and stores the row. Throws
// DbError when any of it fails; then nothing has reached the file and the source is back to
// browsing. An edited row that another user (or an import) changed since the list was read
// is refused as changed by another user, not overwritten with what this window showed.
void storeRow(RecordSource &source, RowWrite mode, const QList<QPair<QString, QVariant>> &values);

// Delete: asks the window's question and, on Yes, deletes the current row and reads the
// list again. A failure is told; a row another user deleted first is gone from the list too.
void deleteCurrentAfterAsking(QWidget *window, RecordSource &source, const QString &question);

// Close while editing: nothing was stored since Edit, so the bound fields go back to the
// stored row before the window closes.
void closeDiscardingEdit(QWidget *window, RecordSource &source, Binder &binder);

// Refills an editable combo's list from a record source column without disturbing what the
// user is typing (text, cursor and selection stay).
void refillKeepingEdit(QComboBox *combo, const RecordSource &source, const QString &column);

} // namespace ll
