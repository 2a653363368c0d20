/*
 * Drives the reports window through its controls against a fresh temporary database for each test.
 * It checks which controls each report option shows and enables, how the name combos fill, reset
 * and re-read their lists, and what each run button hands to the report engine. Helpers insert
 * projects, tasks, materials and log rows straight into the database, before the window opens or
 * while it stays open, to act as other users. Widgets are found by object name and options are
 * chosen by clicking radio buttons, while a fake dialog service records every message so that
 * tests can require none appeared. Finished reports are inspected through the named report's
 * preview, orientation, rows and the parameters its data source received, and printouts are closed
 * after every test.
 */
#include "reports/frmReport.h"

#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Settings.h"
#include "projects/frmJobProg.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "support/ui/Printouts.h"
#include "ui/Controls.h"
#include "ui/WindowKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using ll::DataEnvironment;
using ll::frmReport;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// Every report's run button. All of them start hidden, and each option must show exactly one, the
// one named in its data row.
const QStringList kRunButtons = {"cmdProList", "cmdPTasks", "cmdProCard", "cmdIPT", "cmdIET", "cmdEmpR",
                                 "cmdClntR",   "cmdPro",    "cmdChrg",    "cmdPTNV", "cmdPENV"};
// Controls that hold a report's inputs: the list frame, the date range and its labels, the name
// combos with their captions, and cmdSEmp and cmdSClnt. Visibility is checked against this list,
// so a new input control that is left out here goes unchecked.
const QStringList kValueControls = {"Frame2",  "chbDate",   "Label2", "DTStart", "Label3",   "DTEnd",
                                    "lblPro",  "lblEmp",    "lblClnt", "dbcJLJob", "dbcTP",   "dbcTE",
                                    "dbcEmp",  "dbcJLClnt", "cmdSEmp", "cmdSClnt"};

// Returns the combo's item texts in list order. The edit text on show, such as a starting text, is
// not an item and is read with currentText instead; a combo can hold no items while still showing
// one.
QStringList items(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Collects one column of a row set as strings, top row first. A null set gives an empty list
// instead of a crash, so a missing child set fails any comparison against an expected non-empty
// list.
QStringList column(const ll::RowSet *set, const QString &name)
{
    QStringList values;
    for (int r = 0; set && r < set->rows.size(); ++r)
        values << set->value(r, name).toString();
    return values;
}

} // namespace

class tst_frmReport final : public QObject {
    Q_OBJECT

private:
    // Made fresh in init and reset in cleanup, after printouts close.
    std::unique_ptr<TempDatabase> m_db;
    // Records dialog titles and texts; most tests require that its messages stay empty.
    std::unique_ptr<FakeDialogService> m_dialogs;
    // Held as a QPointer so it turns null once the window is destroyed, which the lost-database
    // tests check.
    QPointer<frmReport> m_window;

    // Fetches a control of the open window by object name through ll::test::child.
    template <class W> W *control(const QString &name) { return ll::test::child<W>(m_window, name); }
    QComboBox *combo(const QString &name) { return control<QComboBox>(name); }
    QPushButton *button(const QString &name) { return control<QPushButton>(name); }

    // Opens the window through the registry and keeps it. The result is null when opening is
    // refused, as with a missing database file.
    frmReport *open()
    {
        m_window = ll::WindowRegistry::instance().open<frmReport>();
        return m_window;
    }
    // A real click, so the option's click handling and its reset run as they do for a user.
    void choose(const QString &option) { control<QRadioButton>(option)->click(); }
    // A click in the combo's text, as a user clicks it to type or to pick.
    void clickList(const QString &name)
    {
        QTest::mouseClick(combo(name)->lineEdit(), Qt::LeftButton);
    }
    // Clears the text and then types it key by key, so the combo reacts to edited text as a user
    // types it rather than to an index set by code.
    void typeInCombo(const QString &name, const QString &text)
    {
        combo(name)->lineEdit()->clear();
        QTest::keyClicks(combo(name)->lineEdit(), text);
    }

