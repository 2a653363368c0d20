/*
 * Tests the work log reports grouped by employee and by client, from the three string parameters
 * logReportParameters builds to the pages of an exported PDF. initTestCase fills one database
 * shared by every test: 41 March entries for Ann at Acme, two for Bob at Birch Ltd with three
 * materials on the first, and one 2001 entry for Cy at Cedar Co. exportLogReport runs
 * Job_Log_Grouping on data environment 6 or 7 with those parameters, refreshes the matching
 * report, exports it and returns pdftotext's layout text page by page, which the tests match with
 * regular expressions. cleanup releases environments 1 to 11 and restores the Australian default
 * locale that the parameter test changes.
 */
#include "reports/ReportModule.h"

#include "data/Database.h"
#include "data/Money.h"
#include "data/Settings.h"
#include "data/Value.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "support/data/Fixture.h"

#include <QLocale>
#include <QPageLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace ll;
using reportmodule::LogReport;

namespace {

// One log line to insert; the names are UTF-8 C strings so rows can be written as brace lists.
struct Entry {
    const char *employee;
    const char *client;
    QDate date;
    double hours;
};

qint64 addEntry(Database &db, const Entry &e, const QString &note)
{
    // Every entry goes to Job_ID 1, project Office fit-out, task Wiring; Est_JobCost is the hours
    // times 40 as Money units, so 3.5 hours stores the units of 140.
    db.execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                              "Est_JobCost, Notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {1, QStringLiteral("Office fit-out"), QString::fromUtf8(e.client), QString::fromUtf8(e.employee),
                QStringLiteral("Wiring"), e.date, e.hours, Money::fromDouble(e.hours * 40)->units(), note});
    // The highest Task_ID is the entry just added, which addUsed needs to hang materials on it.
    return db.query(QStringLiteral("SELECT MAX(Task_ID) AS Newest FROM Job_Log")).rows.first().first().toLongLong();
}

void addUsed(Database &db, qint64 entry, const QString &code, const QString &desc, double number)
{
    // SubCost is Number times the UnitCost units, so each material's cost agrees with its count.
    db.execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, "
                              "UnitCost, SubCost, DateUsed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {1, entry, code, desc, number, qint64(10000), qint64(number * 10000), QDate(2004, 3, 5)});
}

// The text of every page of a PDF, as pdftotext lays it out.
QStringList pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so splitting leaves an empty last piece, dropped
    // below; a run that fails or takes over 60 seconds gives no pages.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

int count(const QString &text, const QString &what)
{
    return int(text.count(what));
}

} // namespace

class TestWorkLogReports final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void parametersFollowTheNameAndTheDateRange_data();
    void parametersFollowTheNameAndTheDateRange();

    void employeeReportStartsEveryEmployeeOnANewPageAndLeavesOutThoseWithoutEntries();
    void materialsUsedPrintOneLineEachUnderTheirEntry();
    void eachGroupTotalsTheHoursOfItsOwnLines_data();
    void eachGroupTotalsTheHoursOfItsOwnLines();
    void clientGroupsFollowOneAnotherOnTheSamePage();

private:
    // Runs the report as the report module does and exports it; the pages as printed.
    QStringList exportLogReport(LogReport which, const QString &name, bool range, QDate from, QDate to);

    std::unique_ptr<test::TempDatabase> m_fixture;
    QTemporaryDir m_out;
    // Ann's hours are summed as they are inserted; every value is a multiple of 0.25, exact in a
    // double, so the printed total can be compared directly.
    double m_annHours = 0;
};

void TestWorkLogReports::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    m_fixture = std::make_unique<test::TempDatabase>();
    Database &db = m_fixture->db();
    Transaction fill(db);
    // Ann works every day of March 2004: more lines than one page holds.
    for (int day = 1; day <= 31; ++day) {
        // The second pass runs only on days divisible by 3, days 3 to 30, so Ann has 31 + 10 = 41
        // entries. Day 3 gives 0.25 * (1 + 21 % 13) = 2.25 and 0.25 * (1 + 22 % 13) = 2.5 hours.
        for (int k = 0; k < 2 && (k == 0 || day % 3 == 0); ++k) {
            const double hours = 0.25 * (1 + (day * 7 + k) % 13);
            m_annHours += hours;
            addEntry(db, {"Ann", "Acme", QDate(2004, 3, day), hours}, QStringLiteral("Ann note %1").arg(day));
        }
    }
    // Bob's first entry carries three materials and his second none, 3.5 + 1.25 = 4.75 hours in
    // all.
    const qint64 withMaterials = addEntry(db, {"Bob", "Birch Ltd", QDate(2004, 3, 10), 3.5}, QStringLiteral("Fitted"));
    addUsed(db, withMaterials, QStringLiteral("CB1"), QStringLiteral("Cable tray"), 2);
    addUsed(db, withMaterials, QStringLiteral("CN2"), QStringLiteral("Conduit"), 12);
    addUsed(db, withMaterials, QStringLiteral("SW3"), QStringLiteral("Switch plate"), 1);
    addEntry(db, {"Bob", "Birch Ltd", QDate(2004, 3, 12), 1.25}, QStringLiteral("Checked"));
    // Outside March: no group in a March report.
    addEntry(db, {"Cy", "Cedar Co", QDate(2001, 6, 1), 6}, QStringLiteral("Old job"));
    // All rows are committed together before any test reads them.
    fill.commit();
}

