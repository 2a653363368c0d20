/*
 * Checks the four project card layouts against a temporary database. For each card, the code runs
 * the card's numbered data source for one project, lays the card out, exports it to PDF, and reads
 * the result back two ways: as laid-out page items and as pdftotext output. The kCards table
 * drives the data-driven tests through fourCards and card, giving each card's source number,
 * whether it lists tasks or materials, and whether it prints amounts. initTestCase must run first,
 * because it seeds the three projects whose ids the tests hand to print. print then reruns the
 * source's Job command for whichever project is asked for.
 */
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportLayouts.h"

#include "data/Database.h"
#include "support/data/Fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ll;

namespace {

// Fixed print date put on every document, so the footer date is known in advance; the tests
// compare it through the default locale's long format.
const QDate kPrinted(2026, 9, 30);

// Returns the occurrence-th item, counting from zero, whose control name matches, or null. The
// decrement runs only on a matching control because && short-circuits. So with occurrence 1, the
// first match brings it to 0 and the second match is returned.
const PageItem *item(const QVector<PageItem> &items, const QString &control, int occurrence = 0)
{
    for (const PageItem &i : items)
        if (i.control == control && occurrence-- == 0)
            return &i;
    return nullptr;
}

// Counts the items of one kind in one band across the list given, which in these tests is one
// page's items.
int countInBand(const QVector<PageItem> &items, const QString &band, PageItem::Kind kind)
{
    int n = 0;
    for (const PageItem &i : items)
        if (i.band == band && i.kind == kind)
            ++n;
    return n;
}

// Each page's text as pdftotext reads it, in reading order.
QStringList pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // The result of the wait is not checked; whatever output arrived is split anyway, and the
    // tests notice trouble through the page counts and texts they compare.
    p.waitForFinished(60000);
    // pdftotext ends every page with a form feed, so splitting on it leaves one extra piece after
    // the last page; that piece is dropped when blank, so the list size is the page count.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// One card under test: its catalogue name, the data source number it runs on, whether its lines
// are tasks (otherwise materials), and whether it prints amounts.
struct Card {
    const char *name;
    int source;
    bool tasks;
    bool costs;
};

// Each card without costs (the NC names) shares its data source with the costed card of the same
// kind.
const Card kCards[] = {
    {"dataRepProTask", 10, true, true},
    {"dataRpProTaskNC", 10, true, false},
    {"dataRepProMat", 3, false, true},
    {"dataRpProMatNC", 3, false, false},
};

// Shared _data function: one row per card, named after it, so each data-driven test runs once for
// every one of the four cards.
void fourCards()
{
    QTest::addColumn<QString>("name");
    for (const Card &c : kCards)
        QTest::newRow(c.name) << QString::fromLatin1(c.name);
}

// Looks a card up by name; an unknown name stops the whole run through qFatal rather than failing
// one row.
const Card &card(const QString &name)
{
    for (const Card &c : kCards)
        if (name == QLatin1String(c.name))
            return c;
    qFatal("no card %s", qPrintable(name));
}

} // namespace

class tst_LayoutsCards final : public QObject {
    Q_OBJECT

private:
    // The temporary database the sources read; created in initTestCase and dropped in
    // cleanupTestCase.
    std::unique_ptr<test::TempDatabase> m_db;
    // Holds the exported PDFs for the life of the test object.
    QTemporaryDir m_out;
    qint64 m_kitchen = 0; // two tasks and a material; stored totals that are not their sums
    qint64 m_attic = 0;   // nothing estimated
    qint64 m_tower = 0;   // ninety tasks, totals too wide for their boxes

