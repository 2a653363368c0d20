/*
 * Drives the project card window through its real widgets with QtTest, against a temporary
 * database that is seeded fresh for each test, and checks both what the widgets show and which
 * rows end up in Job, Job_Task and Job_Materials. Each test opens a card, either new through the
 * window registry or for editing an existing Job row. It then types and clicks through helpers
 * that find controls by object name, and replies to message boxes through a dialog service whose
 * queued answers the card consumes and whose recorded messages the tests read back. Several tests
 * open a second connection to act as another user, whose draft rows must survive this card's saves
 * and closes. init seeds clients, employees and materials; cleanup closes every registered window
 * and flushes deferred deletes before the database is dropped.
 */
#include "projects/frmJobCard.h"

#include "ui/WindowKit.h"
#include "app/mdiMain.h"
#include "masters/frmClnt.h"
#include "masters/frmMat.h"
#include "data/Database.h"
#include "data/RecordModel.h"
#include "data/Value.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using ll::frmJobCard;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// Text the card shows whenever typed input cannot be used or a row would not fit; the invalid-data
// tests compare each message against it word for word.
const QString kInvalidText = QStringLiteral("Incorrect data type entered in a field, please correct.");
// The leading space is part of the title the tests expect, so an exact compare fails if it is
// trimmed.
const QString kInvalidTitle = QStringLiteral(" Invalid Data");

} // namespace

// Every private slot is a QtTest case, run in declaration order, with init before it and cleanup
// after it; data slots ending in _data feed their namesake one row at a time.
class tst_frmJobCard final : public QObject {
    Q_OBJECT

private:
    // Owned here and reset in cleanup only after all windows have closed, because closing a new
    // card still deletes its draft rows through the database.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeDialogService> m_dialogs;
    // A QPointer becomes null once the card is deleted, which lets cardIsOpen and control() tell a
    // destroyed card from a hidden one.
    QPointer<frmJobCard> m_card;

    TempDatabase &db() { return *m_db; }
    // Returns the first column of the first row as a qint64, so it serves both COUNT(*) queries
    // and single Job_ID or Job_Num look-ups.
    qint64 count(const QString &jetSql, const QVariantList &params = {}) { return db().scalar(jetSql, params); }

    // Searches all of the card's descendants by object name; with no card, or no widget of that
    // type and name, it warns and returns null, so a renamed widget shows up as a "no control"
    // warning naming it.
    template <class W> W *control(const char *name)
    {
        W *w = m_card ? m_card->findChild<W *>(QLatin1String(name)) : nullptr;
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    QLineEdit *edit(const char *name) { return control<QLineEdit>(name); }
    QComboBox *combo(const char *name) { return control<QComboBox>(name); }
    QPushButton *button(const char *name) { return control<QPushButton>(name); }
    bool enabled(const char *name) { return button(name)->isEnabled(); }
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Clears first so the new text replaces the old one, then sends real key presses so the card's
    // text-change handlers and input limits run, as in the eleven-character code test.
    void type(const char *name, const QString &text)
    {
        edit(name)->clear();
        QTest::keyClicks(edit(name), text);
    }
    // Types into the line edit of an editable combo; this changes the shown text without choosing
    // an item, which is why the leader test needs a click before the card looks at it.
    void typeInCombo(const char *name, const QString &text)
    {
        combo(name)->lineEdit()->clear();
        QTest::keyClicks(combo(name)->lineEdit(), text);
    }
    // Chooses by index rather than typing so the card's index-change handlers run; when the item
    // is missing, QVERIFY2 fails the test and returns from this helper only.
    void choose(const char *name, const QString &item)
    {
        QComboBox *c = combo(name);
        const int index = c->findText(item);
        QVERIFY2(index >= 0, qPrintable(item));
        c->setCurrentIndex(index);
    }

    // Opens through the window registry, as the application does, and keeps a guarded pointer to
    // the card it returns.
    frmJobCard *openNewCard()
    {
        m_card = ll::WindowRegistry::instance().open<frmJobCard>();
        return m_card;
    }
    // Delivering pending deferred deletes first means a card that was closed and scheduled for
    // deletion is already gone, so the guarded pointer is null before visibility is checked.
    bool cardIsOpen()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m_card && m_card->isVisible();
    }

    // Fills the task entries without adding them. Choosing the employee fills txtERate with that
    // employee's rate, so a rate given here is typed afterwards and replaces it; a null rate keeps
    // the offered one.
    void enterTask(const QString &step, const QString &task, const QString &employee, const QString &hours,
                   const QString &rate = {})
    {
        type("txtETask", task);
        type("txtEStep", step);
        choose("dbcEEmp", employee);
        if (!rate.isNull())
            type("txtERate", rate);
        type("txtEHours", hours);
    }
    void addTask(const QString &step, const QString &task, const QString &employee, const QString &hours,
                 const QString &rate = {})
    {
        enterTask(step, task, employee, hours, rate);
        // Edit mode hides cmdTAdd and shows cmdTAdd2, so the helper clicks whichever add button
        // the current mode shows.
        click(m_card->isEditing() ? "cmdTAdd2" : "cmdTAdd");
    }
    // Chooses the material, types the number and clicks the add button of the current mode, which
    // mirrors addTask.
    void addMaterial(const QString &material, const QString &number)
    {
        choose("dbcMat", material);
        type("txtMatNo", number);
        click(m_card->isEditing() ? "cmdAdd2" : "cmdAdd");
    }
    // Fills code, name and client, plus the leader unless told not to, so the save-enablement
    // tests can leave the leader out.
    void fillHeader(bool withLeader = true)
    {
        type("txtJCode", QStringLiteral("P-100"));
        type("txtJob", QStringLiteral("Kitchen"));
        typeInCombo("dbcClient", QStringLiteral("Acme"));
        if (withLeader)
            typeInCombo("dbcProLead", QStringLiteral("Ann"));
    }
    // Brings the grid's tab to the front, as a user would before clicking in it.
    void showTabOf(QTableView *grid)
    {
        // The grid may sit on a hidden tab, where its cells have no usable position; the tab
        // holding it is brought forward first.
        auto *tabs = control<QTabWidget>("SSTab1");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(grid))
                tabs->setCurrentIndex(i);
        // Lets the newly shown tab lay out before visualRect or header positions are read.
        QCoreApplication::processEvents();
    }
    void selectRow(QTableView *grid, int row)
    {
        showTabOf(grid);
        // Clicks the centre of the row's first cell, in viewport coordinates, which is how a user
        // selects the row before deleting it.
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void clickHeader(QTableView *grid, int section)
    {
        showTabOf(grid);
        QHeaderView *header = grid->horizontalHeader();
        // Aims at the middle of the section in header viewport coordinates, so the click lands on
        // that section even after columns have been resized.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // Reads display data, so the cells come back as the grid formats them, for example "$45.50"
    // rather than 45.5.
    QStringList column(QTableView *grid, int section)
    {
        QStringList cells;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            cells << grid->model()->index(r, section).data().toString();
        return cells;
    }

    // Inserts a saved project straight into Job with lead Bob and client Acme; the quoted amount
    // is labour plus materials, and a complete flag is written as -1, the Jet value for True.
    qint64 addProject(const QString &code, const QString &name, double quotedHours, double labour, double materials,
                      bool complete = false)
    {
        db().db().execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Job_Lead, Client, Start_Date, "
                                         "Exp_Finish_Date, Quoted_Hours, Hours_Cost, Materials_Total, "
                                         "Quoted_Amount, Job_Complete) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {code, name, QStringLiteral("Bob"), QStringLiteral("Acme"), QStringLiteral("2024-03-01"),
                           QStringLiteral("2024-04-30"), quotedHours, QVariant(labour),
                           QVariant(materials), QVariant(labour + materials),
                           complete ? -1 : 0});
        // The new row's Job_ID is read back as the largest one, then copied into Job_Num, matching
        // what a saved card leaves behind (the save test checks Job_Num equals Job_ID).
        const qint64 id = count(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job"));
        db().db().execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID WHERE Job_ID = ?"), {id});
        return id;
    }
    // Static and taking a Database so it can write through either this connection or another
    // user's; the employee is always Ann and Sub_Total is rate times hours, for example 10 × 2 =
    // 20.
    static void insertTask(ll::Database &database, qint64 jobId, double step, const QString &task, double hours,
                           double rate)
    {
        database.execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hour_Rate, Hours, "
                                        "Sub_Total) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {jobId, step, task, QStringLiteral("Ann"), QVariant(rate), hours,
                          QVariant(rate * hours)});
    }
    // Same pattern for materials: SubCost is price times number, for example 12 × 2 = 24.
    static void insertMaterial(ll::Database &database, qint64 jobId, const QString &code, const QString &material,
                               double number, double price)
    {
        database.execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc, Number, "
                                        "UnitCost, SubCost) VALUES (?, ?, ?, ?, ?, ?)"),
                         {jobId, code, material, number, QVariant(price),
                          QVariant(price * number)});
    }
    // Reads a stored amount as a plain double, which is adequate where the expected values are
    // exact in binary.
    double money(const QString &jetSql, const QVariantList &params = {}) { return db().value(jetSql, params).toDouble(); }
    // Reads the stored amount as ll::Money and returns its integer units; the rounding test shows
    // an amount of 2.675 as 26750 units, that is, ten-thousandths.
    qint64 units(const QString &jetSql, const QVariantList &params = {})
    {
        return db().value(jetSql, params).value<ll::Money>().units();
    }