    // Inserts a project with Job_Complete set to -1 when complete and 0 otherwise, a code from the
    // first three letters and client Acme, and returns its id. The id is read back as the largest
    // Job_ID, so it relies on this insert making the newest row. Job_Num is then set equal to the
    // id, so txtJNum shows the same number the tests compare against.
    qint64 addProject(const QString &name, bool complete)
    {
        m_db->db().execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Client, Job_Complete) VALUES (?, ?, ?, ?)"),
                           {name.left(3), name, QStringLiteral("Acme"), complete ? -1 : 0});
        const qint64 id = m_db->scalar(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job"));
        m_db->db().execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID WHERE Job_ID = ?"), {id});
        return id;
    }
    // Adds a step-1 task for a job number that need not exist; the combo tests use a negative
    // number for an unsaved project card. Project is a free name, so a task can carry a project
    // name that differs from its job's.
    void addTask(qint64 job, const QString &project, const QString &employee, bool completed,
                 const QString &task = QStringLiteral("Task"))
    {
        m_db->db().execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Project, Step, Task, Employee, "
                                          "Task_Completed) VALUES (?, ?, ?, ?, ?, ?)"),
                           {job, project, 1.0, task, employee, completed ? -1 : 0});
    }
    // One unit of a material whose code is the first two letters of its description.
    void addEstimatedMaterial(qint64 job, const QString &description)
    {
        m_db->db().execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc, Number) "
                                          "VALUES (?, ?, ?, ?)"),
                           {job, description.left(2), description, 1.0});
    }
    // Logs one hour on job 1, named Shed. Only employee, client and date vary, which are what the
    // employee and client reports group and filter by.
    void addLogEntry(const QString &employee, const QString &client, const QDate &date)
    {
        m_db->db().execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                           {1, QStringLiteral("Shed"), client, employee, QStringLiteral("Task"), date, 1.0});
    }
    // Reads the parameters that the Job_Log_Grouping command of the given data-environment source
    // received at its last run.
    QVariantList parametersOf(int source)
    {
        return DataEnvironment::get(source).parameters(QStringLiteral("Job_Log_Grouping"));
    }

