/*
 * Tests that drive RecordSource against a temporary database made by test::TempDatabase, checking
 * reads, moves, edits, adds, deletes, store hooks and value kinds, plus Transaction nesting and
 * how RecordModel shows RecordSource rows in grids. Each test builds its own fixture, points one
 * or more sources at fixture.shared(), sets a query and calls refresh() before any move or edit,
 * since the tests only read rows after a refresh. A second connection from openAnother() or
 * Database::open plays another user who changes rows under a source. Tests run twice where
 * bothWaysOfReading() supplies the readAsShown flag.
 */
#include "support/data/Fixture.h"

#include "data/RecordModel.h"
#include "data/RecordSource.h"
#include "data/Settings.h"

#include <QSignalSpy>
#include <QTest>

using namespace ll;

// Every slot creates its own fixture, so no test depends on rows left by another.
class tst_RecordSource final : public QObject {
    Q_OBJECT

    static void bothWaysOfReading()
    {
        // Data helper shared by tests run both ways: false makes setReadAsShown load rows at
        // refresh, true reads them as they are shown.
        QTest::addColumn<bool>("readAsShown");
        QTest::newRow("rows read at refresh") << false;
        QTest::newRow("rows read as shown") << true;
    }

private slots:
    // Fixes the default locale so that the parsed and formatted texts below ("$1,234.50",
    // "3/5/2024", "$2.68") do not depend on the machine running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void aNewRowsAutomaticNumberIsReadableBeforeItIsStored()
    {
        // An empty Job table, so the new row's number cannot come from an existing row.
        test::TempDatabase fixture(false);
        RecordSource job("dtaJob");
        job.setDatabase(fixture.shared());
        job.setQuery("SELECT * FROM Job");
        job.refresh();
        QCOMPARE(job.rowCount(), 0);

        // addNew must give the automatic Job_ID before update(), because the same number is copied
        // into Job_Num on the same row.
        job.addNew();
        const QVariant id = job.value("Job_ID");
        QVERIFY(id.toLongLong() > 0);
        job.setValue("Job_Num", id);
        job.setValue("Job_Desc", "Kitchen");
        // The currency text with its symbol and thousands separator is parsed under the US locale,
        // so it is stored as 1234.5.
        job.setValue("Quoted_Amount", "$1,234.50");
        job.update();

        QCOMPARE(fixture.scalar("SELECT Job_Num FROM Job WHERE Job_ID = ?", {id}), id.toLongLong());
        QCOMPARE(fixture.value("SELECT Quoted_Amount FROM Job").toDouble(), 1234.5);
        // After update() the source shows the stored row, so a column never set still reads as the
        // table's default.
        QCOMPARE(job.value("Job_Complete").toLongLong(), 0); // the column's default shows
        QCOMPARE(job.rowCount(), 1);
    }

    void aRefusedValueStoresNothing()
    {
        test::TempDatabase fixture(false);
        RecordSource emp("dtaEmp");
        emp.setDatabase(fixture.shared());
        emp.setQuery("SELECT * FROM Employee ORDER BY Emp_Name");
        emp.refresh();
        emp.addNew();
        emp.setValue("Emp_Name", "Ann");
        try {
            // A text that is not a number is refused in setValue itself, with a data type error,
            // before anything reaches the table.
            emp.setValue("Emp_Rate", "abc");
            QFAIL("letters were accepted as a rate");
        } catch (const DbError &e) {
            QVERIFY(e.isDataType());
        }
        // Cancelling discards the half-filled row, so the Employee count stays 0.
        emp.cancelUpdate();
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Employee"), 0);

        // The same through a store hook (a bound text box holding letters).
        const int hook = emp.addStoreHook([](RecordSource &s) { s.setValue("Emp_Rate", "12,x"); });
        emp.addNew();
        emp.setValue("Emp_Name", "Bob");
        QVERIFY_THROWS_EXCEPTION(DbError, emp.update());
        emp.removeStoreHook(hook);
        // A failed store must not leave the source in its writing state, or the next edit would
        // start from a broken row.
        QVERIFY(!emp.isWriting());
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Employee"), 0);
    }