    // Inserts a project with a fixed leader, client and dates plus the given estimates. It then
    // takes the highest Job_ID as the new row's id and copies it into Job_Num. The id returned is
    // what addTask and print take as the project.
    qint64 addProject(const QString &code, const QString &name, double hours, double labour, double materials,
                      double quoted)
    {
        Database &db = m_db->db();
        db.execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Job_Lead, Client, Start_Date, Exp_Finish_Date, "
                                  "Quoted_Hours, Hours_Cost, Materials_Total, Quoted_Amount) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {code, name, QStringLiteral("Ann Lee"), QStringLiteral("Harbour Council"), QDate(2004, 3, 5),
                    QDate(2004, 4, 30), hours, QVariant(labour), QVariant(materials), QVariant(quoted)});
        const qint64 id = m_db->scalar(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job"));
        db.execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID WHERE Job_ID = ?"), {id});
        return id;
    }
    // Adds one task estimate line to a project with a fixed employee and date; step sets the
    // line's order.
    void addTask(qint64 job, double step, const QString &task, double hours, double subTotal)
    {
        m_db->db().execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hours, Sub_Total, Task_Date) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                           {job, step, task, QStringLiteral("Bob Ray"), hours, QVariant(subTotal), QDate(2004, 3, 8)});
    }

    // Runs the card's data source for the project as its callers do, lays the card out and
    // exports it. Returns the laid-out report.
    Report &print(const QString &name, qint64 job, const QString &file)
    {
        const Card &c = card(name);
        DataEnvironment &source = DataEnvironment::get(c.source);
        // An open Job result would still hold the previous project's rows, so it is closed before
        // the run fetches the project asked for.
        if (source.resultOpen(QStringLiteral("Job")))
            source.closeResult(QStringLiteral("Job"));
        // The task cards take the number as text, the material cards as a number.
        source.run(QStringLiteral("Job"), {c.tasks ? QVariant(QString::number(job)) : QVariant(double(job))});
        Report &r = report(name);
        // The fixed date goes on before refresh, so the laid-out footer already carries it.
        r.document().setPrintDate(kPrinted);
        QString error;
        // Refresh and export failures are only logged; the tests then fail on what the pages or
        // the PDF lack.
        if (!r.refresh(&error))
            qWarning("%s", qPrintable(error));
        const QString path = m_out.filePath(file);
        if (!r.exportPdf(path, &error))
            qWarning("%s", qPrintable(error));
        // With LL_KEEP_REPORTS naming a folder, each PDF is also copied there, so it can be looked
        // at after the run.
        if (!qEnvironmentVariableIsEmpty("LL_KEEP_REPORTS"))
            QFile::copy(path, qEnvironmentVariable("LL_KEEP_REPORTS") + QLatin1Char('/') + file);
        return r;
    }

