/*
 * Implements the shared dialog layer: message boxes, open, save and print dialogs, password
 * prompts and the busy pointer, each a virtual method that instance() serves either from a
 * test-installed replacement or from a function-local real service. Modal dialogs that may appear
 * during busy work run through execWithArrow, so the pointer is an arrow while they wait. A
 * counter tracks outstanding busy pushes so that only those are popped. The free functions below
 * all go through instance(), so a replacement service also answers the unsaved-work question and
 * receives the standard error messages; qtFileFilter converts pipe-separated filters to Qt's form.
 */
#include "ui/DialogService.h"

#include "data/Value.h"
#include "ui/PasswordDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QStringList>

namespace ll {

namespace {

// Not owned; instance() dereferences it, so a replacement must stay alive until
// setInstance(nullptr) is called.
DialogService *g_installed = nullptr;
// Counts setBusy(true) calls not yet matched; it never goes below zero because it is decremented
// only when positive.
int g_busyDepth = 0;

QMessageBox::Icon toQt(DialogService::Icon icon)
{
    switch (icon) {
    case DialogService::Icon::Information: return QMessageBox::Information;
    case DialogService::Icon::Question: return QMessageBox::Question;
    case DialogService::Icon::Warning: return QMessageBox::Warning;
    case DialogService::Icon::Critical: return QMessageBox::Critical;
    }
    // Reached only for a value outside the four enumerators, which falls out of the switch.
    return QMessageBox::NoIcon;
}

// A dialog shown while the pointer is busy must still be answerable with the arrow.
int execWithArrow(QDialog &dialog)
{
    // Any override cursor counts as busy, not only one pushed by setBusy.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = dialog.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    return answer;
}

} // namespace

QMessageBox::StandardButton DialogService::message(QWidget *parent, Icon icon, const QString &text,
                                                   const QString &title,
                                                   QMessageBox::StandardButtons buttons)
{
    // A box owned by a window not yet on screen would be placed over that window's unset
    // geometry; without an owner it is centred on the screen.
    QWidget *owner = parent && parent->window()->isVisible() ? parent : nullptr;
    // The box lives on the stack; exec's result is the pressed standard button, e.g. Save, cast
    // back to StandardButton.
    QMessageBox box(toQt(icon), title, text, buttons, owner);
    return static_cast<QMessageBox::StandardButton>(execWithArrow(box));
}

QString DialogService::openFile(QWidget *parent, const QString &title, const QString &directory,
                                const QString &fileName, const QString &filter)
{
    QFileDialog dialog(parent, title, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // An empty fileName leaves nothing preselected.
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    // Both a cancel and an accepted dialog with no selection give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString DialogService::saveFile(QWidget *parent, const QString &title, const QString &directory,
                                const QString &filter)
{
    // Unlike openFile this uses Qt's static helper; directory may also end in a file name, which
    // the dialog then offers as the name.
    return QFileDialog::getSaveFileName(parent, title, directory, filter);
}

bool DialogService::print(QWidget *parent, QPrinter *printer)
{
    // The dialog writes the chosen settings into printer; callers print only when this returns
    // true.
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void DialogService::setBusy(bool busy)
{
    if (busy) {
        ++g_busyDepth;
        // Each call pushes a cursor, so n nested true calls need n false calls before the arrow
        // returns; e.g. true, true, false leaves depth 1 and the busy cursor still shown.
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else if (g_busyDepth > 0) {
        // An unbalanced "not busy" must not pop a cursor some dialog pushed.
        --g_busyDepth;
        QApplication::restoreOverrideCursor();
    }
}

std::optional<keys::Answer> DialogService::askPassword(QWidget *parent, const QString &text, const QString &title)
{
    PasswordDialog dialog(text, title, parent);
    // Uses the arrow cursor too, since a password prompt can come up while the busy pointer is
    // shown.
    if (execWithArrow(dialog) != QDialog::Accepted)
        return std::nullopt;
    // answer() is read after the dialog closed but before it is destroyed at the end of the scope.
    return dialog.answer();
}

std::optional<DialogService::PasswordChange> DialogService::askPasswordChange(QWidget *parent)
{
    ChangePasswordDialog dialog(parent);
    if (execWithArrow(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.change();
}

DialogService &DialogService::instance()
{
    // Made on first call and kept until program exit; used whenever nothing is installed.
    static DialogService real;
    return g_installed ? *g_installed : real;
}

void DialogService::setInstance(DialogService *service)
{
    g_installed = service;
}

QString qtFileFilter(const QString &pairs)
{
    // E.g. "CSV files (*.csv)|*.csv" splits into "CSV files (*.csv)" and "*.csv".
    const QStringList parts = pairs.split(QLatin1Char('|'));
    // A string with no '|' has one part and is taken to be in Qt's form already.
    if (parts.size() < 2)
        return pairs;
    QStringList filters;
    // Parts are read in pairs; a trailing description with no pattern after it is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns)
            p = p.trimmed();
        // E.g. " *.txt; *.log " splits on ';' into " *.txt" and " *.log ", which are trimmed and
        // joined to "*.txt *.log".
        const QString joined = patterns.join(QLatin1Char(' '));
        // For "CSV files (*.csv)|*.csv" this is "(*.csv)", which the description already ends
        // with, so it is kept unchanged; an empty description yields just "(*.csv)".
        const QString bracketed = QLatin1Char('(') + joined + QLatin1Char(')');
        // Qt reads the patterns from the last brackets of the description: a description that
        // already names them in brackets is complete as it is.
        if (description.endsWith(bracketed))
            filters << description;
        else if (description.isEmpty())
            filters << bracketed;
        else
            filters << description + QLatin1Char(' ') + bracketed;
    }
    // Qt separates filters with ";;", e.g. "Text (*.txt);;Logs (*.log)".
    return filters.join(QStringLiteral(";;"));
}

UnsavedWork askAboutUnsavedWork(QWidget *parent, const QString &text, const QString &title)
{
    // Goes through instance() so a test service can answer; any result other than Save or Discard
    // falls to Keep.
    switch (DialogService::instance().message(parent, DialogService::Icon::Question, text, title,
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel)) {
    case QMessageBox::Save:
        return UnsavedWork::Save;
    case QMessageBox::Discard:
        return UnsavedWork::Discard;
    default:
        return UnsavedWork::Keep;
    }
}

void showInvalidData(QWidget *parent)
{
    DialogService::instance().message(parent, DialogService::Icon::Information,
                                      QStringLiteral("Incorrect data type entered in a field, please correct."),
                                      QStringLiteral(" Invalid Data"));
}

void showDatabaseMissing(QWidget *parent)
{
    DialogService::instance().message(
        parent, DialogService::Icon::Information,
        QStringLiteral("The Database file is not available or your network connection may be broken! "
                       "Use the File Open tool to locate the Database and reconnect."),
        QStringLiteral(" Unable to find Database File"));
}

void showFailure(QWidget *parent, const DbError &error, const QString &title)
{
    // A data-type refusal gets the generic invalid-data box, which ignores title; any other error
    // is shown as failureText under the caller's title.
    if (error.isDataType()) {
        showInvalidData(parent);
        return;
    }
    DialogService::instance().message(parent, DialogService::Icon::Critical, failureText(error), title);
}

} // namespace ll
