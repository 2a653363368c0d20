/*
 * Checks that a DataEnvironment result read in windows of a few rows behaves like the same result
 * read all at once. Each test gets a fresh database of 95 materials from init, and cleanup
 * releases data environments 1 to 11 afterwards. The listing test refreshes the dataRepMat report
 * once from the whole result and once from a windowed one, compares every placed band and item,
 * then checks how many windows were read and held. Another test reads windowed rows backwards and
 * scattered against the whole result, and the last renames the table after layout so export must
 * fail.
 */
#include "reports/engine/DataEnvironment.h"
#include "reports/engine/Report.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "support/data/Fixture.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace ll;

namespace {

// Enough rows that the listing runs to at least four pages and the filtered SQL case still returns
// more than ten.
constexpr int kMaterials = 95;
// Larger than any result here, so a run under this window returns the rows unwindowed, which the
// tests assert before using it as the reference.
constexpr int kAllAtOnce = 100000;

// Everything a listing places, page after page: where each band went and what each
// control printed where.
QStringList placedRecords(const Report &report)
{
    QStringList records;
    const ReportDocument &document = report.document();
    // Band records come first, with each expanded band's position, height and first row index;
    // then each page's items with band, control, rectangle and text, so equal lists mean the same
    // layout and the same printed text.
    for (const PlacedBand &b : document.pagination().expanded())
        records << QStringLiteral("band %1 y %2 h %3 rows %4").arg(b.band).arg(b.y).arg(b.height).arg(b.path.rows[0]);
    for (int page = 0; page < document.pageCount(); ++page) {
        records << QStringLiteral("page %1").arg(page + 1);
        for (const PageItem &item : document.pageItems(page))
            records << QStringLiteral("%1/%2 %3,%4 %5x%6 %7")
                           .arg(item.band, item.control)
                           .arg(item.rect.x())
                           .arg(item.rect.y())
                           .arg(item.rect.width())
                           .arg(item.rect.height())
                           .arg(item.text);
    }
    return records;
}

QStringList codesOf(const RowSet &set)
{
    QStringList codes;
    const int column = set.column(QStringLiteral("Code"));
    for (const ReportRow &row : set.rows)
        codes << row.values.value(column).toString();
    return codes;
}

} // namespace

class TestRowWindows final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listingIsPlacedTheSameWhetherItsRowsComeInWindowsOrAllAtOnce_data();
    void listingIsPlacedTheSameWhetherItsRowsComeInWindowsOrAllAtOnce();
    void windowedRowsReadInAnyOrderMatchTheWholeResultAndStayBounded_data();
    void windowedRowsReadInAnyOrderMatchTheWholeResultAndStayBounded();
    void rowsThatCanNoLongerBeReadFailTheExportInsteadOfPrintingBlanks();

private:
    std::unique_ptr<test::TempDatabase> m_fixture;
};

void TestRowWindows::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
}

void TestRowWindows::init()
{
    m_fixture = std::make_unique<test::TempDatabase>();
    const char *const suppliers[] = {"Timber Yard", "Paint Direct", "Plumbing World"};
    for (int i = 0; i < kMaterials; ++i) {
        // Some descriptions are wider than their column and are cut where it ends.
        const QString material = i % 9 == 4
            ? QStringLiteral("Galvanised steel bracket %1 with a description wider than its column").arg(i)
            : QStringLiteral("Material %1").arg(i);
        // Codes are padded to three digits, M000 to M094, so ordering by Code as text matches the
        // loop order; suppliers cycle in threes, giving Timber Yard 32 rows.
        m_fixture->addMaterial(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), material, 1.25 + i, 25,
                               (1.25 + i) * 1.25, QString::fromLatin1(suppliers[i % 3]),
                               QStringLiteral("Bay %1").arg(i % 7));
    }
}

void TestRowWindows::cleanup()
{
    // The environments are released before the database they read is dropped.
    for (int number = 1; number <= 11; ++number)
        DataEnvironment::release(number);
    m_fixture.reset();
}

void TestRowWindows::listingIsPlacedTheSameWhetherItsRowsComeInWindowsOrAllAtOnce_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("text");
    QTest::newRow("7 rows, whole table") << 7 << QStringLiteral("Materials");
    // A window of one row makes every row its own read.
    QTest::newRow("1 row, whole table") << 1 << QStringLiteral("Materials");
    QTest::newRow("7 rows, condition and own order")
        << 7 << QStringLiteral("Materials WHERE Supplier <> 'Paint Direct' ORDER BY Code DESC");
    QTest::newRow("window a page long") << 20 << QStringLiteral("Materials ORDER BY Location, Code");
}

