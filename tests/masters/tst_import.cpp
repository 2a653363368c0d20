// Import from File on the clients, employees and materials windows: a list exported from one
// database and imported into an empty one comes back the same, to the last unit of every
// amount; another user's edit of a material meets an import without anything half-applied;
// the last import is undone from the window.
#include "data/Import.h"
#include "data/RecordModel.h"
#include "data/RecordSource.h"
#include "masters/ImportDialog.h"
#include "masters/frmClnt.h"
#include "masters/frmEmp.h"
#include "masters/frmMat.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/GridExport.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

#include <functional>
#include <memory>

using namespace ll;
using namespace ll::test;

namespace {

// Exercises Import from File on the three master windows through List entries, each giving how to
// open the window, the name of its grid, how to seed one row and a query that prints every
// imported column. Rows are seeded into a TempDatabase and shown in the window. They are written
// out as CSV by gridCsv or as a workbook by writeWorkbook, then handed over through the queued
// file answers of FakeDialogService and checked by ImportDialog, whose task() waitForCheck waits
// out. Results are compared as text built by rows. One test calls import::check and import::run
// directly on a second connection from openAnother, which plays the other user.
struct List {
    // Opens the window through WindowRegistry and returns it as a plain QWidget, so callers that
    // need the concrete form must cast it back.
    std::function<QWidget *()> open;
    QString grid;
    // Called with indices counting up from zero; each index must give a distinct row, since the
    // round trip expects every row to be added.
    std::function<void(TempDatabase &, int)> fill; // the i-th row
    QString query; // every column an import fills, in a fixed order
};

// Any name other than "materials" or "clients" falls through to the employees entry, so a misspelt
// name silently tests employees.
List list(const QString &which)
{
    // Texts that a spreadsheet or a CSV reader could take for something else, amounts to the
    // fourth decimal.
    static const QStringList texts{"=SUM(A1)", "+44 1632 960123", "-minus", "comma, and \"quotes\"",
                                   "two\nlines", "Zoë 漢字", "@at"};
    // Cycles the seven texts and appends the index, e.g. i = 9 gives texts[2] plus "9", i.e.
    // "-minus9", so every value is unique even though the texts repeat.
    const auto text = [](int i) { return texts.at(i % texts.size()) + QString::number(i); };
    if (which == "materials")
        return {[] { return static_cast<QWidget *>(WindowRegistry::instance().open<frmMat>()); }, "dbgMat",
                [text](TempDatabase &db, int i) {
                    // Sale prices grow by a billion units per row plus 7, e.g. row 1199 holds
                    // 1,199,000,000,007 units, which is 119,900,000.0007 at the 10000 units per
                    // whole that writeWorkbook divides by; this checks that large amounts keep
                    // their last unit through the file. Location is left empty on every third row
                    // (i % 3 == 0) to cover empty cells.
                    db.db().execute("INSERT INTO Materials (Code, Material, Unit_Purchase_Price, Pcent, Unit_Sale_Price, "
                                    "Supplier, Location) VALUES (?, ?, ?, 0, ?, ?, ?)",
                                    {QString("M%1").arg(i), text(i), QVariant::fromValue(Money::fromUnits(12345 + i)),
                                     QVariant::fromValue(Money::fromUnits(1000000000LL * i + 7)), text(i + 1),
                                     i % 3 ? text(i + 2) : QString()});
                },
                "SELECT Code, Material, Unit_Purchase_Price, Pcent, Unit_Sale_Price, Supplier, Location FROM Materials "
                "ORDER BY Code"};
    // The two arguments are built differently (a cycling text and "Client n"), and the query
    // orders by Client, so the comparison covers both fields.
    if (which == "clients")
        return {[] { return static_cast<QWidget *>(WindowRegistry::instance().open<frmClnt>()); }, "dbgClients",
                [text](TempDatabase &db, int i) { db.addClient(text(i + 3), QString("Client %1").arg(i)); },
                "SELECT Code, Client FROM Client ORDER BY Client"};
    return {[] { return static_cast<QWidget *>(WindowRegistry::instance().open<frmEmp>()); }, "dbgEmp",
            [](TempDatabase &db, int i) {
                // Employees use only a name and a rate; the rate starts at 250001 units so every
                // amount has a non-zero fourth decimal.
                db.db().execute("INSERT INTO Employee (Emp_Name, Emp_Rate) VALUES (?, ?)",
                                {QString("Employee %1").arg(i), QVariant::fromValue(Money::fromUnits(250001 + i))});
            },
            "SELECT Emp_Name, Emp_Rate FROM Employee ORDER BY Emp_Name"};
}

// Flattens a query into one line per row with cells joined by '|'. Money goes through toPlainText
// so amounts compare exactly, and a null cell becomes an empty string, e.g. "A2|0.5|" for a
// material with no location.
QString rows(Database &db, const QString &query)
{
    QStringList out;
    for (const auto &row : db.query(query).rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << (v.typeId() == qMetaTypeId<Money>() ? v.value<Money>().toPlainText() : v.toString());
        out << cells.join('|');
    }
    return out.join('\n');
}

// The grid written as a workbook the way the export writes one: texts as texts, amounts as
// numbers.
void writeWorkbook(QTableView *grid, const QString &path)
{
    // The header row goes to row 0 and record r to row r + 1; null values are skipped, so their
    // cells stay blank.
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    const auto *model = qobject_cast<const RecordModel *>(grid->model());
    QVERIFY(model);
    const RecordSource *source = model->source();
    for (int c = 0; c < model->columnCount(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), model->headerData(c, Qt::Horizontal).toString().toUtf8().constData(),
                               nullptr);
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            // Values are read from the model's source by each grid column's field, not from the
            // displayed text, so the workbook holds raw amounts rather than formatted ones.
            const QVariant v = source->value(r, source->columnIndex(model->gridColumns().at(c).column));
            // Money is written as a number: units divided by 10000, e.g. 12345 units become
            // 1.2345.
            if (v.typeId() == qMetaTypeId<Money>())
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), double(v.value<Money>().units()) / 10000.0,
                                       nullptr);
            else if (!v.isNull())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
        }
    // workbook_close is what writes the file to disk, so the file exists only once this has
    // passed.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

