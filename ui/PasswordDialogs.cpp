/*
 * Builds the two password dialogs from shared helpers for the banner, the masked fields and the
 * OK/Cancel row, and gives keys::open() an Asker that words its prompts. PasswordDialog and
 * ChangePasswordDialog keep OK disabled until their fields hold enough to act on, and hand back
 * what was typed through answer() and change(). PasswordAsker turns each request into text naming
 * the database, with any password taken out of a server address, and passes it to DialogService
 * over its parent window, which may be gone or absent.
 */
#include "ui/PasswordDialogs.h"

#include "data/Server.h"
#include "ui/WindowKit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ll {

namespace {

// Sizes are given in twips and turned into pixels through twipsToPixels when each dialog is built.
constexpr int kBannerHeightTwips = 375;
constexpr int kDialogWidthTwips = 6000;

QLabel *addBanner(QVBoxLayout *layout, QWidget *parent, const QString &text)
{
    auto *banner = new QLabel(text, parent);
    banner->setObjectName(QStringLiteral("lblBanner"));
    styleAsBanner(banner);
    banner->setFixedHeight(twipsToPixels(kBannerHeightTwips));
    layout->addWidget(banner);
    return banner;
}

QLineEdit *addPasswordField(QFormLayout *form, QWidget *parent, const QString &name, const QString &caption)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    // Password echo mode, so the typed characters never show in clear.
    field->setEchoMode(QLineEdit::Password);
    form->addRow(caption, field);
    return field;
}

// Returns the box and also hands back its OK and Cancel buttons through the pointer arguments,
// named so that they can be found by object name; accepted and rejected map to the dialog's accept
// and reject.
QDialogButtonBox *addButtons(QVBoxLayout *layout, QDialog *dialog, QPushButton **ok, QPushButton **cancel)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    *ok = buttons->button(QDialogButtonBox::Ok);
    (*ok)->setObjectName(QStringLiteral("cmdOK"));
    *cancel = buttons->button(QDialogButtonBox::Cancel);
    (*cancel)->setObjectName(QStringLiteral("cmdCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

QString shownLocation(const QString &location)
{
    // A server address is shown with any password in it removed; a file path is shown with the
    // platform's own separators.
    return server::isAddress(location) ? server::withoutPassword(location) : QDir::toNativeSeparators(location);
}

} // namespace

PasswordDialog::PasswordDialog(const QString &text, const QString &title, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgPassword"));
    setWindowTitle(title);
    setMinimumWidth(twipsToPixels(kDialogWidthTwips));
    auto *layout = new QVBoxLayout(this);
    addBanner(layout, this, QStringLiteral("Database Password"));
    lblPrompt = new QLabel(text, this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    layout->addWidget(lblPrompt);
    auto *form = new QFormLayout;
    txtPassword = addPasswordField(form, this, QStringLiteral("txtPassword"), QStringLiteral("&Password:"));
    layout->addLayout(form);
    chkRemember = new QCheckBox(QStringLiteral("Remember on this computer"), this);
    chkRemember->setObjectName(QStringLiteral("chkRemember"));
    layout->addWidget(chkRemember);
    addButtons(layout, this, &cmdOK, &cmdCancel);
    // OK starts disabled and then follows the field, so an empty password can never be submitted.
    cmdOK->setEnabled(false);
    connect(txtPassword, &QLineEdit::textChanged, this, [this](const QString &typed) { cmdOK->setEnabled(!typed.isEmpty()); });
}

keys::Answer PasswordDialog::answer() const
{
    // Read straight from the widgets, so it gives whatever is on screen at the moment of the call.
    return {txtPassword->text(), chkRemember->isChecked()};
}

ChangePasswordDialog::ChangePasswordDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgChangePassword"));
    setWindowTitle(QStringLiteral("Change Database Password"));
    setMinimumWidth(twipsToPixels(kDialogWidthTwips));
    auto *layout = new QVBoxLayout(this);
    addBanner(layout, this, QStringLiteral("Change Database Password"));
    auto *form = new QFormLayout;
    txtCurrent = addPasswordField(form, this, QStringLiteral("txtCurrent"), QStringLiteral("&Current password:"));
    txtNew = addPasswordField(form, this, QStringLiteral("txtNew"), QStringLiteral("&New password:"));
    txtRepeat = addPasswordField(form, this, QStringLiteral("txtRepeat"), QStringLiteral("New password &again:"));
    layout->addLayout(form);
    lblMismatch = new QLabel(QStringLiteral("The two new passwords differ."), this);
    lblMismatch->setObjectName(QStringLiteral("lblMismatch"));
    lblMismatch->setVisible(false);
    layout->addWidget(lblMismatch);
    lblNote = new QLabel(QStringLiteral("Everyone in the workgroup will need the new password to open the database: "
                                        "tell them before they next start Ledgerline."),
                         this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    layout->addWidget(lblNote);
    addButtons(layout, this, &cmdOK, &cmdCancel);
    // Every keystroke in any of the three fields rechecks them, and the call after the loop sets
    // the starting state while all three are still empty.
    for (QLineEdit *field : {txtCurrent, txtNew, txtRepeat})
        connect(field, &QLineEdit::textChanged, this, &ChangePasswordDialog::checkTyped);
    checkTyped();
}

void ChangePasswordDialog::checkTyped()
{
    // The mismatch line waits until something is typed in the repeat field, so it stays hidden
    // while the user is still on the first new password. For example, new abc with repeat ab shows
    // it and disables OK; with repeat empty it is hidden but OK stays off.
    const bool differ = !txtRepeat->text().isEmpty() && txtNew->text() != txtRepeat->text();
    lblMismatch->setVisible(differ);
    // OK needs a current password and a new one typed identically twice; a new password equal to
    // the current one is not refused here.
    cmdOK->setEnabled(!txtCurrent->text().isEmpty() && !txtNew->text().isEmpty() && txtNew->text() == txtRepeat->text());
}

DialogService::PasswordChange ChangePasswordDialog::change() const
{
    // The repeat field is not returned: while OK is enabled, checkTyped has made sure it equals
    // the new one.
    return {txtCurrent->text(), txtNew->text()};
}

std::optional<keys::Answer> PasswordAsker::ask(const QString &location, bool again)
{
    const QString shown = shownLocation(location);
    QString text;
    // Four wordings, by server or file and by first request or a retry after a refusal, so the
    // user can tell whether a typed password or one this computer held was refused.
    if (server::isAddress(location))
        text = again ? QStringLiteral("The database server %1 did not accept that password. Type it again, or choose "
                                      "Cancel.").arg(shown)
                     : QStringLiteral("The database server %1 needs a password for your user there. Type it.").arg(shown);
    else
        text = again ? QStringLiteral("That password does not open the database file %1. Type it again, or choose "
                                      "Cancel.").arg(shown)
                     : QStringLiteral("No password that this computer knows opens the database file %1: another user "
                                      "may have changed it. Type the database password.").arg(shown);
    return DialogService::instance().askPassword(m_parent, text, QStringLiteral(" Database Password"));
}

void PasswordAsker::notKept(const QString &why)
{
    // A warning, not an error: the database did open and only keeping the password failed; `why`
    // goes into the text as given.
    DialogService::instance().message(
        m_parent, DialogService::Icon::Warning,
        QStringLiteral("The password opens the database, but this computer could not keep it: %1. You will be asked "
                       "for it again when Ledgerline next starts.").arg(why),
        QStringLiteral(" Database Password"));
}

} // namespace ll
