/*
 * Gives a master list window its import and undo commands: two buttons and the same two actions in
 * the list's context menu, enabled from the editing flag and from the last import read on the
 * database. Import opens an ImportDialog for the chosen file; undo asks first, then runs in a
 * background task on its own connection. After an import (through the dialog's imported signal)
 * and after every undo, the reread callback reads the window's list again. Undo is offered only
 * after readLastImport has read an import.
 */
#include "masters/MasterImport.h"

#include "data/Database.h"
#include "data/Keys.h"
#include "data/Settings.h"
#include "masters/ImportDialog.h"
#include "ui/Controls.h"
#include "ui/DialogService.h"
#include "ui/LongTask.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QLocale>
#include <QPushButton>

namespace ll {

namespace {

const QString kUndoTitle = QStringLiteral("Undo Last Import");

} // namespace

// Parented to the window, so it is deleted with it; the actions belong to the grid.
MasterImport::MasterImport(QWidget *window, QAbstractItemView *grid, import::Target target, std::function<void()> reread)
    : QObject(window), m_window(window), m_target(target), m_reread(std::move(reread))
{
    const QString noun = import::nounOf(target);
    m_importButton = button(QStringLiteral("cmdImport"), QStringLiteral("Import from File..."),
                            QStringLiteral("Add or update %1s from a spreadsheet file (CSV or Excel)").arg(noun), window);
    m_undoButton = button(QStringLiteral("cmdUndoImport"), kUndoTitle,
                          QStringLiteral("Take back the last import of %1s").arg(noun), window);
    m_importAction = new QAction(QStringLiteral("Import from File..."), grid);
    m_importAction->setObjectName(QStringLiteral("mnuImport"));
    m_undoAction = new QAction(kUndoTitle, grid);
    m_undoAction->setObjectName(QStringLiteral("mnuUndoImport"));
    grid->addAction(m_importAction);
    grid->addAction(m_undoAction);
    // The list's menu lists its actions; the export joins them when the window is shown.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_importButton, &QPushButton::clicked, this, &MasterImport::importClick);
    connect(m_importAction, &QAction::triggered, this, &MasterImport::importClick);
    connect(m_undoButton, &QPushButton::clicked, this, &MasterImport::undoClick);
    connect(m_undoAction, &QAction::triggered, this, &MasterImport::undoClick);
    updateEnabled();
}

// Only DbError is caught here; any other exception reaches the caller.
void MasterImport::readLastImport(Database &db)
{
    try {
        m_last = import::lastImport(db, m_target);
    } catch (const DbError &) {
        m_last.reset(); // undo is only offered for an import that could be read
    }
    updateEnabled();
}

void MasterImport::setEditing(bool editing)
{
    m_editing = editing;
    updateEnabled();
}

// Editing blocks both commands; undo also needs a last import.
void MasterImport::updateEnabled()
{
    m_importButton->setEnabled(!m_editing);
    m_importAction->setEnabled(!m_editing);
    m_undoButton->setEnabled(!m_editing && m_last.has_value());
    m_undoAction->setEnabled(!m_editing && m_last.has_value());
}

void MasterImport::importClick()
{
    // Both actions can still be triggered, so the editing state is tested again here.
    if (m_editing)
        return;
    const QString path = DialogService::instance().openFile(
        m_window, QStringLiteral("Import from File"), QDir::homePath(), QString(),
        qtFileFilter(QStringLiteral("Spreadsheets (*.csv;*.txt;*.xlsx)|*.csv;*.txt;*.xlsx|All files (*)|*")));
    if (path.isEmpty())
        return;
    // The dialog deletes itself when closed. It is shown before start(), so it is already visible
    // while the first check runs.
    auto *dialog = new ImportDialog(m_window, m_target, path);
    connect(dialog, &ImportDialog::imported, this, [this] { m_reread(); });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    dialog->start();
}

void MasterImport::undoClick()
{
    if (m_editing || !m_last)
        return;
    // The time is shown in local time in the locale's short format, and both counts are grouped by
    // locale.
    const auto answer = DialogService::instance().message(
        m_window, DialogService::Icon::Question,
        QStringLiteral("Undo the import of %1 made %2? The %L3 %4s it added are deleted and the %L5 it updated get "
                       "their earlier values back.")
            .arg(m_last->file, QLocale().toString(m_last->time.toLocalTime(), QLocale::ShortFormat))
            .arg(m_last->added)
            .arg(import::nounOf(m_target))
            .arg(m_last->updated),
        kUndoTitle, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Holds the open error or the text undoLastImport returns; an empty text means the undo went
    // through.
    auto why = std::make_shared<QString>();
    const import::Target target = m_target;
    // The location and key are read afresh here, as ImportDialog does, for the task's own
    // connection.
    const QString location = settings::databaseLocation();
    const QString password = keys::keyFor(location);
    LongTask::start(
        m_window, kUndoTitle,
        [why, target, location, password](Progress &progress) {
            progress.setStep(QStringLiteral("Undoing the last import..."));
            OpenError error = OpenError::None;
            const auto db = Database::open(location, password, &error, why.get());
            if (db)
                *why = import::undoLastImport(*db, target, nullptr, std::bind_front(&Progress::advance, std::ref(progress)));
        },
        [this, why] {
            if (!why->isEmpty())
                DialogService::instance().message(m_window, DialogService::Icon::Critical, *why, kUndoTitle);
            // Runs after a failure too, so the list shows what the database now holds either way.
            m_reread();
        });
}

} // namespace ll
