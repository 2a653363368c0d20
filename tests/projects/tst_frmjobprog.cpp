/*
 * Drives the project progress window through its static entry point against a fresh temporary
 * database in each test, checking its figures, colours, grids, chart, toggles, cell editing,
 * printouts and failure paths. Each test builds rows with the add* helpers, opens the window with
 * show(), then finds controls by object name through the test support lookups and reads the fake
 * dialog service for the messages shown. init creates the database and the dialog fake before each
 * test. cleanup deletes the report previews, releases data environment 5, closes every registered
 * window and lets pending deletions run, and only then drops the fake and the database, so no
 * window outlives the data it reads.
 */
#include "projects/frmJobProg.h"
#include "app/mdiMain.h"

#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Settings.h"
#include "projects/frmJobCard.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/WindowKit.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>

using ll::frmJobProg;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// The two text colours the window uses for a difference: green when the completed figure is at or
// under the quote, red when it is over.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// Reads the text colour from the box's palette, which is where the window sets a difference box's
// colour.
QColor textColour(QLineEdit *box)
{
    return box->palette().color(QPalette::Text);
}

// Header captions of every column, left to right, taken from the model rather than the view, so
// hidden columns would count too.
QStringList captions(QTableView *grid)
{
    QStringList list;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        list << grid->model()->headerData(c, Qt::Horizontal).toString();
    return list;
}

// Display text of one column, top row first, as the model returns it, so dates and currency come
// out already formatted for the test locale.
QStringList column(QTableView *grid, int section)
{
    QStringList cells;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        cells << grid->model()->index(r, section).data().toString();
    return cells;
}

// The chart's bar sets of one series ("Hours" or "Amounts"): quoted first, completed second.
QList<QBarSet *> barsOf(QChartView *view, const QString &series)
{
    // Matches on the series name alone and casts without a check, so the chart must hold
    // horizontal bar series under these names; an unknown name gives an empty list.
    for (QAbstractSeries *s : view->chart()->series())
        if (s->name() == series)
            return static_cast<QHorizontalBarSeries *>(s)->barSets();
    return {};
}