void TestWorkLogReports::cleanup()
{
    for (int number = 1; number <= 11; ++number)
        DataEnvironment::release(number);
    // The parameter test sets other default locales; the other tests expect the Australian one
    // back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
}

void TestWorkLogReports::parametersFollowTheNameAndTheDateRange_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("byEmployee");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("range");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("expected");

    const QDate march10(2004, 3, 10);
    const QDate march20(2004, 3, 20);
    // Each row is made once under a month-first and once under a day-first locale; row names carry
    // the locale so they stay unique.
    for (const QString locale : {QStringLiteral("en_US"), QStringLiteral("en_GB")}) {
        const bool us = locale == QLatin1String("en_US");
        const auto row = [&locale](const char *what) -> QTestData & {
            return QTest::newRow(qPrintable(locale + QLatin1Char(' ') + QLatin1String(what)));
        };
        // Without a range the bounds are fixed text with spaces around the slashes, the same in
        // both locales; the upper year is 2070 for one named employee and 2060 otherwise, for
        // every employee or any client row.
        row("every employee, no range") << locale << true << "<All Employees>" << false << march10 << march20
                                        << QStringList{"%", "1 / 1 / 1970", "1 / 1 / 2060"};
        row("one employee, no range") << locale << true << "Ann" << false << march10 << march20
                                      << QStringList{"Ann", "1 / 1 / 1970", "1 / 1 / 2070"};
        row("every client, no range") << locale << false << "<All Clients>" << false << march10 << march20
                                      << QStringList{"%", "1 / 1 / 1970", "1 / 1 / 2060"};
        row("one client, no range") << locale << false << "Acme" << false << march10 << march20
                                    << QStringList{"Acme", "1 / 1 / 1970", "1 / 1 / 2060"};
        // A range follows the locale's short date: month first without padding for en_US, day
        // first with two-digit day and month for en_GB.
        row("every employee, a range") << locale << true << "<All Employees>" << true << march10 << march20
                                       << (us ? QStringList{"%", "3/10/2004", "3/20/2004"}
                                              : QStringList{"%", "10/03/2004", "20/03/2004"});
        row("one employee, a range") << locale << true << "Ann" << true << march10 << march20
                                     << (us ? QStringList{"Ann", "3/10/2004", "3/20/2004"}
                                            : QStringList{"Ann", "10/03/2004", "20/03/2004"});
        row("every client, a range") << locale << false << "<All Clients>" << true << march10 << march20
                                     << (us ? QStringList{"%", "3/10/2004", "3/20/2004"}
                                            : QStringList{"%", "10/03/2004", "20/03/2004"});
        row("one client, a range") << locale << false << "Acme" << true << march10 << march20
                                   << (us ? QStringList{"Acme", "3/10/2004", "3/20/2004"}
                                          : QStringList{"Acme", "10/03/2004", "20/03/2004"});
        // Only the exact placeholder of its own report means everybody.
        row("the placeholder in other letters") << locale << true << "<all employees>" << false << march10 << march20
                                                << QStringList{"<all employees>", "1 / 1 / 1970", "1 / 1 / 2070"};
        // The employee placeholder given to the client report is an ordinary name and is bound as
        // it stands.
        row("the other report's placeholder") << locale << false << "<All Employees>" << false << march10 << march20
                                              << QStringList{"<All Employees>", "1 / 1 / 1970", "1 / 1 / 2060"};
        row("a range of one day, the leap day")
            << locale << true << "<All Employees>" << true << QDate(2004, 2, 29) << QDate(2004, 2, 29)
            << (us ? QStringList{"%", "2/29/2004", "2/29/2004"} : QStringList{"%", "29/02/2004", "29/02/2004"});
        // Years are written in four digits, so reading the bounds back gives 1925, not a later
        // century.
        row("a range before 1930") << locale << false << "<All Clients>" << true << QDate(1925, 1, 1)
                                   << QDate(1925, 12, 31)
                                   << (us ? QStringList{"%", "1/1/1925", "12/31/1925"}
                                          : QStringList{"%", "01/01/1925", "31/12/1925"});
    }
}

