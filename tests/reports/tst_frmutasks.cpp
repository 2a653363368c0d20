/*
 * Drives the incomplete-tasks window through Qt Test, checking how it opens, filters, sizes its
 * list and prints. Before each test, init fills Job_Task in a fresh temporary database with nine
 * rows and loads the main window. The rows include completed tasks, one task with no due date and
 * one task of an unsaved card with a negative job id. After each test, cleanup removes the
 * preview, the windows, data environment 11, the fake dialogs and the database, in that order.
 * Helpers find controls by object name, click them and pick from combo boxes. Printing is checked
 * by exporting the preview to PDF through the fake save dialog and reading it with pdftotext.
 */
#include "reports/frmUTasks.h"

#include "app/mdiMain.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "data/Value.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/Controls.h"
#include "ui/WindowKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <memory>

using ll::frmUTasks;
using ll::twipsToPixels;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// Copies every item text of the box in list order, so tests can compare whole lists, including
// sort order.
QStringList items(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Runs a tool and returns its standard output. It returns an empty string if the tool takes more
// than 60 seconds or exits non-zero, so callers see no text rather than an error.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A word of a PDF page with its box, in points.
struct Word {
    // The word exactly as it appears between the tags of pdftotext's bbox output.
    QString text;
    // Corners of the word's box in points; y values grow down the page in pdftotext's output.
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    // Horizontal midpoint of the box, used to judge centring: xMin 370 and xMax 379 give 374.5.
    double centre() const { return (xMin + xMax) / 2; }
};

// Runs pdftotext -bbox on the file and turns each word element of its HTML into a Word, keeping
// page order. Captures 1 to 4 are the box corners and capture 5 is the text. A failed run yields
// an empty list.
QList<Word> pdfWords(const QString &path)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words << Word{m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(4).toDouble()};
    }
    return words;
}

// Twenty twips make a point, so a layout position in twips divided by 20 can be compared with
// pdftotext's boxes: 7490 twips is 374.5 points.
constexpr double kPointsPerTwip = 1.0 / 20;

} // namespace

class tst_frmUTasks final : public QObject {
    Q_OBJECT

private:
    // Recreated in init and destroyed last in cleanup, so every test reads only the rows init and
    // the test itself insert.
    std::unique_ptr<TempDatabase> m_db;
    // Records message boxes and busy state, and supplies queued answers to save-file prompts.
    std::unique_ptr<FakeDialogService> m_dialogs;
    std::unique_ptr<ll::mdiMain> m_main;
    // A QPointer, so it becomes null once the window is deleted; the close test depends on this.
    QPointer<frmUTasks> m_window;
    // One folder for the whole run, checked in initTestCase.
    QTemporaryDir m_pdfs;
    // Counts exports across all tests so each PDF gets a new file name in the shared folder.
    int m_exports = 0;
    // Taken once when the test object is built; every relative due date in the fixture and checks
    // is counted from it.
    const QDate m_today = QDate::currentDate();

    TempDatabase &db() { return *m_db; }

