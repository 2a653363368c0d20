/*
 * Tests the report catalogue and how `ReportDocument` lays out each listing. Each test builds rows
 * with the table helpers, lays them out with one of the `layouts`, and reads back the `PageItem`s
 * of each page. It then checks their texts, alignment and rectangles in twips, and the band runs
 * kept by the pagination. The helpers in the anonymous namespace find items by control name or
 * band. `initTestCase` fixes the default locale so currency, dates and paper size are predictable.
 * The paper test changes the locale for one layout and sets it back.
 */
#include "ReportTables.h"

#include "reportengine/Report.h"
#include "reportengine/ReportLayouts.h"
#include "reportengine/ReportText.h"

#include <QTextLayout>

#include <QtTest>

using namespace ll;
using namespace ll::testing;

namespace {

// Returns the `occurrence`-th match, counting from zero in page order. The post-decrement only
// runs on matching items, so with occurrence 1 the first match tests 1 == 0 and drops the count to
// 0, and the second match is returned. Returns nullptr when there are too few matches, which lets
// callers assert that an item is absent.
const PageItem *item(const QVector<PageItem> &items, const QString &control, int occurrence = 0)
{
    for (const PageItem &i : items)
        if (i.control == control && occurrence-- == 0)
            return &i;
    return nullptr;
}

// Copies the items of one band, keeping their order. Pointers that `item()` returns into the
// result are only valid while the result vector lives.
QVector<PageItem> inBand(const QVector<PageItem> &items, const QString &band)
{
    QVector<PageItem> result;
    for (const PageItem &i : items)
        if (i.band == band)
            result.append(i);
    return result;
}

// Lists each band name once, in order of first appearance, so a test can compare which bands a
// page holds and in what sequence.
QStringList bandNames(const QVector<PageItem> &items)
{
    QStringList names;
    for (const PageItem &i : items)
        if (!names.contains(i.band))
            names.append(i.band);
    return names;
}

// Compares pairwise in order on kind, text, rect and band only. Two lists that differ in
// alignment, colour, control or style still count as the same.
bool sameItems(const QVector<PageItem> &a, const QVector<PageItem> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].rect != b[i].rect || a[i].band != b[i].band)
            return false;
    return true;
}

} // namespace

// Each private slot is a test. A slot ending in `_data` supplies the rows, and its same-named test
// runs once per row.
class LayoutsTest final : public QObject {
    Q_OBJECT

private slots:
    // Australian English makes amounts print as dollars with thousands separators, dates as
    // day/month/year and the default paper A4. Every expected string and twip figure below assumes
    // this locale.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    }

