// Windows on a database server as a workgroup meets it: an address with a password in the
// settings, a connection that is not protected, a server that stops answering.
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "data/Server.h"
#include "data/Settings.h"
#include "masters/frmClnt.h"
#include "masters/frmEmp.h"
#include "reportengine/DataEnvironment.h"
#include "support/data/Fixture.h"
#include "support/data/ServerProxy.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

using namespace ll;
using namespace ll::test;

class tst_ServerWindows final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeDialogService> m_dialogs;

    static void needsServer()
    {
        if (testServer().isEmpty())
            QSKIP("needs the test database server");
    }

private slots:
    void init() { m_dialogs = std::make_unique<FakeDialogService>(); }

    void cleanup()
    {
        WindowRegistry::instance().closeAll();
        settle();
        DataEnvironment::release(8);
        server::setAnswerBoundMs(20000);
        m_dialogs.reset();
    }

    // Whatever way a password is written into the location, the window that opens says why
    // the address is refused, and neither that message, a window title nor a report's
    // failure repeats the password.
    void aPasswordInTheLocationIsRefusedAndShownNowhere_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("secret");
        QTest::newRow("user and password") << "postgresql://ann:S3cret-Pw@db.example/jobs" << QStringList{"S3cret-Pw"};
        QTest::newRow("ssl key password") << "postgresql://db.example/jobs?sslpassword=S3cret-Pw" << QStringList{"S3cret-Pw"};
        QTest::newRow("keyword percent-encoded") << "postgresql://db.example/jobs?pass%77ord=S3cret-Pw"
                                                 << QStringList{"S3cret-Pw"};
        QTest::newRow("raw @ in the password") << "postgresql://ann:S3c@ret-Pw@db.example/jobs"
                                               << QStringList{"S3c", "ret-Pw"};
        QTest::newRow("broken percent-encoding") << "postgresql://ann:50%off-Pw@db.example/jobs"
                                                 << QStringList{"50%off", "off-Pw"};
        QTest::newRow("keyword=value") << "host=db.example dbname=jobs password=S3cret-Pw" << QStringList{"S3cret-Pw"};
    }
    void aPasswordInTheLocationIsRefusedAndShownNowhere()
    {
        QFETCH(QString, location);
        QFETCH(QStringList, secret);
        const auto showsNoSecret = [&secret](const QString &text) {
            return std::none_of(secret.begin(), secret.end(), [&text](const QString &piece) { return text.contains(piece); });
        };
        settings::setDatabaseLocation(location);
        QVERIFY(!WindowRegistry::instance().open<frmClnt>());
        QCOMPARE(m_dialogs->messages.size(), 1);
        const auto told = m_dialogs->lastMessage();
        QCOMPARE(told.title, QString(" Unable to open Database File"));
        QVERIFY2(showsNoSecret(told.text) && told.text.contains(server::withoutPassword(location)), qPrintable(told.text));
        QVERIFY2(told.text.contains("~/.pgpass") || told.text.contains("cannot be read"), qPrintable(told.text));
        for (const QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(showsNoSecret(w->windowTitle()), qPrintable(w->windowTitle()));
        try {
            DataEnvironment::get(8).run(QStringLiteral("Clients"));
            QFAIL("a report connected to a refused address");
        } catch (const DbError &e) {
            QVERIFY2(showsNoSecret(e.message()) && e.message().contains(server::withoutPassword(location)),
                     qPrintable(e.message()));
        }
    }

    // A connection that is not encrypted is told once in a run, not at every window.
    void anUnprotectedConnectionIsToldOnce()
    {
        needsServer();
        TempDatabase fixture(false);
        ServerProxy proxy;
        settings::setDatabaseLocation(proxy.address(fixture.path(), "sslmode=prefer"));
        QVERIFY(WindowRegistry::instance().open<frmClnt>());
        QVERIFY(WindowRegistry::instance().open<frmEmp>());
        QCOMPARE(m_dialogs->titles(), QStringList{" Database Server Connection"});
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Warning);
        QVERIFY2(m_dialogs->lastMessage().text.contains("not encrypted"), qPrintable(m_dialogs->lastMessage().text));
    }

    // A server that stops answering while Add reads the list again, or while it stores the
    // new client, is told as a lost connection within the bound; what was typed stays and
    // nothing is stored.
    void aServerThatStopsAnsweringIsToldWithinTheBound_data()
    {
        QTest::addColumn<bool>("duringTheSave");
        QTest::newRow("during the refresh") << false;
        QTest::newRow("during the save") << true;
    }
    void aServerThatStopsAnsweringIsToldWithinTheBound()
    {
        QFETCH(bool, duringTheSave);
        needsServer();
        TempDatabase fixture(false);
        fixture.addClient("K-1", "Harbour Works");
        ServerProxy proxy;
        server::setAnswerBoundMs(1000);
        settings::setDatabaseLocation(proxy.address(fixture.path()));
        QWidget *w = WindowRegistry::instance().open<frmClnt>();
        QVERIFY(w);
        m_dialogs->clear(); // the notice of a connection that is not encrypted
        type(field(w, "txtClient"), "Quay Stores");
        type(field(w, "txtCCode"), "K-2");
        if (duringTheSave)
            proxy.freezeOn("INSERT INTO", false);
        else
            proxy.freezeOpenConnections();
        QElapsedTimer waited;
        waited.start();
        press(button(w, "cmdCAdd"));
        QVERIFY2(waited.elapsed() < 8000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().text, failureText(DbError(DbError::Code::ConnectionLost, {})));
        QCOMPARE(field(w, "txtClient")->text(), QString("Quay Stores"));
        QCOMPARE(field(w, "txtCCode")->text(), QString("K-2"));
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client"), 1);
    }
};

QTEST_MAIN(tst_ServerWindows)
#include "tst_serverwindows.moc"