    void findFirstMovesOnlyWhenARowMatches()
    {
        test::TempDatabase fixture(false);
        fixture.addEmployee("Ann", 10);
        // The apostrophe checks that a value with a quote in it is matched as a value.
        fixture.addEmployee("O'Brien", 20);
        RecordSource emp("dtaEmp");
        emp.setDatabase(fixture.shared());
        emp.setQuery("SELECT * FROM Employee ORDER BY Emp_Name");
        emp.refresh();
        // Counts current row changes: of the three finds below only the first moves, so exactly
        // one signal is expected.
        QSignalSpy changes(&emp, &RecordSource::currentChanged);

        QVERIFY(emp.findFirst("Emp_Name", "O'Brien"));
        QCOMPARE(emp.value("Emp_Rate").toDouble(), 20.0);
        // A find with no match leaves the current row where it was, still on O'Brien.
        QVERIFY(!emp.findFirst("Emp_Name", "Nobody"));
        QCOMPARE(emp.value("Emp_Name").toString(), QString("O'Brien"));
        // findFirst compares text exactly: a value that differs only in case does not match.
        QVERIFY(!emp.findFirst("Emp_Name", "o'brien")); // compared exactly
        QCOMPARE(changes.count(), 1);
    }

    void editDeleteAndMovesFollowTheCurrentRow_data() { bothWaysOfReading(); }
    void editDeleteAndMovesFollowTheCurrentRow()
    {
        QFETCH(bool, readAsShown);
        test::TempDatabase fixture(false);
        fixture.addClient("A1", "Alpha");
        fixture.addClient("B1", "Beta");
        fixture.addClient("C1", "Gamma");
        RecordSource client("dtaClient");
        client.setReadAsShown(readAsShown);
        client.setDatabase(fixture.shared());
        client.setQuery("SELECT * FROM Client ORDER BY Client");
        client.refresh();

        // Rows sort by Client name, so the last row is Gamma; one moveNext past it sets eof().
        client.moveLast();
        QCOMPARE(client.value("Client").toString(), QString("Gamma"));
        client.moveNext();
        QVERIFY(client.eof());
        client.moveFirst();
        // moveFirst then moveNext lands on Beta, the row edited below.
        client.moveNext();
        client.edit();
        client.setValue("Code", "B2");
        client.update();
        QCOMPARE(fixture.value("SELECT Code FROM Client WHERE Client = 'Beta'").toString(), QString("B2"));

        client.edit();
        client.setValue("Code", "never stored");
        // cancelUpdate restores the stored value, so the current row still reads B2.
        client.cancelUpdate();
        QCOMPARE(client.value("Code").toString(), QString("B2"));

        // Deleting Beta moves the current row to the next one, Gamma, and leaves two rows in the
        // table.
        client.deleteCurrent();
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client"), 2);
        QCOMPARE(client.value("Client").toString(), QString("Gamma"));

        // execute() runs the statement on the database and returns the affected row count; the
        // source's loaded rows are left as they were.
        const int removed = client.execute("Delete * FROM Client WHERE Code = ?", {"A1"});
        QCOMPARE(removed, 1);
        QCOMPARE(client.rowCount(), 2); // shown at the next refresh
        client.refresh();
        QCOMPARE(client.rowCount(), 1);
    }

