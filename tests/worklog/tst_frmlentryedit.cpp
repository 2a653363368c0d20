/*
 * Drives the log entry window through its edit mode against a temporary database, the way a user
 * would: each test opens the completed task log, selects an entry, presses Edit, and then checks
 * the window, the stored rows and the dialogs shown. init seeds three employees (Cy has only a
 * name), one stock material, one project with a paint material, two log entries a day apart and
 * one used material under each. Answers are queued on the fake dialog service before the action
 * that asks, and its recorded messages are checked afterwards. Helpers find controls by object
 * name and settle the event loop before reading which windows are open.
 */
#include "worklog/frmLEntry.h"

#include "data/Database.h"
#include "data/Money.h"
#include "data/RecordSource.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/Controls.h"
#include "ui/WindowKit.h"
#include "worklog/frmJLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using ll::DialogService;
using ll::frmJLog;
using ll::frmLEntry;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// Date of the first seeded entry. The second entry is one day later, and both used materials carry
// this date, so the two entries share a material date.
const QDate kEntryDate(2024, 3, 7);

} // namespace

// Each private slot is a test case. QtTest runs init before each case and cleanup after it, so
// every case starts with a fresh database and no open windows.
class tst_frmLEntryEdit final : public QObject {
    Q_OBJECT

private:
    // Owned for one test case; it is reset in cleanup only after every window is closed.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeDialogService> m_dialogs;
    // A guarded pointer that turns null when the window is destroyed.
    // afterSaveOrCloseTheLogOpensAfreshWithNoFilter relies on this to prove the window went away.
    QPointer<frmLEntry> m_window;
    // Ids are read back with MAX after each insert in init. m_entry is Ann's entry with the odd
    // cost; m_other is Bob's entry on the next day.
    qint64 m_kitchen = 0;
    qint64 m_entry = 0;
    qint64 m_other = 0;

    TempDatabase &db() { return *m_db; }
    // Returns the first column of the first row as a number, so it also reads single values such
    // as ids and flags, not only counts.
    qint64 count(const QString &jetSql, const QVariantList &params = {}) { return db().scalar(jetSql, params); }
    QVariant stored(const QString &column)
    {
        // The column name is placed in the SQL text, while the entry id is bound as a parameter.
        return db().value(QStringLiteral("SELECT %1 FROM Job_Log WHERE Task_ID = ?").arg(column), {m_entry});
    }
    // Money is compared in its units, four decimals deep: the seeded cost 123.4567 reads as
    // 1234567.
    qint64 storedCost() { return stored("Est_JobCost").value<ll::Money>().units(); }
    // The project's completion flag as a number: 0 while open, -1 once ticked, as the tests write
    // and expect it.
    qint64 projectComplete() { return count("SELECT Job_Complete FROM Job WHERE Job_ID = ?", {m_kitchen}); }

    // Looks a child of the window under test up by object name. Callers use the result directly,
    // so every name passed must exist on the window.
    template <class W> W *control(const char *name) { return ll::test::child<W>(m_window, QLatin1String(name)); }
    QComboBox *combo(const char *name) { return control<QComboBox>(name); }
    QLineEdit *edit(const char *name) { return control<QLineEdit>(name); }
    QPushButton *button(const char *name) { return control<QPushButton>(name); }
    void click(const char *name) { ll::test::press(button(name)); }
    void type(const char *name, const QString &text) { ll::test::type(edit(name), text); }
    // Selects a combo item by its visible text, as a user picking from the list would.
    void choose(const char *name, const QString &item)
    {
        QComboBox *box = combo(name);
        // Emitting aboutToShowPopup first lets any handler that fills the list when it opens run
        // before findText searches it.
        if (auto *popup = qobject_cast<ll::PopupCombo *>(box))
            emit popup->aboutToShowPopup();
        const int index = box->findText(item);
        // On failure this returns only from the helper and prints the missing item. The test is
        // already marked failed, and the index is never set to -1.
        QVERIFY2(index >= 0, qPrintable(item));
        box->setCurrentIndex(index);
    }
    // Types into the editable employee combo key by key. Text that matches no item, or matches
    // only in another case, therefore reaches the window exactly as typed instead of through an
    // index.
    void typeEmployee(const QString &text)
    {
        combo("dbcPEmpE")->lineEdit()->clear();
        QTest::keyClicks(combo("dbcPEmpE")->lineEdit(), text);
    }
    // First column of the window's material grid, which holds the material codes.
    QStringList materials() { return ll::test::gridColumn(m_window, QStringLiteral("dbgMats"), 0); }
    frmJLog *log()
    {
        // Settling first lets queued closes and opens take effect. The result is null when no log
        // window is registered.
        ll::test::settle();
        return ll::WindowRegistry::instance().find<frmJLog>();
    }

