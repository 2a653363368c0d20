/*
 * Stands in for DialogService: constructing it installs it as the instance, and destroying it
 * uninstalls it only if it is still the one installed. Each dialog call is recorded in a public
 * list and answered from a queue the test fills in advance. An empty queue gives a fixed default:
 * a null path, false, nullopt, or Ok when the message offers it. clear() resets every record,
 * queue and counter between steps.
 */
#include "FakeDialogService.h"

#include <QStringList>

namespace ll::test {

FakeDialogService::FakeDialogService()
{
    DialogService::setInstance(this);
}

FakeDialogService::~FakeDialogService()
{
    if (&DialogService::instance() == this)
        DialogService::setInstance(nullptr);
}

QMessageBox::StandardButton FakeDialogService::message(QWidget *parent, Icon icon, const QString &text,
                                                       const QString &title,
                                                       QMessageBox::StandardButtons buttons)
{
    // The answer starts as NoButton until a queued or default answer is chosen.
    Message recorded{parent, icon, text, title, buttons, QMessageBox::NoButton};
    if (!answers.isEmpty()) {
        recorded.answer = answers.dequeue();
    } else if (buttons.testFlag(QMessageBox::Ok)) {
        recorded.answer = QMessageBox::Ok;
    } else {
        ++unansweredQuestions;
    }
    messages << recorded;
    return recorded.answer;
}

QString FakeDialogService::openFile(QWidget *parent, const QString &title, const QString &directory,
                                    const QString &fileName, const QString &filter)
{
    openFileCalls << FileDialog{parent, title, directory, fileName, filter};
    // A null string when no path is queued.
    return openFileAnswers.isEmpty() ? QString() : openFileAnswers.dequeue();
}

QString FakeDialogService::saveFile(QWidget *parent, const QString &title, const QString &directory,
                                    const QString &filter)
{
    saveFileCalls << FileDialog{parent, title, directory, QString(), filter};
    return saveFileAnswers.isEmpty() ? QString() : saveFileAnswers.dequeue();
}

bool FakeDialogService::print(QWidget *, QPrinter *printer)
{
    printCalls << printer;
    // False when no answer is queued.
    return printAnswers.isEmpty() ? false : printAnswers.dequeue();
}

void FakeDialogService::setBusy(bool busy)
{
    if (busy) {
        ++busyCalls;
        ++m_busyDepth;
        // Two setBusy(true) calls then one false leave busyCalls 2, depth 1 and maxBusyDepth 2. A
        // false at depth 0 is ignored.
        maxBusyDepth = qMax(maxBusyDepth, m_busyDepth);
    } else if (m_busyDepth > 0) {
        --m_busyDepth;
    }
}

std::optional<keys::Answer> FakeDialogService::askPassword(QWidget *, const QString &text, const QString &)
{
    passwordQuestions << text;
    if (passwordAnswers.isEmpty())
        return std::nullopt;
    return passwordAnswers.dequeue();
}

std::optional<DialogService::PasswordChange> FakeDialogService::askPasswordChange(QWidget *)
{
    ++passwordChangeQuestions;
    if (passwordChangeAnswers.isEmpty())
        return std::nullopt;
    return passwordChangeAnswers.dequeue();
}

FakeDialogService::Message FakeDialogService::lastMessage() const
{
    // A default-built Message when nothing has been shown.
    return messages.isEmpty() ? Message() : messages.constLast();
}

QStringList FakeDialogService::titles() const
{
    QStringList result;
    for (const Message &m : messages)
        result << m.title;
    return result;
}

void FakeDialogService::clear()
{
    messages.clear();
    answers.clear();
    unansweredQuestions = 0;
    openFileCalls.clear();
    openFileAnswers.clear();
    saveFileCalls.clear();
    saveFileAnswers.clear();
    printCalls.clear();
    printAnswers.clear();
    busyCalls = 0;
    maxBusyDepth = 0;
    // The nesting depth is reset too, so counting starts from zero after clear().
    m_busyDepth = 0;
    passwordQuestions.clear();
    passwordAnswers.clear();
    passwordChangeQuestions = 0;
    passwordChangeAnswers.clear();
}

} // namespace ll::test
