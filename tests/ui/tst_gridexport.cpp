/*
 * Exports grids as CSV, an Excel workbook or clipboard text, then reads each result back with
 * Python's csv module or openpyxl to check values, cell types and the quoting of text a
 * spreadsheet would run. Two small windows, opened through WindowRegistry, supply the grids: a log
 * grid over the test database and a 100,000-row generated grid for progress, cancel and failure
 * runs. Each test gets a new FakeDialogService in init, which answers save-file questions and
 * records messages. GridExport jobs are found as children of the grid and awaited on their
 * finished signal. cleanup closes the windows and flushes deferred deletes before it drops the
 * fake.
 */
#include "ui/Binding.h"
#include "ui/GridExport.h"
#include "ui/LongTask.h"
#include "ui/WindowKit.h"
#include "data/Money.h"
#include "data/RecordSource.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using ll::GridExport;
using ll::WindowRegistry;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// A data window in miniature: a log grid over the test database, made in its load as the
// real windows do.
class frmLogGrid final : public QWidget {
    Q_OBJECT
public:
    QTableView *grid = nullptr;
    ll::RecordSource *source = nullptr;

    // The tests read grid and source right after WindowRegistry::open returns the window, so both
    // must be set here.
    bool load()
    {
        setWindowTitle(QStringLiteral("Task Log"));
        source = new ll::RecordSource(QStringLiteral("dtaLog"), this);
        // Each test creates its TempDatabase before it opens the window, so this query reads that
        // test's own rows.
        source->setDatabase(ll::connectWindow(this));
        source->setQuery(QStringLiteral("SELECT * FROM Job_Log ORDER BY Task_ID"));
        source->refresh();
        grid = new QTableView(this);
        // Logical columns are Task 0, Date 1, Hours 2, Cost 3, Notes 4 and Done 5; the round-trip
        // test hides 4 and moves 3 to the front, so the export must follow the visual order and
        // skip hidden columns.
        ll::setupGrid(grid, source,
                      {{QStringLiteral("Task"), QStringLiteral("Task")},
                       {QStringLiteral("Date"), QStringLiteral("S_Date"), ll::Format::ShortDate},
                       {QStringLiteral("Hours"), QStringLiteral("Hours")},
                       {QStringLiteral("Cost"), QStringLiteral("Est_JobCost"), ll::Format::Currency},
                       {QStringLiteral("Notes"), QStringLiteral("Notes")},
                       {QStringLiteral("Done"), QStringLiteral("Job_Complete"), ll::Format::YesNo}});
        (new QVBoxLayout(this))->addWidget(grid);
        resize(600, 400);
        return true;
    }
};

// Rows made up as they are read, so a test can have 100,000 of them without holding them.
class CountingModel final : public QAbstractTableModel {
public:
    explicit CountingModel(int rows, QObject *parent = nullptr) : QAbstractTableModel(parent), m_rows(rows) {}
    // A flat table: only the invisible root has rows, so a valid parent has none.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Every other role is empty, so the grid and the export fall back to their defaults.
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        // Column 0 is text and column 1 an integer, so the last of 100,000 rows is written in CSV
        // as "Task 99999,99999".
        return index.column() == 0 ? QVariant(QStringLiteral("Task %1").arg(index.row())) : QVariant(index.row());
    }
    // A full reset with the same rows, which the failure test uses as a grid refreshed in the
    // middle of an export.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    int m_rows;
};

class frmBigGrid final : public QWidget {
    Q_OBJECT
public:
    QTableView *grid = nullptr;
    CountingModel *model = nullptr;
    int paints = 0;