// Returns the window's ImportDialog once its task() is empty, within 120 seconds. It returns null
// when no dialog was opened or the check did not finish in time.
ImportDialog *waitForCheck(QWidget *window)
{
    ImportDialog *dialog = window->findChild<ImportDialog *>();
    if (!dialog)
        return nullptr;
    return QTest::qWaitFor([dialog] { return !dialog->task(); }, 120000) ? dialog : nullptr;
}

} // namespace

class tst_MasterImport final : public QObject {
    Q_OBJECT
private slots:
    // A fixed US English locale makes counts show as "1,200" and amounts use '.' as the decimal
    // point, which the expected texts depend on.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init() { m_dialogs = std::make_unique<FakeDialogService>(); }

    // Windows are closed and settled while the fake dialog service still exists; it is released
    // last.
    void cleanup()
    {
        WindowRegistry::instance().closeAll();
        settle();
        m_dialogs.reset();
    }

    void aListExportedAndImportedIntoAnEmptyDatabaseComesBackTheSame_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("format");
        for (const char *which : {"materials", "clients", "employees"})
            for (const char *format : {"csv", "xlsx"})
                QTest::newRow(QByteArray(which) + " " + format) << which << format;
    }
    // Runs six times: three lists, each in two formats.
    void aListExportedAndImportedIntoAnEmptyDatabaseComesBackTheSame()
    {
        QFETCH(QString, which);
        QFETCH(QString, format);
        const List l = list(which);
        QTemporaryDir dir;
        const QString file = dir.filePath("list." + format);
        // Enough rows that the file is read in many pieces.
        auto from = std::make_unique<TempDatabase>();
        // 1200 rows; the snapshot in original is taken from the source database before any export,
        // so it is independent of the window and the file.
        for (int i = 0; i < 1200; ++i)
            l.fill(*from, i);
        const QString original = rows(from->db(), l.query);
        QWidget *w = l.open();
        QVERIFY(w);
        auto *grid = child<QTableView>(w, l.grid);
        if (format == "csv") {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // The UTF-8 byte order mark precedes the CSV so that the non-ASCII texts are read as
            // UTF-8.
            out.write("\xEF\xBB\xBF" + gridCsv(grid));
        } else {
            writeWorkbook(grid, file);
        }
        WindowRegistry::instance().closeAll();
        settle();

        // A new, empty database; the window is reopened after it exists so that it works against
        // it.
        TempDatabase to;
        w = l.open();
        QVERIFY(w);
        QVERIFY(!button(w, "cmdUndoImport")->isEnabled());
        // The queued path is the answer to the next open-file dialog, so pressing Import picks
        // this file without a real dialog.
        m_dialogs->openFileAnswers << file;
        press(button(w, "cmdImport"));
        ImportDialog *dialog = waitForCheck(w);
        QVERIFY(dialog);
        // Every row of the file must count as new in the empty database, with nothing updated or
        // refused.
        QCOMPARE(dialog->lblSummary->text(), QString("To add: 1,200. To update: 0. Unchanged: 0."));
        QCOMPARE(dialog->tblRefused->rowCount(), 0);
        // The QPointer clears when the dialog is destroyed, which is how the end of the import is
        // detected.
        const QPointer<ImportDialog> open(dialog);
        press(dialog->cmdImport);
        QTRY_VERIFY_WITH_TIMEOUT(!open, 120000);
        QCOMPARE(m_dialogs->lastMessage().title, QString("Import from File"));
        QVERIFY2(m_dialogs->lastMessage().text.contains("Added: 1,200"), qPrintable(m_dialogs->lastMessage().text));
        QCOMPARE(rows(to.db(), l.query), original);
        // The window shows what was imported and offers to take it back.
        QCOMPARE(child<QTableView>(w, l.grid)->model()->rowCount(), 1200);
        QVERIFY(button(w, "cmdUndoImport")->isEnabled());
        from.reset();
    }

    void theImportIsOfferedBesideTheListingAndInTheListsMenu_data()
    {
        QTest::addColumn<QString>("which");
        for (const char *which : {"materials", "clients", "employees"})
            QTest::newRow(which) << which;
    }
    void theImportIsOfferedBesideTheListingAndInTheListsMenu()
    {
        QFETCH(QString, which);
        TempDatabase db;
        QWidget *w = list(which).open();
        QVERIFY(w);
        // The same button and grid actions are expected on all three windows.
        QCOMPARE(button(w, "cmdImport")->text(), QString("Import from File..."));
        QVERIFY(button(w, "cmdImport")->isVisible());
        auto *grid = child<QTableView>(w, list(which).grid);
        QStringList menu;
        for (const QAction *a : grid->actions())
            menu << a->text();
        QVERIFY2(menu.contains("Import from File...") && menu.contains("Undo Last Import") && menu.contains("Export to CSV..."),
                 qPrintable(menu.join(", ")));
        // Cancelling the file dialog does nothing.
        press(button(w, "cmdImport"));
        // No open-file answer is queued here, so no ImportDialog may appear.
        QVERIFY(!w->findChild<ImportDialog *>());
    }

    void rowsLeftOutAreListedWithTheirReasonAndCanBeExported()
    {
        TempDatabase db;
        QTemporaryDir dir;
        const QString file = dir.filePath("prices.csv");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A2 has no description and A3 has "lots" as its price, so two of the three data lines are
        // refused while all three are previewed.
        f.write("Part No,Description,Price\nA1,Bolt,2.50\nA2,,1\nA3,Nut,lots\n");
        f.close();
        QWidget *w = list("materials").open();
        m_dialogs->openFileAnswers << file;
        press(button(w, "cmdImport"));
        ImportDialog *dialog = waitForCheck(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->tblPreview->rowCount(), 3);
        QCOMPARE(dialog->tblRefused->rowCount(), 2);
        // Row 1 of the refused table is the second refused line (A3); column 1 holds its reason.
        QCOMPARE(dialog->tblRefused->item(1, 1)->text(), QString("Sell Price \"lots\" is not an amount"));
        m_dialogs->saveFileAnswers << dir.filePath("left out.csv");
        press(dialog->cmdExportRefused);
        QFile left(dir.filePath("left out.csv"));
        QVERIFY(left.open(QIODevice::ReadOnly));
        QVERIFY(left.readAll().contains("4,\"Sell Price \"\"lots\"\" is not an amount\",A3,Nut,lots"));

        // Mapping the price column to nothing leaves every material without its sale price.
        auto *price = dialog->findChild<QComboBox *>("cboMap2");
        QVERIFY(price);
        // Changing the mapping starts a new check, so the test waits for the task to finish before
        // reading the summary.
        price->setCurrentIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->task(), 60000);
        QVERIFY(dialog->lblSummary->text().contains("No column of the file is mapped to Sell Price"));
        QVERIFY(!dialog->cmdImport->isEnabled());
        price->setCurrentIndex(price->findText("Sell Price"));
        // Mapping the price column back to Sell Price must enable Import again once the recheck
        // ends.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->task() && dialog->cmdImport->isEnabled(), 60000);
    }

    // Another user edits a material while a price list comes in: whichever writes second is
    // refused with the conflict named, and nothing is half-applied.
    void anImportAndAnotherUsersEditOfTheSameMaterial_data()
    {
        QTest::addColumn<bool>("editSavedFirst");
        QTest::newRow("the edit begun before the import is saved after it") << false;
        QTest::newRow("the edit saved between check and import") << true;
    }
    void anImportAndAnotherUsersEditOfTheSameMaterial()
    {
        QFETCH(bool, editSavedFirst);
        TempDatabase db;
        // A1 starts with a sale price of 1.5 and location Bin; the file updates A1 and adds A2.
        db.addMaterial("A1", "Bolt", 1, 0, 1.5, "Acme", "Bin");
        QTemporaryDir dir;
        const QString file = dir.filePath("prices.csv");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Code,Material,Sell Price\nA1,Bolt,2.75\nA2,Nut,0.5\n");
        f.close();
        // A second connection stands for the other user running the import, separate from the
        // window's own.
        const auto importer = db.openAnother();
        import::Options options;
        options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        // The check runs before the edit is begun, so both branches import against a check made
        // from the original A1.
        const import::Checked checked = import::check(*importer, file, options);
        QCOMPARE(checked.counts.updated, 1);

        auto *w = qobject_cast<frmMat *>(list("materials").open());
        QVERIFY(w);
        press(w->cmdEdit);
        type(w->txtLoc, "Shelf 9");
        // In one order the window's save wins and the import is refused; in the other the import
        // wins and the window's save is refused.
        if (editSavedFirst) {
            press(w->cmdSave);
            settle();
            QVERIFY(m_dialogs->messages.isEmpty());
            const import::Outcome outcome = import::run(*importer, checked);
            QVERIFY(!outcome.written);
            QVERIFY2(outcome.failure.contains("material \"A1\"") && outcome.failure.contains("another user"),
                     qPrintable(outcome.failure));
            // Only the edit is kept: A1 keeps 1.5 and gets Shelf 9, and A2 is not added, so the
            // refused import left nothing behind.
            QCOMPARE(rows(db.db(), "SELECT Code, Unit_Sale_Price, Location FROM Materials ORDER BY Code"),
                     QString("A1|1.5|Shelf 9"));
        } else {
            QVERIFY(import::run(*importer, checked).written);
            press(w->cmdSave);
            QCOMPARE(m_dialogs->messages.size(), 1);
            QCOMPARE(m_dialogs->lastMessage().text, QString("The record has been changed or deleted by another user."));
            // The typed location stays in the text box after the refusal.
            QCOMPARE(w->txtLoc->text(), QString("Shelf 9"));
            // The database holds exactly the import: A1 at 2.75 with its old location Bin, and A2
            // at 0.5 with an empty location.
            QCOMPARE(rows(db.db(), "SELECT Code, Unit_Sale_Price, Location FROM Materials ORDER BY Code"),
                     QString("A1|2.75|Bin\nA2|0.5|"));
        }
    }

    void theLastImportIsUndoneFromTheWindow()
    {
        TempDatabase db;
        // Abe starts at 30; the file raises Abe to 31.5 and adds Mia, so undoing must both delete
        // a row and restore an old value.
        db.addEmployee("Abe", 30);
        QTemporaryDir dir;
        const QString file = dir.filePath("staff.csv");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Employee,Hourly Rate\nAbe,31.5\nMia,40\n");
        f.close();
        QWidget *w = list("employees").open();
        m_dialogs->openFileAnswers << file;
        press(button(w, "cmdImport"));
        ImportDialog *dialog = waitForCheck(w);
        QVERIFY(dialog);
        press(dialog->cmdImport);
        QTRY_VERIFY_WITH_TIMEOUT(button(w, "cmdUndoImport")->isEnabled(), 60000);
        QCOMPARE(gridColumn(w, "dbgEmp", 0), QStringList({"Abe", "Mia"}));

        // Answering No to the confirmation must leave both employees in place.
        m_dialogs->answers << QMessageBox::No;
        press(button(w, "cmdUndoImport"));
        QCOMPARE(m_dialogs->lastMessage().title, QString("Undo Last Import"));
        QCOMPARE(db.scalar("SELECT COUNT (*) AS N FROM Employee"), 2);
        m_dialogs->answers << QMessageBox::Yes;
        press(button(w, "cmdUndoImport"));
        QTRY_VERIFY_WITH_TIMEOUT(!button(w, "cmdUndoImport")->isEnabled(), 60000);
        QCOMPARE(gridColumn(w, "dbgEmp", 0), QStringList({"Abe"}));
        // 300000 units is 30 at 10000 units per whole, i.e. Abe's rate from before the import.
        QCOMPARE(db.value("SELECT Emp_Rate FROM Employee").value<Money>(), Money::fromUnits(300000));
    }

private:
    // Remade for every test in init, so queued answers and recorded messages never carry over.
    std::unique_ptr<FakeDialogService> m_dialogs;
};

QTEST_MAIN(tst_MasterImport)
#include "tst_import.moc"