    // The real way in: the entry chosen in the completed task log, then Edit.
    frmLEntry *openForEditing(qint64 entry = 0)
    {
        frmJLog *list = ll::WindowRegistry::instance().open<frmJLog>(false);
        // Without a log there is nothing to press Edit on, so no edit window is returned.
        if (!list)
            return nullptr;
        // Zero stands for the seeded first entry.
        const qint64 wanted = entry ? entry : m_entry;
        // If no row matches, the loop leaves the last row current, and Edit then acts on that row.
        for (int row = 0; row < list->dtaJLog->rowCount(); ++row) {
            list->dtaJLog->setCurrentRow(row);
            if (list->dtaJLog->value(QStringLiteral("Task_ID")).toLongLong() == wanted)
                break;
        }
        // Pressing Edit is what hands the entry to the log entry window. The window found
        // afterwards may be one that was already open in add mode, so m_window is refreshed every
        // time.
        ll::test::press(ll::test::button(list, QStringLiteral("cmdEdit")));
        ll::test::settle();
        m_window = ll::WindowRegistry::instance().find<frmLEntry>();
        return m_window;
    }
    // Another program renames a table: every read of it fails until it has its name back.
    void rename(const QString &table, const QString &to)
    {
        // Tests rename a table just before one action and back right after it, so only that action
        // meets the missing table.
        db().db().executeNative(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(table, to));
    }
    qint64 pendingUnder(qint64 provisional)
    {
        // Counts used materials filed under a provisional number, that is, rows belonging to an
        // entry that is still being added.
        return count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {provisional});
    }
    bool stillEditing()
    {
        ll::test::settle();
        // True only while the window is alive, shown, in edit mode and still offering Save. A
        // refused save or switch must leave all four of these true.
        return m_window && m_window->isVisible() && m_window->isEditing() && button("cmdSave")->isVisible();
    }

