/*
 * Checks the project progress and billing layouts, which both run on data source 5's Job command
 * with four nested levels: project, log entries, a material grouping and the materials used.
 * initTestCase seeds one completed project with two log entries and three materials on one of
 * them, plus one project with nothing logged. laidOut runs the command for a project, copies the
 * catalogue layout into a new document, fills in summary labels, lays the document out and exports
 * it to PDF. The tests then read the PDF text back and, for the empty project, the summary band's
 * page items.
 */
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportLayouts.h"

#include "data/Database.h"
#include "support/data/Fixture.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ll;

namespace {

// What the paper says, as pdftotext reads it back: page after page, one line per line.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // On a timeout the function returns an empty string, which the tests reject as "pdftotext read
    // nothing".
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int occurrences(const QString &text, const QString &what)
{
    // Counts non-overlapping occurrences, for texts that must appear a set number of times.
    return int(text.count(what));
}

// The texts that fields of these columns print in the summary band, by column.
QStringList printedOf(const ReportDocument &doc, const QStringList &controls)
{
    QStringList texts;
    for (int page = 0; page < doc.pageCount(); ++page)
        for (const PageItem &item : doc.pageItems(page))
            if (controls.contains(item.control) && item.band == QLatin1String("Section5"))
                texts << item.control + QLatin1Char('=') + item.text;
    return texts;
}

} // namespace

class tst_LayoutsProgress final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_db;
    QTemporaryDir m_out;
    qint64 m_worked = 0; // a completed project with two entries, three materials used
    qint64 m_idle = 0;   // a project nothing has been logged for

    QString outputFolder() const
    {
        // When LL_KEEP_REPORTS is set, PDFs go to that folder and outlive the run; the tests read
        // them back through this same method, so both sides agree on the folder.
        const QString kept = qEnvironmentVariable("LL_KEEP_REPORTS");
        return kept.isEmpty() ? m_out.path() : kept;
    }

    // The report laid out from the progress command as the progress window runs it, with
    // the captions it fills in, exported to PDF.
    std::unique_ptr<ReportDocument> laidOut(const QString &name, qint64 job, const QString &file,
                                            const QMap<QString, QString> &filled)
    {
        DataEnvironment &source = DataEnvironment::get(5);
        // The project number is passed to the command as text.
        source.run(QStringLiteral("Job"), {QString::number(job)});
        // A new document built from the catalogue report's layout, so the captions filled in here
        // stay off the document the catalogue hands out.
        auto doc = std::make_unique<ReportDocument>(report(name).document().layout());
        for (auto it = filled.cbegin(); it != filled.cend(); ++it)
            if (!doc->setLabelCaption(QStringLiteral("Section5"), it.key(), it.value()))
                qWarning("no label %s", qPrintable(it.key()));
        doc->setPrintDate(QDate(2026, 9, 30));
        // Lays out straight from the source's Job result.
        doc->layOut(source.result(QStringLiteral("Job")));
        QString error;
        if (!doc->exportPdf(QDir(outputFolder()).filePath(file), &error))
            qWarning("%s", qPrintable(error));
        return doc;
    }

