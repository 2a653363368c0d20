// The clients and employees windows are twins: what they share is tested on both from one
// data table; what only one of them does follows below.
#include "ui/WindowKit.h"
#include "data/Settings.h"
#include "masters/frmClnt.h"
#include "masters/frmEmp.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace ll;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;
using namespace ll::test;

namespace {

// The names one twin uses for what the other calls differently.
struct Twin {
    // Table whose rows the window lists and edits; stored() queries it directly.
    QString table;
    // Column sorted and compared as the row's name; the employees table uses Emp_Name.
    QString nameColumn;
    // The second column, read back in editThenCloseStoresNothing to show it kept its original
    // value.
    QString otherColumn;
    // Object names of the two entry fields, looked up with field() in each window.
    QString nameField;
    QString otherField;
    // Object names of the buttons, group box and grid; close shows in add mode and editClose in
    // edit mode.
    QString add, del, close, editClose, frame, grid;
    // Group box title in add and edit mode, and the text of the delete confirmation.
    QString addCaption, editCaption, deleteQuestion;
    QString otherValue; // a value the other field accepts
    // Grid column that shows the name: 1 for clients, whose code sits in column 0, and 0 for
    // employees.
    int nameGridColumn;
};

// Any value other than "clients" yields the employees names, so the data tables must spell
// "clients" exactly.
Twin twin(const QString &which)
{
    if (which == QLatin1String("clients"))
        return {"Client", "Client", "Code", "txtClient", "txtCCode", "cmdCAdd", "cmdCDel", "cmdCCls", "cmdECls",
                "Frame3", "dbgClients", "Enter a New Client", "Edit This Client",
                "Are you sure you want to delete this Client?", "C-100", 1};
    return {"Employee", "Emp_Name", "Emp_Rate", "txtEmp", "txtERate", "cmdEAdd", "cmdEDel", "cmdClose", "cmdEClose",
            "Frame1", "dbgEmp", "Enter a New Employee", "Edit This Employee",
            "Are you sure you want to delete this Employee?", "42.5", 0};
}

// Returns null when the window refuses to open, as happens when the database file is missing.
QWidget *openTwin(const QString &which)
{
    if (which == QLatin1String("clients"))
        return WindowRegistry::instance().open<frmClnt>();
    return WindowRegistry::instance().open<frmEmp>();
}

// Finds an already open window of that kind, used after Save or Close to see whether it was
// replaced or is gone.
QWidget *findTwin(const QString &which)
{
    if (which == QLatin1String("clients"))
        return WindowRegistry::instance().find<frmClnt>();
    return WindowRegistry::instance().find<frmEmp>();
}


} // namespace

class ClientsAndEmployeesTest final : public QObject {
    Q_OBJECT

private:
    // Recreated in init and destroyed in cleanup, so each test starts with an empty database.
    std::unique_ptr<TempDatabase> m_db;
    // Records every message and busy-pointer call, and answers questions from its queued answers
    // list.
    std::unique_ptr<FakeDialogService> m_dialogs;

    // Reads names straight from the database, sorted by the name column, so grid contents can be
    // checked against what was stored; only Twin names are formatted into the SQL text.
    QStringList stored(const Twin &t)
    {
        QStringList names;
        const ResultSet r = m_db->db().query(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(t.nameColumn, t.table));
        for (const auto &row : r.rows)
            names << row.first().toString();
        return names;
    }
    // Clients get a code of "K-" plus the first three letters, so "Abe" gets "K-Abe"; employees
    // always get rate 30.0, which editThenCloseStoresNothing later expects.
    void addRow(const QString &which, const QString &name)
    {
        if (which == QLatin1String("clients"))
            m_db->addClient(QStringLiteral("K-") + name.left(3), name);
        else
            m_db->addEmployee(name, 30.0);
    }
    // Shared by the _data slots that only need one row per window kind.
    static void twins()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("clients") << QStringLiteral("clients");
        QTest::newRow("employees") << QStringLiteral("employees");
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // A fresh database and fresh fake dialogs per test keep rows, answers and recorded messages
    // from carrying over.
    void init()
    {
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
    }

