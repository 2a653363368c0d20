#pragma once

#include "data/Keys.h"
#include "ui/DialogService.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ll {

// Asks for a database's password when none that this computer knows opens it.
class PasswordDialog final : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(const QString &text, const QString &title, QWidget *parent = nullptr);
    keys::Answer answer() const;

    QLabel *lblPrompt = nullptr;
    QLineEdit *txtPassword = nullptr;
    QCheckBox *chkRemember = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
};

// File > Database Tools > Change Database Password: the current password and the new one
// twice; OK only while both new ones are typed alike.
class ChangePasswordDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget *parent = nullptr);
    DialogService::PasswordChange change() const;

    QLineEdit *txtCurrent = nullptr;
    QLineEdit *txtNew = nullptr;
    QLineEdit *txtRepeat = nullptr;
    QLabel *lblMismatch = nullptr;
    QLabel *lblNote = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void checkTyped();
};

// Asks through the dialog service over `parent` (a window that is connecting, or none):
// what every window and report connection gives keys::open().
class PasswordAsker final : public keys::Asker {
public:
    explicit PasswordAsker(QWidget *parent) : m_parent(parent) {}
    std::optional<keys::Answer> ask(const QString &location, bool again) override;
    void notKept(const QString &why) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace ll
