/*
 * Drives the task-entry window through its named controls against a fresh temporary database for
 * each test, and checks both what the widgets show and what lands in the Job_Log, Job_Task, Job
 * and Job_Log_Mat tables. init seeds three employees, two master materials, three projects with
 * their tasks, and two assigned materials. cleanup closes every registered window before it drops
 * the fake dialog service and the database. The helpers type real keystrokes and pick list items
 * only after the list is read again, as a user's click would. Materials added before a save sit in
 * Job_Log_Mat under the window's provisional number until a save attaches them to the new entry.
 */
#include "worklog/frmLEntry.h"

#include "app/mdiMain.h"
#include "data/Database.h"
#include "data/RecordModel.h"
#include "data/RecordSource.h"
#include "data/Settings.h"
#include "projects/frmJobList.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/Controls.h"
#include "ui/WindowKit.h"
#include "worklog/frmJLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using ll::DialogService;
using ll::frmLEntry;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// The exact text the window shows for any field that does not parse; the hours test and the
// number-used test both expect it.
const QString kInvalidText = QStringLiteral("Incorrect data type entered in a field, please correct.");
// Compared exactly, leading space included.
const QString kInvalidTitle = QStringLiteral(" Invalid Data");
const QString kTitle = QStringLiteral("Complete a Task Entry");

// Returns the item texts in the combo's own order, so a test can check the order of a list as well
// as its contents.
QStringList items(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

} // namespace

class tst_frmLEntry final : public QObject {
    Q_OBJECT

private:
    // A new temporary database for each test, made in init and dropped last in cleanup.
    std::unique_ptr<TempDatabase> m_db;
    // Records every message the window shows and hands out the answers a test queues in its
    // answers list.
    std::unique_ptr<FakeDialogService> m_dialogs;
    // A guarded pointer: it turns null once the window is deleted, which windowIsOpen relies on.
    QPointer<frmLEntry> m_window;
    // Job_ID values that init sets from addProject, so tests can compare logged rows with them.
    qint64 m_kitchen = 0;
    qint64 m_garage = 0;
    qint64 m_barn = 0;

    TempDatabase &db() { return *m_db; }
    // Returns the query's single value as an integer; the tests also use it for ids and for
    // boolean columns such as Task_Completed.
    qint64 count(const QString &jetSql, const QVariantList &params = {}) { return db().scalar(jetSql, params); }
    QVariant value(const QString &jetSql, const QVariantList &params = {}) { return db().value(jetSql, params); }
    qint64 units(const QString &jetSql, const QVariantList &params = {})
    {
        // Reads the value as ll::Money and compares its integer units, so a cost is checked
        // exactly and not as a rounded double. The tests' figures give 10000 units to one currency
        // unit, for example 100 is 1000000.
        return value(jetSql, params).value<ll::Money>().units();
    }

