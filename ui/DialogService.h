#pragma once

#include "data/Keys.h"

#include <QMessageBox>
#include <QString>

#include <optional>

class QPrinter;
class QWidget;

namespace ll {

// Every message box, file dialog, print dialog and busy pointer goes through here, so that
// tests can replace it and answer questions without a modal loop.
class DialogService {
public:
    enum class Icon { Information, Question, Warning, Critical };

    virtual ~DialogService() = default;

    virtual QMessageBox::StandardButton message(QWidget *parent, Icon icon, const QString &text,
                                                const QString &title,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // Returns the chosen existing file, or an empty string when cancelled.
    virtual QString openFile(QWidget *parent, const QString &title, const QString &directory,
                             const QString &fileName, const QString &filter);
    // Returns the chosen file to write, or an empty string when cancelled.
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &directory,
                             const QString &filter);
    // Shows the print dialog for printer; false when cancelled.
    virtual bool print(QWidget *parent, QPrinter *printer);
    // The arrow-with-hourglass pointer; calls nest.
    virtual void setBusy(bool busy);

    // Asks for a database's password, offering to remember it on this computer; nullopt when
    // cancelled.
    virtual std::optional<keys::Answer> askPassword(QWidget *parent, const QString &text, const QString &title);
    struct PasswordChange {
        QString current;
        QString replacement;
    };
    // The Change Database Password dialog; nullopt when cancelled.
    virtual std::optional<PasswordChange> askPasswordChange(QWidget *parent);

    static DialogService &instance();
    // Tests install their own; nullptr restores the real one. Not owned.
    static void setInstance(DialogService *service);
};

// Shows the busy pointer for the lifetime of the object.
class BusyPointer final {
public:
    BusyPointer() { DialogService::instance().setBusy(true); }
    ~BusyPointer() { DialogService::instance().setBusy(false); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
};

// Turns a "description|pattern|description|pattern" filter (patterns separated by ";") into
// Qt's "description (patterns);;..." form for openFile() and saveFile().
QString qtFileFilter(const QString &pairs);

// What becomes of a window's unsaved work before the window is put to another use.
enum class UnsavedWork { Save, Discard, Keep };
// Asks "Save / Discard / Cancel" with a question icon under the window's title; Cancel, or
// closing the box, keeps the work and the window as they are.
UnsavedWork askAboutUnsavedWork(QWidget *parent, const QString &text, const QString &title);

class DbError;

// The two messages every data window may show.
void showInvalidData(QWidget *parent);   // " Invalid Data"
void showDatabaseMissing(QWidget *parent); // " Unable to find Database File"

// The one way a window tells a failed save, delete or refresh: a refused value as
// " Invalid Data", anything else in plain words (busy, read-only, disk full, damaged, changed
// by another user) under the window's own title, with a critical icon. The window keeps
// what was typed.
void showFailure(QWidget *parent, const DbError &error, const QString &title);

} // namespace ll
