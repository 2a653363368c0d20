/*
 * Qt Test cases for the completed-task log window: a grid of Job_Log entries filtered by project,
 * employee, client and date range, a second grid of the materials used by the selected entry, and
 * buttons to delete or edit that entry. init gives each test a fresh temporary database with two
 * projects, two kitchen tasks (Paint completed), five entries spread over employees, clients and
 * dates, one from 1959 and one from three days ago, and three material rows. Helpers write rows
 * with SQL and read results back through grid columns and COUNT queries. Windows open through
 * WindowRegistry, either directly or from the main window's menu, and messages go to a fake dialog
 * service whose record the tests check; cleanup closes windows repeatedly because closing an edit
 * window reopens the log.
 */
#include "worklog/frmJLog.h"

#include "app/frmOview.h"
#include "app/mdiMain.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "reports/frmUTasks.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/Controls.h"
#include "ui/WindowKit.h"
#include "worklog/frmLEntry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using ll::DialogService;
using ll::frmJLog;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;
using ll::test::gridColumn;

namespace {

// Index of the Task column in the log grid, whose captions run Date, Employee, Client, Project,
// Task, Hours, Cost, Notes, Project Completed.
constexpr int kTaskColumn = 4;

// Reads the horizontal header text of every model column, in column order.
QStringList captions(QTableView *grid)
{
    QStringList list;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        list << grid->model()->headerData(c, Qt::Horizontal).toString();
    return list;
}

} // namespace

class tst_frmJLog final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeDialogService> m_dialogs;
    QPointer<frmJLog> m_window;
    qint64 m_kitchen = 0;
    qint64 m_paintTask = 0;
    qint64 m_paintEntry = 0;

    TempDatabase &db() { return *m_db; }
    // Returns the single value a query yields; used both for COUNT checks and for reading back new
    // ids with MAX.
    qint64 count(const QString &jetSql, const QVariantList &params = {}) { return db().scalar(jetSql, params); }

    template <class W> W *control(const char *name) { return ll::test::child<W>(m_window, QLatin1String(name)); }
    QComboBox *combo(const char *name) { return control<QComboBox>(name); }
    QPushButton *button(const char *name) { return control<QPushButton>(name); }
    void click(const char *name) { ll::test::press(button(name)); }
    // Each entry's task name identifies it in these tests, so this column stands for the list's
    // contents and order.
    QStringList tasks() { return gridColumn(m_window, QStringLiteral("dbgJLog"), kTaskColumn); }
    // First column of the materials grid, the part number or code.
    QStringList materials() { return gridColumn(m_window, QStringLiteral("dbgMats"), 0); }
    // Clears the editable text and types it key by key, changing the box's text without picking an
    // item, so the tests can show that the list waits for Filter or Show All.
    void typeInBox(const char *name, const QString &text)
    {
        combo(name)->lineEdit()->clear();
        QTest::keyClicks(combo(name)->lineEdit(), text);
    }
    // Clicks the middle of a header section, found from its viewport position plus half its width,
    // as a user clicking the caption would.
    void clickHeader(int section)
    {
        QHeaderView *header = control<QTableView>("dbgJLog")->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // Returns a null pointer when the window does not stay open, which the missing-database test
    // relies on.
    frmJLog *open()
    {
        m_window = ll::WindowRegistry::instance().open<frmJLog>(false);
        return m_window;
    }

    qint64 addProject(const QString &name, const QString &client)
    {
        db().db().execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Client) VALUES (?, ?, ?)"),
                          {name.left(3), name, client});
        const qint64 id = count(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job"));
        db().db().execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID WHERE Job_ID = ?"), {id});
        return id;
    }
    // Task_Completed holds -1 for a completed task and 0 otherwise; the new Task_ID is read back
    // with MAX.
    qint64 addTask(qint64 jobId, const QString &task, bool completed)
    {
        db().db().execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Task_Completed) "
                                         "VALUES (?, ?, ?, ?, ?)"),
                          {jobId, 1.0, task, QStringLiteral("Ann"), completed ? -1 : 0});
        return count(QStringLiteral("SELECT MAX (Task_ID) AS M FROM Job_Task"));
    }
    // Every entry logs 1 hour; cost defaults to 40, and the Job_Log row's Task_ID is returned as
    // the entry's id.
    qint64 addEntry(const QString &employee, const QString &client, qint64 jobId, const QString &project,
                    const QString &task, const QDate &date, double cost = 40)
    {
        db().db().execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                                         "Est_JobCost) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {jobId, project, client, employee, task, date, 1.0, cost});
        return count(QStringLiteral("SELECT MAX (Task_ID) AS M FROM Job_Log"));
    }
    // Material rows are filed under the kitchen's Job_ID with 2 used and a fixed date; taskId
    // links them to a log entry and the code doubles as the description.
    void addUsed(qint64 taskId, const QString &code)
    {
        db().db().execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, "
                                         "DateUsed) VALUES (?, ?, ?, ?, ?, ?)"),
                          {m_kitchen, taskId, code, code, 2.0, QDate(2024, 1, 10)});
    }

