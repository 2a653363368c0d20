// File > Database Tools > Change Database Password, and what a user whose password was
// changed by another meets when a window connects.
#include "app/mdiMain.h"
#include "data/Database.h"
#include "data/Keyring.h"
#include "data/Keys.h"
#include "data/Maintenance.h"
#include "data/Settings.h"
#include "masters/frmClnt.h"
#include "masters/frmEmp.h"
#include "masters/frmMat.h"
#include "support/data/Fixture.h"
#include "support/data/PrivateKeyring.h"
#include "support/ui/FakeDialogService.h"

#include <QAction>
#include <QTest>

using ll::DialogService;
using ll::mdiMain;
using ll::test::FakeDialogService;

namespace {

// The new password every test moves to; messages are checked never to contain it.
const QString kNew = QStringLiteral("the workgroup's own key");

// Counts the windows the registry holds open.
int openWindows()
{
    return int(ll::WindowRegistry::instance().windows().size());
}

} // namespace

class ChangePasswordTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One private keyring serves the whole run; if it cannot be made, setup fails with its
        // error and no test runs.
        m_keyring = std::make_unique<ll::test::PrivateKeyring>();
        QVERIFY2(m_keyring->error().isEmpty(), qPrintable(m_keyring->error()));
    }

    void init()
    {
        // Each test starts with no keys held in this session, as at a fresh start, and with the
        // own-password setting reset.
        ll::keys::forget();
        ll::test::setOwnPassword(QString());
    }

    void cleanup()
    {
        // Closing only schedules deletion; delivering DeferredDelete destroys the windows before
        // the next test counts or opens any.
        ll::WindowRegistry::instance().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() { m_keyring.reset(); }

    void theCommandReencryptsTheFileAndThisComputerKeepsTheNewPassword()
    {
        LL_FILE_ONLY("a file's password");
        ll::test::TempDatabase database;
        database.addClient("C1", "Harbour Works");
        // The fixture lets go of the file, so the command is not refused the way it is when the
        // database is open elsewhere.
        database.disconnect();
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        // One change is answered: the current password from settings, then kNew.
        dialogs.passwordChangeAnswers << DialogService::PasswordChange{ll::settings::databasePassword(), kNew};

        const int busyBefore = dialogs.busyCalls;
        main.mnuFileDbPwd->trigger();
        QCOMPARE(dialogs.passwordChangeQuestions, 1);
        QCOMPARE(dialogs.busyCalls, busyBefore + 1); // waited for beside the window, under the busy pointer
        QCOMPARE(dialogs.busyDepth(), 0);
        QCOMPARE(dialogs.titles(), QStringList{" Database Maintenance"});
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Information);
        QVERIFY(!dialogs.lastMessage().text.contains(kNew));
        // Afterwards only kNew opens the file, and this computer's keyring holds it.
        QVERIFY(!ll::Database::open(database.path(), ll::settings::databasePassword()));
        QVERIFY(ll::Database::open(database.path(), kNew));
        QCOMPARE(ll::keyring::read(database.path()).secret, kNew);

        // This session and the next start open windows without a question.
        dialogs.clear();
        // Employees opens after ll::keys::forget, so its password can only come from the keyring
        // entry checked above.
        main.mnuMaintClnt->trigger();
        ll::keys::forget();
        main.mnuMaintEmp->trigger();
        QCOMPARE(openWindows(), 2);
        QVERIFY(dialogs.passwordQuestions.isEmpty());
        QVERIFY(dialogs.messages.isEmpty());
        // The entry is removed so later tests start without it.
        QVERIFY(ll::keyring::remove(database.path()));
    }

    void theCommandIsRefusedWhileTheDatabaseIsOpenElsewhere_data()
    {
        // Each row names what holds the database, or a wrong current password, and the single
        // message title expected.
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("title");
        QTest::newRow("a window of this program") << "window" << " Database Error!";
        QTest::newRow("another program") << "program" << " Database Error!";
        QTest::newRow("a wrong current password") << "typo" << " Database Maintenance";
    }

    void theCommandIsRefusedWhileTheDatabaseIsOpenElsewhere()
    {
        QFETCH(QString, holder);
        QFETCH(QString, title);
        LL_FILE_ONLY("a file's password");
        ll::test::TempDatabase database;
        database.disconnect();
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        // Stays null except in the "program" row, where an OtherProgram holds the file open until
        // it is reset below.
        std::unique_ptr<ll::test::OtherProgram> other;
        if (holder == "window") {
            main.mnuMaintClnt->trigger();
            QCOMPARE(openWindows(), 1);
        } else if (holder == "program") {
            other = std::make_unique<ll::test::OtherProgram>(database.path(), ll::test::OtherProgram::Hold::Open);
            QVERIFY2(other->holding(), qPrintable(other->answer()));
        }
        // Only the "typo" row answers with a wrong current password.
        const QString current = holder == "typo" ? "not the password" : ll::settings::databasePassword();
        dialogs.passwordChangeAnswers << DialogService::PasswordChange{current, kNew};

        main.mnuFileDbPwd->trigger();
        // An open window is seen before anything is asked.
        QCOMPARE(dialogs.passwordChangeQuestions, holder == "window" ? 0 : 1);
        QCOMPARE(dialogs.titles(), QStringList{title});
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Critical);
        // The answered current password never appears in the message.
        QVERIFY(!dialogs.lastMessage().text.contains(current));
        // Released before the checks so the file can be opened: the old password still opens it
        // and kNew does not.
        other.reset();
        QVERIFY(ll::Database::open(database.path(), ll::settings::databasePassword()));
        QVERIFY(!ll::Database::open(database.path(), kNew));
    }

    // Another user changed the password: the next window asks once; with "Remember" the
    // next start asks nothing; Cancel gives the wrong-password message.
    void aUserWhosePasswordChangedIsAskedOnceAndRememberedAnswersAreNotAskedAgain()
    {
        LL_FILE_ONLY("a file's password");
        ll::test::TempDatabase database;
        database.disconnect();
        // This computer remembers the current password before another user changes it.
        QVERIFY(ll::keyring::store(database.path(), ll::settings::databasePassword()));
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        // A window opens on the remembered password and is then closed and destroyed, so nothing
        // holds the file when the other user changes it.
        main.mnuMaintClnt->trigger();
        ll::WindowRegistry::instance().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            // Scoped, so that connection is closed before the next window tries.
            const auto theirs = ll::Database::open(database.path(), ll::settings::databasePassword());
            QVERIFY(ll::maintenance::changePassword(*theirs, kNew).ok());
        }

        main.mnuMaintClnt->trigger(); // cancelled
        QCOMPARE(dialogs.passwordQuestions.size(), 1);
        QCOMPARE(dialogs.titles(), QStringList{" Unable to open Database File"});
        QCOMPARE(openWindows(), 0);

        dialogs.clear();
        // A wrong guess, then kNew, each with Remember ticked; Employees then opens without a
        // third question.
        dialogs.passwordAnswers << ll::keys::Answer{"a wrong guess", true} << ll::keys::Answer{kNew, true};
        main.mnuMaintClnt->trigger();
        main.mnuMaintEmp->trigger();
        QCOMPARE(dialogs.passwordQuestions.size(), 2); // the guess, then the right one, once
        // The second question says why it is being asked again.
        QVERIFY2(dialogs.passwordQuestions.last().contains("does not open"), qPrintable(dialogs.passwordQuestions.last()));
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(openWindows(), 2);

        ll::keys::forget(); // the next start
        dialogs.clear();
        // Materials opens with nothing asked, on the kNew remembered from the second answer.
        main.mnuMainMat->trigger();
        QVERIFY(dialogs.passwordQuestions.isEmpty());
        QCOMPARE(openWindows(), 3);
        QVERIFY(ll::keyring::remove(database.path()));
    }

private:
    std::unique_ptr<ll::test::PrivateKeyring> m_keyring;
};

QTEST_MAIN(ChangePasswordTest)
#include "tst_changepassword.moc"