void TestRowWindows::listingIsPlacedTheSameWhetherItsRowsComeInWindowsOrAllAtOnce()
{
    QFETCH(int, window);
    QFETCH(QString, text);
    const QString command = QStringLiteral("Materials");
    DataEnvironment &source = DataEnvironment::get(1);
    Report &listing = report(QStringLiteral("dataRepMat"));
    listing.setOrientation(QPageLayout::Landscape);
    listing.document().setPrintDate(QDate(2026, 12, 16));
    source.setCommandText(command, text);

    // The first pass reads everything at once and becomes the reference layout and code order.
    source.setRowWindow(kAllAtOnce);
    source.run(command);
    QVERIFY(!source.result(command)->rows.isWindowed());
    QString error;
    QVERIFY2(listing.refresh(&error), qPrintable(error));
    const QStringList whole = placedRecords(listing);
    const QStringList wholeCodes = codesOf(*source.result(command));

    source.setRowWindow(window);
    source.closeResult(command);
    source.run(command);
    const std::shared_ptr<const RowSet> rows = source.result(command);
    QVERIFY(rows->rows.isWindowed());
    QVERIFY2(listing.refresh(&error), qPrintable(error));
    const QStringList windowed = placedRecords(listing);

    QVERIFY(listing.pageCount() >= 4);
    QVERIFY(whole.join('\n').contains(wholeCodes.first()));
    QVERIFY(whole.join('\n').contains(wholeCodes.last()));
    QCOMPARE(windowed, whole);
    // Painting every page read every window (the first came with the run), yet only two
    // windows are held.
    QVERIFY(rows->rows.reads() >= (rows->rows.size() + window - 1) / window - 1);
    // Two windows at most, for example 14 rows with a window of 7.
    QVERIFY2(rows->rows.rowsHeld() <= 2 * window, qPrintable(QString::number(rows->rows.rowsHeld())));
    QCOMPARE(codesOf(*rows), wholeCodes);
}

void TestRowWindows::windowedRowsReadInAnyOrderMatchTheWholeResultAndStayBounded_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("params");
    QTest::newRow("table command") << 1 << QStringLiteral("Materials") << QStringLiteral("Materials ORDER BY Code DESC")
                                   << QVariantList();
    // Environment 11 runs an SQL command with one ? bound to Timber Yard, 32 of the 95 materials.
    QTest::newRow("SQL command with a bound value")
        << 11 << QStringLiteral("Tasks")
        << QStringLiteral("SELECT * FROM Materials WHERE Supplier = ? ORDER BY Material") << QVariantList{"Timber Yard"};
}

void TestRowWindows::windowedRowsReadInAnyOrderMatchTheWholeResultAndStayBounded()
{
    QFETCH(int, source);
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(QVariantList, params);
    DataEnvironment &data = DataEnvironment::get(source);
    data.setCommandText(command, text);
    data.setRowWindow(kAllAtOnce);
    data.run(command, params);
    const std::shared_ptr<const RowSet> whole = data.result(command);
    // With a window of 5 the limit of 10 held rows checked below allows two windows at any time.
    data.setRowWindow(5);
    data.run(command, params);
    const std::shared_ptr<const RowSet> windowed = data.result(command);

    QVERIFY(windowed->rows.isWindowed());
    QCOMPARE(windowed->columns, whole->columns);
    QCOMPARE(windowed->kinds, whole->kinds);
    QCOMPARE(windowed->rows.size(), whole->rows.size());
    QVERIFY(whole->rows.size() > 10);
    // Backwards, then jumping about, as a preview paging to and fro reads them.
    QVector<int> order;
    for (int i = whole->rows.size() - 1; i >= 0; --i)
        order << i;
    // Multiplying by 37 modulo the size visits every index once when the size shares no factor
    // with 37, as for 95 and 32: with 95, i = 1, 2, 3 gives 37, 74, 16.
    for (int i = 0; i < whole->rows.size(); ++i)
        order << (i * 37) % whole->rows.size();
    for (int i : order) {
        QCOMPARE(windowed->rows.at(i).values, whole->rows.at(i).values);
        QVERIFY(windowed->rows.rowsHeld() <= 10);
    }
}

void TestRowWindows::rowsThatCanNoLongerBeReadFailTheExportInsteadOfPrintingBlanks()
{
    DataEnvironment &source = DataEnvironment::get(1);
    source.setCommandText(QStringLiteral("Materials"), QStringLiteral("Materials"));
    // A window of 7 leaves most rows unheld after layout, so export must read them again from the
    // renamed table.
    source.setRowWindow(7);
    source.run(QStringLiteral("Materials"));
    Report &listing = report(QStringLiteral("dataRepMat"));
    QString error;
    QVERIFY2(listing.refresh(&error), qPrintable(error));
    const int pages = listing.pageCount();
    QVERIFY(pages > 1);

    // Another user takes the table away after the listing was laid out.
    m_fixture->db().execute(QStringLiteral("ALTER TABLE Materials RENAME TO Materials_Old"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("listing.pdf"));
    // Export fails, leaves no file at the target path, and keeps the layout of the earlier refresh
    // with its page count.
    QVERIFY(!listing.exportPdf(pdf, &error));
    QVERIFY2(error.contains(QStringLiteral("could not be read")), qPrintable(error));
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(listing.pageCount(), pages);
}

QTEST_MAIN(TestRowWindows)
#include "tst_rowwindows.moc"