void TestWorkLogReports::parametersFollowTheNameAndTheDateRange()
{
    QFETCH(QString, locale);
    QFETCH(bool, byEmployee);
    QFETCH(QString, name);
    QFETCH(bool, range);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, expected);

    const QLocale l(locale);
    QLocale::setDefault(l);
    const QVariantList params = reportmodule::logReportParameters(
        byEmployee ? LogReport::ByEmployee : LogReport::ByClient, name, range, from, to, l);
    QStringList texts;
    for (const QVariant &p : params) {
        // Dates included, every parameter is a QString.
        QCOMPARE(p.typeId(), int(QMetaType::QString));
        texts << p.toString();
    }
    QCOMPARE(texts, expected);
    // The data source reads the bounds back as the days chosen, both included.
    if (range) {
        QCOMPARE(parseDate(texts.at(1), l), from);
        QCOMPARE(parseDate(texts.at(2), l), to);
    }
}

QStringList TestWorkLogReports::exportLogReport(LogReport which, const QString &name, bool range, QDate from,
                                                QDate to)
{
    const bool byEmployee = which == LogReport::ByEmployee;
    // Environment 6 serves the employee report and 7 the client report; both run the command named
    // Job_Log_Grouping.
    DataEnvironment &source = DataEnvironment::get(byEmployee ? 6 : 7);
    source.run(QStringLiteral("Job_Log_Grouping"), reportmodule::logReportParameters(which, name, range, from, to));
    Report &r = report(byEmployee ? QStringLiteral("dataRepEmpProj") : QStringLiteral("dataRepClntProj"));
    r.setOrientation(QPageLayout::Landscape);
    QString error;
    const QString pdf = m_out.filePath(r.name() + QStringLiteral(".pdf"));
    // On failure the error is only logged and an empty list returned, so each caller's page checks
    // fail.
    if (!r.refresh(&error) || !r.exportPdf(pdf, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    const QStringList pages = pdfPages(pdf);
    // A mismatch between PDF pages and the report's own count is only logged; callers check the
    // count they need.
    if (pages.size() != r.pageCount())
        qWarning("the PDF has %d pages, the report %d", int(pages.size()), r.pageCount());
    return pages;
}

void TestWorkLogReports::employeeReportStartsEveryEmployeeOnANewPageAndLeavesOutThoseWithoutEntries()
{
    const QStringList pages = exportLogReport(LogReport::ByEmployee, QStringLiteral("<All Employees>"), true,
                                              QDate(2004, 3, 1), QDate(2004, 3, 31));
    // Ann's 41 lines take two pages; Bob starts the third at its top.
    QCOMPARE(pages.size(), 3);
    // The first word on the line after the report heading is the group at the top of that page.
    const QRegularExpression firstGroupLine(QStringLiteral("LEDGERLINE BY EMPLOYEE\\s*\\n\\s*(\\w+)"));
    const auto employeeAtTop = [&](const QString &page) { return firstGroupLine.match(page).captured(1); };
    QCOMPARE(employeeAtTop(pages.at(0)), QStringLiteral("Ann"));
    QCOMPARE(employeeAtTop(pages.at(2)), QStringLiteral("Bob"));
    QVERIFY(!pages.at(1).contains(QLatin1String("Bob")));
    // Page two ends Ann's group, so it holds her one total and nothing of Bob.
    QCOMPARE(pages.at(1).count(QRegularExpression(QStringLiteral("Total\\s+Hours:"))), 1);
    // Cy logged nothing in March: no group, no page, no total.
    for (const QString &page : pages)
        QVERIFY(!page.contains(QLatin1String("Cy")));
    QVERIFY(pages.at(0).contains(QLatin1String("Page 1 of 3")));
    QVERIFY(pages.at(2).contains(QLatin1String("Page 3 of 3")));
}

void TestWorkLogReports::materialsUsedPrintOneLineEachUnderTheirEntry()
{
    // One name and no range: Bob's two entries, whatever their dates, fit on one page.
    const QStringList pages = exportLogReport(LogReport::ByEmployee, QStringLiteral("Bob"), false, {}, {});
    QCOMPARE(pages.size(), 1);
    QStringList lines = pages.at(0).split(QLatin1Char('\n'));
    // Blank lines are dropped so that line distances count printed lines only.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString &l) { return l.trimmed().isEmpty(); }),
                lines.end());
    const auto lineOf = [&lines](const QString &text) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).contains(text))
                return i;
        return -1;
    };
    const int fitted = lineOf(QStringLiteral("Fitted"));
    const int checked = lineOf(QStringLiteral("Checked"));
    // Four lines apart: the three material lines of Fitted sit between the two entries.
    QVERIFY(fitted >= 0 && checked == fitted + 4);
    // The entry with three materials: three lines, each code, number, "X" and description.
    const QRegularExpression used(QStringLiteral("Material Used:\\s+(\\S+)\\s+(\\d+)\\s+X\\s+(.+?)\\s*$"));
    QStringList printed;
    for (int i = fitted + 1; i < checked; ++i) {
        const QRegularExpressionMatch m = used.match(lines.at(i));
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(i)));
        printed << QStringLiteral("%1 %2 %3").arg(m.captured(1), m.captured(2), m.captured(3));
    }
    QCOMPARE(printed, (QStringList{"CB1 2 Cable tray", "CN2 12 Conduit", "SW3 1 Switch plate"}));
    // The entry without materials: none; the total follows it.
    QCOMPARE(count(pages.at(0), QStringLiteral("Material Used:")), 3);
    QVERIFY(lines.value(checked + 1).contains(QLatin1String("Hours:")));
}