    // Report previews and data environments 8 and 9, the listing sources used by the print test,
    // are closed and released before the windows, and pending events are processed before the
    // fakes and database are dropped.
    void cleanup()
    {
        for (const char *name : {"dataRepClients", "dataRepEmp"})
            if (QWidget *preview = report(name).preview())
                preview->close();
        DataEnvironment::release(8);
        DataEnvironment::release(9);
        WindowRegistry::instance().closeAll();
        settle();
        m_dialogs.reset();
        m_db.reset();
    }

    // Five rows per window kind; "one character each" shows that any text at all is enough, and a
    // value the other field accepts is used so only presence is tested.
    void addAndSaveAreEnabledOnlyWhileBothEntryFieldsHoldText_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("enabled");
        for (const QString which : {QStringLiteral("clients"), QStringLiteral("employees")}) {
            const QString valid = twin(which).otherValue;
            const QByteArray w = which.toUtf8();
            QTest::newRow(w + ": both empty") << which << QString() << QString() << false;
            QTest::newRow(w + ": name only") << which << QStringLiteral("Ann") << QString() << false;
            QTest::newRow(w + ": other only") << which << QString() << valid << false;
            QTest::newRow(w + ": one character each") << which << QStringLiteral("A") << QStringLiteral("1") << true;
            QTest::newRow(w + ": both filled") << which << QStringLiteral("Ann") << valid << true;
        }
    }
    void addAndSaveAreEnabledOnlyWhileBothEntryFieldsHoldText()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        QFETCH(QString, other);
        QFETCH(bool, enabled);
        const Twin t = twin(which);
        QWidget *w = openTwin(which);
        QVERIFY(w);
        // Both fields start empty, so Add and Save must be disabled before typing.
        QVERIFY(!button(w, t.add)->isEnabled());
        QVERIFY(!button(w, QStringLiteral("cmdSave"))->isEnabled());

        // Both buttons follow the same rule, so they are checked together after the two fields are
        // filled.
        type(field(w, t.nameField), name);
        type(field(w, t.otherField), other);
        QCOMPARE(button(w, t.add)->isEnabled(), enabled);
        QCOMPARE(button(w, QStringLiteral("cmdSave"))->isEnabled(), enabled);

        // Clearing either field disables both again.
        field(w, t.otherField)->clear();
        QVERIFY(!button(w, t.add)->isEnabled());
        QVERIFY(!button(w, QStringLiteral("cmdSave"))->isEnabled());
    }

    void theWindowOpensInAddModeWithEveryRowInNameOrder_data() { twins(); }
    void theWindowOpensInAddModeWithEveryRowInNameOrder()
    {
        QFETCH(QString, which);
        const Twin t = twin(which);
        // The lower-case "abe" checks that name order ignores case; otherwise it would sort after
        // "Zoe".
        addRow(which, QStringLiteral("Mia"));
        addRow(which, QStringLiteral("abe"));
        addRow(which, QStringLiteral("Zoe"));
        QWidget *w = openTwin(which);
        QVERIFY(w);
        QCOMPARE(gridColumn(w, t.grid, t.nameGridColumn),
                 (QStringList{"abe", "Mia", "Zoe"}));
        // A freshly opened window is in add mode: add caption, Add and Close visible, Save and the
        // edit-mode close hidden.
        QCOMPARE(child<QGroupBox>(w, t.frame)->title(), t.addCaption);
        QVERIFY(button(w, t.add)->isVisible());
        QVERIFY(!button(w, QStringLiteral("cmdSave"))->isVisible());
        QVERIFY(button(w, t.close)->isVisible());
        QVERIFY(!button(w, t.editClose)->isVisible());
        QVERIFY(button(w, t.del)->isEnabled());
        // The busy pointer came and went while the window loaded.
        QVERIFY(m_dialogs->busyCalls > 0);
        // Depth 0 means every busy call was matched by an end call.
        QCOMPARE(m_dialogs->busyDepth(), 0);
    }

    void deleteIsDisabledWhileTheListIsEmpty_data() { twins(); }
    void deleteIsDisabledWhileTheListIsEmpty()
    {
        QFETCH(QString, which);
        const Twin t = twin(which);
        QWidget *w = openTwin(which);
        QVERIFY(w);
        QCOMPARE(child<QTableView>(w, t.grid)->model()->rowCount(), 0);
        QVERIFY(!button(w, t.del)->isEnabled());

        // The first row added makes it available; deleting the last row takes it away.
        type(field(w, t.nameField), QStringLiteral("Ann"));
        type(field(w, t.otherField), t.otherValue);
        press(button(w, t.add));
        QVERIFY(button(w, t.del)->isEnabled());
        // The fake dialog service answers the confirmation from this queue, so the answer must be
        // queued before Delete is pressed.
        m_dialogs->answers << QMessageBox::Yes;
        press(button(w, t.del));
        QCOMPARE(child<QTableView>(w, t.grid)->model()->rowCount(), 0);
        // Deleting the only row takes the grid back to zero rows and Delete back to disabled.
        QVERIFY(!button(w, t.del)->isEnabled());
    }

    void aRowAddedLaterButSortingFirstIsListedOnTop_data() { twins(); }
    void aRowAddedLaterButSortingFirstIsListedOnTop()
    {
        QFETCH(QString, which);
        const Twin t = twin(which);
        addRow(which, QStringLiteral("Mia"));
        QWidget *w = openTwin(which);
        QVERIFY(w);

        type(field(w, t.nameField), QStringLiteral("Zoe"));
        type(field(w, t.otherField), t.otherValue);
        press(button(w, t.add));
        // The new row is placed by name order at once, and the entry fields are cleared for the
        // next entry.
        QCOMPARE(gridColumn(w, t.grid, t.nameGridColumn), (QStringList{"Mia", "Zoe"}));
        QVERIFY(field(w, t.nameField)->text().isEmpty());
        QVERIFY(field(w, t.otherField)->text().isEmpty());

        type(field(w, t.nameField), QStringLiteral("Abe"));
        type(field(w, t.otherField), t.otherValue);
        press(button(w, t.add));
        QCOMPARE(gridColumn(w, t.grid, t.nameGridColumn), (QStringList{"Abe", "Mia", "Zoe"}));
        // Grid order and stored order agree, so the grid is not just appending in add order.
        QCOMPARE(stored(t), (QStringList{"Abe", "Mia", "Zoe"}));
    }

    void editThenSaveStoresTheRowAndReopensTheWindowInAddMode_data() { twins(); }
    void editThenSaveStoresTheRowAndReopensTheWindowInAddMode()
    {
        QFETCH(QString, which);
        const Twin t = twin(which);
        addRow(which, QStringLiteral("Abe"));
        addRow(which, QStringLiteral("Mia"));
        QWidget *w = openTwin(which);
        QVERIFY(w);
        // Row 1 in name order is "Mia", which the edit form must then load.
        selectRow(w, t.grid, 1);
        press(button(w, QStringLiteral("cmdEdit")));
        QCOMPARE(child<QGroupBox>(w, t.frame)->title(), t.editCaption);
        QCOMPARE(field(w, t.nameField)->text(), QStringLiteral("Mia"));
        QVERIFY(button(w, QStringLiteral("cmdSave"))->isVisible());
        QVERIFY(!button(w, t.add)->isVisible());
        QVERIFY(button(w, t.editClose)->isVisible());
        QVERIFY(!button(w, t.close)->isVisible());

        type(field(w, t.nameField), QStringLiteral("Mila"));
        // Tracks whether Save destroys the window; after processing events the pointer must be
        // null.
        QPointer<QWidget> old(w);
        press(button(w, QStringLiteral("cmdSave")));
        settle();
        QVERIFY(!old);

        QCOMPARE(stored(t), (QStringList{"Abe", "Mila"}));
        // Save replaces the window with a new one in add mode, empty fields and a full list,
        // rather than resetting the old one.
        QWidget *again = findTwin(which);
        QVERIFY(again);
        QVERIFY(again->isVisible());
        QCOMPARE(child<QGroupBox>(again, t.frame)->title(), t.addCaption);
        QVERIFY(field(again, t.nameField)->text().isEmpty());
        QVERIFY(field(again, t.otherField)->text().isEmpty());
        QVERIFY(button(again, t.add)->isVisible());
        QCOMPARE(child<QTableView>(again, t.grid)->model()->rowCount(), 2);
        // A successful save shows no message at all.
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void editThenCloseStoresNothing_data() { twins(); }
    void editThenCloseStoresNothing()
    {
        QFETCH(QString, which);
        const Twin t = twin(which);
        addRow(which, QStringLiteral("Abe"));
        QWidget *w = openTwin(which);
        QVERIFY(w);
        // No row is selected, so Edit acts on the only row.
        press(button(w, QStringLiteral("cmdEdit")));
        type(field(w, t.nameField), QStringLiteral("Changed"));
        type(field(w, t.otherField), t.otherValue);
        QPointer<QWidget> old(w);
        press(button(w, t.editClose));
        settle();
        QVERIFY(!old);
        // Unlike Save, the edit-mode close leaves no window open.
        QVERIFY(!findTwin(which));
        QCOMPARE(stored(t), QStringList{"Abe"});
        // The second column keeps the value addRow gave it, "K-Abe" or rate 30, so neither edited
        // field was written.
        QCOMPARE(m_db->value(QStringLiteral("SELECT %1 FROM %2").arg(t.otherColumn, t.table)).toString(),
                 which == QLatin1String("clients") ? QStringLiteral("K-Abe") : QStringLiteral("30"));
    }

    void editAndSaveOnAnEmptyListStoreNothingAndReopenTheWindow_data() { twins(); }
    // Edit with no rows has nothing to update, so Save must store nothing, show no message and
    // still reopen the window in add mode.
    void editAndSaveOnAnEmptyListStoreNothingAndReopenTheWindow()
    {
        QFETCH(QString, which);
        const Twin t = twin(which);
        QWidget *w = openTwin(which);
        QVERIFY(w);
        press(button(w, QStringLiteral("cmdEdit")));
        type(field(w, t.nameField), QStringLiteral("Ghost"));
        type(field(w, t.otherField), t.otherValue);
        press(button(w, QStringLiteral("cmdSave")));
        settle();
        QCOMPARE(stored(t), QStringList{});
        QVERIFY(m_dialogs->messages.isEmpty());
        QWidget *again = findTwin(which);
        QVERIFY(again);
        QCOMPARE(child<QGroupBox>(again, t.frame)->title(), t.addCaption);
    }

    void deleteRemovesTheSelectedRowOnlyWhenTheAnswerIsYes_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("yes");
        for (const QString which : {QStringLiteral("clients"), QStringLiteral("employees")}) {
            QTest::newRow(qPrintable(which + ": yes")) << which << true;
            QTest::newRow(qPrintable(which + ": no")) << which << false;
        }
    }
    void deleteRemovesTheSelectedRowOnlyWhenTheAnswerIsYes()
    {
        QFETCH(QString, which);
        QFETCH(bool, yes);
        const Twin t = twin(which);
        addRow(which, QStringLiteral("Abe"));
        addRow(which, QStringLiteral("Mia"));
        QWidget *w = openTwin(which);
        QVERIFY(w);
        selectRow(w, t.grid, 1);
        // The queued answer decides the outcome; exactly one question must be asked before the row
        // goes.
        m_dialogs->answers << (yes ? QMessageBox::Yes : QMessageBox::No);
        press(button(w, t.del));

        QCOMPARE(m_dialogs->messages.size(), 1);
        const auto question = m_dialogs->lastMessage();
        QCOMPARE(question.text, t.deleteQuestion);
        QCOMPARE(question.title, QStringLiteral("Delete Confirmation"));
        QCOMPARE(question.icon, DialogService::Icon::Question);
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        const QStringList expected = yes ? QStringList{"Abe"} : QStringList{"Abe", "Mia"};
        QCOMPARE(stored(t), expected);
        // The grid must agree with the table in both cases, one row after Yes and two after No.
        QCOMPARE(child<QTableView>(w, t.grid)->model()->rowCount(), expected.size());
    }

    void namesWithQuotesOrSqlAreStoredAndListedAsTyped_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        for (const QString which : {QStringLiteral("clients"), QStringLiteral("employees")}) {
            QTest::newRow(qPrintable(which + ": apostrophe")) << which << QStringLiteral("O'Brien's \"Best\" Co");
            // A statement-shaped name checks that text is stored as data; for clients the code
            // field gets the same text.
            QTest::newRow(qPrintable(which + ": statement")) << which << QStringLiteral("x'; DROP TABLE Client; --");
        }
    }
    void namesWithQuotesOrSqlAreStoredAndListedAsTyped()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        const Twin t = twin(which);
        QWidget *w = openTwin(which);
        QVERIFY(w);
        type(field(w, t.nameField), name);
        // Clients take the same quoted text as their code, so both columns carry the quotes;
        // employees get a valid rate.
        type(field(w, t.otherField), which == QLatin1String("clients") ? name : t.otherValue);
        press(button(w, t.add));

        QCOMPARE(stored(t), QStringList{name});
        // Reuses nameGridColumn as the expected Client row count: 1 after adding a client, 0 when
        // only an employee was added, which also shows the Client table still exists.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) AS N FROM Client")), t.nameGridColumn);
        QCOMPARE(gridColumn(w, t.grid, t.nameGridColumn), QStringList{name});
        if (which == QLatin1String("clients"))
            QCOMPARE(gridColumn(w, t.grid, 0), QStringList{name});
    }

    void printListingPreviewsTheListingReportWithEveryRowOfTheTable_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("caption");
        // Each listing reads through its own data environment, 8 for clients and 9 for employees,
        // with a command of that name whose text is the table name.
        QTest::newRow("clients") << "clients" << "dataRepClients" << 8 << "Clients" << "Client Listing";
        QTest::newRow("employees") << "employees" << "dataRepEmp" << 9 << "Emp" << "Employee Listing";
    }
    void printListingPreviewsTheListingReportWithEveryRowOfTheTable()
    {
        QFETCH(QString, which);
        QFETCH(QString, report);
        QFETCH(int, source);
        QFETCH(QString, command);
        QFETCH(QString, caption);
        const Twin t = twin(which);
        addRow(which, QStringLiteral("Mia"));
        addRow(which, QStringLiteral("O'Hara"));
        addRow(which, QStringLiteral("Abe"));
        QWidget *w = openTwin(which);
        QVERIFY(w);
        press(button(w, QStringLiteral("cmdPnt")));

        QVERIFY(m_dialogs->messages.isEmpty());
        Report &listing = ll::report(report);
        QVERIFY(listing.preview());
        QVERIFY(listing.preview()->isVisible());
        QCOMPARE(listing.preview()->windowTitle(), caption);
        QCOMPARE(listing.orientation(), QPageLayout::Portrait);
        QCOMPARE(DataEnvironment::get(source).commandText(command), t.table);
        const auto rows = listing.document().rows();
        QVERIFY(rows);
        QStringList printed;
        // Rows are read from the report's document by the name column, then sorted without case so
        // they can be compared with the stored order; with Mia, O'Hara and Abe both orders agree.
        for (int r = 0; r < rows->rows.size(); ++r)
            printed << rows->value(r, t.nameColumn).toString();
        printed.sort(Qt::CaseInsensitive);
        QCOMPARE(printed, stored(t));
        QVERIFY(listing.pageCount() >= 1);

        // A row added since is in the next listing; the preview shows the new result.
        type(field(w, t.nameField), QStringLiteral("Zoe"));
        type(field(w, t.otherField), t.otherValue);
        press(button(w, t.add));
        press(button(w, QStringLiteral("cmdPnt")));
        // Three rows from setup plus "Zoe", showing the listing query ran again rather than
        // reusing the earlier result.
        QCOMPARE(listing.document().rows()->rows.size(), 4);
        // Printing leaves the window open.
        QVERIFY(w->isVisible());
    }

    // Clients only: sorting by a column header lasts until the next Add.
    void clickingTheCodeHeaderSortsByCodeUntilTheNextAdd()
    {
        // Codes run against name order, so sorting by code reverses the name column: C1 Charlie,
        // C2 Bravo, C3 Alpha.
        m_db->addClient(QStringLiteral("C3"), QStringLiteral("Alpha"));
        m_db->addClient(QStringLiteral("C1"), QStringLiteral("Charlie"));
        m_db->addClient(QStringLiteral("C2"), QStringLiteral("Bravo"));
        QWidget *w = openTwin(QStringLiteral("clients"));
        QVERIFY(w);
        QCOMPARE(gridColumn(w, "dbgClients", 1), (QStringList{"Alpha", "Bravo", "Charlie"}));

        QHeaderView *header = child<QTableView>(w, "dbgClients")->horizontalHeader();
        QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Client Code"));
        // Clicks 4 pixels inside the left edge of header section 0, at half the header height,
        // which sorts by Client Code.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 4, header->height() / 2));
        QCOMPARE(gridColumn(w, "dbgClients", 0), (QStringList{"C1", "C2", "C3"}));
        QCOMPARE(gridColumn(w, "dbgClients", 1), (QStringList{"Charlie", "Bravo", "Alpha"}));

        type(field(w, "txtCCode"), QStringLiteral("C0"));
        type(field(w, "txtClient"), QStringLiteral("Delta"));
        press(button(w, "cmdCAdd"));
        // Adding "Delta" brings back name order, so it lands last though its code C0 would sort
        // first.
        QCOMPARE(gridColumn(w, "dbgClients", 1), (QStringList{"Alpha", "Bravo", "Charlie", "Delta"}));
    }

    // Employees only: a rate the engine cannot read.
    void aRateWithLettersIsReportedAndNothingIsStored_data()
    {
        // false takes the Add path with a new employee; true edits the existing row and saves.
        QTest::addColumn<bool>("editing");
        QTest::newRow("add") << false;
        QTest::newRow("save") << true;
    }
    void aRateWithLettersIsReportedAndNothingIsStored()
    {
        QFETCH(bool, editing);
        m_db->addEmployee(QStringLiteral("Abe"), 30.0);
        QWidget *w = openTwin(QStringLiteral("employees"));
        QVERIFY(w);
        if (editing) {
            press(button(w, "cmdEdit"));
            type(field(w, "txtERate"), QStringLiteral("abc"));
        } else {
            type(field(w, "txtEmp"), QStringLiteral("Zoe"));
            type(field(w, "txtERate"), QStringLiteral("abc"));
        }
        QPointer<QWidget> old(w);
        // Either way the bad rate must not reach the database, and the window is replaced as after
        // a save.
        press(button(w, editing ? "cmdSave" : "cmdEAdd"));
        settle();

        QCOMPARE(m_dialogs->messages.size(), 1);
        // The message text and its title, which starts with a space, must match exactly.
        QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("Incorrect data type entered in a field, please correct."));
        QCOMPARE(m_dialogs->lastMessage().title, QStringLiteral(" Invalid Data"));
        QCOMPARE(m_dialogs->lastMessage().icon, DialogService::Icon::Information);
        // The table still holds one row with Abe and rate 30, so the failed write changed nothing.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) AS N FROM Employee")), 1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Emp_Rate FROM Employee")).toDouble(), 30.0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Emp_Name FROM Employee")).toString(), QStringLiteral("Abe"));

        // The window came back as it opens: empty fields, add mode, the full list.
        QVERIFY(!old);
        QWidget *again = findTwin(QStringLiteral("employees"));
        QVERIFY(again);
        QVERIFY(field(again, "txtEmp")->text().isEmpty());
        QVERIFY(field(again, "txtERate")->text().isEmpty());
        QCOMPARE(child<QGroupBox>(again, "Frame1")->title(), QStringLiteral("Enter a New Employee"));
        QVERIFY(button(again, "cmdEAdd")->isVisible());
        QVERIFY(!button(again, "cmdSave")->isVisible());
        // The replacement window lists the one stored employee.
        QCOMPARE(gridColumn(again, "dbgEmp", 0), QStringList{"Abe"});
    }

    void aNewRateLeavesTheRatesAndCostsOfEarlierProjectsAlone()
    {
        m_db->addEmployee(QStringLiteral("Abe"), 30.0);
        // Job rows carry their own rate and totals: 4 hours at 30 make 120, and the log's 3 hours
        // make an estimated 90.
        m_db->db().execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hour_Rate, Hours, Sub_Total) "
                                          "VALUES (1, 1, 'Wiring', 'Abe', ?, 4, ?)"),
                           {QVariant(30.0), QVariant(120.0)});
        m_db->db().execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Employee, Task, Hours, Est_JobCost) "
                                          "VALUES (1, 'Shop', 'Abe', 'Wiring', 3, ?)"),
                           {QVariant(90.0)});
        QWidget *w = openTwin(QStringLiteral("employees"));
        QVERIFY(w);
        // The grid shows the rate as currency, while the edit field on the next check holds the
        // plain "30".
        QCOMPARE(gridColumn(w, "dbgEmp", 1), QStringList{"$30.00"});
        press(button(w, "cmdEdit"));
        QCOMPARE(field(w, "txtERate")->text(), QStringLiteral("30"));
        type(field(w, "txtERate"), QStringLiteral("45.25"));
        press(button(w, "cmdSave"));
        settle();

        // Only the employee's own rate changes to 45.25; the job rows keep 30, 120 and 90.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Emp_Rate FROM Employee")).toDouble(), 45.25);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Hour_Rate FROM Job_Task")).toDouble(), 30.0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Sub_Total FROM Job_Task")).toDouble(), 120.0);
        QCOMPARE(m_db->value(QStringLiteral("SELECT Est_JobCost FROM Job_Log")).toDouble(), 90.0);
        QWidget *again = findTwin(QStringLiteral("employees"));
        QVERIFY(again);
        QCOMPARE(gridColumn(again, "dbgEmp", 1), QStringList{"$45.25"});
    }

    void aMissingDatabaseFileIsReportedAndTheWindowDoesNotOpen_data() { twins(); }
    void aMissingDatabaseFileIsReportedAndTheWindowDoesNotOpen()
    {
        QFETCH(QString, which);
        // Points the database setting at a file in a folder that does not exist.
        settings::setDatabaseLocation(m_db->folder() + QStringLiteral("/gone/Tallybook.mdb"));
        QVERIFY(!openTwin(which));
        settle();
        QVERIFY(!findTwin(which));
        // Exactly one message is shown, with this title including its leading space.
        QCOMPARE(m_dialogs->titles(), QStringList{" Unable to find Database File"});
    }
};

// Widgets are created, so a full QApplication is needed.
QTEST_MAIN(ClientsAndEmployeesTest)
#include "tst_clientsandemployees.moc"