    // Looks up a child of the open window by object name. qFatal stops the whole run if the window
    // is gone or the control is missing, rather than letting a test dereference null.
    template <class W> W *control(const char *name)
    {
        W *found = m_window ? m_window->findChild<W *>(QLatin1String(name)) : nullptr;
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QComboBox *combo(const char *name) { return control<QComboBox>(name); }
    QTableView *grid() { return control<QTableView>("dbgTasks"); }
    // Presses the push button through the support helper instead of calling its slot, so the
    // window's own signal wiring is exercised.
    void click(const char *name) { ll::test::press(control<QPushButton>(name)); }
    void clickDateRange() { QTest::mouseClick(control<QCheckBox>("chkbx1"), Qt::LeftButton); }

    // A click in the box's text, which reads its list again.
    void clickIn(const char *name) { QTest::mouseClick(combo(name)->lineEdit(), Qt::LeftButton); }

    // A pick from the list, read first as a click on the box does.
    void choose(const char *name, const QString &item)
    {
        // Looked up before the click, which only reloads the box's items and leaves the widget
        // itself in place.
        QComboBox *c = combo(name);
        clickIn(name);
        // Searched after the reload, so a name added to the database since opening can still be
        // found.
        const int index = c->findText(item);
        // Fails with the item and box name in the message when the reloaded list lacks the item.
        QVERIFY2(index >= 0, qPrintable(QStringLiteral("%1 in %2").arg(item, QLatin1String(name))));
        c->setCurrentIndex(index);
    }

    // The tasks the list shows, top to bottom.
    QStringList listed() { return ll::test::gridColumn(m_window, QStringLiteral("dbgTasks"), 2); }

    // Inserts one Job_Task row. Completion is stored as -1 for true and 0 for false. A null
    // QVariant due date leaves Task_Date empty. jobId defaults to 1, and a negative id marks a
    // task of an unsaved card.
    void addTask(const QString &project, const QString &client, double step, const QString &task,
                 const QString &employee, double hours, const QVariant &due, bool completed = false, qint64 jobId = 1)
    {
        db().db().execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hours, Task_Date, "
                                         "Client, Project, Task_Completed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {jobId, step, task, employee, hours, due, client, project, completed ? -1 : 0});
    }

    // Returns the window that openMaximised gives, or null when it declines to open, and keeps it
    // in m_window for the control helpers.
    frmUTasks *open()
    {
        m_window = frmUTasks::openMaximised();
        return m_window;
    }

    // The report object the window prints through, looked up by its name; its preview stays null
    // until a print opens one.
    ll::Report &printout() { return ll::report(QStringLiteral("dtaRepUTasks")); }

    // The printout as the user exports it from its preview; the path of the PDF.
    QString exportPrintout()
    {
        // With no preview open there is nothing to export, so the empty path tells the caller the
        // print did not happen.
        ll::ReportPreview *preview = printout().preview();
        if (!preview)
            return {};
        const QString path = m_pdfs.filePath(QStringLiteral("tasks%1.pdf").arg(++m_exports));
        // Queued before exportPdf so the fake save prompt answers with this path instead of
        // asking.
        m_dialogs->saveFileAnswers << path;
        preview->exportPdf();
        // An empty result means the export wrote nothing, which callers check with isEmpty.
        return QFile::exists(path) ? path : QString();
    }
    // The words of the exported printout that are task names, top to bottom.
    QStringList printedTasks(const QString &pdf, const QStringList &known)
    {
        QStringList tasks;
        // Words not in known, such as headings, dates and hours, are dropped, while a repeated
        // task name is kept once per appearance.
        for (const Word &w : pdfWords(pdf))
            if (known.contains(w.text))
                tasks << w.text;
        return tasks;
    }

    // Every task name init inserts, used to pick task words out of a printout.
    const QStringList kTaskNames = {"Frame", "Paint", "Tidy", "Roof", "Doors", "Posts", "Demolish", "Sweep", "Draft"};

private slots:
    void initTestCase()
    {
        // The PDFs need a writable folder, and the print tests need pdftotext, so both are checked
        // once before any test runs.
        QVERIFY(m_pdfs.isValid());
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral("pdftotext"), {QStringLiteral("-v")});
        QVERIFY2(probe.waitForFinished(30000) && probe.exitCode() == 0, "pdftotext is needed");
    }

    void init()
    {
        // Reset for each test because one data-driven test changes the default locale; dates then
        // print day first, as in 5/03/04.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
        addTask("Kitchen", "Acme", 1, "Frame", "Ann", 12.5, QDate(2004, 3, 5));
        addTask("Kitchen", "Acme", 2, "Paint", "Bob", 3, m_today.addDays(7));
        addTask("Kitchen", "Acme", 3, "Tidy", "Ann", 1, m_today.addDays(8));
        // No due date, so it sorts ahead of every dated task and drops out of any date range.
        addTask("Garage", "Builders Ltd", 1, "Roof", "Bob", 6, QVariant(), false, 2);
        addTask("Garage", "Builders Ltd", 2, "Doors", "Ann", 2, m_today.addDays(3), false, 2);
        addTask("O'Brien's deck", "O'Neill Ltd", 1, "Posts", "D'Arcy", 4, m_today, false, 3);
        // Completed tasks at the same project, and at Old barn below, must never be listed or
        // printed.
        addTask("Kitchen", "Acme", 0, "Demolish", "Ann", 5, m_today, true);
        addTask("Old barn", "Acme", 1, "Sweep", "Cy", 1, m_today, true, 4);
        // A task of a project card not saved yet, with names no saved task carries.
        addTask("Shed", "Shed Co", 1, "Draft", "Dan", 1, m_today, false, -3);
        m_main = std::make_unique<ll::mdiMain>();
        // load must succeed before any window can open inside the MDI area.
        QVERIFY(m_main->load());
        m_main->show();
    }

