/*
 * Qt Test suite checking that a report, once laid out, keeps printing the rows it was laid out
 * with while another connection changes, deletes or renames its data. Before each test, init fills
 * a temporary database with 700 clients, 800 jobs and 95 materials. After each test, cleanup
 * closes open previews, releases data environments 1 to 11 and drops the fixture, so each test
 * starts from the same rows. Tests lay out a report with refresh or show and capture its page
 * items and codes. They then change the data through a second connection and compare later pages,
 * preview output and PDF text (read back with pdftotext) against that capture. The last test
 * compares a data environment's row set with a direct query, cell by cell.
 */
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ll;

namespace {

// Row counts the listing test checks against: when the source is 8 the laid-out codes must add up
// to kClients, otherwise to kProjects.
constexpr int kClients = 700;
constexpr int kProjects = 800;

// Codes are zero-padded to four digits, so clientCode(31) gives "K0031" and every code matches the
// \bK\d{4}\b or \bP\d{4}\b patterns used on PDF text.
QString clientCode(int i) { return QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0')); }
QString projectCode(int i) { return QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')); }

// Every text, line and box of every page, with where it stands: what the paper shows.
QStringList pagesAsPrinted(const ReportDocument &document)
{
    // A "page N" marker followed by one "band/control x,y wxh text" line per item, so comparing
    // two lists catches any change in band, control, position, size or text.
    QStringList records;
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

// The codes each page prints, top to bottom, as laid out.
QVector<QStringList> codesByPage(const ReportDocument &document, const QString &codeControl)
{
    QVector<QStringList> pages;
    for (int page = 0; page < document.pageCount(); ++page) {
        QStringList codes;
        for (const PageItem &item : document.pageItems(page))
            if (item.control == codeControl && item.band == QLatin1String("Section1"))
                codes << item.text;
        pages << codes;
    }
    return pages;
}

// The codes each page of a PDF shows, in reading order.
QVector<QStringList> pdfCodesByPage(const QString &path, const QRegularExpression &code)
{
    QProcess p;
    // With -layout, pdftotext keeps each page's text in columns, and "-" sends it to standard
    // output. Pages in that output are separated by form feeds.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // If pdftotext is missing or fails, the output is empty and the result has no pages, so a
    // comparison fails instead of hanging past 60 seconds.
    p.waitForFinished(60000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends the last page with a form feed too, so the split leaves a trailing blank
    // piece that would count as an extra page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    QVector<QStringList> result;
    for (const QString &page : pages) {
        QStringList codes;
        for (auto it = code.globalMatch(page); it.hasNext();)
            codes << it.next().captured();
        result << codes;
    }
    return result;
}

// Text boxes of one page that overlap, as "a / b"; empty when none do.
QStringList overlappingTexts(const QVector<PageItem> &items)
{
    QStringList overlaps;
    for (int i = 0; i < items.size(); ++i) {
        // Only text items are compared; lines and boxes may sit under text without counting as
        // overlaps.
        if (items[i].kind != PageItem::Kind::Text)
            continue;
        for (int j = i + 1; j < items.size(); ++j) {
            if (items[j].kind != PageItem::Kind::Text)
                continue;
            const QRectF common = items[i].rect.intersected(items[j].rect);
            // Requiring more than half a unit in both directions ignores boxes that merely touch
            // along an edge.
            if (common.width() > 0.5 && common.height() > 0.5)
                overlaps << items[i].text + QStringLiteral(" / ") + items[j].text;
        }
    }
    return overlaps;
}

void releaseAll()
{
    // Covers every environment number the tests use (1, 2, 8 and 11), so a result run in one test
    // is not reused in the next.
    for (int number = 1; number <= 11; ++number)
        DataEnvironment::release(number);
}

} // namespace

class TestSnapshot final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aListingPrintsTheRowsItWasLaidOutWithWhateverAnotherUserChangesAfterwards_data();
    void aListingPrintsTheRowsItWasLaidOutWithWhateverAnotherUserChangesAfterwards();
    void aSecondUserCanSaveWhileALaidOutReportIsOpenInThePreview();
    void aLaidOutReportStillShowsAndExportsItsRowsAfterTheirTableIsGone();
    void aTableOrSqlCommandHoldsExactlyTheRowsOfItsQuery_data();
    void aTableOrSqlCommandHoldsExactlyTheRowsOfItsQuery();

private:
    // Recreated in init and reset in cleanup, so each test gets its own database file.
    std::unique_ptr<test::TempDatabase> m_fixture;
};

void TestSnapshot::initTestCase()
{
    // A fixed default locale keeps number and date text, and therefore text widths and layouts,
    // the same on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
}

void TestSnapshot::init()
{
    releaseAll();
    m_fixture = std::make_unique<test::TempDatabase>();
    Database &db = m_fixture->db();
    // All fixture rows go in under one transaction and become visible together at commit.
    Transaction fill(db);
    for (int i = 1; i <= kClients; ++i)
        db.execute(QStringLiteral("INSERT INTO Client (Code, Client) VALUES (?, ?)"),
                   {clientCode(i), QStringLiteral("Client number %1").arg(i)});
    for (int i = 1; i <= kProjects; ++i) {
        // Some descriptions take two or three lines of their column.
        const QString description = i % 7 == 3
            ? QStringLiteral("Project %1: repairs to the northern breakwater, the boat ramp and the lighting").arg(i)
            : QStringLiteral("Project %1").arg(i);
        // Quoted hours cycle through 0 to 20 in steps of 2.5, cost is 12.5 per job number, and
        // every even job is complete.
        db.execute(QStringLiteral("INSERT INTO Job (Job_Num, Job_Code, Job_Desc, Job_Lead, Client, Start_Date, "
                                  "Quoted_Hours, Hours_Cost, Job_Complete) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {i, projectCode(i), description, QStringLiteral("Ann Lee"), QStringLiteral("Harbour Council"),
                    QDate(2004, 3, 5).addDays(i), 2.5 * (i % 9), 12.5 * i, i % 2 == 0});
    }
    const char *const suppliers[] = {"Timber Yard", "Paint Direct", "Plumbing World"};
    for (int i = 0; i < 95; ++i) {
        db.execute(QStringLiteral("INSERT INTO Materials (Code, Material, Unit_Purchase_Price, Pcent, "
                                  "Unit_Sale_Price, Supplier, Location) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Material %1").arg(i),
                    1.25 + i, 25.0, i % 10 == 0 ? QVariant() : QVariant((1.25 + i) * 1.25),
                    QString::fromLatin1(suppliers[i % 3]), QStringLiteral("Bay %1").arg(i % 7)});
    }
    fill.commit();
}

void TestSnapshot::cleanup()
{
    // Previews are closed and pending events processed first, so their closing runs while the data
    // environments and database still exist.
    for (const QString &name : reportNames())
        if (ReportPreview *preview = report(name).preview())
            preview->close();
    QCoreApplication::processEvents();
    releaseAll();
    m_fixture.reset();
}

void TestSnapshot::aListingPrintsTheRowsItWasLaidOutWithWhateverAnotherUserChangesAfterwards_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("codeColumn");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QVariantList>("changeParams");
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QString>("removed");

    // Rows early in the listing go, so that every later row would move up one place; a
    // row far down changes, so that it would need more room than it was given.
    QTest::newRow("clients: one renamed, one deleted")
        << "dataRepClients" << 8 << "Clients" << "Code"
        << "UPDATE Client SET Client = ? WHERE Code = ?"
        << QVariantList{QStringLiteral("Renamed by another user"), clientCode(600)}
        << "DELETE FROM Client WHERE Code = ?" << clientCode(31);
    QTest::newRow("projects: a description lengthened, one deleted")
        << "DataRepProList" << 2 << "Job" << "Job_Code"
        << "UPDATE Job SET Job_Desc = ? WHERE Job_Code = ?"
        << QVariantList{QStringLiteral("Lengthened by another user: ").repeated(12), projectCode(701)}
        << "DELETE FROM Job WHERE Job_Code = ?" << projectCode(31);
}

void TestSnapshot::aListingPrintsTheRowsItWasLaidOutWithWhateverAnotherUserChangesAfterwards()
{
    QFETCH(QString, name);
    QFETCH(int, source);
    QFETCH(QString, command);
    QFETCH(QString, codeColumn);
    QFETCH(QString, change);
    QFETCH(QVariantList, changeParams);
    QFETCH(QString, remove);
    QFETCH(QString, removed);

    DataEnvironment &data = DataEnvironment::get(source);
    // Closing any earlier result makes run query this test's fixture afresh.
    data.closeResult(command);
    data.run(command);
    Report &listing = report(name);
    listing.setOrientation(listing.document().layout().orientation);
    // A fixed print date keeps any printed date identical between the layout and the later export.
    listing.document().setPrintDate(QDate(2026, 12, 16));
    QString error;
    QVERIFY2(listing.refresh(&error), qPrintable(error));
    const QStringList laidOut = pagesAsPrinted(listing.document());
    const QVector<QStringList> laidOutCodes = codesByPage(listing.document(), codeColumn);
    const int pages = listing.pageCount();
    // More than eight pages, so the deleted and changed rows land on pages other than the first.
    QVERIFY(pages > 8);
    int rows = 0;
    for (const QStringList &codes : laidOutCodes)
        rows += int(codes.size());
    // Each row laid out appears exactly once across all pages.
    QCOMPARE(rows, source == 8 ? kClients : kProjects);

    // A second connection stands for another user; each statement must touch exactly one row.
    const std::shared_ptr<Database> other = m_fixture->openAnother();
    QCOMPARE(other->execute(change, changeParams), 1);
    QCOMPARE(other->execute(remove, {removed}), 1);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("listing.pdf"));
    // The export runs after the changes, so it only matches the capture if it reuses the rows and
    // layout made before them.
    QVERIFY2(listing.exportPdf(pdf, &error), qPrintable(error));