    // Looks in the given window, or in m_window when none is given. qFatal stops the whole run,
    // because QVERIFY only works in a function that returns void and this one returns a pointer.
    template <class W> W *control(const char *name, frmLEntry *window = nullptr)
    {
        frmLEntry *w = window ? window : m_window.data();
        W *found = w ? w->findChild<W *>(QLatin1String(name)) : nullptr;
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QComboBox *combo(const char *name, frmLEntry *w = nullptr) { return control<QComboBox>(name, w); }
    QLineEdit *edit(const char *name, frmLEntry *w = nullptr) { return control<QLineEdit>(name, w); }
    QPushButton *button(const char *name, frmLEntry *w = nullptr) { return control<QPushButton>(name, w); }
    QDateEdit *picker(frmLEntry *w = nullptr) { return control<QDateEdit>("DTTask", w); }

    // A failed check here is recorded but only returns from this helper. A hidden or disabled
    // button is therefore never clicked, and the calling test goes on.
    void click(const char *name, frmLEntry *w = nullptr)
    {
        QPushButton *b = button(name, w);
        QVERIFY2(b->isVisible() && b->isEnabled(), name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void type(const char *name, const QString &text, frmLEntry *w = nullptr)
    {
        // The field is cleared first and then typed key by key, so the window sees the same edit
        // signals a user's typing would give.
        edit(name, w)->clear();
        QTest::keyClicks(edit(name, w), text);
    }
    void typeInCombo(const char *name, const QString &text, frmLEntry *w = nullptr)
    {
        // The combo's line edit is typed into directly. Typing picks no item, so the window has to
        // match the text by itself.
        combo(name, w)->lineEdit()->clear();
        QTest::keyClicks(combo(name, w)->lineEdit(), text);
    }
    // A click on a box: its list is read again before it opens.
    void openList(QComboBox *c)
    {
        // Only an ll::PopupCombo has the signal that reloads its list; for any other combo this
        // does nothing.
        if (auto *popup = qobject_cast<ll::PopupCombo *>(c))
            emit popup->aboutToShowPopup();
    }
    // A pick from the list, the list read first as a click on the box does.
    void choose(const char *name, const QString &item, frmLEntry *w = nullptr)
    {
        QComboBox *c = combo(name, w);
        openList(c);
        // findText matches the whole text with case, so the item must be spelled exactly as
        // listed.
        const int index = c->findText(item);
        QVERIFY2(index >= 0, qPrintable(QStringLiteral("%1 in %2").arg(item, QLatin1String(name))));
        // Setting the index picks the item the way a choice from the list does. The window then
        // fills in what depends on it, such as the client and number for a project.
        c->setCurrentIndex(index);
    }
    // The project and the employee are picked before the task, because the task box is usable only
    // once both are set.
    void fillEntry(const QString &project, const QString &employee, const QString &task, const QString &hours,
                   frmLEntry *w = nullptr)
    {
        choose("dbcPJob", project, w);
        choose("dbcPEmp", employee, w);
        choose("dbcTask", task, w);
        type("txtPJHrs", hours, w);
    }
    void addMaterial(const QString &material, const QString &number, bool master = false, frmLEntry *w = nullptr)
    {
        // The check box decides which material box and which Add button are shown. Since click
        // refuses a hidden button, it must be set before the choice.
        control<QCheckBox>("chkMat", w)->setChecked(master);
        choose(master ? "dbcMat" : "dbcJobMat", material, w);
        type("txtMatNum", number, w);
        click(master ? "cmdAddMat" : "cmdAddJobMat", w);
    }

    frmLEntry *open()
    {
        // Opened through the registry, so cleanup's closeAll reaches it.
        m_window = ll::WindowRegistry::instance().open<frmLEntry>();
        return m_window;
    }
    // A second user: its own window on its own connection, outside the registry.
    std::unique_ptr<frmLEntry> openAnotherUsersWindow()
    {
        // Not in the registry, so cleanup does not close it. The unique_ptr deletes it when the
        // test ends.
        auto other = std::make_unique<frmLEntry>();
        other->load();
        other->show();
        return other;
    }
    bool windowIsOpen()
    {
        // Closing a window may only schedule its deletion; delivering the deferred deletes first
        // lets the guarded pointer turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m_window && m_window->isVisible();
    }

    qint64 addProject(const QString &name, const QString &client, bool complete = false)
    {
        // Job_Code takes the first three letters of the name, and a completed project is stored as
        // -1.
        db().db().execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Client, Job_Complete) VALUES (?, ?, ?, ?)"),
                          {name.left(3), name, client, complete ? -1 : 0});
        // The new id is read back as the largest Job_ID, which holds as long as this connection is
        // the only one inserting. Job_Num is then set equal to the id.
        const qint64 id = count(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job"));
        db().db().execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID WHERE Job_ID = ?"), {id});
        return id;
    }
    qint64 addTask(qint64 jobId, double step, const QString &task, bool completed = false)
    {
        // Every task is given to Ann. Completed is written as -1 and open as 0.
        db().db().execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Task_Completed) "
                                         "VALUES (?, ?, ?, ?, ?)"),
                          {jobId, step, task, QStringLiteral("Ann"), completed ? -1 : 0});
        return count(QStringLiteral("SELECT MAX (Task_ID) AS M FROM Job_Task"));
    }
    void assign(qint64 jobId, const QString &code, const QString &material, double price)
    {
        // One unit at the given price, so SubCost equals UnitCost.
        db().db().execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc, Number, "
                                         "UnitCost, SubCost) VALUES (?, ?, ?, ?, ?, ?)"),
                          {jobId, code, material, 1.0, QVariant(price), QVariant(price)});
    }
    // Takes the database to write through, and Task_ID is given directly: a positive id looks like
    // a saved entry's row, 0 looks like an unmarked one, and a reserved number looks like another
    // window's pending row.
    void addUsed(ll::Database &database, qint64 jobId, qint64 taskId, const QString &code, const QDate &date)
    {
        database.execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, "
                                        "Number, DateUsed) VALUES (?, ?, ?, ?, ?, ?)"),
                         {jobId, taskId, code, code, 1.0, date});
    }
    // Another program renames a column: every read that names it fails until it is named back.
    void renameColumn(const QString &table, const QString &column, const QString &to)
    {
        // Runs native SQL with quoted names. The test that uses this renames the column back
        // afterwards so the following reads work again.
        db().db().executeNative(
            QStringLiteral("ALTER TABLE \"%1\" RENAME COLUMN \"%2\" TO \"%3\"").arg(table, column, to));
    }
    qint64 pendingOf(frmLEntry *w)
    {
        // A window's pending rows are those whose Task_ID is its provisional number. A number of 0
        // means nothing is reserved, and the count is taken as 0 without a query.
        const qint64 n = w->provisionalNumber();
        return n == 0 ? 0 : count(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?"), {n});
    }

private slots:
    // Set here for the first test's setup and again in init, because one data-driven test changes
    // the default locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Each test starts from the same seeded data, so no test sees another test's rows or
        // windows.
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
        db().addEmployee(QStringLiteral("Ann"), 40);
        // Bob's rate of 10.70 gives the fractional cost case: 0.25 h makes 2.675.
        db().addEmployee(QStringLiteral("Bob"), 10.70);
        // Cy is inserted without a rate; he is still listed, but saving an entry for him is
        // refused.
        db().db().execute(QStringLiteral("INSERT INTO Employee (Emp_Name) VALUES (?)"), {QStringLiteral("Cy")});
        // The 12.50 is the sale price a master Paint row is charged at: 3 used make 37.50.
        db().addMaterial(QStringLiteral("P-2"), QStringLiteral("Paint"), 10, 25, 12.50, QStringLiteral("Colour Inc"),
                         QStringLiteral("Store"));
        db().addMaterial(QStringLiteral("B-1"), QStringLiteral("Bolts"), 1, 50, 1.5, QStringLiteral("Fix Co"),
                         QStringLiteral("Shelf 1"));
        m_kitchen = addProject(QStringLiteral("Kitchen"), QStringLiteral("Acme"));
        m_garage = addProject(QStringLiteral("Garage"), QStringLiteral("Builders Ltd"));
        // Completed, so it never shows in the project list. It is also the one completed Job that
        // the failure tests count.
        m_barn = addProject(QStringLiteral("Old barn"), QStringLiteral("Acme"), true);
        // The steps are inserted out of order (10, 2, 1, 9, 0), so a list in step order reads
        // Frame, Paint walls, Fit, Tidy. Demolish at step 0 is already completed and is left out.
        addTask(m_kitchen, 10, QStringLiteral("Tidy"));
        addTask(m_kitchen, 2, QStringLiteral("Paint walls"));
        addTask(m_kitchen, 1, QStringLiteral("Frame"));
        addTask(m_kitchen, 9, QStringLiteral("Fit"));
        addTask(m_kitchen, 0, QStringLiteral("Demolish"), true);
        addTask(m_garage, 1, QStringLiteral("Roof"));
        addTask(m_barn, 1, QStringLiteral("Sweep"));
        // The assigned codes differ from the master codes P-2 and B-1, so a test can tell the two
        // kinds of Job_Log_Mat row apart by MaterialCode.
        assign(m_kitchen, QStringLiteral("P-2K"), QStringLiteral("Paint"), 11.25);
        assign(m_garage, QStringLiteral("B-1G"), QStringLiteral("Bolts"), 2);
    }

    void cleanup()
    {
        // Windows are closed first because closing one deletes its pending rows, which needs the
        // database still open. The deferred deletes are then delivered before the database is
        // dropped.
        ll::WindowRegistry::instance().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_dialogs.reset();
        m_db.reset();
    }

    // --- Opening --------------------------------------------------------------------------

    void theWindowOpensReadyForAnEntryWithOnlyTheAssignedMaterialsShown()
    {
        QVERIFY(open());
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(m_window->windowTitle(), kTitle);
        QCOMPARE(control<QLabel>("Label12")->text(), QStringLiteral("COMPLETE  A  TASK"));
        QCOMPARE(control<QGroupBox>("Frame5")->title(), QStringLiteral("Task Details"));
        QCOMPARE(control<QGroupBox>("Frame1")->title(), QStringLiteral("Materials Used"));
        QCOMPARE(control<QLabel>("Label3")->text(), QStringLiteral("Select from Assigned Materials"));
        QCOMPARE(button("cmdPJob")->text(), QStringLiteral("&Add"));
        QVERIFY(button("cmdPJob")->font().bold());
        // Add stays disabled until project, employee, task and hours are all filled.
        QVERIFY(!button("cmdPJob")->isEnabled());
        QVERIFY(!combo("dbcTask")->isEnabled());
        // The task box depends on a chosen project.
        QVERIFY(combo("dbcTask")->count() == 0); // no project chosen, no task offered
        QVERIFY(control<QLabel>("lblClnt")->isHidden());
        QCOMPARE(picker()->date(), QDate::currentDate());
        QCOMPARE(edit("txtMatNum")->text(), QStringLiteral("1"));
        // Old barn is completed and left out; the rest are sorted by name.
        QCOMPARE(items(combo("dbcPJob")), QStringList({"Garage", "Kitchen"})); // open projects by name
        // Cy is listed even though he has no rate.
        QCOMPARE(items(combo("dbcPEmp")), QStringList({"Ann", "Bob", "Cy"}));

        // The materials start from the assigned list; its Add waits for a choice.
        QVERIFY(combo("dbcJobMat")->isVisible());
        QVERIFY(button("cmdAddJobMat")->isVisible());
        QVERIFY(!button("cmdAddJobMat")->isEnabled());
        QVERIFY(!button("cmdRemove")->isEnabled());
        // These belong to other modes of the form and must not show in entry mode.
        for (const char *hidden : {"dbcMat", "cmdAddMat", "cmdEJmat", "cmdEmat", "chkEmat", "dbcPJobE", "lblClntE",
                                   "dbcPEmpE", "dbcJTask", "ckbJPE", "cmdSave", "cmdClose"})
            QVERIFY2(!m_window->findChild<QWidget *>(QLatin1String(hidden))->isVisible(), hidden);
        for (const char *shown : {"cmdPro", "cmdJobLog", "cmdJCls", "cmdNewPro", "cmdNewEmp", "chkMat"})
            QVERIFY2(m_window->findChild<QWidget *>(QLatin1String(shown))->isVisible(), shown);

        // The grid of materials used starts empty, with these four captions in this order.
        auto *grid = control<QTableView>("dbgMats");
        QStringList captions;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            captions << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(captions, QStringList({"Part No.", "No. Used", "Description", "Date"}));
        QCOMPARE(grid->model()->rowCount(), 0);
    }

    void logEntryAndItsToolButtonShowTheOneWindowInsideTheMainWindow()
    {
        ll::mdiMain main;
        // load must succeed before the menu can open the entry window.
        QVERIFY(main.load());
        main.show();
        // The menu opens the entry window inside the main window's MDI area as its only
        // sub-window.
        main.mnuLogEnt->trigger();
        m_window = ll::WindowRegistry::instance().find<frmLEntry>();
        QVERIFY(m_window);
        QVERIFY(m_window->isVisible());
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(main.mdiArea()->subWindowList().first()->widget(), m_window.data());
        type("txtNote", QStringLiteral("Half typed"));
        // The tool button must bring the same window forward: still one sub-window, and the
        // half-typed note still there.
        QTest::mouseClick(main.fbtnEntry, Qt::LeftButton);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(edit("txtNote")->text(), QStringLiteral("Half typed"));
        // Closed and deleted here while main still exists, since cleanup's closeAll runs only
        // after main has left scope.
        ll::WindowRegistry::instance().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aMissingDatabaseIsToldAndTheWindowStaysOpenEmpty()
    {
        // Points the settings at a file that does not exist under the temporary folder.
        ll::settings::setDatabaseLocation(db().folder() + QStringLiteral("/gone/Tallybook.mdb"));
        QVERIFY(open());
        // Exactly one message, and no other error follows it.
        QCOMPARE(m_dialogs->titles(), QStringList({" Unable to find Database File"}));
        QVERIFY(windowIsOpen());
        QCOMPARE(combo("dbcPJob")->count(), 0);
        // The empty window still takes typing, and its Close button still closes it.
        typeInCombo("dbcPJob", QStringLiteral("Kitchen"));
        click("cmdJCls");
        QVERIFY(!windowIsOpen());
    }

    void anEmptyListTellsThereIsNothingToChooseYet_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("emptied");
        // Completing every project empties the project list; deleting every employee empties the
        // employee list.
        QTest::newRow("projects") << "dbcPJob" << "UPDATE Job SET Job_Complete = -1";
        QTest::newRow("employees") << "dbcPEmp" << "DELETE FROM Employee";
    }
    void anEmptyListTellsThereIsNothingToChooseYet()
    {
        QFETCH(QString, box);
        QFETCH(QString, emptied);
        QVERIFY(open());
        // The first read finds rows, so nothing is told.
        openList(combo(qPrintable(box)));
        QVERIFY(m_dialogs->messages.isEmpty());
        db().db().execute(emptied);
        // Opening the list again reads the emptied table, and the window shows one information
        // message.
        openList(combo(qPrintable(box)));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().title, QStringLiteral("No data exists for this selection."));
        QCOMPARE(m_dialogs->lastMessage().text,
                 QStringLiteral("No Data exists for this option, please enter data for this selection. "
                                "Click on the New button to do this."));
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Information);
        QCOMPARE(combo(qPrintable(box))->count(), 0);
    }

    // --- Project, employee and task -------------------------------------------------------

    void changingTheProjectTextResetsTheDateToToday()
    {
        // Picking a project shows its client and puts its Job_ID in txtProj.
        QVERIFY(open());
        choose("dbcPJob", QStringLiteral("Kitchen"));
        QVERIFY(control<QLabel>("lblClnt")->isVisible());
        QCOMPARE(control<QLabel>("lblClnt")->text(), QStringLiteral("Acme"));
        QCOMPARE(edit("txtProj")->text(), QString::number(m_kitchen));
        // A date set by hand is dropped whenever the project text changes.
        picker()->setDate(QDate(2005, 3, 7));
        choose("dbcPJob", QStringLiteral("Garage"));
        QCOMPARE(picker()->date(), QDate::currentDate());
        QCOMPARE(control<QLabel>("lblClnt")->text(), QStringLiteral("Builders Ltd"));
        picker()->setDate(QDate(2005, 3, 7));
        // Typing a partial name changes the text too, and it resets the date just as a pick does.
        typeInCombo("dbcPJob", QStringLiteral("Gar"));
        QCOMPARE(picker()->date(), QDate::currentDate());
        // A text that names no project shows no client and no number.
        QCOMPARE(control<QLabel>("lblClnt")->text(), QString());
        QCOMPARE(edit("txtProj")->text(), QString());
    }

    void addStaysDisabledUntilProjectEmployeeTaskAndHoursAreAllFilled_data()
    {
        // An empty row clears nothing, so Add must be enabled. Every other row empties one field
        // afterwards.
        QTest::addColumn<QString>("leftEmpty");
        QTest::newRow("nothing") << QString();
        QTest::newRow("project") << "dbcPJob";
        QTest::newRow("employee") << "dbcPEmp";
        QTest::newRow("task") << "dbcTask";
        QTest::newRow("hours") << "txtPJHrs";
    }
    void addStaysDisabledUntilProjectEmployeeTaskAndHoursAreAllFilled()
    {
        QFETCH(QString, leftEmpty);
        QVERIFY(open());
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Ann"), QStringLiteral("Frame"), QStringLiteral("2"));
        QVERIFY(button("cmdPJob")->isEnabled());
        QVERIFY(combo("dbcTask")->isEnabled());
        // Hours are cleared in the edit, the employee by clearing the pick, and the project or
        // task by clearing the combo's text.
        if (leftEmpty == QLatin1String("txtPJHrs"))
            edit("txtPJHrs")->clear();
        else if (leftEmpty == QLatin1String("dbcPEmp"))
            combo("dbcPEmp")->setCurrentIndex(-1);
        else if (!leftEmpty.isEmpty())
            combo(qPrintable(leftEmpty))->lineEdit()->clear();
        QCOMPARE(button("cmdPJob")->isEnabled(), leftEmpty.isEmpty());
        // The task box needs the project and the employee only.
        const bool taskUsable = leftEmpty != QLatin1String("dbcPJob") && leftEmpty != QLatin1String("dbcPEmp");
        QCOMPARE(combo("dbcTask")->isEnabled(), taskUsable);
    }

    void theTaskListOffersOnlyTheProjectsOpenTasksInStepOrder()
    {
        QVERIFY(open());
        choose("dbcPEmp", QStringLiteral("Ann"));
        choose("dbcPJob", QStringLiteral("Kitchen"));
        // Sorted by step, not by insertion: steps 1, 2, 9, 10. Demolish is completed and left out.
        QCOMPARE(items(combo("dbcTask")), QStringList({"Frame", "Paint walls", "Fit", "Tidy"}));
        choose("dbcPJob", QStringLiteral("Garage"));
        // Only Garage's own open task.
        QCOMPARE(items(combo("dbcTask")), QStringList({"Roof"}));

        // A task reported leaves the list for good; so does one another user reports.
        choose("dbcPJob", QStringLiteral("Kitchen"));
        choose("dbcTask", QStringLiteral("Frame"));
        type("txtPJHrs", QStringLiteral("1"));
        // Adding the entry completes Frame, so Frame is left out when the list is read again.
        click("cmdPJob");
        // Another connection marks Fit with 1, not -1. The list treats any nonzero value as
        // completed.
        db().db().execute(QStringLiteral("UPDATE Job_Task SET Task_Completed = 1 WHERE Task = ?"), {QStringLiteral("Fit")});
        // Picking the project again reads the task list from the table.
        choose("dbcPJob", QStringLiteral("Kitchen"));
        QCOMPARE(items(combo("dbcTask")), QStringList({"Paint walls", "Tidy"}));
    }

    void anEntryIsWrittenAndItsTaskCompleted_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::newRow("project completed") << true;
        QTest::newRow("project goes on") << false;
    }
    void anEntryIsWrittenAndItsTaskCompleted()
    {
        QFETCH(bool, ticked);
        QVERIFY(open());
        // 2.5 h at Ann's rate of 40.
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Ann"), QStringLiteral("Paint walls"), QStringLiteral("2.5"));
        picker()->setDate(QDate(2024, 5, 6));
        type("txtNote", QStringLiteral("Two coats"));
        // The tick completes the whole project as well as the task.
        control<QCheckBox>("ckbJP")->setChecked(ticked);
        click("cmdPJob");
        // A good save shows no message and leaves the window open for the next entry.
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY(windowIsOpen());

        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log"), qint64(1));
        const QString entry = QStringLiteral("SELECT %1 FROM Job_Log");
        // The entry keeps the project's id, name and client, the employee, and the task text.
        QCOMPARE(value(entry.arg("Job_ID")).toLongLong(), m_kitchen);
        QCOMPARE(value(entry.arg("Job")).toString(), QStringLiteral("Kitchen"));
        QCOMPARE(value(entry.arg("Client")).toString(), QStringLiteral("Acme"));
        QCOMPARE(value(entry.arg("Employee")).toString(), QStringLiteral("Ann"));
        QCOMPARE(value(entry.arg("Task")).toString(), QStringLiteral("Paint walls"));
        QCOMPARE(value(entry.arg("S_Date")).toDate(), QDate(2024, 5, 6));
        QCOMPARE(value(entry.arg("Hours")).toDouble(), 2.5);
        QCOMPARE(units(entry.arg("Est_JobCost")), qint64(1000000)); // 2.5 h at 40: 100
        QCOMPARE(value(entry.arg("Notes")).toString(), QStringLiteral("Two coats"));
        // The completion date is the entry's date when ticked, and null otherwise.
        QCOMPARE(value(entry.arg("Job_Completed")).toDate(), ticked ? QDate(2024, 5, 6) : QDate());
        // Job_Log's own completed flag follows the tick: -1 when ticked, 0 when not.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log WHERE Job_Complete = -1"), qint64(ticked ? 1 : 0));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log WHERE Job_Complete = 0"), qint64(ticked ? 0 : 1));

        // The task itself is always marked completed, as -1, whatever the tick.
        QCOMPARE(count("SELECT Task_Completed FROM Job_Task WHERE Task = ?", {QStringLiteral("Paint walls")}), qint64(-1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Task_Completed <> 0"), qint64(2)); // with Demolish
        // Only the chosen project is marked, and only when ticked. Garage stays open.
        QCOMPARE(count("SELECT Job_Complete FROM Job WHERE Job_ID = ?", {m_kitchen}), qint64(ticked ? -1 : 0));
        QCOMPARE(count("SELECT Job_Complete FROM Job WHERE Job_ID = ?", {m_garage}), qint64(0));
        // A project just completed is no longer offered.
        QCOMPARE(items(combo("dbcPJob")).contains(QStringLiteral("Kitchen")), !ticked);
    }

    void theCostIsTheHoursTimesTheEmployeesRate_data()
    {
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<qint64>("costUnits");
        QTest::addColumn<QString>("shown");
        // 2.5 × 40 = 100, or 1000000 units.
        QTest::newRow("2.5 h at 40") << "Ann" << "2.5" << qint64(1000000) << "$100.00";
        // 0.25 × 10.70 = 2.675, kept exactly as 26750 units and shown rounded to $2.68.
        QTest::newRow("0.25 h at 10.70") << "Bob" << "0.25" << qint64(26750) << "$2.68";
    }
    void theCostIsTheHoursTimesTheEmployeesRate()
    {
        QFETCH(QString, employee);
        QFETCH(QString, hours);
        QFETCH(qint64, costUnits);
        QFETCH(QString, shown);
        QVERIFY(open());
        fillEntry(QStringLiteral("Garage"), employee, QStringLiteral("Roof"), hours);
        click("cmdPJob");
        QVERIFY(m_dialogs->messages.isEmpty());
        const QVariant cost = value("SELECT Est_JobCost FROM Job_Log");
        QCOMPARE(cost.value<ll::Money>().units(), costUnits);
        // Both ways of formatting must give the same text.
        QCOMPARE(ll::formatValue(cost, ll::Kind::Currency, ll::Format::Currency), shown);
        QCOMPARE(cost.value<ll::Money>().toCurrencyText(), shown);
    }

    void afterASaveTheEmployeeStaysAndTheRestStartsAgain()
    {
        QVERIFY(open());
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Bob"), QStringLiteral("Frame"), QStringLiteral("3"));
        type("txtNote", QStringLiteral("Note"));
        control<QCheckBox>("ckbJP")->setChecked(true);
        // A master Bolts row is added, so the grid has a row to clear after the save.
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("2"), true);
        picker()->setDate(QDate(2005, 3, 7));
        QCOMPARE(control<QTableView>("dbgMats")->model()->rowCount(), 1);
        // Picked without being added, to check that the save clears the material box too.
        choose("dbcMat", QStringLiteral("Paint"));
        click("cmdPJob");
        QVERIFY(m_dialogs->messages.isEmpty());

        // The employee and his rate are kept for the next entry. The rate shows as 10.7, as the
        // number is written.
        QCOMPARE(combo("dbcPEmp")->currentText(), QStringLiteral("Bob"));
        QCOMPARE(edit("txtEmpRate")->text(), QStringLiteral("10.7"));
        QCOMPARE(picker()->date(), QDate::currentDate());
        QCOMPARE(combo("dbcPJob")->currentText(), QString());
        QCOMPARE(combo("dbcTask")->currentText(), QString());
        // With no project the task list is emptied as well as its text.
        QCOMPARE(combo("dbcTask")->count(), 0);
        QCOMPARE(edit("txtPJHrs")->text(), QString());
        QCOMPARE(edit("txtNote")->text(), QString());
        QVERIFY(!control<QCheckBox>("ckbJP")->isChecked());
        QCOMPARE(control<QLabel>("lblClnt")->text(), QString());
        QCOMPARE(edit("txtProj")->text(), QString());
        QCOMPARE(combo("dbcMat")->currentText(), QString());
        QCOMPARE(edit("txtMatNum")->text(), QStringLiteral("1"));
        // The saved rows are attached to the entry, and the grid no longer shows them.
        QCOMPARE(control<QTableView>("dbgMats")->model()->rowCount(), 0);
        QVERIFY(!button("cmdPJob")->isEnabled());
        QVERIFY(!combo("dbcTask")->isEnabled());
        QVERIFY(!button("cmdRemove")->isEnabled());
    }

    void typedTextThatNamesNoListedProjectOrTaskIsRefused_data()
    {
        QTest::addColumn<QString>("project"); // typed after choosing Kitchen
        // When this is empty, the task chosen for Kitchen (Frame) stays in the box.
        QTest::addColumn<QString>("task");    // typed after choosing Frame; empty keeps it
        QTest::addColumn<QString>("named");   // what the message names
        // Each row leaves one name that matches no open item: a partial project, the completed Old
        // barn, an unknown task, the completed Demolish, or Frame under Garage, which has only
        // Roof.
        QTest::newRow("a project not in the list") << "Kitch" << "" << "Kitch";
        QTest::newRow("a completed project") << "Old barn" << "" << "Old barn";
        QTest::newRow("a task not in the list") << "Kitchen" << "Frame it" << "Frame it";
        QTest::newRow("a completed task") << "Kitchen" << "Demolish" << "Demolish";
        QTest::newRow("a task of the project chosen before") << "Garage" << "" << "Frame";
    }
    void typedTextThatNamesNoListedProjectOrTaskIsRefused()
    {
        QFETCH(QString, project);
        QFETCH(QString, task);
        QFETCH(QString, named);
        QVERIFY(open());
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Ann"), QStringLiteral("Frame"), QStringLiteral("2"));
        // One pending row is added, so the test can check that a refused Add keeps it.
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"));
        typeInCombo("dbcPJob", project);
        if (!task.isEmpty())
            typeInCombo("dbcTask", task);
        // Add is enabled because every field has text; the names are checked only when it is
        // clicked.
        QVERIFY(button("cmdPJob")->isEnabled());
        click("cmdPJob");
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Critical);
        QCOMPARE(m_dialogs->lastMessage().title, kTitle);
        // The message quotes the name that failed, in double quotes.
        QVERIFY2(m_dialogs->lastMessage().text.contains(QLatin1Char('"') + named + QLatin1Char('"')),
                 qPrintable(m_dialogs->lastMessage().text));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log"), qint64(0));
        // Only Demolish, as seeded: Frame was not completed.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Task_Completed <> 0"), qint64(1));
        QCOMPARE(pendingOf(m_window), qint64(1));
        // The typed text and the hours stay for the user to correct.
        QCOMPARE(combo("dbcPJob")->currentText(), project);
        QCOMPARE(edit("txtPJHrs")->text(), QStringLiteral("2"));
    }

    void projectsOfTheSameNameAreToldApartByThePick()
    {
        // A second open project named Kitchen, for a client that sorts after Acme.
        const qint64 second = addProject(QStringLiteral("Kitchen"), QStringLiteral("Zenith"));
        addTask(second, 1, QStringLiteral("Plumb"));
        QVERIFY(open());
        auto *projects = combo("dbcPJob");
        openList(projects);
        // Both Kitchens are listed. Which one sorts first is not fixed, so the test reads the
        // client of the one at index 2.
        QCOMPARE(items(projects), QStringList({"Garage", "Kitchen", "Kitchen"}));
        projects->setCurrentIndex(2);
        const QString client = control<QLabel>("lblClnt")->text();
        const qint64 picked = edit("txtProj")->text().toLongLong();
        QCOMPARE(picked, client == QLatin1String("Zenith") ? second : m_kitchen);
        projects->setCurrentIndex(1);
        // The other Kitchen has a different id, so the pick, not the name, chooses the project.
        QVERIFY(edit("txtProj")->text().toLongLong() != picked);
        projects->setCurrentIndex(2);
        choose("dbcPEmp", QStringLiteral("Ann"));
        // The task must belong to the project that was picked: Plumb for the new Kitchen, Frame
        // for the first.
        choose("dbcTask", picked == second ? QStringLiteral("Plumb") : QStringLiteral("Frame"));
        type("txtPJHrs", QStringLiteral("1"));
        click("cmdPJob");
        QCOMPARE(count("SELECT Job_ID FROM Job_Log"), picked);
        QCOMPARE(value("SELECT Client FROM Job_Log").toString(), client);
    }

    void namesTypedInAnotherCaseAreTheListedOnes()
    {
        QVERIFY(open());
        choose("dbcPEmp", QStringLiteral("Ann"));
        // Typing picks no item, so the task list is read by opening it, as a click on the box
        // would.
        typeInCombo("dbcPJob", QStringLiteral("kITCHEN"));
        openList(combo("dbcTask"));
        typeInCombo("dbcTask", QStringLiteral("paint WALLS"));
        type("txtPJHrs", QStringLiteral("1"));
        click("cmdPJob");
        QVERIFY(m_dialogs->messages.isEmpty());
        // The typed text is matched without regard to case, and the entry stores the listed
        // spelling.
        QCOMPARE(count("SELECT Job_ID FROM Job_Log"), m_kitchen);
        QCOMPARE(value("SELECT Job FROM Job_Log").toString(), QStringLiteral("Kitchen"));
        QCOMPARE(value("SELECT Task FROM Job_Log").toString(), QStringLiteral("Paint walls"));
        QCOMPARE(count("SELECT Task_Completed FROM Job_Task WHERE Task = 'Paint walls'"), qint64(-1));
    }

    void anAddWhosePendingMaterialsWereTakenAwayIsRefusedAndWritesNothing_data()
    {
        QTest::addColumn<QString>("taken");
        // Pending numbers are negative, so this removes every draft row. The second row removes
        // only the master Bolts row.
        QTest::newRow("all of them") << "Task_ID < 0";
        QTest::newRow("one of them") << "MaterialCode = 'B-1'";
    }
    void anAddWhosePendingMaterialsWereTakenAwayIsRefusedAndWritesNothing()
    {
        QFETCH(QString, taken);
        QVERIFY(open());
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Ann"), QStringLiteral("Frame"), QStringLiteral("2"));
        // One assigned row and one master row are left pending.
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"));
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("4"), true);
        // Another user's program deletes draft rows meanwhile.
        auto other = db().openAnother();
        other->execute(QStringLiteral("DELETE FROM Job_Log_Mat WHERE ") + taken);
        // Read after the delete, to check that the refused Add changes it no further.
        const qint64 left = pendingOf(m_window);

        click("cmdPJob");
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Critical);
        QCOMPARE(m_dialogs->lastMessage().text,
                 QStringLiteral("The record has been changed or deleted by another user."));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log"), qint64(0));
        // Frame stays open, so the task is not completed without its entry.
        QCOMPARE(count("SELECT Task_Completed FROM Job_Task WHERE Task = 'Frame'"), qint64(0));
        QCOMPARE(pendingOf(m_window), left);
        QCOMPARE(combo("dbcPJob")->currentText(), QStringLiteral("Kitchen"));
        QCOMPARE(edit("txtPJHrs")->text(), QStringLiteral("2"));
    }

    void anEntryAddedWhoseListsCannotBeReadAgainSaysItWasSaved()
    {
        QVERIFY(open());
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Ann"), QStringLiteral("Frame"), QStringLiteral("2"));
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"));
        // While the column is renamed, the lists cannot be read back after the save.
        renameColumn(QStringLiteral("Job"), QStringLiteral("Job_Desc"), QStringLiteral("Job_Name"));
        click("cmdPJob");
        // Renamed back before the checks, which read the tables with their usual names.
        renameColumn(QStringLiteral("Job"), QStringLiteral("Job_Name"), QStringLiteral("Job_Desc"));

        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log"), qint64(1));
        // The saved entry's Task_ID now carries the one pending material.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {count("SELECT Task_ID FROM Job_Log")}),
                 qint64(1));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().title, kTitle);
        const QString told = m_dialogs->lastMessage().text;
        // Only the start of the text is fixed; it is followed by the reason the read failed.
        QVERIFY2(told.startsWith(QStringLiteral("The entry was saved, but the list could not be refreshed")),
                 qPrintable(told));
        // Ready for the next entry: nothing invites entering the saved one again.
        QCOMPARE(combo("dbcPJob")->currentText(), QString());
        QCOMPARE(edit("txtPJHrs")->text(), QString());
    }

    void anEmployeeWithoutARateIsRefusedByName()
    {
        QVERIFY(open());
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Cy"), QStringLiteral("Frame"), QStringLiteral("2"));
        // No rate is shown, since Cy has none.
        QCOMPARE(edit("txtEmpRate")->text(), QString());
        click("cmdPJob");
        QCOMPARE(m_dialogs->messages.size(), 1);
        // The message names the employee and tells where to set his rate.
        QVERIFY(m_dialogs->lastMessage().text.contains(QStringLiteral("hourly rate of Cy")));
        QVERIFY(m_dialogs->lastMessage().text.contains(QStringLiteral("Employees")));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log"), qint64(0));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Task_Completed <> 0"), qint64(1));

        // Once the rate is set and the employee picked again, the same entry is saved.
        db().db().execute(QStringLiteral("UPDATE Employee SET Emp_Rate = ? WHERE Emp_Name = ?"),
                          {QVariant(20.0), QStringLiteral("Cy")});
        // Picking Cy again reads the new rate: 2 h × 20 = 40, or 400000 units.
        choose("dbcPEmp", QStringLiteral("Cy"));
        click("cmdPJob");
        QCOMPARE(units("SELECT Est_JobCost FROM Job_Log"), qint64(400000));
    }

    // --- Saving: failures -----------------------------------------------------------------

    void hoursThatAreNotANumberKeepTheEntryAndItsMaterials()
    {
        QVERIFY(open());
        // Hours that do not parse. Add is still enabled, because only emptiness disables it.
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Ann"), QStringLiteral("Frame"), QStringLiteral("abc"));
        addMaterial(QStringLiteral("Paint"), QStringLiteral("2"));
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("1"), true);
        click("cmdPJob");
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().text, kInvalidText);
        QCOMPARE(m_dialogs->lastMessage().title, kInvalidTitle);
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Information);
        QVERIFY(windowIsOpen());
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log"), qint64(0));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Task_Completed <> 0"), qint64(1));
        // Both pending rows survive the refusal.
        QCOMPARE(pendingOf(m_window), qint64(2));
        QCOMPARE(combo("dbcPJob")->currentText(), QStringLiteral("Kitchen"));
        QCOMPARE(combo("dbcTask")->currentText(), QStringLiteral("Frame"));
        QCOMPARE(control<QTableView>("dbgMats")->model()->rowCount(), 2);

        // 1.5 × 40 = 60, or 600000 units.
        type("txtPJHrs", QStringLiteral("1.5"));
        click("cmdPJob");
        // Still the one earlier message, so the good save showed none.
        QCOMPARE(m_dialogs->messages.size(), 1);
        const qint64 entry = count("SELECT Task_ID FROM Job_Log");
        QVERIFY(entry > 0);
        QCOMPARE(units("SELECT Est_JobCost FROM Job_Log"), qint64(600000));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {entry}), qint64(2));
        // Both rows now belong to the entry, and none remain pending.
        QCOMPARE(pendingOf(m_window), qint64(0));
    }

    void aSaveThatFailsPartWayWritesNothing_data()
    {
        QTest::addColumn<QString>("refusedTable"); // its updates of refusedColumn fail
        QTest::addColumn<QString>("refusedColumn");
        QTest::addColumn<QString>("otherUser"); // or another user's statement runs first
        QTest::addColumn<bool>("ticked");
        // The task is marked completed last: its failure must undo the entry, the attached
        // materials and the completed project.
        QTest::newRow("marking the task fails") << "Job_Task" << "Task_Completed" << QString() << true;
        QTest::newRow("attaching the materials fails") << "Job_Log_Mat" << "Task_ID" << QString() << true;
        QTest::newRow("another user reported the task meanwhile")
            << QString() << QString() << "UPDATE Job_Task SET Task_Completed = True WHERE Task = 'Frame'" << false;
        QTest::newRow("another user deleted the project meanwhile")
            << QString() << QString() << "DELETE FROM Job WHERE Job_Desc = 'Kitchen'" << true;
    }
    void aSaveThatFailsPartWayWritesNothing()
    {
        QFETCH(QString, refusedTable);
        QFETCH(QString, refusedColumn);
        QFETCH(QString, otherUser);
        QFETCH(bool, ticked);
        QVERIFY(open());
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Ann"), QStringLiteral("Frame"), QStringLiteral("2"));
        control<QCheckBox>("ckbJP")->setChecked(ticked);
        addMaterial(QStringLiteral("Paint"), QStringLiteral("2"));
        // refuseUpdates blocks updates of one column of one table; the other rows run the other
        // user's statement on this connection first.
        if (otherUser.isEmpty())
            db().refuseUpdates(refusedTable, refusedColumn);
        else
            db().db().execute(otherUser);
        // Counted after the other user's statement, so a Frame marked by someone else is part of
        // the baseline.
        const qint64 completedBefore = count("SELECT COUNT(*) AS N FROM Job_Task WHERE Task_Completed <> 0");
        click("cmdPJob");
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Critical);
        QVERIFY(windowIsOpen());
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log"), qint64(0));
        QCOMPARE(pendingOf(m_window), qint64(1));
        // Nothing the failed save did survives: no entry, no task completed, the material still
        // pending, and only the seeded completed project.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Task_Completed <> 0"), completedBefore);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job WHERE Job_Complete <> 0"), qint64(1)); // the barn only
        QCOMPARE(combo("dbcPJob")->currentText(), QStringLiteral("Kitchen"));
        QCOMPARE(edit("txtPJHrs")->text(), QStringLiteral("2"));
        // The form keeps the whole entry, tick included, so it can be added again unchanged.
        QCOMPARE(control<QCheckBox>("ckbJP")->isChecked(), ticked);

        // Only a refusal can be lifted; the other users' changes stay in place, so those rows stop
        // here.
        if (otherUser.isEmpty()) {
            // Once the obstacle is gone the same entry saves, with its material.
            db().removeObstacle(refusedTable);
            click("cmdPJob");
            // A successful retry adds no message to the one from the failure.
            QCOMPARE(m_dialogs->messages.size(), 1);
            QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log"), qint64(1));
            QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?",
                           {count("SELECT Task_ID FROM Job_Log")}),
                     qint64(1));
        }
    }

    // --- Materials used -------------------------------------------------------------------

    void aMasterMaterialIsPricedAtItsSalePriceAndAnAssignedOneAtTheCardsPrice()
    {
        QVERIFY(open());
        choose("dbcPJob", QStringLiteral("Kitchen"));
        // A master row and an assigned row of the same material, 3 of each.
        addMaterial(QStringLiteral("Paint"), QStringLiteral("3"), true);
        addMaterial(QStringLiteral("Paint"), QStringLiteral("3"));
        QVERIFY(m_dialogs->messages.isEmpty());
        // Later price changes do not reach rows already logged.
        db().db().execute(QStringLiteral("UPDATE Materials SET Unit_Sale_Price = ?"), {QVariant(99.0)});
        db().db().execute(QStringLiteral("UPDATE Job_Materials SET UnitCost = ?"), {QVariant(99.0)});

        const QString row = QStringLiteral("SELECT %1 FROM Job_Log_Mat WHERE MaterialCode = ?");
        const QString master = QStringLiteral("P-2");
        const QString assigned = QStringLiteral("P-2K");
        // Master: sale price 12.50 → 125000 units, × 3 = 375000. Assigned: the card's 11.25 →
        // 112500 units, × 3 = 337500.
        QCOMPARE(units(row.arg("UnitCost"), {master}), qint64(125000));
        QCOMPARE(units(row.arg("SubCost"), {master}), qint64(375000));
        QCOMPARE(units(row.arg("UnitCost"), {assigned}), qint64(112500));
        QCOMPARE(units(row.arg("SubCost"), {assigned}), qint64(337500));
        for (const QString &code : {master, assigned}) {
            QCOMPARE(value(row.arg("MaterialDesc"), {code}).toString(), QStringLiteral("Paint"));
            QCOMPARE(value(row.arg("Number"), {code}).toDouble(), 3.0);
            QCOMPARE(value(row.arg("Job_ID"), {code}).toLongLong(), m_kitchen);
            // A pending row carries the project and the window's provisional number as its
            // Task_ID, and the picker's date, which is today.
            QCOMPARE(value(row.arg("Task_ID"), {code}).toLongLong(), m_window->provisionalNumber());
            QCOMPARE(value(row.arg("DateUsed"), {code}).toDate(), QDate::currentDate());
        }
        // Provisional numbers are negative.
        QVERIFY(m_window->provisionalNumber() < 0);
    }

    void theMaterialsListShowsTheDayNewestFirstInEveryLocale_data()
    {
        QTest::addColumn<QString>("locale");
        // The same checks run under three default locales, which order and format dates
        // differently.
        for (const char *locale : {"en_US", "en_GB", "de_DE"})
            QTest::newRow(locale) << QString::fromLatin1(locale);
    }
    void theMaterialsListShowsTheDayNewestFirstInEveryLocale()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const QDate day(2005, 3, 7);
        // Saved rows of other entries: one of the same project and day, one of 3 July, and one of
        // Garage on the same day.
        addUsed(db().db(), m_kitchen, 77, QStringLiteral("SAVED"), day);               // an earlier entry's
        addUsed(db().db(), m_kitchen, 78, QStringLiteral("JULY"), QDate(2005, 7, 3)); // 7/3 read the other way
        addUsed(db().db(), m_garage, 79, QStringLiteral("GARAGE"), day);
        QVERIFY(open());
        choose("dbcPJob", QStringLiteral("Kitchen"));
        picker()->setDate(day);
        addMaterial(QStringLiteral("Paint"), QStringLiteral("2"));
        // The date in the grid's query is written month-day-year, whatever the locale, so 7 March
        // is never read as 3 July.
        QVERIFY(m_window->dtaLogMat->query().contains(QStringLiteral("DateUsed = #3-7-2005#")));
        // Newest first: the pending P-2K above the saved row. The July row and the Garage row are
        // left out.
        QCOMPARE(ll::test::gridColumn(m_window, QStringLiteral("dbgMats"), 0), QStringList({"P-2K", "SAVED"}));
        QCOMPARE(ll::test::gridColumn(m_window, QStringLiteral("dbgMats"), 1), QStringList({"2", "1"}));
        // The date column follows the current locale's short date.
        QCOMPARE(ll::test::gridColumn(m_window, QStringLiteral("dbgMats"), 3),
                 QStringList({ll::shortDateText(day), ll::shortDateText(day)}));
        QCOMPARE(value("SELECT DateUsed FROM Job_Log_Mat WHERE MaterialCode = ?", {QStringLiteral("P-2K")}).toDate(), day);
    }

    void rowsAddedUnderAnEarlierDateDropOutOfTheListButAreStillAttached()
    {
        QVERIFY(open());
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Ann"), QStringLiteral("Frame"), QStringLiteral("1"));
        // Each row takes the picker's date at the time it is added.
        picker()->setDate(QDate(2024, 1, 10));
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"));
        picker()->setDate(QDate(2024, 1, 11));
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("4"), true);
        // The grid shows only the rows of the picker's current day, so the Paint of the 10th drops
        // out.
        QCOMPARE(ll::test::gridColumn(m_window, QStringLiteral("dbgMats"), 2), QStringList({"Bolts"}));
        click("cmdPJob");
        QVERIFY(m_dialogs->messages.isEmpty());
        const qint64 entry = count("SELECT Task_ID FROM Job_Log");
        // Both rows are attached whatever their date, and no row is left unattached.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {entry}), qint64(2));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID <> ?", {entry}), qint64(0));
    }

    void rowsPendingForAnotherProjectWaitForAnEntryOfThatProject()
    {
        QVERIFY(open());
        choose("dbcPJob", QStringLiteral("Garage"));
        // An assigned Bolts row for Garage, added before any Garage entry.
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("1"));
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Ann"), QStringLiteral("Frame"), QStringLiteral("1"));
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"));
        click("cmdPJob");
        const qint64 kitchenEntry = count("SELECT Task_ID FROM Job_Log");
        // The Kitchen save attaches only the Kitchen row.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {kitchenEntry}), qint64(1));
        // The Garage row stays pending under the window's number.
        QCOMPARE(pendingOf(m_window), qint64(1));
        // An entry of Garage takes up the waiting row.
        fillEntry(QStringLiteral("Garage"), QStringLiteral("Ann"), QStringLiteral("Roof"), QStringLiteral("1"));
        click("cmdPJob");
        QCOMPARE(pendingOf(m_window), qint64(0));
        // The newest entry is the Garage one, and the row now carries its Task_ID and Garage's
        // Job_ID.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ? AND Job_ID = ?",
                       {count("SELECT MAX (Task_ID) AS M FROM Job_Log"), m_garage}),
                 qint64(1));
    }

    void afterAnAddTheNumberIsOneAndThatAddWaitsForAPick()
    {
        QVERIFY(open());
        choose("dbcPJob", QStringLiteral("Kitchen"));
        choose("dbcJobMat", QStringLiteral("Paint"));
        QVERIFY(button("cmdAddJobMat")->isEnabled());
        edit("txtMatNum")->clear();
        // An empty number disables Add even with a material picked.
        QVERIFY(!button("cmdAddJobMat")->isEnabled());
        type("txtMatNum", QStringLiteral("5"));
        QVERIFY(button("cmdAddJobMat")->isEnabled());
        click("cmdAddJobMat");
        // After an add, the number goes back to 1 and the material box is cleared.
        QCOMPARE(edit("txtMatNum")->text(), QStringLiteral("1"));
        QCOMPARE(combo("dbcJobMat")->currentText(), QString());
        QVERIFY(!button("cmdAddJobMat")->isEnabled());
        type("txtMatNum", QStringLiteral("2"));
        // A number alone does not enable Add; a material must be picked again.
        QVERIFY(!button("cmdAddJobMat")->isEnabled()); // no material picked
    }

    void theSourceToggleSwapsTheBoxAndItsAdd()
    {
        QVERIFY(open());
        choose("dbcPJob", QStringLiteral("Garage"));
        // The assigned box offers only the chosen project's materials.
        QCOMPARE(items(combo("dbcJobMat")), QStringList({"Bolts"}));
        auto *toggle = control<QCheckBox>("chkMat");
        toggle->setChecked(true);
        QVERIFY(!combo("dbcJobMat")->isVisible());
        QVERIFY(combo("dbcMat")->isVisible());
        QVERIFY(!button("cmdAddJobMat")->isVisible());
        QVERIFY(button("cmdAddMat")->isVisible());
        QVERIFY(!button("cmdAddMat")->isEnabled());
        QCOMPARE(control<QLabel>("Label3")->text(), QStringLiteral("Select from the Materials Master List"));
        // The master list is not sorted by name.
        QCOMPARE(items(combo("dbcMat")), QStringList({"Paint", "Bolts"})); // as the table returns them
        choose("dbcMat", QStringLiteral("Bolts"));
        QVERIFY(button("cmdAddMat")->isEnabled());

        toggle->setChecked(false);
        QVERIFY(combo("dbcJobMat")->isVisible());
        QVERIFY(!combo("dbcMat")->isVisible());
        QVERIFY(button("cmdAddJobMat")->isVisible());
        // The Add shown again waits for a new pick.
        QVERIFY(!button("cmdAddJobMat")->isEnabled());
        QVERIFY(!button("cmdAddMat")->isVisible());
        QCOMPARE(control<QLabel>("Label3")->text(), QStringLiteral("Select From Assigned Materials"));

        // A material left in the hidden box is no choice: the number typed decides for the
        // box that is shown.
        choose("dbcJobMat", QStringLiteral("Bolts"));
        toggle->setChecked(true);
        choose("dbcMat", QStringLiteral("Paint"));
        edit("txtMatNum")->clear();
        QVERIFY(!button("cmdAddMat")->isEnabled());
        type("txtMatNum", QStringLiteral("3"));
        QVERIFY(button("cmdAddMat")->isEnabled());
        // The hidden box's Bolts does not enable its hidden Add; only the shown box's Add counts.
        QVERIFY(!button("cmdAddJobMat")->isEnabled());
        click("cmdAddMat");
        // Only the shown box's material is written.
        QCOMPARE(value("SELECT MaterialDesc FROM Job_Log_Mat").toString(), QStringLiteral("Paint"));
    }

    void aNumberUsedThatIsNotANumberWritesNoRow_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("letters") << "abc";
        // Letters, and a number too large to be any amount; both must be refused.
        QTest::newRow("beyond any amount") << "1e300";
    }
    void aNumberUsedThatIsNotANumberWritesNoRow()
    {
        QFETCH(QString, number);
        QVERIFY(open());
        choose("dbcPJob", QStringLiteral("Kitchen"));
        addMaterial(QStringLiteral("Paint"), number, true);
        // One message only, with the invalid-data title.
        QCOMPARE(m_dialogs->titles(), QStringList({kInvalidTitle}));
        QCOMPARE(m_dialogs->lastMessage().text, kInvalidText);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat"), qint64(0));
        // The user's input stays for correcting, and so does the picked material.
        QCOMPARE(edit("txtMatNum")->text(), number);
        QCOMPARE(combo("dbcMat")->currentText(), QStringLiteral("Paint"));
    }

    void aMaterialNeedsAProjectFirst()
    {
        QVERIFY(open());
        // The typed text names no project, so a material has nothing to belong to.
        typeInCombo("dbcPJob", QStringLiteral("Nowhere"));
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"), true);
        // A critical message, and no row is written.
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Critical);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat"), qint64(0));
    }

    void removingAMaterialAsksFirst()
    {
        QVERIFY(open());
        choose("dbcPJob", QStringLiteral("Kitchen"));
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"));
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("2"), true);
        // Remove is enabled once the grid has rows.
        QVERIFY(button("cmdRemove")->isEnabled());
        ll::test::selectRow(m_window, QStringLiteral("dbgMats"), 1); // Paint, the older row

        // The queued answer No is given to the confirmation, so nothing is removed.
        m_dialogs->answers << QMessageBox::No;
        click("cmdRemove");
        const auto asked = m_dialogs->lastMessage();
        QCOMPARE(asked.text, QStringLiteral("Are you sure you want to remove this Material?"));
        QCOMPARE(asked.title, QStringLiteral("Delete Confirmation"));
        QCOMPARE(asked.icon, DialogService::Icon::Question);
        // A Yes/No question, with this text and title.
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat"), qint64(2));

        // With Yes, the selected Paint row is deleted from the table and the grid.
        m_dialogs->answers << QMessageBox::Yes;
        click("cmdRemove");
        QCOMPARE(ll::test::gridColumn(m_window, QStringLiteral("dbgMats"), 2), QStringList({"Bolts"}));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE MaterialDesc = ?", {QStringLiteral("Paint")}),
                 qint64(0));
        // A further Yes removes the last row, and Remove is disabled once the grid is empty.
        m_dialogs->answers << QMessageBox::Yes;
        click("cmdRemove");
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat"), qint64(0));
        QVERIFY(!button("cmdRemove")->isEnabled());
    }

    // --- Two windows, closing -------------------------------------------------------------

    void twoWindowsOnTwoConnectionsKeepTheirPendingMaterialsApart()
    {
        QVERIFY(open());
        auto other = openAnotherUsersWindow();
        const QDate day(2024, 2, 2);
        // Both windows pick Kitchen on the same day, so each could show the other's rows if they
        // were not kept apart.
        for (frmLEntry *w : {m_window.data(), other.get()}) {
            choose("dbcPJob", QStringLiteral("Kitchen"), w);
            picker(w)->setDate(day);
        }
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"));
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("5"), true, other.get());
        // Each window reserves its own provisional number.
        QVERIFY(m_window->provisionalNumber() != other->provisionalNumber());
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("2"), true);
        // Each grid shows only its own pending rows, newest first.
        QCOMPARE(ll::test::gridColumn(m_window, QStringLiteral("dbgMats"), 1), QStringList({"2", "1"}));
        QCOMPARE(ll::test::gridColumn(other.get(), QStringLiteral("dbgMats"), 1), QStringList({"5"}));

        // The first saves: only its own rows join its entry.
        fillEntry(QStringLiteral("Kitchen"), QStringLiteral("Ann"), QStringLiteral("Frame"), QStringLiteral("1"));
        click("cmdPJob");
        // The first window's save attaches its two pending rows; the other window's row stays
        // pending.
        const qint64 entry = count("SELECT Task_ID FROM Job_Log");
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {entry}), qint64(2));
        QCOMPARE(pendingOf(other.get()), qint64(1));

        // The second sees the saved rows of the day beside its own, never the first's pending.
        choose("dbcPJob", QStringLiteral("Kitchen"));
        picker()->setDate(day);
        // The first window starts new pending rows, 7 of Paint, which the second must not see.
        addMaterial(QStringLiteral("Paint"), QStringLiteral("7"));
        addMaterial(QStringLiteral("Paint"), QStringLiteral("3"), false, other.get());
        // Newest first: its own 3, the saved Bolts 2, its own earlier 5, and the saved Paint 1.
        // The first window's pending 7 is not shown.
        QCOMPARE(ll::test::gridColumn(other.get(), QStringLiteral("dbgMats"), 1), QStringList({"3", "2", "5", "1"}));

        // Closing the second deletes its pending rows only.
        other->close();
        // The saved rows stay attached.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {entry}), qint64(2));
        QCOMPARE(pendingOf(m_window), qint64(1));
        // The two saved rows and the first window's one pending row remain.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat"), qint64(3));
    }

    void closingTheWindowAnyWayDeletesItsPendingMaterialsOnly_data()
    {
        QTest::addColumn<QString>("how");
        // The window is closed three ways: by its Close button, by its MDI frame's close, and by
        // closing the whole program from the File menu.
        QTest::newRow("Close button") << "button";
        QTest::newRow("title bar") << "frame";
        QTest::newRow("Exit") << "exit";
    }
    void closingTheWindowAnyWayDeletesItsPendingMaterialsOnly()
    {
        QFETCH(QString, how);
        // A row with Task_ID 0 and a row under another reserved number; neither belongs to this
        // window, and both must survive its close.
        addUsed(db().db(), m_kitchen, 0, QStringLiteral("UNMARKED"), QDate::currentDate());
        addUsed(db().db(), m_kitchen, db().db().reserveProvisionalNumber(), QStringLiteral("ELSEWHERE"),
                QDate::currentDate());
        // Allocated on the heap, because Exit closes and deletes the main window during the test;
        // the guarded pointer tells whether it is still there.
        auto *main = new ll::mdiMain;
        main->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<ll::mdiMain> mainAlive(main);
        main->show();
        main->mnuLogEnt->trigger();
        m_window = ll::WindowRegistry::instance().find<frmLEntry>();
        QVERIFY(m_window);
        choose("dbcPJob", QStringLiteral("Kitchen"));
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"));
        QCOMPARE(pendingOf(m_window), qint64(1));
        // Kept so the deleted rows can be counted after the window is gone.
        const qint64 own = m_window->provisionalNumber();

        if (how == QLatin1String("button"))
            click("cmdJCls");
        else if (how == QLatin1String("frame"))
            ll::WindowRegistry::frameOf(m_window)->close();
        else
            main->mnuFileEx->trigger();
        QVERIFY(!windowIsOpen());
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {own}), qint64(0));
        // Only the two rows that were not this window's remain.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat"), qint64(2));
        // The main window is still open unless Exit closed it.
        if (mainAlive)
            main->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // --- Other windows --------------------------------------------------------------------

    void theViewButtonsBringTheirOpenWindowForward()
    {
        ll::mdiMain main;
        main.show();
        main.mnuLogEnt->trigger();
        m_window = ll::WindowRegistry::instance().find<frmLEntry>();
        QVERIFY(m_window);
        auto &registry = ll::WindowRegistry::instance();
        // Opens the project list inside the main window and makes it active.
        click("cmdPro");
        auto *projects = registry.find<ll::frmJobList>();
        QVERIFY(projects);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), projects);
        // The entry window is made active again, so the second click has something to bring
        // forward.
        registry.raise(m_window);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), m_window.data());
        // The same project list comes forward; no second one is opened.
        click("cmdPro");
        QCOMPARE(registry.find<ll::frmJobList>(), projects);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), projects);

        // The task log opens beside the main window, once, and the entry window stays.
        click("cmdJobLog");
        auto *log = registry.find<ll::frmJLog>();
        QVERIFY(log);
        QVERIFY(log->isWindow() && log->isVisible());
        click("cmdJobLog");
        QCOMPARE(registry.find<ll::frmJLog>(), log);
        // The entry window, the project list and the task log.
        QCOMPARE(registry.windows().size(), 3);
        QVERIFY(m_window->isVisible());
        // Closed and deleted while main is still in scope.
        registry.closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Creates the application object that the widgets need, then runs each private slot as a test,
// with init and cleanup around each one.
QTEST_MAIN(tst_frmLEntry)
#include "tst_frmlentry.moc"