    void cleanup()
    {
        // Deleted so the next test starts with no preview; the Escape test checks that before
        // pressing the key.
        if (ll::ReportPreview *preview = printout().preview())
            delete preview;
        ll::WindowRegistry::instance().closeAll();
        // Processes deferred deletions so the closed windows are gone before the main window that
        // holds them is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_main.reset();
        // The report data source keeps the file it was made for; the next test has its own.
        ll::DataEnvironment::release(11);
        m_dialogs.reset();
        m_db.reset();
    }

    // --- Opening ------------------------------------------------------------------------------

    void theWindowOpensMaximisedInTheMainWindowWithEveryIncompleteTaskByDueDate()
    {
        // Checks the defaults: one maximised subwindow, all three filters on their All entries,
        // the range unticked and hidden, and the wide range from 1960 to 2099.
        QVERIFY(open());
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
        QMdiSubWindow *frame = m_main->mdiArea()->subWindowList().first();
        QCOMPARE(frame->widget(), m_window.data());
        QVERIFY(frame->isMaximized());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Ledgerline Log - Tasks Not Completed"));
        QCOMPARE(control<QLabel>("Label12")->text(), QStringLiteral("TASKS  NOT  COMPLETED"));
        QCOMPARE(combo("dbcProject")->currentText(), QStringLiteral("<All Projects>"));
        QCOMPARE(combo("dbcEmp")->currentText(), QStringLiteral("<All Employees>"));
        QCOMPARE(combo("dbcClnt")->currentText(), QStringLiteral("<All Clients>"));
        QVERIFY(!control<QCheckBox>("chkbx1")->isChecked());
        QVERIFY(control<QGroupBox>("Frame7")->isHidden());
        QCOMPARE(control<QDateEdit>("DTStart")->date(), QDate(1960, 1, 1));
        QCOMPARE(control<QDateEdit>("DTEnd")->date(), QDate(2099, 1, 1));
        QCOMPARE(control<QPushButton>("cmdFilt")->text(), QStringLiteral("&Filter"));
        QVERIFY(control<QPushButton>("cmdFilt")->font().bold());

        QStringList captions;
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            captions << grid()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(captions, QStringList({"Project", "Step", "Task", "Hours", "Due Date", "Employee"}));
        QVERIFY(grid()->verticalHeader()->isVisible()); // row selectors
        // Completed tasks and the unsaved card's task never show; no due date sorts first.
        QCOMPARE(listed(), QStringList({"Roof", "Frame", "Posts", "Doors", "Paint", "Tidy"}));
        QCOMPARE(grid()->model()->index(1, 3).data().toString(), QStringLiteral("12.5"));
        // Compared through the application's own short-date formatting, so the check follows the
        // locale set in init.
        QCOMPARE(grid()->model()->index(1, 4).data().toString(), ll::shortDateText(QDate(2004, 3, 5)));

        // The employee and client lists hold every name on any task of a saved card; the
        // unsaved card's names are offered nowhere.
        QCOMPARE(items(combo("dbcEmp")), QStringList({"Ann", "Bob", "Cy", "D'Arcy"}));
        QCOMPARE(items(combo("dbcClnt")), QStringList({"Acme", "Builders Ltd", "O'Neill Ltd"}));
        QCOMPARE(items(combo("dbcProject")), QStringList({"Garage", "Kitchen", "O'Brien's deck", "Old barn"}));
        // After a click the project list narrows to projects with a task that shows.
        clickIn("dbcProject");
        // Old barn drops out because its only task, Sweep, is completed, while the current choice
        // stays on All.
        QCOMPARE(items(combo("dbcProject")), QStringList({"Garage", "Kitchen", "O'Brien's deck"}));
        QCOMPARE(combo("dbcProject")->currentText(), QStringLiteral("<All Projects>"));
    }

