/*
 * Exercises the project list window against a fresh temporary database that is filled with three
 * projects before each test. The tests drive the window through its widgets and through a fake
 * dialog service that records every message and hands back queued answers. Helpers insert
 * projects, tasks and materials directly with SQL, open the list or the project card, read grid
 * columns and report which of the six action buttons are enabled. The tests cover the show
 * options, header sorting, the delete questions, a lock held by another connection, the hand-over
 * to the card and progress windows, unsaved cards, line order and the three printed reports.
 * Cleanup closes every window and report preview before the data sources and the database are
 * released.
 */
#include "projects/frmJobList.h"

#include "projects/ProjectList.h"
#include "projects/frmJobCard.h"
#include "projects/frmJobProg.h"

#include "app/mdiMain.h"
#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Settings.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/WindowKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using ll::DialogService;
using ll::frmJobCard;
using ll::frmJobList;
using ll::WindowRegistry;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;
using ll::test::gridColumn;
using ll::test::press;
using ll::test::settle;

namespace {

// The exact question shown first when an incomplete project is deleted; the delete tests compare
// recorded texts against it word for word.
const QString kNotComplete = QStringLiteral("This Project is not complete, do you really want to Delete it?");
// The final confirmation, asked for every project; a completed project gets only this one.
const QString kSure = QStringLiteral("Are you sure you want to delete this Project and all of its Tasks and Materials ?");
// The six action buttons whose enabled state follows whether a project is selected; the close
// button is left out because it stays enabled even on an empty list.
const QStringList kActions = {"cmdPrntL", "cmdPrnPro", "cmdJCard", "cmdEdit", "cmdJLDel", "cmdProg"};

// Columns of the project grid.
constexpr int kCompleted = 0;
constexpr int kProject = 1;
constexpr int kClient = 2;

} // namespace

// Each test slot gets its own database and dialog service from init() and loses them in cleanup(),
// so no test depends on another's changes.
class tst_frmJobList final : public QObject {
    Q_OBJECT

private:
    // Owned here and destroyed last in cleanup(), after every window that reads from it has
    // closed.
    std::unique_ptr<TempDatabase> m_db;
    // Records each message box the code under test raises and answers it from the queued
    // `answers`, front first.
    std::unique_ptr<FakeDialogService> m_dialogs;
    // A QPointer, so it reads as null once the list window is destroyed; the Edit tests use that
    // to prove the list closed.
    QPointer<frmJobList> m_list;
    qint64 m_kitchen = 0; // incomplete: two tasks, one material, a log entry
    qint64 m_fence = 0;   // completed: one task
    qint64 m_attic = 0;   // incomplete, nothing estimated

    // Shorthand for the temporary database's connection, used by every insert helper.
    ll::Database &db() { return m_db->db(); }
    // Returns the query's single value; besides counts it also fetches MAX(Job_ID) and a Job_ID by
    // description.
    qint64 count(const QString &jetSql, const QVariantList &params = {}) { return m_db->scalar(jetSql, params); }

