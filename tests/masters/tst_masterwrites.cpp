// What the clients, employees and materials windows do alike when they write: typed changes
// stay with the row being edited, and every write or read the file refuses is told while what
// was typed stays. Each case runs on the three windows from one table; the database is read
// back through a connection of its own.
#include "ui/WindowKit.h"
#include "data/RecordSource.h"
#include "data/Settings.h"
#include "masters/frmClnt.h"
#include "masters/frmEmp.h"
#include "masters/frmMat.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QPointer>
#include <QTest>

#include <unistd.h>

#include <functional>
#include <memory>

using namespace ll;
using namespace ll::test;

namespace {

// One field to type into: the object name of a line edit in the window and the text that field()
// and type() put into it.
struct Typed {
    QString field;
    QString text;
};

// One master window as these tests drive it. Its fixture has two rows, A listed first and B
// second; `table` renders the stored rows one per line in a fixed order.
struct Master {
    // Opens the window through the registry and returns it as a plain QWidget, so the three window
    // classes fit one struct. Each test checks for null with QVERIFY right after the call.
    std::function<QWidget *()> open;
    // The title every failure message of this window must carry, as compared in verifyToldOnce().
    QString title;
    QString grid;
    QString add;
    QString del;
    QString frame;
    QString editTitle;
    // Names of the RecordSource children that waitBriefly() gives the short-timeout connection.
    // Materials has two, dtaMat and dtaMat2, and both are repointed so that neither of them waits
    // out the usual timeout.
    QStringList sources;
    // Adds the two fixture rows through the test's own connection before the window opens.
    std::function<void(TempDatabase &)> fill;
    // Query whose rows stored() joins with '|'. Materials orders by Code and the other two by ID,
    // so the added N-1 row lands between B-1 and W-1 in `added`.
    QString table;
    // The rendering of `table` right after `fill`. Tests that delete row A compare against mid(1),
    // which is row B alone.
    QStringList filled;
    QString deleteA; // another user's statement that deletes row A
    Typed editBefore; // typed into row A before the click on row B
    Typed editAfter;  // and after it
    // The rows expected after editBefore and editAfter are both saved onto row A. For clients,
    // K-1|Abe becomes K-77|Abel while K-2|Mia is untouched.
    QStringList edited;
    // Fields typed for an Add. For materials the location is left blank, which is why the added
    // row reads "N-1|Nut|" with an empty last cell.
    QList<Typed> newRow;
    QStringList added;
};

// Any name other than "clients" or "employees" falls through to the materials window. A misspelt
// data row therefore runs against materials instead of failing.
Master master(const QString &which)
{
    if (which == QLatin1String("clients"))
        return {[] { return static_cast<QWidget *>(WindowRegistry::instance().open<frmClnt>()); },
                "Clients", "dbgClients", "cmdCAdd", "cmdCDel", "Frame3", "Edit This Client", {"dtaClient"},
                [](TempDatabase &db) {
                    db.addClient("K-1", "Abe");
                    db.addClient("K-2", "Mia");
                },
                "SELECT Code, Client FROM Client ORDER BY ID", {"K-1|Abe", "K-2|Mia"},
                "DELETE FROM Client WHERE Client = 'Abe'",
                {"txtClient", "Abel"}, {"txtCCode", "K-77"}, {"K-77|Abel", "K-2|Mia"},
                {{"txtCCode", "K-3"}, {"txtClient", "Zoe"}}, {"K-1|Abe", "K-2|Mia", "K-3|Zoe"}};
    if (which == QLatin1String("employees"))
        return {[] { return static_cast<QWidget *>(WindowRegistry::instance().open<frmEmp>()); },
                "Employees", "dbgEmp", "cmdEAdd", "cmdEDel", "Frame1", "Edit This Employee", {"dtaEmp"},
                [](TempDatabase &db) {
                    db.addEmployee("Abe", 30.0);
                    db.addEmployee("Mia", 40.0);
                },
                "SELECT Emp_Name, Emp_Rate FROM Employee ORDER BY ID", {"Abe|30", "Mia|40"},
                "DELETE FROM Employee WHERE Emp_Name = 'Abe'",
                {"txtEmp", "Abel"}, {"txtERate", "99"}, {"Abel|99", "Mia|40"},
                {{"txtEmp", "Zoe"}, {"txtERate", "42.5"}}, {"Abe|30", "Mia|40", "Zoe|42.5"}};
    return {[] { return static_cast<QWidget *>(WindowRegistry::instance().open<frmMat>()); },
            "Materials Entry", "dbgMat", "cmdAdd", "cmdDel", "Frame1", "Edit This Material", {"dtaMat", "dtaMat2"},
            [](TempDatabase &db) {
                db.addMaterial("B-1", "Bolt", 1, 10, 1.1, "Acme", "Bin 1");
                db.addMaterial("W-1", "Washer", 0.1, 50, 0.15, "Acme", "Bin 2");
            },
            "SELECT Code, Material, Location FROM Materials ORDER BY Code", {"B-1|Bolt|Bin 1", "W-1|Washer|Bin 2"},
            "DELETE FROM Materials WHERE Code = 'B-1'",
            {"txtMat", "Bolt, long"}, {"txtLoc", "Bin 9"}, {"B-1|Bolt, long|Bin 9", "W-1|Washer|Bin 2"},
            {{"txtMatCode", "N-1"}, {"txtMat", "Nut"}, {"txtMatPurchase", "2"}},
            {"B-1|Bolt|Bin 1", "N-1|Nut|", "W-1|Washer|Bin 2"}};
}

} // namespace