// Aims at the middle of the section: sectionViewportPosition is already relative to the header
// viewport, and half the header height lands inside its row.
void clickHeader(QTableView *grid, int section)
{
    QHeaderView *header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Clicks the centre of the cell's visual rectangle, so the cell must be scrolled into view for the
// click to land on it.
void clickCell(QTableView *grid, int row, int section)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, section));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// Types into the current cell of a grid as a user does: F2, the text, Enter.
void typeIntoCell(QTableView *grid, const QString &text)
{
    // F2 opens the editor on the current cell, so a preceding clickCell must have made the target
    // cell current.
    QTest::keyClick(grid, Qt::Key_F2);
    // Closed editors may linger until their deletion: the open one is the one shown.
    QLineEdit *editor = nullptr;
    // The last visible editor found wins; hidden ones are editors already closed but not yet
    // deleted.
    for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    // On failure QVERIFY returns from this helper only, and the calling test goes on after it.
    QVERIFY(editor);
    // Selecting everything first makes the typed text replace the cell's value instead of being
    // added to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    // Return commits the editor's text to the model, but the row is not left, so nothing is
    // written to the database yet.
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace

// Each private slot is one test that QtTest runs between init and cleanup; the private helpers
// around them are not run as tests.
class tst_frmJobProg final : public QObject {
    Q_OBJECT

private:
    // Recreated for every test in init and destroyed last in cleanup, after every window has
    // closed.
    std::unique_ptr<TempDatabase> m_db;
    // Collects the messages the window would show, so tests can check titles, texts and icons
    // without any modal dialog opening.
    std::unique_ptr<FakeDialogService> m_dialogs;
    // Guarded pointer: it turns null once the window is deleted, which is how the tests prove that
    // a window has closed.
    QPointer<frmJobProg> m_window;

    TempDatabase &db() { return *m_db; }
    // The open database connection that the insert helpers write through.
    ll::Database &file() { return m_db->db(); }

    // These look controls up by object name in the current window, so they must be called while
    // m_window still points at a live window.
    QLineEdit *box(const QString &name) { return ll::test::field(m_window, name); }
    QString text(const QString &name) { return box(name)->text(); }
    QTableView *grid(const QString &name) { return ll::test::child<QTableView>(m_window, name); }
    QPushButton *button(const QString &name) { return ll::test::button(m_window, name); }
    QLabel *label(const QString &name) { return ll::test::child<QLabel>(m_window, name); }
    QChartView *chart() { return ll::test::child<QChartView>(m_window, QStringLiteral("chtProgress")); }
    // Rows of the chart, top down, whose completed bar is drawn red.
    QStringList redBars()
    {
        // Both lists hold the quoted bar set at index 0 and the completed bar set at index 1.
        const QList<QBarSet *> hours = barsOf(chart(), QStringLiteral("Hours"));
        const QList<QBarSet *> amounts = barsOf(chart(), QStringLiteral("Amounts"));
        // The bars count from the bottom row up.
        const char *rows[] = {"hours", "labour", "materials", "total"};
        QStringList red;
        // A completed bar counts as red when it is selected, since the chart gives its completed
        // sets a red selected colour. For r = 0 the hours set is read at bar 3 (the top row); for
        // r = 3 the amounts set is read at bar 0 (the total).
        for (int r = 0; r < 4; ++r) {
            QBarSet *completed = (r == 0 ? hours : amounts).at(1);
            if (completed->isBarSelected(3 - r))
                red << QString::fromLatin1(rows[r]);
        }
        return red;
    }

    // showProgress returns the window or null, and returns the same window again when one is open;
    // tests compare the pointers to prove it is reused.
    frmJobProg *show(qint64 job, bool visible = true)
    {
        m_window = frmJobProg::showProgress(job, visible);
        return m_window;
    }

    // Null QVariants leave the quoted fields empty, as the bare-project test needs. Complete is
    // stored as -1, not complete as 0.
    qint64 addProject(const QString &name, const QVariant &hours, const QVariant &labour, const QVariant &materials,
                      const QVariant &total, bool complete = false)
    {
        // The code is "C-" plus the first three letters of the name, so "Kitchen" gets "C-Kit".
        file().execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Job_Lead, Client, Start_Date, "
                                      "Exp_Finish_Date, Quoted_Hours, Hours_Cost, Materials_Total, Quoted_Amount, "
                                      "Job_Complete) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("C-") + name.left(3), name, QStringLiteral("Bob"), QStringLiteral("Acme"),
                        QDate(2024, 3, 1), QDate(2024, 4, 30), hours, labour, materials, total, complete ? -1 : 0});
        // The largest id is the row just inserted, since each test has its own database and only
        // one writer.
        const qint64 id = db().scalar(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job"));
        // Job_Num copies the id; the window's hidden txtJNum box shows it.
        file().execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID WHERE Job_ID = ?"), {id});
        return id;
    }
    // Returns the new Task_ID, which addUsed takes to tie material use to this log entry.
    qint64 addLog(qint64 job, const QString &employee, const QString &task, const QDate &date, double hours, double cost,
                  const QString &notes = {})
    {
        file().execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                                      "Est_JobCost, Notes) VALUES (?, 'Kitchen', 'Acme', ?, ?, ?, ?, ?, ?)"),
                       {job, employee, task, date, hours, cost, notes});
        return db().scalar(QStringLiteral("SELECT MAX (Task_ID) AS M FROM Job_Log"));
    }
    // The unit cost is cost divided by number, so number must not be zero; every caller passes 1
    // or more.
    void addUsed(qint64 job, qint64 entry, const QString &code, const QString &description, double number, double cost,
                 const QDate &date)
    {
        file().execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, "
                                      "UnitCost, SubCost, DateUsed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {job, entry, code, description, number, cost / number, cost, date});
    }
    // Sub_Total is rate times hours, so 12 hours at 50 stores 600 and 8 hours at 50 stores 400.
    void addEstimatedTask(qint64 job, double step, const QString &task, double hours, double rate)
    {
        file().execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hour_Rate, Hours, Sub_Total, "
                                      "Task_Date) VALUES (?, ?, ?, 'Ann', ?, ?, ?, ?)"),
                       {job, step, task, rate, hours, rate * hours, QDate(2024, 3, 4)});
    }
    // SubCost is price times number, so 30 at 5 stores 150 and 5 at 10 stores 50.
    void addEstimatedMaterial(qint64 job, const QString &code, const QString &description, double number, double price)
    {
        file().execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc, Number, UnitCost, "
                                      "SubCost) VALUES (?, ?, ?, ?, ?, ?)"),
                       {job, code, description, number, price, price * number});
    }

    // Quoted 20 hours, $1,000 labour and $200 materials, a quote of $5,000 that is neither;
    // logged 16 hours, $800 labour and $300 materials, and rows that are not its own.
    qint64 addKitchen()
    {
        // Its quote of 5000 is not labour plus materials (1200); the completed total is set
        // against 1200, so the total difference is 1100 − 1200 = −100.
        const qint64 job = addProject(QStringLiteral("Kitchen"), 20.0, 1000.0, 200.0, 5000.0);
        // Logged 3/5, after Paint on 3/2, so sorting by date puts this row second.
        const qint64 frame = addLog(job, QStringLiteral("Ann"), QStringLiteral("Frame"), QDate(2024, 3, 5), 10, 500,
                                    QStringLiteral("walls done"));
        const qint64 paint = addLog(job, QStringLiteral("Bob"), QStringLiteral("Paint"), QDate(2024, 3, 2), 6, 300);
        addUsed(job, frame, QStringLiteral("W-3"), QStringLiteral("Wood"), 20, 100, QDate(2024, 3, 5));
        addUsed(job, paint, QStringLiteral("P-2"), QStringLiteral("Paint"), 4, 200, QDate(2024, 3, 2));
        // Pending on an open log entry window: not used yet.
        addUsed(job, -7, QStringLiteral("B-1"), QStringLiteral("Bolts"), 100, 999, QDate(2024, 3, 6));
        // Another project's log and material rows, all of which must stay out of the kitchen's
        // grids and sums.
        const qint64 other = addProject(QStringLiteral("Garage"), 5.0, 100.0, 0.0, 100.0);
        const qint64 elsewhere = addLog(other, QStringLiteral("Ann"), QStringLiteral("Roof"), QDate(2024, 3, 3), 40, 4000);
        addUsed(other, elsewhere, QStringLiteral("R-1"), QStringLiteral("Roofing"), 1, 50, QDate(2024, 3, 3));
        // Step 2 is inserted before step 1, so a grid sorted by step shows Frame first and not in
        // insertion order.
        addEstimatedTask(job, 2, QStringLiteral("Paint"), 8, 50);
        addEstimatedTask(job, 1, QStringLiteral("Frame"), 12, 50);
        // Estimated materials go in Wood then Paint, the order the estimated-materials grid shows
        // until a header click sorts it.
        addEstimatedMaterial(job, QStringLiteral("W-3"), QStringLiteral("Wood"), 30, 5);
        addEstimatedMaterial(job, QStringLiteral("P-2"), QStringLiteral("Paint"), 5, 10);
        return job;
    }