private slots:
    void init()
    {
        // US English makes dates read "1/9/2024" and costs "$120.00" in the grid, and sets the
        // default locale the date-range test later overrides.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
        db().addEmployee(QStringLiteral("Ann"), 40);
        m_kitchen = addProject(QStringLiteral("Kitchen"), QStringLiteral("Acme"));
        const qint64 garage = addProject(QStringLiteral("Garage"), QStringLiteral("Builders"));
        // Completed, so the log entry window no longer offers Paint once it has been reported.
        m_paintTask = addTask(m_kitchen, QStringLiteral("Paint"), true);
        addTask(m_kitchen, QStringLiteral("Tile"), false);
        // The Gutter entry is dated relative to today so that the 30-day range below always
        // contains it.
        const QDate today = QDate::currentDate();
        // The Paint entry costs 120 so its Cost cell can be told from the default 40.
        m_paintEntry = addEntry("Ann", "Acme", m_kitchen, "Kitchen", "Paint", QDate(2024, 1, 10), 120);
        addEntry("Bob", "Acme", m_kitchen, "Kitchen", "Sand", QDate(2024, 1, 9));
        addEntry("Ann", "Builders", garage, "Garage", "Roof", QDate(2024, 1, 11));
        addEntry("Cy", "O'Neil's", garage, "Garage", "Gutter", today.addDays(-3));
        // Dated before 1 January 1960, the range's start, so it is listed on opening but dropped
        // by every filter.
        addEntry("Ann", "Acme", m_kitchen, "Kitchen", "Ancient", QDate(1959, 12, 31));
        addUsed(m_paintEntry, "P-1");
        addUsed(m_paintEntry, "P-2");
        // One material row under the id following the Paint entry; it must survive when the Paint
        // entry is deleted.
        addUsed(m_paintEntry + 1, "S-1");
    }

    void cleanup()
    {
        // An edit window closing opens the log again, so close until nothing is left.
        for (int round = 0; round < 3 && !ll::WindowRegistry::instance().windows().isEmpty(); ++round) {
            ll::WindowRegistry::instance().closeAll();
            ll::test::settle();
        }
        // Three rounds are enough for the log to be reopened and closed again; anything left would
        // leak into the next test.
        QVERIFY(ll::WindowRegistry::instance().windows().isEmpty());
        m_dialogs.reset();
        m_db.reset();
    }

    // --- Opening --------------------------------------------------------------------------

    void theLogOpensMaximisedBesideTheMainWindowWithEveryEntryOfTheRange()
    {
        // Opening through the menu of a real main window checks where the log is placed relative
        // to it.
        ll::mdiMain main;
        QVERIFY(main.load());
        main.show();
        main.mnuLogVw->trigger();
        m_window = ll::WindowRegistry::instance().find<frmJLog>();
        QVERIFY(m_window);
        QVERIFY(m_window->isVisible());
        // The log opens as its own maximised top-level window, not as a subwindow of the main
        // window's MDI area.
        QVERIFY(m_window->isWindow());
        QVERIFY(m_window->windowState() & Qt::WindowMaximized);
        QVERIFY(main.mdiArea()->subWindowList().isEmpty());
        QVERIFY(m_dialogs->messages.isEmpty());

        QCOMPARE(m_window->windowTitle(), QStringLiteral("Ledgerline Log - Completed Tasks"));
        QCOMPARE(control<QLabel>("Label12")->text(), QStringLiteral("COMPLETED  TASK  LOG"));
        QCOMPARE(combo("dbcJLJob")->currentText(), QStringLiteral("<All Projects>"));
        QCOMPARE(combo("dbcJLEmp")->currentText(), QStringLiteral("<All Employees>"));
        QCOMPARE(combo("dbcJLClnt")->currentText(), QStringLiteral("<All Clients>"));
        // The pickers start wide, from 1 January 1960 to 1 January 2099, while the range checkbox
        // is off.
        QCOMPARE(control<QDateEdit>("DTStart")->date(), QDate(1960, 1, 1));
        QCOMPARE(control<QDateEdit>("DTEnd")->date(), QDate(2099, 1, 1));
        QVERIFY(!control<QCheckBox>("chkbx1")->isChecked());
        QVERIFY(!control<QGroupBox>("Frame7")->isVisible());
        QCOMPARE(button("cmdUTasks")->text(), QStringLiteral("Tasks &Not Completed"));
        QVERIFY(button("cmdFilt")->font().bold());

        QCOMPARE(captions(control<QTableView>("dbgJLog")),
                 QStringList({"Date", "Employee", "Client", "Project", "Task", "Hours", "Cost", "Notes",
                              "Project Completed"}));
        QCOMPARE(captions(control<QTableView>("dbgMats")),
                 QStringList({"Part No. / Code", "Description", "No. Used", "Date Used"}));
        // Every entry, oldest first: the dates narrow the list from the first filter on.
        QCOMPARE(tasks(), QStringList({"Ancient", "Sand", "Paint", "Roof", "Gutter"}));
        // Row 1 is the Sand entry, shown in the US short date format.
        QCOMPARE(gridColumn(m_window, "dbgJLog", 0).at(1), QStringLiteral("1/9/2024"));
        QCOMPARE(gridColumn(m_window, "dbgJLog", 6).at(2), QStringLiteral("$120.00"));
        // Project Completed is blank because addProject leaves Job_Complete unset, even though
        // Paint's task is completed.
        QCOMPARE(gridColumn(m_window, "dbgJLog", 8).at(2), QString());
        // The first entry is selected, with its materials (none).
        QCOMPARE(control<QLineEdit>("txtTask")->text(), QStringLiteral("Ancient"));
        // The first row, Ancient, has no material rows, so the materials grid starts empty.
        QCOMPARE(materials(), QStringList());
        QVERIFY(button("cmdDel")->isEnabled());
        QVERIFY(button("cmdEdit")->isEnabled());
        // The first two items are the project names in alphabetical order; "<All Projects>" is the
        // current text but not one of them.
        QCOMPARE(QStringList({combo("dbcJLJob")->itemText(0), combo("dbcJLJob")->itemText(1)}),
                 QStringList({"Garage", "Kitchen"}));

        // The tool button and the overview bring the same window forward.
        QTest::mouseClick(main.fbtnJLog, Qt::LeftButton);
        main.openOverview();
        auto *overview = ll::WindowRegistry::instance().find<ll::frmOview>();
        QVERIFY(overview);
        QTest::mouseClick(ll::test::child<QToolButton>(overview, "fbtnJLog"), Qt::LeftButton);
        ll::test::settle();
        // Pressing the log button on the overview also closes the overview.
        QVERIFY(!ll::WindowRegistry::instance().find<ll::frmOview>());
        // Counting the log windows shows that both buttons raised the existing log instead of
        // opening another.
        int logs = 0;
        for (QWidget *w : ll::WindowRegistry::instance().windows())
            logs += qobject_cast<frmJLog *>(w) ? 1 : 0;
        QCOMPARE(logs, 1);
        ll::WindowRegistry::instance().closeAll();
        ll::test::settle();
    }

    void tasksNotCompletedOpensTheIncompleteTasksAndTheLogStays()
    {
        QVERIFY(open());
        // cmdUTasks opens the incomplete-tasks window next to the log, which stays open and
        // visible.
        click("cmdUTasks");
        ll::test::settle();
        auto *tasks = ll::WindowRegistry::instance().find<ll::frmUTasks>();
        QVERIFY(tasks);
        QVERIFY(tasks->isVisible());
        QVERIFY(m_window && m_window->isVisible());
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void aMissingDatabaseIsToldAndTheLogCloses()
    {
        // Points the settings at a file that does not exist, so the log cannot open: it reports
        // this once under that title and is gone after events are processed.
        ll::settings::setDatabaseLocation(db().folder() + QStringLiteral("/gone/Tallybook.mdb"));
        QVERIFY(!open());
        QCOMPARE(m_dialogs->titles(), QStringList({" Unable to find Database File"}));
        ll::test::settle();
        QVERIFY(!ll::WindowRegistry::instance().find<frmJLog>());
    }

    // Runs the close test once with the Close button and once with the Escape key.
    void closeAndEscCloseTheLog_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Close") << false;
        QTest::newRow("Esc") << true;
    }
    void closeAndEscCloseTheLog()
    {
        QFETCH(bool, escape);
        QVERIFY(open());
        m_window->activateWindow();
        // The window must be active for the Escape key to reach it.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        if (escape)
            QTest::keyClick(m_window, Qt::Key_Escape);
        else
            click("cmdCls");
        ll::test::settle();
        // The QPointer becoming null shows the window was deleted, not just hidden.
        QVERIFY(!m_window);
        QVERIFY(!ll::WindowRegistry::instance().find<frmJLog>());
    }

    // --- Filtering and sorting ------------------------------------------------------------

    void theListFollowsTheBoxesOnlyOnFilterAndShowAll()
    {
        QVERIFY(open());
        typeInBox("dbcJLEmp", QStringLiteral("Ann"));
        typeInBox("dbcJLJob", QStringLiteral("Kitchen"));
        // Typing into the boxes leaves the list as it was until a button is pressed.
        QCOMPARE(tasks(), QStringList({"Ancient", "Sand", "Paint", "Roof", "Gutter"}));
        click("cmdFilt");
        // Ann and Kitchen match Paint and Ancient, but Ancient's 1959 date is before the range
        // start, leaving only Paint.
        QCOMPARE(tasks(), QStringList({"Paint"}));
        // Show All for the project: every project of the chosen employee.
        click("cmdSJob");
        QCOMPARE(combo("dbcJLJob")->currentText(), QStringLiteral("<All Projects>"));
        QCOMPARE(tasks(), QStringList({"Paint", "Roof"}));
        typeInBox("dbcJLClnt", QStringLiteral("O'Neil's"));
        // Show All for employees filters with the client just typed, so only Cy's Gutter entry for
        // O'Neil's is left; the apostrophe in the name must not break the filter.
        click("cmdSEmp");
        QCOMPARE(tasks(), QStringList({"Gutter"}));
        click("cmdSClnt");
        // With every box showing all, the date range alone applies: all entries but Ancient,
        // oldest first.
        QCOMPARE(tasks(), QStringList({"Sand", "Paint", "Roof", "Gutter"}));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void aFilterBoxReadsItsListAgainWhenClicked()
    {
        QVERIFY(open());
        // An employee added after the window opened is not yet in the box's list.
        addEntry("Dee", "Acme", m_kitchen, "Kitchen", "Grout", QDate(2024, 2, 1));
        auto *box = qobject_cast<ll::PopupCombo *>(combo("dbcJLEmp"));
        QVERIFY(box);
        QCOMPARE(box->findText("Dee"), -1);
        emit box->aboutToShowPopup();
        QVERIFY(box->findText("Dee") >= 0);
        // Reloading the list on opening the popup keeps the box's current text.
        QCOMPARE(box->currentText(), QStringLiteral("<All Employees>"));
    }

    void aHeaderClickSortsByItsColumnWithTheBoxesAsTheyAreNow()
    {
        QVERIFY(open());
        // The typed client is not applied until a header click, which filters with the boxes as
        // they stand.
        typeInBox("dbcJLClnt", QStringLiteral("Acme"));
        // Acme's entries within the range are Sand by Bob and Paint by Ann, so sorting by employee
        // puts Paint first.
        clickHeader(1); // Employee
        QCOMPARE(tasks(), QStringList({"Paint", "Sand"}));
        // A second click on the same header keeps the order rather than reversing it.
        clickHeader(1);
        QCOMPARE(tasks(), QStringList({"Paint", "Sand"}));
        clickHeader(0); // Date
        // By date, Sand (9 January) comes before Paint (10 January).
        QCOMPARE(tasks(), QStringList({"Sand", "Paint"}));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void theDateRangeSetsThePickersAndTheListFollowsAtTheNextFilter_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDate>("wideEnd");
        QTest::addColumn<bool>("lateEntryShown");
        QTest::newRow("month first") << QLocale(QLocale::English, QLocale::UnitedStates) << QDate(2099, 1, 12) << false;
        // The end date the pickers get back depends on the locale's day and month order: 12
        // January 2099 month first, 1 December 2099 day first, so only the latter includes the
        // Late entry of 1 June 2099.
        QTest::newRow("day first") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QDate(2099, 12, 1) << true;
    }
    void theDateRangeSetsThePickersAndTheListFollowsAtTheNextFilter()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDate, wideEnd);
        QFETCH(bool, lateEntryShown);
        QLocale::setDefault(locale);
        // Added before the window opens, so the opening list has six entries.
        addEntry("Ann", "Acme", m_kitchen, "Kitchen", "Late", QDate(2099, 6, 1));
        QVERIFY(open());
        const QStringList opening({"Ancient", "Sand", "Paint", "Roof", "Gutter", "Late"});
        QCOMPARE(tasks(), opening);

        auto *range = control<QCheckBox>("chkbx1");
        // Turning the range on shows the pickers and sets them to the last 30 days, but the list
        // only changes at the next filter.
        range->setChecked(true);
        QVERIFY(control<QGroupBox>("Frame7")->isVisible());
        QCOMPARE(control<QDateEdit>("DTStart")->date(), QDate::currentDate().addDays(-30));
        QCOMPARE(control<QDateEdit>("DTEnd")->date(), QDate::currentDate());
        QCOMPARE(tasks(), opening);
        click("cmdFilt");
        // Of all entries only Gutter, dated three days ago, lies within the last 30 days.
        QCOMPARE(tasks(), QStringList({"Gutter"}));

        // Turning the range off hides the pickers and resets them to the wide range, again without
        // refiltering.
        range->setChecked(false);
        QVERIFY(!control<QGroupBox>("Frame7")->isVisible());
        QCOMPARE(control<QDateEdit>("DTStart")->date(), QDate(1960, 1, 1));
        QCOMPARE(control<QDateEdit>("DTEnd")->date(), wideEnd);
        QCOMPARE(tasks(), QStringList({"Gutter"}));
        // The pickers filter even while hidden; 1 January 1960 starts the range in every case.
        click("cmdSEmp");
        QStringList expected({"Sand", "Paint", "Roof", "Gutter"});
        if (lateEntryShown)
            expected << "Late";
        // Ancient stays out because of the 1960 start; Late depends on the locale's end date.
        QCOMPARE(tasks(), expected);
    }

    // --- The selected entry ---------------------------------------------------------------

    void theMaterialsListShowsTheSelectedEntrysRowsAndNothingWithoutOne()
    {
        // Material rows whose Task_ID is 0 or negative belong to no entry and must never appear in
        // the materials grid.
        addUsed(0, "PENDING-0");
        addUsed(-5, "PENDING-WINDOW");
        QVERIFY(open());
        // Row 2 is the Paint entry, whose two materials are listed.
        ll::test::selectRow(m_window, "dbgJLog", 2);
        // txtJNum shows the log entry's own id and txtJob shows its project's Job_ID.
        QCOMPARE(control<QLineEdit>("txtJNum")->text(), QString::number(m_paintEntry));
        QCOMPARE(control<QLineEdit>("txtTask")->text(), QStringLiteral("Paint"));
        QCOMPARE(control<QLineEdit>("txtJob")->text(), QString::number(m_kitchen));
        QCOMPARE(materials(), QStringList({"P-1", "P-2"}));

        // A filter that matches nothing leaves nothing selected: both grids empty and Delete and
        // Edit disabled.
        typeInBox("dbcJLEmp", QStringLiteral("Nobody"));
        click("cmdFilt");
        QVERIFY(tasks().isEmpty());
        QVERIFY(materials().isEmpty());
        QVERIFY(!button("cmdDel")->isEnabled());
        QVERIFY(!button("cmdEdit")->isEnabled());
    }

    void deleteRemovesTheEntryAndItsMaterialsAndKeepsTheFilter()
    {
        QVERIFY(open());
        typeInBox("dbcJLEmp", QStringLiteral("Ann"));
        click("cmdFilt");
        // Ann's entries within the range are Paint and Roof; Ancient is before 1960.
        QCOMPARE(tasks(), QStringList({"Paint", "Roof"}));
        ll::test::selectRow(m_window, "dbgJLog", 0);
        QCOMPARE(materials(), QStringList({"P-1", "P-2"}));
        click("cmdDel");
        QVERIFY(m_dialogs->messages.isEmpty()); // no question asked
        QCOMPARE(tasks(), QStringList({"Roof"}));
        // The entry and both of its material rows are removed, while the list keeps Ann's filter
        // and shows only Roof.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log WHERE Task_ID = ?", {m_paintEntry}), 0);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {m_paintEntry}), 0);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat"), 1); // another entry's row stays
        QCOMPARE(materials(), QStringList());

        // The task reported stays completed: the log entry window does not offer it again.
        QCOMPARE(count("SELECT Task_Completed FROM Job_Task WHERE Task_ID = ?", {m_paintTask}), -1);
        auto *entry = ll::WindowRegistry::instance().open<ll::frmLEntry>();
        QVERIFY(entry);
        auto *project = ll::test::child<QComboBox>(entry, "dbcPJob");
        project->setCurrentIndex(project->findText("Kitchen"));
        ll::test::child<QComboBox>(entry, "dbcPEmp")->setCurrentIndex(0);
        auto *taskBox = ll::test::child<ll::PopupCombo>(entry, "dbcTask");
        emit taskBox->aboutToShowPopup();
        // With Kitchen and the first employee chosen, reloading the task list offers only Tile,
        // not the completed Paint.
        QCOMPARE(taskBox->count(), 1);
        QCOMPARE(taskBox->itemText(0), QStringLiteral("Tile"));
    }

    void aDeleteThatFailsIsToldAndDeletesNothing()
    {
        QVERIFY(open());
        ll::test::selectRow(m_window, "dbgJLog", 2);
        // The entry cannot go after its materials have: both must stay.
        db().refuseDeletes(QStringLiteral("Job_Log"));
        click("cmdDel");
        // The failure is reported once, with a critical icon and the window's title.
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Critical);
        QCOMPARE(m_dialogs->lastMessage().title, m_window->windowTitle());
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log WHERE Task_ID = ?", {m_paintEntry}), 1);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {m_paintEntry}), 2);
        // The list and the selected entry's materials are as before the delete.
        QCOMPARE(tasks(), QStringList({"Ancient", "Sand", "Paint", "Roof", "Gutter"}));
        QCOMPARE(materials(), QStringList({"P-1", "P-2"}));
    }

    void aDeletedEntryWhoseListCannotBeReadAgainSaysItWasDeleted()
    {
        QVERIFY(open());
        ll::test::selectRow(m_window, "dbgJLog", 2);
        // Another program renames the column the list is ordered by.
        db().db().executeNative(QStringLiteral("ALTER TABLE \"Job_Log\" RENAME COLUMN \"S_Date\" TO \"S_Day\""));
        click("cmdDel");
        db().db().executeNative(QStringLiteral("ALTER TABLE \"Job_Log\" RENAME COLUMN \"S_Day\" TO \"S_Date\""));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log WHERE Task_ID = ?", {m_paintEntry}), 0);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().title, m_window->windowTitle());
        const QString told = m_dialogs->lastMessage().text;
        QVERIFY2(told.startsWith(QStringLiteral("The entry was deleted, but the list could not be refreshed")),
                 qPrintable(told));
    }

    void anEntryDeletedByAnotherUserIsToldAndLeavesTheList()
    {
        QVERIFY(open());
        ll::test::selectRow(m_window, "dbgJLog", 2);
        // Removing the row behind the window's back makes the delete find nothing to remove.
        db().db().execute(QStringLiteral("DELETE FROM Job_Log WHERE Task_ID = ?"), {m_paintEntry});
        click("cmdDel");
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("The record has been changed or deleted by another user."));
        // The list is read again, so the vanished Paint entry drops out of it.
        QCOMPARE(tasks(), QStringList({"Ancient", "Sand", "Roof", "Gutter"}));
    }

    void editHandsTheSelectedEntryToTheLogEntryWindowAndCloses()
    {
        ll::mdiMain main;
        QVERIFY(main.load());
        main.show();
        main.mnuLogVw->trigger();
        m_window = ll::WindowRegistry::instance().find<frmJLog>();
        QVERIFY(m_window);
        ll::test::selectRow(m_window, "dbgJLog", 2);
        // Edit closes the log and opens the log entry window for the selected entry.
        click("cmdEdit");
        ll::test::settle();
        QVERIFY(!m_window);
        // The entry is edited inside the main window.
        auto *entry = ll::WindowRegistry::instance().find<ll::frmLEntry>();
        QVERIFY(entry);
        QVERIFY(entry->isEditing());
        // The editing window is the only subwindow of the main window's MDI area, and its task box
        // shows Paint.
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(main.mdiArea()->subWindowList().first()->widget(), entry);
        QCOMPARE(ll::test::child<QComboBox>(entry, "dbcJTask")->currentText(), QStringLiteral("Paint"));

        // Saving closes the editing window and reopens the log as a visible top-level window, with
        // no message shown.
        ll::test::press(ll::test::button(entry, "cmdSave"));
        ll::test::settle();
        QVERIFY(main.mdiArea()->subWindowList().isEmpty());
        m_window = ll::WindowRegistry::instance().find<frmJLog>();
        QVERIFY(m_window);
        QVERIFY(m_window->isWindow() && m_window->isVisible());
        QVERIFY(m_dialogs->messages.isEmpty());
        ll::WindowRegistry::instance().closeAll();
        ll::test::settle();
    }
};

QTEST_MAIN(tst_frmJLog)
#include "tst_frmjlog.moc"