private slots:
    void initTestCase()
    {
        // US English prints dates month first and amounts with a dollar sign and comma thousands,
        // which is how the expected texts are written.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_db = std::make_unique<test::TempDatabase>();
        // Kitchen's task lines cost 234.50 and 140.00, summing to 374.50, against a stored labour
        // total of 9,999. Its material line is 3 × 2.50 = 7.50 against a stored 1,234.50. The
        // tests check that the stored figures print and the sums do not.
        m_kitchen = addProject("K-100", "Kitchen renovation", 5.5, 9999, 1234.5, 11233.5);
        addTask(m_kitchen, 1, "Demolition", 2, 234.5);
        addTask(m_kitchen, 2, "Tiling", 3.5, 140);
        m_db->db().execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc, Number, UnitCost, "
                                          "SubCost, Location, Supplier) VALUES (?, 'NL-40', 'Nails 40 mm', 3, ?, ?, "
                                          "'Shed 2', 'Hardware Co')"),
                           {m_kitchen, QVariant(2.5), QVariant(7.5)});
        // Attic has no task or material lines and zero estimates, so every card lays out with no
        // detail rows.
        m_attic = addProject("A-1", "Attic", 0, 0, 0, 0);
        // Tower's amounts run to twelve digits before the decimals, wider than their boxes, and
        // its ninety one-hour tasks overflow one page.
        m_tower = addProject("T-9", "Tower", 1, 123456789012.34, 98765432109.87, 222222221122.21);
        for (int i = 1; i <= 90; ++i)
            addTask(m_tower, i, QStringLiteral("Floor %1").arg(i), 1, 10);
    }

    void cleanupTestCase()
    {
        // Releases the two data sources the cards run on, then drops the database.
        DataEnvironment::release(3);
        DataEnvironment::release(10);
        m_db.reset();
    }

    void theCatalogueHoldsTheFourCardsWithTheirCaptionsAndSources_data() { fourCards(); }
    void theCatalogueHoldsTheFourCardsWithTheirCaptionsAndSources()
    {
        QFETCH(QString, name);
        const Card &c = card(name);
        Report &r = report(name);
        // A costed card and its uncosted twin share one caption, so the caption only tells task
        // cards from material cards.
        QCOMPARE(r.caption(), c.tasks ? QStringLiteral("Project Card with Tasks") : QStringLiteral("Project Card"));
        QCOMPARE(r.dataEnvironment(), c.source);
        QCOMPARE(r.command(), QStringLiteral("Job"));
        QCOMPARE(r.orientation(), QPageLayout::Portrait);
        // check gives an empty string when it reports nothing about the layout.
        QCOMPARE(r.document().layout().check(), QString());
        QVERIFY(reportNames().contains(name));
    }

    void eachCardPrintsTheProjectItsEstimateAndOnlyTheAmountsItShould_data() { fourCards(); }
    void eachCardPrintsTheProjectItsEstimateAndOnlyTheAmountsItShould()
    {
        QFETCH(QString, name);
        const Card &c = card(name);
        print(name, m_kitchen, name + QStringLiteral(".pdf"));
        const QStringList pages = pdfPages(m_out.filePath(name + QStringLiteral(".pdf")));
        QCOMPARE(pages.size(), 1);
        const QString text = pages.first();

        // Texts every card prints whatever its kind: the project details, the estimated hours, and
        // the footer with page number and long print date.
        QStringList expected = {"PROJECT DETAILS", "Project Code:", "K-100", "Project Leader:", "Ann Lee",
                                "Project Name:", "Kitchen renovation", "Client:", "Harbour Council",
                                "Estimated Start Date:", "3/5/2004", "Estimated Finish Date:", "4/30/2004",
                                "Total Hours Estimated:", "5.5", "Page 1 of 1",
                                QLocale().toString(kPrinted, QLocale::LongFormat)};
        if (c.tasks)
            expected << "PROJECT CARD - ESTIMATES (TASKS)" << "TASK ESTIMATES" << "Step" << "Task" << "Task Date"
                     << "Hours" << "Employee" << "Demolition" << "Tiling" << "3/8/2004" << "Bob Ray" << "3.5";
        else
            expected << "PROJECT CARD - ESTIMATES (MATERIALS)" << "MATERIAL ESTIMATES" << "Part No."
                     << "Material Description" << "No. Required" << "Location" << "Supplier" << "NL-40"
                     << "Nails 40 mm" << "Shed 2" << "Hardware Co";
        if (c.costs) {
            // The stored project totals, not the sums of the lines above them.
            expected << "Labour Total Estimation:" << "$9,999.00" << "Materials Total Estimation:" << "$1,234.50"
                     << "Project Total Estimation:" << "$11,233.50";
            expected << (c.tasks ? QStringList{"Task Cost", "$234.50", "$140.00"} : QStringList{"Cost", "$7.50"});
        }
        for (const QString &shown : std::as_const(expected))
            QVERIFY2(text.contains(shown), qPrintable(shown + QStringLiteral(" missing from:\n") + text));
        // The layout spacing can spread "PROJECT TOTALS" apart in the extracted text, hence \s+
        // between the words.
        QCOMPARE(text.contains(QRegularExpression(QStringLiteral("PROJECT\\s+TOTALS"))), c.costs);
        // Without costs no amount prints anywhere.
        QCOMPARE(text.contains(QLatin1Char('$')), c.costs);
        // Matches Cost as a whole word, so both the "Task Cost" and "Cost" headings count; a card
        // without costs must print neither.
        QCOMPARE(text.contains(QRegularExpression(QStringLiteral("\\bCost\\b"))), c.costs);
        // 374.50 is the sum of Kitchen's two task lines; no card may print it, because the totals
        // come from the stored figures.
        QVERIFY(!text.contains(QStringLiteral("$374.50")));
    }

    void aTaskCostPrintsRightAlignedUnderItsHeading()
    {
        Report &r = print(QStringLiteral("dataRepProTask"), m_kitchen, QStringLiteral("aligned.pdf"));
        const QVector<PageItem> items = r.document().pageItems(0);
        const PageItem *heading = item(items, QStringLiteral("Task Cost"));
        const PageItem *cost = item(items, QStringLiteral("Sub_Total"));
        QVERIFY(heading && cost);
        QCOMPARE(cost->text, QStringLiteral("$234.50"));
        QCOMPARE(cost->align, Align::Right);
        // The first cost line sits below its heading, in the same right-aligned column.
        QVERIFY(cost->rect.top() > heading->rect.bottom());
        QCOMPARE(heading->align, Align::Right);
        QVERIFY(qAbs(cost->rect.right() - heading->rect.right()) < 30); // one right edge for the column
        // The second Sub_Total item, found with occurrence 1, is the second task line.
        QCOMPARE(item(items, QStringLiteral("Sub_Total"), 1)->text, QStringLiteral("$140.00"));
    }

    void aProjectWithoutAnEstimatePrintsItsDetailsAndHeadingsAndNoLines_data() { fourCards(); }
    void aProjectWithoutAnEstimatePrintsItsDetailsAndHeadingsAndNoLines()
    {
        QFETCH(QString, name);
        const Card &c = card(name);
        Report &r = print(name, m_attic, name + QStringLiteral("-empty.pdf"));
        QCOMPARE(r.pageCount(), 1);
        const QVector<PageItem> items = r.document().pageItems(0);
        // No text in Section1 means no estimate lines were laid out for the empty project.
        QCOMPARE(countInBand(items, QStringLiteral("Section1"), PageItem::Kind::Text), 0);
        QCOMPARE(item(items, QStringLiteral("Job_Code"))->text, QStringLiteral("A-1"));
        QVERIFY(item(items, c.tasks ? QStringLiteral("TASK ESTIMATES") : QStringLiteral("MATERIAL ESTIMATES")));
        // The closing rule, and with costs the totals, follow the headings.
        QCOMPARE(countInBand(items, QStringLiteral("Section7"), PageItem::Kind::Line), c.costs ? 2 : 1);
        if (c.costs) {
            QCOMPARE(item(items, QStringLiteral("Quoted_Amount"))->text, QStringLiteral("$0.00"));
            // The totals heading is looked up by its exact control name, two spaces included. Its
            // top lying below the details shows the totals still print after the details when no
            // lines come between.
            QVERIFY(item(items, QStringLiteral("PROJECT  TOTALS"))->rect.top()
                    > item(items, QStringLiteral("Estimated Finish Date:"))->rect.bottom());
        }
        // value(0) gives an empty string when pdftotext returned no pages, so the contains checks
        // fail rather than indexing past the list.
        const QString text = pdfPages(m_out.filePath(name + QStringLiteral("-empty.pdf"))).value(0);
        QVERIFY(text.contains(QStringLiteral("Attic")));
        QVERIFY(text.contains(QStringLiteral("PROJECT DETAILS")));
    }

    void aLongCardRepeatsThePageHeaderAndPrintsDetailsOnceAndTotalsAtTheEnd()
    {
        Report &r = print(QStringLiteral("dataRepProTask"), m_tower, QStringLiteral("tower.pdf"));
        const QStringList pages = pdfPages(m_out.filePath(QStringLiteral("tower.pdf")));
        // Ninety task lines cannot fit one page, so the card runs to at least two.
        QVERIFY(pages.size() >= 2);
        QCOMPARE(pages.size(), r.pageCount());
        QStringList floors;
        for (int p = 0; p < pages.size(); ++p) {
            const QString &page = pages.at(p);
            QVERIFY(page.contains(QStringLiteral("PROJECT CARD - ESTIMATES (TASKS)")));
            // Each page's footer is checked against the PDF's own page total.
            QVERIFY(page.contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())));
            QCOMPARE(page.contains(QStringLiteral("PROJECT DETAILS")), p == 0);
            QCOMPARE(page.contains(QRegularExpression(QStringLiteral("PROJECT\\s+TOTALS"))), p == pages.size() - 1);
            // Floor names are gathered across all pages in reading order. Ninety of them, from
            // Floor 1 to Floor 90, shows that every task line printed in step order across the
            // page breaks.
            for (auto it = QRegularExpression(QStringLiteral("Floor \\d+")).globalMatch(page); it.hasNext();)
                floors << it.next().captured();
        }
        QCOMPARE(floors.size(), 90);
        QCOMPARE(floors.first(), QStringLiteral("Floor 1"));
        QCOMPARE(floors.last(), QStringLiteral("Floor 90"));
    }

    void totalsTooWideForTheirBoxesGrowAndPushWhatFollowsDown()
    {
        Report &r = print(QStringLiteral("dataRepProTask"), m_tower, QStringLiteral("tower-totals.pdf"));
        // The totals print only on the last page, so only that page's items are searched.
        const QVector<PageItem> items = r.document().pageItems(r.pageCount() - 1);
        const PageItem *labour = item(items, QStringLiteral("Hours_Cost"));
        const PageItem *materials = item(items, QStringLiteral("Materials_Total"));
        const PageItem *quoted = item(items, QStringLiteral("Quoted_Amount"));
        QVERIFY(labour && materials && quoted);
        // A wrapped amount carries line breaks in its text; they are removed before comparing with
        // the whole formatted figure.
        QCOMPARE(QString(labour->text).remove(QLatin1Char('\n')), QStringLiteral("$123,456,789,012.34"));
        QCOMPARE(QString(quoted->text).remove(QLatin1Char('\n')), QStringLiteral("$222,222,221,122.21"));
        // At least two lines and a box taller than the threshold show that the labour amount grew
        // to fit.
        QVERIFY(labour->lines >= 2);
        QVERIFY(labour->rect.height() > 285);
        // Each following box starts at or below the bottom of the one above, so the growth pushed
        // it down.
        QVERIFY(materials->rect.top() >= labour->rect.bottom());
        QVERIFY(quoted->rect.top() >= materials->rect.bottom());
        // Nothing of the amount is lost on the paper.
        const QString last = pdfPages(m_out.filePath(QStringLiteral("tower-totals.pdf"))).last();
        // pdftotext may break or space a wrapped amount, so all whitespace is removed before
        // searching for the figure.
        QVERIFY2(QString(last).remove(QRegularExpression(QStringLiteral("\\s"))).contains(QStringLiteral("123,456,789,012.34")),
                 qPrintable(last));
    }
};

QTEST_MAIN(tst_LayoutsCards)
#include "tst_layoutscards.moc"