    // One row per catalogue entry: its name, caption, data environment number, command and whether
    // it prints landscape.
    void theCatalogueHoldsTheListsAndSheetsWithTheirCaptionsAndSources_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("clients") << "dataRepClients" << "Client Listing" << 8 << "Clients" << false;
        QTest::newRow("employees") << "dataRepEmp" << "Employee Listing" << 9 << "Emp" << false;
        QTest::newRow("materials") << "dataRepMat" << "Materials Master List" << 1 << "Materials" << true;
        QTest::newRow("sheet") << "dataRepOOLog" << "Out of Office Log Sheet" << 4 << "job" << true;
        QTest::newRow("projects") << "DataRepProList" << "Project List (Summary)" << 2 << "Job" << true;
    }

    void theCatalogueHoldsTheListsAndSheetsWithTheirCaptionsAndSources()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, source);
        QFETCH(QString, command);
        QFETCH(bool, landscape);
        Report &r = report(name);
        // Comparing addresses requires `report()` to hand back the same object on each call, not a
        // fresh copy.
        QCOMPARE(&report(name), &r);
        QCOMPARE(r.caption(), caption);
        QCOMPARE(r.dataEnvironment(), source);
        QCOMPARE(r.command(), command);
        QCOMPARE(r.orientation() == QPageLayout::Landscape, landscape);
        // An empty string from `check()` is what this test requires of every catalogued layout.
        QCOMPARE(r.document().layout().check(), QString());
        QVERIFY(reportNames().contains(name));
    }

    // Lookup of an unknown name fails two ways: `findReport` returns something false, while
    // `report` throws `std::out_of_range`.
    void aNameOutsideTheCatalogueIsRefused()
    {
        QVERIFY(!findReport("dataRepNothing"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, report("dataRepNothing"));
    }

    // With 32 lines a page, 70 clients split 32 + 32 + 6, so there are three pages. The last page
    // holds six lines, its sixth Code (occurrence 5) is C070, and a seventh does not exist.
    void pageNumbersCountThePagesOfAThreePageListing()
    {
        ReportDocument doc(layouts::clientListing());
        doc.layOut(clients(70)); // 32 lines fit a portrait A4 page
        QCOMPARE(doc.pageCount(), 3);
        for (int p = 0; p < 3; ++p) {
            const QVector<PageItem> items = doc.pageItems(p);
            const PageItem *footer = item(items, "Page %p of %P");
            QVERIFY(footer);
            QCOMPARE(footer->text, QStringLiteral("Page %1 of 3").arg(p + 1));
            QCOMPARE(footer->align, Align::Right);
            // 1440 + 6047 + 2460 gives a right edge of 9947 twips.
            QCOMPARE(footer->rect.right(), 1440.0 + 6047 + 2460);
            // The footer stands on the bottom margin of every page, the title on top.
            QCOMPARE(footer->rect.top(), 16838.0 - 1440 - 570 + 189); // A4 is 16838 twips high
            QCOMPARE(item(items, "CLIENT LISTING")->rect.top(), 1440.0);
        }
        QCOMPARE(item(doc.pageItems(2), "Code", 5)->text, QString("C070"));
        // Lines of one height are kept as runs: header, lines and footer per page.
        QCOMPARE(doc.pagination().bands.size(), 9);
        QVERIFY(!item(doc.pageItems(2), "Code", 6));
    }

    // 12.5 and 1250.0 must print as $12.50 and $1,250.00 under the Australian locale. Each must be
    // right-aligned to the same right edge as its column heading and sit below it.
    void anEmployeeRateOf12_5PrintsAsDollarsRightAlignedUnderRatePerHour()
    {
        auto rows = employees();
        addRow(*rows, {qint64(1), "Ann Lee", 12.5});
        addRow(*rows, {qint64(2), "Bob Ray", 1250.0});
        ReportDocument doc(layouts::employeeListing());
        doc.layOut(rows);
        const QVector<PageItem> items = doc.pageItems(0);
        const PageItem *heading = item(items, "Rate per Hour");
        const PageItem *rate = item(items, "Emp_Rate");
        QCOMPARE(rate->text, QString("$12.50"));
        QCOMPARE(item(items, "Emp_Rate", 1)->text, QString("$1,250.00"));
        QCOMPARE(rate->align, Align::Right);
        QCOMPARE(rate->rect.right(), heading->rect.right());
        QVERIFY(rate->rect.top() > heading->rect.bottom());
        // Every employee line has its light grey rule under it.
        int greyRules = 0;
        // Only lines in the exact grey 0xC0C0C0 are counted, so other rules on the page do not
        // affect the total of two, one per added employee.
        for (const PageItem &i : items)
            if (i.kind == PageItem::Kind::Line && i.colour == QColor(0xC0, 0xC0, 0xC0))
                ++greyRules;
        QCOMPARE(greyRules, 2);
    }

    // Sale and purchase prices are both checked for dollars and thousands separators. The price
    // box only has to overlap the "Sell Price" heading horizontally, not share its edges.
    void materialPricesPrintWithDollarsAndThousandsUnderTheirHeadings()
    {
        auto rows = materials();
        addMaterial(*rows, "P-100", "Copper pipe 15 mm", 187.6, 234.5);
        addMaterial(*rows, "P-200", "Hot water unit", 987.6, 1234.5);
        ReportDocument doc(layouts::materialsMasterList());
        doc.layOut(rows);
        const QVector<PageItem> items = doc.pageItems(0);
        QCOMPARE(item(items, "Unit_Sale_Price", 0)->text, QString("$234.50"));
        QCOMPARE(item(items, "Unit_Sale_Price", 1)->text, QString("$1,234.50"));
        QCOMPARE(item(items, "Unit_Purchase_Price", 0)->text, QString("$187.60"));
        const PageItem *sell = item(items, "Sell Price");
        const PageItem *price = item(items, "Unit_Sale_Price");
        QCOMPARE(price->align, Align::Right);
        QVERIFY(price->rect.left() < sell->rect.right() && price->rect.right() > sell->rect.left());
        // Width greater than height confirms the landscape orientation from the catalogue.
        QCOMPARE(doc.paperSize().width() > doc.paperSize().height(), true);
    }

    // The 10.125 row expects all three decimals to be printed as $10.125, not rounded to two
    // places.
    void theProjectListPrintsItsAmountsAndCompletion_data()
    {
        QTest::addColumn<double>("hoursCost");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("completeText");
        QTest::newRow("two decimals") << 234.5 << true << "$234.50" << "Yes";
        QTest::newRow("three decimals kept") << 10.125 << false << "$10.125" << "No";
        QTest::newRow("thousands") << 1234.5 << false << "$1,234.50" << "No";
    }

    void theProjectListPrintsItsAmountsAndCompletion()
    {
        QFETCH(double, hoursCost);
        QFETCH(bool, complete);
        QFETCH(QString, cost);
        QFETCH(QString, completeText);
        auto rows = projects();
        addProject(*rows, 1, "HC-01", "Harbour wall repairs", hoursCost, complete);
        ReportDocument doc(layouts::projectListSummary());
        doc.layOut(rows);
        const QVector<PageItem> items = doc.pageItems(0);
        QCOMPARE(item(items, "Hours_Cost")->text, cost);
        QCOMPARE(item(items, "Job_Complete")->text, completeText);
        QCOMPARE(item(items, "Job_Complete")->align, Align::Centre);
        // Start date and quoted hours are not passed to `addProject` here, so these expected
        // values belong to the rows the helper builds.
        QCOMPARE(item(items, "Start_Date")->text, QString("5/3/2004"));
        QCOMPARE(item(items, "Quoted_Hours")->text, QString("12.5"));
        // Passes if the first item named Estimates is dotted. Otherwise the lambda, run only
        // because of the short-circuit, looks for any dotted Rect item with that control name.
        QVERIFY(item(items, "Estimates")->dotted || [&] {
            for (const PageItem &i : items)
                if (i.kind == PageItem::Kind::Rect && i.control == "Estimates" && i.dotted)
                    return true;
            return false;
        }());
    }

    // Controls are designed 240 twips high on a 300-twip line. Only the wrapped description grows;
    // the sibling controls keep their top and their 240 height. If the description became 720
    // high, growth is 480 and the second record starts 780 below the first.
    void aLongProjectDescriptionGrowsItsLineAndPushesTheNextLineDown()
    {
        auto rows = projects();
        addProject(*rows, 1, "HC-01",
                   "Harbour wall repairs including the northern breakwater, the boat ramp and the car park lighting");
        addProject(*rows, 2, "HC-02", "Fence");
        ReportDocument doc(layouts::projectListSummary());
        doc.layOut(rows);
        const QVector<PageItem> items = inBand(doc.pageItems(0), "Section1");
        const PageItem *desc = item(items, "Job_Desc", 0);
        QVERIFY(desc->lines >= 3);
        QVERIFY(desc->rect.height() > 240);
        for (const QString &other : {"Job_Code", "Client", "Start_Date", "Hours_Cost", "Job_Complete"}) {
            QCOMPARE(item(items, other, 0)->rect.top(), desc->rect.top());
            QCOMPARE(item(items, other, 0)->rect.height(), 240.0);
        }
        const int growth = int(desc->rect.height()) - 240;
        QCOMPARE(item(items, "Job_Code", 1)->rect.top(), desc->rect.top() + 300 + growth);
        QCOMPARE(item(items, "Job_Desc", 1)->lines, 1);
        // The placed records agree: the first line is taller than designed, the second is not.
        const QVector<PlacedBand> placed = doc.pagination().expanded();
        QCOMPARE(placed.at(1).height, 300 + growth);
        QCOMPARE(placed.at(2).height, 300);
        QCOMPARE(placed.at(2).y, placed.at(1).y + 300 + growth);
    }

    // 700 generated words make one description longer than a landscape page body, forcing at least
    // three pages.
    void aDescriptionTallerThanAPageContinuesWithinTheBodiesOfTheFollowingPages()
    {
        QStringList words;
        for (int i = 1; i <= 700; ++i)
            words << QStringLiteral("word%1").arg(i);
        auto rows = projects();
        addProject(*rows, 1, "HC-01", "Harbour wall repairs");
        addProject(*rows, 2, "HC-02", words.join(' '));
        addProject(*rows, 3, "HC-03", "Fence");
        ReportDocument doc(layouts::projectListSummary());
        doc.layOut(rows);
        QVERIFY(doc.pageCount() >= 3);

        // Landscape A4 less the margins, the page header and the page footer.
        const qreal bodyTop = 500 + 1755;
        const qreal bodyBottom = doc.paperSize().height() - 500 - 705;
        QStringList printed;
        QStringList codes;
        for (int p = 0; p < doc.pageCount(); ++p) {
            const QVector<PageItem> items = doc.pageItems(p);
            QCOMPARE(item(items, "PROJECT LIST   (SUMMARY)")->rect.top(), 500.0 + 113);
            QCOMPARE(item(items, "Page %p of %P")->text, QStringLiteral("Page %1 of %2").arg(p + 1).arg(doc.pageCount()));
            // Every Section1 item on every page must fall inside the body, so continued text never
            // runs into the header or footer.
            for (const PageItem &i : inBand(items, "Section1")) {
                QVERIFY2(i.rect.top() >= bodyTop && i.rect.bottom() <= bodyBottom,
                         qPrintable(QStringLiteral("page %1: %2 at %3 to %4").arg(p + 1).arg(i.control)
                                        .arg(i.rect.top()).arg(i.rect.bottom())));
                if (i.control == "Job_Code")
                    codes << i.text;
                // Only fragments starting with "word" belong to the long description. Joining them
                // across pages must reproduce the words exactly, so none are lost or repeated at
                // page breaks.
                if (i.control == "Job_Desc" && i.text.startsWith("word"))
                    printed += i.text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            }
        }
        QCOMPARE(printed, words);
        // Each job code appears once, so the continued record does not print its code again on
        // later pages.
        QCOMPARE(codes, (QStringList{"HC-01", "HC-02", "HC-03"}));
        // When LL_KEEP_REPORTS is set, the document is also written as a PDF into that directory,
        // and the export must succeed.
        if (!qEnvironmentVariableIsEmpty("LL_KEEP_REPORTS"))
            QVERIFY(doc.exportPdf(qEnvironmentVariable("LL_KEEP_REPORTS") + "/tall-description.pdf"));
    }

    void theFooterDatePrintsAlikeInEveryListing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("clients") << "dataRepClients";
        QTest::newRow("employees") << "dataRepEmp";
        QTest::newRow("materials") << "dataRepMat";
        QTest::newRow("projects") << "DataRepProList";
    }

    // Lays out an empty row set with a fixed print date and checks the `%D` footer item in
    // Section3 of each listing.
    void theFooterDatePrintsAlikeInEveryListing()
    {
        QFETCH(QString, name);
        const QDate day(2026, 9, 30);
        const QString date = QLocale().toString(day, QLocale::LongFormat); // Wednesday, 30 September 2026
        ReportDocument doc(report(name).document().layout());
        doc.setPrintDate(day);
        doc.layOut(std::make_shared<RowSet>());
        const QVector<PageItem> footer = inBand(doc.pageItems(0), "Section3");
        const PageItem *printed = item(footer, "%D");
        QVERIFY(printed);
        QCOMPARE(printed->text, date);
        QCOMPARE(printed->lines, 1);
        QCOMPARE(printed->style, TextStyles());
        // Within its box, and the box clear of the page number's.
        QVERIFY2(printed->textRight <= printed->rect.right() + 0.5,
                 qPrintable(QStringLiteral("%1 past %2").arg(printed->textRight).arg(printed->rect.right())));
        QVERIFY(!printed->rect.intersects(item(footer, "Page %p of %P")->rect));
        // One line of the regular report font, whatever room the listing gave it.
        QTextLayout line(date, reportFont({}));
        layOutOneLine(line, 100000, Align::Left);
        QCOMPARE(printed->textRight - printed->rect.left(), line.lineAt(0).naturalTextWidth());
    }

    // Sizes are in twips: US Letter is 12240 × 15840, A4 is 11906 × 16838, and landscape swaps
    // width and height.
    void thePaperIsTheLocalesOwn_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSizeF>("paper");
        QTest::newRow("United States, portrait") << QLocale(QLocale::English, QLocale::UnitedStates)
                                                 << "dataRepClients" << QSizeF(12240, 15840);
        QTest::newRow("United States, landscape") << QLocale(QLocale::English, QLocale::UnitedStates)
                                                  << "dataRepMat" << QSizeF(15840, 12240);
        QTest::newRow("Australia") << QLocale(QLocale::English, QLocale::Australia) << "dataRepClients"
                                   << QSizeF(11906, 16838);
        QTest::newRow("United Kingdom, landscape") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                                                   << "dataRepMat" << QSizeF(16838, 11906);
    }

    void thePaperIsTheLocalesOwn()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, name);
        QFETCH(QSizeF, paper);
        // The default locale is set before `layOut` and restored before the comparison. A failing
        // `QCOMPARE` returns from the test, and restoring first keeps the changed locale from
        // leaking into later tests.
        QLocale::setDefault(locale);
        ReportDocument doc(report(name).document().layout());
        doc.layOut(nullptr);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
        QCOMPARE(doc.paperSize(), paper);
    }

    // The sheet prints no data: a layout with no rows and one with 400 projects must give one
    // identical page, holding only the report header and footer bands.
    void theOutOfOfficeSheetIsTheSameWhateverTheProjects()
    {
        ReportDocument none(layouts::outOfOfficeLogSheet());
        none.setPrintDate(QDate(2004, 3, 5));
        none.layOut(nullptr);
        auto many = projects("job");
        for (int i = 1; i <= 400; ++i)
            addProject(*many, i, QStringLiteral("J%1").arg(i), QStringLiteral("Project %1").arg(i));
        ReportDocument full(layouts::outOfOfficeLogSheet());
        full.setPrintDate(QDate(2004, 3, 5));
        full.layOut(many);
        QCOMPARE(none.pageCount(), 1);
        QCOMPARE(full.pageCount(), 1);
        QVERIFY(sameItems(none.pageItems(0), full.pageItems(0)));
        QCOMPARE(full.pagination().bands.size(), 2); // the header and the footer of the report

        int across = 0;
        int down = 0;
        for (const PageItem &i : full.pageItems(0)) {
            if (i.kind != PageItem::Kind::Line)
                continue;
            // A zero-height line is a horizontal rule; any other line counts as a vertical one.
            if (i.rect.height() == 0)
                ++across;
            else
                ++down;
        }
        QCOMPARE(across, 14); // the heading row and twelve writing rows
        QCOMPARE(down, 11);
        const QVector<PageItem> items = full.pageItems(0);
        QCOMPARE(item(items, "%D")->text, QLocale().toString(QDate(2004, 3, 5), QLocale::LongFormat));
        // The date must sit at or below 500 + 9870 = 10370 twips from the top of the page.
        QVERIFY(item(items, "%D")->rect.top() >= 500 + 9870);
        QCOMPARE(full.paperSize().width() > full.paperSize().height(), true);
    }

    // Runs the empty-result check on each of the four listings.
    void anEmptyResultPrintsTheHeadersAnEmptyBodyAndTheFooter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("clients") << "dataRepClients";
        QTest::newRow("employees") << "dataRepEmp";
        QTest::newRow("materials") << "dataRepMat";
        QTest::newRow("projects") << "DataRepProList";
    }

    // With no rows there is still exactly one page. It holds only Section2 and Section3, in that
    // order, with no Section1 items, and numbers itself Page 1 of 1.
    void anEmptyResultPrintsTheHeadersAnEmptyBodyAndTheFooter()
    {
        QFETCH(QString, name);
        ReportDocument doc(report(name).document().layout());
        auto empty = std::make_shared<RowSet>();
        doc.layOut(empty);
        QCOMPARE(doc.pageCount(), 1);
        const QVector<PageItem> items = doc.pageItems(0);
        QCOMPARE(bandNames(items), (QStringList{"Section2", "Section3"}));
        QCOMPARE(item(items, "Page %p of %P")->text, QString("Page 1 of 1"));
    }
};

// `QTEST_MAIN` supplies `main` and runs every slot. The moc include is needed because the
// `Q_OBJECT` class is declared in this .cpp file.
QTEST_MAIN(LayoutsTest)
#include "tst_layouts.moc"
