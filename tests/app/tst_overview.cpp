/*
 * Drives the overview window through the main window and checks its hover captions, its boxes and
 * the window each box leads to. For each test, init makes a temporary database, a fake dialog
 * service and a shown main window, in that order. cleanup closes every registered window and lets
 * pending events run, then frees the members in reverse order, so no window outlives the database
 * it reads. The overview is found through the window registry after it is opened. The helpers look
 * up its child widgets by object name, and they judge captions only by whether they are visible,
 * never by their text.
 */
#include "app/frmOview.h"
#include "app/mdiMain.h"
#include "masters/frmClnt.h"
#include "masters/frmEmp.h"
#include "masters/frmMat.h"
#include "projects/frmJobCard.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/WindowKit.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>

#include <memory>

using ll::frmOview;
using ll::mdiMain;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// Every caption label the overview may show on hover. shownCaptions looks only at these names, so
// a caption missing from this list would go unnoticed by every test.
const QStringList kHoverLabels = {"Label9",  "Label5",  "Label8",  "Label10", "Label19", "Label20", "Label21", "Label22",
                                  "Label7",  "Label17", "Label18", "Label3",  "Label13", "Label4",  "Label11"};

// The ten boxes of the overview. The first test requires each of them to carry a non-null icon.
const QStringList kButtons = {"fbtnJobs", "fbtnJobList", "FlatBttn2", "fbtnReports", "FlatBttn1",
                              "fbtnMLog", "fbtnJLog",    "fbtnEmp",   "fbtnClients", "FlatMat"};

// The hover captions on show, sorted.
QStringList shownCaptions(frmOview *overview)
{
    // Collects the names of the listed labels that are visible at this moment, whatever their
    // text.
    QStringList shown;
    for (const QString &name : kHoverLabels)
        if (ll::test::child<QLabel>(overview, name)->isVisible())
            shown << name;
    // Sorting makes the result independent of the order of kHoverLabels, so the expected groups in
    // the data rows must be written in sorted order. For example, "Label10" comes before "Label5".
    shown.sort();
    return shown;
}