    // Another user deletes the last material and adds one: the engine would give the new
    // row the deleted row's number. Writes go by the key, so nothing lands on the new row.
    void aRowAnotherUserReplacedIsNeverWrittenOrDeleted_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("insert");
        // Each row names a table, a text column to find rows by, and the insert used both to fill
        // it and for the other user's new row.
        QTest::newRow("materials") << "Materials" << "Material"
                                   << "INSERT INTO Materials (Code, Material) VALUES ('N', ?)";
        QTest::newRow("project materials") << "Job_Materials" << "MaterialDesc"
                                           << "INSERT INTO Job_Materials (Job_ID, MaterialDesc) VALUES (1, ?)";
        QTest::newRow("employees") << "Employee" << "Emp_Name" << "INSERT INTO Employee (Emp_Name) VALUES (?)";
    }
    void aRowAnotherUserReplacedIsNeverWrittenOrDeleted()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, insert);
        test::TempDatabase fixture(false);
        // Two rows are stored before the source reads, so moveLast lands on "second".
        fixture.db().execute(insert, {"first"});
        fixture.db().execute(insert, {"second"});
        RecordSource mine("dtaMine");
        mine.setDatabase(fixture.shared());
        mine.setQuery("SELECT * FROM " + table);
        mine.refresh();
        mine.moveLast();
        QCOMPARE(mine.value(column).toString(), QString("second"));

        const auto other = fixture.openAnother();
        // The other connection deletes the row mine is on and adds one, which the comment above
        // says could take the deleted row's number.
        other->execute("DELETE FROM " + table + " WHERE " + column + " = 'second'");
        other->execute(insert, {"theirs"});

        // Returns true only when the step throws a conflict error carrying a readable message; a
        // step that succeeds returns false and fails the QVERIFY.
        const auto expectConflict = [](auto &&step) {
            try {
                step();
                return false;
            } catch (const DbError &e) {
                return e.code() == DbError::Code::Conflict && !failureText(e).isEmpty();
            }
        };
        QVERIFY(expectConflict([&] {
            mine.edit();
            mine.setValue(column, "changed");
            mine.update();
        }));
        QVERIFY(expectConflict([&] { mine.deleteCurrent(); }));
        // "changed" sorts before "first", so if the edit had landed on any row the first value in
        // this order would not be "first".
        QCOMPARE(fixture.value("SELECT " + column + " FROM " + table + " ORDER BY " + column).toString(), QString("first"));
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM " + table + " WHERE " + column + " = 'theirs'"), 1);
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM " + table + " WHERE " + column + " = 'changed'"), 0);
    }

    void twoSourcesOnOneConnectionEndOnlyTheirOwnRows()
    {
        test::TempDatabase fixture(false);
        RecordSource clients("dtaClient"), employees("dtaEmp");
        // Both sources share one connection, so ending one source's write must not end the
        // other's.
        for (RecordSource *s : {&clients, &employees})
            s->setDatabase(fixture.shared());
        clients.setQuery("SELECT * FROM Client");
        employees.setQuery("SELECT * FROM Employee");
        clients.refresh();
        employees.refresh();

        clients.addNew();
        employees.addNew();
        clients.setValue("Client", "Harbour Council");
        employees.setValue("Emp_Name", "Ann");
        // No write lock is held while rows are being filled in: another user saves meanwhile.
        auto other = Database::open(fixture.path(), settings::databasePassword(), nullptr, nullptr, OpenOptions{200});
        QVERIFY(other);
        // This insert can only succeed because neither pending addNew holds a write lock on the
        // shared connection.
        other->execute("INSERT INTO Client (Client) VALUES ('Other user')");
        clients.update();
        // Only the client row is stored; cancelling the employee row must not undo it or leave a
        // transaction open on the shared connection.
        employees.cancelUpdate();

        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client WHERE Client = 'Harbour Council'"), 1);
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Employee"), 0);
        QVERIFY(!fixture.db().inTransaction());
        // The added row keeps the number read before it was stored.
        QCOMPARE(clients.value("Client").toString(), QString("Harbour Council"));
    }

    void aTransactionEndsOnlyItsOwnLevel()
    {
        test::TempDatabase fixture(false);
        Database &db = fixture.db();
        {
            Transaction outer(db);
            db.execute("INSERT INTO Client (Client) VALUES ('kept')");
            // The inner level is held in a unique_ptr so it can be destroyed, and so rolled back,
            // before the outer scope ends.
            auto inner = std::make_unique<Transaction>(db);
            db.execute("INSERT INTO Client (Client) VALUES ('inner')");
            // The outer scope cannot commit the inner one's half-done work.
            QVERIFY_THROWS_EXCEPTION(DbError, outer.commit());
            inner.reset(); // rolls back the inner level only
            outer.commit();
        }
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client WHERE Client = 'kept'"), 1);
        QCOMPARE(fixture.scalar("SELECT COUNT (*) AS N FROM Client WHERE Client = 'inner'"), 0);
        // After the outer commit no level is left open on the connection.
        QVERIFY(!db.inTransaction());
    }

    void amountsTravelExactlyAndANumberBoundToACurrencyColumnIsAnAmount()
    {
        test::TempDatabase fixture(false);
        // A double bound to the currency column is stored as an amount: 12.0 reads back as
        // Money::fromUnits(120000), 10,000 units per whole amount.
        fixture.db().execute("INSERT INTO Employee (Emp_Name, Emp_Rate) VALUES ('Ann', ?)", {12.0});
        QCOMPARE(fixture.value("SELECT Emp_Rate FROM Employee").value<Money>(), Money::fromUnits(120000));
        // 10.7 must read back as exactly 107000 units, with no binary rounding left from the
        // double.
        fixture.db().execute("UPDATE Employee SET Emp_Rate = ?", {10.7});
        RecordSource emp("dtaEmp");
        emp.setDatabase(fixture.shared());
        emp.setQuery("SELECT * FROM Employee");
        emp.refresh();
        QCOMPARE(emp.value("Emp_Rate").value<Money>(), Money::fromUnits(107000));
        emp.edit();
        // An amount this large is refused in setValue with a DbError, and the row keeps its old
        // rate.
        QVERIFY_THROWS_EXCEPTION(DbError, emp.setValue("Emp_Rate", 1e15));
        emp.setValue("Emp_Rate", QVariant::fromValue(Money::fromUnits(26750)));
        emp.update();
        // 26750 units is 2.675, which formats to two places as "$2.68", while the table keeps all
        // 26750 units.
        QCOMPARE(formatValue(emp.value("Emp_Rate"), Kind::Currency, Format::Currency), QString("$2.68"));
        QCOMPARE(fixture.value("SELECT Emp_Rate FROM Employee").value<Money>(), Money::fromUnits(26750));
    }

    void gridsFollowStoredAddedAndDeletedRowsWithoutARefresh_data() { bothWaysOfReading(); }
    void gridsFollowStoredAddedAndDeletedRowsWithoutARefresh()
    {
        QFETCH(bool, readAsShown);
        test::TempDatabase fixture(false);
        fixture.addClient("A", "Alpha");
        RecordSource clients("dtaClient");
        clients.setReadAsShown(readAsShown);
        clients.setDatabase(fixture.shared());
        clients.setQuery("SELECT * FROM Client ORDER BY Client");
        clients.refresh();
        // The model has one column, captioned "Client" and showing the Client field.
        RecordModel model(&clients, {{"Client", "Client"}});
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // The grid must follow each change through insert, change and remove signals; the reset
        // count is checked at the end to be zero.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        clients.addNew();
        clients.setValue("Client", "Beta");
        clients.update();
        // Storing the added row inserts it in the model at once, as its second row.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1, 0)).toString(), QString("Beta"));

        clients.edit();
        clients.setValue("Client", "Gamma");
        clients.update();
        QCOMPARE(changed.count(), 1);
        // The changed signal names model row 1, the row that was edited.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.data(model.index(1, 0)).toString(), QString("Gamma"));

        clients.moveFirst();
        clients.deleteCurrent();
        // Deleting Alpha removes one model row, and Gamma moves up to row 0.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QString("Gamma"));
        QCOMPARE(reset.count(), 0);
    }

    // Far more rows than one read takes, filtered and sorted by the database: read as shown,
    // the list holds the rows of a full read in the same order, and a row another user
    // deletes before it is shown reads as empty without moving the others.
    void aLongListReadAsShownHoldsTheRowsOfAFullRead()
    {
        test::TempDatabase fixture(false);
        Database &db = fixture.db();
        {
            Transaction fill(db);
            for (int i = 0; i < 1000; ++i)
                db.execute("INSERT INTO Job_Log (Job_ID, Job, Employee, S_Date, Hours, Est_JobCost, Notes) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)",
                           {1 + i % 7, QString("Project %1").arg(i % 7), i % 3 ? "Ann" : "Bob",
                            QDate(2020, 1, 1).addDays((i * 37) % 1000), 0.5 * (i % 9), qint64(1234) * i,
                            QString("Note %1").arg((i * 7919) % 1000, 4, 10, QChar('0'))});
            fill.commit();
        }
        const QString query = "SELECT * FROM Job_Log WHERE Employee = ? AND (S_Date)  BETWEEN  #3-1-2020# AND  "
                              "#6-30-2022# ORDER BY Notes";
        RecordSource full("dtaFull"), shown("dtaJLog");
        shown.setReadAsShown(true);
        for (RecordSource *source : {&full, &shown}) {
            source->setDatabase(fixture.shared());
            // The parameter "ann" matches rows stored as "Ann"; the check of more than 400 rows
            // below holds only because the database compares this text without regard to case.
            source->setQuery(query, {"ann"});
            source->refresh();
        }
        QVERIFY(full.rowCount() > 400);
        // The source read as shown must report the full count at refresh, before its pages are
        // read.
        QCOMPARE(shown.rowCount(), full.rowCount());
        QCOMPARE(shown.columns().size(), full.columns().size());
        // From the end backwards, so that pages are read out of order.
        for (int r = full.rowCount() - 1; r >= 0; --r)
            for (int c = 0; c < full.columns().size(); ++c)
                QCOMPARE(shown.value(r, c), full.value(r, c));

        // The fresh refresh makes the rows before the delete the ones to be read as shown.
        shown.refresh();
        // gone is three rows from the end, so rows on both sides of it exist for the checks.
        const int gone = shown.rowCount() - 3;
        const QVariant goneKey = full.value(gone, full.columnIndex("Task_ID"));
        fixture.openAnother()->execute("DELETE FROM Job_Log WHERE Task_ID = ?", {goneKey});
        const int notes = full.columnIndex("Notes");
        // The row deleted after the refresh reads as null when shown, while its neighbours keep
        // their places and values.
        QVERIFY(shown.value(gone, notes).isNull());
        QCOMPARE(shown.value(gone + 1, notes), full.value(gone + 1, notes));
        QCOMPARE(shown.value(gone - 1, notes), full.value(gone - 1, notes));
        shown.refresh();
        // A new refresh drops the deleted row, so the count is one less.
        QCOMPARE(shown.rowCount(), full.rowCount() - 1);
        QVERIFY(shown.findFirst("Notes", full.value(gone + 1, notes)));
        // The row after the deleted one moved up into its index, so findFirst lands on gone.
        QCOMPARE(shown.currentRow(), gone);
    }

    void aQueryThatFailsKeepsTheRowsShown()
    {
        test::TempDatabase fixture(false);
        fixture.addClient("A1", "Alpha");
        RecordSource client("dtaClient");
        client.setDatabase(fixture.shared());
        client.setQuery("SELECT * FROM Client");
        client.refresh();
        client.setQuery("SELECT * FROM NoSuchTable");
        // setQuery only stores the text; the loaded rows stay until refresh().
        QCOMPARE(client.rowCount(), 1); // a new text waits for the refresh
        QVERIFY_THROWS_EXCEPTION(DbError, client.refresh());
        // A failed refresh throws and keeps the earlier rows.
        QCOMPARE(client.rowCount(), 1);
    }

    void valuesReadBackInTheirKinds()
    {
        test::TempDatabase fixture(false);
        // Dates from the first and last years a QDate can hold, both sides of the end of 1899, and
        // leap days, each must read back unchanged.
        const QList<QDate> days = {QDate(1, 1, 1),     QDate(1899, 12, 31), QDate(1900, 3, 1), QDate(2000, 2, 29),
                                   QDate(2024, 2, 29), QDate(2024, 12, 31), QDate(9999, 12, 31)};
        for (int i = 0; i < days.size(); ++i)
            fixture.db().execute("INSERT INTO Job_Log (Job_ID, Employee, S_Date, Hours, Est_JobCost, Job_Complete) "
                                 "VALUES (?, ?, ?, 2.5, ?, ?)",
                                 {i, i % 2 ? "Ann" : "Bob", days.at(i), QVariant::fromValue(Money::fromUnits(101250)), i % 2 ? -1 : 0});
        // A row with only Job_ID set; as Job_ID 99 it sorts after 0 to 6 and gives the null checks
        // at the end.
        fixture.db().execute("INSERT INTO Job_Log (Job_ID) VALUES (99)");
        RecordSource log("dtaJLog");
        log.setDatabase(fixture.shared());
        log.setQuery("SELECT * FROM Job_Log ORDER BY Job_ID");
        log.refresh();
        QCOMPARE(log.rowCount(), days.size() + 1);
        const int date = log.columnIndex("S_Date"), employee = log.columnIndex("Employee"),
                  cost = log.columnIndex("Est_JobCost"), done = log.columnIndex("Job_Complete");
        // The reference taken here is checked again after the edits below, so it must keep showing
        // the source's current rows.
        const CellTable &cells = log.cells();
        for (int r = 0; r < days.size(); ++r) {
            QCOMPARE(log.value(r, date), QVariant(days.at(r)));
            QCOMPARE(cells.date(r, date), days.at(r));
            QCOMPARE(cells.text(r, employee), QString(r % 2 ? "Ann" : "Bob"));
            QCOMPARE(log.value(r, employee), QVariant(QString(r % 2 ? "Ann" : "Bob")));
            QCOMPARE(cells.money(r, cost), Money::fromUnits(101250));
            // Job_Complete was stored as -1 or 0 and reads back as that integer.
            QCOMPARE(cells.integer(r, done), r % 2 ? -1 : 0);
        }
        const int last = days.size();
        QVERIFY(cells.isNull(last, date) && cells.isNull(last, employee) && cells.isNull(last, cost));
        QVERIFY(log.value(last, date).isNull());
        QVERIFY(!cells.date(last, date).isValid());
        // A null cell reads as an invalid date and an empty text, not as an error.
        QCOMPARE(cells.text(last, employee), QString());

        // Rows stored, added and deleted after the refresh read back as the file holds them.
        log.setCurrentRow(1);
        log.edit();
        log.setValue("Employee", "Cleo");
        log.setValue("S_Date", QDate(2030, 6, 15));
        log.update();
        log.addNew();
        log.setValue("Employee", "Dan");
        log.update();
        log.setCurrentRow(0);
        // Deleting row 0 after adding one row leaves the count at eight, and the edited row moves
        // to index 0.
        log.deleteCurrent();
        QCOMPARE(log.rowCount(), days.size() + 1);
        QCOMPARE(cells.text(0, employee), QString("Cleo"));
        QCOMPARE(cells.date(0, date), QDate(2030, 6, 15));
        // Old row 2 (i = 2, Bob) is now row 1.
        QCOMPARE(log.value(1, employee).toString(), QString("Bob"));
        QCOMPARE(cells.text(log.rowCount() - 1, employee), QString("Dan"));
        // The added row reads Job_Complete as 0, the column's default.
        QCOMPARE(cells.integer(log.rowCount() - 1, done), 0);
    }

    void gridsShowTheDisplayFormats_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("shown");
        // Each row names a Job_Task column, its display format and the text the grid must show
        // under the US locale.
        QTest::newRow("currency") << "Hour_Rate" << Format::Currency << "$1,234.50";
        QTest::newRow("short date") << "Task_Date" << Format::ShortDate << "3/5/2024";
        QTest::newRow("general number") << "Hours" << Format::GeneralNumber << "2.5";
        QTest::newRow("yes/no") << "Task_Completed" << Format::YesNo << "Yes";
        QTest::newRow("plain text") << "Task" << Format::None << "Frame walls";
    }
    void gridsShowTheDisplayFormats()
    {
        QFETCH(QString, column);
        QFETCH(Format, format);
        QFETCH(QString, shown);
        test::TempDatabase fixture(false);
        fixture.db().execute("INSERT INTO Job_Task (Job_ID, Task, Hour_Rate, Hours, Task_Date, Task_Completed) "
                             "VALUES (1, 'Frame walls', ?, 2.5, #3-5-2024#, 1)",
                             {QVariant::fromValue(Money::fromUnits(12345000))});
        RecordSource tasks("dtaJobTask");
        tasks.setDatabase(fixture.shared());
        tasks.setQuery("SELECT * FROM Job_Task WHERE Job_ID = 1 ORDER BY Step ASC");
        tasks.refresh();
        // The column's caption, field and format; the header shows the caption, the cell the
        // formatted value.
        RecordModel model(&tasks, {{"Caption", column, format}});
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Caption"));
        QCOMPARE(model.data(model.index(0, 0)).toString(), shown);
    }
};

// Runs the tests without a GUI application; the moc include after it is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(tst_RecordSource)
#include "tst_recordsource.moc"