    // A click in a filter box's text reads its list again, with the names another user has
    // added meanwhile; an unsaved card's names stay out.
    void aClickInAFilterReadsItsListAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("project") << "dbcProject" << QStringList({"Garage", "Kitchen", "Loft", "O'Brien's deck"});
        QTest::newRow("employee") << "dbcEmp" << QStringList({"Ann", "Bob", "Cy", "D'Arcy", "Eve"});
        QTest::newRow("client") << "dbcClnt" << QStringList({"Acme", "Builders Ltd", "Loft Co", "O'Neill Ltd"});
    }
    void aClickInAFilterReadsItsListAgain()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, offered);
        QVERIFY(open());
        // Added after opening, so the names can appear only because the click reads the database
        // again.
        addTask("Loft", "Loft Co", 1, "Floor", "Eve", 2, m_today, false, 5);
        // A negative job id, so Draft loft, Fay and Draft Co must stay out of every list.
        addTask("Draft loft", "Draft Co", 1, "Draft", "Fay", 2, m_today, false, -6);
        clickIn(qPrintable(name));
        // The project list also leaves out Old barn, because a click offers only projects with a
        // task that shows.
        QCOMPARE(items(combo(qPrintable(name))), offered);
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void openingAgainBringsTheOneWindowBackMaximised()
    {
        QVERIFY(open());
        QMdiSubWindow *frame = m_main->mdiArea()->subWindowList().first();
        // Minimised first, so the second opening has to restore the existing frame rather than
        // create another.
        frame->showMinimized();
        QCOMPARE(frmUTasks::openMaximised(), m_window.data());
        QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
        QVERIFY(frame->isMaximized());
        QCOMPARE(m_main->mdiArea()->activeSubWindow(), frame);
    }

    void aMissingDatabaseIsToldAndNoWindowOpens()
    {
        // Points the settings at a file under the temporary folder that does not exist, so opening
        // must fail.
        ll::settings::setDatabaseLocation(db().folder() + QStringLiteral("/gone/Tallybook.mdb"));
        QVERIFY(!open());
        // Exactly one message, with that title, leading space included.
        QCOMPARE(m_dialogs->titles(), QStringList({" Unable to find Database File"}));
        // Lets deferred deletion run, so no half-built window can remain registered.
        ll::test::settle();
        QVERIFY(!ll::WindowRegistry::instance().find<frmUTasks>());
    }

    void theListFillsTheWindowBelowTheControlsAndNeverTakesANegativeSize()
    {
        QVERIFY(open());
        // The list should start 120 twips from the left and 2040 twips from the top and fill the
        // rest of the window. Its height is the window height less 2050 twips, clamped at zero.
        const auto expected = [this] {
            const int left = twipsToPixels(120);
            return QRect(left, twipsToPixels(2040), qMax(0, m_window->width() - left),
                         qMax(0, m_window->height() - twipsToPixels(2050)));
        };
        QVERIFY(grid()->height() > 0);
        QCOMPARE(grid()->geometry(), expected());
        QCOMPARE(control<QLabel>("Label12")->width(), m_window->width());

        QMdiSubWindow *frame = m_main->mdiArea()->subWindowList().first();
        frame->showNormal();
        // 1500 twips high is less than the 2050 the controls take, so the unclamped height would
        // be negative.
        frame->resize(twipsToPixels(6000), twipsToPixels(1500));
        QVERIFY(m_window->height() < twipsToPixels(2050));
        QCOMPARE(grid()->geometry(), expected());
        QCOMPARE(grid()->height(), 0);
        QCOMPARE(control<QLabel>("Label12")->width(), m_window->width());

        frame->showMinimized();
        // Minimised, the window may be any size, so only the formula and a non-negative height are
        // checked.
        QCOMPARE(grid()->height(), expected().height());
        QVERIFY(grid()->height() >= 0);
        frame->showMaximized();
        QCOMPARE(grid()->geometry(), expected());
        QVERIFY(grid()->height() > 0);
    }

    // --- Filter -------------------------------------------------------------------------------

    void theNameFiltersListOnlyTheChosenIncompleteTasks_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QStringList>("tasks");
        const QString p = "<All Projects>", e = "<All Employees>", c = "<All Clients>";
        QTest::newRow("a project") << "Kitchen" << e << c << QStringList{"Frame", "Paint", "Tidy"};
        QTest::newRow("an employee") << p << "Ann" << c << QStringList{"Frame", "Doors", "Tidy"};
        QTest::newRow("a client") << p << e << "Builders Ltd" << QStringList{"Roof", "Doors"};
        QTest::newRow("all three") << "Kitchen" << "Bob" << "Acme" << QStringList{"Paint"};
        QTest::newRow("apostrophes") << "O'Brien's deck" << "D'Arcy" << "O'Neill Ltd" << QStringList{"Posts"};
        QTest::newRow("nothing matches") << "Garage" << "D'Arcy" << c << QStringList();
        // Every task of this employee is completed.
        QTest::newRow("only completed") << p << "Cy" << c << QStringList();
    }

    void theNameFiltersListOnlyTheChosenIncompleteTasks()
    {
        QFETCH(QString, project);
        QFETCH(QString, employee);
        QFETCH(QString, client);
        QFETCH(QStringList, tasks);
        QVERIFY(open());
        // Names starting with '<' are the All entries already shown, so only real names are
        // picked.
        for (const auto &[box, name] : {std::pair{"dbcProject", project}, std::pair{"dbcEmp", employee},
                                        std::pair{"dbcClnt", client}})
            if (!name.startsWith(QLatin1Char('<')))
                choose(box, name);
        // Still all six: choosing names does not refresh the list until Filter is pressed.
        QCOMPARE(listed().size(), 6); // the list waits for Filter
        click("cmdFilt");
        // Ann's incomplete tasks come out as Frame, Doors and Tidy, in due-date order. Cy gets an
        // empty list because Sweep is completed, and Garage with D'Arcy matches nothing.
        QCOMPARE(listed(), tasks);
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void showAllForTheProjectKeepsTheChosenEmployee()
    {
        QVERIFY(open());
        choose("dbcProject", "Kitchen");
        choose("dbcEmp", "Ann");
        click("cmdFilt");
        QCOMPARE(listed(), QStringList({"Frame", "Tidy"}));
        // Clears the project but keeps Ann, which restores her Doors task at Garage; cmdSEmp then
        // brings back all six tasks.
        click("cmdSJob");
        QCOMPARE(combo("dbcProject")->currentText(), QStringLiteral("<All Projects>"));
        QCOMPARE(combo("dbcEmp")->currentText(), QStringLiteral("Ann"));
        QCOMPARE(listed(), QStringList({"Frame", "Doors", "Tidy"}));
        click("cmdSEmp");
        QCOMPARE(listed().size(), 6);
    }

    void aTickedRangeListsTasksDueFromStartToEndDayAtFilterOnly()
    {
        QVERIFY(open());
        // Ticking shows the date pickers and sets them to today through today plus 7.
        clickDateRange();
        QVERIFY(control<QGroupBox>("Frame7")->isVisible());
        QCOMPARE(control<QDateEdit>("DTStart")->date(), m_today);
        QCOMPARE(control<QDateEdit>("DTEnd")->date(), m_today.addDays(7));
        QCOMPARE(listed().size(), 6); // the list waits for Filter
        click("cmdFilt");
        // Due on the end day shows, the day after does not, nor a task without a date.
        QCOMPARE(listed(), QStringList({"Posts", "Doors", "Paint"}));

        control<QDateEdit>("DTStart")->setDate(QDate(2004, 3, 5));
        control<QDateEdit>("DTEnd")->setDate(m_today.addDays(3));
        click("cmdFilt");
        // From 5 March 2004 to today plus 3, Frame joins the list while Paint drops out.
        QCOMPARE(listed(), QStringList({"Frame", "Posts", "Doors"}));
    }

    void untickingResetsTheWideRangeInTheUsersDateOrder_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDate>("end");
        // The wide end date the window resets to depends on the user's date order: day-first gives
        // 1 December 2099, and month-first gives 12 January 2099.
        QTest::newRow("day first") << QLocale(QLocale::English, QLocale::Australia) << QDate(2099, 12, 1);
        QTest::newRow("month first") << QLocale(QLocale::English, QLocale::UnitedStates) << QDate(2099, 1, 12);
    }

    void untickingResetsTheWideRangeInTheUsersDateOrder()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDate, end);
        QLocale::setDefault(locale);
        QVERIFY(open());
        clickDateRange();
        click("cmdFilt");
        // A ticked default range from today to plus 7 lists Posts, Doors and Paint.
        QCOMPARE(listed().size(), 3);
        clickDateRange();
        QVERIFY(control<QGroupBox>("Frame7")->isHidden());
        QCOMPARE(control<QDateEdit>("DTStart")->date(), QDate(1960, 1, 1));
        QCOMPARE(control<QDateEdit>("DTEnd")->date(), end);
        QCOMPARE(listed().size(), 3); // until Filter
        // Unticked, the pickers take no part: a narrow range there changes nothing.
        control<QDateEdit>("DTEnd")->setDate(QDate(1961, 1, 1));
        click("cmdFilt");
        QCOMPARE(listed(), QStringList({"Roof", "Frame", "Posts", "Doors", "Paint", "Tidy"}));
    }

    // --- Print --------------------------------------------------------------------------------

    void printingRightAfterOpeningPrintsEveryIncompleteTaskByDueDate()
    {
        QVERIFY(open());
        click("cmdPrnt");
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY(printout().preview());
        // Checks the preview title, portrait layout, data environment 11, the Tasks command and an
        // empty layout check before exporting.
        QCOMPARE(printout().preview()->windowTitle(), QStringLiteral("Incomplete Project Tasks"));
        QCOMPARE(printout().orientation(), QPageLayout::Portrait);
        QCOMPARE(printout().dataEnvironment(), 11);
        QCOMPARE(printout().command(), QStringLiteral("Tasks"));
        QCOMPARE(printout().document().layout().check(), QString());
        const QString pdf = exportPrintout();
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(printedTasks(pdf, kTaskNames), QStringList({"Roof", "Frame", "Posts", "Doors", "Paint", "Tidy"}));

        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // Whitespace between the title words is matched loosely because -layout output spaces
        // words to their page positions.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("PROJECT\\s+TASKS\\s+-\\s+INCOMPLETE"))));
        QVERIFY(text.contains(QStringLiteral("Page 1 of 1")));

        // 5 March 2004 prints as 5/03/04 in the date column; 12.5 hours centred under "Hours".
        const QList<Word> words = pdfWords(pdf);
        // Returns an empty Word when the text is absent, which the isEmpty check below catches.
        const auto find = [&words](const QString &t) {
            for (const Word &w : words)
                if (w.text == t)
                    return w;
            return Word{};
        };
        const Word date = find(QStringLiteral("5/03/04"));
        const Word hours = find(QStringLiteral("12.5"));
        const Word heading = find(QStringLiteral("Hours"));
        const Word frame = find(QStringLiteral("Frame"));
        QVERIFY(!date.text.isEmpty() && !hours.text.isEmpty() && !heading.text.isEmpty());
        QVERIFY(qAbs(date.yMin - frame.yMin) < 1); // on the task's own line
        // (800 + 7230) twips is 8030, or 401.5 points, so the date should start within 1.5 points
        // of there.
        QVERIFY(qAbs(date.xMin - (800 + 7230) * kPointsPerTwip) < 1.5);
        // (800 + 6315 + 375) is 7490 twips, or 374.5 points, the centre the hours value should sit
        // on.
        const double fieldCentre = (800 + 6315 + 750 / 2.0) * kPointsPerTwip;
        QVERIFY2(qAbs(hours.centre() - fieldCentre) < 1.5, qPrintable(QString::number(hours.centre())));
        // The heading's centre works out to 7475 twips, or 373.75 points.
        QVERIFY(qAbs(heading.centre() - (800 + 6315 + 720 / 2.0) * kPointsPerTwip) < 1.5);
        // yMin greater than the heading's yMax puts the value lower on the page with no overlap.
        QVERIFY(hours.yMin > heading.yMax);
    }

    void printingReadsTheControlsNotTheListAndChangesNothingInTheWindow()
    {
        QVERIFY(open());
        choose("dbcEmp", "Ann");
        click("cmdPrnt");
        // The printout follows the chosen employee even though Filter was never pressed, and the
        // list keeps all six.
        QCOMPARE(printedTasks(exportPrintout(), kTaskNames), QStringList({"Frame", "Doors", "Tidy"}));
        QCOMPARE(listed().size(), 6);
        QCOMPARE(combo("dbcEmp")->currentText(), QStringLiteral("Ann"));
        // Zero means every busy indicator the print raised was taken down again.
        QCOMPARE(m_dialogs->busyDepth(), 0);

        // A second print with another choice prints its own selection.
        choose("dbcEmp", "Bob");
        click("cmdPrnt");
        QCOMPARE(printedTasks(exportPrintout(), kTaskNames), QStringList({"Roof", "Paint"}));
        const ll::DataEnvironment &source = ll::DataEnvironment::get(11);
        // With only the employee chosen, the Tasks command carries exactly one parameter, Bob.
        QCOMPARE(source.parameters("Tasks"), QVariantList({"Bob"}));
    }

    void aPrintWithTheRangeTickedIncludesTheStartAndEndDays()
    {
        QVERIFY(open());
        clickDateRange();
        control<QDateEdit>("DTStart")->setDate(QDate(2004, 3, 5));
        control<QDateEdit>("DTEnd")->setDate(m_today.addDays(7));
        choose("dbcClnt", "Acme");
        click("cmdPrnt");
        // Acme tasks from 5 March 2004 to today plus 7 give Frame and Paint. Tidy is a day late,
        // and Demolish is completed.
        QCOMPARE(printedTasks(exportPrintout(), kTaskNames), QStringList({"Frame", "Paint"}));
    }

    void aPrintThatSelectsNoTaskStillOpensItsPreview()
    {
        QVERIFY(open());
        choose("dbcEmp", "Cy");
        click("cmdPrnt");
        QVERIFY(m_dialogs->messages.isEmpty());
        QVERIFY(printout().preview());
        // Cy has only a completed task, yet the preview still opens and prints no task rows.
        QVERIFY(printedTasks(exportPrintout(), kTaskNames).isEmpty());
    }

    void escapeInTheWindowPrints()
    {
        QVERIFY(open());
        choose("dbcProject", "Garage");
        // Shortcuts answer only in the active window.
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
        combo("dbcProject")->setFocus();
        // No preview yet, so one found after the key press can only come from Escape.
        QVERIFY(!printout().preview());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(printout().preview());
        // Prints the Garage tasks, Roof then Doors, as chosen before the key press.
        QCOMPARE(printedTasks(exportPrintout(), kTaskNames), QStringList({"Roof", "Doors"}));
    }

    void closeEndsTheWindowAndTheNextOpeningStartsAfresh()
    {
        QVERIFY(open());
        choose("dbcEmp", "Ann");
        clickDateRange();
        click("cmdFilt");
        click("cmdCls");
        // Lets the closed window be deleted, which nulls m_window.
        ll::test::settle();
        QVERIFY(!m_window);
        QVERIFY(open());
        // The reopened window ignores the earlier choice, tick and filter, and shows its defaults
        // again.
        QCOMPARE(combo("dbcEmp")->currentText(), QStringLiteral("<All Employees>"));
        QVERIFY(!control<QCheckBox>("chkbx1")->isChecked());
        QCOMPARE(listed().size(), 6);
    }
};

QTEST_MAIN(tst_frmUTasks)
#include "tst_frmutasks.moc"