// Each test gets a fresh TempDatabase and FakeDialogService from init(). The windows under test
// read and write that database, while the checks read it back through m_db's own connection.
class MasterWritesTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeDialogService> m_dialogs;
    // Opened only by the lock tests through openAnother(). It holds a write or an exclusive
    // transaction until ROLLBACK, and cleanup() drops it in any case.
    std::shared_ptr<Database> m_other; // another user's connection

    // Renders every row of m.table as its cells' toString() joined by '|'. As the expected rows
    // show, 30.0 reads as "30" and 42.5 as "42.5".
    QStringList stored(const Master &m)
    {
        QStringList rows;
        for (const auto &row : m_db->db().query(m.table).rows) {
            QStringList cells;
            for (const QVariant &v : row)
                cells << v.toString(); // amounts as their exact plain text
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // The window's record sources wait only briefly for another user's lock, so that a test
    // of a busy file does not sit out the usual timeout.
    static void waitBriefly(QWidget *w, const Master &m, const QString &path)
    {
        // A second connection to the same file with a 150 ms busy timeout. If opening fails,
        // QVERIFY returns only from this helper, which is why every caller checks
        // QTest::currentTestFailed() before going on.
        OpenOptions brief;
        brief.busyTimeoutMs = 150;
        auto db = Database::open(path, settings::databasePassword(), nullptr, nullptr, brief);
        QVERIFY(db);
        for (const QString &name : m.sources)
            child<RecordSource>(w, name)->setDatabase(db);
    }

    // Demands exactly one recorded message with the window's title, the text failureText() gives
    // for that error code with empty details, and the critical icon. A failing QCOMPARE here
    // leaves only this helper, so callers check currentTestFailed() after it.
    void verifyToldOnce(const QString &title, DbError::Code code)
    {
        QCOMPARE(m_dialogs->messages.size(), 1);
        const auto told = m_dialogs->lastMessage();
        QCOMPARE(told.title, title);
        QCOMPARE(told.text, failureText(DbError(code, {})));
        QCOMPARE(told.icon, DialogService::Icon::Critical);
    }

    // Types each pair in list order into the line edit of that name.
    static void typeAll(QWidget *w, const QList<Typed> &typed)
    {
        for (const Typed &t : typed)
            type(field(w, t.field), t.text);
    }

    // Checks that every field still shows exactly what typeAll() put in.
    static void verifyStillTyped(QWidget *w, const QList<Typed> &typed)
    {
        for (const Typed &t : typed)
            QCOMPARE(field(w, t.field)->text(), t.text);
    }

    // One data row per window, tagged with the same name that master() takes.
    static void threeWindows()
    {
        QTest::addColumn<QString>("which");
        for (const char *which : {"clients", "employees", "materials"})
            QTest::newRow(which) << QString::fromLatin1(which);
    }

private slots:
    // Fixes the default locale so that number parsing and formatting do not depend on the machine
    // running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
    }

    // Windows are closed and pending events settled before the other connection, the dialogs and
    // the database they use are dropped.
    void cleanup()
    {
        WindowRegistry::instance().closeAll();
        settle();
        m_other.reset();
        m_dialogs.reset();
        m_db.reset();
    }

    void editedValuesStayWithTheEditedRowWhenAnotherRowIsClicked_data() { threeWindows(); }
    // Selects row A, presses Edit and types, then clicks row B. The first check shows the click
    // did not load row B over the edit. After Save, both edits land on row A and row B stays as it
    // was.
    void editedValuesStayWithTheEditedRowWhenAnotherRowIsClicked()
    {
        QFETCH(QString, which);
        const Master m = master(which);
        m.fill(*m_db);
        QWidget *w = m.open();
        QVERIFY(w);
        selectRow(w, m.grid, 0);
        press(button(w, "cmdEdit"));
        type(field(w, m.editBefore.field), m.editBefore.text);

        selectRow(w, m.grid, 1);
        QCOMPARE(field(w, m.editBefore.field)->text(), m.editBefore.text);
        type(field(w, m.editAfter.field), m.editAfter.text);
        press(button(w, "cmdSave"));
        settle();

        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(stored(m), m.edited);
    }

    void addWhileAnotherUserHoldsTheFileIsToldAndCanBeTriedAgain_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("lock");
        for (const char *which : {"clients", "employees", "materials"}) {
            // The one blocks the write, the other (a file only) already the reading of the list before it.
            QTest::addRow("%s: writing blocked", which) << QString::fromLatin1(which) << "write";
            QTest::addRow("%s: reading blocked", which) << QString::fromLatin1(which) << "BEGIN EXCLUSIVE";
        }
    }
    void addWhileAnotherUserHoldsTheFileIsToldAndCanBeTriedAgain()
    {
        QFETCH(QString, which);
        QFETCH(QString, lock);
        // Only the BEGIN EXCLUSIVE rows go through LL_FILE_ONLY; the write rows run in every case.
        if (lock != QLatin1String("write"))
            LL_FILE_ONLY("readers are not blocked by a writer");
        const Master m = master(which);
        m.fill(*m_db);
        QWidget *w = m.open();
        QVERIFY(w);
        waitBriefly(w, m, m_db->path());
        if (QTest::currentTestFailed())
            return;
        // The lock is taken after the window has read its list, so only the Add itself, or the
        // list read that precedes it, meets the busy file.
        m_other = m_db->openAnother();
        if (lock == QLatin1String("write"))
            test::beginWrite(*m_other);
        else
            m_other->executeNative(lock);

        typeAll(w, m.newRow);
        // Tracks whether the window is destroyed. QVERIFY(window) below proves a Busy failure
        // leaves it open.
        QPointer<QWidget> window(w);
        press(button(w, m.add));
        settle();

        verifyToldOnce(m.title, DbError::Code::Busy);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(window);
        verifyStillTyped(w, m.newRow);
        // Releasing the lock before reading back. The unchanged `filled` rows show the refused Add
        // wrote nothing.
        m_other->executeNative(QStringLiteral("ROLLBACK"));
        QCOMPARE(stored(m), m.filled);

        // Once the other user is done, the same Add stores the row once.
        press(button(w, m.add));
        // Still only the first message: the retry is not told anything.
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(stored(m), m.added);
        // A successful Add clears what was typed, unlike the refused one.
        QVERIFY(field(w, m.newRow.first().field)->text().isEmpty());
    }

    void savingARowAnotherUserDeletedIsToldAndTheEditStays_data() { threeWindows(); }
    // No row is clicked, so Edit works on row A, which is deleted through the test's connection
    // before Save. The Conflict must leave the window in edit mode with its frame title, Save
    // visible and the typed text kept. Only row B remains stored.
    void savingARowAnotherUserDeletedIsToldAndTheEditStays()
    {
        QFETCH(QString, which);
        const Master m = master(which);
        m.fill(*m_db);
        QWidget *w = m.open();
        QVERIFY(w);
        press(button(w, "cmdEdit"));
        m_db->db().execute(m.deleteA);
        type(field(w, m.editBefore.field), m.editBefore.text);
        QPointer<QWidget> window(w);
        press(button(w, "cmdSave"));
        settle();

        verifyToldOnce(m.title, DbError::Code::Conflict);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(window);
        QCOMPARE(field(w, m.editBefore.field)->text(), m.editBefore.text);
        QCOMPARE(child<QGroupBox>(w, m.frame)->title(), m.editTitle);
        QVERIFY(button(w, "cmdSave")->isVisible());
        QCOMPARE(stored(m), m.filled.mid(1));
    }

    void deletingARowAnotherUserDeletedIsToldAndTheListIsReadAgain_data() { threeWindows(); }
    // Row A is gone before Delete is pressed. The queued Yes answers the confirmation, which is
    // the first message; the Conflict is the second. One grid row shows the list was read again.
    void deletingARowAnotherUserDeletedIsToldAndTheListIsReadAgain()
    {
        QFETCH(QString, which);
        const Master m = master(which);
        m.fill(*m_db);
        QWidget *w = m.open();
        QVERIFY(w);
        m_db->db().execute(m.deleteA);
        m_dialogs->answers << QMessageBox::Yes;
        press(button(w, m.del));

        QCOMPARE(m_dialogs->messages.size(), 2);
        QCOMPARE(m_dialogs->lastMessage().title, m.title);
        QCOMPARE(m_dialogs->lastMessage().text, failureText(DbError(DbError::Code::Conflict, {})));
        QCOMPARE(child<QTableView>(w, m.grid)->model()->rowCount(), 1);
        QCOMPARE(stored(m), m.filled.mid(1));
    }

    void aSortedListThatCannotBeReadIsTold_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("clients") << "clients";
        QTest::newRow("materials") << "materials";
    }
    // A click 4 px into the first header section, halfway down, asks for a sorted list while the
    // file is held exclusively. That read must be told once, as Busy.
    void aSortedListThatCannotBeReadIsTold()
    {
        LL_FILE_ONLY("readers are not blocked by a writer");
        QFETCH(QString, which);
        const Master m = master(which);
        m.fill(*m_db);
        QWidget *w = m.open();
        QVERIFY(w);
        waitBriefly(w, m, m_db->path());
        if (QTest::currentTestFailed())
            return;
        m_other = m_db->openAnother();
        m_other->executeNative(QStringLiteral("BEGIN EXCLUSIVE"));
        QHeaderView *header = child<QTableView>(w, m.grid)->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 4, header->height() / 2));

        verifyToldOnce(m.title, DbError::Code::Busy);
        if (QTest::currentTestFailed())
            return;
    }

    // Materials only: the supplier choices are read again at every keystroke.
    void supplierChoicesThatCannotBeReadAreToldOnceWhileTyping()
    {
        // Three keys are sent while the file is locked, yet only one message is expected: a
        // failing read is told once, not at every keystroke, and the typed "Zed" stays.
        LL_FILE_ONLY("readers are not blocked by a writer");
        const Master m = master(QStringLiteral("materials"));
        m.fill(*m_db);
        QWidget *w = m.open();
        QVERIFY(w);
        waitBriefly(w, m, m_db->path());
        if (QTest::currentTestFailed())
            return;
        auto *supplier = child<QComboBox>(w, "dbcSupplier");
        m_other = m_db->openAnother();
        m_other->executeNative(QStringLiteral("BEGIN EXCLUSIVE"));
        QTest::keyClicks(supplier->lineEdit(), QStringLiteral("Zed"));
        verifyToldOnce(m.title, DbError::Code::Busy);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(supplier->currentText(), QStringLiteral("Zed"));

        // Read again once the file is free; a later failure is told anew.
        m_other->executeNative(QStringLiteral("ROLLBACK"));
        // The new row's supplier Zenith joins Acme, which both fixture rows share. The re-read
        // after the next key therefore offers 2 choices, with no new message.
        m_db->addMaterial("Z-1", "Zinc", 1, 0, 1, "Zenith", "");
        QTest::keyClicks(supplier->lineEdit(), QStringLiteral("o"));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(supplier->count(), 2);
        // Locking again makes the next keystroke's read fail, and that failure is told anew as a
        // second message.
        m_other->executeNative(QStringLiteral("BEGIN EXCLUSIVE"));
        QTest::keyClicks(supplier->lineEdit(), QStringLiteral("x"));
        QCOMPARE(m_dialogs->messages.size(), 2);
    }

    void addToAReadOnlyFileIsToldAndWhatWasTypedStays_data() { threeWindows(); }
    // ReadOnlyGuard makes the file read-only while it lives. If it cannot, the test is skipped
    // with the guard's error.
    void addToAReadOnlyFileIsToldAndWhatWasTypedStays()
    {
        LL_FILE_ONLY("its file's permissions");
        QFETCH(QString, which);
        const Master m = master(which);
        m.fill(*m_db);
        const test::ReadOnlyGuard readOnly(m_db->path());
        if (!readOnly.error.isEmpty())
            QSKIP(qPrintable(readOnly.error));
        QWidget *w = m.open();
        QVERIFY(w);
        // Opening told that changes cannot be saved; the user may still try.
        QCOMPARE(m_dialogs->titles(), QStringList{" Read-Only Database File"});
        // The notice from opening is cleared so that verifyToldOnce() counts only the message from
        // the Add.
        m_dialogs->clear();
        typeAll(w, m.newRow);
        press(button(w, m.add));

        verifyToldOnce(m.title, DbError::Code::ReadOnly);
        if (QTest::currentTestFailed())
            return;
        verifyStillTyped(w, m.newRow);
        QCOMPARE(stored(m), m.filled);
    }
};

QTEST_MAIN(MasterWritesTest)
#include "tst_masterwrites.moc"