    // Every row laid out prints once, on the page and in the place it was given, the row
    // deleted since among them.
    QCOMPARE(listing.pageCount(), pages);
    QCOMPARE(pagesAsPrinted(listing.document()), laidOut);
    const QRegularExpression code(source == 8 ? QStringLiteral("\\bK\\d{4}\\b") : QStringLiteral("\\bP\\d{4}\\b"));
    // The PDF must show, page by page, the same codes in the same order as the layout.
    QCOMPARE(pdfCodesByPage(pdf, code), laidOutCodes);
    // The deleted row's code is still among the printed items.
    QVERIFY(laidOut.join('\n').contains(removed));
    for (int page = 0; page < pages; ++page) {
        const QStringList overlaps = overlappingTexts(listing.document().pageItems(page));
        QVERIFY2(overlaps.isEmpty(), qPrintable(QStringLiteral("page %1: ").arg(page + 1) + overlaps.join("; ")));
    }
}

void TestSnapshot::aSecondUserCanSaveWhileALaidOutReportIsOpenInThePreview()
{
    test::FakeDialogService dialogs;
    // The Clients command of environment 8 is pointed at the Client table before the report is
    // shown.
    DataEnvironment::get(8).setCommandText(QStringLiteral("Clients"), QStringLiteral("Client"));
    Report &listing = report(QStringLiteral("dataRepClients"));
    listing.show(nullptr);
    // FakeDialogService records any message box; an error while showing would appear here.
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastMessage().text));
    ReportPreview *preview = listing.preview();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    // Resetting the paint record and jumping to the last page makes QTRY_COMPARE wait until every
    // page up to the last has been painted before the codes are captured.
    listing.document().resetPagesPainted();
    preview->lastPage();
    QTRY_COMPARE(listing.document().highestPagePainted(), listing.pageCount() - 1);
    const QVector<QStringList> shown = codesByPage(listing.document(), QStringLiteral("Code"));

    // A writer that waits only briefly for a lock: a read left open would make it fail.
    OpenOptions brief;
    // A 200 ms busy timeout makes the write fail quickly if the preview still holds a read lock.
    brief.busyTimeoutMs = 200;
    const std::shared_ptr<Database> other =
        Database::open(m_fixture->path(), settings::databasePassword(), nullptr, nullptr, brief);
    QVERIFY(other);
    // A DbError from the writer becomes a test failure carrying the database's message.
    try {
        Transaction save(*other);
        other->execute(QStringLiteral("INSERT INTO Client (Code, Client) VALUES (?, ?)"),
                       {QStringLiteral("K9999"), QStringLiteral("Saved while the preview is open")});
        other->execute(QStringLiteral("DELETE FROM Client WHERE Code = ?"), {clientCode(1)});
        save.commit();
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.message()));
    }
    // The fixture's own connection confirms the insert was committed.
    QCOMPARE(m_fixture->scalar(QStringLiteral("SELECT COUNT(*) AS N FROM Client WHERE Code = 'K9999'")), qint64(1));

    // Paging through again must show exactly the captured codes, without K9999 and still with
    // K0001.
    preview->firstPage();
    preview->lastPage();
    QCOMPARE(codesByPage(listing.document(), QStringLiteral("Code")), shown);
    QVERIFY(dialogs.messages.isEmpty());
}

