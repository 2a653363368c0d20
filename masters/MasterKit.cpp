#include "masters/MasterKit.h"

#include "ui/Binding.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "data/RecordSource.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ll {

void removeMaximiseButton(QWidget *window)
{
    QWidget *frame = WindowRegistry::frameOf(window);
    Qt::WindowFlags flags = frame->windowFlags();
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    flags &= ~Qt::WindowMaximizeButtonHint;
    const bool visible = frame->isVisible();
    frame->setWindowFlags(flags);
    if (visible)
        frame->show();
}

void styleEntryFrame(QGroupBox *frame)
{
    QFont plain = frame->font();
    QFont bold = plain;
    bold.setBold(true);
    frame->setFont(bold);
    frame->setStyleSheet(QStringLiteral("QGroupBox::title { color: #000080; }"));
    // Children inherit the frame's font unless they carry their own (the bold buttons).
    for (QWidget *child : frame->findChildren<QWidget *>())
        if (!child->testAttribute(Qt::WA_SetFont))
            child->setFont(plain);
}

QPushButton *makeButton(const QString &name, const QString &caption, const QString &tip, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}

QWidget *captionedGrid(QTableView *grid, const QString &caption)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QLabel(caption, box);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFrameShape(QFrame::Panel);
    bar->setFrameShadow(QFrame::Raised);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Button);
    layout->addWidget(bar);
    layout->addWidget(grid, 1);
    grid->setAccessibleName(caption);
    return box;
}

WriteResult writeRow(RecordSource &source, RowWrite mode, const QList<QPair<QString, QVariant>> &values)
{
    try {
        if (mode == RowWrite::New)
            source.addNew();
        else
            source.edit();
        for (const auto &[column, value] : values)
            source.setValue(column, value);
        source.update();
        return WriteResult::Stored;
    } catch (const DbError &e) {
        source.cancelUpdate();
        return e.isDataType() ? WriteResult::Refused : WriteResult::Failed;
    }
}

void deleteCurrentAfterAsking(QWidget *window, RecordSource &source, const QString &question)
{
    const auto answer = DialogService::instance().message(window, DialogService::Icon::Question, question,
                                                          QStringLiteral("Delete Confirmation"),
                                                          QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    attempt([&source] { source.deleteCurrent(); });
    attempt([&source] { source.refresh(); });
}

void closeDiscardingEdit(QWidget *window, RecordSource &source, Binder &binder)
{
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

void PopupCombo::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

} // namespace ll