private slots:
    void initTestCase()
    {
        // Australian English prints dates day first and amounts with a dollar sign and comma
        // thousands, as the expected texts are written.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
        m_db = std::make_unique<test::TempDatabase>();
        Database &db = m_db->db();
        // Inserts a project with fixed estimates: 12.5 hours, labour 1,000, materials 234.50 and
        // quoted 1,234.50. Completion is stored as -1 when done and 0 otherwise. The lambda
        // returns the highest Job_ID as the new project's id.
        const auto project = [&db, this](const QString &code, const QString &name, bool complete) {
            db.execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Job_Lead, Client, Start_Date, "
                                      "Exp_Finish_Date, Quoted_Hours, Hours_Cost, Materials_Total, Quoted_Amount, "
                                      "Job_Complete) VALUES (?, ?, 'Ann Lee', 'Harbour Board', ?, ?, 12.5, 1000.0, "
                                      "234.5, 1234.5, ?)"),
                       {code, name, QDate(2004, 3, 5), QDate(2004, 6, 30), complete ? -1 : 0});
            return m_db->scalar(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job"));
        };
        m_worked = project(QStringLiteral("HW-01"), QStringLiteral("Harbour wall repairs"), true);
        m_idle = project(QStringLiteral("BR-02"), QStringLiteral("Boat ramp"), false);

        // Adds one log entry against the worked project and returns its Task_ID, which the used
        // lambda takes to tie materials to that entry.
        const auto entry = [&db, this](const QDate &date, const QString &employee, const QString &task, double hours,
                                       double cost, const QString &notes) {
            db.execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                                      "Est_JobCost, Notes) VALUES (?, 'Harbour wall repairs', 'Harbour Board', ?, ?, ?, ?, "
                                      "?, ?)"),
                       {m_worked, employee, task, date, hours, cost, notes});
            return m_db->scalar(QStringLiteral("SELECT MAX (Task_ID) AS M FROM Job_Log"));
        };
        // Adds a material used on an entry; the unit cost is derived from the total, e.g. 480 over
        // 40 bags gives 12.
        const auto used = [&db, this](qint64 entryId, const QString &description, double number, double cost) {
            db.execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, "
                                      "UnitCost, SubCost, DateUsed) VALUES (?, ?, 'M', ?, ?, ?, ?, ?)"),
                       {m_worked, entryId, description, number, cost / number, cost, QDate(2004, 3, 9)});
        };
        // Entered out of date order: the report lists them by date.
        const qint64 pour = entry(QDate(2004, 3, 9), QStringLiteral("Bob Ray"), QStringLiteral("Pour footing"), 7.5,
                                  800.125, QStringLiteral("Wet weather"));
        const qint64 survey = entry(QDate(2004, 3, 8), QStringLiteral("Ann Lee"), QStringLiteral("Survey"), 1, 10.5,
                                    QStringLiteral("Pegs out"));
        Q_UNUSED(survey);
        // The pour's materials total 480 + 1,234.50 + 12 = 1,726.50, the actual materials cost
        // both summaries print.
        used(pour, QStringLiteral("Concrete bags"), 40, 480);
        used(pour, QStringLiteral("Reinforcing mesh"), 3, 1234.5);
        used(pour, QStringLiteral("Tie wire"), 1, 12);
    }

    void cleanupTestCase()
    {
        DataEnvironment::release(5);
        m_db.reset();
    }

    void bothReportsAreInTheCatalogueOnTheProgressCommand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("progress") << "dataRepProgress" << "Project Progress";
        QTest::newRow("billing") << "dataRepProInv" << "Project Billing Report";
    }
    void bothReportsAreInTheCatalogueOnTheProgressCommand()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        Report &r = report(name);
        QCOMPARE(r.caption(), caption);
        QCOMPARE(r.dataEnvironment(), 5);
        QCOMPARE(r.command(), QStringLiteral("Job"));
        QCOMPARE(r.orientation(), QPageLayout::Landscape);
        QCOMPARE(r.document().layout().check(), QString());
        // Levels list the row grouping from outermost to innermost.
        QCOMPARE(r.document().layout().levels(), (QStringList{"Job", "JobLog", "JLMat_Grouping", "JLMat"}));
        QVERIFY(reportNames().contains(name));
    }

    void theProgressReportPrintsTheEntriesTheirMaterialsAndTheSummary()
    {
        // The filled captions are the differences, actual less estimate: hours 8.5 − 12.5 = −4,
        // labour 810.63 − 1,000 = −189.37, materials 1,726.50 − 234.50 = 1,492.00, total 2,537.13
        // − 1,234.50 = 1,302.63. Label34 carries the actual total of 810.63 + 1,726.50.
        const auto doc = laidOut(QStringLiteral("dataRepProgress"), m_worked, QStringLiteral("progress.pdf"),
                                 {{"Label28", "-4"},
                                  {"Label31", "-$189.37"},
                                  {"Label35", "$1,492.00"},
                                  {"Label36", "$1,302.63"},
                                  {"Label34", "$2,537.13"}});
        const QString text = pdfText(QDir(outputFolder()).filePath(QStringLiteral("progress.pdf")));
        QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
        for (const char *caption :
             {"PROJECT PROGRESS", "PROJECT DETAILS (As Estimated)", "Project Description:", "Project Code:",
              "Project Leader:", "Client:", "Est Start Date:", "Est Hours:", "Est Finish Date:", "TASKS COMPLETED",
              "Notes or Comments", "Materials Cost", "Labour Cost", "PROGRESS INFORMATION", "STATUS:",
              "PROJECT DATES", "Estimated Costs", "Actual Costs", "Difference", "Cost of Labour:",
              "Cost of Materials:", "Total Cost:", "(Last Logged Task)", "Page 1 of 1"})
            QVERIFY2(text.contains(QLatin1String(caption)), caption);
        // The print date prints in the locale's long date format.
        QVERIFY(text.contains(QLocale().toString(QDate(2026, 9, 30), QLocale::LongFormat)));
        for (const char *value : {"Harbour wall repairs", "HW-01", "Ann Lee", "Harbour Board", "5/3/2004", "30/6/2004",
                                  "12.5", "Pegs out", "Wet weather", "Concrete bags", "Reinforcing mesh"})
            QVERIFY2(text.contains(QLatin1String(value)), value);

        // Entries by date, each with its labour cost; materials under the entry they were used on.
        QVERIFY(text.indexOf(QLatin1String("Survey")) < text.indexOf(QLatin1String("Pour footing")));
        QVERIFY(text.indexOf(QLatin1String("Pour footing")) < text.indexOf(QLatin1String("Concrete bags")));
        // An entry row reads task, hours, notes and labour cost in that order; the pour's 800.125
        // prints rounded to $800.13.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Survey\\s+1\\s+Pegs out\\s+\\$10\\.50"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Pour footing\\s+7\\.5\\s+Wet weather\\s+\\$800\\.13"))));
        // "Materials Used:" prints once for each material line, three times for the pour.
        QCOMPARE(occurrences(text, QStringLiteral("Materials Used:")), 3);
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Materials Used:\\s+3\\s+Reinforcing mesh\\s+\\$1,234\\.50"))));

        // The summary: estimate, actual (the sum of the lines as they print: $800.13 and
        // $10.50, not 810.625), and the caller's differences.
        QVERIFY(text.contains(QStringLiteral("Project COMPLETED")));
        QVERIFY(!text.contains(QStringLiteral("NOT Completed")));
        // Estimate, actual and difference side by side: 12.5 hours estimated and 7.5 + 1 = 8.5
        // logged.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Hours:\\s+12\\.5\\s+8\\.5\\s+-4"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("\\$1,000\\.00\\s+\\$810\\.63\\s+-\\$189\\.37"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("\\$234\\.50\\s+\\$1,726\\.50\\s+\\$1,492\\.00"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("\\$1,234\\.50\\s+\\$2,537\\.13\\s+\\$1,302\\.63"))));
        // The actual start and finish dates are the earliest and latest log entry dates, printed
        // day first.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Start Date:\\s+5/3/2004\\s+8/3/2004"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Finish Date:\\s+30/6/2004\\s+9/3/2004"))));
        // The completion status appears twice on the progress report and once on the billing
        // report.
        QCOMPARE(occurrences(text, QStringLiteral("Project COMPLETED")), 2);
        // Any text containing "Label" would be a summary label still showing its layout caption.
        QVERIFY(!text.contains(QStringLiteral("Label")));
        QCOMPARE(doc->pageCount(), 1);
    }

    void theBillingReportPrintsTheActualFiguresOnly()
    {
        const auto doc = laidOut(QStringLiteral("dataRepProInv"), m_worked, QStringLiteral("billing.pdf"),
                                 {{"Label34", "$2,537.13"}});
        const QString text = pdfText(QDir(outputFolder()).filePath(QStringLiteral("billing.pdf")));
        QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
        for (const char *caption : {"PROJECT BILLING REPORT", "PROJECT DETAILS (As Estimated)", "TASKS COMPLETED",
                                    "PROJECT SUMMARY", "Summary", "Start Date:", "Finish Date:",
                                    "Cost of Labour:", "Cost of Materials:", "Total Cost:", "(Last Logged Task)"})
            QVERIFY2(text.contains(QLatin1String(caption)), caption);
        // The two words may be spread apart by the layout, hence \s+ between them.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Project\\s+Dates"))));
        QVERIFY(!text.contains(QStringLiteral("PROGRESS INFORMATION")));
        QVERIFY(!text.contains(QStringLiteral("Difference")));
        QCOMPARE(occurrences(text, QStringLiteral("Materials Used:")), 3);
        QCOMPARE(occurrences(text, QStringLiteral("Project COMPLETED")), 1);
        // The billing summary prints only the actual figures, the same sums the progress report
        // shows.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Cost of Labour:\\s+\\$810\\.63"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Cost of Materials:\\s+\\$1,726\\.50"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Total Cost:\\s+\\$2,537\\.13"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Hours:\\s+8\\.5"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Start Date:\\s+8/3/2004"))));
    }

    void aProjectWithoutEntriesPrintsItsDetailsAndHeadingsButNoTotals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("progress") << "dataRepProgress";
        QTest::newRow("billing") << "dataRepProInv";
    }
    void aProjectWithoutEntriesPrintsItsDetailsAndHeadingsButNoTotals()
    {
        QFETCH(QString, name);
        const QString file = name + QStringLiteral("-empty.pdf");
        // For a project with no actual costs, each money difference is the estimate negated, e.g.
        // 0 − 1,000 = −1,000.00; the actual total label is $0.00.
        QMap<QString, QString> filled = {{"Label34", "$0.00"}};
        // Only the progress layout carries the difference labels.
        if (name == QLatin1String("dataRepProgress"))
            filled.insert({{"Label28", "-12"}, {"Label31", "-$1,000.00"}, {"Label35", "-$234.50"}, {"Label36", "-$1,234.50"}});
        const auto doc = laidOut(name, m_idle, file, filled);
        const QString text = pdfText(QDir(outputFolder()).filePath(file));
        for (const char *shown : {"Boat ramp", "BR-02", "Harbour Board", "TASKS COMPLETED", "Labour Cost",
                                  "Project NOT Completed", "Total Cost:", "$0.00"})
            QVERIFY2(text.contains(QLatin1String(shown)), shown);
        // Without log entries no material line prints, and the project's 0 in Job_Complete prints
        // as not completed.
        QVERIFY(!text.contains(QStringLiteral("Materials Used:")));
        QVERIFY(!text.contains(QStringLiteral("Project COMPLETED")));
        const QStringList totals =
            printedOf(*doc, {"TotHrs", "TotLab", "TotMat", "DateStarted", "LastDate"}).filter(QRegularExpression("=.+"));
        QCOMPARE(totals, QStringList());
        QCOMPARE(doc->pageCount(), 1);
    }
};

QTEST_MAIN(tst_LayoutsProgress)
#include "tst_layoutsprogress.moc"