    bool load()
    {
        grid = new QTableView(this);
        // Parented to the grid so the model is deleted with it.
        model = new CountingModel(100000, grid);
        grid->setModel(model);
        (new QVBoxLayout(this))->addWidget(grid);
        resize(400, 300);
        return true;
    }

protected:
    // Only counts paints; a test zeroes the count and waits for it to rise, to show that the event
    // loop still runs while an export is held.
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// What Python reads back from a file, through one of the scripts below, as JSON.
QJsonValue readWithPython(const char *script, const QStringList &args)
{
    // Debian's own Python, which Debian's openpyxl package is installed for.
    QProcess python;
    // The script goes in with -c, so the extra arguments become sys.argv[1] and onward in the
    // scripts below.
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    // A timeout or failed script is only logged; the output is still parsed, and the caller's
    // comparison then fails on the empty result.
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        qWarning() << python.readAllStandardError();
    const QJsonDocument json = QJsonDocument::fromJson(python.readAllStandardOutput());
    // Unparsable output gives a null document, which is not an array, so the caller gets an empty
    // object.
    return json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object());
}

// Rows of delimited text as Python's csv module reads them; with "undo", the reading rule of
// a safe export applied: one leading ' taken away from a cell that has one.
const char *const kReadDelimited = R"(
import csv, json, sys
path, delimiter, undo = sys.argv[1], sys.argv[2], sys.argv[3] == 'undo'
with open(path, newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, delimiter=delimiter, strict=True))
if undo:
    rows = [[c[1:] if c.startswith("'") else c for c in row] for row in rows]
sys.stdout.write(json.dumps(rows))
)";

// Every cell of the first sheet as openpyxl sees it: its type, value, format and boldness.
const char *const kReadWorkbook = R"(
import json, re, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
def cell(c):
    v = c.value
    if isinstance(v, str):
        # The workbook format's escape for characters XML cannot carry, which spreadsheets undo.
        v = re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), v)
    elif c.is_date:
        v = v.date().isoformat()
    elif isinstance(v, (int, float)) and not isinstance(v, bool):
        v = repr(v)
    return {'type': c.data_type, 'value': v, 'date': c.is_date, 'format': c.number_format, 'bold': bool(c.font.b)}
sys.stdout.write(json.dumps({
    'rows': [[cell(c) for c in row] for row in ws.iter_rows()],
    'frozen': ws.freeze_panes,
    'widths': [ws.column_dimensions[chr(65 + i)].width for i in range(ws.max_column)],
}))
)";

QList<QStringList> stringRows(const QJsonValue &rows)
{
    QList<QStringList> out;
    for (const QJsonValue &row : rows.toArray())
        out << row.toVariant().toStringList();
    return out;
}

// The rows of sheet 1 of a workbook, counted straight from its XML.
int workbookRows(const QString &path)
{
    // Counts "<row " tags in the sheet XML, which includes the heading row; 100,000 data rows give
    // 100,001. The -1 default shows up if the script printed nothing usable.
    return readWithPython("import json, sys, zipfile\n"
                          "xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml')\n"
                          "sys.stdout.write(json.dumps([xml.count(b'<row ')]))\n",
                          {path})
        .toArray()
        .at(0)
        .toInt(-1);
}

// Waits up to two minutes; a timeout is reported as Failed, so the caller's comparison against
// Written or Cancelled fails. Otherwise it returns the Outcome carried by the first finished
// signal.
GridExport::Outcome waitFor(GridExport *job)
{
    QSignalSpy spy(job, &GridExport::finished);
    if (!spy.wait(120000))
        return GridExport::Outcome::Failed;
    return spy.at(0).at(0).value<GridExport::Outcome>();
}

// The export actions are found by object name among the grid's children; null when the grid has
// none.
QAction *gridAction(QTableView *grid, const QString &name)
{
    return grid->findChild<QAction *>(name);
}

// One log row of the round-trip table: hostile and ordinary texts, amounts to the fourth
// decimal, negative amounts and numbers, dates, empty cells.
struct LogRow {
    QString task;
    QVariant date;  // ISO text or null
    QVariant hours; // double or null
    QVariant cost;  // units of 1/10000 or null
    bool done = false;
};