void TestSnapshot::aLaidOutReportStillShowsAndExportsItsRowsAfterTheirTableIsGone()
{
    test::FakeDialogService dialogs;
    DataEnvironment::get(8).setCommandText(QStringLiteral("Clients"), QStringLiteral("Client"));
    Report &listing = report(QStringLiteral("dataRepClients"));
    listing.show(nullptr);
    ReportPreview *preview = listing.preview();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));

    // After the rename, any fresh query of Client fails, so the pages can only come from rows
    // already held.
    m_fixture->openAnother()->execute(QStringLiteral("ALTER TABLE Client RENAME TO Client_Old"));

    listing.document().resetPagesPainted();
    preview->lastPage();
    QTRY_COMPARE(listing.document().highestPagePainted(), listing.pageCount() - 1);
    const QStringList lastPage = codesByPage(listing.document(), QStringLiteral("Code")).constLast();
    QVERIFY(!lastPage.isEmpty());
    // The last page must end with the last client, K0700.
    QCOMPARE(lastPage.last(), clientCode(kClients));

    QTemporaryDir dir;
    // The queued answer is returned by the fake save-file dialog that exportPdf opens.
    dialogs.saveFileAnswers << dir.filePath(QStringLiteral("clients.pdf"));
    preview->exportPdf();
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastMessage().text));
    QStringList all;
    for (const QStringList &codes : pdfCodesByPage(dir.filePath(QStringLiteral("clients.pdf")),
                                                   QRegularExpression(QStringLiteral("\\bK\\d{4}\\b"))))
        all += codes;
    // The exported PDF holds all 700 client codes, ending with K0700.
    QCOMPARE(all.size(), kClients);
    QCOMPARE(all.last(), clientCode(kClients));
}

