/*
 * Checks that each Maintain menu command and its toolbar button open the clients, employees or
 * materials window as a sub-window of the main window's MDI area. Running a command again must
 * reuse the window that is already open, and restore it if it was minimised. Each test gets a new
 * temporary database, fake dialog service and shown main window from init. cleanup closes every
 * window, flushes deferred deletions, and then drops these objects in the reverse order.
 */
#include "ui/WindowKit.h"
#include "app/mdiMain.h"
#include "masters/frmClnt.h"
#include "masters/frmEmp.h"
#include "masters/frmMat.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace ll;

namespace {

// Looks the window up through find rather than opening it, so it returns only what a command has
// already opened. Any name other than frmClnt or frmEmp falls to frmMat.
QWidget *openMaster(const QString &which)
{
    if (which == QLatin1String("frmClnt"))
        return WindowRegistry::instance().find<frmClnt>();
    if (which == QLatin1String("frmEmp"))
        return WindowRegistry::instance().find<frmEmp>();
    return WindowRegistry::instance().find<frmMat>();
}

} // namespace

class MaintainMenuTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_db;
    std::unique_ptr<test::FakeDialogService> m_dialogs;
    std::unique_ptr<mdiMain> m_main;

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_db = std::make_unique<test::TempDatabase>();
        m_dialogs = std::make_unique<test::FakeDialogService>();
        m_main = std::make_unique<mdiMain>();
        m_main->show();
    }

    void cleanup()
    {
        WindowRegistry::instance().closeAll();
        // Windows removed with deleteLater are destroyed here, before the main window that hosts
        // them is reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_main.reset();
        m_dialogs.reset();
        m_db.reset();
    }

    void eachCommandOpensItsListOnceInsideTheMainWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("toolButton");
        QTest::addColumn<QString>("window");
        QTest::newRow("Maintain > Clients") << "mnuMaintClnt" << false << "frmClnt";
        QTest::newRow("Maintain > Employees") << "mnuMaintEmp" << false << "frmEmp";
        QTest::newRow("Maintain > Materials") << "mnuMainMat" << false << "frmMat";
        QTest::newRow("Clients button") << "fbtnClients" << true << "frmClnt";
        QTest::newRow("Employees button") << "fbtnEmp" << true << "frmEmp";
        QTest::newRow("Materials button") << "FlatMat" << true << "frmMat";
    }
    // Six rows: a menu action and a toolbar button for each of the three lists.
    void eachCommandOpensItsListOnceInsideTheMainWindow()
    {
        QFETCH(QString, command);
        QFETCH(bool, toolButton);
        QFETCH(QString, window);
        const auto run = [&] {
            if (toolButton)
                QTest::mouseClick(m_main->findChild<QToolButton *>(command), Qt::LeftButton);
            else
                m_main->findChild<QAction *>(command)->trigger();
        };
        run();
        QWidget *opened = openMaster(window);
        QVERIFY(opened);
        QCOMPARE(opened->objectName(), window);
        // The list's parent must be a QMdiSubWindow inside the main window's own MDI area.
        auto *frame = qobject_cast<QMdiSubWindow *>(opened->parentWidget());
        QVERIFY(frame);
        QCOMPARE(frame->mdiArea(), m_main->mdiArea());
        // Minimise and close, but no maximise button.
        QVERIFY(frame->windowFlags() & Qt::CustomizeWindowHint);
        QVERIFY(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Running the same command a second time must hand back the same widget and leave exactly
        // one sub-window.
        run();
        QCOMPARE(openMaster(window), opened);
        QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
    }

    void maintainClientsRestoresAMinimisedClientsWindow()
    {
        m_main->findChild<QAction *>("mnuMaintClnt")->trigger();
        QWidget *clients = openMaster("frmClnt");
        QVERIFY(clients);
        auto *frame = qobject_cast<QMdiSubWindow *>(clients->parentWidget());
        frame->showMinimized();
        QVERIFY(frame->isMinimized());
        m_main->findChild<QAction *>("mnuMaintClnt")->trigger();
        // Triggering the command again brings the minimised window back to its normal size, not
        // maximised.
        QVERIFY(!frame->isMinimized());
        QVERIFY(!frame->isMaximized());
    }
};

QTEST_MAIN(MaintainMenuTest)
#include "tst_maintainmenu.moc"
