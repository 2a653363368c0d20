#pragma once

#include "ui/DialogService.h"

#include <QList>
#include <QQueue>
#include <QString>

class QPrinter;
class QWidget;

namespace ll::test {

// Stands in for the dialog service in tests: nothing modal ever opens.
//
//   FakeDialogService dialogs;              // installed until it goes out of scope
//   dialogs.answers << QMessageBox::Yes;    // the next question is answered Yes
//   dialogs.openFileAnswers << "/tmp/x/Tallybook.mdb";
//   ... run the handler ...
//   QCOMPARE(dialogs.messages.size(), 1);
//   QCOMPARE(dialogs.messages[0].title, QString(" Invalid Data"));
//   QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Information);
//
// Messages: every call is recorded. The answer is taken from `answers` in order; when the
// queue is empty the box answers Ok if it has an Ok button, otherwise it is counted in
// `unansweredQuestions` and answers NoButton (which every handler treats as "not Yes").
// File dialogs: calls are recorded; answers come from `openFileAnswers` / `saveFileAnswers`,
// an empty queue means the user cancelled. Print dialogs: recorded; answers come from
// `printAnswers`, an empty queue means cancelled.
// Busy pointer: `busyDepth()` is the current nesting, `busyCalls` counts setBusy(true).
// Password dialogs: see their members below.
class FakeDialogService final : public DialogService {
public:
    struct Message {
        QWidget *parent = nullptr;
        Icon icon = Icon::Information;
        QString text;
        QString title;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
    };
    struct FileDialog {
        QWidget *parent = nullptr;
        QString title;
        QString directory;
        QString fileName; // the initial file name; empty for saveFile
        QString filter;
    };

    FakeDialogService();
    ~FakeDialogService() override;
    FakeDialogService(const FakeDialogService &) = delete;
    FakeDialogService &operator=(const FakeDialogService &) = delete;

    QMessageBox::StandardButton message(QWidget *parent, Icon icon, const QString &text,
                                        const QString &title,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok) override;
    QString openFile(QWidget *parent, const QString &title, const QString &directory,
                     const QString &fileName, const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &directory,
                     const QString &filter) override;
    bool print(QWidget *parent, QPrinter *printer) override;
    void setBusy(bool busy) override;
    std::optional<keys::Answer> askPassword(QWidget *parent, const QString &text, const QString &title) override;
    std::optional<PasswordChange> askPasswordChange(QWidget *parent) override;

    // The last recorded message; a default Message when there is none.
    Message lastMessage() const;
    // Titles of all recorded messages, in order: handy for one QCOMPARE.
    QStringList titles() const;
    int busyDepth() const { return m_busyDepth; }
    // Forgets everything recorded and every prepared answer.
    void clear();

    QList<Message> messages;
    QQueue<QMessageBox::StandardButton> answers;
    int unansweredQuestions = 0;

    QList<FileDialog> openFileCalls;
    QQueue<QString> openFileAnswers;
    QList<FileDialog> saveFileCalls;
    QQueue<QString> saveFileAnswers;

    QList<QPrinter *> printCalls;
    QQueue<bool> printAnswers;

    int busyCalls = 0;
    int maxBusyDepth = 0;

    // Password questions: the texts asked, in order; answers come from `passwordAnswers`, an
    // empty queue means Cancel. The same for the Change Database Password dialog.
    QStringList passwordQuestions;
    QQueue<keys::Answer> passwordAnswers;
    int passwordChangeQuestions = 0;
    QQueue<PasswordChange> passwordChangeAnswers;

private:
    int m_busyDepth = 0;
};

} // namespace ll::test