private slots:
    void init()
    {
        // Currency text such as $123.46 depends on the default locale, so the locale is fixed
        // before any window is made.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
        // Ann earns 40 and Bob 10.70 per hour; the cost cases multiply hours by these rates. Cy is
        // inserted with a name only, so no rate can be read for Cy.
        db().addEmployee(QStringLiteral("Ann"), 40);
        db().addEmployee(QStringLiteral("Bob"), 10.70);
        db().db().execute(QStringLiteral("INSERT INTO Employee (Emp_Name) VALUES (?)"), {QStringLiteral("Cy")});
        // Bolts, code B-1, is the stock material later chosen from dbcMat.
        db().addMaterial(QStringLiteral("B-1"), QStringLiteral("Bolts"), 1, 50, 1.5, QStringLiteral("Fix Co"),
                         QStringLiteral("Shelf 1"));
        db().db().execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Client) VALUES ('KIT', 'Kitchen', 'Acme')"));
        // The project id is read back, and Job_Num is then set equal to Job_ID.
        m_kitchen = count("SELECT MAX (Job_ID) AS M FROM Job");
        db().db().execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID"));
        // Paint, code P-2K, is the project's own material at 11.25; dbcJobMat offers it by its
        // description.
        db().db().execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc, Number, "
                                         "UnitCost, SubCost) VALUES (?, 'P-2K', 'Paint', 1, 11.25, 11.25)"),
                          {m_kitchen});
        // A cost that is not hours x rate shows whether it was worked out again.
        const QString entry = QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                                             "Est_JobCost, Notes) VALUES (?, 'Kitchen', 'Acme', ?, ?, ?, 2, ?, ?)");
        // Ann's 2 hours at 40 would cost 80, so a stored 123.4567 that survives a save proves the
        // cost was kept rather than worked out again.
        db().db().execute(entry, {m_kitchen, "Ann", "Paint walls", kEntryDate, 123.4567, "first coat"});
        m_entry = count("SELECT MAX (Task_ID) AS M FROM Job_Log");
        db().db().execute(entry, {m_kitchen, "Bob", "Tidy", kEntryDate.addDays(1), 10.0, ""});
        m_other = count("SELECT MAX (Task_ID) AS M FROM Job_Log");
        // Each entry gets one used material. This lets the tests check that the edit window lists
        // and changes only its own entry's rows.
        db().db().execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, "
                                         "DateUsed) VALUES (?, ?, ?, ?, 1, ?)"),
                          {m_kitchen, m_entry, "E-1", "Primer", kEntryDate});
        db().db().execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, "
                                         "DateUsed) VALUES (?, ?, ?, ?, 1, ?)"),
                          {m_kitchen, m_other, "O-1", "Other", kEntryDate});
    }

    void cleanup()
    {
        // Closing an edit window opens the log again, so close until nothing is left.
        for (int round = 0; round < 3 && !ll::WindowRegistry::instance().windows().isEmpty(); ++round) {
            ll::WindowRegistry::instance().closeAll();
            ll::test::settle();
        }
        // A case that leaves a window open after three rounds fails here, before the database goes
        // away.
        QVERIFY(ll::WindowRegistry::instance().windows().isEmpty());
        m_dialogs.reset();
        m_db.reset();
    }

    void theEntryOpensInEditModeInPlaceOfTheAddControls()
    {
        // A log entry window already open in add mode is the one switched.
        QPointer<frmLEntry> adding = ll::WindowRegistry::instance().open<frmLEntry>();
        QVERIFY(adding);
        QVERIFY(openForEditing());
        QCOMPARE(m_window.data(), adding.data());
        // Pressing Edit leaves no log window behind.
        QVERIFY(!log());
        QVERIFY(m_dialogs->messages.isEmpty());

        QCOMPARE(m_window->windowTitle(), QStringLiteral("Project Task Log Edit"));
        QCOMPARE(control<QLabel>("Label12")->text(), QStringLiteral("PROJECT  TASK  LOG   EDIT"));
        // Edit mode shows the edit-side controls and hides the add-side ones. Each failing check
        // names the control involved.
        for (const char *shown : {"dbcPJobE", "lblClntE", "dbcPEmpE", "dbcJTask", "ckbJPE", "cmdSave", "cmdClose",
                                  "chkEmat", "cmdEJmat", "cmdNewPro", "cmdNewEmp"})
            QVERIFY2(m_window->findChild<QWidget *>(QLatin1String(shown))->isVisible(), shown);
        for (const char *hidden : {"dbcPJob", "lblClnt", "dbcPEmp", "dbcTask", "ckbJP", "cmdPJob", "cmdJCls", "chkMat",
                                   "cmdAddJobMat", "cmdAddMat", "cmdEmat", "cmdPro", "cmdJobLog"})
            QVERIFY2(!m_window->findChild<QWidget *>(QLatin1String(hidden))->isVisible(), hidden);

        QCOMPARE(combo("dbcPJobE")->currentText(), QStringLiteral("Kitchen"));
        QCOMPARE(combo("dbcJTask")->currentText(), QStringLiteral("Paint walls"));
        // The project and task of an entry being edited cannot be changed; the save test checks
        // that they are stored unchanged.
        QVERIFY(!combo("dbcPJobE")->isEnabled());
        QVERIFY(!combo("dbcJTask")->isEnabled());
        QCOMPARE(combo("dbcPEmpE")->currentText(), QStringLiteral("Ann"));
        QCOMPARE(control<QLabel>("lblClntE")->text(), QStringLiteral("Acme"));
        QCOMPARE(control<QDateEdit>("DTTask")->date(), kEntryDate);
        QCOMPARE(edit("txtPJHrs")->text(), QStringLiteral("2"));
        QCOMPARE(edit("txtNote")->text(), QStringLiteral("first coat"));
        // The stored 123.4567 is shown rounded to the cent.
        QCOMPARE(edit("txtCost")->text(), QStringLiteral("$123.46"));
        QVERIFY(!control<QCheckBox>("ckbJPE")->isChecked());
        QCOMPARE(materials(), QStringList({"E-1"}));
        QVERIFY(combo("dbcJobMat")->isEnabled());
        QVERIFY(button("cmdSave")->isEnabled());
        // Save is enabled only while hours are entered.
        edit("txtPJHrs")->clear();
        QVERIFY(!button("cmdSave")->isEnabled());
    }

    void savingSetsTheProjectsCompletionFromTheTick_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("completedBefore");
        // In the first row the project starts completed and the tick stays off, so saving must
        // clear the project's flag back to 0.
        QTest::newRow("unticked, the project completed elsewhere") << false << true;
        QTest::newRow("unticked, open project") << false << false;
        QTest::newRow("ticked") << true << false;
    }
    void savingSetsTheProjectsCompletionFromTheTick()
    {
        QFETCH(bool, tick);
        QFETCH(bool, completedBefore);
        // Jet stores a ticked flag as -1.
        if (completedBefore)
            db().db().execute(QStringLiteral("UPDATE Job SET Job_Complete = -1 WHERE Job_ID = ?"), {m_kitchen});
        QVERIFY(openForEditing());
        QCOMPARE(control<QCheckBox>("ckbJPE")->isChecked(), false);
        control<QCheckBox>("ckbJPE")->setChecked(tick);
        // The entry's date and its completion date are both taken from DTTask when the tick is
        // set.
        const QDate completed(2024, 3, 9);
        control<QDateEdit>("DTTask")->setDate(completed);
        click("cmdSave");
        QVERIFY(m_dialogs->messages.isEmpty());

        QCOMPARE(projectComplete(), tick ? -1 : 0);
        QCOMPARE(stored("Job_Complete").toLongLong(), tick ? -1 : 0);
        // Without the tick, Job_Completed is left empty.
        QCOMPARE(stored("Job_Completed").toDate(), tick ? completed : QDate());
        QCOMPARE(stored("S_Date").toDate(), completed);
        // The entry keeps its project, client and task.
        QCOMPARE(stored("Job").toString(), QStringLiteral("Kitchen"));
        QCOMPARE(stored("Client").toString(), QStringLiteral("Acme"));
        QCOMPARE(stored("Task").toString(), QStringLiteral("Paint walls"));
        QCOMPARE(stored("Job_ID").toLongLong(), m_kitchen);
        // The other entry of the project is not touched.
        QCOMPARE(count("SELECT Job_Complete FROM Job_Log WHERE Task_ID = ?", {m_other}), 0);
    }

    void theCostIsKeptUnlessHoursOrEmployeeChange_data()
    {
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("shown");
        // Only the note changes, so the odd cost 123.4567 is kept exactly.
        QTest::newRow("the note alone") << QString() << QString() << qint64(1234567) << "$123.46";
        // 3 h at 40 gives 120.0000, which is stored as 1200000 units.
        QTest::newRow("2 h to 3 h at 40") << QString() << "3" << qint64(1200000) << "$120.00";
        // Bob's 2 h at 10.70 gives 21.40, which is 214000 units.
        QTest::newRow("another employee") << "Bob" << QString() << qint64(214000) << "$21.40";
        // Shown to the cent, stored exact like the cost of an entry added.
        QTest::newRow("both, exact") << "Bob" << "1.333" << qint64(142631) << "$14.26";
    }
    void theCostIsKeptUnlessHoursOrEmployeeChange()
    {
        QFETCH(QString, employee);
        QFETCH(QString, hours);
        QFETCH(qint64, units);
        QFETCH(QString, shown);
        QVERIFY(openForEditing());
        // The note is typed first, so every row also saves a change that does not touch the cost.
        type("txtNote", QStringLiteral("second coat"));
        if (!employee.isEmpty())
            choose("dbcPEmpE", employee);
        if (!hours.isEmpty())
            type("txtPJHrs", hours);
        // The shown cost already follows the new hours or employee before Save is pressed.
        QCOMPARE(edit("txtCost")->text(), shown);
        click("cmdSave");
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(storedCost(), units);
        QCOMPARE(stored("Notes").toString(), QStringLiteral("second coat"));
        QCOMPARE(stored("Employee").toString(), employee.isEmpty() ? QStringLiteral("Ann") : employee);
    }

    void hoursThatAreNotANumberWriteNothingAndKeepTheEdit()
    {
        QVERIFY(openForEditing());
        control<QCheckBox>("ckbJPE")->setChecked(true);
        type("txtNote", QStringLiteral("typed"));
        // Non-numeric hours leave the shown cost as it was and are caught only when Save is
        // pressed.
        type("txtPJHrs", QStringLiteral("abc"));
        QCOMPARE(edit("txtCost")->text(), QStringLiteral("$123.46")); // left as it was
        click("cmdSave");
        QCOMPARE(m_dialogs->titles(), QStringList({" Invalid Data"}));
        QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("Incorrect data type entered in a field, please correct."));
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Information);
        // Nothing is written, neither the hours, the note, the cost nor the project tick, and
        // every typed value stays in the window for correction.
        QCOMPARE(stored("Hours").toDouble(), 2.0);
        QCOMPARE(stored("Notes").toString(), QStringLiteral("first coat"));
        QCOMPARE(storedCost(), 1234567);
        QCOMPARE(projectComplete(), 0);
        QVERIFY(stillEditing());
        QVERIFY(!log());
        QCOMPARE(edit("txtPJHrs")->text(), QStringLiteral("abc"));
        QCOMPARE(edit("txtNote")->text(), QStringLiteral("typed"));
        QVERIFY(control<QCheckBox>("ckbJPE")->isChecked());
    }

    void anEmployeeWhoseRateCannotBeReadLeavesNoCostUndefined_data()
    {
        QTest::addColumn<QString>("entryEmployee");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<bool>("saved");
        // Cy is in the list but has no rate.
        QTest::newRow("picked, no rate") << "Ann" << "Cy" << QString() << QString() << false;
        // Dee matches no employee at all.
        QTest::newRow("typed, no such employee") << "Ann" << QString() << "Dee" << QString() << false;
        // The entry already belongs to Cy, so changing the hours needs a rate that cannot be read.
        QTest::newRow("hours changed, the entry's employee has no rate") << "Cy" << QString() << QString() << "3"
                                                                         << false;
        // With Cy kept and the hours unchanged the cost needs no rate, so the save goes through
        // and the old cost is kept.
        QTest::newRow("only the note, the entry's employee has no rate") << "Cy" << QString() << QString() << QString()
                                                                         << true;
    }
    void anEmployeeWhoseRateCannotBeReadLeavesNoCostUndefined()
    {
        QFETCH(QString, entryEmployee);
        QFETCH(QString, picked);
        QFETCH(QString, typed);
        QFETCH(QString, hours);
        QFETCH(bool, saved);
        // The entry's employee is set before the window reads the entry.
        db().db().execute(QStringLiteral("UPDATE Job_Log SET Employee = ? WHERE Task_ID = ?"), {entryEmployee, m_entry});
        QVERIFY(openForEditing());
        type("txtNote", QStringLiteral("changed"));
        if (!picked.isEmpty())
            choose("dbcPEmpE", picked);
        if (!typed.isEmpty())
            typeEmployee(typed);
        if (!hours.isEmpty())
            type("txtPJHrs", hours);
        // In every row the shown cost stays at the old value rather than becoming blank or zero.
        QCOMPARE(edit("txtCost")->text(), QStringLiteral("$123.46"));
        click("cmdSave");
        // The stored cost is the same in every row; only the note and employee tell a refused save
        // from one that went through.
        QCOMPARE(storedCost(), 1234567);
        if (saved) {
            QVERIFY(m_dialogs->messages.isEmpty());
            QCOMPARE(stored("Notes").toString(), QStringLiteral("changed"));
            return;
        }
        // A refused save shows exactly one critical message, writes neither the note nor the
        // employee, and keeps the window editing.
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Critical);
        QVERIFY2(m_dialogs->lastMessage().text.contains(QStringLiteral("cost of this entry cannot be worked out")),
                 qPrintable(m_dialogs->lastMessage().text));
        QCOMPARE(stored("Notes").toString(), QStringLiteral("first coat"));
        QCOMPARE(stored("Employee").toString(), entryEmployee);
        QVERIFY(stillEditing());
    }

    void theCostIsShownWithTheLocalesCurrencyDecimals()
    {
        // The yen has no decimals in this locale, so the cost is shown in whole units.
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
        QVERIFY(openForEditing());
        // 123.4567 is shown as 123.
        QCOMPARE(edit("txtCost")->text(), QStringLiteral("\uFFE5123"));
        type("txtPJHrs", QStringLiteral("1.333"));
        // 1.333 h at 40 gives 53.32, which is shown as 53.
        QCOMPARE(edit("txtCost")->text(), QStringLiteral("\uFFE553"));
        click("cmdSave");
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(storedCost(), 533200); // 1.333 h at 40, not the 53 shown
    }

    void anEmployeeTypedInAnotherCaseIsTheListedOne()
    {
        QVERIFY(openForEditing());
        // The typed bOB is matched to the listed Bob regardless of case, so the stored name is Bob
        // and the cost is 2 h at 10.70.
        typeEmployee(QStringLiteral("bOB"));
        click("cmdSave");
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(stored("Employee").toString(), QStringLiteral("Bob"));
        QCOMPARE(storedCost(), 214000); // 2 h at 10.70
    }

    // --- Another entry while this one holds unsaved work -----------------------------------

    void anEntryBeingAddedIsNotSwitchedToAnEditWithoutTheUsersAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel);
        // For this row no answer is queued, which stands for the question being closed.
        QTest::newRow("the question closed") << int(QMessageBox::NoButton);
        QTest::newRow("Discard") << int(QMessageBox::Discard);
        QTest::newRow("Save") << int(QMessageBox::Save);
    }
    void anEntryBeingAddedIsNotSwitchedToAnEditWithoutTheUsersAnswer()
    {
        QFETCH(int, answer);
        const auto reply = QMessageBox::StandardButton(answer);
        // A task step for the project, so Fit can be chosen as the task in add mode.
        db().db().execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee) VALUES (?, 1, 'Fit', 'Ann')"),
                          {m_kitchen});
        // Another user's entry in progress, on another machine.
        const qint64 elsewhere = db().db().reserveProvisionalNumber();
        db().db().execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, "
                                         "DateUsed) VALUES (?, ?, 'X-1', 'Theirs', 1, ?)"),
                          {m_kitchen, elsewhere, kEntryDate});
        // The add-mode window gets a full entry, including Paint filed under its own provisional
        // number.
        QPointer<frmLEntry> adding = ll::WindowRegistry::instance().open<frmLEntry>();
        m_window = adding;
        choose("dbcPJob", QStringLiteral("Kitchen"));
        choose("dbcPEmp", QStringLiteral("Ann"));
        choose("dbcTask", QStringLiteral("Fit"));
        type("txtPJHrs", QStringLiteral("3"));
        type("txtNote", QStringLiteral("typed"));
        choose("dbcJobMat", QStringLiteral("Paint"));
        click("cmdAddJobMat");
        const qint64 own = adding->provisionalNumber();
        QCOMPARE(pendingUnder(own), 1);
        if (reply != QMessageBox::NoButton)
            m_dialogs->answers << reply;

        // The result is not checked here, because the same window is found whether or not it
        // switched; the checks below tell the two apart.
        openForEditing();
        QCOMPARE(m_window.data(), adding.data());
        QCOMPARE(m_dialogs->messages.size(), 1);
        const FakeDialogService::Message asked = m_dialogs->messages.first();
        QCOMPARE(asked.icon, DialogService::Icon::Question);
        // Before anything changes, the user is asked whether to save, discard or cancel the entry
        // being added.
        QCOMPARE(asked.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QCOMPARE(asked.title, QStringLiteral("Complete a Task Entry"));
        QCOMPARE(pendingUnder(elsewhere), 1);

        // Only Save or Discard lets the window switch to editing. Cancel and a closed question
        // keep the add in progress, and the log stays open.
        const bool switched = reply == QMessageBox::Save || reply == QMessageBox::Discard;
        QCOMPARE(m_window->isEditing(), switched);
        QCOMPARE(log() == nullptr, switched);
        const qint64 added = count("SELECT COUNT(*) AS N FROM Job_Log WHERE Task = 'Fit'");
        // When the window did not switch, nothing is added and the pending material stays. Every
        // field and the add button are still there to finish the entry.
        if (!switched) {
            QCOMPARE(added, 0);
            QCOMPARE(pendingUnder(own), 1);
            QCOMPARE(combo("dbcPJob")->currentText(), QStringLiteral("Kitchen"));
            QCOMPARE(combo("dbcTask")->currentText(), QStringLiteral("Fit"));
            QCOMPARE(edit("txtPJHrs")->text(), QStringLiteral("3"));
            QCOMPARE(edit("txtNote")->text(), QStringLiteral("typed"));
            QCOMPARE(ll::test::gridColumn(m_window, QStringLiteral("dbgMats"), 0), QStringList({"P-2K"}));
            QVERIFY(button("cmdPJob")->isVisible() && button("cmdPJob")->isEnabled());
            return;
        }
        QCOMPARE(combo("dbcJTask")->currentText(), QStringLiteral("Paint walls"));
        // After a switch the window's pending rows are gone either way. Save moves Paint under the
        // new entry's Task_ID, while Discard leaves no P-2K used anywhere.
        QCOMPARE(pendingUnder(own), 0);
        QCOMPARE(added, reply == QMessageBox::Save ? 1 : 0);
        if (reply == QMessageBox::Save)
            QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?",
                           {count("SELECT Task_ID FROM Job_Log WHERE Task = 'Fit'")}),
                     1);
        else
            QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE MaterialCode = 'P-2K'"), 0);
    }

    void aChangedEditIsNotSwitchedToAnotherEntryWithoutTheUsersAnswer_data()
    {
        // An empty note means the edit was not changed, so no question should be asked.
        QTest::addColumn<QString>("note"); // empty: nothing changed
        QTest::addColumn<int>("answer");
        QTest::newRow("nothing changed") << QString() << int(QMessageBox::NoButton);
        QTest::newRow("Cancel") << "changed" << int(QMessageBox::Cancel);
        QTest::newRow("Discard") << "changed" << int(QMessageBox::Discard);
        QTest::newRow("Save") << "changed" << int(QMessageBox::Save);
    }
    void aChangedEditIsNotSwitchedToAnotherEntryWithoutTheUsersAnswer()
    {
        QFETCH(QString, note);
        QFETCH(int, answer);
        const auto reply = QMessageBox::StandardButton(answer);
        QVERIFY(openForEditing());
        if (!note.isEmpty())
            type("txtNote", note);
        if (reply != QMessageBox::NoButton)
            m_dialogs->answers << reply;

        // The log opened again (Log > View) and Edit on another entry.
        QVERIFY(openForEditing(m_other));
        // The question is asked only when the open edit has unsaved changes.
        const bool asked = !note.isEmpty();
        QCOMPARE(m_dialogs->messages.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(m_dialogs->lastMessage().buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // The window stays in edit mode in every row. It shows the other entry, Tidy by Bob with
        // an empty note, only when nothing was changed or the user chose Save or Discard.
        const bool switched = !asked || reply == QMessageBox::Save || reply == QMessageBox::Discard;
        QVERIFY(stillEditing());
        QCOMPARE(combo("dbcJTask")->currentText(), switched ? QStringLiteral("Tidy") : QStringLiteral("Paint walls"));
        QCOMPARE(combo("dbcPEmpE")->currentText(), switched ? QStringLiteral("Bob") : QStringLiteral("Ann"));
        QCOMPARE(edit("txtNote")->text(), switched ? QString() : note);
        QCOMPARE(log() == nullptr, switched);
        // Only Save writes the changed note onto the first entry.
        QCOMPARE(stored("Notes").toString(), reply == QMessageBox::Save ? note : QStringLiteral("first coat"));
    }

    void aSwitchThatCannotReadTheEntryLeavesTheAddModeWindowAsItWas_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("its project cannot be read") << "Job";
        QTest::newRow("the employees cannot be read") << "Employee";
    }
    void aSwitchThatCannotReadTheEntryLeavesTheAddModeWindowAsItWas()
    {
        QFETCH(QString, table);
        // The entry's project is completed, so the add mode never offers it.
        db().db().execute(QStringLiteral("UPDATE Job SET Job_Complete = True WHERE Job_ID = ?"), {m_kitchen});
        // Garage is the only open project, so the add-mode project list holds exactly one item.
        db().db().execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Client) VALUES ('GAR', 'Garage', 'Zed')"));
        db().db().execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID"));
        m_window = ll::WindowRegistry::instance().open<frmLEntry>();
        QVERIFY(m_window);

        // The table is missing only while Edit is pressed, so the switch fails but later reads
        // work.
        rename(table, QStringLiteral("Away"));
        openForEditing();
        rename(QStringLiteral("Away"), table);

        // A failed switch shows one critical message, keeps add mode and its title, and leaves the
        // log open. The add-mode lists still work afterwards.
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Critical);
        QVERIFY(!m_window->isEditing());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Complete a Task Entry"));
        QVERIFY(log());
        choose("dbcPJob", QStringLiteral("Garage"));
        QCOMPARE(combo("dbcPJob")->count(), 1);
        // Choosing Garage fills txtProj with Garage's id.
        QCOMPARE(edit("txtProj")->text().toLongLong(), count("SELECT Job_ID FROM Job WHERE Job_Desc = 'Garage'"));
    }

    void aSavedEditWhoseLogCannotBeReadAgainSaysItWasSaved()
    {
        QVERIFY(openForEditing());
        type("txtNote", QStringLiteral("changed"));
        // The used-material table is missing only during Save, so the entry itself is written but
        // the list cannot be read again.
        rename(QStringLiteral("Job_Log_Mat"), QStringLiteral("Away"));
        click("cmdSave");
        rename(QStringLiteral("Away"), QStringLiteral("Job_Log_Mat"));
        QCOMPARE(stored("Notes").toString(), QStringLiteral("changed"));
        // The log still opens, and the single message says the changes were saved.
        QVERIFY(log());
        QCOMPARE(m_dialogs->messages.size(), 1);
        const QString told = m_dialogs->lastMessage().text;
        QVERIFY2(told.startsWith(QStringLiteral("The changes to the entry were saved, but the list could not be refreshed")),
                 qPrintable(told));
    }

    void materialsChangedDuringTheEditBelongToTheEntryAndStayAfterClose()
    {
        QVERIFY(openForEditing());
        choose("dbcJobMat", QStringLiteral("Paint"));
        // 3 Paint at 11.25 gives 33.75, stored as 337500 units.
        type("txtMatNum", QStringLiteral("3"));
        click("cmdEJmat");
        // Ticking chkEmat swaps the project-material add button for the stock-material one.
        control<QCheckBox>("chkEmat")->setChecked(true);
        QVERIFY(button("cmdEmat")->isVisible());
        QVERIFY(!button("cmdEJmat")->isVisible());
        choose("dbcMat", QStringLiteral("Bolts"));
        click("cmdEmat");
        // New rows are listed after the entry's existing E-1 and are filed under the entry's own
        // Task_ID.
        QCOMPARE(materials(), QStringList({"E-1", "P-2K", "B-1"}));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {m_entry}), 3);
        QCOMPARE(db().value("SELECT SubCost FROM Job_Log_Mat WHERE MaterialCode = 'P-2K'").value<ll::Money>().units(),
                 337500);

        // A removal keeps the list on the entry's own rows, not on the other entry's of that day.
        ll::test::selectRow(m_window, QStringLiteral("dbgMats"), 0);
        // The removal asks for confirmation; Yes is queued for it.
        m_dialogs->answers << QMessageBox::Yes;
        click("cmdRemove");
        QCOMPARE(materials(), QStringList({"P-2K", "B-1"}));

        // Closing without saving keeps the material changes. The entry has 2 rows left, and the
        // other entry's single row is untouched.
        click("cmdClose");
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {m_entry}), 2);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = ?", {m_other}), 1);
    }

    void afterSaveOrCloseTheLogOpensAfreshWithNoFilter_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Save") << "cmdSave";
        QTest::newRow("Close") << "cmdClose";
        // An empty name means closing through the window itself instead of a button.
        QTest::newRow("the close box") << "";
    }
    void afterSaveOrCloseTheLogOpensAfreshWithNoFilter()
    {
        QFETCH(QString, how);
        frmJLog *list = ll::WindowRegistry::instance().open<frmJLog>(false);
        QVERIFY(list);
        // The log is filtered to Ann, which leaves one of the two entries.
        ll::test::child<QComboBox>(list, "dbcJLEmp")->setEditText(QStringLiteral("Ann"));
        ll::test::press(ll::test::button(list, "cmdFilt"));
        QCOMPARE(list->dtaJLog->rowCount(), 1);
        QVERIFY(openForEditing());
        QVERIFY(!log());
        type("txtNote", QStringLiteral("changed"));
        type("txtPJHrs", QStringLiteral("5"));
        if (how.isEmpty())
            m_window->close();
        else
            click(qPrintable(how));
        ll::test::settle();
        // The guarded pointer is null, so the edit window was destroyed, not just hidden.
        QVERIFY(!m_window);

        frmJLog *again = log();
        QVERIFY(again);
        QVERIFY(again->isVisible());
        // The log comes back with its filter reset, showing both entries.
        QCOMPARE(ll::test::child<QComboBox>(again, "dbcJLEmp")->currentText(), QStringLiteral("<All Employees>"));
        QCOMPARE(again->dtaJLog->rowCount(), 2);
        const bool saved = how == QLatin1String("cmdSave");
        QCOMPARE(stored("Notes").toString(), saved ? QStringLiteral("changed") : QStringLiteral("first coat"));
        QCOMPARE(stored("Hours").toDouble(), saved ? 5.0 : 2.0);
        // Only Save writes 5 h at 40, which is 200, or 2000000 units; Close keeps the old values.
        QCOMPARE(storedCost(), saved ? 2000000 : 1234567);
        QVERIFY(m_dialogs->messages.isEmpty());

        // The next log entry window adds again.
        m_window = ll::WindowRegistry::instance().open<frmLEntry>();
        QVERIFY(!m_window->isEditing());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Complete a Task Entry"));
    }
};

// QTEST_MAIN builds a main that runs every private slot of the class as a test case.
QTEST_MAIN(tst_frmLEntryEdit)
#include "tst_frmlentryedit.moc"