// Costs are in 1/10000 units, so 123456 is 12.3456 and -1 is -0.0001. Rows are inserted with
// Task_ID 1 onward, and the window orders by Task_ID, so grid rows follow this list.
const QList<LogRow> kLogRows = {
    {QStringLiteral("=HYPERLINK(\"http://example.invalid/\",\"Pay here\")"), QStringLiteral("2024-02-29"), 7.5, 123456, true},
    {QStringLiteral("+44 1632 960123"), QStringLiteral("1999-12-31"), 0.25, -30000, false},
    {QStringLiteral("-12.50"), QVariant(), -2.5, -1, false},
    {QStringLiteral("@SUM(A1:A2)"), QStringLiteral("1900-03-01"), 12.0, 9999, true},
    {QStringLiteral("\tTab first"), QStringLiteral("2030-01-01"), QVariant(), QVariant(), false},
    {QStringLiteral("\rCarriage return first"), QStringLiteral("2024-01-02"), 1.0, 10000000, false},
    {QStringLiteral("'already quoted"), QStringLiteral("2024-01-03"), 2.0, 50000, false},
    {QStringLiteral("''twice"), QStringLiteral("2024-01-04"), 3.0, 1, false},
    {QStringLiteral("Quote \"A\" then\nsecond line"), QStringLiteral("2024-01-05"), 4.0, 12345678, false},
    {QStringLiteral(" leading blank,\r\nCRLF "), QStringLiteral("2024-01-06"), 5.0, -99999999, false},
    {QStringLiteral("Ремонт крыши 屋根の修理 ΔΩ 😀"), QStringLiteral("2024-01-07"), 6.0, 10, false},
    {QStringLiteral("a=b+c, not a formula"), QStringLiteral("2024-01-08"), 8.0, 20000, false},
    {QStringLiteral("_x0041_ reads like an escape \x01"), QStringLiteral("2024-01-09"), 9.0, 30000, false},
};
} // namespace

