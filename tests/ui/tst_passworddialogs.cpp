#include "ui/PasswordDialogs.h"

#include "support/ui/FakeDialogService.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using ll::ChangePasswordDialog;
using ll::PasswordDialog;
using ll::test::FakeDialogService;

class PasswordDialogsTest final : public QObject {
    Q_OBJECT

private slots:
    void theChangeDialogTakesTwoAlikeNewPasswordsAndACurrentOne_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("toldTheyDiffer");
        QTest::newRow("all typed alike") << "old" << "new key" << "new key" << true << false;
        QTest::newRow("nothing typed") << "" << "" << "" << false << false;
        QTest::newRow("no current password") << "" << "new key" << "new key" << false << false;
        QTest::newRow("not yet repeated") << "old" << "new key" << "" << false << false;
        QTest::newRow("repeated differently") << "old" << "new key" << "new kez" << false << true;
        QTest::newRow("differ only in case") << "old" << "New Key" << "new key" << false << true;
    }

    void theChangeDialogTakesTwoAlikeNewPasswordsAndACurrentOne()
    {
        QFETCH(QString, current);
        QFETCH(QString, typed);
        QFETCH(QString, repeated);
        QFETCH(bool, ok);
        QFETCH(bool, toldTheyDiffer);
        ChangePasswordDialog dialog;
        QTest::keyClicks(dialog.txtCurrent, current);
        QTest::keyClicks(dialog.txtNew, typed);
        QTest::keyClicks(dialog.txtRepeat, repeated);
        QCOMPARE(dialog.cmdOK->isEnabled(), ok);
        QCOMPARE(dialog.lblMismatch->isVisibleTo(&dialog), toldTheyDiffer);
        for (QLineEdit *field : {dialog.txtCurrent, dialog.txtNew, dialog.txtRepeat})
            QCOMPARE(field->echoMode(), QLineEdit::Password);
        QVERIFY(dialog.lblNote->text().contains("Everyone in the workgroup"));
        QCOMPARE(dialog.change().current, current);
        QCOMPARE(dialog.change().replacement, typed);
    }

    void thePasswordDialogAnswersWhatWasTypedAndWhetherToRememberIt()
    {
        PasswordDialog dialog("Type it.", " Database Password");
        QVERIFY(!dialog.cmdOK->isEnabled());
        QTest::keyClicks(dialog.txtPassword, "s3cret");
        QVERIFY(dialog.cmdOK->isEnabled());
        QCOMPARE(dialog.txtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.chkRemember->text(), QString("Remember on this computer"));
        QVERIFY(!dialog.answer().remember);
        dialog.chkRemember->setChecked(true);
        QCOMPARE(dialog.answer().password, QString("s3cret"));
        QVERIFY(dialog.answer().remember);
    }

    void theAskerNamesTheLocationAndSaysWhenAnAnswerDidNotOpenIt_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("again");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("says");
        QTest::newRow("a file") << "/srv/jobs/Tallybook.mdb" << false << "/srv/jobs/Tallybook.mdb" << "another user";
        QTest::newRow("a file again") << "/srv/jobs/Tallybook.mdb" << true << "/srv/jobs/Tallybook.mdb" << "does not open";
        QTest::newRow("a server") << "postgresql://ann:typed@db/jobs" << false << "postgresql://ann@db/jobs"
                                  << "needs a password";
        QTest::newRow("a server again") << "postgresql://db/jobs" << true << "postgresql://db/jobs" << "did not accept";
    }

    void theAskerNamesTheLocationAndSaysWhenAnAnswerDidNotOpenIt()
    {
        QFETCH(QString, location);
        QFETCH(bool, again);
        QFETCH(QString, named);
        QFETCH(QString, says);
        FakeDialogService dialogs;
        dialogs.passwordAnswers << ll::keys::Answer{"typed", true};
        ll::PasswordAsker asker(nullptr);
        const std::optional<ll::keys::Answer> answer = asker.ask(location, again);
        QVERIFY(answer && answer->password == "typed" && answer->remember);
        QCOMPARE(dialogs.passwordQuestions.size(), 1);
        const QString text = dialogs.passwordQuestions.first();
        QVERIFY2(text.contains(named) && text.contains(says), qPrintable(text));
        QVERIFY(!text.contains("typed"));
        QVERIFY(!asker.ask(location, again)); // no answer left: cancelled
    }
};

QTEST_MAIN(PasswordDialogsTest)
#include "tst_passworddialogs.moc"