    // Inserts one Job row and returns its Job_ID; the quoted amount is labour plus materials, e.g.
    // 1234.5 + 20 = 1254.5 for the kitchen project.
    qint64 addProject(const QString &code, const QString &name, const QString &client, bool complete,
                      double labour = 100, double materials = 20)
    {
        // Job_Complete gets -1 for a completed project and 0 otherwise, the boolean form the
        // list's Yes/No column reads back.
        db().execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Job_Lead, Client, Start_Date, "
                                    "Exp_Finish_Date, Quoted_Hours, Hours_Cost, Materials_Total, Quoted_Amount, "
                                    "Job_Complete) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {code, name, QStringLiteral("Bob"), client, QDate(2024, 3, 1), QDate(2024, 4, 30), 5.5,
                      QVariant(labour), QVariant(materials), QVariant(labour + materials), complete ? -1 : 0});
        // The new row's id is taken as the largest Job_ID, which holds only while nothing else
        // inserts between the two statements.
        const qint64 id = count(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job"));
        // The project number is set equal to its id, so txtJNum is expected to show the same value
        // as the returned id.
        db().execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID WHERE Job_ID = ?"), {id});
        return id;
    }
    // Adds one estimate line; Sub_Total is rate times hours, e.g. 40 × 3.5 = 140 for the kitchen
    // tiling.
    void addTask(qint64 jobId, double step, const QString &task, double hours, double rate)
    {
        db().execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hour_Rate, Hours, Sub_Total, "
                                    "Task_Date) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {jobId, step, task, QStringLiteral("Ann"), QVariant(rate), hours, QVariant(rate * hours),
                      QDate(2024, 3, 4)});
    }
    // Adds one material line; SubCost is unit price times number, e.g. 2.5 × 3 = 7.5, shown as
    // $7.50.
    void addMaterial(qint64 jobId, const QString &code, const QString &material, double number, double price)
    {
        db().execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc, Number, UnitCost, "
                                    "SubCost, Location, Supplier) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {jobId, code, material, number, QVariant(price), QVariant(price * number),
                      QStringLiteral("Shed 2"), QStringLiteral("Hardware Co")});
    }

    // Opens the list, or brings forward the one already open, and remembers it; it returns null
    // when the window cannot open.
    frmJobList *openList()
    {
        m_list = frmJobList::showList();
        return m_list;
    }
    // Used after a card closes: settle() lets the deferred reopening of the list happen before the
    // registry is searched for it.
    frmJobList *openListAgain()
    {
        settle();
        m_list = WindowRegistry::instance().find<frmJobList>();
        return m_list;
    }
    // The Project column of the project grid, in display order.
    QStringList names() { return gridColumn(m_list, "dbgJList", kProject); }
    // Gathers the enabled buttons in the order of kActions, so a whole list can be compared with
    // kActions or with an empty list.
    QStringList enabledActions()
    {
        QStringList enabled;
        for (const QString &name : kActions)
            if (ll::test::button(m_list, name)->isEnabled())
                enabled << name;
        return enabled;
    }
    QRadioButton *option(const char *name) { return ll::test::child<QRadioButton>(m_list, name); }
    void selectProject(const QString &name)
    {
        // indexOf gives -1 for a name that is not listed, and the check then fails with that name
        // as its message.
        const int row = int(names().indexOf(name));
        QVERIFY2(row >= 0, qPrintable(name));
        ll::test::selectRow(m_list, "dbgJList", row);
    }
    // Clicks a column header the way a user would, so the list's own sort handling runs.
    void clickHeader(const char *grid, int section)
    {
        auto *view = ll::test::child<QTableView>(m_list, grid);
        QHeaderView *header = view->horizontalHeader();
        // The middle of the section in viewport coordinates; sectionViewportPosition allows for
        // horizontal scrolling.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // The window's sources wait only briefly for another user's lock.
    void waitBriefly()
    {
        // 150 ms keeps the busy test short; with a longer wait the delete would sit on the other
        // connection's lock much longer before failing.
        ll::OpenOptions brief;
        brief.busyTimeoutMs = 150;
        auto impatient = ll::Database::open(m_db->path(), ll::settings::databasePassword(), nullptr, nullptr, brief);
        QVERIFY(impatient);
        // All three record sources are repointed, so reading projects, tasks and materials all go
        // through the connection with the short timeout.
        for (ll::RecordSource *source : {m_list->dtaJob, m_list->dtaJTask, m_list->dtaJobMat})
            source->setDatabase(impatient);
    }
    // A new card being filled in on this machine: its header typed, a task and a material added.
    QPointer<frmJobCard> startANewCard()
    {
        // The employee and the material must exist first, because the card's combo boxes are
        // filled from them and findText() below would not find them otherwise.
        m_db->addEmployee(QStringLiteral("Ann"), 40);
        m_db->addMaterial(QStringLiteral("NL"), QStringLiteral("Nails"), 1, 10, 1.1, QStringLiteral("Hardware Co"),
                          QStringLiteral("Shed 2"));
        // Returns the null pointer straight away, so the caller's QVERIFY fails instead of the
        // steps below using a missing card.
        QPointer<frmJobCard> card = WindowRegistry::instance().open<frmJobCard>();
        if (!card)
            return card;
        ll::test::type(card->txtJCode, QStringLiteral("S-1"));
        ll::test::type(card->txtJob, QStringLiteral("Shed"));
        QTest::keyClicks(card->dbcClient->lineEdit(), QStringLiteral("Moss"));
        QTest::keyClicks(card->dbcProLead->lineEdit(), QStringLiteral("Ann"));
        ll::test::type(card->txtETask, QStringLiteral("Frame"));
        ll::test::type(card->txtEStep, QStringLiteral("1"));
        // findText() gives -1 for a missing entry, which would leave the combo with no current
        // employee and the task without one.
        card->dbcEEmp->setCurrentIndex(card->dbcEEmp->findText(QStringLiteral("Ann")));
        ll::test::type(card->txtEHours, QStringLiteral("2"));
        press(card->cmdTAdd);
        // Moves to the second tab before the material is picked, the way a user reaches the
        // material controls.
        card->SSTab1->setCurrentIndex(1);
        card->dbcMat->setCurrentIndex(card->dbcMat->findText(QStringLiteral("Nails")));
        ll::test::type(card->txtMatNo, QStringLiteral("3"));
        press(card->cmdAdd);
        return card;
    }
    // Edit pressed in the project list on `project`, or in the progress window showing it;
    // returns the window Edit was pressed in.
    QPointer<QWidget> pressEditFor(const QString &from, const QString &project, qint64 jobId)
    {
        // Stays null when the list cannot open, and otherwise goes null if the window Edit was
        // pressed in closes.
        QPointer<QWidget> caller;
        // Any value other than "list" means the progress window.
        if (from == QLatin1String("list")) {
            if (!openList())
                return caller;
            selectProject(project);
            caller = m_list.data();
        } else {
            caller = ll::frmJobProg::showProgress(jobId, true);
        }
        if (caller)
            press(ll::test::button(caller, "cmdEdit"));
        // Lets deferred closes and opens finish, so the returned pointer shows whether the calling
        // window survived.
        settle();
        return caller;
    }
    // Drops the report data sources numbered 2, 3 and 10, the ones the print tests read, so no
    // result carries over between tests.
    static void releaseReportSources()
    {
        for (int number : {2, 3, 10})
            ll::DataEnvironment::release(number);
    }

private slots:
    // Fixes US English formatting, so dates read as 3/1/2024 and money as $1,234.50 on any
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Fixture: the kitchen project is incomplete, with two tasks, one material and a log entry;
    // the fence project is complete with one task; the attic project is incomplete with no
    // estimate lines.
    void init()
    {
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
        // Released before the data is added too, in case an earlier run left report results
        // behind.
        releaseReportSources();
        m_kitchen = addProject("K-1", "Kitchen", "Zed Homes", false, 1234.5, 20);
        m_fence = addProject("F-1", "Fence", "Acme", true);
        m_attic = addProject("A-1", "attic", "Moss", false);
        // Tiling is inserted before Demolition but has the higher step, so a grid ordered by step
        // shows Demolition first.
        addTask(m_kitchen, 2, "Tiling", 3.5, 40);
        addTask(m_kitchen, 1, "Demolition", 2, 30);
        addMaterial(m_kitchen, "NL", "Nails", 3, 2.5);
        addTask(m_fence, 1, "Posts", 4, 25);
        // A log row for the kitchen project, used to show that deleting a project leaves its log
        // entries in place.
        db().execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Hours) VALUES (?, 'Kitchen', 1)"), {m_kitchen});
    }

    void cleanup()
    {
        // Windows close first, since they and the report previews still use the data sources
        // released below.
        WindowRegistry::instance().closeAll();
        for (const QString &name : {"DataRepProList", "dataRepProTask", "dataRepProMat"})
            if (ll::ReportPreview *preview = ll::report(name).preview())
                preview->close();
        // Runs pending events so closing windows finish before their sources and the database go
        // away.
        settle();
        releaseReportSources();
        m_dialogs.reset();
        // The database goes last, after every window and report that could use it has closed.
        m_db.reset();
    }

    void theListOpensWithAllProjectsByNameTheFirstSelectedAndItsEstimate()
    {
        QVERIFY(openList());
        QCOMPARE(m_list->objectName(), QStringLiteral("frmJobList"));
        QCOMPARE(m_list->windowTitle(), QStringLiteral("Project List"));
        QCOMPARE(ll::test::child<QLabel>(m_list, "Label1")->text(), QStringLiteral("PROJECT   LIST - ESTIMATES"));
        QVERIFY(WindowRegistry::frameOf(m_list)->isMaximized());
        QVERIFY(option("optBoth")->isChecked());

        auto *grid = ll::test::child<QTableView>(m_list, "dbgJList");
        QStringList captions;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            captions << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(captions, (QStringList{"Completed", "Project", "Client", "Project Leader", "Start Date", "End Date",
                                        "Quoted Hours", "Hours Cost", "Materials Cost", "Quoted Amount"}));
        // The lowercase "attic" is expected first, so the list's order by name is expected to
        // ignore case.
        QCOMPARE(names(), (QStringList{"attic", "Fence", "Kitchen"}));
        QCOMPARE(gridColumn(m_list, "dbgJList", kCompleted), (QStringList{"No", "Yes", "No"}));
        // Row 2 is the kitchen project: started 1 March 2024, 5.5 quoted hours, labour 1234.5, and
        // a quoted amount of 1234.5 + 20 = 1254.5.
        QCOMPARE(grid->model()->index(2, 4).data().toString(), QStringLiteral("3/1/2024"));
        QCOMPARE(grid->model()->index(2, 6).data().toString(), QStringLiteral("5.5"));
        QCOMPARE(grid->model()->index(2, 7).data().toString(), QStringLiteral("$1,234.50"));
        QCOMPARE(grid->model()->index(2, 9).data().toString(), QStringLiteral("$1,254.50"));

        // "attic" comes first and has nothing estimated; its buttons are there all the same.
        QCOMPARE(m_list->txtJNum->text(), QString::number(m_attic));
        QCOMPARE(ll::test::child<QTableView>(m_list, "dbgTasks")->model()->rowCount(), 0);
        // Every action stays enabled for a selected project even when it has no tasks or
        // materials.
        QCOMPARE(enabledActions(), kActions);

        selectProject("Kitchen");
        QCOMPARE(m_list->txtJNum->text(), QString::number(m_kitchen));
        QCOMPARE(m_list->txtPro->text(), QStringLiteral("Kitchen"));
        // Column 1 of the task grid is the task name and column 6 its subtotal: 2 × 30 = 60 for
        // Demolition and 3.5 × 40 = 140 for Tiling.
        QCOMPARE(gridColumn(m_list, "dbgTasks", 1), (QStringList{"Demolition", "Tiling"})); // by step
        QCOMPARE(gridColumn(m_list, "dbgTasks", 6), (QStringList{"$60.00", "$140.00"}));
        QCOMPARE(gridColumn(m_list, "dbgMat", 1), QStringList{"Nails"});
        QCOMPARE(gridColumn(m_list, "dbgMat", 3), QStringList{"$7.50"});
        auto *tabs = ll::test::child<QTabWidget>(m_list, "SSTabTask");
        QCOMPARE(tabs->tabText(0), QStringLiteral("Tasks / Hours"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Materials"));
    }

    // Opens the list from the menu and then from the tool button, expecting a single maximised
    // sub-window both times.
    void maintainProjectsAndTheToolButtonShowTheOneListMaximisedInTheMainWindow()
    {
        ll::mdiMain main;
        QVERIFY(main.load());
        main.show();
        main.mnuMaintPro->trigger();
        m_list = WindowRegistry::instance().find<frmJobList>();
        QVERIFY(m_list);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QMdiSubWindow *frame = main.mdiArea()->subWindowList().first();
        QCOMPARE(frame->widget(), m_list.data());
        QVERIFY(frame->isMaximized());
        // The option is changed before the tool button is pressed; if it is still checked
        // afterwards, the same window was reused rather than a new one opened.
        option("optComp")->click();
        QTest::mouseClick(main.fbtnJobList, Qt::LeftButton);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1); // brought forward as it was
        QVERIFY(option("optComp")->isChecked());
        WindowRegistry::instance().closeAll();
        settle();
    }

    // The last row marks every project complete, so the incomplete option lists nothing.
    void eachShowOptionListsItsProjects_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("allComplete");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("completed") << "optComp" << false << QStringList{"Fence"};
        QTest::newRow("incomplete") << "optIncomp" << false << QStringList{"attic", "Kitchen"};
        QTest::newRow("both") << "optBoth" << false << QStringList{"attic", "Fence", "Kitchen"};
        QTest::newRow("incomplete, when every project is complete") << "optIncomp" << true << QStringList{};
    }

    void eachShowOptionListsItsProjects()
    {
        QFETCH(QString, option);
        QFETCH(bool, allComplete);
        QFETCH(QStringList, listed);
        // -1 is the completed value that addProject writes.
        if (allComplete)
            db().execute(QStringLiteral("UPDATE Job SET Job_Complete = -1"));
        QVERIFY(openList());
        // The kitchen project is selected first, so the test can show that selection moves to the
        // first listed project after the option changes.
        selectProject("Kitchen");
        // From another option, so that each row really changes it.
        (option == "optBoth" ? this->option("optComp") : this->option("optBoth"))->click();
        this->option(qPrintable(option))->click();
        QCOMPARE(names(), listed);
        QCOMPARE(enabledActions(), listed.isEmpty() ? QStringList() : kActions);
        // With no project listed there is no selection: the id reads 0 and both estimate grids are
        // empty.
        if (listed.isEmpty()) {
            QCOMPARE(m_list->selectedJobId(), 0);
            QCOMPARE(ll::test::child<QTableView>(m_list, "dbgTasks")->model()->rowCount(), 0);
            QCOMPARE(ll::test::child<QTableView>(m_list, "dbgMat")->model()->rowCount(), 0);
        } else {
            // Selection moves to the first project the option lists.
            QCOMPARE(m_list->txtPro->text(), listed.first());
        }
    }

    // Under the completed option only the fence project shows; a header click lists all three
    // projects sorted by that column and leaves the option button checked.
    void aHeaderClickUnderCompletedProjectsListsAllProjectsByThatColumn()
    {
        QVERIFY(openList());
        option("optComp")->click();
        QCOMPARE(names(), QStringList{"Fence"});
        clickHeader("dbgJList", kClient);
        // The clients are expected in ascending order after one click on the Client header.
        QCOMPARE(gridColumn(m_list, "dbgJList", kClient), (QStringList{"Acme", "Moss", "Zed Homes"}));
        QVERIFY(option("optComp")->isChecked());

        // The sort stays in force when the list is read again after a delete.
        m_dialogs->answers << QMessageBox::Yes; // "Fence" is complete: one question
        press(ll::test::button(m_list, "cmdJLDel"));
        // The fence project's row is gone, and the remaining clients stay in sorted order.
        QCOMPARE(gridColumn(m_list, "dbgJList", kClient), (QStringList{"Moss", "Zed Homes"}));

        // The estimate grids do not sort.
        selectProject("Kitchen");
        // Clicking the task name header leaves the step order Demolition, Tiling unchanged.
        clickHeader("dbgTasks", 1);
        QCOMPARE(gridColumn(m_list, "dbgTasks", 1), (QStringList{"Demolition", "Tiling"}));
    }

    // A completed project gets one question and an incomplete one gets two; a No at either
    // question stops the delete, and a No at the first means the second is never asked.
    void deleteAsksOnceForACompletedProjectAndTwiceForAnIncompleteOne_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("deleted");
        using B = QMessageBox::StandardButton;
        QTest::newRow("complete, yes") << "Fence" << QList<B>{B::Yes} << QStringList{kSure} << true;
        QTest::newRow("complete, no") << "Fence" << QList<B>{B::No} << QStringList{kSure} << false;
        QTest::newRow("incomplete, yes and yes") << "Kitchen" << QList<B>{B::Yes, B::Yes}
                                                 << QStringList{kNotComplete, kSure} << true;
        QTest::newRow("incomplete, no") << "Kitchen" << QList<B>{B::No} << QStringList{kNotComplete} << false;
        QTest::newRow("incomplete, yes then no") << "Kitchen" << QList<B>{B::Yes, B::No}
                                                 << QStringList{kNotComplete, kSure} << false;
    }

    void deleteAsksOnceForACompletedProjectAndTwiceForAnIncompleteOne()
    {
        QFETCH(QString, project);
        QFETCH(QList<QMessageBox::StandardButton>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, deleted);
        QVERIFY(openList());
        selectProject(project);
        const qint64 id = m_list->selectedJobId();
        // The total number of tasks before the delete, used to prove a refused delete removes no
        // task anywhere.
        const qint64 tasksBefore = count(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Task"));
        // The answers are queued in the order the questions will be asked.
        for (auto answer : answers)
            m_dialogs->answers << answer;
        press(ll::test::button(m_list, "cmdJLDel"));

        QStringList texts;
        QStringList titles;
        // Every question, whichever it is, has the question icon and only Yes and No.
        for (const auto &m : m_dialogs->messages) {
            texts << m.text;
            titles << m.title;
            QCOMPARE(m.icon, DialogService::Icon::Question);
            QCOMPARE(m.buttons, QMessageBox::Yes | QMessageBox::No);
        }
        QCOMPARE(texts, asked);
        QStringList expectedTitles;
        // The expected titles follow from the texts: the not-complete question has its own title
        // and the confirmation another.
        for (const QString &question : asked)
            expectedTitles << (question == kNotComplete ? QStringLiteral("Project Not Completed")
                                                        : QStringLiteral("Delete Confirmation"));
        QCOMPARE(titles, expectedTitles);

        // Counted after the delete, so it is 0 only if the project's tasks went with it.
        const qint64 tasksOfProject = count(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?"), {id});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM Job WHERE Job_ID = ?"), {id}), deleted ? 0 : 1);
        QCOMPARE(names().contains(project), !deleted);
        if (deleted) {
            QCOMPARE(tasksOfProject, 0);
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?"), {id}), 0);
            // The first remaining project is selected with its own estimate.
            QCOMPARE(m_list->txtPro->text(), QStringLiteral("attic"));
            QCOMPARE(ll::test::child<QTableView>(m_list, "dbgTasks")->model()->rowCount(), 0);
        } else {
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Task")), tasksBefore);
            QCOMPARE(m_list->txtPro->text(), project);
        }
        // The log entries stay whatever happened.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Log WHERE Job_ID = ?"), {m_kitchen}), 1);
    }

    void deletingTheLastProjectLeavesEmptyDetailsAndSixDisabledButtons()
    {
        QVERIFY(openList());
        // Under this option the fence project is the only row and is selected, so the Yes below
        // deletes the last listed project.
        option("optComp")->click();
        m_dialogs->answers << QMessageBox::Yes;
        press(ll::test::button(m_list, "cmdJLDel"));
        QCOMPARE(names(), QStringList());
        QCOMPARE(m_list->selectedJobId(), 0);
        QCOMPARE(ll::test::child<QTableView>(m_list, "dbgTasks")->model()->rowCount(), 0);
        QCOMPARE(ll::test::child<QTableView>(m_list, "dbgMat")->model()->rowCount(), 0);
        QCOMPARE(enabledActions(), QStringList());
        QVERIFY(ll::test::button(m_list, "cmdJLCls")->isEnabled());
        // Only the list went empty: the two incomplete projects are still stored.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM Job")), 2);
    }

    // Another connection holds a write lock while the delete runs; the user is told of the failure
    // and the project, its task and the list stay as they were.
    void deleteWithAFileAnotherUserHoldsTellsAndDeletesNothing()
    {
        QVERIFY(openList());
        // Done before the lock is taken, so the list's own sources give up after 150 ms instead of
        // waiting much longer.
        waitBriefly();
        selectProject("Fence");
        auto other = m_db->openAnother();
        // An open write on another connection keeps the file locked until the ROLLBACK below.
        ll::test::beginWrite(*other);
        m_dialogs->answers << QMessageBox::Yes;
        press(ll::test::button(m_list, "cmdJLDel"));
        // Released straight after the press, so the checks below read the database unlocked.
        other->executeNative(QStringLiteral("ROLLBACK"));

        // Two messages: the confirmation for a completed project, then the failure report.
        QCOMPARE(m_dialogs->messages.size(), 2);
        const auto told = m_dialogs->lastMessage();
        QCOMPARE(told.icon, DialogService::Icon::Critical);
        QCOMPARE(told.title, QStringLiteral("Project List"));
        // The text is built by the same function the list uses, from a busy error with no further
        // detail.
        QCOMPARE(told.text, ll::projectlist::deleteFailureText(ll::DbError(ll::DbError::Code::Busy, {})));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM Job WHERE Job_ID = ?"), {m_fence}), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?"), {m_fence}), 1);
        QCOMPARE(names(), (QStringList{"attic", "Fence", "Kitchen"}));
        QCOMPARE(m_list->txtPro->text(), QStringLiteral("Fence"));
        QCOMPARE(enabledActions(), kActions);
    }

    // Whether the card saves or only closes, the list must come back showing all projects.
    void theCardOpenedByEditShowsTheListAgainWithAllProjects_data()
    {
        QTest::addColumn<QString>("cardButton");
        QTest::newRow("save") << "cmdSave";
        QTest::newRow("close") << "cmdCls";
    }

    void theCardOpenedByEditShowsTheListAgainWithAllProjects()
    {
        QFETCH(QString, cardButton);
        QVERIFY(openList());
        option("optComp")->click();
        // Under the completed option the only row, the fence project, is selected, so Edit opens
        // the card for it.
        press(ll::test::button(m_list, "cmdEdit"));
        settle();
        // Edit closes the list; the QPointer reading null proves the window was destroyed.
        QVERIFY(!m_list);
        QVERIFY(!WindowRegistry::instance().find<frmJobList>());
        QPointer<frmJobCard> card = WindowRegistry::instance().find<frmJobCard>();
        QVERIFY(card);
        QVERIFY(card->isEditing());
        QCOMPARE(card->txtJob->text(), QStringLiteral("Fence"));

        if (cardButton == "cmdSave")
            card->chkComp->setChecked(false);
        press(ll::test::button(card, cardButton));
        QVERIFY(openListAgain());
        QVERIFY(m_list->isVisible());
        QVERIFY(WindowRegistry::frameOf(m_list)->isMaximized());
        // The option the list had before Edit is not kept: it returns to both.
        QVERIFY(option("optBoth")->isChecked());
        QCOMPARE(names(), (QStringList{"attic", "Fence", "Kitchen"}));
        // Saved, the project shows its new state.
        QCOMPARE(gridColumn(m_list, "dbgJList", kCompleted).at(1), cardButton == "cmdSave" ? "No" : "Yes");
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // A list already open when a card saves is refreshed in place: the same window, the same
    // option and the saved change applied.
    void aListOpenWhileTheCardSavesIsReadAgainKeepingItsOption()
    {
        QPointer<frmJobCard> card = frmJobCard::openForEditing(m_kitchen);
        QVERIFY(card);
        QVERIFY(openList());
        option("optIncomp")->click();
        card->chkComp->setChecked(true);
        press(card->cmdSave);
        settle();
        // The same window object as before, not a new one.
        QCOMPARE(WindowRegistry::instance().find<frmJobList>(), m_list.data());
        QVERIFY(option("optIncomp")->isChecked());
        // With the kitchen project saved as complete, only the attic project is still incomplete.
        QCOMPARE(names(), QStringList{"attic"});
    }

    void viewProjectProgressShowsTheSelectedProjectWithTheListBehind()
    {
        QVERIFY(openList());
        selectProject("Kitchen");
        // The progress window opens for the selected project, with the list still open behind it.
        press(ll::test::button(m_list, "cmdProg"));
        settle();
        auto *progress = WindowRegistry::instance().find<ll::frmJobProg>();
        QVERIFY(progress);
        QCOMPARE(progress->shownJobId(), m_kitchen);
        QVERIFY(progress->isVisible());
        QVERIFY(WindowRegistry::frameOf(progress)->isMaximized());
        QVERIFY(m_list);
        QVERIFY(m_list->isVisible());
        // The list keeps its selection while the progress window is on top.
        QCOMPARE(m_list->selectedJobId(), m_kitchen);
    }

    // Starts from the progress window with no list open; saving the card then opens the list with
    // all projects.
    void theCardOpenedFromTheProgressWindowAlsoShowsTheListWithAllProjects()
    {
        QVERIFY(ll::frmJobProg::showProgress(m_fence, true));
        press(ll::test::button(WindowRegistry::instance().find<ll::frmJobProg>(), "cmdEdit"));
        settle();
        QPointer<frmJobCard> card = WindowRegistry::instance().find<frmJobCard>();
        QVERIFY(card);
        QVERIFY(!WindowRegistry::instance().find<frmJobList>());
        press(card->cmdSave);
        QVERIFY(openListAgain());
        QVERIFY(m_list->isVisible());
        QVERIFY(option("optBoth")->isChecked());
        QCOMPARE(names(), (QStringList{"attic", "Fence", "Kitchen"}));
    }

    // Rows under a provisional number belong to no Job row, so even with every project gone they
    // must not appear in the estimate grids.
    void theListNeverShowsTheRowsOfAnUnsavedCard()
    {
        // An unsaved card's rows carry its provisional number, never a project's.
        const qint64 provisional = db().reserveProvisionalNumber();
        addTask(provisional, 1, "Draft task", 1, 10);
        addMaterial(provisional, "DR", "Draft material", 1, 1);
        db().execute(QStringLiteral("Delete FROM Job"));
        QVERIFY(openList());
        QCOMPARE(names(), QStringList());
        QCOMPARE(ll::test::child<QTableView>(m_list, "dbgTasks")->model()->rowCount(), 0);
        QCOMPARE(ll::test::child<QTableView>(m_list, "dbgMat")->model()->rowCount(), 0);
        QCOMPARE(enabledActions(), QStringList());
        // A header click reads the list again, and the stray rows must stay hidden after that too.
        clickHeader("dbgJList", kClient);
        QCOMPARE(ll::test::child<QTableView>(m_list, "dbgTasks")->model()->rowCount(), 0);
    }

    // Save and Discard let the card turn to the project Edit was pressed for; Cancel, or closing
    // the question, keeps the new card as it was.
    void aNewCardBeingFilledInIsNotTurnedToAnotherProjectWithoutAnAnswer_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("answer");
        QTest::newRow("list, Cancel") << "list" << int(QMessageBox::Cancel);
        // No answer is queued for this row, which stands for the question being closed.
        QTest::newRow("list, the question closed") << "list" << int(QMessageBox::NoButton);
        QTest::newRow("list, Discard") << "list" << int(QMessageBox::Discard);
        QTest::newRow("list, Save") << "list" << int(QMessageBox::Save);
        QTest::newRow("progress, Cancel") << "progress" << int(QMessageBox::Cancel);
        QTest::newRow("progress, Discard") << "progress" << int(QMessageBox::Discard);
    }
    void aNewCardBeingFilledInIsNotTurnedToAnotherProjectWithoutAnAnswer()
    {
        QFETCH(QString, from);
        QFETCH(int, answer);
        const auto reply = QMessageBox::StandardButton(answer);
        // Another user's unsaved card, on another machine.
        const qint64 elsewhere = db().reserveProvisionalNumber();
        addTask(elsewhere, 1, "Their draft", 1, 10);
        QPointer<frmJobCard> card = startANewCard();
        QVERIFY(card);
        const qint64 own = card->txtJN->text().toLongLong();
        // The card's own provisional number is expected to be negative.
        QVERIFY(own < 0);
        if (reply != QMessageBox::NoButton)
            m_dialogs->answers << reply;

        // Edit for the kitchen project while the new card is open raises exactly one question.
        const QPointer<QWidget> caller = pressEditFor(from, "Kitchen", m_kitchen);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Question);
        QCOMPARE(m_dialogs->lastMessage().buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QCOMPARE(m_dialogs->lastMessage().title, QStringLiteral(" Project Card"));
        QVERIFY(card);
        QCOMPARE(WindowRegistry::instance().find<frmJobCard>(), card.data());
        // Whatever the answer, the other draft's task is still there.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {elsewhere}), 1);

        const bool switched = reply == QMessageBox::Save || reply == QMessageBox::Discard;
        QCOMPARE(card->isEditing(), switched);
        // When the card switches projects, the window Edit was pressed in closes and its pointer
        // reads null.
        QCOMPARE(bool(caller), !switched);
        const qint64 saved = count("SELECT COUNT(*) AS N FROM Job WHERE Job_Desc = 'Shed'");
        // Not switched: the typed header, the task and the material stay on the card and in the
        // database under the provisional number.
        if (!switched) {
            QCOMPARE(saved, 0);
            QCOMPARE(card->txtJCode->text(), QStringLiteral("S-1"));
            QCOMPARE(card->txtJob->text(), QStringLiteral("Shed"));
            QCOMPARE(card->dbcClient->currentText(), QStringLiteral("Moss"));
            QCOMPARE(gridColumn(card, "dbgTasks", 1), QStringList({"Frame"}));
            QCOMPARE(gridColumn(card, "dbgMats", 1), QStringList({"Nails"}));
            QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {own}), 1);
            QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {own}), 1);
            return;
        }
        QCOMPARE(card->txtJob->text(), QStringLiteral("Kitchen"));
        QCOMPARE(gridColumn(card, "dbgTasks", 1), QStringList({"Demolition", "Tiling"}));
        // Switched: nothing is left under the provisional number, whether it was discarded or
        // saved.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {own}), 0);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {own}), 0);
        QCOMPARE(saved, reply == QMessageBox::Save ? 1 : 0);
        // On Save, the new project holds the card's one task and one material.
        if (reply == QMessageBox::Save) {
            const qint64 shed = count("SELECT Job_ID FROM Job WHERE Job_Desc = 'Shed'");
            QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {shed}), 1);
            QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {shed}), 1);
        }
    }

    // An unchanged card turns to the new project without asking; a changed one asks, and only Save
    // writes the change.
    void anEditedCardWithChangesIsNotTurnedToAnotherProjectWithoutAnAnswer_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer");
        QTest::newRow("nothing changed") << false << int(QMessageBox::NoButton);
        QTest::newRow("Cancel") << true << int(QMessageBox::Cancel);
        QTest::newRow("Discard") << true << int(QMessageBox::Discard);
        QTest::newRow("Save") << true << int(QMessageBox::Save);
    }
    void anEditedCardWithChangesIsNotTurnedToAnotherProjectWithoutAnAnswer()
    {
        QFETCH(bool, changed);
        QFETCH(int, answer);
        const auto reply = QMessageBox::StandardButton(answer);
        QPointer<frmJobCard> card = frmJobCard::openForEditing(m_fence);
        QVERIFY(card);
        if (changed) {
            // The project leader is cleared and retyped, which counts as a change to the card.
            card->dbcProLead->lineEdit()->clear();
            QTest::keyClicks(card->dbcProLead->lineEdit(), QStringLiteral("Zoe"));
        }
        if (reply != QMessageBox::NoButton)
            m_dialogs->answers << reply;

        const QPointer<QWidget> caller = pressEditFor("list", "Kitchen", m_kitchen);
        // One question when changed, none otherwise.
        QCOMPARE(m_dialogs->messages.size(), changed ? 1 : 0);
        const bool switched = !changed || reply == QMessageBox::Save || reply == QMessageBox::Discard;
        QVERIFY(card);
        QVERIFY(card->isEditing());
        QCOMPARE(card->txtJob->text(), switched ? QStringLiteral("Kitchen") : QStringLiteral("Fence"));
        QCOMPARE(bool(caller), !switched);
        // The stored leader changes only when Save is answered; Discard and Cancel leave the value
        // the fixture wrote.
        QCOMPARE(m_db->value("SELECT Job_Lead FROM Job WHERE Job_ID = ?", {m_fence}).toString(),
                 reply == QMessageBox::Save ? QStringLiteral("Zoe") : QStringLiteral("Bob"));
        // On Cancel the card still shows the typed, unsaved leader.
        if (!switched)
            QCOMPARE(card->dbcProLead->currentText(), QStringLiteral("Zoe"));
    }

    // Both tasks have step 1, so the step alone cannot order them; each of the three views must
    // still show Sand, Seal and A, B, C, the order they were added in.
    void estimateLinesKeepTheOrderTheyWereAddedInWhateverAnotherUserChanged()
    {
        addTask(m_attic, 1, "Sand", 1, 10);
        addTask(m_attic, 1, "Seal", 1, 10);
        for (const char *code : {"A", "B", "C"})
            addMaterial(m_attic, code, QStringLiteral("Item ") + code, 1, 1);
        // Another user's program moves the first of each to another project and back; a server
        // then keeps the moved row last.
        for (const qint64 project : {m_fence, m_attic}) {
            db().execute(QStringLiteral("UPDATE Job_Task SET Job_ID = ? WHERE Task = 'Sand'"), {project});
            db().execute(QStringLiteral("UPDATE Job_Materials SET Job_ID = ? WHERE MaterialCode = 'A'"), {project});
        }
        const QStringList tasks{"Sand", "Seal"};
        const QStringList materials{"A", "B", "C"};

        QVERIFY(openList());
        selectProject("attic");
        // Column 1 of the list's task grid is the task name, and column 0 of its material grid is
        // the material code.
        QCOMPARE(gridColumn(m_list, "dbgTasks", 1), tasks);
        QCOMPARE(gridColumn(m_list, "dbgMat", 0), materials);

        press(ll::test::button(m_list, "cmdProg"));
        auto *progress = WindowRegistry::instance().find<ll::frmJobProg>();
        QVERIFY(progress);
        // These buttons bring up the progress window's estimate grids for its tasks and materials.
        press(ll::test::button(progress, "cmdETasks"));
        press(ll::test::button(progress, "cmdEMats"));
        QCOMPARE(gridColumn(progress, "dbgETasks", 3), tasks);
        QCOMPARE(gridColumn(progress, "dbgAssMat", 0), materials);

        press(ll::test::button(progress, "cmdEdit"));
        settle();
        auto *card = WindowRegistry::instance().find<frmJobCard>();
        QVERIFY(card);
        QCOMPARE(gridColumn(card, "dbgTasks", 1), tasks);
        QCOMPARE(gridColumn(card, "dbgMats", 0), materials);
    }

    // Points the settings at a file in a folder that does not exist under the temporary folder.
    void aMissingDatabaseFileIsToldAndTheListDoesNotOpen()
    {
        ll::settings::setDatabaseLocation(m_db->folder() + QStringLiteral("/gone/Tallybook.mdb"));
        // showList() returns null and no window is left registered.
        QVERIFY(!frmJobList::showList());
        settle();
        QVERIFY(!WindowRegistry::instance().find<frmJobList>());
        QVERIFY(WindowRegistry::instance().windows().isEmpty());
        // Exactly one message, with this title, is shown.
        QCOMPARE(m_dialogs->titles(), QStringList{" Unable to find Database File"});
    }

    // Each print button prints from its own report and data source; the listing is landscape,
    // while the two single-project reports carry child rows.
    void thePrintButtonsShowTheirReportsForTheSelectedProject_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("source");
        QTest::addColumn<QStringList>("projects");
        QTest::addColumn<QString>("child");
        QTest::addColumn<int>("children");
        QTest::addColumn<bool>("landscape");
        // The listing prints every project, whatever the list shows.
        QTest::newRow("list") << "cmdPrntL" << "DataRepProList" << 2 << QStringList{"Kitchen", "Fence", "attic"}
                              << QString() << 0 << true;
        QTest::newRow("with tasks") << "cmdPrnPro" << "dataRepProTask" << 10 << QStringList{"Kitchen"}
                                    << "Job_Task" << 2 << false;
        QTest::newRow("with materials") << "cmdJCard" << "dataRepProMat" << 3 << QStringList{"Kitchen"} << "Mat" << 1
                                        << false;
    }

    void thePrintButtonsShowTheirReportsForTheSelectedProject()
    {
        QFETCH(QString, button);
        QFETCH(QString, report);
        QFETCH(int, source);
        QFETCH(QStringList, projects);
        QFETCH(QString, child);
        QFETCH(int, children);
        QFETCH(bool, landscape);
        QVERIFY(openList());
        // The incomplete option is chosen so the listing report can be seen to ignore the list's
        // option.
        option("optIncomp")->click();
        selectProject("Kitchen");
        press(ll::test::button(m_list, button));

        QVERIFY(m_dialogs->messages.isEmpty());
        ll::Report &shown = ll::report(report);
        QVERIFY(shown.preview());
        QCOMPARE(shown.orientation() == QPageLayout::Landscape, landscape);
        // The rows the report was given, read from data source `source` under the name "Job".
        const auto rows = ll::DataEnvironment::get(source).result(QStringLiteral("Job"));
        QVERIFY(rows);
        QStringList printed;
        for (int r = 0; r < rows->rows.size(); ++r)
            printed << rows->value(r, QStringLiteral("Job_Desc")).toString();
        QCOMPARE(printed, projects);
        // The first project row's children of the named kind are counted: two kitchen tasks, or
        // one material.
        if (!child.isEmpty())
            QCOMPARE(rows->rows.child(0, child)->rows.size(), children);
        QCOMPARE(shown.document().rows(), rows); // laid out from this very result
    }
};

// Generates main() to run every private slot of this class as a test.
QTEST_MAIN(tst_frmJobList)
#include "tst_frmjoblist.moc"