private slots:
    // Pins the locale so currency texts such as "$1,234.50" and short dates come out the same on
    // every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Each test starts from a new database. Employees Bob at 30 and Ann at 45.5 supply the rates
    // the task totals are built from.
    void init()
    {
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
        db().addClient(QStringLiteral("AC"), QStringLiteral("Acme"));
        db().addClient(QStringLiteral("BU"), QStringLiteral("Builders Ltd"));
        db().addEmployee(QStringLiteral("Bob"), 30);
        db().addEmployee(QStringLiteral("Ann"), 45.5);
        // The fifth argument is the price the card copies into Job_Materials, as the material
        // tests show (Paint at 12 gives 3 × 12 = 36).
        db().addMaterial(QStringLiteral("B-1"), QStringLiteral("Bolts"), 1, 50, 1.5, QStringLiteral("Fix Co"),
                         QStringLiteral("Shelf 1"));
        db().addMaterial(QStringLiteral("P-2"), QStringLiteral("Paint"), 10, 20, 12, QStringLiteral("Colour Inc"),
                         QStringLiteral("Store"));
        db().addMaterial(QStringLiteral("W-3"), QStringLiteral("Wood"), 4, 25, 5, QStringLiteral("Timber"),
                         QStringLiteral("Yard"));
    }

    // Windows close first so a new card's close handling can still delete its drafts; deferred
    // deletes are then delivered before the dialog service and database are destroyed.
    void cleanup()
    {
        ll::WindowRegistry::instance().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_dialogs.reset();
        m_db.reset();
    }

    // --- New mode ---------------------------------------------------------------------

    void aNewCardOpensWithItsCaptionsAndItsButtonsDisabled()
    {
        QVERIFY(openNewCard());
        QCOMPARE(m_card->windowTitle(), QStringLiteral("Project Card"));
        QCOMPARE(control<QLabel>("Label12")->text(), QStringLiteral("PROJECT   CARD"));
        QCOMPARE(control<QGroupBox>("Frame1")->title(), QStringLiteral("Enter a New Project"));
        auto *tabs = control<QTabWidget>("SSTab1");
        QCOMPARE(tabs->tabText(0), QStringLiteral("Build a Task List - Estimate Hours"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Materials Required - Estimate"));
        // Save and both add and delete buttons start disabled because nothing has been entered or
        // added yet.
        for (const char *name : {"cmdJAdd", "cmdTAdd", "cmdDelTask", "cmdAdd", "cmdDel"})
            QVERIFY2(!enabled(name), name);
        // These are the edit-mode buttons; a new card keeps them hidden.
        for (const char *name : {"cmdSave", "cmdCls", "cmdTAdd2", "cmdDelTask2", "cmdAdd2", "cmdDelMat2"})
            QVERIFY2(button(name)->isHidden(), name);
        QVERIFY(control<QCheckBox>("chkComp")->isHidden());
        QCOMPARE(edit("txtMatNo")->text(), QStringLiteral("1"));
        // "0" in txtJN means no provisional number has been reserved yet; the first added row
        // reserves one.
        QCOMPARE(edit("txtJN")->text(), QStringLiteral("0"));
        for (const char *name : {"DTStart", "DTEnd", "DTTask"})
            QCOMPARE(control<QDateEdit>(name)->date(), QDate::currentDate());
        // Two clients and two employees were seeded in init, so both combos list exactly two
        // entries.
        QCOMPARE(combo("dbcClient")->count(), 2);
        QCOMPARE(combo("dbcProLead")->count(), 2);
        QCOMPARE(combo("dbcEEmp")->currentText(), QString());
        QCOMPARE(combo("dbcMat")->currentText(), QString());

        // Collects the grid model's horizontal header texts in column order.
        auto captions = [](QTableView *grid) {
            QStringList list;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                list << grid->model()->headerData(c, Qt::Horizontal).toString();
            return list;
        };
        QCOMPARE(captions(control<QTableView>("dbgTasks")),
                 QStringList({"Step", "Task", "Task Date", "Employee", "Hours", "Hourly Rate", "Sub Total"}));
        QCOMPARE(captions(control<QTableView>("dbgMats")),
                 QStringList({"Part No.", "Material", "Number", "Price", "Location", "Supplier"}));
    }

    void theTotalsAreFormattedAgainWhenTheCodeGetsTheFocus()
    {
        QVERIFY(openNewCard());
        // Focus can move between fields only in an active window, so the test waits for activation
        // before it moves focus.
        m_card->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_card));
        // Focus goes away from the code field and back again, and that return to the code field
        // makes the card format its totals as currency. Untouched, they read "0.00", as the
        // overflow test shows.
        edit("txtJob")->setFocus();
        edit("txtJCode")->setFocus();
        QTRY_VERIFY(edit("txtJCode")->hasFocus());
        for (const char *name : {"txtLabTotal", "txtMatTotal", "txtJQuote"})
            QCOMPARE(edit(name)->text(), QStringLiteral("$0.00"));
    }

    void fileNewProjectAndItsToolButtonShowTheOneCardInsideTheMainWindow()
    {
        // A real main window shows how the menu and the tool button place the card inside the MDI
        // area.
        ll::mdiMain main;
        QVERIFY(main.load());
        main.show();
        main.mnuFileNewPro->trigger();
        auto &registry = ll::WindowRegistry::instance();
        // The menu action creates the card through the registry, so the card is looked up there
        // rather than returned.
        m_card = registry.find<frmJobCard>();
        QVERIFY(m_card);
        QVERIFY(m_card->isVisible());
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(main.mdiArea()->subWindowList().first()->widget(), m_card.data());
        type("txtJob", QStringLiteral("Half typed"));
        // The tool button must raise the existing card rather than open a second one, keeping the
        // half-typed text.
        QTest::mouseClick(main.fbtnJobs, Qt::LeftButton);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1); // brought to the front as it was
        QCOMPARE(edit("txtJob")->text(), QStringLiteral("Half typed"));
        // Windows are closed while main still exists, since the card lives in main's MDI area.
        registry.closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void saveNeedsCodeNameClientLeaderAndATask()
    {
        QVERIFY(openNewCard());
        fillHeader();
        // Code, name, client and leader are all filled, yet save stays disabled until at least one
        // task exists.
        QVERIFY(!enabled("cmdJAdd")); // no task yet
        addTask("1", "Frame", "Ann", "3");
        QVERIFY(enabled("cmdJAdd"));
        // Clearing any one of code, name or client disables save again; each refill enables it.
        type("txtJob", QString());
        QVERIFY(!enabled("cmdJAdd"));
        type("txtJob", QStringLiteral("Kitchen"));
        QVERIFY(enabled("cmdJAdd"));
        combo("dbcClient")->lineEdit()->clear();
        QVERIFY(!enabled("cmdJAdd"));
        typeInCombo("dbcClient", QStringLiteral("Acme"));
        type("txtJCode", QString());
        QVERIFY(!enabled("cmdJAdd"));
    }

    void aLeaderTypedIsSeenAtTheNextClickOnTheLeaderCombo()
    {
        QVERIFY(openNewCard());
        fillHeader(false);
        addTask("1", "Frame", "Ann", "3");
        QVERIFY(!enabled("cmdJAdd"));
        // Typing a leader that is not in the list does not make the card re-check it.
        typeInCombo("dbcProLead", QStringLiteral("Zoe"));
        QVERIFY(!enabled("cmdJAdd")); // typing alone is not looked at
        // Clicking the leader combo makes the card read the typed leader, and save becomes
        // enabled.
        QTest::mouseClick(combo("dbcProLead")->lineEdit(), Qt::LeftButton);
        QVERIFY(enabled("cmdJAdd"));
        // Clearing the leader afterwards is also not looked at, so save stays enabled until
        // another checked field changes.
        combo("dbcProLead")->lineEdit()->clear();
        QVERIFY(enabled("cmdJAdd"));
        // Editing the code re-runs the check, which now sees the empty leader.
        type("txtJCode", QStringLiteral("P-2")); // any later change of the code looks again
        QVERIFY(!enabled("cmdJAdd"));
    }

    void taskAddNeedsAllFiveEntries_data()
    {
        // Each row names the one entry left empty; "nothing" leaves every entry filled and expects
        // the add buttons enabled.
        QTest::addColumn<QString>("leftEmpty");
        QTest::newRow("nothing") << QString();
        QTest::newRow("task") << "txtETask";
        QTest::newRow("step") << "txtEStep";
        QTest::newRow("rate") << "txtERate";
        QTest::newRow("hours") << "txtEHours";
        QTest::newRow("employee") << "dbcEEmp";
    }
    void taskAddNeedsAllFiveEntries()
    {
        QFETCH(QString, leftEmpty);
        QVERIFY(openNewCard());
        enterTask("1", "Frame", "Ann", "3");
        // The employee is a combo, so it is emptied by removing the selection rather than by
        // clearing text.
        if (leftEmpty == QLatin1String("dbcEEmp"))
            combo("dbcEEmp")->setCurrentIndex(-1);
        else if (!leftEmpty.isEmpty())
            type(qPrintable(leftEmpty), QString());
        // Both add buttons follow the same rule even though only one of them is shown in each
        // mode.
        QCOMPARE(enabled("cmdTAdd"), leftEmpty.isEmpty());
        QCOMPARE(enabled("cmdTAdd2"), leftEmpty.isEmpty());
    }

    void materialAddNeedsAMaterialAndANumber()
    {
        QVERIFY(openNewCard());
        // txtMatNo starts at "1", yet add stays disabled until a material is chosen.
        QVERIFY(!enabled("cmdAdd")); // "1" is there, no material yet
        choose("dbcMat", QStringLiteral("Paint"));
        QVERIFY(enabled("cmdAdd"));
        type("txtMatNo", QString());
        QVERIFY(!enabled("cmdAdd"));
        type("txtMatNo", QStringLiteral("2"));
        QVERIFY(enabled("cmdAdd"));
    }

    void clientsAndMaterialsEnteredElsewhereAppearAtTheNextClickOrChange()
    {
        QVERIFY(openNewCard());
        // Rows added directly to the database after the card has read its lists.
        db().addClient(QStringLiteral("NE"), QStringLiteral("Newcomer"));
        db().addMaterial(QStringLiteral("G-9"), QStringLiteral("Glue"), 2, 50, 3, QStringLiteral("Fix Co"),
                         QStringLiteral("Shelf 2"));
        // The client list still holds only what was read when the card opened.
        QCOMPARE(combo("dbcClient")->count(), 2);
        // Clicking the client combo re-reads the clients, so the list grows to three.
        QTest::mouseClick(combo("dbcClient")->lineEdit(), Qt::LeftButton);
        QCOMPARE(combo("dbcClient")->count(), 3);
        QVERIFY(combo("dbcClient")->findText(QStringLiteral("Newcomer")) >= 0);

        QCOMPARE(combo("dbcMat")->count(), 3);
        // For materials, choosing an item triggers the re-read, so the count goes from 3 to 4.
        choose("dbcMat", QStringLiteral("Wood"));
        QCOMPARE(combo("dbcMat")->count(), 4);
        // Re-reading the list must keep the chosen item selected.
        QCOMPARE(combo("dbcMat")->currentText(), QStringLiteral("Wood")); // the choice survives the re-read
    }

    void theNewButtonsOpenTheClientsAndMaterialsWindowsBesideTheCard()
    {
        QVERIFY(openNewCard());
        click("cmdNewClnt");
        click("cmdNewMat");
        auto &registry = ll::WindowRegistry::instance();
        QVERIFY(registry.find<ll::frmClnt>());
        QVERIFY(registry.find<ll::frmMat>());
        QVERIFY(registry.find<ll::frmClnt>()->isVisible());
        // Opening the other windows must leave the card open as well.
        QVERIFY(cardIsOpen());
    }

    void choosingAnEmployeeOffersTheirRate()
    {
        QVERIFY(openNewCard());
        choose("dbcEEmp", QStringLiteral("Ann"));
        // The rate is shown in its shortest form: 45.5 and 30, without trailing zeros.
        QCOMPARE(edit("txtERate")->text(), QStringLiteral("45.5"));
        choose("dbcEEmp", QStringLiteral("Bob"));
        QCOMPARE(edit("txtERate")->text(), QStringLiteral("30"));
    }

    void anEmployeeRemovedByAnotherUserLendsNoRateNotEvenTheOneBefore()
    {
        QVERIFY(openNewCard());
        enterTask("1", "Frame", "Bob", "2");
        QCOMPARE(edit("txtERate")->text(), QStringLiteral("30"));
        // A second connection acts as another user who removes Ann after the card has listed her.
        auto otherUser = db().openAnother();
        otherUser->execute(QStringLiteral("Delete * FROM Employee WHERE Emp_Name = ?"), {QStringLiteral("Ann")});

        // Ann is still in the combo because the list was read before the deletion, so choosing her
        // looks up a rate that is no longer there.
        choose("dbcEEmp", QStringLiteral("Ann"));
        // The rate is cleared rather than left at Bob's 30 from the previous choice.
        QCOMPARE(edit("txtERate")->text(), QString());
        QVERIFY(!enabled("cmdTAdd"));
        // A click on the disabled button emits nothing, so no task is stored.
        QTest::mouseClick(button("cmdTAdd"), Qt::LeftButton);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task"), qint64(0));

        // After the failed look-up, the next choice finds a rate normally.
        choose("dbcEEmp", QStringLiteral("Bob")); // still there: the look-up works again
        QCOMPARE(edit("txtERate")->text(), QStringLiteral("30"));
    }

    void addingATaskStoresRateTimesHoursUnderTheCardsOwnNumber()
    {
        QVERIFY(openNewCard());
        const QDate planned(2024, 5, 17);
        control<QDateEdit>("DTTask")->setDate(planned);
        addTask("1", "Frame", "Ann", "3");

        // The first added row reserves a provisional number, shown in txtJN, and it is negative.
        const qint64 provisional = edit("txtJN")->text().toLongLong();
        QVERIFY2(provisional < 0, qPrintable(edit("txtJN")->text()));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task"), qint64(1));
        QCOMPARE(count("SELECT Job_ID FROM Job_Task"), provisional);
        // 45.5 × 3 = 136.5 is stored as the task's sub total.
        QCOMPARE(money("SELECT Sub_Total FROM Job_Task"), 136.5);
        QCOMPARE(money("SELECT Hour_Rate FROM Job_Task"), 45.5);
        QCOMPARE(db().value("SELECT Hours FROM Job_Task").toDouble(), 3.0);
        QCOMPARE(db().value("SELECT Employee FROM Job_Task").toString(), QStringLiteral("Ann"));
        QCOMPARE(db().value("SELECT Task_Date FROM Job_Task").toDate(), planned);
        // A newly added task is stored as not completed.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Task_Completed = 0"), qint64(1));

        QCOMPARE(edit("txtJHrsQ")->text(), QStringLiteral("3"));
        QCOMPARE(edit("txtLabTotal")->text(), QStringLiteral("$136.50"));
        QCOMPARE(edit("txtJQuote")->text(), QStringLiteral("$136.50"));
        auto *grid = control<QTableView>("dbgTasks");
        QCOMPARE(grid->model()->rowCount(), 1);
        // The grid shows the stored amounts formatted as currency.
        QCOMPARE(column(grid, 5), QStringList({"$45.50"}));
        QCOMPARE(column(grid, 6), QStringList({"$136.50"}));
        QCOMPARE(column(grid, 2), QStringList({ll::shortDateText(planned)}));
        QVERIFY(enabled("cmdDelTask"));

        // After an add, the task entries are cleared so the next task starts empty; the task date
        // is kept.
        for (const char *name : {"txtETask", "txtEStep", "txtERate", "txtEHours"})
            QVERIFY2(edit(name)->text().isEmpty(), name);
        QCOMPARE(combo("dbcEEmp")->currentText(), QString());
        QCOMPARE(control<QDateEdit>("DTTask")->date(), planned);
        QVERIFY(!enabled("cmdTAdd"));
    }

    void tasksAreListedInStepOrder()
    {
        QVERIFY(openNewCard());
        // Steps 10, 9 and 2 list as 2, 9, 10, so the sort is numeric; a text sort would put 10
        // first. Labour is 30 + 30 + 45.5 = 105.5.
        addTask("10", "Paint", "Bob", "1");
        addTask("9", "Sand", "Bob", "1");
        addTask("2", "Frame", "Ann", "1");
        QCOMPARE(column(control<QTableView>("dbgTasks"), 1), QStringList({"Frame", "Sand", "Paint"}));
        QCOMPARE(edit("txtJHrsQ")->text(), QStringLiteral("3"));
        QCOMPARE(edit("txtLabTotal")->text(), QStringLiteral("$105.50"));
    }

    void deletingTheOnlyTaskEmptiesQuotedHoursAndDisablesSave()
    {
        QVERIFY(openNewCard());
        fillHeader();
        addTask("1", "Frame", "Ann", "3");
        QVERIFY(enabled("cmdJAdd"));

        // The fake dialog service replies No first, so the task must stay.
        m_dialogs->answers << QMessageBox::No;
        click("cmdDelTask");
        QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("Are you sure you want to remove this Task?"));
        QCOMPARE(m_dialogs->lastMessage().title, QStringLiteral("Delete Confirmation"));
        QCOMPARE(m_dialogs->lastMessage().icon, ll::DialogService::Icon::Question);
        QCOMPARE(m_dialogs->lastMessage().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task"), qint64(1));

        // Now Yes is queued, and the only task is removed.
        m_dialogs->answers << QMessageBox::Yes;
        click("cmdDelTask");
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task"), qint64(0));
        // With no tasks, quoted hours show empty rather than 0, and save is disabled again because
        // a task is required.
        QCOMPARE(edit("txtJHrsQ")->text(), QString());
        QVERIFY(!enabled("cmdJAdd"));
        QCOMPARE(edit("txtLabTotal")->text(), QStringLiteral("$0.00"));
        QCOMPARE(edit("txtJQuote")->text(), QStringLiteral("$0.00"));
        QVERIFY(!enabled("cmdDelTask"));
    }

    void addingAMaterialCopiesItAtItsSalePrice()
    {
        QVERIFY(openNewCard());
        // Paint is seeded at price 12, so 3 of them give 36.
        addMaterial(QStringLiteral("Paint"), QStringLiteral("3"));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials"), qint64(1));
        QCOMPARE(count("SELECT Job_ID FROM Job_Materials"), edit("txtJN")->text().toLongLong());
        QCOMPARE(db().value("SELECT MaterialCode FROM Job_Materials").toString(), QStringLiteral("P-2"));
        QCOMPARE(db().value("SELECT MaterialDesc FROM Job_Materials").toString(), QStringLiteral("Paint"));
        // Supplier and location are copied from the material list as well as code, name and price.
        QCOMPARE(db().value("SELECT Supplier FROM Job_Materials").toString(), QStringLiteral("Colour Inc"));
        QCOMPARE(db().value("SELECT Location FROM Job_Materials").toString(), QStringLiteral("Store"));
        QCOMPARE(money("SELECT UnitCost FROM Job_Materials"), 12.0);
        QCOMPARE(money("SELECT SubCost FROM Job_Materials"), 36.0);
        QCOMPARE(edit("txtMatTotal")->text(), QStringLiteral("$36.00"));
        QCOMPARE(edit("txtJQuote")->text(), QStringLiteral("$36.00"));
        QCOMPARE(column(control<QTableView>("dbgMats"), 3), QStringList({"$36.00"}));
        QCOMPARE(combo("dbcMat")->currentText(), QString());
        // After an add, the number box is left empty rather than reset to "1".
        QCOMPARE(edit("txtMatNo")->text(), QString());
        QVERIFY(enabled("cmdDel"));
    }

    void deletingTwoMaterialsLeavesTheSumOfTheRest()
    {
        QVERIFY(openNewCard());
        // The row sums are 36 + 15 + 20 = 71.
        addMaterial(QStringLiteral("Paint"), QStringLiteral("3")); // 36
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("10")); // 15
        addMaterial(QStringLiteral("Wood"), QStringLiteral("4"));   // 20
        QCOMPARE(edit("txtMatTotal")->text(), QStringLiteral("$71.00"));
        auto *grid = control<QTableView>("dbgMats");

        // One Yes is queued for each of the two confirmations to follow.
        m_dialogs->answers << QMessageBox::Yes << QMessageBox::Yes;
        selectRow(grid, 0);
        click("cmdDel");
        QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("Are you sure you want to remove this Material?"));
        QCOMPARE(m_dialogs->lastMessage().title, QStringLiteral("Delete Confirmation"));
        selectRow(grid, 1);
        click("cmdDel");

        QCOMPARE(column(grid, 1), QStringList({"Bolts"}));
        // Two rows are removed and the test expects only Bolts, at 15, to remain; the card's total
        // must agree with the stored sum.
        QCOMPARE(edit("txtMatTotal")->text(), QStringLiteral("$15.00"));
        QCOMPARE(money("SELECT SUM (SubCost) AS S FROM Job_Materials"), 15.0);
        QCOMPARE(edit("txtJQuote")->text(), QStringLiteral("$15.00"));
    }

    void aMaterialRemovedSinceTheListWasReadIsRefused()
    {
        QVERIFY(openNewCard());
        choose("dbcMat", QStringLiteral("Paint"));
        type("txtMatNo", QStringLiteral("2"));
        // The chosen material is deleted from the database behind the card's back before the add.
        db().db().execute(QStringLiteral("Delete * FROM Materials WHERE Material = ?"), {QStringLiteral("Paint")});
        // The add is refused with the invalid-data message, and no row is stored.
        click("cmdAdd");
        QCOMPARE(m_dialogs->lastMessage().text, kInvalidText);
        QCOMPARE(m_dialogs->lastMessage().title, kInvalidTitle);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials"), qint64(0));
        QVERIFY(cardIsOpen());
    }

    void aTasksProjectAndClientAreCopiedWhenItIsAdded()
    {
        QVERIFY(openNewCard());
        // A task added before the header is filled stores an empty project and client.
        addTask("1", "Early", "Bob", "1");
        fillHeader();
        addTask("2", "Later", "Bob", "1");
        // Renaming after the add does not touch stored tasks; project and client are copied once,
        // when the task is added.
        type("txtJob", QStringLiteral("Renamed"));
        QCOMPARE(db().value("SELECT Project FROM Job_Task WHERE Task = ?", {QStringLiteral("Early")}).toString(),
                 QString());
        QCOMPARE(db().value("SELECT Client FROM Job_Task WHERE Task = ?", {QStringLiteral("Early")}).toString(),
                 QString());
        QCOMPARE(db().value("SELECT Project FROM Job_Task WHERE Task = ?", {QStringLiteral("Later")}).toString(),
                 QStringLiteral("Kitchen"));
        QCOMPARE(db().value("SELECT Client FROM Job_Task WHERE Task = ?", {QStringLiteral("Later")}).toString(),
                 QStringLiteral("Acme"));
    }

    void aProjectCodeOfElevenCharactersCannotBeTyped()
    {
        QVERIFY(openNewCard());
        fillHeader();
        // Only ten characters are accepted, so the eleventh key press is dropped, and the saved
        // code is the ten-character text.
        type("txtJCode", QStringLiteral("ABCDEFGHIJK"));
        QCOMPARE(edit("txtJCode")->text(), QStringLiteral("ABCDEFGHIJ"));
        addTask("1", "Frame", "Ann", "3");
        click("cmdJAdd");
        QCOMPARE(db().value("SELECT Job_Code FROM Job").toString(), QStringLiteral("ABCDEFGHIJ"));
    }

    void savingANewProjectWritesOneJobAndRepointsOnlyItsOwnRows()
    {
        // An already saved project with a task, which the save must leave untouched.
        const qint64 older = addProject(QStringLiteral("OLD"), QStringLiteral("Older"), 1, 10, 0);
        insertTask(db().db(), older, 1, QStringLiteral("Old task"), 1, 10);
        // A second user's unsaved card, with a number of its own.
        auto other = db().openAnother();
        // Another user's unsaved card with its own provisional number and draft rows.
        const qint64 draft = other->reserveProvisionalNumber();
        insertTask(*other, draft, 1, QStringLiteral("Draft task"), 2, 20);
        insertMaterial(*other, draft, QStringLiteral("W-3"), QStringLiteral("Wood"), 1, 5);

        QVERIFY(openNewCard());
        fillHeader();
        control<QDateEdit>("DTStart")->setDate(QDate(2024, 6, 3));
        control<QDateEdit>("DTEnd")->setDate(QDate(2024, 7, 12));
        addTask("1", "Frame", "Ann", "3");
        addTask("2", "Paint", "Bob", "2.5");
        addMaterial(QStringLiteral("Paint"), QStringLiteral("3"));
        const qint64 provisional = edit("txtJN")->text().toLongLong();
        // This card's number must differ from the other user's reservation.
        QVERIFY(provisional < 0 && provisional != draft);
        const QString labour = edit("txtLabTotal")->text();
        const QString materials = edit("txtMatTotal")->text();
        const QString quote = edit("txtJQuote")->text();
        // Labour is 45.5 × 3 + 30 × 2.5 = 136.5 + 75 = 211.5; with Paint at 36 the quote is 247.5.
        QCOMPARE(labour, QStringLiteral("$211.50"));
        QCOMPARE(quote, QStringLiteral("$247.50"));
        QSignalSpy projectsChanged(m_card.data(), &frmJobCard::projectsChanged);

        click("cmdJAdd");
        QVERIFY(!cardIsOpen());
        QCOMPARE(m_dialogs->messages.size(), 0);
        // Saving a new card does not emit projectsChanged.
        QCOMPARE(projectsChanged.count(), 0); // an open project list shows it at its next refresh

        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job"), qint64(2));
        const qint64 id = count("SELECT Job_ID FROM Job WHERE Job_Code = ?", {QStringLiteral("P-100")});
        // The saved job gets a real id above the existing one, with Job_Num equal to Job_ID.
        QVERIFY(id > older);
        QCOMPARE(count("SELECT Job_Num FROM Job WHERE Job_ID = ?", {id}), id);
        QCOMPARE(db().value("SELECT Job_Desc FROM Job WHERE Job_ID = ?", {id}).toString(), QStringLiteral("Kitchen"));
        QCOMPARE(db().value("SELECT Client FROM Job WHERE Job_ID = ?", {id}).toString(), QStringLiteral("Acme"));
        QCOMPARE(db().value("SELECT Job_Lead FROM Job WHERE Job_ID = ?", {id}).toString(), QStringLiteral("Ann"));
        QCOMPARE(db().value("SELECT Start_Date FROM Job WHERE Job_ID = ?", {id}).toDate(), QDate(2024, 6, 3));
        QCOMPARE(db().value("SELECT Exp_Finish_Date FROM Job WHERE Job_ID = ?", {id}).toDate(), QDate(2024, 7, 12));
        // Quoted hours are the sum of the tasks' hours: 3 + 2.5 = 5.5.
        QCOMPARE(db().value("SELECT Quoted_Hours FROM Job WHERE Job_ID = ?", {id}).toDouble(), 5.5);
        QCOMPARE(money("SELECT Hours_Cost FROM Job WHERE Job_ID = ?", {id}), 211.5);
        QCOMPARE(money("SELECT Materials_Total FROM Job WHERE Job_ID = ?", {id}), 36.0);
        QCOMPARE(money("SELECT Quoted_Amount FROM Job WHERE Job_ID = ?", {id}), 247.5);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job WHERE Job_Complete = 0 AND Job_ID = ?", {id}), qint64(1));

        // This card's rows now carry the new id, none remain under the provisional number, and the
        // other user's drafts and the older project's task keep theirs.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {id}), qint64(2));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {id}), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {provisional}), qint64(0));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {provisional}), qint64(0));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {draft}), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {draft}), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {older}), qint64(1));
    }

    void aSaveThatFailsPartWayWritesNothingAndKeepsTheCardOpen()
    {
        QVERIFY(openNewCard());
        fillHeader();
        addTask("1", "Frame", "Ann", "3");
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"));
        const qint64 provisional = edit("txtJN")->text().toLongLong();
        // The re-pointing of the tasks, the last step, fails.
        db().refuseUpdates(QStringLiteral("Job_Task"), QStringLiteral("Job_ID"));
        click("cmdJAdd");
        QVERIFY(cardIsOpen());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().icon, ll::DialogService::Icon::Critical);
        QCOMPARE(m_dialogs->lastMessage().title, QStringLiteral(" Project Card"));
        // No Job row and no moved rows remain, so every step of the save is undone together.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job"), qint64(0));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {provisional}), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {provisional}), qint64(1));

        // Once the obstacle is gone the same card saves.
        db().removeObstacle(QStringLiteral("Job_Task"));
        click("cmdJAdd");
        QVERIFY(!cardIsOpen());
        const qint64 id = count("SELECT Job_ID FROM Job");
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {id}), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {id}), qint64(1));
    }

    void aSaveWhoseDraftsAnotherUserTookAwayIsRefusedAndWritesNothing_data()
    {
        // Each row gives a table and an SQL condition that picks one of the draft rows added
        // below.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("row");
        QTest::newRow("a task") << "Job_Task" << "Task = 'Paint'";
        QTest::newRow("a material") << "Job_Materials" << "MaterialDesc = 'Wood'";
    }
    void aSaveWhoseDraftsAnotherUserTookAwayIsRefusedAndWritesNothing()
    {
        QFETCH(QString, table);
        QFETCH(QString, row);
        QVERIFY(openNewCard());
        fillHeader();
        addTask("1", "Frame", "Ann", "3");
        addTask("2", "Paint", "Bob", "1");
        addMaterial(QStringLiteral("Paint"), QStringLiteral("1"));
        addMaterial(QStringLiteral("Wood"), QStringLiteral("2"));
        const qint64 provisional = edit("txtJN")->text().toLongLong();
        // Another user's program deletes a draft row meanwhile.
        auto other = db().openAnother();
        // The other connection must delete exactly one of this card's drafts.
        QCOMPARE(other->execute(QStringLiteral("DELETE FROM %1 WHERE Job_ID = %2 AND %3").arg(table).arg(provisional).arg(row)),
                 1);
        click("cmdJAdd");
        QVERIFY(cardIsOpen());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().icon, ll::DialogService::Icon::Critical);
        // The save must notice the missing draft, refuse with this message, and write no Job row.
        QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("The record has been changed or deleted by another user."));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job"), qint64(0));
        // The table that lost a row keeps 1 of its 2 drafts; the other table keeps both.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {provisional}),
                 qint64(table == QLatin1String("Job_Task") ? 1 : 2));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {provisional}),
                 qint64(table == QLatin1String("Job_Materials") ? 1 : 2));
    }

    void closingWithoutAddingAnythingDeletesNothing()
    {
        const qint64 project = addProject(QStringLiteral("OLD"), QStringLiteral("Older"), 1, 10, 0);
        insertTask(db().db(), project, 1, QStringLiteral("Old task"), 1, 10);
        // Rows numbered 0 must survive closing a card that never reserved a number, since its
        // txtJN still reads "0".
        insertTask(db().db(), 0, 1, QStringLiteral("Numbered 0"), 1, 10);
        insertMaterial(db().db(), 0, QStringLiteral("B-1"), QStringLiteral("Bolts"), 1, 1.5);
        // A reservation made on this same connection, with a draft, must also survive.
        const qint64 draft = db().db().reserveProvisionalNumber();
        insertMaterial(db().db(), draft, QStringLiteral("B-1"), QStringLiteral("Bolts"), 1, 1.5);

        QVERIFY(openNewCard());
        click("cmdJLCls");
        QVERIFY(!cardIsOpen());
        // Nothing added means nothing deleted: 2 tasks, 2 materials and the one job remain.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task"), qint64(2));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials"), qint64(2));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job"), qint64(1));
    }

    void closingAfterAddsDeletesOnlyTheCardsRows()
    {
        auto other = db().openAnother();
        const qint64 draft = other->reserveProvisionalNumber();
        insertTask(*other, draft, 1, QStringLiteral("Draft task"), 2, 20);
        insertMaterial(*other, draft, QStringLiteral("W-3"), QStringLiteral("Wood"), 1, 5);

        QVERIFY(openNewCard());
        addTask("1", "Frame", "Ann", "3");
        addMaterial(QStringLiteral("Paint"), QStringLiteral("3"));
        // One row is this card's and one is the other user's draft.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task"), qint64(2));
        click("cmdJLCls");
        QVERIFY(!cardIsOpen());
        // Closing removes only the rows under this card's number.
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task"), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {draft}), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials"), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {draft}), qint64(1));
    }

    void everyWayOfClosingANewCardDeletesItsDrafts_data()
    {
        // Each row names one path by which the card can close.
        QTest::addColumn<QString>("way");
        QTest::newRow("its Close button") << "button";
        QTest::newRow("its own close event") << "window";
        QTest::newRow("the close button of its MDI frame") << "frame";
        QTest::newRow("Exit of the main window") << "exit";
    }
    void everyWayOfClosingANewCardDeletesItsDrafts()
    {
        QFETCH(QString, way);
        auto otherUser = db().openAnother();
        const qint64 draft = otherUser->reserveProvisionalNumber();
        insertTask(*otherUser, draft, 1, QStringLiteral("Draft task"), 2, 20);

        ll::mdiMain main;
        QVERIFY(main.load());
        main.show();
        main.mnuFileNewPro->trigger();
        m_card = ll::WindowRegistry::instance().find<frmJobCard>();
        QVERIFY(m_card);
        addTask("1", "Frame", "Ann", "3");
        addMaterial(QStringLiteral("Paint"), QStringLiteral("3"));
        const qint64 provisional = edit("txtJN")->text().toLongLong();
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {provisional}), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {provisional}), qint64(1));

        // The button, the card's own close, its MDI frame and the main window's Exit must all
        // delete the drafts.
        if (way == QLatin1String("button"))
            click("cmdJLCls");
        else if (way == QLatin1String("window"))
            m_card->close();
        else if (way == QLatin1String("frame"))
            ll::WindowRegistry::frameOf(m_card)->close();
        else
            main.mnuFileEx->trigger();
        QVERIFY(!cardIsOpen());
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {provisional}), qint64(0));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {provisional}), qint64(0));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {draft}), qint64(1));
        // Windows are closed while main still exists.
        ll::WindowRegistry::instance().closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void twoCardsNeverShareANumber()
    {
        QVERIFY(openNewCard());
        addTask("1", "Frame", "Ann", "3");
        const qint64 first = edit("txtJN")->text().toLongLong();
        // Closing deletes the first card's drafts, yet the second card must still be given a
        // different number.
        click("cmdJLCls");
        QVERIFY(!cardIsOpen());
        QVERIFY(openNewCard());
        addTask("1", "Frame", "Ann", "3");
        QVERIFY(edit("txtJN")->text().toLongLong() != first);
    }

    // --- Exact amounts ------------------------------------------------------------------

    void amountsAreShownRoundedFromTheirExactValueAndTheTotalsSavedAsShown()
    {
        // Cara's rate 10.70 × 0.25 hours = 2.675; Screws at 0.535 × 5 = 2.675 as well.
        db().addEmployee(QStringLiteral("Cara"), 10.70);
        db().addMaterial(QStringLiteral("S-5"), QStringLiteral("Screws"), 0.4, 33.75, 0.535, QStringLiteral("Fix Co"),
                         QStringLiteral("Shelf 3"));
        QVERIFY(openNewCard());
        fillHeader();
        addTask("1", "Fix", "Cara", "0.25");
        addMaterial(QStringLiteral("Screws"), QStringLiteral("5"));

        // Each row holds its exact amount, 2.675; shown, it rounds half away from zero.
        QCOMPARE(units("SELECT Sub_Total FROM Job_Task"), qint64(26750));
        QCOMPARE(units("SELECT SubCost FROM Job_Materials"), qint64(26750));
        QCOMPARE(column(control<QTableView>("dbgTasks"), 6), QStringList({"$2.68"}));
        QCOMPARE(column(control<QTableView>("dbgMats"), 3), QStringList({"$2.68"}));
        QCOMPARE(edit("txtLabTotal")->text(), QStringLiteral("$2.68"));
        QCOMPARE(edit("txtMatTotal")->text(), QStringLiteral("$2.68"));
        // The quote adds the shown totals, 2.68 + 2.68 = 5.36, not the exact 5.35.
        QCOMPARE(edit("txtJQuote")->text(), QStringLiteral("$5.36"));

        click("cmdJAdd");
        QVERIFY(!cardIsOpen());
        QCOMPARE(m_dialogs->messages.size(), 0);
        // The saved totals are the shown ones: 2.68 as 26800 units and 5.36 as 53600.
        QCOMPARE(units("SELECT Hours_Cost FROM Job"), qint64(26800));
        QCOMPARE(units("SELECT Materials_Total FROM Job"), qint64(26800));
        QCOMPARE(units("SELECT Quoted_Amount FROM Job"), qint64(53600));
    }

    void aProductBeyondAnyAmountIsRefusedWithNothingStored()
    {
        QVERIFY(openNewCard());
        // 1,000,000 hours × 1,000,000,000 rate = 10^15, which the card refuses.
        enterTask("1", "Huge", "Bob", "1000000", "1000000000"); // 10^15
        click("cmdTAdd");
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().text, kInvalidText);
        QCOMPARE(m_dialogs->lastMessage().title, kInvalidTitle);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task"), qint64(0));
        // The refusal comes before any number is reserved, and the totals stay unformatted "0.00"
        // because nothing reformatted them.
        QCOMPARE(edit("txtJN")->text(), QStringLiteral("0")); // not even a number was reserved
        QCOMPARE(edit("txtLabTotal")->text(), QStringLiteral("0.00"));
        // The too-large rate stays in its box for the user to correct.
        QCOMPARE(edit("txtERate")->text(), QStringLiteral("1000000000"));
        QVERIFY(cardIsOpen());
    }

    void rowsThatWouldTakeTheTotalsBeyondAnyAmountAreRefused()
    {
        QVERIFY(openNewCard());
        // 900,000 × 1,000,000,000 = 9 × 10^14 is accepted.
        addTask("1", "Huge", "Bob", "900000", "1000000000"); // 9 x 10^14 fits
        QCOMPARE(m_dialogs->messages.size(), 0);
        QCOMPARE(edit("txtLabTotal")->text(), QStringLiteral("$900,000,000,000,000.00"));

        // A second such task would make 1.8 × 10^15 and is refused.
        addTask("2", "Again", "Bob", "900000", "1000000000");
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().title, kInvalidTitle);
        // 10^13 Paint at 12 is 1.2 × 10^14, which would take the quote to 1.02 × 10^15 and is
        // refused. In ten-thousandths, 9 × 10^14 is 9 × 10^18 units, just below qint64's largest
        // value of about 9.22 × 10^18.
        addMaterial(QStringLiteral("Paint"), QStringLiteral("10000000000000")); // 1.2 x 10^14 more
        QCOMPARE(m_dialogs->messages.size(), 2);
        QCOMPARE(m_dialogs->lastMessage().title, kInvalidTitle);

        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task"), qint64(1));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials"), qint64(0));
        // The refused rows leave the totals exactly as they were.
        QCOMPARE(edit("txtLabTotal")->text(), QStringLiteral("$900,000,000,000,000.00"));
        QCOMPARE(edit("txtJQuote")->text(), QStringLiteral("$900,000,000,000,000.00"));
    }

    // --- Invalid data (both modes) ----------------------------------------------------

    void lettersInAFieldAreRefusedAndTheCardKeepsItsRows_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("field");
        // Eight rows: each of the four numeric fields, in new mode and in edit mode.
        for (bool editing : {false, true}) {
            const char *mode = editing ? "edit mode" : "new mode";
            for (const char *field : {"txtEHours", "txtEStep", "txtERate", "txtMatNo"})
                QTest::addRow("%s, %s", mode, field) << editing << QString::fromLatin1(field);
        }
    }
    void lettersInAFieldAreRefusedAndTheCardKeepsItsRows()
    {
        QFETCH(bool, editing);
        QFETCH(QString, field);
        if (editing) {
            // Edit mode opens an existing project with zero totals.
            const qint64 id = addProject(QStringLiteral("E-1"), QStringLiteral("Edited"), 0, 0, 0);
            m_card = frmJobCard::openForEditing(id);
        } else {
            openNewCard();
        }
        QVERIFY(m_card);
        addTask("1", "Frame", "Ann", "3");
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("2"));
        const qint64 tasks = count("SELECT COUNT(*) AS N FROM Job_Task");
        const qint64 materials = count("SELECT COUNT(*) AS N FROM Job_Materials");
        QCOMPARE(tasks, qint64(1));
        QCOMPARE(materials, qint64(1));
        const QString labour = edit("txtLabTotal")->text();

        // Letters go into the number box for a material, or into one task field after valid task
        // entries.
        const bool material = field == QLatin1String("txtMatNo");
        if (material) {
            choose("dbcMat", QStringLiteral("Wood"));
            type("txtMatNo", QStringLiteral("two"));
            click(editing ? "cmdAdd2" : "cmdAdd");
        } else {
            enterTask("2", "Paint", "Bob", "1");
            type(qPrintable(field), QStringLiteral("abc"));
            click(editing ? "cmdTAdd2" : "cmdTAdd");
        }
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().text, kInvalidText);
        QCOMPARE(m_dialogs->lastMessage().title, kInvalidTitle);
        // Bad typing gets an information icon, unlike the critical icon of a failed save.
        QCOMPARE(m_dialogs->lastMessage().icon, ll::DialogService::Icon::Information);
        QVERIFY(cardIsOpen());
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task"), tasks);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials"), materials);
        QCOMPARE(control<QTableView>("dbgTasks")->model()->rowCount(), 1);
        QCOMPARE(control<QTableView>("dbgMats")->model()->rowCount(), 1);
        // The rejected add leaves rows and totals as they were.
        QCOMPARE(edit("txtLabTotal")->text(), labour);
        // What was typed stays for the user to correct.
        QCOMPARE(edit(qPrintable(field))->text(), material ? QStringLiteral("two") : QStringLiteral("abc"));
    }

    // --- Edit mode --------------------------------------------------------------------

    void editingShowsTheStoredProjectWithTheEditButtons()
    {
        // The stored totals are labour 136.5 and materials 24, with quoted hours 99 and the
        // complete flag set; the tasks' hours are 2 + 3.5 = 5.5.
        const qint64 id = addProject(QStringLiteral("E-1"), QStringLiteral("Garage"), 99, 136.5, 24, true);
        insertTask(db().db(), id, 10, QStringLiteral("Roof"), 2, 10);
        insertTask(db().db(), id, 9, QStringLiteral("Walls"), 3.5, 10);
        insertMaterial(db().db(), id, QStringLiteral("P-2"), QStringLiteral("Paint"), 2, 12);
        const qint64 other = addProject(QStringLiteral("X"), QStringLiteral("Other"), 1, 1, 1);
        // Another project's task must not appear on this card.
        insertTask(db().db(), other, 1, QStringLiteral("Elsewhere"), 1, 1);

        m_card = frmJobCard::openForEditing(id);
        QVERIFY(m_card);
        QVERIFY(m_card->isEditing());
        QCOMPARE(control<QLabel>("Label12")->text(), QStringLiteral("EDIT  PROJECT  CARD"));
        // The frame keeps its new-mode title even in edit mode.
        QCOMPARE(control<QGroupBox>("Frame1")->title(), QStringLiteral("Enter a New Project"));
        QCOMPARE(edit("txtJCode")->text(), QStringLiteral("E-1"));
        QCOMPARE(edit("txtJob")->text(), QStringLiteral("Garage"));
        QCOMPARE(combo("dbcClient")->currentText(), QStringLiteral("Acme"));
        QCOMPARE(combo("dbcProLead")->currentText(), QStringLiteral("Bob"));
        QCOMPARE(control<QDateEdit>("DTStart")->date(), QDate(2024, 3, 1));
        QCOMPARE(control<QDateEdit>("DTEnd")->date(), QDate(2024, 4, 30));
        // Code, name and client are locked in edit mode; only the leader can be changed.
        QVERIFY(!edit("txtJCode")->isEnabled());
        QVERIFY(!edit("txtJob")->isEnabled());
        QVERIFY(!combo("dbcClient")->isEnabled());
        QVERIFY(combo("dbcProLead")->isEnabled());
        auto *complete = control<QCheckBox>("chkComp");
        QVERIFY(!complete->isHidden());
        QCOMPARE(complete->text(), QStringLiteral("Project Complete"));
        QVERIFY(complete->isChecked());
        // Stored totals as they come, the hours as the tasks sum them.
        QCOMPARE(edit("txtLabTotal")->text(), QStringLiteral("136.5"));
        QCOMPARE(edit("txtMatTotal")->text(), QStringLiteral("24"));
        QCOMPARE(edit("txtJQuote")->text(), QStringLiteral("160.5"));
        // Quoted hours show the tasks' sum of 5.5, not the stored 99.
        QCOMPARE(edit("txtJHrsQ")->text(), QStringLiteral("5.5"));
        QCOMPARE(edit("txtJNum")->text(), QString::number(id));

        for (const char *name : {"cmdJAdd", "cmdJLCls", "cmdTAdd", "cmdDelTask", "cmdAdd", "cmdDel"})
            QVERIFY2(button(name)->isHidden(), name);
        for (const char *name : {"cmdSave", "cmdCls", "cmdTAdd2", "cmdDelTask2", "cmdAdd2", "cmdDelMat2"})
            QVERIFY2(!button(name)->isHidden(), name);
        QVERIFY(enabled("cmdSave"));
        QVERIFY(enabled("cmdDelTask2"));
        QVERIFY(enabled("cmdDelMat2"));
        // Step 9 lists before step 10, and only this project's tasks are shown.
        QCOMPARE(column(control<QTableView>("dbgTasks"), 1), QStringList({"Walls", "Roof"}));
        QCOMPARE(column(control<QTableView>("dbgMats"), 1), QStringList({"Paint"}));
    }

    void savingAnEditedProjectStoresItsHeaderAndRecalculatedTotals()
    {
        // The stored labour of 500 is replaced on save by the tasks' recalculated sum.
        const qint64 id = addProject(QStringLiteral("E-1"), QStringLiteral("Garage"), 99, 500, 24);
        insertTask(db().db(), id, 1, QStringLiteral("Walls"), 2, 10);
        insertMaterial(db().db(), id, QStringLiteral("P-2"), QStringLiteral("Paint"), 2, 12);
        m_card = frmJobCard::openForEditing(id);
        QVERIFY(m_card);
        QSignalSpy projectsChanged(m_card.data(), &frmJobCard::projectsChanged);
        // Rate 10 overrides Ann's 45.5, so Roof is 3.5 × 10 = 35 and labour is 20 + 35 = 55.
        addTask("2", "Roof", "Ann", "3.5", "10");
        QCOMPARE(edit("txtLabTotal")->text(), QStringLiteral("$55.00"));
        // Adding a row reformats every total, including the untouched materials of 2 × 12 = 24;
        // the quote is 55 + 24 = 79.
        QCOMPARE(edit("txtMatTotal")->text(), QStringLiteral("$24.00")); // formatted again
        QCOMPARE(edit("txtJQuote")->text(), QStringLiteral("$79.00"));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {id}), qint64(2));
        typeInCombo("dbcProLead", QStringLiteral("Ann"));
        control<QDateEdit>("DTEnd")->setDate(QDate(2024, 9, 1));
        control<QCheckBox>("chkComp")->setChecked(true);

        click("cmdSave");
        QVERIFY(!cardIsOpen());
        QCOMPARE(m_dialogs->messages.size(), 0);
        QCOMPARE(db().value("SELECT Quoted_Hours FROM Job WHERE Job_ID = ?", {id}).toDouble(), 5.5);
        QCOMPARE(money("SELECT Hours_Cost FROM Job WHERE Job_ID = ?", {id}), 55.0);
        QCOMPARE(money("SELECT Materials_Total FROM Job WHERE Job_ID = ?", {id}), 24.0);
        QCOMPARE(money("SELECT Quoted_Amount FROM Job WHERE Job_ID = ?", {id}), 79.0);
        QCOMPARE(db().value("SELECT Job_Lead FROM Job WHERE Job_ID = ?", {id}).toString(), QStringLiteral("Ann"));
        QCOMPARE(db().value("SELECT Job_Code FROM Job WHERE Job_ID = ?", {id}).toString(), QStringLiteral("E-1"));
        QCOMPARE(db().value("SELECT Exp_Finish_Date FROM Job WHERE Job_ID = ?", {id}).toDate(), QDate(2024, 9, 1));
        QCOMPARE(count("SELECT Job_Num FROM Job WHERE Job_ID = ?", {id}), id);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job WHERE Job_Complete = -1"), qint64(1));
        // Saving in edit mode emits projectsChanged once.
        QCOMPARE(projectsChanged.count(), 1);
    }

    void closingAnEditedProjectKeepsAddedTasksAndTheStoredTotals()
    {
        // The stored totals are labour 20, materials 24, quoted amount 44, with the project not
        // complete.
        const qint64 id = addProject(QStringLiteral("E-1"), QStringLiteral("Garage"), 2, 20, 24);
        insertTask(db().db(), id, 1, QStringLiteral("Walls"), 2, 10);
        m_card = frmJobCard::openForEditing(id);
        QVERIFY(m_card);
        QSignalSpy projectsChanged(m_card.data(), &frmJobCard::projectsChanged);
        addTask("2", "Roof", "Ann", "3");
        control<QCheckBox>("chkComp")->setChecked(true);
        typeInCombo("dbcProLead", QStringLiteral("Ann"));
        // Closing without saving keeps the added task, because tasks are written when added, but
        // leaves the leader, complete flag and stored totals as they were.
        click("cmdCls");
        QVERIFY(!cardIsOpen());
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Task WHERE Job_ID = ?", {id}), qint64(2));
        QCOMPARE(db().value("SELECT Quoted_Hours FROM Job WHERE Job_ID = ?", {id}).toDouble(), 2.0);
        QCOMPARE(money("SELECT Hours_Cost FROM Job WHERE Job_ID = ?", {id}), 20.0);
        QCOMPARE(money("SELECT Quoted_Amount FROM Job WHERE Job_ID = ?", {id}), 44.0);
        QCOMPARE(db().value("SELECT Job_Lead FROM Job WHERE Job_ID = ?", {id}).toString(), QStringLiteral("Bob"));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job WHERE Job_Complete = 0"), qint64(1));
        // Closing an edited card also emits projectsChanged once.
        QCOMPARE(projectsChanged.count(), 1);
    }

    void removingAMaterialInEditModeLeavesTheSumOfTheRest()
    {
        // Materials are 24 + 5 + 12 = 41.
        const qint64 id = addProject(QStringLiteral("E-1"), QStringLiteral("Garage"), 0, 0, 41);
        insertMaterial(db().db(), id, QStringLiteral("P-2"), QStringLiteral("Paint"), 2, 12);
        insertMaterial(db().db(), id, QStringLiteral("W-3"), QStringLiteral("Wood"), 1, 5);
        insertMaterial(db().db(), id, QStringLiteral("B-1"), QStringLiteral("Bolts"), 8, 1.5);
        m_card = frmJobCard::openForEditing(id);
        QVERIFY(m_card);
        m_dialogs->answers << QMessageBox::Yes;
        selectRow(control<QTableView>("dbgMats"), 0);
        click("cmdDelMat2");
        // 41 − 24 = 17, so the removed first row is Paint.
        QCOMPARE(edit("txtMatTotal")->text(), QStringLiteral("$17.00"));
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Materials WHERE Job_ID = ?", {id}), qint64(2));
    }

    void sortingTheMaterialsKeepsShowingTheProjectsOwn()
    {
        const qint64 id = addProject(QStringLiteral("E-1"), QStringLiteral("Garage"), 0, 0, 0);
        insertMaterial(db().db(), id, QStringLiteral("W-3"), QStringLiteral("Wood"), 1, 5);
        insertMaterial(db().db(), id, QStringLiteral("B-1"), QStringLiteral("Bolts"), 8, 1.5);
        insertMaterial(db().db(), id, QStringLiteral("P-2"), QStringLiteral("Paint"), 2, 12);
        const qint64 other = addProject(QStringLiteral("X"), QStringLiteral("Other"), 0, 0, 0);
        // Rows under another project and under a bare provisional number must never join this
        // grid, even after a re-sort.
        insertMaterial(db().db(), other, QStringLiteral("A-0"), QStringLiteral("Anchors"), 1, 1);
        insertMaterial(db().db(), db().db().reserveProvisionalNumber(), QStringLiteral("A-0"),
                       QStringLiteral("Anchors"), 1, 1);

        m_card = frmJobCard::openForEditing(id);
        QVERIFY(m_card);
        auto *grid = control<QTableView>("dbgMats");
        clickHeader(grid, 1); // "Material"
        // Sorting by Material gives alphabetical order.
        QCOMPARE(column(grid, 1), QStringList({"Bolts", "Paint", "Wood"}));
        clickHeader(grid, 3); // "Price"
        // The "Price" column shows each row's sub cost (Wood 5, Bolts 12, Paint 24), so the
        // ascending order is Wood, Bolts, Paint.
        QCOMPARE(column(grid, 1), QStringList({"Wood", "Bolts", "Paint"}));
    }

    void sortingTheMaterialsOfANewCardKeepsItsOwn()
    {
        // A draft under another provisional number; its part number A-0 would sort first if it
        // leaked into the grid.
        insertMaterial(db().db(), db().db().reserveProvisionalNumber(), QStringLiteral("A-0"),
                       QStringLiteral("Anchors"), 1, 1);
        QVERIFY(openNewCard());
        addMaterial(QStringLiteral("Wood"), QStringLiteral("1"));
        addMaterial(QStringLiteral("Bolts"), QStringLiteral("1"));
        auto *grid = control<QTableView>("dbgMats");
        clickHeader(grid, 0); // "Part No."
        // Sorting by part number gives B-1 before W-3, and only this card's two rows.
        QCOMPARE(column(grid, 1), QStringList({"Bolts", "Wood"}));
    }
};

// Creates the application object and runs every test slot; the moc include supplies the
// meta-object code for this class, which is declared in the .cpp file.
QTEST_MAIN(tst_frmJobCard)
#include "tst_frmjobcard.moc"