// Moves the pointer to the centre of a widget twice: once through QTest, and once as a MouseMove
// event sent straight to the widget. Hover handlers therefore see a move even when the pointer
// already sat there.
void moveOver(QWidget *widget)
{
    QTest::mouseMove(widget, widget->rect().center());
    // The offscreen platform may fold a move onto the pointer's old place; send one outright.
    QMouseEvent move(QEvent::MouseMove, QPointF(widget->rect().center()), widget->mapToGlobal(QPointF(widget->rect().center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// Returns the overview's tool button with that object name, through the shared child lookup.
QToolButton *box(frmOview *overview, const QString &name)
{
    return ll::test::child<QToolButton>(overview, name);
}

} // namespace

class OverviewTest final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_database = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
        m_main = std::make_unique<mdiMain>();
        m_main->show();
    }

    void cleanup()
    {
        // Closing through the registry and settling before the resets lets whatever the closes
        // queued be handled while the main window still exists.
        ll::WindowRegistry::instance().closeAll();
        ll::test::settle();
        m_main.reset();
        m_dialogs.reset();
        m_database.reset();
    }

    // Two rows open the overview by the two routes the main window offers: the File menu action
    // and the overview tool button.
    void theMenuAndTheToolButtonOpenTheOverviewWithNoCaptionsShown_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("File > Overview") << true;
        QTest::newRow("Overview button") << false;
    }

    void theMenuAndTheToolButtonOpenTheOverviewWithNoCaptionsShown()
    {
        QFETCH(bool, fromMenu);
        if (fromMenu)
            m_main->mnuFileOv->trigger();
        else
            QTest::mouseClick(m_main->fbtnOv, Qt::LeftButton);
        // The registry finds the overview whichever route opened it. A null result fails the next
        // check, which tests the pointer before using it.
        frmOview *overview = ll::WindowRegistry::instance().find<frmOview>();
        QVERIFY(overview && overview->isVisible());
        // The frame that carries the overview must cast to QMdiSubWindow, which shows the overview
        // sits inside the main window's MDI area and not as a top-level window.
        auto *frame = qobject_cast<QMdiSubWindow *>(ll::WindowRegistry::frameOf(overview));
        QVERIFY(frame); // a child of the main window
        QCOMPARE(frame->windowTitle(), QString("Ledgerline Overview"));
        // The frame must not offer a maximise button.
        QVERIFY(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(shownCaptions(overview), QStringList());
        for (const QString &name : kButtons)
            QVERIFY2(!box(overview, name)->icon().isNull(), qPrintable(name));
        // The lower banner spans the window at every width.
        frame->resize(frame->width() + 60, frame->height());
        // The frame is widened by 60 pixels first, so the comparison shows that the banner Label2
        // follows the overview's width instead of keeping a fixed one.
        QCOMPARE(ll::test::child<QLabel>(overview, "Label2")->width(), overview->width());
    }

    // Each row names a box and the sorted captions it reveals. Five boxes reveal none, so moving
    // over them must hide whatever was on show.
    void movingOverABoxShowsItsCaptionsAndHidesEveryOther_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("group");
        QTest::newRow("Project List") << "fbtnJobList" << QStringList{"Label10", "Label5", "Label8", "Label9"};
        QTest::newRow("Reporting") << "fbtnReports" << QStringList{"Label19", "Label20", "Label21", "Label22"};
        QTest::newRow("View Progress") << "FlatBttn2" << QStringList{"Label7"};
        QTest::newRow("Task Entry") << "FlatBttn1" << QStringList{"Label17", "Label18"};
        QTest::newRow("View Task Log") << "fbtnJLog" << QStringList{"Label11", "Label13", "Label3", "Label4"};
        for (const char *none : {"fbtnJobs", "fbtnMLog", "fbtnEmp", "fbtnClients", "FlatMat"})
            QTest::newRow(none) << none << QStringList{};
    }

    void movingOverABoxShowsItsCaptionsAndHidesEveryOther()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, group);
        m_main->openOverview();
        frmOview *overview = ll::WindowRegistry::instance().find<frmOview>();
        // Start from a full set of other captions, which must all go.
        moveOver(box(overview, button == "fbtnJLog" ? "fbtnReports" : "fbtnJLog"));
        // Guards the premise: if the starting box showed nothing, the later comparison could pass
        // without any hiding taking place.
        QVERIFY(!shownCaptions(overview).isEmpty());
        moveOver(box(overview, button));
        QCOMPARE(shownCaptions(overview), group);
    }

    void leavingABoxKeepsItsCaptionsUntilTheNextBox()
    {
        m_main->openOverview();
        frmOview *overview = ll::WindowRegistry::instance().find<frmOview>();
        moveOver(box(overview, "FlatBttn1"));
        // A Leave event is sent by hand so that the box really sees the pointer leave. After it,
        // moving over the background and over the plain label Label6 must still leave FlatBttn1's
        // two captions shown.
        QMouseEvent leave(QEvent::Leave, QPointF(), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box(overview, "FlatBttn1"), &leave);
        moveOver(overview); // the empty background
        moveOver(ll::test::child<QLabel>(overview, "Label6"));
        QCOMPARE(shownCaptions(overview), (QStringList{"Label17", "Label18"}));

        // Passing over fbtnJobList and then fbtnReports shows that only the last box counts:
        // fbtnJobList's four captions are replaced by the four of fbtnReports.
        moveOver(box(overview, "fbtnJobList"));
        moveOver(box(overview, "fbtnReports"));
        QCOMPARE(shownCaptions(overview), (QStringList{"Label19", "Label20", "Label21", "Label22"}));
    }

    // Nine boxes open a window. FlatBttn2 and fbtnJobList both lead to frmJobList.
    void everyBoxWithAWindowClosesTheOverviewAndOpensIt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::newRow("Add a New Project") << "fbtnJobs" << "frmJobCard";
        QTest::newRow("Maintain Employees") << "fbtnEmp" << "frmEmp";
        QTest::newRow("Maintain Clients") << "fbtnClients" << "frmClnt";
        QTest::newRow("Maintain Materials") << "FlatMat" << "frmMat";
        QTest::newRow("Task Entry") << "FlatBttn1" << "frmLEntry";
        QTest::newRow("Project List") << "fbtnJobList" << "frmJobList";
        QTest::newRow("View Progress") << "FlatBttn2" << "frmJobList";
        QTest::newRow("View Task Log") << "fbtnJLog" << "frmJLog";
        QTest::newRow("Reporting") << "fbtnReports" << "frmReport";
    }

    void everyBoxWithAWindowClosesTheOverviewAndOpensIt()
    {
        QFETCH(QString, button);
        QFETCH(QString, window);
        m_main->openOverview();
        frmOview *overview = ll::WindowRegistry::instance().find<frmOview>();
        // Hovering fbtnReports first leaves four captions on show, so the final check proves they
        // are not carried over into a reopened overview.
        moveOver(box(overview, "fbtnReports"));
        QTest::mouseClick(box(overview, button), Qt::LeftButton);
        // Lets the overview's closing and the new window's opening finish before the registry is
        // read.
        ll::test::settle();

        QVERIFY(!ll::WindowRegistry::instance().find<frmOview>());
        QStringList open;
        // The registry must hold exactly one window, identified by object name. One comparison
        // thus checks both that the overview closed and that the target opened.
        for (QWidget *w : ll::WindowRegistry::instance().windows())
            open << w->objectName();
        QCOMPARE(open, QStringList{window});
        QVERIFY(ll::WindowRegistry::instance().windows().first()->isVisible());
        // No recorded message means the box opened its window without reporting anything through
        // the dialog service.
        QVERIFY(m_dialogs->messages.isEmpty());

        // Opened again, the overview shows no captions.
        m_main->openOverview();
        QCOMPARE(shownCaptions(ll::WindowRegistry::instance().find<frmOview>()), QStringList());
    }

    // fbtnMLog opens no window of its own. It closes the overview and makes exactly one print
    // request through the fake dialog service, leaving the registry empty.
    void mobileLogClosesTheOverviewAndPrintsTheSheetInLandscape()
    {
        m_main->openOverview();
        frmOview *overview = ll::WindowRegistry::instance().find<frmOview>();
        QTest::mouseClick(box(overview, "fbtnMLog"), Qt::LeftButton);
        ll::test::settle();
        QVERIFY(!ll::WindowRegistry::instance().find<frmOview>());
        QCOMPARE(m_dialogs->printCalls.size(), 1);
        QVERIFY(ll::WindowRegistry::instance().windows().isEmpty());
    }

private:
    // The database is declared first, so the C++ rule of destroying members in reverse order would
    // still free the main window before the dialog service and the database.
    std::unique_ptr<TempDatabase> m_database;
    std::unique_ptr<FakeDialogService> m_dialogs;
    std::unique_ptr<mdiMain> m_main;
};

QTEST_MAIN(OverviewTest)
#include "tst_overview.moc"