private slots:
    // A UK English default locale puts the day first in dates, which the expected parameters such
    // as 10/03/2004 rely on.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    // Each test starts from a new temporary database and an empty dialog record, so rows added by
    // one test never show in another.
    void init()
    {
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
    }

    // Printouts close first, while the database and the dialog fake still exist; the two fakes
    // then go in reverse order of creation.
    void cleanup()
    {
        ll::test::closePrintouts();
        m_dialogs.reset();
        m_db.reset();
    }

    void theWindowOpensWithNoOptionChosenAndOnlyCloseOnTheRight()
    {
        QVERIFY(open());
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Reports"));
        QCOMPARE(control<QLabel>("Label12")->text(), QStringLiteral("PROJECT   REPORTING   MODULE "));
        for (QRadioButton *option : control<QGroupBox>("Frame1")->findChildren<QRadioButton *>())
            QVERIFY2(!option->isChecked(), qPrintable(option->objectName()));
        // Label1 is the caption over the chosen option's values, so with no option chosen it stays
        // hidden along with every run button and input.
        for (const QString &name : kRunButtons + kValueControls + QStringList{"Label1"})
            QVERIFY2(!control<QWidget>(name)->isVisible(), qPrintable(name));
        QVERIFY(button("cmdCls")->isVisible());
        // Option3 is the both-statuses choice of the project list. It cannot be in Frame1, whose
        // options must all be unchecked, and it starts checked.
        QVERIFY(control<QRadioButton>("Option3")->isChecked());
    }

    // Each option runs twice, without and with one saved project. shown lists its visible inputs
    // besides the run button, and needProject lists the controls that are enabled only when a
    // project exists; for optITP and optTE that is just the run button.
    void eachOptionShowsItsCaptionValuesAndRunButtonEnabledOnlyWithAProject_data()
    {
        QTest::addColumn<bool>("withProject");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QStringList>("needProject");

        const QString projectSelection = QStringLiteral("Project Selection");
        const QString noCosts = QStringLiteral("Project Card Report without printing Costs");
        const QStringList project = {"lblPro", "dbcJLJob"};
        for (const bool withProject : {false, true}) {
            // Names a row after the option and the project case, for example "optProCard, a
            // project", and fills its first two columns.
            const auto row = [withProject](const char *option) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(option),
                                                withProject ? QStringLiteral("a project") : QStringLiteral("no project"))))
                    << withProject << QString::fromLatin1(option);
            };
            row("otpOut") << "Project List Report Options" << QStringList{"Frame2"} << "cmdProList"
                          << QStringList{"cmdProList", "Frame2"};
            row("optProETask") << projectSelection << project << "cmdPTasks" << QStringList{"cmdPTasks", "dbcJLJob"};
            row("optProCard") << projectSelection << project << "cmdProCard" << QStringList{"cmdProCard", "dbcJLJob"};
            row("optITP") << projectSelection << QStringList{"lblPro", "dbcTP"} << "cmdIPT" << QStringList{"cmdIPT"};
            row("optTE") << "Employee Selection" << QStringList{"lblEmp", "dbcTE"} << "cmdIET" << QStringList{"cmdIET"};
            row("optEmp") << "Employee Report Options" << QStringList{"chbDate", "lblEmp", "dbcEmp", "cmdSEmp"}
                          << "cmdEmpR" << QStringList{"cmdEmpR", "cmdSEmp", "dbcEmp", "chbDate"};
            row("otpCln") << "Client Report Options" << QStringList{"chbDate", "lblClnt", "dbcJLClnt", "cmdSClnt"}
                          << "cmdClntR" << QStringList{"cmdClntR", "cmdSClnt", "dbcJLClnt", "chbDate"};
            row("optComp") << "Project Detail Report Options" << project << "cmdPro" << QStringList{"cmdPro", "dbcJLJob"};
            row("optChg") << "Project Billing Report Options" << project << "cmdChrg" << QStringList{"cmdChrg", "dbcJLJob"};
            row("optPTwoC") << noCosts << project << "cmdPTNV" << QStringList{"cmdPTNV", "dbcJLJob"};
            row("ootPMwoC") << noCosts << project << "cmdPENV" << QStringList{"cmdPENV", "dbcJLJob"};
        }
    }

    void eachOptionShowsItsCaptionValuesAndRunButtonEnabledOnlyWithAProject()
    {
        QFETCH(bool, withProject);
        QFETCH(QString, option);
        QFETCH(QString, caption);
        QFETCH(QStringList, shown);
        QFETCH(QString, run);
        QFETCH(QStringList, needProject);
        if (withProject)
            addProject(QStringLiteral("Shed"), false);
        QVERIFY(open());
        // Another option first: what it showed goes with the reset.
        choose(option == QLatin1String("optEmp") ? QStringLiteral("otpOut") : QStringLiteral("optEmp"));
        choose(option);

        QVERIFY(control<QLabel>("Label1")->isVisible());
        QCOMPARE(control<QLabel>("Label1")->text(), caption);
        // A control must be visible exactly when it is the run button or is listed in shown, so
        // any control left over from the previous option fails here.
        for (const QString &name : kRunButtons + kValueControls) {
            const bool visible = name == run || shown.contains(name);
            QVERIFY2(control<QWidget>(name)->isVisible() == visible, qPrintable(name));
        }
        for (const QString &name : needProject)
            QVERIFY2(control<QWidget>(name)->isEnabled() == withProject, qPrintable(name));
        // txtJNum is filled only when there is a project to take a number from.
        QCOMPARE(control<QLineEdit>("txtJNum")->text().isEmpty(), !withProject);
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void theDateRangeShowsOnlyWhileTicked()
    {
        QVERIFY(open());
        choose(QStringLiteral("optEmp"));
        // The range edits stay hidden after optEmp is chosen until chbDate is ticked, and they
        // hide again when it is cleared.
        QVERIFY(!control<QDateEdit>("DTStart")->isVisible());
        control<QCheckBox>("chbDate")->setChecked(true);
        for (const char *name : {"Label2", "DTStart", "Label3", "DTEnd"})
            QVERIFY2(control<QWidget>(name)->isVisible(), name);
        control<QCheckBox>("chbDate")->setChecked(false);
        QVERIFY(!control<QDateEdit>("DTEnd")->isVisible());
    }

    void choosingAnOptionAgainForgetsTheNameAndTheDatesChosenBefore()
    {
        m_db->addEmployee(QStringLiteral("Ann"), 40);
        QVERIFY(open());
        choose(QStringLiteral("optEmp"));
        QCOMPARE(items(combo("dbcEmp")), QStringList{"Ann"});
        combo("dbcEmp")->setCurrentIndex(0);
        control<QCheckBox>("chbDate")->setChecked(true);
        control<QDateEdit>("DTStart")->setDate(QDate(2004, 3, 10));
        // Moving to another option and back runs the reset. The combo goes back to its starting
        // text, the box is cleared and the dates return to 30 days ago and today, so 10 March 2004
        // is dropped.
        choose(QStringLiteral("otpCln"));
        choose(QStringLiteral("optEmp"));
        QCOMPARE(combo("dbcEmp")->currentText(), QStringLiteral("<All Employees>"));
        QVERIFY(!control<QCheckBox>("chbDate")->isChecked());
        QCOMPARE(control<QDateEdit>("DTStart")->date(), QDate::currentDate().addDays(-30));
        QCOMPARE(control<QDateEdit>("DTEnd")->date(), QDate::currentDate());
        // cmdSEmp after the reset still leaves the starting text showing.
        button("cmdSEmp")->click();
        QCOMPARE(combo("dbcEmp")->currentText(), QStringLiteral("<All Employees>"));
    }

    // The lists of names are read from the log again when another user may have changed it,
    // not at every option click of a window over years of entries.
    void anOptionReadsTheNameListsAgainOnlyWhenRowsMayHaveChanged()
    {
        addLogEntry(QStringLiteral("Ann"), QStringLiteral("Acme"), QDate(2024, 5, 1));
        QVERIFY(open());
        choose(QStringLiteral("otpCln"));
        QCOMPARE(items(combo("dbcJLClnt")), QStringList{"Acme"});
        // Counts the reads of the client list's source from here on.
        QSignalSpy read(m_window->dtaJLClnt, &ll::RecordSource::refreshed);
        choose(QStringLiteral("optEmp"));
        choose(QStringLiteral("otpCln"));
        // A server cannot tell cheaply whether rows changed, so there the lists are read again.
        if (ll::test::testServer().isEmpty())
            QCOMPARE(read.count(), 0);
        // The list is the same whether or not it was read again.
        QCOMPARE(items(combo("dbcJLClnt")), QStringList{"Acme"});

        // A new client in the log. The next option click alone, with no click on the combo, brings
        // Bolt in and shows the starting text.
        addLogEntry(QStringLiteral("Ann"), QStringLiteral("Bolt"), QDate(2024, 5, 2));
        choose(QStringLiteral("optEmp"));
        QCOMPARE(items(combo("dbcJLClnt")), (QStringList{"Acme", "Bolt"}));
        QCOMPARE(combo("dbcJLClnt")->currentText(), QStringLiteral("<All Clients>"));
    }

    // Option1, Option2 and Option3 are the completed, incomplete and both statuses. The projects
    // are added as Shed (open), Barn (complete) and House (open), and they print in that order.
    void projectListPrintsOnlyTheProjectsOfTheChosenStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("projects");
        QTest::newRow("completed") << "Option1" << QStringList{"Barn"};
        QTest::newRow("incomplete") << "Option2" << QStringList{"Shed", "House"};
        QTest::newRow("both") << "Option3" << QStringList{"Shed", "Barn", "House"};
    }

    void projectListPrintsOnlyTheProjectsOfTheChosenStatus()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, projects);
        addProject(QStringLiteral("Shed"), false);
        addProject(QStringLiteral("Barn"), true);
        addProject(QStringLiteral("House"), false);
        QVERIFY(open());
        choose(QStringLiteral("otpOut"));
        control<QRadioButton>(status)->click();
        ll::test::press(button("cmdProList"));

        // The report is looked up by name after the run. Its preview must succeed, its page must
        // be landscape and its rows must be the chosen projects' Job_Desc in insertion order.
        ll::Report &list = ll::report(QStringLiteral("DataRepProList"));
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY(list.preview());
        QCOMPARE(list.orientation(), QPageLayout::Landscape);
        QCOMPARE(column(list.document().rows().get(), QStringLiteral("Job_Desc")), projects);
        // The status chosen stays through the next reset.
        choose(QStringLiteral("optEmp"));
        QVERIFY(control<QRadioButton>(status)->isChecked());
    }

    void theEmployeeListOfIncompleteTasksIsEmptyUntilClicked()
    {
        const qint64 shed = addProject(QStringLiteral("Shed"), false);
        addTask(shed, QStringLiteral("Shed"), QStringLiteral("Zoe"), false);
        addTask(shed, QStringLiteral("Shed"), QStringLiteral("Ann"), false);
        addTask(shed, QStringLiteral("Shed"), QStringLiteral("Ann"), false);
        addTask(shed, QStringLiteral("Shed"), QStringLiteral("Bob"), true);
        addTask(shed, QStringLiteral("Barn"), QStringLiteral("Cy"), false);
        QVERIFY(open());

        choose(QStringLiteral("optTE"));
        // Right after the option is chosen, the employee list holds no items and shows only its
        // starting text.
        QCOMPARE(combo("dbcTE")->count(), 0);
        QCOMPARE(combo("dbcTE")->currentText(), QStringLiteral("<Select an Employee>"));
        clickList(QStringLiteral("dbcTE"));
        // The click reads the list. Zoe, Ann, Ann and Cy have open tasks and Bob's is done, so the
        // list is Ann, Cy, Zoe, with duplicates merged and names sorted. Cy counts even though his
        // task names project Barn under Shed's job. The starting text still shows because nothing
        // was picked.
        QCOMPARE(items(combo("dbcTE")), (QStringList{"Ann", "Cy", "Zoe"}));
        QCOMPARE(combo("dbcTE")->currentText(), QStringLiteral("<Select an Employee>"));

        choose(QStringLiteral("optITP"));
        // The project list reads the same open tasks by their Project field, giving Barn and Shed
        // sorted.
        QCOMPARE(items(combo("dbcTP")), (QStringList{"Barn", "Shed"}));
        choose(QStringLiteral("optTE"));
        // Returning to optTE empties the employee list again until the next click.
        QCOMPARE(combo("dbcTE")->count(), 0);
    }

    void aProjectNameChoosesTheFirstProjectOfThatNameAndOutlivesTheReset()
    {
        const qint64 first = addProject(QStringLiteral("Shed"), false);
        const qint64 house = addProject(QStringLiteral("House"), false);
        addProject(QStringLiteral("Shed"), true);
        QVERIFY(open());
        choose(QStringLiteral("optProETask"));
        // Every project is offered in insertion order, complete or not, so Shed appears twice.
        QCOMPARE(items(combo("dbcJLJob")), (QStringList{"Shed", "House", "Shed"}));
        QLineEdit *number = control<QLineEdit>("txtJNum");

        combo("dbcJLJob")->setCurrentIndex(1);
        QCOMPARE(number->text(), QString::number(house));
        combo("dbcJLJob")->setCurrentIndex(2); // the second "Shed" in the list
        // Picking the second Shed gives the first Shed's number: the number comes from the first
        // project with the chosen name, not from the row index.
        QCOMPARE(number->text(), QString::number(first));
        // Typing a name selects the same project as picking it from the list.
        typeInCombo(QStringLiteral("dbcJLJob"), QStringLiteral("House"));
        QCOMPARE(number->text(), QString::number(house));

        // The reset shows the starting text but the project chosen stays.
        choose(QStringLiteral("optComp"));
        QCOMPARE(combo("dbcJLJob")->currentText(), QStringLiteral("<Select a Project>"));
        QCOMPARE(number->text(), QString::number(house));

        // A name no project has leaves the first project current.
        typeInCombo(QStringLiteral("dbcJLJob"), QStringLiteral("Nowhere"));
        QCOMPARE(number->text(), QString::number(first));
    }

    void theEmployeeAndClientReportsRunWithTheirCombosAndDateRange_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("name"); // empty: nothing chosen
        QTest::addColumn<bool>("range");
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QStringList>("groups");

        // With the dates unticked, the starting texts are sent: % for every name and fixed bounds
        // of 1970 and 2060. The 2065 entry is left out, and both employees still group from their
        // 2004 entries.
        QTest::newRow("every employee, starting texts")
            << "optEmp" << QString() << false << QStringList{"%", "1 / 1 / 1970", "1 / 1 / 2060"}
            << QStringList{"Ann", "Bob"};
        // A chosen name replaces %, and Bob's group prints alone.
        QTest::newRow("one employee") << "optEmp" << "Bob" << false
                                      << QStringList{"Bob", "1 / 1 / 1970", "1 / 1 / 2070"} << QStringList{"Bob"};
        // The chosen days exactly: Ann's entry of 9 March is not in a report from 10 March.
        QTest::newRow("every employee, 10 to 20 March")
            << "optEmp" << QString() << true << QStringList{"%", "10/03/2004", "20/03/2004"} << QStringList{"Ann"};
        // Over the default bounds, clients group as Acme and Birch Ltd.
        QTest::newRow("every client, starting texts")
            << "otpCln" << QString() << false << QStringList{"%", "1 / 1 / 1970", "1 / 1 / 2060"}
            << QStringList{"Acme", "Birch Ltd"};
        // Acme from 10 to 20 March keeps only Ann's 20 March entry, because 9 March falls before
        // the start and 2065 after the end.
        QTest::newRow("one client, 10 to 20 March") << "otpCln" << "Acme" << true
                                                    << QStringList{"Acme", "10/03/2004", "20/03/2004"}
                                                    << QStringList{"Acme"};
    }

    void theEmployeeAndClientReportsRunWithTheirCombosAndDateRange()
    {
        QFETCH(QString, option);
        QFETCH(QString, name);
        QFETCH(bool, range);
        QFETCH(QStringList, parameters);
        QFETCH(QStringList, groups);
        // Four log entries: Ann on 9 and 20 March 2004 for Acme, Bob on 21 March 2004 for Birch
        // Ltd and Bob in 2065 for Acme. Each row's range and name therefore select a known subset.
        addProject(QStringLiteral("Shed"), false);
        m_db->addEmployee(QStringLiteral("Ann"), 40);
        m_db->addEmployee(QStringLiteral("Bob"), 30);
        addLogEntry(QStringLiteral("Ann"), QStringLiteral("Acme"), QDate(2004, 3, 9));
        addLogEntry(QStringLiteral("Ann"), QStringLiteral("Acme"), QDate(2004, 3, 20));
        addLogEntry(QStringLiteral("Bob"), QStringLiteral("Birch Ltd"), QDate(2004, 3, 21));
        addLogEntry(QStringLiteral("Bob"), QStringLiteral("Acme"), QDate(2065, 1, 1));
        QVERIFY(open());
        choose(option);
        const bool byEmployee = option == QLatin1String("optEmp");
        QComboBox *names = combo(byEmployee ? QStringLiteral("dbcEmp") : QStringLiteral("dbcJLClnt"));
        if (!name.isEmpty()) {
            // The client combo is clicked first, as a user would do before picking from it.
            if (!byEmployee)
                clickList(QStringLiteral("dbcJLClnt"));
            names->setCurrentIndex(names->findText(name));
            QCOMPARE(names->currentText(), name);
        }
        if (range) {
            control<QCheckBox>("chbDate")->setChecked(true);
            control<QDateEdit>("DTStart")->setDate(QDate(2004, 3, 10));
            control<QDateEdit>("DTEnd")->setDate(QDate(2004, 3, 20));
        }
        ll::test::press(button(byEmployee ? QStringLiteral("cmdEmpR") : QStringLiteral("cmdClntR")));

        QVERIFY(m_dialogs->messages.isEmpty());
        const int source = byEmployee ? 6 : 7;
        QStringList sent;
        // Each parameter is compared as text, so dates are checked in their locale form.
        for (const QVariant &p : parametersOf(source))
            sent << p.toString();
        QCOMPARE(sent, parameters);
        ll::Report &r = ll::report(byEmployee ? QStringLiteral("dataRepEmpProj") : QStringLiteral("dataRepClntProj"));
        QVERIFY(r.preview());
        QCOMPARE(r.orientation(), QPageLayout::Landscape);
        QCOMPARE(column(r.document().rows().get(), byEmployee ? QStringLiteral("Employee") : QStringLiteral("Client")),
                 groups);
        // With a range set, the first group's Job_Log rows must hold only the 20 March entry, in
        // ISO form. That group is Ann's for employees and Acme's for clients.
        if (range) {
            const ll::RowSet *entries = r.document().rows()->rows.child(0, QStringLiteral("Job_Log"));
            QCOMPARE(column(entries, QStringLiteral("S_Date")), QStringList{QDate(2004, 3, 20).toString(Qt::ISODate)});
        }
    }

    // A click in a combo reads its list again: names added meanwhile by another user appear,
    // names that only an unsaved project card's tasks carry (a negative project number) never.
    void aClickInAComboReadsItsListAgainWithoutUnsavedCards_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("offered");
        // Expected lists after the second click. Barn and Cy come from the newly saved project and
        // Birch Ltd from the new log entry, while Dan and Draft shed, which exist only on job -4,
        // appear in none of them.
        QTest::newRow("incomplete tasks by project") << "optITP" << "dbcTP" << QStringList{"Barn", "Shed"};
        QTest::newRow("incomplete tasks by employee") << "optTE" << "dbcTE" << QStringList{"Ann", "Cy"};
        QTest::newRow("clients in the log") << "otpCln" << "dbcJLClnt" << QStringList{"Acme", "Birch Ltd"};
        QTest::newRow("projects") << "optProETask" << "dbcJLJob" << QStringList{"Shed", "Barn"};
    }
    void aClickInAComboReadsItsListAgainWithoutUnsavedCards()
    {
        QFETCH(QString, option);
        QFETCH(QString, name);
        QFETCH(QStringList, offered);
        const qint64 shed = addProject(QStringLiteral("Shed"), false);
        addTask(shed, QStringLiteral("Shed"), QStringLiteral("Ann"), false);
        addLogEntry(QStringLiteral("Ann"), QStringLiteral("Acme"), QDate(2004, 3, 9));
        QVERIFY(open());
        choose(option);
        // The first click reads the list before the other users' rows exist.
        clickList(name);

        // Meanwhile another user saves a project with a task and logs work for a new client,
        // and a third has a new card open with a task on it.
        const qint64 barn = addProject(QStringLiteral("Barn"), false);
        addTask(barn, QStringLiteral("Barn"), QStringLiteral("Cy"), false);
        addLogEntry(QStringLiteral("Cy"), QStringLiteral("Birch Ltd"), QDate(2004, 3, 10));
        // A task on project number -4 stands for the unsaved card.
        addTask(-4, QStringLiteral("Draft shed"), QStringLiteral("Dan"), false);

        // The second click must read the list again and leave out the negative-numbered task.
        clickList(name);
        QCOMPARE(items(combo(name)), offered);
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // The engine's own order of rows is not the order they were added in: on a server a row
    // rewritten with a new project number (as a card's save re-points its rows) moves to the
    // end. The lines of a card print in the order they were added.
    void projectCardLinesPrintInTheOrderTheyWereAdded_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("reportName");
        QTest::addColumn<QString>("lines");
        // lines names the child row set that holds the card's lines, and column names the field
        // printed for each of them.
        QTest::addColumn<QString>("column");
        QTest::newRow("tasks") << "optProETask" << "cmdPTasks" << "dataRepProTask" << "Job_Task" << "Task";
        QTest::newRow("materials") << "optProCard" << "cmdProCard" << "dataRepProMat" << "Mat" << "MaterialDesc";
    }
    void projectCardLinesPrintInTheOrderTheyWereAdded()
    {
        QFETCH(QString, option);
        QFETCH(QString, run);
        QFETCH(QString, reportName);
        QFETCH(QString, lines);
        QFETCH(QString, column);
        const qint64 shed = addProject(QStringLiteral("Shed"), false);
        const QStringList added = {"Footings", "Frame", "Roof"};
        // Each name is added both as a task and as a material, in the order Footings, Frame, Roof.
        for (const QString &line : added) {
            addTask(shed, QStringLiteral("Shed"), QStringLiteral("Ann"), false, line);
            addEstimatedMaterial(shed, line);
        }
        // The first line goes out to a provisional number and back.
        for (const qint64 number : {qint64(-9), shed}) {
            // Footings rows are moved to -9 and then back to the project. On a server this moves
            // them to the end of the engine's own order, but the report must still print Footings
            // first.
            m_db->db().execute(QStringLiteral("UPDATE Job_Task SET Job_ID = ? WHERE Task = 'Footings'"), {number});
            m_db->db().execute(QStringLiteral("UPDATE Job_Materials SET Job_ID = ? WHERE MaterialDesc = 'Footings'"),
                               {number});
        }
        QVERIFY(open());
        choose(option);
        ll::test::press(button(run));

        // On failure, the last message text is shown.
        QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(m_dialogs->lastMessage().text));
        // The card's lines are the child set of its first row.
        const ll::RowSet *printed = ll::report(reportName).document().rows()->rows.child(0, lines);
        // ::column reaches the file's helper, which the QFETCH variable named column hides.
        QCOMPARE(::column(printed, column), added);
    }

    void projectReportsPrintTheChosenProjectOrElseTheFirst_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("reportName");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("choice"); // empty: nothing chosen
        QTest::addColumn<int>("parameterType"); // of the number handed to the card's data source

        // Each report runs once with nothing chosen and once with House. type is the metatype of
        // the single Job parameter handed to the card's data source: text for the task cards and a
        // double for the material cards. The detail and billing reports use UnknownType and are
        // checked through the progress window instead.
        const struct {
            const char *option, *run, *report;
            bool landscape;
            int type;
        } reports[] = {
            {"optProETask", "cmdPTasks", "dataRepProTask", false, QMetaType::QString},
            {"optPTwoC", "cmdPTNV", "dataRpProTaskNC", false, QMetaType::QString},
            {"optProCard", "cmdProCard", "dataRepProMat", false, QMetaType::Double},
            {"ootPMwoC", "cmdPENV", "dataRpProMatNC", false, QMetaType::Double},
            {"optComp", "cmdPro", "dataRepProgress", true, QMetaType::UnknownType},
            {"optChg", "cmdChrg", "dataRepProInv", true, QMetaType::UnknownType},
        };
        // Rows are named like "dataRepProInv, House".
        for (const auto &r : reports)
            for (const QString choice : {QString(), QStringLiteral("House")})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(r.report),
                                                                      choice.isEmpty() ? "nothing chosen" : choice)))
                    << r.option << r.run << r.report << r.landscape << choice << r.type;
    }

    void projectReportsPrintTheChosenProjectOrElseTheFirst()
    {
        QFETCH(QString, option);
        QFETCH(QString, run);
        QFETCH(QString, reportName);
        QFETCH(bool, landscape);
        QFETCH(QString, choice);
        QFETCH(int, parameterType);
        // Shed is added first, so it is the project printed when nothing is chosen.
        const qint64 shed = addProject(QStringLiteral("Shed"), false);
        const qint64 house = addProject(QStringLiteral("House"), false);
        QVERIFY(open());
        choose(option);
        if (!choice.isEmpty())
            combo("dbcJLJob")->setCurrentIndex(combo("dbcJLJob")->findText(choice));
        ll::test::press(button(run));

        QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(m_dialogs->lastMessage().text));
        ll::Report &printed = ll::report(reportName);
        QVERIFY(printed.preview());
        QCOMPARE(printed.orientation() == QPageLayout::Landscape, landscape);
        // The printed rows must be exactly one project: Shed's id with no choice and House's with
        // one.
        QCOMPARE(column(printed.document().rows().get(), QStringLiteral("Job_ID")),
                 QStringList{QString::number(choice.isEmpty() ? shed : house)});
        if (parameterType != QMetaType::UnknownType) {
            const QVariantList sent = DataEnvironment::get(printed.dataEnvironment()).parameters(QStringLiteral("Job"));
            QCOMPARE(sent.size(), 1);
            // The type must match exactly, so a number sent with any other type fails, even if it
            // has the same value.
            QCOMPARE(sent.at(0).typeId(), parameterType);
        } else {
            // The progress window did the work and stays loaded, out of sight.
            auto *progress = ll::WindowRegistry::instance().find<ll::frmJobProg>();
            QVERIFY(progress);
            QVERIFY(!progress->isVisible());
        }
    }

    void aDatabaseGoneWhenAnOptionIsChosenIsToldAndTheWindowCloses()
    {
        // The reason string marks this as a case that needs the database to be a file.
        LL_FILE_ONLY("a file removed while the window is open");
        QVERIFY(open());
        // The file is removed after opening, so only the option click finds it gone.
        QVERIFY(QFile::remove(m_db->path()));
        choose(QStringLiteral("optEmp"));
        // Exactly one message, whose title keeps its leading space.
        QCOMPARE(m_dialogs->titles(), QStringList{" Unable to find Database File"});
        ll::test::settle();
        // After settle the window must be gone, which the QPointer shows by being null.
        QVERIFY(!m_window);
    }

    void aMissingDatabaseAtOpeningIsToldAndNoWindowStays()
    {
        // The settings point at a file that was never created in the temporary folder, so the
        // window is refused at opening.
        ll::settings::setDatabaseLocation(m_db->folder() + QStringLiteral("/gone.mdb"));
        QVERIFY(!open());
        QCOMPARE(m_dialogs->titles(), QStringList{" Unable to find Database File"});
        ll::test::settle();
        // No frmReport is left open in the registry.
        QVERIFY(!ll::WindowRegistry::instance().find<frmReport>());
    }
};

// Builds the test runner's main. The moc include supplies the meta-object code for the class
// declared in this .cpp.
QTEST_MAIN(tst_frmReport)
#include "tst_frmreport.moc"