class tst_GridExport final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A fixed locale keeps dates, currency formats and numbers such as "32,767" the same on
        // every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void init()
    {
        // A new fake for each test, so no recorded message or queued answer leaks into the next
        // one.
        m_dialogs = std::make_unique<FakeDialogService>();
    }

    void cleanup()
    {
        // The order matters: windows close, one pass of the event loop runs, and deferred deletes
        // are flushed, so windows and jobs are gone before the fake is removed.
        WindowRegistry::instance().closeAll();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_dialogs.reset();
    }

    // CSV, the workbook and Copy, each read back by an independent reader, over a table of
    // hostile and ordinary values: every value exact, every cell of its kind, and no text a
    // spreadsheet would run.
    void everyFormReadsBackExactlyInAnIndependentReader()
    {
        TempDatabase data;
        const QString insert = QStringLiteral("INSERT INTO Job_Log (Task_ID, Task, S_Date, Hours, Est_JobCost, Notes, Job_Complete) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (qsizetype r = 0; r < kLogRows.size(); ++r) {
            const LogRow &row = kLogRows[r];
            // Done is stored as -1 or 0, and Notes is always "hidden", a text that must never
            // appear once that column is hidden.
            data.db().execute(insert, {qint64(r + 1), row.task, row.date, row.hours, row.cost, QStringLiteral("hidden"),
                                       row.done ? -1 : 0});
        }

        auto *window = WindowRegistry::instance().open<frmLogGrid>(false);
        QVERIFY(window);
        // The grid as the user arranged it: Notes hidden, Cost moved before Task.
        window->grid->setColumnHidden(4, true);
        // Moves visual position 3 (Cost) to position 0; logical indexes stay the same, so column 0
        // below is still Task.
        window->grid->horizontalHeader()->moveSection(3, 0);
        window->grid->setColumnWidth(0, 400); // Task
        // The expected headings, in visual order and without the hidden Notes.
        const QStringList headings = {"Cost", "Task", "Date", "Hours", "Done"};

        QTemporaryDir out;
        // Queues the path as the save dialog's answer, runs the action and waits for its job; no
        // job or any outcome but Written gives an empty path.
        const auto exportTo = [&](const QString &action, const QString &name) {
            const QString path = out.filePath(name);
            m_dialogs->saveFileAnswers << path;
            gridAction(window->grid, action)->trigger();
            auto *job = window->grid->findChild<GridExport *>();
            return job && waitFor(job) == GridExport::Outcome::Written ? path : QString();
        };
        QAction *csvAction = gridAction(window->grid, QStringLiteral("actGridExport"));
        QVERIFY(csvAction);
        QCOMPARE(csvAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));

        // CSV as Python's csv module reads it.
        const QString csvPath = exportTo(QStringLiteral("actGridExport"), QStringLiteral("log.csv"));
        QVERIFY(!csvPath.isEmpty());
        // The dialog is offered the window title plus the extension as its starting file.
        QVERIFY(m_dialogs->saveFileCalls.last().directory.endsWith(QStringLiteral("/Task Log.csv")));
        QList<QStringList> expected = {headings};
        // Money uses its plain text and hours use QString::number, so 12.0 is expected as "12" and
        // 7.5 as "7.5"; a null cost or null hours is expected as an empty field.
        for (const LogRow &row : kLogRows)
            expected << QStringList{row.cost.isNull() ? QString() : ll::Money::fromUnits(row.cost.toLongLong()).toPlainText(),
                                    row.task, row.date.toString(),
                                    row.hours.isNull() ? QString() : QString::number(row.hours.toDouble()),
                                    row.done ? QStringLiteral("-1") : QStringLiteral("0")};
        // With "undo", one leading quote is taken off each cell, so "''twice", written as
        // "'''twice", reads back as "''twice".
        QCOMPARE(stringRows(readWithPython(kReadDelimited, {csvPath, ",", "undo"})), expected);
        const QList<QStringList> raw = stringRows(readWithPython(kReadDelimited, {csvPath, ",", "keep"}));
        QCOMPARE(raw.size(), expected.size());
        // Row 0 is the heading row. Column 1 is Task, and every task text in the table is
        // non-empty, so front() has a character to check.
        for (qsizetype r = 1; r < raw.size(); ++r) {
            // Nothing a spreadsheet runs, and the program's own numbers as they are.
            QVERIFY2(!QStringLiteral("=+-@\t\r").contains(raw[r][1].front()), qPrintable(raw[r][1]));
            // Cost and Hours may be negative, yet as the program's own numbers they must carry no
            // added quote.
            QCOMPARE(raw[r][0], expected[r][0]);
            QCOMPARE(raw[r][3], expected[r][3]);
        }
        QFile csvFile(csvPath);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QByteArray csvBytes = csvFile.readAll();
        // The UTF-8 byte order mark, which the reader's utf-8-sig encoding strips.
        QVERIFY(csvBytes.startsWith("\xEF\xBB\xBF"));

        // The workbook as openpyxl reads it.
        const QString xlsxPath = exportTo(QStringLiteral("actGridExportExcel"), QStringLiteral("log.xlsx"));
        QVERIFY(!xlsxPath.isEmpty());
        QVERIFY(m_dialogs->saveFileCalls.last().directory.endsWith(QStringLiteral("/Task Log.xlsx")));
        const QJsonObject book = readWithPython(kReadWorkbook, {xlsxPath}).toObject();
        const QJsonArray rows = book.value(QStringLiteral("rows")).toArray();
        // One heading row plus one row for each entry of kLogRows.
        QCOMPARE(rows.size(), kLogRows.size() + 1);
        // A freeze at A2 keeps the heading row in view.
        QCOMPARE(book.value(QStringLiteral("frozen")).toString(), QStringLiteral("A2"));
        for (qsizetype c = 0; c < headings.size(); ++c) {
            const QJsonObject heading = rows[0].toArray()[c].toObject();
            QCOMPARE(heading.value(QStringLiteral("value")).toString(), headings[c]);
            QVERIFY(heading.value(QStringLiteral("bold")).toBool());
        }
        // The widths follow the grid's: the widened Task column is the widest.
        const QJsonArray widths = book.value(QStringLiteral("widths")).toArray();
        for (qsizetype c = 0; c < headings.size(); ++c)
            QVERIFY2(c == 1 || widths[c].toDouble() < widths[1].toDouble(), qPrintable(headings[c]));
        for (qsizetype r = 0; r < kLogRows.size(); ++r) {
            const LogRow &want = kLogRows[r];
            const QJsonArray got = rows[r + 1].toArray();
            const auto cell = [&](int c, const char *key) { return got[c].toObject().value(QLatin1String(key)); };
            const QByteArray where = QByteArray::number(r);
            if (want.cost.isNull()) {
                QVERIFY(cell(0, "value").isNull());
            } else {
                QCOMPARE(cell(0, "type").toString(), QStringLiteral("n"));
                // openpyxl's repr writes a '.' decimal point, hence the C locale; units are
                // compared exactly, so 12.3456 must give back 123456.
                const auto amount = ll::Money::parse(cell(0, "value").toString(), QLocale::c());
                QVERIFY2(amount && amount->units() == want.cost.toLongLong(), where + ' ' + cell(0, "value").toString().toUtf8());
                QVERIFY(cell(0, "format").toString().contains(QLatin1Char('$')));
            }
            QCOMPARE(cell(1, "type").toString(), QStringLiteral("s"));
            QCOMPARE(cell(1, "value").toString(), want.task);
            if (want.date.isNull()) {
                QVERIFY(cell(2, "value").isNull());
            } else {
                // The cell must be stored as a date with a date format, not as text.
                QVERIFY2(cell(2, "date").toBool(), where);
                QCOMPARE(cell(2, "value").toString(), want.date.toString());
            }
            if (want.hours.isNull()) {
                QVERIFY(cell(3, "value").isNull());
            } else {
                QCOMPARE(cell(3, "type").toString(), QStringLiteral("n"));
                QCOMPARE(cell(3, "value").toString().toDouble(), want.hours.toDouble());
            }
            // Done becomes a boolean cell, type "b", from the stored -1 or 0.
            QCOMPARE(cell(4, "type").toString(), QStringLiteral("b"));
            QCOMPARE(cell(4, "value").toBool(), want.done);
        }

        // Copy: tab-separated text that pastes into columns, and the CSV beside it.
        QApplication::clipboard()->clear();
        gridAction(window->grid, QStringLiteral("actGridCopy"))->trigger();
        auto *job = window->grid->findChild<GridExport *>();
        QVERIFY(job);
        QCOMPARE(waitFor(job), GridExport::Outcome::Written);
        const QMimeData *copied = QApplication::clipboard()->mimeData();
        QVERIFY(copied);
        // The text/csv data is the CSV file's bytes without the three-byte byte order mark.
        QCOMPARE(copied->data(QStringLiteral("text/csv")), csvBytes.mid(3));
        QFile tabs(out.filePath(QStringLiteral("copied.txt")));
        QVERIFY(tabs.open(QIODevice::WriteOnly));
        // The pasted text is saved to a file so the same reader can read it with a tab delimiter
        // and compare it against the CSV expectation.
        tabs.write(copied->text().toUtf8());
        tabs.close();
        QCOMPARE(stringRows(readWithPython(kReadDelimited, {tabs.fileName(), "\t", "undo"})), expected);
    }

    void textThatASpreadsheetWouldRunGetsOneQuote_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        // Leading =, +, -, @, tab and carriage return get one quote, and a leading quote gets
        // another; a leading line feed, an inner '=' and empty text are left as they are.
        QTest::newRow("formula") << "=1+1" << "'=1+1";
        QTest::newRow("plus") << "+44 1632 960123" << "'+44 1632 960123";
        QTest::newRow("minus") << "-12.50" << "'-12.50";
        QTest::newRow("at") << "@A1" << "'@A1";
        QTest::newRow("tab") << "\tx" << "'\tx";
        QTest::newRow("carriage return") << "\rx" << "'\rx";
        QTest::newRow("quote already") << "'x" << "''x";
        QTest::newRow("line feed") << "\nx" << "\nx";
        QTest::newRow("inside") << "a=b" << "a=b";
        QTest::newRow("empty") << "" << "";
    }

    void textThatASpreadsheetWouldRunGetsOneQuote()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(ll::spreadsheetText(text), written);
        // The text rule gives the same result through spreadsheetText and through a Text cell.
        QCOMPARE(ll::cellText({ll::SheetCell::Type::Text, text}), written);
        // The program's own numbers are never quoted.
        QCOMPARE(ll::cellText({ll::SheetCell::Type::Money, QVariant::fromValue(ll::Money::fromUnits(-125000))}), QStringLiteral("-12.5"));
        QCOMPARE(ll::cellText({ll::SheetCell::Type::YesNo, qint64(-1)}), QStringLiteral("-1"));
    }

    void gridsMadeAfterTheWindowOpenedGetTheMenuAndShortcut()
    {
        TempDatabase data;
        auto *window = WindowRegistry::instance().open<frmLogGrid>(false);
        QVERIFY(window);
        // Added after the window opened, yet it must still get the three actions checked below.
        auto *later = new QTableView(window);
        later->setModel(new CountingModel(3, later));
        window->layout()->addWidget(later);
        later->show();

        // With ActionsContextMenu, a right-click shows the grid's own actions as its menu.
        QCOMPARE(later->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList captions;
        for (QAction *action : later->actions())
            captions << action->text();
        QCOMPARE(captions, QStringList({QStringLiteral("Export to CSV..."), QStringLiteral("Export to Excel..."),
                                        QStringLiteral("Copy")}));

        // The shortcut only reaches the grid once its window is active.
        QVERIFY(QTest::qWaitForWindowActive(window));
        later->setFocus();
        QTest::keyClick(later, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        // No save answer is queued, so the fake returns an empty path, read as Cancel, and no job
        // is made.
        QCOMPARE(m_dialogs->saveFileCalls.size(), 1); // answered with nothing: cancelled
        QVERIFY(!later->findChild<GridExport *>());
    }

    void aLargeExportKeepsTheWindowPaintingAndCancelLeavesTheOldFile_data()
    {
        QTest::addColumn<GridExport::FileType>("type");
        QTest::newRow("csv") << GridExport::FileType::Csv;
        QTest::newRow("excel") << GridExport::FileType::Excel;
    }

    void aLargeExportKeepsTheWindowPaintingAndCancelLeavesTheOldFile()
    {
        QFETCH(GridExport::FileType, type);
        TempDatabase data;
        auto *window = WindowRegistry::instance().open<frmBigGrid>(false);
        QVERIFY(window);
        QTemporaryDir out;
        const QString name = type == GridExport::FileType::Csv ? QStringLiteral("big.csv") : QStringLiteral("big.xlsx");
        const QString path = out.filePath(name);

        // Held halfway through 100,000 rows: the window paints, the progress shows, and
        // nothing is in place yet.
        GridExport *job = GridExport::toFile(window->grid, path, type);
        QVERIFY(job);
        // The job stops before row 50,000 and emits held with that row number.
        job->holdBefore(50000);
        QSignalSpy held(job, &GridExport::held);
        QSignalSpy done(job, &GridExport::finished);
        QVERIFY(held.wait(120000));
        QCOMPARE(held.at(0).at(0).toInt(), 50000);
        // Halfway through 100,000 rows the test expects a bar value of 500; QTRY allows for the
        // event loop to deliver the update.
        QTRY_COMPARE(job->progressDialog()->barProgress->value(), 500);
        window->paints = 0;
        window->update();
        QTRY_VERIFY(window->paints > 0);
        QVERIFY(done.isEmpty());
        // While the job runs, nothing exists at the target path; the file only appears once it is
        // complete.
        QVERIFY(!QFileInfo::exists(path));
        job->resume();
        QVERIFY(done.wait(120000));
        QCOMPARE(done.at(0).at(0).value<GridExport::Outcome>(), GridExport::Outcome::Written);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        file.close();
        if (type == GridExport::FileType::Csv) {
            // One CRLF for the heading and one for each of the 100,000 rows.
            QCOMPARE(written.count("\r\n"), 100001);
            QVERIFY(written.endsWith("Task 99999,99999\r\n"));
        } else {
            QCOMPARE(workbookRows(path), 100001);
        }

        // A cancelled export over it leaves the earlier file as it was and nothing beside it.
        job = GridExport::toFile(window->grid, path, type);
        QVERIFY(job);
        job->holdBefore(1000);
        QSignalSpy heldAgain(job, &GridExport::held);
        QVERIFY(heldAgain.wait(60000));
        // Cancel is pressed while the job is held, and resume lets it see the cancel.
        job->progressDialog()->cmdCancel->click();
        job->resume();
        QCOMPARE(waitFor(job), GridExport::Outcome::Cancelled);
        // A cancel is not reported to the user.
        QVERIFY(m_dialogs->messages.isEmpty());
        // Hidden files are listed as well, so a leftover temporary file would also fail this
        // check.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
    }

    void aFailedExportIsToldAndWritesNothing_data()
    {
        QTest::addColumn<GridExport::FileType>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("csv") << GridExport::FileType::Csv << " Export to CSV";
        QTest::newRow("excel") << GridExport::FileType::Excel << " Export to Excel";
    }

    void aFailedExportIsToldAndWritesNothing()
    {
        QFETCH(GridExport::FileType, type);
        QFETCH(QString, title);
        TempDatabase data;
        auto *window = WindowRegistry::instance().open<frmBigGrid>(false);
        QVERIFY(window);
        QTemporaryDir out;

        // A folder that is not there.
        QVERIFY(!GridExport::toFile(window->grid, out.filePath(QStringLiteral("missing/big")), type));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().title, title);
        QCOMPARE(m_dialogs->lastMessage().icon, ll::DialogService::Icon::Critical);

        // The grid refreshed in the middle: a half old, half new file would mislead.
        GridExport *job = GridExport::toFile(window->grid, out.filePath(QStringLiteral("big")), type);
        QVERIFY(job);
        job->holdBefore(20000);
        QSignalSpy held(job, &GridExport::held);
        QVERIFY(held.wait(60000));
        // A reset in the middle makes the job fail with a message that mentions "changed" and
        // leave no file behind.
        window->model->reset();
        job->resume();
        QCOMPARE(waitFor(job), GridExport::Outcome::Failed);
        QCOMPARE(m_dialogs->messages.size(), 2);
        QVERIFY(m_dialogs->lastMessage().text.contains(QStringLiteral("changed")));
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A worksheet cell takes 32,767 characters; a longer text is told, not cut short.
    void aTextTooLongForAWorkbookIsToldAndLeavesNoFile()
    {
        QStandardItemModel model(1, 1);
        // 40,000 characters, over the 32,767 a cell takes.
        model.setItem(0, 0, new QStandardItem(QString(40000, QLatin1Char('x'))));
        QTableView grid;
        grid.setModel(&model);
        QTemporaryDir out;
        GridExport *job = GridExport::toFile(&grid, out.filePath(QStringLiteral("long.xlsx")), GridExport::FileType::Excel);
        QVERIFY(job);
        QCOMPARE(waitFor(job), GridExport::Outcome::Failed);
        QVERIFY(m_dialogs->lastMessage().text.contains(QStringLiteral("32,767")));
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void storedFormsOfValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // -1234567 units show all four places as -123.4567; 50000 units drop the trailing zeros to
        // "5".
        QTest::newRow("amount, four places") << QVariant::fromValue(ll::Money::fromUnits(-1234567)) << "-123.4567";
        QTest::newRow("whole amount") << QVariant::fromValue(ll::Money::fromUnits(50000)) << "5";
        QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << "2024-02-29";
        // Plain digits, never exponent form, in both directions of size.
        QTest::newRow("large number without exponent") << QVariant(1.5e16) << "15000000000000000";
        QTest::newRow("small number without exponent") << QVariant(0.000025) << "0.000025";
        QTest::newRow("null") << QVariant() << "";
    }

    void storedFormsOfValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(ll::storedText(value), text);
    }

private:
    // Held by pointer so cleanup decides when the fake is destroyed: after windows and jobs are
    // gone.
    std::unique_ptr<FakeDialogService> m_dialogs;
};

QTEST_MAIN(tst_GridExport)
#include "tst_gridexport.moc"
