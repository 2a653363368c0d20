#include "reports/frmReport.h"

#include "app/mdiMain.h"
#include "data/Database.h"
#include "data/Money.h"
#include "data/Settings.h"
#include "projects/frmJobProg.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "support/ui/Printouts.h"
#include "ui/WindowKit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using ll::Database;
using ll::Money;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace ll {
// Amounts in a failed comparison, as plain decimals.
char *toString(const Money &amount)
{
    return qstrdup(qPrintable(amount.toPlainText()));
}
} // namespace ll

namespace {

// An amount as the printouts and the window write it: "$1,234.50", "-$69.73".
const QString kAmount = QStringLiteral("-?\\(?\\$[\\d,]+\\.\\d+\\)?");

Money amount(const QString &text)
{
    const std::optional<Money> read = Money::parse(text);
    if (!read)
        qFatal("not an amount: %s", qPrintable(text));
    return *read;
}

// Hours as printed, added exactly as the decimals they are.
Money hours(const QString &text)
{
    return amount(text);
}

Money sum(const QList<Money> &parts)
{
    Money total;
    for (Money part : parts)
        total = *Money::add(total, part);
    return total;
}

qint64 addProject(Database &db, const QString &name, double quotedLabour, double quotedMaterials, double quote)
{
    db.execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Job_Lead, Client, Start_Date, Exp_Finish_Date, "
                              "Quoted_Hours, Hours_Cost, Materials_Total, Quoted_Amount, Job_Complete) "
                              "VALUES (?, ?, 'Ann Lee', 'Harbour Board', ?, ?, 10, ?, ?, ?, 0)"),
               {name.left(2).toUpper(), name, QDate(2004, 3, 1), QDate(2004, 6, 30), quotedLabour, quotedMaterials,
                quote});
    const qint64 id = db.query(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job")).rows.first().first().toLongLong();
    db.execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID WHERE Job_ID = ?"), {id});
    return id;
}

qint64 addEntry(Database &db, qint64 job, const QDate &date, const QString &task, double hours, double cost,
                const QString &note)
{
    db.execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, Est_JobCost, "
                              "Notes) VALUES (?, 'Project', 'Harbour Board', 'Ann', ?, ?, ?, ?, ?)"),
               {job, task, date, hours, cost, note});
    return db.query(QStringLiteral("SELECT MAX (Task_ID) AS M FROM Job_Log")).rows.first().first().toLongLong();
}

void addUsed(Database &db, qint64 job, qint64 entry, const QString &description, double cost)
{
    db.execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, UnitCost, "
                              "SubCost, DateUsed) VALUES (?, ?, 'M', ?, 1, ?, ?, ?)"),
               {job, entry, description, cost, cost, QDate(2004, 3, 9)});
}

// Every line of the PDF as pdftotext lays it out.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The captures of every match of `pattern` in `text`, one list per match.
QList<QStringList> allMatches(const QString &text, const QString &pattern)
{
    QList<QStringList> found;
    auto it = QRegularExpression(pattern, QRegularExpression::MultilineOption).globalMatch(text);
    while (it.hasNext())
        found << it.next().capturedTexts().mid(1);
    return found;
}

// The captures of the one match of `pattern`; empty when there is none.
QStringList oneMatch(const QString &text, const QString &pattern)
{
    const QList<QStringList> found = allMatches(text, pattern);
    return found.size() == 1 ? found.first() : QStringList();
}

// A label's text as a printout's page shows it.
QString printedLabel(const ll::Report &report, const QString &label)
{
    for (int page = 0; page < report.pageCount(); ++page)
        for (const ll::PageItem &item : report.document().pageItems(page))
            if (item.control == label)
                return item.text;
    return {};
}

} // namespace