void TestWorkLogReports::eachGroupTotalsTheHoursOfItsOwnLines_data()
{
    QTest::addColumn<bool>("byEmployee");
    QTest::newRow("by employee") << true;
    QTest::newRow("by client") << false;
}

void TestWorkLogReports::eachGroupTotalsTheHoursOfItsOwnLines()
{
    QFETCH(bool, byEmployee);
    const LogReport which = byEmployee ? LogReport::ByEmployee : LogReport::ByClient;
    // allNamesText gives the report's own placeholder, so both runs cover every name in March.
    const QStringList pages = exportLogReport(which, reportmodule::allNamesText(which), true, QDate(2004, 3, 1),
                                              QDate(2004, 3, 31));
    QVERIFY(!pages.isEmpty());
    // Every entry line carries its date and a note; the hours stand right before the note.
    const QRegularExpression entry(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s+(Ann note \\d+|Fitted|Checked)\\s*$"));
    const QRegularExpression total(QStringLiteral("Total\\s+Hours:\\s+(\\d+(?:\\.\\d+)?)"));
    QList<double> totals;
    QList<double> sums;
    double running = 0;
    int lines = 0;
    // The running sum carries across page breaks and resets at each total, so each total is set
    // against the lines since the one before, even when a group spans pages.
    for (const QString &page : pages) {
        for (const QString &line : page.split(QLatin1Char('\n'))) {
            if (const QRegularExpressionMatch m = entry.match(line); m.hasMatch()) {
                running += m.captured(1).toDouble();
                ++lines;
            } else if (const QRegularExpressionMatch t = total.match(line); t.hasMatch()) {
                totals << t.captured(1).toDouble();
                sums << running;
                running = 0;
            }
        }
    }
    // 41 lines for Ann and 2 for Bob; Cy's 2001 entry falls outside the range.
    QCOMPARE(lines, 43);
    // Two groups either way, since Ann logs only for Acme and Bob only for Birch Ltd; the first
    // total is therefore m_annHours.
    QCOMPARE(totals.size(), 2);
    QCOMPARE(totals, sums);
    QCOMPARE(totals.at(0), m_annHours);
    QCOMPARE(totals.at(1), 4.75);
}

void TestWorkLogReports::clientGroupsFollowOneAnotherOnTheSamePage()
{
    // Acme's lines fill the first page and run onto the second, where the next client
    // follows right under Acme's total.
    const QStringList pages = exportLogReport(LogReport::ByClient, QStringLiteral("<All Clients>"), false, {}, {});
    QVERIFY(pages.size() >= 2);
    const QString second = pages.at(1);
    // Page one holds no Birch Ltd, so the first total on page two closes Acme's group.
    const int acmeTotal = int(second.indexOf(QRegularExpression(QStringLiteral("Total\\s+Hours:"))));
    const int birch = int(second.indexOf(QLatin1String("Birch Ltd")));
    QVERIFY(acmeTotal >= 0);
    QVERIFY(birch > acmeTotal);
    QVERIFY(!pages.at(0).contains(QLatin1String("Birch Ltd")));
    // Without a date range every client's entries are there, Cedar's of 2001 too.
    QVERIFY(pages.join(QString()).indexOf(QLatin1String("Cedar Co")) > pages.join(QString()).indexOf(QLatin1String("Birch Ltd")));
    QVERIFY(pages.join(QString()).contains(QLatin1String("Old job")));
}

QTEST_MAIN(TestWorkLogReports)
#include "tst_worklogreports.moc"