void TestSnapshot::aTableOrSqlCommandHoldsExactlyTheRowsOfItsQuery_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("query");
    // Each row pairs a command text with the plain query it must equal, run with the same bound
    // values.
    QTest::newRow("table command with its own order")
        << 1 << "Materials" << "Materials ORDER BY Code DESC" << QVariantList()
        << "SELECT * FROM Materials ORDER BY Code DESC";
    QTest::newRow("SQL command with a bound value")
        << 11 << "Tasks" << "SELECT * FROM Materials WHERE Supplier = ? ORDER BY Material"
        << QVariantList{QStringLiteral("Timber Yard")}
        << "SELECT * FROM Materials WHERE Supplier = ? ORDER BY Material";
    QTest::newRow("projects with dates, yes/no and amounts")
        << 2 << "Job" << "Job WHERE Job_Complete = True" << QVariantList()
        << "SELECT * FROM Job WHERE Job_Complete = True";
}

void TestSnapshot::aTableOrSqlCommandHoldsExactlyTheRowsOfItsQuery()
{
    QFETCH(int, source);
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(QVariantList, params);
    QFETCH(QString, query);
    DataEnvironment &data = DataEnvironment::get(source);
    // Closing first means setCommandText and run start from no cached result.
    data.closeResult(command);
    data.setCommandText(command, text);
    data.run(command, params);
    const std::shared_ptr<const RowSet> rows = data.result(command);
    const ResultSet expected = m_fixture->db().query(query, params);

    // More than ten rows, so the cell comparison checks real data rather than an empty result.
    QVERIFY(expected.rows.size() > 10);
    QCOMPARE(rows->rows.size(), int(expected.rows.size()));
    QCOMPARE(rows->columns.size(), int(expected.columns.size()));
    for (int c = 0; c < expected.columns.size(); ++c) {
        QCOMPARE(rows->columns.at(c), expected.columns.at(c).name);
        // Column names and kinds must match in the same order.
        QCOMPARE(rows->kinds.at(c), expected.columns.at(c).kind);
    }
    for (int r = 0; r < expected.rows.size(); ++r)
        for (int c = 0; c < expected.columns.size(); ++c)
            QCOMPARE(rows->value(r, expected.columns.at(c).name), expected.rows.at(r).at(c));
}

// QTEST_MAIN supplies main and the application object that the preview windows need.
QTEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