class tst_Printouts final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeDialogService> m_dialogs;
    QTemporaryDir m_out;

    // Runs a project report from the report module as a user does: the option, the project
    // by its name, the run button. Returns the module.
    ll::frmReport *printFromModule(const QString &option, const QString &project, const QString &run)
    {
        auto *module = ll::WindowRegistry::instance().open<ll::frmReport>();
        if (!module)
            return nullptr;
        ll::test::child<QRadioButton>(module, option)->click();
        QComboBox *projects = ll::test::child<QComboBox>(module, QStringLiteral("dbcJLJob"));
        projects->setCurrentIndex(projects->findText(project));
        if (projects->currentText() == project)
            ll::test::press(ll::test::child<QPushButton>(module, run));
        return module;
    }

    QString jobDescPrinted(const QString &report)
    {
        const auto rows = ll::report(report).document().rows();
        return rows && rows->rows.size() == 1 ? rows->value(0, QStringLiteral("Job_Desc")).toString() : QString();
    }

    // The file in use and `second` each hold a project under the same number: the harbour
    // wall here, the bridge deck there, with one entry of $5.00 and $7.00. The number.
    qint64 oneNumberInTwoFiles(TempDatabase &second)
    {
        const qint64 harbour = addProject(m_db->db(), QStringLiteral("Harbour wall"), 100, 50, 150);
        addEntry(m_db->db(), harbour, QDate(2004, 3, 8), QStringLiteral("Survey"), 1, 5, "note1");
        const qint64 bridge = addProject(second.db(), QStringLiteral("Bridge deck"), 100, 50, 150);
        addEntry(second.db(), bridge, QDate(2004, 3, 8), QStringLiteral("Survey"), 1, 7, "note1");
        return bridge == harbour ? harbour : -1;
    }

    void openDatabase(ll::mdiMain &main, const QString &path)
    {
        m_dialogs->openFileAnswers << path;
        main.mnuFileOp->trigger();
        QCOMPARE(ll::settings::databaseLocation(), path);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(m_out.isValid());
    }

    void init()
    {
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
    }

    void cleanup()
    {
        ll::test::closePrintouts();
        m_dialogs.reset();
        m_db.reset();
    }

    // What the progress window shows and what its printouts print is one count of the work
    // done: stored entries and the materials used on them, each amount as its line prints
    // it. So every total on the page is the sum of the figures printed above or beside it,
    // while materials logged for entries still being typed wait out of sight.
    void theProgressAndBillingPrintoutsAddUpWhileMaterialsWaitForTheirEntries_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("reportName");
        QTest::newRow("progress") << "optComp" << "cmdPro" << "dataRepProgress";
        QTest::newRow("billing") << "optChg" << "cmdChrg" << "dataRepProInv";
    }
    void theProgressAndBillingPrintoutsAddUpWhileMaterialsWaitForTheirEntries()
    {
        QFETCH(QString, option);
        QFETCH(QString, run);
        QFETCH(QString, reportName);
        Database &db = m_db->db();
        // Quoted labour 100.004 shows $100.00, quoted materials 50.005 show $50.01.
        const qint64 job = addProject(db, QStringLiteral("Harbour wall"), 100.004, 50.005, 150.01);
        // Amounts with half a cent: each line prints one cent more than its exact amount.
        const qint64 survey = addEntry(db, job, QDate(2004, 3, 8), QStringLiteral("Survey"), 1.5, 10.125, "note1");
        const qint64 pour = addEntry(db, job, QDate(2004, 3, 9), QStringLiteral("Pour"), 2.25, 20.125, "note2");
        addEntry(db, job, QDate(2004, 3, 10), QStringLiteral("Tidy"), 0.1, 0.005, "note3");
        addUsed(db, job, survey, QStringLiteral("Pegs"), 5.555);
        addUsed(db, job, survey, QStringLiteral("Line"), 4.445);
        addUsed(db, job, pour, QStringLiteral("Bags"), 1.115);
        // Two log entry windows hold entries not added yet; an entry that is gone left one.
        addUsed(db, job, 0, QStringLiteral("Waiting bolts"), 100);
        addUsed(db, job, -7, QStringLiteral("Waiting glue"), 200);
        addUsed(db, job, 99999, QStringLiteral("Lost tape"), 300);

        QVERIFY(printFromModule(option, QStringLiteral("Harbour wall"), run));
        QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(m_dialogs->lastMessage().text));
        ll::Report &printout = ll::report(reportName);
        QVERIFY(printout.preview());
        const QString pdf = m_out.filePath(reportName + QStringLiteral(".pdf"));
        QString error;
        QVERIFY2(printout.exportPdf(pdf, &error), qPrintable(error));
        const QString text = pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "pdftotext read nothing");

        // The lines: each entry's hours and labour, each material used under its entry.
        const QList<QStringList> entries =
            allMatches(text, QStringLiteral("(\\d+(?:\\.\\d+)?) +note\\d +(\\$[\\d,]+\\.\\d\\d) *$"));
        const QList<QStringList> materials =
            allMatches(text, QStringLiteral("Materials Used: +\\S+ +(.+?) +(\\$[\\d,]+\\.\\d\\d) *$"));
        QCOMPARE(entries.size(), 3);
        QStringList used;
        QList<Money> hoursLines, labourLines, materialLines;
        for (const QStringList &e : entries) {
            hoursLines << hours(e.at(0));
            labourLines << amount(e.at(1));
        }
        for (const QStringList &m : materials) {
            used << m.at(0);
            materialLines << amount(m.at(1));
        }
        QCOMPARE(used, (QStringList{"Pegs", "Line", "Bags"}));
        for (const char *waiting : {"Waiting", "Lost tape"})
            QVERIFY2(!text.contains(QLatin1String(waiting)), waiting);

        Money labour, material, total;
        QString hoursTotal;
        if (reportName == QLatin1String("dataRepProgress")) {
            // Estimated, actual and difference in a row; the differences are the window's.
            const QStringList labourRow = oneMatch(text, QStringLiteral("\\$100\\.00 +(%1) +(%1)").arg(kAmount));
            const QStringList materialRow = oneMatch(text, QStringLiteral("\\$50\\.01 +(%1) +(%1)").arg(kAmount));
            const QStringList totalRow = oneMatch(text, QStringLiteral("\\$150\\.01 +(%1) +(%1)").arg(kAmount));
            const QStringList hoursRow = oneMatch(text, QStringLiteral("^ +10 +(\\S+) +(-?\\d+) +Start Date:"));
            QVERIFY2(!labourRow.isEmpty() && !materialRow.isEmpty() && !totalRow.isEmpty() && !hoursRow.isEmpty(),
                     qPrintable(text));
            labour = amount(labourRow.at(0));
            material = amount(materialRow.at(0));
            total = amount(totalRow.at(0));
            hoursTotal = hoursRow.at(0);
            QCOMPARE(amount(labourRow.at(1)), *Money::subtract(labour, amount(QStringLiteral("$100.00"))));
            QCOMPARE(amount(materialRow.at(1)), *Money::subtract(material, amount(QStringLiteral("$50.01"))));
            QCOMPARE(amount(totalRow.at(1)), sum({amount(labourRow.at(1)), amount(materialRow.at(1))}));
        } else {
            const QStringList summary = {
                oneMatch(text, QStringLiteral("(?<!Est )Hours: +(\\S+)")).value(0),
                oneMatch(text, QStringLiteral("Cost of Labour: +(%1)").arg(kAmount)).value(0),
                oneMatch(text, QStringLiteral("Cost of Materials: +(%1)").arg(kAmount)).value(0),
                oneMatch(text, QStringLiteral("Total Cost: +(%1)").arg(kAmount)).value(0)};
            QVERIFY2(!summary.contains(QString()), qPrintable(text));
            hoursTotal = summary.at(0);
            labour = amount(summary.at(1));
            material = amount(summary.at(2));
            total = amount(summary.at(3));
        }
        QCOMPARE(hours(hoursTotal), sum(hoursLines));
        QCOMPARE(labour, sum(labourLines));
        QCOMPARE(material, sum(materialLines));
        QCOMPARE(total, sum({labour, material}));
        QCOMPARE(labour, amount(QStringLiteral("$30.27")));
        QCOMPARE(material, amount(QStringLiteral("$11.13")));

        // The window the report module printed through shows the same figures.
        auto *progress = ll::WindowRegistry::instance().find<ll::frmJobProg>();
        QVERIFY(progress);
        QCOMPARE(amount(progress->txtALab->text()), labour);
        QCOMPARE(amount(progress->txtAMats->text()), material);
        QCOMPARE(amount(progress->txtATot->text()), total);
    }

    // Reports printed before another database is chosen do not keep reading the file before:
    // the same project number prints the project of the file in force, with its own figures.
    void afterOpenDatabaseThePrintoutsPrintTheProjectOfTheNewFile_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("reportName");
        QTest::newRow("card with tasks") << "optProETask" << "cmdPTasks" << "dataRepProTask";
        QTest::newRow("card with materials") << "optProCard" << "cmdProCard" << "dataRepProMat";
        QTest::newRow("progress") << "optComp" << "cmdPro" << "dataRepProgress";
        QTest::newRow("billing") << "optChg" << "cmdChrg" << "dataRepProInv";
    }
    void afterOpenDatabaseThePrintoutsPrintTheProjectOfTheNewFile()
    {
        LL_FILE_ONLY("File > Open Database chooses a file");
        QFETCH(QString, option);
        QFETCH(QString, run);
        QFETCH(QString, reportName);
        TempDatabase second(false);
        QVERIFY(oneNumberInTwoFiles(second) > 0);
        ll::mdiMain main;
        main.show();
        QPointer<ll::frmReport> module = printFromModule(option, QStringLiteral("Harbour wall"), run);
        QVERIFY(module);
        QCOMPARE(jobDescPrinted(reportName), QStringLiteral("Harbour wall"));
        ll::WindowRegistry::close(module);
        ll::test::settle();

        openDatabase(main, second.path());
        QVERIFY(printFromModule(option, QStringLiteral("Bridge deck"), run));
        QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(m_dialogs->lastMessage().text));
        QCOMPARE(jobDescPrinted(reportName), QStringLiteral("Bridge deck"));
        if (reportName == QLatin1String("dataRepProgress") || reportName == QLatin1String("dataRepProInv"))
            QCOMPARE(printedLabel(ll::report(reportName), QStringLiteral("Label34")), QStringLiteral("$7.00"));
        ll::WindowRegistry::instance().closeAll();
    }

    // A window opened before another database was chosen holds values of the file before: it
    // prints nothing of them from the new one, says so, and the report module offers the new
    // file's projects.
    void aWindowOpenBeforeOpenDatabasePrintsNothingFromTheNewFile_data()
    {
        QTest::addColumn<QString>("option"); // empty: the progress window's own button
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("reportName");
        QTest::newRow("report module, a card") << "optProETask" << "cmdPTasks" << "dataRepProTask";
        QTest::newRow("report module, progress") << "optComp" << "cmdPro" << "dataRepProgress";
        QTest::newRow("progress window") << "" << "cmdPrnProg" << "dataRepProgress";
    }
    void aWindowOpenBeforeOpenDatabasePrintsNothingFromTheNewFile()
    {
        LL_FILE_ONLY("File > Open Database chooses a file");
        QFETCH(QString, option);
        QFETCH(QString, run);
        QFETCH(QString, reportName);
        TempDatabase second(false);
        const qint64 harbour = oneNumberInTwoFiles(second);
        QVERIFY(harbour > 0);
        ll::mdiMain main;
        main.show();
        QWidget *window = nullptr;
        if (option.isEmpty()) {
            window = ll::frmJobProg::showProgress(harbour, true);
        } else {
            window = ll::WindowRegistry::instance().open<ll::frmReport>();
            QVERIFY(window);
            ll::test::child<QRadioButton>(window, option)->click();
            QComboBox *projects = ll::test::child<QComboBox>(window, QStringLiteral("dbcJLJob"));
            projects->setCurrentIndex(projects->findText(QStringLiteral("Harbour wall")));
        }
        QVERIFY(window);
        openDatabase(main, second.path());

        ll::test::press(ll::test::child<QPushButton>(window, run));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY2(m_dialogs->lastMessage().text.startsWith(QLatin1String("Another database has been opened")),
                 qPrintable(m_dialogs->lastMessage().text));
        QVERIFY(!ll::report(reportName).preview());
        if (!option.isEmpty()) {
            QCOMPARE(ll::test::child<QComboBox>(window, QStringLiteral("dbcJLJob"))->itemText(0),
                     QStringLiteral("Bridge deck"));
            // Chosen again from the new file, it prints.
            ll::test::press(ll::test::child<QPushButton>(window, run));
            QCOMPARE(m_dialogs->messages.size(), 1);
            QCOMPARE(jobDescPrinted(reportName), QStringLiteral("Bridge deck"));
        }
        ll::WindowRegistry::instance().closeAll();
    }
};

QTEST_MAIN(tst_Printouts)
#include "tst_printouts.moc"