private slots:
    // US English fixes the date format (3/1/2024) and the currency format ($1,000.00) that the
    // expected strings rely on. Negative amounts are compared through toCurrencyString, so their
    // sign format comes from the locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        // A new database for every test, so no rows leak between tests.
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
    }

    void cleanup()
    {
        // Deletes any print preview left by the printout tests, so a later test that checks
        // preview() for null starts with none.
        for (const char *name : {"dataRepProgress", "dataRepProInv"})
            delete ll::report(QString::fromLatin1(name)).preview();
        // The progress printout leaves this environment's "Job" result open; releasing it here
        // stops one test's open result from reaching the next.
        ll::DataEnvironment::release(5);
        // Windows are closed before the database goes, so none of them reads a removed file.
        ll::WindowRegistry::instance().closeAll();
        // Lets the deferred deletions of the closed windows run before the fake they report to is
        // destroyed.
        ll::test::settle();
        m_dialogs.reset();
        m_db.reset();
    }

    void showingAProjectFillsItsDetailsGridsAndStatistics()
    {
        const qint64 job = addKitchen();
        // A null pointer converts to false, so this fails when the window could not open.
        QVERIFY(show(job));
        QVERIFY(m_window->isVisible());
        // The window sits in a frame kept by the window registry, and the frame, not the window,
        // carries the maximized state.
        QVERIFY(ll::WindowRegistry::frameOf(m_window)->isMaximized());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Project Progress"));
        QCOMPARE(label("lblBanner")->text(), QStringLiteral("PROJECT   PROGRESS"));
        QCOMPARE(label("lblComp")->text(), QStringLiteral("This Project has NOT been completed"));
        QCOMPARE(label("lblComp")->palette().color(QPalette::WindowText), kRed);

        QCOMPARE(text("txtProj"), QStringLiteral("Kitchen"));
        QCOMPARE(text("txtCode"), QStringLiteral("C-Kit"));
        QCOMPARE(text("txtLead"), QStringLiteral("Bob"));
        QCOMPARE(text("txtClnt"), QStringLiteral("Acme"));
        QCOMPARE(text("txtStart"), QStringLiteral("3/1/2024"));
        QCOMPARE(text("txtFin"), QStringLiteral("4/30/2024"));
        QCOMPARE(text("txtJNum"), QString::number(job));
        // The job number box holds the id but is never shown to the user.
        QVERIFY(box("txtJNum")->isHidden());

        QCOMPARE(label("lblTaskHead")->text(), QStringLiteral("Completed Tasks"));
        QCOMPARE(captions(grid("dbgTasks")),
                 QStringList({"Date", "Employee", "Task", "Hours", "Notes or Comments"}));
        // Paint, logged 3/2, comes before Frame, logged 3/5, because the log is ordered by date.
        QCOMPARE(column(grid("dbgTasks"), 0), QStringList({"3/2/2024", "3/5/2024"})); // by date
        QCOMPARE(column(grid("dbgTasks"), 4), QStringList({"", "walls done"}));
        QCOMPARE(label("lblMatHead")->text(), QStringLiteral("Materials Used"));
        QCOMPARE(captions(grid("dbgMats")), QStringList({"Part No. / Code", "Description", "No. Used", "Date Used"}));
        // Bolts are tied to Task_ID −7, which matches no log row, so only rows of real log entries
        // are listed.
        QCOMPARE(column(grid("dbgMats"), 1), QStringList({"Paint", "Wood"})); // the pending bolts are not shown
        // At first the completed grids show and the two estimated grids stay hidden until their
        // toggles are pressed.
        QVERIFY(grid("dbgETasks")->isHidden());
        QVERIFY(grid("dbgAssMat")->isHidden());

        // Worked: hours 16 − 20 = −4, labour 800 − 1000 = −200, materials 300 − 200 = 100, total
        // 1100 − (1000 + 200) = −100. Negative amounts use the locale's format, whatever sign
        // style it has.
        const struct {
            const char *name;
            QString shown;
        } figures[] = {{"txtQHrs", "20"},        {"txtAHrs", "16"},        {"txtTHr", "-4"},
                       {"txtQLab", "$1,000.00"}, {"txtALab", "$800.00"},   {"txtTLab", QLocale().toCurrencyString(-200.0)},
                       {"txtQMat", "$200.00"},   {"txtAMats", "$300.00"},  {"txtTMat", "$100.00"},
                       {"txtQTot", "$5,000.00"}, {"txtATot", "$1,100.00"}, {"txtTTot", QLocale().toCurrencyString(-100.0)}};
        for (const auto &f : figures)
            QCOMPARE(text(f.name), f.shown);
        // Only materials, at +100, is over its quote and turns red; zero or below stays green.
        QCOMPARE(textColour(box("txtTHr")), kGreen);
        QCOMPARE(textColour(box("txtTLab")), kGreen);
        QCOMPARE(textColour(box("txtTMat")), kRed);
        QCOMPARE(textColour(box("txtTTot")), kGreen);
        // Of the figures, only the total difference box is checked for bold.
        QVERIFY(box("txtTTot")->font().bold());
        // Hour figures are centred and amounts right-aligned; the mask drops the vertical
        // alignment bits before comparing.
        QCOMPARE(box("txtQHrs")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(box("txtALab")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QVERIFY(box("txtALab")->isReadOnly());
    }

    void tenEntriesOfATenthAddUpToExactlyOne()
    {
        const qint64 job = addProject(QStringLiteral("Tenths"), 1.0, 1.0, 1.0, 2.0);
        // Ten entries of 0.1 hours, $0.10 labour and $0.10 materials. Added as doubles they come
        // to 0.9999999999999999, yet the window must show exactly 1 and $1.00.
        for (int i = 0; i < 10; ++i) {
            const qint64 entry = addLog(job, QStringLiteral("Ann"), QStringLiteral("Tick %1").arg(i), QDate(2024, 1, 1 + i),
                                        0.1, 0.1);
            addUsed(job, entry, QStringLiteral("N"), QStringLiteral("Nail"), 1, 0.1, QDate(2024, 1, 1 + i));
        }
        QVERIFY(show(job));
        QCOMPARE(text("txtAHrs"), QStringLiteral("1"));
        QCOMPARE(text("txtTHr"), QStringLiteral("0"));
        QCOMPARE(text("txtALab"), QStringLiteral("$1.00"));
        QCOMPARE(text("txtAMats"), QStringLiteral("$1.00"));
        QCOMPARE(text("txtATot"), QStringLiteral("$2.00"));
        // 1.00 − 1.00 is exactly zero, shown $0.00 and green, so zero counts as not over the
        // quote.
        QCOMPARE(text("txtTLab"), QStringLiteral("$0.00"));
        QCOMPARE(textColour(box("txtTLab")), kGreen);
        QCOMPARE(text("txtTTot"), QStringLiteral("$0.00"));
    }

    // Every line fits an amount, their total does not: the user is told, and no figure is
    // made up from a sum that wrapped round.
    void aCompletedTotalBeyondTheRangeOfAnAmountIsToldAndShowsNoFigure_data()
    {
        QTest::addColumn<double>("labour");
        QTest::addColumn<double>("material");
        // Two lines of 5e14 each sum to 1e15; each line alone is in range for an amount, but the
        // test expects their sum not to be.
        QTest::newRow("labour") << 5e14 << 1.0;
        QTest::newRow("materials") << 1.0 << 5e14;
    }
    void aCompletedTotalBeyondTheRangeOfAnAmountIsToldAndShowsNoFigure()
    {
        QFETCH(double, labour);
        QFETCH(double, material);
        const qint64 job = addProject(QStringLiteral("Dam"), 10.0, 1000.0, 100.0, 1100.0);
        // One log entry and one material line on each of two days, so both labour and materials
        // get two large lines in the labour row and one each in the materials row.
        for (int day : {2, 3}) {
            const qint64 entry = addLog(job, QStringLiteral("Ann"), QStringLiteral("Pour"), QDate(2024, 1, day), 5, labour);
            addUsed(job, entry, QStringLiteral("C"), QStringLiteral("Concrete"), 1, material, QDate(2024, 1, day));
        }
        QVERIFY(show(job));
        // Exactly one message, shown for the sum that is out of range.
        QCOMPARE(m_dialogs->titles(), QStringList({" Invalid Data"}));
        // The log rows still load; only the summed figures are left empty.
        QCOMPARE(column(grid("dbgTasks"), 0), QStringList({"1/2/2024", "1/3/2024"}));
        // Hours, a plain sum of 5 + 5, are blanked along with the amounts; the quoted boxes are
        // not in this list.
        for (const char *name : {"txtAHrs", "txtALab", "txtAMats", "txtATot", "txtTLab", "txtTMat", "txtTTot"})
            QVERIFY2(text(name).isEmpty(), name);
    }

    void aProjectWithoutLogRowsOrQuotedFiguresShowsZerosAndNegativeDifferences()
    {
        // Every quoted field null; empty quoted fields must read as zero.
        const qint64 bare = addProject(QStringLiteral("Bare"), QVariant(), QVariant(), QVariant(), QVariant());
        const qint64 quoted = addProject(QStringLiteral("Quoted"), 8.0, 400.0, 100.0, 500.0);
        QVERIFY(show(bare));
        // With no quote and no log, each hour box shows 0 and each amount box $0.00.
        for (const char *name : {"txtQHrs", "txtAHrs", "txtTHr"})
            QCOMPARE(text(name), QStringLiteral("0"));
        for (const char *name : {"txtQLab", "txtQMat", "txtQTot", "txtALab", "txtAMats", "txtATot", "txtTLab", "txtTMat",
                                 "txtTTot"})
            QCOMPARE(text(name), QStringLiteral("$0.00"));
        QCOMPARE(grid("dbgTasks")->model()->rowCount(), 0);

        // A second show replaces the figures in the same window; the quote of 8 hours, $400 labour
        // and $100 materials leaves every difference negative.
        QVERIFY(show(quoted));
        QCOMPARE(text("txtAHrs"), QStringLiteral("0"));
        QCOMPARE(text("txtATot"), QStringLiteral("$0.00"));
        QCOMPARE(text("txtTHr"), QStringLiteral("-8"));
        QCOMPARE(text("txtTLab"), QLocale().toCurrencyString(-400.0));
        // −500 is 0 minus (400 + 100), the quoted labour and materials.
        QCOMPARE(text("txtTTot"), QLocale().toCurrencyString(-500.0));
        for (const char *name : {"txtTHr", "txtTLab", "txtTMat", "txtTTot"})
            QCOMPARE(textColour(box(name)), kGreen);
    }

    void anotherProjectReusesTheWindowRecolouringEverythingAndKeepingTheToggles()
    {
        // Over: 5 hours against 1, $50 labour against $10, $30 materials against $10, a $80 total
        // against $20, so all four differences are positive and red.
        const qint64 over = addProject(QStringLiteral("Over"), 1.0, 10.0, 10.0, 20.0, true);
        addUsed(over, addLog(over, QStringLiteral("Ann"), QStringLiteral("Lots"), QDate(2024, 2, 1), 5, 50),
                QStringLiteral("X"), QStringLiteral("Extra"), 1, 30, QDate(2024, 2, 1));
        const qint64 under = addProject(QStringLiteral("Under"), 10.0, 100.0, 100.0, 200.0);
        addLog(under, QStringLiteral("Bob"), QStringLiteral("Little"), QDate(2024, 2, 2), 1, 10);

        QVERIFY(show(over));
        for (const char *name : {"txtTHr", "txtTLab", "txtTMat", "txtTTot"})
            QCOMPARE(textColour(box(name)), kRed);
        QCOMPARE(redBars(), QStringList({"hours", "labour", "materials", "total"}));
        QCOMPARE(label("lblComp")->text(), QStringLiteral("This Project has been completed"));
        QCOMPARE(label("lblComp")->palette().color(QPalette::WindowText), kGreen);
        // Switches to estimated tasks before reusing the window, to show that the toggle survives
        // the next project.
        ll::test::press(button("cmdETasks"));

        frmJobProg *first = m_window;
        // The same window object comes back for the second project.
        QCOMPARE(show(under), first);
        for (const char *name : {"txtTHr", "txtTLab", "txtTMat", "txtTTot"})
            QCOMPARE(textColour(box(name)), kGreen);
        // Every red bar left from the first project is cleared when the second is shown.
        QCOMPARE(redBars(), QStringList());
        // Bar 2 of the completed amounts set is the labour row, which holds Under's $10.
        QCOMPARE(barsOf(chart(), QStringLiteral("Amounts")).at(1)->at(2), 10.0); // labour
        QCOMPARE(label("lblComp")->text(), QStringLiteral("This Project has NOT been completed"));
        QCOMPARE(label("lblComp")->palette().color(QPalette::WindowText), kRed);
        QCOMPARE(column(grid("dbgTasks"), 2), QStringList({"Little"}));
        // The estimated-tasks toggle from the first project is still in force.
        QVERIFY(grid("dbgETasks")->isVisible());
        QCOMPARE(label("lblTaskHead")->text(), QStringLiteral("Estimated Tasks"));
        // Reuse leaves exactly one registered window.
        QCOMPARE(ll::WindowRegistry::instance().windows().size(), 1);
    }

    void theChartDrawsTheBlocksFiguresRedWhereTheCompletedPassTheQuoted_data()
    {
        QTest::addColumn<QVariant>("quotedHours");
        QTest::addColumn<QVariant>("quotedLabour");
        QTest::addColumn<QVariant>("quotedMaterials");
        QTest::addColumn<QVariant>("quotedTotal");
        QTest::addColumn<double>("hours");
        QTest::addColumn<double>("labour");
        QTest::addColumn<double>("materials");
        QTest::addColumn<QStringList>("red");

        const QVariant none;
        // Null quoted fields stand for a project with nothing quoted at all.
        QTest::newRow("nothing quoted, nothing logged") << none << none << none << none << 0.0 << 0.0 << 0.0 << QStringList();
        QTest::newRow("quoted, nothing completed")
            << QVariant(8.0) << QVariant(400.0) << QVariant(100.0) << QVariant(500.0) << 0.0 << 0.0 << 0.0 << QStringList();
        // Labour $800 against $1000 is under, materials $300 against $200 are over, and the total
        // $1100 is under both $5000 and $1200, so only materials are red.
        QTest::newRow("labour under, materials over, a quote of neither")
            << QVariant(20.0) << QVariant(1000.0) << QVariant(200.0) << QVariant(5000.0) << 16.0 << 800.0 << 300.0
            << QStringList({"materials"});
        // Completed equal to quoted is not over: no red bar.
        QTest::newRow("exactly the quote")
            << QVariant(10.0) << QVariant(1000.0) << QVariant(250.0) << QVariant(1250.0) << 10.0 << 1000.0 << 250.0
            << QStringList();
        // 13.5 hours against 12.5 marks only the hours row red; labour equals its quote.
        QTest::newRow("half hours past the quote")
            << QVariant(12.5) << QVariant(500.0) << QVariant(0.0) << QVariant(500.0) << 13.5 << 500.0 << 0.0
            << QStringList({"hours"});
        // $75.25 against $50 goes over in materials and in total alike.
        QTest::newRow("materials only, over")
            << none << none << QVariant(50.0) << QVariant(50.0) << 0.0 << 0.0 << 75.25 << QStringList({"materials", "total"});
        // One cent over in labour also takes the total to $20.01, over its $20.
        QTest::newRow("a cent over in labour")
            << QVariant(1.0) << QVariant(10.0) << QVariant(10.0) << QVariant(20.0) << 1.0 << 10.01 << 10.0
            << QStringList({"labour", "total"});
    }

    void theChartDrawsTheBlocksFiguresRedWhereTheCompletedPassTheQuoted()
    {
        QFETCH(QVariant, quotedHours);
        QFETCH(QVariant, quotedLabour);
        QFETCH(QVariant, quotedMaterials);
        QFETCH(QVariant, quotedTotal);
        QFETCH(double, hours);
        QFETCH(double, labour);
        QFETCH(double, materials);
        QFETCH(QStringList, red);
        const qint64 job = addProject(QStringLiteral("Charted"), quotedHours, quotedLabour, quotedMaterials, quotedTotal);
        // With every value zero no log row is added, so the "nothing logged" cases have no log
        // entries at all.
        if (hours != 0 || labour != 0 || materials != 0) {
            const qint64 entry = addLog(job, QStringLiteral("Ann"), QStringLiteral("Work"), QDate(2024, 3, 5), hours, labour);
            if (materials != 0)
                addUsed(job, entry, QStringLiteral("M-1"), QStringLiteral("Stuff"), 1, materials, QDate(2024, 3, 5));
        }
        QVERIFY(show(job));

        const QList<QBarSet *> hourBars = barsOf(chart(), QStringLiteral("Hours"));
        const QList<QBarSet *> amountBars = barsOf(chart(), QStringLiteral("Amounts"));
        // Each series has two sets: quoted at index 0, completed at index 1.
        QCOMPARE(hourBars.size(), 2);
        QCOMPARE(amountBars.size(), 2);
        // Bottom up: total, materials, labour, hours.
        QCOMPARE(hourBars.at(0)->at(3), text("txtQHrs").toDouble());
        QCOMPARE(hourBars.at(1)->at(3), text("txtAHrs").toDouble());
        const struct {
            int row;
            const char *quoted;
            const char *completed;
        } rows[] = {{2, "txtQLab", "txtALab"}, {1, "txtQMat", "txtAMats"}, {0, "txtQTot", "txtATot"}};
        for (const auto &r : rows) {
            // Money::parse returns a value that is dereferenced here, so the box must hold a
            // parseable amount.
            QCOMPARE(amountBars.at(0)->at(r.row), ll::Money::parse(text(r.quoted))->toDouble());
            QCOMPARE(amountBars.at(1)->at(r.row), ll::Money::parse(text(r.completed))->toDouble());
        }
        // Each row has its bars in one series only.
        QCOMPARE(hourBars.at(1)->at(0) + hourBars.at(1)->at(1) + hourBars.at(1)->at(2), 0.0);
        QCOMPARE(amountBars.at(1)->at(3), 0.0);

        QCOMPARE(redBars(), red);
        for (const QList<QBarSet *> &bars : {hourBars, amountBars}) {
            // Red is kept for selected completed bars; the normal colour of a completed bar
            // differs from it, and no quoted bar is ever selected.
            QCOMPARE(bars.at(1)->selectedColor(), kRed);
            QVERIFY(bars.at(1)->color() != kRed);
            QVERIFY(bars.at(0)->selectedBars().isEmpty());
        }
    }

    void theChartIsATabBesideTheMaterialsListsWhichStayInFront()
    {
        QVERIFY(show(addKitchen()));
        // The tab widget holds the materials lists in its first tab and the chart in another.
        auto *tabs = ll::test::child<QTabWidget>(m_window, QStringLiteral("tabMats"));
        QVERIFY(grid("dbgMats")->isVisible());
        QVERIFY(!chart()->isVisible());
        tabs->setCurrentWidget(chart());
        QVERIFY(chart()->isVisible());
        QVERIFY(box("txtATot")->isVisible());
        const QRect drawn(chart()->mapTo(m_window, QPoint(0, 0)), chart()->size());
        // Every visible named control outside the chart's own branch of parents and children must
        // lie clear of the chart's rectangle in window coordinates.
        for (QWidget *control : m_window->findChildren<QWidget *>()) {
            if (!control->isVisible() || control->objectName().isEmpty() || control->isAncestorOf(chart())
                || chart()->isAncestorOf(control) || control == chart())
                continue;
            const QRect own(control->mapTo(m_window, QPoint(0, 0)), control->size());
            QVERIFY2(!own.intersects(drawn), qPrintable(control->objectName()));
        }
        // Returning to the first tab shows the used-materials grid again, and its toggle still
        // works from there.
        tabs->setCurrentIndex(0);
        QVERIFY(grid("dbgMats")->isVisible());
        ll::test::press(button("cmdEMats"));
        QVERIFY(grid("dbgAssMat")->isVisible());
    }

    void theTogglesSwapGridsButtonsAndHeadings()
    {
        const qint64 job = addKitchen();
        QVERIFY(show(job));
        // Only the toggle that leads away from the shown grid is visible.
        QVERIFY(button("cmdCTasks")->isHidden());
        ll::test::press(button("cmdETasks"));
        QVERIFY(grid("dbgETasks")->isVisible());
        QVERIFY(grid("dbgTasks")->isHidden());
        QVERIFY(button("cmdETasks")->isHidden());
        QCOMPARE(label("lblTaskHead")->text(), QStringLiteral("Estimated Tasks"));
        QCOMPARE(captions(grid("dbgETasks")),
                 QStringList({"Step", "Task Date", "Employee", "Task", "Hours", "Hourly Rate", "Sub Total"}));
        // Sorted by step: Frame (step 1) before Paint (step 2), though Paint was inserted first.
        QCOMPARE(column(grid("dbgETasks"), 3), QStringList({"Frame", "Paint"})); // by step
        // Sub totals come from the stored rows: 12 × 50 = 600 and 8 × 50 = 400.
        QCOMPARE(column(grid("dbgETasks"), 6), QStringList({"$600.00", "$400.00"}));
        ll::test::press(button("cmdCTasks"));
        QVERIFY(grid("dbgTasks")->isVisible());
        QCOMPARE(label("lblTaskHead")->text(), QStringLiteral("Completed Tasks"));

        ll::test::press(button("cmdEMats"));
        QVERIFY(grid("dbgAssMat")->isVisible());
        QVERIFY(grid("dbgMats")->isHidden());
        QCOMPARE(label("lblMatHead")->text(), QStringLiteral("Estimated Materials"));
        QCOMPARE(captions(grid("dbgAssMat")), QStringList({"Part No. / Code", "Description", "No. to Use"}));
        // Unsorted, the estimated materials keep insertion order: Wood, then Paint.
        QCOMPARE(column(grid("dbgAssMat"), 1), QStringList({"Wood", "Paint"}));
        ll::test::press(button("cmdUMats"));
        QVERIFY(grid("dbgMats")->isVisible());
        // After toggling back the heading reads "Used Materials", not the "Materials Used" shown
        // when the window opens.
        QCOMPARE(label("lblMatHead")->text(), QStringLiteral("Used Materials"));
    }

    void headerClicksSortTheLogAndBothMaterialGridsButNotTheEstimatedTasks()
    {
        const qint64 job = addKitchen();
        QVERIFY(show(job));
        // Column 1 is Employee; the click rebuilds the log query with that column in its ORDER
        // clause.
        clickHeader(grid("dbgTasks"), 1);
        QCOMPARE(m_window->dtaJobLog->query(),
                 QStringLiteral("SELECT * FROM Job_Log WHERE Job_ID = %1 ORDER by Employee").arg(job));
        QCOMPARE(column(grid("dbgTasks"), 1), QStringList({"Ann", "Bob"}));
        clickHeader(grid("dbgMats"), 0);
        QCOMPARE(column(grid("dbgMats"), 0), QStringList({"P-2", "W-3"}));
        clickHeader(grid("dbgMats"), 1);
        // Sorting by description re-runs the query but still leaves out the pending bolts.
        QCOMPARE(column(grid("dbgMats"), 1), QStringList({"Paint", "Wood"})); // still without the pending row

        ll::test::press(button("cmdEMats"));
        clickHeader(grid("dbgAssMat"), 1);
        QCOMPARE(column(grid("dbgAssMat"), 1), QStringList({"Paint", "Wood"}));

        ll::test::press(button("cmdETasks"));
        const QString before = m_window->dtaJTask->query();
        // The estimated-task header is not clickable, so a click leaves the query unchanged.
        QVERIFY(!grid("dbgETasks")->horizontalHeader()->sectionsClickable());
        clickHeader(grid("dbgETasks"), 3);
        QCOMPARE(m_window->dtaJTask->query(), before);
    }

    void typingIntoAnEstimatedMaterialIsWrittenWhenTheRowIsLeft()
    {
        const qint64 job = addKitchen();
        QVERIFY(show(job));
        ll::test::press(button("cmdEMats"));
        QTableView *materials = grid("dbgAssMat");
        // Column 2 is the number to use, column 1 the description; both edits stay on row 0.
        clickCell(materials, 0, 2);
        typeIntoCell(materials, QStringLiteral("42"));
        clickCell(materials, 0, 1);
        typeIntoCell(materials, QStringLiteral("Oak"));
        QCOMPARE(column(materials, 2).first(), QStringLiteral("42"));
        // Not yet: the row has not been left.
        QCOMPARE(db().value(QStringLiteral("SELECT Number FROM Job_Materials WHERE MaterialCode = 'W-3'")).toDouble(),
                 30.0);

        // Moving down leaves the row, which writes both pending edits at once.
        QTest::keyClick(materials, Qt::Key_Down);
        QCOMPARE(db().value(QStringLiteral("SELECT Number FROM Job_Materials WHERE MaterialCode = 'W-3'")).toDouble(),
                 42.0);
        QCOMPARE(db().value(QStringLiteral("SELECT MaterialDesc FROM Job_Materials WHERE MaterialCode = 'W-3'")).toString(),
                 QStringLiteral("Oak"));
        // No cost is worked out again.
        QCOMPARE(db().value(QStringLiteral("SELECT SubCost FROM Job_Materials WHERE MaterialCode = 'W-3'"))
                     .value<ll::Money>().units(),
                 1500000);
        QCOMPARE(m_dialogs->messages.size(), 0);
        // The grid shows the written description in place of Wood.
        QCOMPARE(column(materials, 1), QStringList({"Oak", "Paint"}));
    }

    void aValueOfTheWrongKindIsRefusedAndNothingOfTheRowIsWritten()
    {
        const qint64 job = addKitchen();
        QVERIFY(show(job));
        ll::test::press(button("cmdEMats"));
        QTableView *materials = grid("dbgAssMat");
        clickCell(materials, 0, 1);
        typeIntoCell(materials, QStringLiteral("Oak"));
        clickCell(materials, 0, 2);
        // A word typed into the numeric column is taken by the editor and only refused when the
        // row is written.
        typeIntoCell(materials, QStringLiteral("lots"));
        // Clicking row 1 leaves row 0, which tries to write it and fails.
        clickCell(materials, 1, 0);
        QCOMPARE(m_dialogs->titles(), QStringList({" Invalid Data"}));
        QCOMPARE(m_dialogs->lastMessage().text, QStringLiteral("Incorrect data type entered in a field, please correct."));
        // Neither the valid description nor the invalid number reaches the table: the row is
        // written whole or not at all.
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Job_Materials WHERE MaterialDesc = 'Oak' OR Number <> 30 "
                                            "AND MaterialCode = 'W-3'")),
                 0);
        // What was typed stays, and the user is back on its row to correct it.
        QCOMPARE(column(materials, 2).first(), QStringLiteral("lots"));
        // The return to row 0 may happen after the click is handled, so the check is retried until
        // it holds.
        QTRY_COMPARE(materials->currentIndex().row(), 0);
        QCOMPARE(m_window->dtaJobMat->currentRow(), 0);

        // Closing does not lose it either, until Escape drops it.
        ll::WindowRegistry::close(m_window);
        QVERIFY(m_window && m_window->isVisible());
        QCOMPARE(m_dialogs->messages.size(), 2);
        // Escape drops the pending row edit and restores Wood and 30 from the table.
        QTest::keyClick(materials, Qt::Key_Escape);
        QCOMPARE(column(materials, 1).first(), QStringLiteral("Wood"));
        QCOMPARE(column(materials, 2).first(), QStringLiteral("30"));
        ll::test::press(button("cmdJLCls"));
        ll::test::settle();
        QVERIFY(!m_window);
        // With the edit dropped, the close button closes the window without any further message.
        QCOMPARE(m_dialogs->messages.size(), 2);
    }

    void aProjectThatCannotBeReadWholeShowsNoneOfThePreviousProjectsRows()
    {
        const qint64 kitchen = addKitchen();
        const qint64 shed = addProject(QStringLiteral("Shed"), 2.0, 20.0, 0.0, 20.0);
        QVERIFY(show(kitchen));
        QCOMPARE(column(grid("dbgTasks"), 2), QStringList({"Paint", "Frame"}));
        QCOMPARE(column(grid("dbgMats"), 0).size(), 2);
        // Another program renames the work log: the shed's log cannot be read.
        file().executeNative(QStringLiteral("ALTER TABLE \"Job_Log\" RENAME TO \"Away\""));
        QCOMPARE(show(shed), m_window.data());
        file().executeNative(QStringLiteral("ALTER TABLE \"Away\" RENAME TO \"Job_Log\""));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(text("txtProj"), QStringLiteral("Shed"));
        for (const char *name : {"dbgTasks", "dbgMats", "dbgETasks", "dbgAssMat"})
            QVERIFY2(grid(QLatin1String(name))->model()->rowCount() == 0, name);
    }

    void exitWithAnEditThatCannotBeWrittenKeepsTheProgramOpen()
    {
        const qint64 job = addKitchen();
        // The main window deletes itself on close, so the guarded pointer tracks whether Exit
        // really ended it.
        auto *main = new ll::mdiMain;
        main->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<ll::mdiMain> mainAlive(main);
        main->show();
        QVERIFY(show(job));
        ll::test::press(button("cmdEMats"));
        QTableView *materials = grid("dbgAssMat");
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        clickCell(materials, 0, 2);
        typeIntoCell(materials, QStringLiteral("lots"));
        // Another cell of the same row commits the typed text to the model without leaving the
        // row, so the bad value is still only pending.
        clickCell(materials, 0, 0); // another cell of the row: the typing is taken, the row not left
        QCOMPARE(column(materials, 2).first(), QStringLiteral("lots"));

        // Exit first tries to write the pending row; it fails, so the program and the progress
        // window both stay.
        main->mnuFileEx->trigger();
        ll::test::settle();
        QVERIFY(mainAlive);
        QVERIFY(main->isVisible());
        QVERIFY(m_window && m_window->isVisible());
        QCOMPARE(m_dialogs->titles(), QStringList({" Invalid Data"}));
        QCOMPARE(column(materials, 2).first(), QStringLiteral("lots"));

        // Without the edit, Exit ends the program.
        QTest::keyClick(materials, Qt::Key_Escape);
        main->mnuFileEx->trigger();
        ll::test::settle();
        QVERIFY(!mainAlive);
        QVERIFY(!m_window);
        QCOMPARE(m_dialogs->messages.size(), 1);
    }

    void theProgressPrintoutCarriesTheFiguresAsDisplayed()
    {
        const qint64 job = addKitchen();
        QVERIFY(show(job));
        ll::test::press(button("cmdPrnProg"));
        QCOMPARE(m_dialogs->messages.size(), 0);
        ll::Report &progress = ll::report(QStringLiteral("dataRepProgress"));
        QVERIFY(progress.preview());
        QCOMPARE(progress.orientation(), QPageLayout::Landscape);
        QStringList filled;
        // Only the labels of band Section5 on the last page are collected; sorting removes any
        // dependence on the order they are drawn in.
        for (const ll::PageItem &item : progress.document().pageItems(progress.pageCount() - 1))
            if (item.band == QLatin1String("Section5") && item.control.startsWith(QLatin1String("Label")))
                filled << item.control + '=' + item.text;
        filled.sort();
        // The printed differences and the completed total equal the box texts: −4 hours,
        // $1,100.00, $100.00 materials, and the locale-formatted labour and total differences.
        QCOMPARE(filled, QStringList({"Label28=-4", "Label31=" + text("txtTLab"), "Label34=$1,100.00",
                                      "Label35=$100.00", "Label36=" + text("txtTTot")}));
        QCOMPARE(progress.document().rows()->value(0, QStringLiteral("Job_ID")).toLongLong(), job);
        // After the progress printout the environment's "Job" result is still open.
        QVERIFY(ll::DataEnvironment::get(5).resultOpen(QStringLiteral("Job")));
    }

    void theBillingPrintoutCarriesTheCompletedTotalAndReleasesItsDataSource()
    {
        const qint64 job = addKitchen();
        QVERIFY(show(job));
        // The environment is fetched before printing, so the release checked below is done by the
        // billing printout itself.
        ll::DataEnvironment::get(5);
        ll::test::press(button("cmdProBill"));
        QCOMPARE(m_dialogs->messages.size(), 0);
        ll::Report &billing = ll::report(QStringLiteral("dataRepProInv"));
        QVERIFY(billing.preview());
        QCOMPARE(billing.orientation(), QPageLayout::Landscape);
        QString total;
        // The last Label34 on the final page wins, and it must carry the completed total.
        for (const ll::PageItem &item : billing.document().pageItems(billing.pageCount() - 1))
            if (item.control == QLatin1String("Label34"))
                total = item.text;
        QCOMPARE(total, QStringLiteral("$1,100.00"));
        // Released: the next use reads the database configured then, with no result open.
        QVERIFY(!ll::DataEnvironment::get(5).resultOpen(QStringLiteral("Job")));
    }

    void aPrintoutThatCannotReadItsDataSaysSoAndTheWindowStays()
    {
        const qint64 job = addKitchen();
        QVERIFY(show(job));
        // Another program takes the log away while the window shows the project.
        file().executeNative(QStringLiteral("ALTER TABLE \"Job_Log\" RENAME TO \"Job_Log_Gone\""));
        ll::test::press(button("cmdPrnProg"));
        file().executeNative(QStringLiteral("ALTER TABLE \"Job_Log_Gone\" RENAME TO \"Job_Log\""));
        // The failure is shown under the window's own title with a critical icon, and no preview
        // is created.
        QCOMPARE(m_dialogs->titles(), QStringList({"Project Progress"}));
        QCOMPARE(m_dialogs->lastMessage().icon, ll::DialogService::Icon::Critical);
        QVERIFY(!ll::report(QStringLiteral("dataRepProgress")).preview());
        QVERIFY(m_window->isVisible());
    }

    void editProjectCardOpensTheCardForTheShownProjectAndCloses()
    {
        const qint64 job = addKitchen();
        QVERIFY(show(job));
        // Pressing Edit opens the project card and closes the progress window.
        ll::test::press(button("cmdEdit"));
        ll::test::settle();
        QVERIFY(!m_window);
        auto *card = ll::WindowRegistry::instance().find<ll::frmJobCard>();
        QVERIFY(card);
        // The card opens in editing mode on the shown project.
        QVERIFY(card->isEditing());
        QCOMPARE(card->txtJob->text(), QStringLiteral("Kitchen"));
    }

    void theReportModuleLoadsProjectsIntoTheHiddenWindow()
    {
        const qint64 job = addKitchen();
        // Loaded without showing: the frame is minimized and the window hidden, yet every figure
        // is filled in.
        QVERIFY(show(job, false));
        QVERIFY(!m_window->isVisible());
        QVERIFY(ll::WindowRegistry::frameOf(m_window)->windowState().testFlag(Qt::WindowMinimized));
        QCOMPARE(text("txtATot"), QStringLiteral("$1,100.00"));
        QCOMPARE(text("txtTTot"), QLocale().toCurrencyString(-100.0));
        // The printout works from the hidden window without any message.
        m_window->printProgressReport();
        QCOMPARE(m_dialogs->messages.size(), 0);
        QVERIFY(ll::report(QStringLiteral("dataRepProgress")).preview());

        const qint64 other = addProject(QStringLiteral("Shed"), 2.0, 20.0, 0.0, 20.0);
        frmJobProg *hidden = m_window;
        // Showing with visible true reuses the hidden window and brings it into view with the new
        // project.
        QCOMPARE(show(other, true), hidden);
        QVERIFY(m_window->isVisible());
        QCOMPARE(text("txtProj"), QStringLiteral("Shed"));
    }

    void theCloseButtonClosesTheWindow()
    {
        QVERIFY(show(addKitchen()));
        ll::test::press(button("cmdJLCls"));
        ll::test::settle();
        QVERIFY(!m_window);
        // Closing also drops the window from the registry.
        QVERIFY(!ll::WindowRegistry::instance().find<frmJobProg>());
    }

    void aMissingDatabaseFileIsToldAndNoWindowStays()
    {
        // Points the settings at a file that does not exist in the temporary folder, so opening
        // any project must fail.
        ll::settings::setDatabaseLocation(db().folder() + QStringLiteral("/missing.mdb"));
        // No window comes back, so the test passes 1 as an arbitrary job id.
        QVERIFY(!show(1));
        ll::test::settle();
        // Exactly one message, with the missing-file title.
        QCOMPARE(m_dialogs->titles(), QStringList({" Unable to find Database File"}));
        QVERIFY(!ll::WindowRegistry::instance().find<frmJobProg>());
    }
};

// Builds a full application object around the test class, since the tests create widgets, windows
// and charts.
QTEST_MAIN(tst_frmJobProg)
#include "tst_frmjobprog.moc"
