/*
 * Runs the report engine's Qt Test suite. Small nested row sets are built with makeSet and groups,
 * a grouped layout comes from groupedLayout, and the results are checked in two ways: through
 * Paginator, turned into a letter string by shape, or through ReportDocument, whose page items are
 * read with findItem. Data-driven tests pair each _data function with a test that reads its row
 * through QFETCH. initTestCase fixes the default locale first, and the formatting and date
 * expectations depend on that.
 */
#include "reportengine/Pagination.h"
#include "reportengine/ReportDocument.h"
#include "reportengine/ReportFormat.h"
#include "reportengine/ReportLayout.h"
#include "reportengine/ReportText.h"

#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <QtTest>

#include <stdexcept>

using namespace ll;

// Registers Align with the meta-type system so the label test can use it as a QTest data column
// and read it with QFETCH.
Q_DECLARE_METATYPE(ll::Align)

namespace {

// Builds a set from columns and rows of values.
std::shared_ptr<RowSet> makeSet(const QString &name, const QStringList &columns, const QVector<Kind> &kinds,
                                const QVector<QVariantList> &rows)
{
    // Each row's QVariantList is copied into a QVector before append, and kinds must line up one
    // for one with columns.
    auto set = std::make_shared<RowSet>();
    set->name = name;
    set->columns = columns;
    set->kinds = kinds;
    for (const QVariantList &values : rows)
        set->append(QVector<QVariant>(values.begin(), values.end()));
    return set;
}

// Groups (top level, one column "Name") each holding `counts[i]` entries in the child set
// "Entry" (columns "Hours" and "Note").
std::shared_ptr<RowSet> groups(const QVector<int> &counts)
{
    // The top set starts with no rows, and one row per group is appended below.
    auto top = makeSet("Groups", {"Name"}, {Kind::Text}, {});
    for (int g = 0; g < counts.size(); ++g) {
        QVector<QVariantList> entries;
        for (int e = 0; e < counts.at(g); ++e)
            entries.append({double(e + 1), QStringLiteral("note %1").arg(e + 1)});
        // The second argument attaches a child set under the name "Entry" to the new group row,
        // which is how the detail and footer bands reach the inner rows.
        top->append({QStringLiteral("Group %1").arg(g + 1)},
                    {{"Entry", makeSet("Entry", {"Hours", "Note"}, {Kind::Number, Kind::Text}, entries)}});
    }
    return top;
}

// Paper 5000 high, margins 500: the body runs from 1500 (under the page header) to 4000
// (over the page footer).
ReportLayout groupedLayout(bool newPage, bool keptTogether, int headerHeight = 400)
{
    ReportLayout r("test", "Test", "Groups");
    r.page(8000, {500, 500, 500, 500}, QPageLayout::Portrait);
    // A page header 1000 high at the 500 top margin puts the top of the body at 1500.
    r.pageHeader("PH", 1000, {label("Heading", 0, 0, 2000, 240)});
    Band &header = r.groupHeader("GH", "Groups", headerHeight, {field("Name", 0, 0, 2000, 240)});
    // startsNewPage puts each group after the first on a page of its own, and keepTogether keeps
    // the header with its first detail row.
    if (newPage)
        header.startsNewPage();
    if (keptTogether)
        header.keepTogether();
    // The detail repeats once per row of the "Entry" child set, and its Note field reads from that
    // set.
    r.detail("D", 300, {field("Note", 100, 0, 2000, 240).of("Entry")}, "Entry");
    r.groupFooter("GF", "Groups", 200, {sum("Hours", "Entry", 0, 0, 1000, 240)});
    // A 500-high page footer on the bottom margin starts at 4000 on a 5000 page and so ends the
    // body there.
    r.pageFooter("PF", 500, {label("Page %p of %P", 0, 0, 2000, 240)});
    return r;
}

// The bands of every page as letters: P page header, H group header, D detail, F group
// footer, f page footer; pages separated by " | ".
QString shape(const ReportLayout &layout, const Pagination &pages)
{
    QStringList out;
    for (int p = 0; p < pages.pageCount(); ++p) {
        QString page;
        // firstBand and endBand give the half-open range of placed-band records on page p.
        for (int i = pages.firstBand(p); i < pages.endBand(p); ++i) {
            const QString name = layout.bands.at(pages.bands.at(i).band).name;
            // Any name not listed maps to "f", so only the five band names of groupedLayout are
            // told apart.
            const QString letter = name == "PH" ? "P" : name == "GH" ? "H" : name == "D" ? "D" : name == "GF" ? "F" : "f";
            // A record can stand for a run of consecutive rows of one band, so its letter is
            // repeated count times; two details in one record print "DD".
            page += letter.repeated(pages.bands.at(i).count);
        }
        out.append(page);
    }
    return out.join(" | ");
}

Pagination paginate(const ReportLayout &layout, const RowSet *rows)
{
    // The height callback ignores the row path, so each band takes its designed height and nothing
    // is measured. No cut callback is passed, and 5000 matches the page height the body limits are
    // worked out from.
    Paginator paginator(layout, 5000, [&layout](int band, const RowPath &) { return layout.bands.at(band).height; });
    return paginator.run(rows);
}

// Returns the occurrence-th matching item, counting from 0, or nullptr if there are fewer matches;
// occurrence drops only on a match because && short-circuits.
const PageItem *findItem(const QVector<PageItem> &items, const QString &control, int occurrence = 0)
{
    for (const PageItem &item : items)
        if (item.control == control && occurrence-- == 0)
            return &item;
    return nullptr;
}

} // namespace

class EngineTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before any test runs, because the expected texts below, such as the comma grouping
        // and the short date 5/3/2004, are written for this locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    }

    void formatsPrintValuesAsTheLayoutsAsk_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // The quoted "$" is printed as a literal before the number.
        const QString quoted = "\"$\"#,##0.00";
        QTest::newRow("rate of 12.5") << quoted << QVariant(12.5) << "$12.50";
        QTest::newRow("sale price of 234.5") << quoted << QVariant(234.5) << "$234.50";
        QTest::newRow("a thousand and more gets a comma") << quoted << QVariant(1234.5) << "$1,234.50";
        QTest::newRow("millions get two commas") << quoted << QVariant(1234567.0) << "$1,234,567.00";
        QTest::newRow("whole amount stored as a number") << quoted << QVariant(qint64(7)) << "$7.00";
        QTest::newRow("zero") << quoted << QVariant(0.0) << "$0.00";
        // The minus sign comes before the currency sign, giving -$3.00.
        QTest::newRow("negative amount") << "$#,##0.00" << QVariant(-3.0) << "-$3.00";
        // 10.125 is exact in binary, so this is a true half, and it rounds away from zero to
        // 10.13.
        QTest::newRow("two decimals round half away from zero") << "$#,##0.00" << QVariant(10.125) << "$10.13";
        // The two digits after "00" are optional, so between two and four decimals print.
        QTest::newRow("up to four decimals keeps 10.125") << "$#,##0.00##" << QVariant(10.125) << "$10.125";
        QTest::newRow("up to four decimals pads to two") << "$#,##0.00##" << QVariant(234.5) << "$234.50";
        // 1234.56789 is rounded at the fourth decimal to .5679.
        QTest::newRow("up to four decimals stops at four") << "$#,##0.00##" << QVariant(1234.56789) << "$1,234.5679";
        QTest::newRow("day, two-digit month and year") << "d/MM/yy" << QVariant(QDate(2004, 3, 5)) << "5/03/04";
        QTest::newRow("two-digit day stays two digits") << "d/MM/yy" << QVariant(QDate(2010, 12, 25)) << "25/12/10";
        // With an empty pattern a value prints in its type's default form, and a date takes the
        // locale's short form.
        QTest::newRow("plain date in the locale's short form") << "" << QVariant(QDate(2004, 3, 5)) << "5/3/2004";
        QTest::newRow("plain number as stored") << "" << QVariant(12.5) << "12.5";
        QTest::newRow("plain whole number without decimals") << "" << QVariant(40.0) << "40";
        QTest::newRow("plain long") << "" << QVariant(qint64(1234)) << "1234";
        QTest::newRow("plain text") << "" << QVariant(QStringLiteral("Smith & Co")) << "Smith & Co";
        // A null variant, including a null QDate variant, prints an empty string rather than a
        // formatted zero.
        QTest::newRow("empty amount prints nothing") << quoted << QVariant() << "";
        QTest::newRow("empty date prints nothing") << "d/MM/yy" << QVariant(QMetaType(QMetaType::QDate)) << "";
    }

    void formatsPrintValuesAsTheLayoutsAsk()
    {
        QFETCH(QString, pattern);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(formatReportValue(value, ReportFormat::parse(pattern)), expected);
    }

    void yesNoFormatPrintsItsTextsAndNothingForAnEmptyValue()
    {
        const ReportFormat f = ReportFormat::yesNo("Project COMPLETED", "Project NOT Completed");
        // As these rows show, -1 counts as the yes value and 0 as the no value.
        QCOMPARE(formatReportValue(qint64(-1), f), QString("Project COMPLETED"));
        QCOMPARE(formatReportValue(qint64(0), f), QString("Project NOT Completed"));
        QCOMPARE(formatReportValue(QVariant(), f), QString());
    }

    void anUnknownFormatIsRefusedWhenTheLayoutIsBuilt()
    {
        // parse throws invalid_argument for a pattern it does not know, so the error comes when
        // the format is parsed, not when a page prints.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ReportFormat::parse("#,##0.000"));
    }

    void pagesBreakAsTheBandsAsk_data()
    {
        QTest::addColumn<QVector<int>>("counts");
        QTest::addColumn<bool>("newPage");
        QTest::addColumn<bool>("keptTogether");
        QTest::addColumn<int>("headerHeight");
        QTest::addColumn<QString>("expected");
        // Body 2500 high: header 400 + detail 300 each + footer 200.
        QTest::newRow("no rows: headers and footers only") << QVector<int>{} << false << false << 400 << "Pf";
        QTest::newRow("one group on one page") << QVector<int>{2} << false << false << 400 << "PHDDFf";
        // 400 + 7 × 300 = 2500 fills the body exactly, so the eighth row and the footer go to page
        // two.
        QTest::newRow("rows that do not fit go to the next page")
            << QVector<int>{8} << false << false << 400 << "PHDDDDDDDf | PDFf";
        QTest::newRow("groups follow one another on a page")
            << QVector<int>{1, 1} << false << false << 400 << "PHDFHDFf";
        QTest::newRow("a group without rows prints its header and footer")
            << QVector<int>{0, 1} << false << false << 400 << "PHFHDFf";
        QTest::newRow("new page starts every group on its own page")
            << QVector<int>{1, 1, 1} << true << false << 400 << "PHDFf | PHDFf | PHDFf";
        // With headers of 100, a first group of 7 rows (100 + 2100 + 200) leaves 100.
        QTest::newRow("a header may stand alone at the foot of a page")
            << QVector<int>{7, 1} << false << false << 100 << "PHDDDDDDDFHf | PDFf";
        // A header of 100 with its first row needs 400, more than the 100 left, so both start page
        // two.
        QTest::newRow("a kept-together header moves on with its first row")
            << QVector<int>{7, 1} << false << true << 100 << "PHDDDDDDDFf | PHDFf";
    }

    void pagesBreakAsTheBandsAsk()
    {
        QFETCH(QVector<int>, counts);
        QFETCH(bool, newPage);
        QFETCH(bool, keptTogether);
        QFETCH(int, headerHeight);
        QFETCH(QString, expected);
        const ReportLayout layout = groupedLayout(newPage, keptTogether, headerHeight);
        // check returns an empty string for a valid layout; otherwise its text becomes the failure
        // message.
        QVERIFY2(layout.check().isEmpty(), qPrintable(layout.check()));
        const auto rows = groups(counts);
        QCOMPARE(shape(layout, paginate(layout, counts.isEmpty() ? nullptr : rows.get())), expected);
    }

    void aBandThatDoesNotFitTheSpaceLeftMovesOnOrContinues_data()
    {
        QTest::addColumn<int>("grownTo");  // height of the second line of the group
        QTest::addColumn<bool>("designed"); // every line is that high by design
        QTest::addColumn<bool>("keptTogether");
        QTest::addColumn<int>("lineHeight"); // where the band may be cut: every so many twips
        QTest::addColumn<QString>("expected");
        // Body from 1500 to 4000: header 400 and a first line of 300 leave 1800 for the second.
        QTest::newRow("grown, not kept together: starts here, continues on the next page")
            << 2000 << false << false << 100 << "PHDD(0..1800)f | PD(1800..2000)DFf";
        QTest::newRow("grown, kept together, fits a page: moves on whole")
            << 2000 << false << true << 100 << "PHDf | PDDFf";
        QTest::newRow("taller than a page, even kept together: continues over the pages it needs")
            << 6000 << false << true << 100 << "PHDD(0..1800)f | PD(1800..4300)f | PD(4300..6000)DFf";
        QTest::newRow("cut only where a line ends")
            << 2000 << false << false << 700 << "PHDD(0..1400)f | PD(1400..2000)DFf";
        QTest::newRow("not one line fits the space left: starts on the next page")
            << 2000 << false << false << 1900 << "PHDf | PDDFf";
        QTest::newRow("at its designed height: moves on whole")
            << 2000 << true << false << 100 << "PHDf | PDf | PDFf";
    }

    void aBandThatDoesNotFitTheSpaceLeftMovesOnOrContinues()
    {
        QFETCH(int, grownTo);
        QFETCH(bool, designed);
        QFETCH(bool, keptTogether);
        QFETCH(int, lineHeight);
        QFETCH(QString, expected);
        ReportLayout layout = groupedLayout(false, false);
        const int detail = layout.bandIndex("D");
        if (keptTogether)
            layout.bands[detail].keepTogether();
        if (designed)
            layout.bands[detail].height = grownTo;
        const auto height = [&](int band, const RowPath &path) {
            // rows[0] is the group and rows[1] the entry within it, so only the second entry is
            // grown.
            return band == detail && path.rows[1] == 1 ? grownTo : layout.bands.at(band).height;
        };
        const auto cut = [&](int, const RowPath &, int from, int limit) {
            // Rounds limit down to a multiple of lineHeight; returning from, which is no progress,
            // makes the band move on whole.
            const int at = limit / lineHeight * lineHeight;
            return at > from ? at : from;
        };
        const auto rows = groups({3});
        // With a cut callback the paginator may split a band across pages as part records.
        Paginator paginator(layout, 5000, height, cut);
        const Pagination pages = paginator.run(rows.get());

        QStringList shown;
        for (int p = 0; p < pages.pageCount(); ++p) {
            QString page;
            int bottom = 0;
            for (int i = pages.firstBand(p); i < pages.endBand(p); ++i) {
                const PlacedBand &b = pages.bands.at(i);
                const QString name = layout.bands.at(b.band).name;
                const QString letter = name == "PH" ? "P" : name == "GH" ? "H" : name == "D" ? "D" : name == "GF" ? "F" : "f";
                // A part record shows the slice from..from + height of the band's full height.
                page += b.part ? QStringLiteral("D(%1..%2)").arg(b.from).arg(b.from + b.height)
                               : letter.repeated(b.count);
                // Every band stands within the body, under the one before it.
                if (name != "PH" && name != "PF") {
                    QVERIFY2(b.y >= 1500 && b.y + b.height * b.count <= 4000, qPrintable(page));
                    QVERIFY(b.y >= bottom);
                    // bottom follows the end of the last body band, so the next one must not start
                    // above it.
                    bottom = b.y + b.height * b.count;
                }
            }
            shown << page;
        }
        QCOMPARE(shown.join(" | "), expected);
    }

    void bandsStackFromTheTopMarginAndFootersSitOnTheBottomMargin()
    {
        const ReportLayout layout = groupedLayout(false, false);
        const auto rows = groups({2});
        const Pagination pages = paginate(layout, rows.get());
        QCOMPARE(pages.pageCount(), 1);
        const QVector<PlacedBand> all = pages.expanded();
        QVector<int> ys;
        for (const PlacedBand &b : all)
            ys.append(b.y);
        // Page header at the 500 margin, group header at 1500, details at 1900 and 2200, footer at
        // 2500, and page footer at 4000 = 5000 − 500 margin − 500 height.
        QCOMPARE(ys, (QVector<int>{500, 1500, 1900, 2200, 2500, 4000}));
        // expanded gives one record per row with its RowPath, and unused levels hold -1.
        QCOMPARE(all.at(2).path.rows, (std::array<qint32, 4>{0, 0, -1, -1}));
        QCOMPARE(all.at(3).path.rows, (std::array<qint32, 4>{0, 1, -1, -1}));
        // The two lines of the group are kept as one run.
        QCOMPARE(pages.bands.size(), 5);
        QCOMPARE(pages.bands.at(2).count, 2);
    }

    void hiddenBandsAndEmptyBandsOfNoHeightTakeNoPlace()
    {
        ReportLayout layout = groupedLayout(false, false);
        // Hiding GH and emptying GF to zero height leave only the three detail rows of both
        // groups.
        layout.bands[layout.bandIndex("GH")].hide();
        layout.bands[layout.bandIndex("GF")].controls.clear();
        layout.bands[layout.bandIndex("GF")].height = 0;
        const auto rows = groups({2, 1});
        QCOMPARE(shape(layout, paginate(layout, rows.get())), QString("PDDDf"));
    }

    void theReportHeaderComesFirstAndTheReportFooterLast()
    {
        ReportLayout layout = groupedLayout(false, false);
        // RH goes first in the band list and RF last, but as the expected order shows, RF is
        // placed before the page footer of the last page.
        layout.bands.insert(0, Band{Band::Kind::ReportHeader, "RH", {}, 300, false, false, false,
                                    {label("Top", 0, 0, 100, 100)}});
        layout.bands.append(Band{Band::Kind::ReportFooter, "RF", {}, 300, false, false, false,
                                 {label("End", 0, 0, 100, 100)}});
        const auto rows = groups({1});
        const Pagination pages = paginate(layout, rows.get());
        QStringList names;
        for (const PlacedBand &b : pages.bands)
            names.append(layout.bands.at(b.band).name);
        QCOMPARE(names, (QStringList{"RH", "PH", "GH", "D", "GF", "RF", "PF"}));
    }

    void aSumTotalsTheRowsOfItsOwnGroupOnly()
    {
        ReportDocument doc(groupedLayout(false, false));
        doc.layOut(groups({3, 2}));
        const QVector<PageItem> items = doc.pageItems(0);
        QStringList sums;
        for (const PageItem &item : items)
            if (item.band == "GF")
                sums.append(item.text);
        // Each footer sums only the rows of its own group, as the inline comment works out.
        QCOMPARE(sums, (QStringList{"6", "3"})); // 1 + 2 + 3, then 1 + 2
    }

    void fieldsOfTheOuterSetPrintInItsHeaderAndFieldsOfTheInnerSetInTheDetail()
    {
        ReportDocument doc(groupedLayout(false, false));
        doc.layOut(groups({2}));
        const QVector<PageItem> items = doc.pageItems(0);
        // Name comes from the outer group row in GH, and Note from the child rows in the detail,
        // in row order.
        QCOMPARE(findItem(items, "Name")->text, QString("Group 1"));
        QCOMPARE(findItem(items, "Note", 0)->text, QString("note 1"));
        QCOMPARE(findItem(items, "Note", 1)->text, QString("note 2"));
    }

    void pageCodesAreReplacedOnEveryPage()
    {
        // newPage makes the two groups fill two pages; %P prints the page total and %p the current
        // page.
        ReportDocument doc(groupedLayout(true, false));
        doc.setPrintDate(QDate(2004, 3, 5));
        doc.layOut(groups({1, 1}));
        QCOMPARE(doc.pageCount(), 2);
        QCOMPARE(findItem(doc.pageItems(0), "Page %p of %P")->text, QString("Page 1 of 2"));
        QCOMPARE(findItem(doc.pageItems(1), "Page %p of %P")->text, QString("Page 2 of 2"));
    }

    void aLabelCaptionSetByBandAndNamePrintsInPlaceOfTheDesignedOne()
    {
        ReportLayout layout = groupedLayout(false, false);
        // named gives the control a name apart from its caption, and setLabelCaption finds it by
        // band and name.
        layout.bands[layout.bandIndex("GF")].controls.append(label("Label28", 1000, 0, 1000, 240).named("Label28"));
        ReportDocument doc(layout);
        QVERIFY(doc.setLabelCaption("GF", "Label28", "-2.5"));
        // The call returns false when the band or the control name does not match.
        QVERIFY(!doc.setLabelCaption("GH", "Label28", "x"));
        QVERIFY(!doc.setLabelCaption("GF", "Label99", "x"));
        doc.layOut(groups({1}));
        QCOMPARE(findItem(doc.pageItems(0), "Label28")->text, QString("-2.5"));
    }

    void aGrowingFieldPushesTheControlsBelowItAndTheNextBandDown()
    {
        ReportLayout layout = groupedLayout(false, false);
        Band &detail = layout.bands[layout.bandIndex("D")];
        detail.controls = {field("Note", 0, 0, 600, 240).of("Entry").growing(),
                           field("Hours", 1000, 0, 600, 240).of("Entry"), rule(0, 280, 2000, 0)};
        auto rows = groups({2});
        // Row 0, column 1 (Note) of group 0's Entry set gets a text too long for one line of 600.
        rows->rows.sharedChild(0, "Entry")->rows.setValue(
            0, 1, QStringLiteral("a note long enough to need several lines of its narrow column"));
        ReportDocument doc(layout);
        doc.layOut(rows);
        const QVector<PageItem> items = doc.pageItems(0);
        const PageItem *note = findItem(items, "Note", 0);
        const PageItem *hours = findItem(items, "Hours", 0);
        QVERIFY(note->lines > 2);
        QVERIFY(note->rect.height() > 240);
        // The Hours field beside it keeps its top and designed height; only the growing control
        // and the controls below it move.
        QCOMPARE(hours->rect.top(), note->rect.top());
        QCOMPARE(hours->rect.height(), 240.0);
        const int growth = int(note->rect.height()) - 240;
        const PageItem *line = nullptr;
        for (const PageItem &item : items)
            if (item.kind == PageItem::Kind::Line && item.band == "D" && !line)
                line = &item;
        // The rule designed at 280 moves down by the same growth.
        QCOMPARE(line->rect.top(), note->rect.top() + 280 + growth);
        const PageItem *nextNote = findItem(items, "Note", 1);
        // The next row starts 300 + growth lower, so the band grew by the growth too.
        QCOMPARE(nextNote->rect.top(), note->rect.top() + 300 + growth);
        QCOMPARE(nextNote->lines, 1);
    }

    void aFieldThatDoesNotGrowKeepsItsHeightAndPrintsTheLinesThatFit()
    {
        ReportLayout layout = groupedLayout(false, false);
        layout.bands[layout.bandIndex("D")].controls = {field("Note", 0, 0, 600, 240).of("Entry")};
        auto rows = groups({1});
        rows->rows.sharedChild(0, "Entry")->rows.setValue(
            0, 1, QStringLiteral("a note long enough to need several lines of its narrow column"));
        ReportDocument doc(layout);
        doc.layOut(rows);
        const QVector<PageItem> items = doc.pageItems(0);
        const PageItem *note = findItem(items, "Note");
        QCOMPARE(note->lines, 1);
        QCOMPARE(note->rect.height(), 240.0);
        // expanded index 2 is the first detail row, after PH and GH, and it keeps its designed
        // 300.
        QCOMPARE(doc.pagination().expanded().at(2).height, 300);
    }

    void aLabelTooLongForItsBoxTakesTheRoomBesideItAndAFieldIsCut_data()
    {
        // The page footer holds the label (600 wide) and a page number from 4000 to 5000; the
        // margin puts the report's left edge at 500 on the paper, its right edge at 8500.
        QTest::addColumn<int>("left");
        QTest::addColumn<Align>("align");
        QTest::addColumn<bool>("neighbourOnTheLeft");
        QTest::addColumn<QString>("edges"); // which edge stays where it was designed
        QTest::newRow("left-aligned: widens to the right") << 0 << Align::Left << false << "left";
        QTest::newRow("right-aligned: widens to the left") << 7400 << Align::Right << false << "right";
        // The neighbour at 2000..3000 and the page number at 4000..5000 hem in the label at 3300,
        // leaving only 3000..4000 free.
        QTest::newRow("hemmed in on both sides: cut short") << 3300 << Align::Left << true << "both";
    }

    void aLabelTooLongForItsBoxTakesTheRoomBesideItAndAFieldIsCut()
    {
        QFETCH(int, left);
        QFETCH(Align, align);
        QFETCH(bool, neighbourOnTheLeft);
        QFETCH(QString, edges);
        const QString date = QStringLiteral("Wednesday, 16 December 2026");
        ReportLayout layout = groupedLayout(false, false);
        layout.bands[layout.bandIndex("PF")].controls = {label("%D", left, 0, 600, 240, align),
                                                         label("Page %p", 4000, 0, 1000, 240)};
        if (neighbourOnTheLeft)
            layout.bands[layout.bandIndex("PF")].controls.append(label("Left", 2000, 0, 1000, 240));
        layout.bands[layout.bandIndex("D")].controls = {field("Note", 0, 0, 600, 240).of("Entry")};
        auto rows = groups({1});
        rows->rows.sharedChild(0, "Entry")->rows.setValue(0, 1, date);
        ReportDocument doc(layout);
        doc.setPrintDate(QDate(2026, 12, 16));
        doc.layOut(rows);
        const QVector<PageItem> items = doc.pageItems(0);

        // The natural width on one very wide line, in the report font, is the width the widened
        // label must take.
        QTextLayout line(date, reportFont({}));
        layOutOneLine(line, 100000, Align::Left);
        const qreal width = line.lineAt(0).naturalTextWidth();
        const PageItem *printed = findItem(items, "%D");
        QCOMPARE(printed->lines, 1);
        if (edges == "left") {
            QCOMPARE(printed->text, date);
            // Report x plus the 500 margin is the position on the paper.
            QCOMPARE(printed->rect.left(), 500.0 + left);
            QCOMPARE(printed->rect.right(), 500.0 + left + width);
        } else if (edges == "right") {
            QCOMPARE(printed->text, date);
            QCOMPARE(printed->rect.right(), 500.0 + left + 600);
            QCOMPARE(printed->rect.left(), 500.0 + left + 600 - width);
        } else {
            // The shortened text keeps its start, ends with an ellipsis and fills the free span
            // 3000..4000.
            QVERIFY2(printed->text.startsWith("Wed") && printed->text.endsWith(u'\u2026'), qPrintable(printed->text));
            QCOMPARE(printed->rect.left(), 500.0 + 3000);
            QCOMPARE(printed->rect.right(), 500.0 + 4000);
        }
        // textRight may pass the rect by at most half a unit.
        QVERIFY(printed->textRight <= printed->rect.right() + 0.5);
        // In every case no other page-footer item overlaps the date label.
        for (const PageItem &other : items)
            if (other.band == "PF" && other.control != "%D")
                QVERIFY(!printed->rect.intersects(other.rect));

        const PageItem *note = findItem(items, "Note");
        QCOMPARE(note->lines, 1);
        // Unlike the label, the field is not widened: its text is shortened to fit its 600 width.
        QVERIFY(note->text.size() < date.size());
        QVERIFY(note->textRight <= note->rect.right() + 1);
    }

    void aLineBreakInAValuePrintsAsABreakWhereTheFieldGrowsAndAsABlankElsewhere_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<int>("lines");
        QTest::newRow("growing field, line feed") << "Line one\nLine two" << true << "Line one\nLine two" << 2;
        QTest::newRow("growing field, carriage return and line feed")
            << "Line one\r\nLine two" << true << "Line one\nLine two" << 2;
        QTest::newRow("growing field, an empty line between") << "Line one\n\nLine three" << true
                                                                << "Line one\n\nLine three" << 3;
        // A field that does not grow turns each break into a space and stays on one line.
        QTest::newRow("one-line field, line feed") << "Line one\nLine two" << false << "Line one Line two" << 1;
        QTest::newRow("one-line field, carriage return") << "Line one\rLine two" << false << "Line one Line two" << 1;
    }

    void aLineBreakInAValuePrintsAsABreakWhereTheFieldGrowsAndAsABlankElsewhere()
    {
        QFETCH(QString, value);
        QFETCH(bool, grows);
        QFETCH(QString, printed);
        QFETCH(int, lines);
        ReportLayout layout = groupedLayout(false, false);
        Control note = field("Note", 0, 0, 5000, 240).of("Entry");
        layout.bands[layout.bandIndex("D")].controls = {grows ? note.growing() : note};
        auto rows = groups({1});
        rows->rows.sharedChild(0, "Entry")->rows.setValue(0, 1, value);
        ReportDocument doc(layout);
        doc.layOut(rows);
        const QVector<PageItem> items = doc.pageItems(0);
        const PageItem *item = findItem(items, "Note");
        QVERIFY(item);
        QCOMPARE(item->text, printed);
        QCOMPARE(item->lines, lines);
    }

    void aTotalOfNumbersPrintsTheirExactDecimalSum_data()
    {
        QTest::addColumn<QVector<double>>("hours");
        QTest::addColumn<QString>("total");
        // These are 1002 copies of 0.1, and the expected text is their exact decimal sum.
        QTest::newRow("a thousand and two tenths") << QVector<double>(1002, 0.1) << "100.2";
        QTest::newRow("quarters, halves and tenths") << QVector<double>{2.5, 1.25, 0.5, 4, 0.1, 0.2} << "8.55";
        QTest::newRow("whole hours") << QVector<double>{8, 7, 9} << "24";
        QTest::newRow("hours taken back") << QVector<double>{0.3, -0.1, -0.2} << "0";
        // In double arithmetic 1e30 + 1 loses the 1, so only an exact decimal sum gives 1.
        QTest::newRow("a large number and a small one") << QVector<double>{1e30, 1, -1e30} << "1";
        QTest::newRow("too far apart to add exactly: added as they are")
            << QVector<double>{1e300, 1e-300, 2e300} << "3e+300";
    }

    void aTotalOfNumbersPrintsTheirExactDecimalSum()
    {
        QFETCH(QVector<double>, hours);
        QFETCH(QString, total);
        auto top = makeSet("Groups", {"Name"}, {Kind::Text}, {});
        QVector<QVariantList> entries;
        for (double h : hours)
            entries.append({h, QStringLiteral("note")});
        top->append({QStringLiteral("Group 1")},
                    {{"Entry", makeSet("Entry", {"Hours", "Note"}, {Kind::Number, Kind::Text}, entries)}});
        ReportLayout layout = groupedLayout(false, false);
        // A zero-height detail with no controls prints nothing, so the group footer's total is the
        // text the loop keeps.
        layout.bands[layout.bandIndex("D")].height = 0;
        layout.bands[layout.bandIndex("D")].controls.clear();
        ReportDocument doc(layout);
        doc.layOut(top);
        QString printed;
        for (const PageItem &item : doc.pageItems(0))
            if (item.band == "GF")
                printed = item.text;
        QCOMPARE(printed, total);
    }

    void threeLevelsPrintEachEntryWithItsOwnMaterialsAndEachGroupWithItsTotal()
    {
        // Employees -> log entries -> materials used, as the work log reports nest them.
        auto top = makeSet("Job_Log_Grouping", {"Employee"}, {Kind::Text}, {});
        // Employee 1 has two entries, with 0 and 3 materials; employee 2 has one entry with one
        // material.
        const QVector<QVector<int>> materialsPerEntry{{0, 3}, {1}};
        for (int g = 0; g < materialsPerEntry.size(); ++g) {
            auto entries = makeSet("Job_Log", {"Hours", "Task"}, {Kind::Number, Kind::Text}, {});
            for (int e = 0; e < materialsPerEntry[g].size(); ++e) {
                QVector<QVariantList> used;
                for (int m = 0; m < materialsPerEntry[g][e]; ++m)
                    used.append({QStringLiteral("material %1").arg(m + 1)});
                // Hours are 1.5 × (e + 1), so employee 1 totals 1.5 + 3 = 4.5 and employee 2
                // totals 1.5.
                entries->append({1.5 * (e + 1), QStringLiteral("task %1.%2").arg(g + 1).arg(e + 1)},
                                {{"Job_Log_Mat", makeSet("Job_Log_Mat", {"MaterialDesc"}, {Kind::Text}, used)}});
            }
            top->append({QStringLiteral("Employee %1").arg(g + 1)}, {{"Job_Log", entries}});
        }
        ReportLayout r("test", "Test", "Job_Log_Grouping");
        r.page(8000, {500, 500, 500, 500}, QPageLayout::Portrait);
        r.groupHeader("Employee", "Job_Log_Grouping", 300, {field("Employee", 0, 0, 2000, 240)})
            .startsNewPage().keepTogether();
        r.groupHeader("Entry", "Job_Log", 300, {field("Task", 0, 0, 2000, 240).of("Job_Log")});
        // The Employee field has no of(), so it reads the outer set and repeats the employee's
        // name on each material line.
        r.detail("Material", 240, {label("Material Used:", 0, 0, 1300, 240),
                                   field("MaterialDesc", 1300, 0, 2000, 240).of("Job_Log_Mat"),
                                   field("Employee", 3300, 0, 2000, 240)},
                 "Job_Log_Mat");
        // A zero-high footer holding only a rule still adds an item with empty text, listed below
        // as "EntryEnd:".
        r.groupFooter("EntryEnd", "Job_Log", 0, {rule(0, 0, 1000, 0)});
        r.groupFooter("Total", "Job_Log_Grouping", 300, {sum("Hours", "Job_Log", 0, 0, 1000, 240)});
        QCOMPARE(r.check(), QString());
        // levels lists the nested sets from outer to inner as the bands reach them.
        QCOMPARE(r.levels(), (QStringList{"Job_Log_Grouping", "Job_Log", "Job_Log_Mat"}));

        ReportDocument doc(r);
        doc.layOut(top);
        QCOMPARE(doc.pageCount(), 2); // each employee on a page of its own
        QStringList first;
        for (const PageItem &item : doc.pageItems(0))
            first.append(item.band + ":" + item.text);
        // Entry 1.1 has no materials, so its header is followed directly by its footer.
        QCOMPARE(first, (QStringList{"Employee:Employee 1", "Entry:task 1.1", "EntryEnd:", "Entry:task 1.2",
                                     "Material:Material Used:", "Material:material 1", "Material:Employee 1",
                                     "Material:Material Used:", "Material:material 2", "Material:Employee 1",
                                     "Material:Material Used:", "Material:material 3", "Material:Employee 1",
                                     "EntryEnd:", "Total:4.5"}));
        QStringList second;
        for (const PageItem &item : doc.pageItems(1))
            if (item.kind == PageItem::Kind::Text)
                second.append(item.band + ":" + item.text);
        QCOMPARE(second, (QStringList{"Employee:Employee 2", "Entry:task 2.1", "Material:Material Used:",
                                      "Material:material 1", "Material:Employee 2", "Total:1.5"}));
    }

    void paintingPagesKeepsNothingOfThem()
    {
        ReportDocument doc(groupedLayout(true, false));
        doc.layOut(groups({3, 3, 3}));
        QImage image(200, 300, QImage::Format_RGB32);
        QPainter painter(&image);
        doc.resetPagesPainted();
        // The record count before painting is compared afterwards to show painting adds no band
        // records.
        const int records = int(doc.pagination().bands.size());
        for (int round = 0; round < 3; ++round)
            for (int p = 0; p < doc.pageCount(); ++p)
                doc.paintPage(p, painter);
        // Three rounds over three pages give nine paints.
        QCOMPARE(doc.pagesPainted(), 9);
        QCOMPARE(doc.lowestPagePainted(), 0);
        QCOMPARE(doc.highestPagePainted(), 2);
        QCOMPARE(int(doc.pagination().bands.size()), records);
    }
};

QTEST_MAIN(EngineTest)
#include "tst_engine.moc"
