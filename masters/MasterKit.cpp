/*
 * Wraps the RecordSource operations the list windows share with the cleanup each needs on failure:
 * a failed store is cancelled before the error is rethrown, and a failed delete is told, with only
 * a conflict leading on to a refresh.
 */
#include "masters/MasterKit.h"

#include "ui/Binding.h"
#include "ui/WindowKit.h"
#include "data/RecordSource.h"

#include <QComboBox>
#include <QLineEdit>

namespace ll {

void removeMaximiseButton(QWidget *window)
{
    QWidget *frame = WindowRegistry::frameOf(window);
    Qt::WindowFlags flags = frame->windowFlags();
    // CustomizeWindowHint makes the listed hints the only title-bar buttons, with maximise
    // cleared.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    flags &= ~Qt::WindowMaximizeButtonHint;
    const bool visible = frame->isVisible();
    // Changing a visible widget's flags hides it, so a frame that was shown is shown again.
    frame->setWindowFlags(flags);
    if (visible)
        frame->show();
}

void storeRow(RecordSource &source, RowWrite mode, const QList<QPair<QString, QVariant>> &values)
{
    try {
        if (mode == RowWrite::New)
            source.addNew();
        else
            source.edit(RecordSource::EditCheck::Unchanged);
        for (const auto &[column, value] : values)
            source.setValue(column, value);
        source.update();
    } catch (const DbError &) {
        // Returns the source to browsing before the error goes on to the caller.
        source.cancelUpdate();
        throw;
    }
}

void deleteCurrentAfterAsking(QWidget *window, RecordSource &source, const QString &question)
{
    const auto answer = DialogService::instance().message(window, DialogService::Icon::Question, question,
                                                          QStringLiteral("Delete Confirmation"),
                                                          QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    try {
        source.deleteCurrent();
    } catch (const DbError &e) {
        // Other failures end here with the list as it was; a successful delete or a conflict leads
        // on to the refresh, whose own failure runOrTell tells.
        showFailure(window, e, window->windowTitle());
        // Only a row another user took away leaves a list worth reading again.
        if (e.code() != DbError::Code::Conflict)
            return;
    }
    runOrTell(window, [&source] { source.refresh(); });
}

void closeDiscardingEdit(QWidget *window, RecordSource &source, Binder &binder)
{
    // The edit is cancelled first, so show() puts the stored row into the bound fields; only then
    // are they unbound and the window closed.
    source.cancelUpdate();
    binder.show();
    binder.unbindAll();
    WindowRegistry::close(window);
}

void refillKeepingEdit(QComboBox *combo, const RecordSource &source, const QString &column)
{
    QLineEdit *edit = combo->lineEdit();
    if (!edit) {
        fillComboList(combo, source, column);
        return;
    }
    // selectionStart is -1 when nothing is selected. If the cursor sits at the start of a
    // selection (made right to left), a negative length keeps it there: start 2, end 5, cursor 2
    // gives setSelection(5, -3).
    const int cursor = edit->cursorPosition();
    const int start = edit->selectionStart();
    const int end = edit->selectionEnd();
    fillComboList(combo, source, column);
    if (start < 0)
        edit->setCursorPosition(cursor);
    else if (cursor == start)
        edit->setSelection(end, start - end);
    else
        edit->setSelection(start, end - start);
}

} // namespace ll
