/*
 * Drives the report preview window and the report show path: page navigation and painting, zoom,
 * PDF export, printing through the print dialog, and background export and layout with Cancel. It
 * also checks that rows and data source results are released when previews close. FakeDialogs is
 * installed as the DialogService for the whole run, so every save, print and message goes through
 * fields the tests set and read. init resets those fields and closes leftover previews between
 * tests. main doubles as a child process: with LL_EXPORT_IN_CHILD set, it runs one export and
 * prints its messages, so a test can limit file size or target a FIFO without touching the test
 * process itself.
 */
#include "ReportTables.h"

#include "ui/DialogService.h"
#include "ui/LongTask.h"
#include "ui/WindowKit.h"
#include "app/mdiMain.h"
#include "data/Settings.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"
#include "ui/LongTask.h"
#include "support/data/Fixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace ll;
using namespace ll::testing;

namespace {

// Answers every dialog without showing one: a chosen file to save, the print dialog
// accepted (printing into a PDF file) or cancelled, and every message recorded.
class FakeDialogs final : public DialogService {
public:
    struct Message {
        Icon icon;
        QString text;
        QString title;
    };
    // Every message the code under test tried to show, in order; tests expect it empty whenever
    // nothing should have gone wrong.
    QVector<Message> messages;
    // The path saveFile hands back; an empty path stands for a cancelled save dialog.
    QString savePath;
    // Where an accepted print dialog points the printer's PDF output.
    QString printPath;
    bool acceptPrint = true;
    // Counts print dialogs opened, accepted or not.
    int printDialogs = 0;
    // The printer's orientation as the dialog opened, so a test sees what the code set before
    // asking.
    QPageLayout::Orientation printOrientation = QPageLayout::Portrait;

    // Records the message and answers Ok whatever buttons were offered.
    QMessageBox::StandardButton message(QWidget *, Icon icon, const QString &text, const QString &title,
                                        QMessageBox::StandardButtons) override
    {
        messages.append({icon, text, title});
        return QMessageBox::Ok;
    }
    QString openFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        // An empty answer is what a cancelled open dialog gives.
        return {};
    }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { return savePath; }
    // Accepting turns the printer into a PDF writer at printPath, so printed pages can be read
    // back like exports; declining returns false before the output is set, so nothing is written.
    bool print(QWidget *, QPrinter *printer) override
    {
        ++printDialogs;
        printOrientation = printer->pageLayout().orientation();
        if (!acceptPrint)
            return false;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printPath);
        return true;
    }
    void setBusy(bool) override {}
};

QString pdfText(const QString &path)
{
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    // The wait result is not checked; whatever text arrived is returned, and checks on it fail if
    // it is short.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfInfo(const QString &path)
{
    QProcess p;
    p.start("pdfinfo", {path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the page count from pdfinfo's Pages line; toInt of a missing capture gives 0.
int pdfPages(const QString &path)
{
    static const QRegularExpression pages("Pages:\\s+(\\d+)");
    return pages.match(pdfInfo(path)).captured(1).toInt();
}

// Landscape when pdfinfo reports a page width greater than its height; equal or unreadable sizes
// count as portrait.
bool pdfIsLandscape(const QString &path)
{
    static const QRegularExpression size("Page size:\\s+([\\d.]+) x ([\\d.]+)");
    const auto m = size.match(pdfInfo(path));
    return m.captured(1).toDouble() > m.captured(2).toDouble();
}

QAction *action(QWidget *window, const char *name)
{
    // Finds an action by object name anywhere under the window, or null when none has that name.
    return window->findChild<QAction *>(QString::fromLatin1(name));
}

int openPreviews()
{
    int count = 0;
    // Counts only visible previews, so one that is closed but not yet deleted is not counted.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<ReportPreview *>(w) && w->isVisible())
            ++count;
    return count;
}

// Sample rows for each layout, with the texts their PDF must show.
std::shared_ptr<RowSet> sampleRows(const QString &report)
{
    if (report == "dataRepClients")
        return clients(3);
    if (report == "dataRepEmp") {
        auto rows = employees();
        addRow(*rows, {qint64(1), "Ann Lee", 12.5});
        addRow(*rows, {qint64(2), "Bob Ray", 1250.0});
        return rows;
    }
    if (report == "dataRepMat") {
        auto rows = materials();
        addMaterial(*rows, "P-100", "Copper pipe 15 mm", 187.6, 234.5);
        addMaterial(*rows, "P-200", "Hot water unit", 987.6, 1234.5, "Plumbing World", "Bay 4");
        return rows;
    }
    if (report == "DataRepProList") {
        auto rows = projects();
        // The long description tests wrapping: its last words must still appear in the PDF. The
        // hours 10.125 are expected to print with all three decimals.
        addProject(*rows, 1, "HC-01",
                   "Harbour wall repairs including the northern breakwater, the boat ramp and the car park lighting",
                   10.125, true);
        addProject(*rows, 2, "FN-02", "Fence", 234.5, false);
        return rows;
    }
    // Any other layout, here the log sheet, gets one project row built with the job kind.
    auto rows = projects("job");
    addProject(*rows, 1, "HC-01", "Harbour wall repairs");
    return rows;
}

// The child side of the export tests: lays out a long client listing, exports it from
// the preview to `path` and prints every message the user was shown, one a line.
int exportInChild(const QString &path)
{
    // initTestCase does not run in the child, so the child sets the same locale itself.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    FakeDialogs dialogs;
    DialogService::setInstance(&dialogs);
    Report &r = report("dataRepClients");
    // Three thousand clients make a PDF large enough to pass the file size limit the parent sets,
    // so the write fails partway.
    r.layOut(clients(3000));
    ReportPreview preview(r);
    dialogs.savePath = path;
    action(&preview, "actExportPdf")->trigger();
    // Each message becomes one "icon|title|text" line, with line breaks in the text turned into
    // spaces, so the parent can split the output by line.
    for (const FakeDialogs::Message &m : dialogs.messages)
        std::printf("%d|%s|%s\n", int(m.icon), qPrintable(m.title), qPrintable(QString(m.text).replace('\n', ' ')));
    // Removes the local fake before it goes out of scope.
    DialogService::setInstance(nullptr);
    return 0;
}

} // namespace

class PreviewTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
        // m_dialogs is a member, so the installed object keeps one address for the whole run even
        // as init assigns it afresh.
        DialogService::setInstance(&m_dialogs);
        QVERIFY(m_dir.isValid());
    }

    void cleanupTestCase() { DialogService::setInstance(nullptr); }

    void init()
    {
        // Assignment clears every field without changing the installed object.
        m_dialogs = FakeDialogs();
        // Closes previews a failed test left open, then processes events so the next test starts
        // without them.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<ReportPreview *>(w))
                w->close();
        QCoreApplication::processEvents();
    }

    void openingAPreviewShowsTheCaptionAndPaintsTheFirstPageOnly()
    {
        Report &r = report("dataRepClients");
        r.layOut(clients(70));
        // Seventy clients lay out on three pages.
        QCOMPARE(r.pageCount(), 3);
        // The painting counters are reset after layout, so only the preview's own painting counts.
        r.document().resetPagesPainted();
        auto *preview = new ReportPreview(r);
        preview->show();
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        // Waits for painting to happen; the lowest and highest painted pages must then both be 0,
        // so opening paints the first page and no other.
        QTRY_VERIFY(r.document().pagesPainted() > 0);
        QCOMPARE(preview->windowTitle(), QString("Client Listing"));
        QVERIFY(!preview->isModal());
        QCOMPARE(r.document().lowestPagePainted(), 0);
        QCOMPARE(r.document().highestPagePainted(), 0);
        preview->close();
    }

    void theNavigationShowsAndPaintsThePageAskedFor()
    {
        Report &r = report("dataRepClients");
        r.layOut(clients(70));
        auto *preview = new ReportPreview(r);
        preview->show();
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        auto *pageBox = preview->findChild<QSpinBox *>("spnPage");
        // On the first page, Previous is disabled.
        QVERIFY(!action(preview, "actPreviousPage")->isEnabled());

        r.document().resetPagesPainted();
        // currentPage counts from zero while the spin box shows page numbers from one, so index 1
        // shows as 2.
        action(preview, "actNextPage")->trigger();
        QCOMPARE(preview->currentPage(), 1);
        QCOMPARE(pageBox->value(), 2);
        QTRY_COMPARE(r.document().highestPagePainted(), 1);
        QCOMPARE(r.document().lowestPagePainted(), 1);

        action(preview, "actLastPage")->trigger();
        QCOMPARE(preview->currentPage(), 2);
        // On the last page Next is disabled, and triggering it anyway leaves the page where it
        // was.
        QVERIFY(!action(preview, "actNextPage")->isEnabled());
        action(preview, "actNextPage")->trigger();
        QCOMPARE(preview->currentPage(), 2);

        action(preview, "actFirstPage")->trigger();
        QCOMPARE(preview->currentPage(), 0);
        // Setting the spin box to 3 moves to index 2.
        pageBox->setValue(3);
        QCOMPARE(preview->currentPage(), 2);
        action(preview, "actPreviousPage")->trigger();
        QCOMPARE(preview->currentPage(), 1);
        preview->close();
    }

    void zoomScalesThePageFromItsPrintedSize()
    {
        Report &r = report("dataRepEmp");
        r.layOut(sampleRows("dataRepEmp"));
        auto *preview = new ReportPreview(r);
        preview->show();
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QWidget *page = preview->findChild<QScrollArea *>("scrPage")->widget();
        // Dividing by 1440 takes the paper width to inches, as the test treats it. The page widget
        // should then be inches × logical DPI × zoom; e.g. 8 inches at 96 DPI is 768 pixels at
        // zoom 1 and 1,536 at zoom 2.
        const qreal inches = r.document().paperSize().width() / 1440.0;
        preview->setZoom(1.0);
        QCOMPARE(page->width(), qRound(inches * page->logicalDpiX()));
        preview->setZoom(2.0);
        QCOMPARE(page->width(), qRound(inches * page->logicalDpiX() * 2));
        QVERIFY(page->height() > page->width()); // portrait
        preview->close();
    }

    void theExportWritesEveryLayoutToPdfWithItsTexts_data()
    {
        // Each row gives a layout name, the texts its PDF must contain after whitespace is
        // collapsed, and whether its pages are landscape.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("clients") << "dataRepClients"
                                 << QStringList{"CLIENT LISTING", "Client Code", "Client Name", "C001",
                                                "Client number 3", "Page 1 of 1"}
                                 << false;
        QTest::newRow("employees") << "dataRepEmp"
                                   << QStringList{"EMPLOYEE LIST", "Rate per Hour", "Ann Lee", "$12.50", "$1,250.00",
                                                  "Page 1 of 1"}
                                   << false;
        QTest::newRow("materials") << "dataRepMat"
                                   << QStringList{"Materials Master List", "Part No / Code", "Sell Price", "P-100",
                                                  "Copper pipe 15 mm", "$187.60", "$234.50", "$1,234.50",
                                                  "Plumbing World", "Bay 4", "Page 1 of 1"}
                                   << true;
        QTest::newRow("projects") << "DataRepProList"
                                  << QStringList{"PROJECT LIST (SUMMARY)", "Estimates", "Job Complete", "HC-01",
                                                 "Harbour wall repairs", "car park lighting", "$10.125", "$234.50",
                                                 "Yes", "No", "5/3/2004", "Page 1 of 1"}
                                  << true;
        QTest::newRow("sheet") << "dataRepOOLog"
                               << QStringList{"Project Log Sheet for Out-Of-Office Entry", "Employee:", "Date",
                                              "Notes or Comments", "No. Used", "Entered into", "Computer"}
                               << true;
    }

    void theExportWritesEveryLayoutToPdfWithItsTexts()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, texts);
        QFETCH(bool, landscape);
        Report &r = report(name);
        r.layOut(sampleRows(name));
        auto *preview = new ReportPreview(r);
        preview->show();
        const QString path = m_dir.filePath(name); // the export adds the suffix
        m_dialogs.savePath = path;
        action(preview, "actExportPdf")->trigger();
        QVERIFY(m_dialogs.messages.isEmpty());
        const QString written = path + ".pdf";
        QVERIFY(QFile::exists(written));
        // simplified collapses the layout spacing pdftotext adds, so texts spanning several words
        // match.
        const QString text = pdfText(written).simplified();
        for (const QString &expected : texts)
            QVERIFY2(text.contains(expected), qPrintable(expected + " not in: " + text));
        // pdfinfo's page count must equal the report's own.
        QCOMPARE(pdfPages(written), r.pageCount());
        QCOMPARE(pdfIsLandscape(written), landscape);
        // With LL_KEEP_REPORTS set, the PDF and a grab of the preview window are kept for
        // inspection.
        if (!qEnvironmentVariableIsEmpty("LL_KEEP_REPORTS")) {
            QFile::copy(written, qEnvironmentVariable("LL_KEEP_REPORTS") + "/" + name + ".pdf");
            preview->grab().save(qEnvironmentVariable("LL_KEEP_REPORTS") + "/" + name + "-preview.png");
        }
        preview->close();
    }

    // Billing reports and project cards go to the records as PDF/A-1b; an independent
    // checker reads every file whole.
    void recordsExportAsPdfAAndEveryExportPassesAnIndependentCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("archival");
        // The five record reports must carry the PDF/A-1b identification; the progress report and
        // client listing must not.
        for (const char *name : {"dataRepProInv", "dataRepProMat", "dataRpProMatNC", "dataRepProTask", "dataRpProTaskNC"})
            QTest::newRow(name) << name << true;
        QTest::newRow("dataRepProgress") << "dataRepProgress" << false;
        QTest::newRow("dataRepClients") << "dataRepClients" << false;
    }

    void recordsExportAsPdfAAndEveryExportPassesAnIndependentCheck()
    {
        QFETCH(QString, name);
        QFETCH(bool, archival);
        Report &r = report(name);
        // Only the client listing gets sample rows; the others are laid out with no rows, which is
        // enough to check the file's format.
        r.layOut(name == "dataRepClients" ? clients(3) : nullptr);
        auto *preview = new ReportPreview(r);
        preview->show();
        m_dialogs.savePath = m_dir.filePath(name + "-record.pdf");
        action(preview, "actExportPdf")->trigger();
        QVERIFY(m_dialogs.messages.isEmpty());
        preview->close();

        QFile file(m_dialogs.savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The PDF/A identification lives in the file's metadata, which is never compressed.
        QCOMPARE(bytes.contains("pdfaid:part=\"1\"") && bytes.contains("pdfaid:conformance=\"B\""), archival);
        QProcess qpdf;
        // qpdf checks the whole file's structure; any exit other than a normal 0 fails the test
        // and shows qpdf's output.
        qpdf.start("qpdf", {"--check", m_dialogs.savePath});
        QVERIFY(qpdf.waitForFinished(60000));
        QVERIFY2(qpdf.exitStatus() == QProcess::NormalExit && qpdf.exitCode() == 0,
                 qpdf.readAllStandardOutput() + qpdf.readAllStandardError());
    }

    void aCancelledExportWritesNothingAndAFailedOneIsTold()
    {
        Report &r = report("dataRepClients");
        r.layOut(clients(2));
        auto *preview = new ReportPreview(r);
        preview->show();
        // An empty save path is a cancelled dialog: nothing is written and no message shows.
        m_dialogs.savePath.clear();
        action(preview, "actExportPdf")->trigger();
        QVERIFY(m_dialogs.messages.isEmpty());

        // A folder that does not exist cannot be written to. The code must show one critical
        // message titled with the report caption, and the preview must stay open.
        m_dialogs.savePath = m_dir.filePath("no such folder/list.pdf");
        action(preview, "actExportPdf")->trigger();
        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(m_dialogs.messages.first().icon, DialogService::Icon::Critical);
        QCOMPARE(m_dialogs.messages.first().title, QString("Client Listing"));
        QVERIFY(preview->isVisible());
        preview->close();
    }

    void anExportThatCannotBeWrittenWholeIsToldAndLeavesTheEarlierFileAlone_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a file size limit below the size of the PDF") << "limit";
        QTest::newRow("a target that is not a plain file") << "pipe";
    }

    void anExportThatCannotBeWrittenWholeIsToldAndLeavesTheEarlierFileAlone()
    {
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString path = dir.filePath("listing.pdf");
        // The earlier content is 40 bytes repeated 400 times, 16,000 bytes; after the failed
        // export the file must hold exactly these bytes.
        const QByteArray earlier = QByteArray("%PDF-1.4 the listing exported last week\n").repeated(400);
        if (target == "limit") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(earlier), earlier.size());
        } else {
            // In the pipe case the path is a FIFO rather than a plain file.
            QCOMPARE(QProcess::execute("mkfifo", {path}), 0);
        }

        // The export runs in a second copy of this program, which main sends to exportInChild. It
        // runs offscreen, and the size limit applies only to it.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LL_EXPORT_IN_CHILD", path);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(environment);
        if (target == "limit") {
            // Writes beyond 6,000 bytes fail, as on a full disk or over a quota.
            child.setChildProcessModifier([] {
                // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of
                // ending the process.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                // Only the soft limit is lowered; the hard limit read back stays as it was.
                limit.rlim_cur = 6000;
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        child.start(QCoreApplication::applicationFilePath(), {});
        // A child that hangs, for instance blocked opening the FIFO, is killed so the test fails
        // instead of waiting.
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            QFAIL("the export never finished");
        }
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList told = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Exactly one message must have been shown, the critical export failure titled with the
        // caption.
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("%1|Client Listing|The report could not be exported.")
                                             .arg(int(DialogService::Icon::Critical))),
                 qPrintable(told.first()));
        // The folder must hold only listing.pdf afterwards, with no temporary or partial file left
        // beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{"listing.pdf"});
        if (target == "limit") {
            // In the limit case the message names the incomplete write, and the earlier bytes are
            // untouched.
            QVERIFY2(told.first().contains("could not be written completely"), qPrintable(told.first()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), earlier);
        } else {
            // The FIFO is still there and still not a plain file, so it was not replaced.
            QCOMPARE(QFileInfo(path).isFile(), false);
            QVERIFY(QFileInfo(path).exists());
        }
    }

    // The pages go out beside the window: the interface thread keeps answering, Cancel stops
    // the work within a second, and the file of that name stays byte for byte as it was.
    void aLongExportOrPrintRunsBesideTheWindowAndCancelLeavesTheEarlierFileAsItWas_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("export") << "actExportPdf";
        QTest::newRow("print to a file") << "actPrint";
    }

    void aLongExportOrPrintRunsBesideTheWindowAndCancelLeavesTheEarlierFileAsItWas()
    {
        QFETCH(QString, command);
        Report &r = report("dataRepClients");
        // Forty thousand clients make the work long enough to cancel partway.
        r.layOut(clients(40000));
        auto *preview = new ReportPreview(r);
        preview->show();
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QTemporaryDir dir;
        const QString path = dir.filePath("listing.pdf");
        const QByteArray earlier = QByteArray("%PDF-1.4 the listing exported last week\n").repeated(100);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(earlier), earlier.size());
        }
        m_dialogs.savePath = path;
        // Both paths name the same file, so export and print to file are held to the same outcome.
        m_dialogs.printPath = path;

        // Cancels once some pages are out, as the user does from the progress dialog.
        int ticks = 0;
        QElapsedTimer sinceCancel;
        QTimer user;
        user.setInterval(5);
        // Every 5 ms the timer looks for the progress dialog and clicks Cancel once its bar has
        // moved past zero. sinceCancel starts at that click, and only the first click happens,
        // because a started timer is valid.
        connect(&user, &QTimer::timeout, preview, [&] {
            ++ticks;
            auto *progress = preview->findChild<ProgressDialog *>();
            if (progress && progress->isVisible() && progress->barProgress->value() > 0 && !sinceCancel.isValid()) {
                sinceCancel.start();
                progress->cmdCancel->click();
            }
        });
        user.start();
        // trigger returns only when the work has ended, so the timer can fire only while the event
        // loop keeps running; more than ten ticks shows that it did.
        action(preview, qPrintable(command))->trigger();
        user.stop();

        QVERIFY2(sinceCancel.isValid(), "the work ended before it could be cancelled");
        // Cancel must stop the work within one second of the click.
        QVERIFY2(sinceCancel.elapsed() < 1000, qPrintable(QString::number(sinceCancel.elapsed()) + " ms"));
        QVERIFY(ticks > 10);
        QVERIFY(m_dialogs.messages.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file keeps its earlier 40 × 100 = 4,000 bytes exactly, and no temporary file remains
        // in the folder.
        QCOMPARE(file.readAll(), earlier);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{"listing.pdf"});
        // The progress dialog is gone, and the preview is still open.
        QVERIFY(!preview->findChild<ProgressDialog *>());
        QVERIFY(preview->isVisible());
        preview->close();
    }

    void closingThePreviewLetsGoOfItsRowsAndOfTheResultNoOtherPreviewPrints()
    {
        test::TempDatabase db;
        db.addClient("AC", "Acme Builders");
        DataEnvironment::release(5);
        DataEnvironment::release(8);
        Report &clientsList = report("dataRepClients");
        // show runs data source 8's Clients command and opens a preview of the result.
        clientsList.show(nullptr);
        QVERIFY(clientsList.preview());
        // The weak pointer watches the rows without keeping them alive.
        std::weak_ptr<const RowSet> rows = clientsList.document().rows();
        QVERIFY(!rows.expired());
        clientsList.preview()->close();
        // Closing posts a deferred delete; sending it now destroys the preview. The rows must then
        // be gone and the source's Clients result closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(rows.expired());
        QVERIFY(!DataEnvironment::get(8).resultOpen("Clients"));

        // Two reports print one result: it stays while either preview is open.
        DataEnvironment &progress = DataEnvironment::get(5);
        progress.run("Job", {"1"});
        Report &detail = report("dataRepProgress");
        Report &billing = report("dataRepProInv");
        detail.show(nullptr);
        billing.show(nullptr);
        QVERIFY(m_dialogs.messages.isEmpty());
        detail.preview()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // With the billing preview still open, the shared Job result stays open; closing the last
        // preview closes it and clears billing's rows.
        QVERIFY(progress.resultOpen("Job"));
        QVERIFY(billing.document().rows());
        billing.preview()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!progress.resultOpen("Job"));
        QVERIFY(!billing.document().rows());
        DataEnvironment::release(5);
        DataEnvironment::release(8);
    }

    void printingFromThePreviewPrintsEveryPageAfterThePrintDialog()
    {
        Report &r = report("dataRepClients");
        r.layOut(clients(70));
        auto *preview = new ReportPreview(r);
        preview->show();
        // Declining the print dialog writes nothing; accepting prints all three pages of seventy
        // clients to printPath.
        m_dialogs.acceptPrint = false;
        m_dialogs.printPath = m_dir.filePath("cancelled.pdf");
        action(preview, "actPrint")->trigger();
        QCOMPARE(m_dialogs.printDialogs, 1);
        QVERIFY(!QFile::exists(m_dialogs.printPath));

        m_dialogs.acceptPrint = true;
        m_dialogs.printPath = m_dir.filePath("printed.pdf");
        action(preview, "actPrint")->trigger();
        QCOMPARE(m_dialogs.printDialogs, 2);
        QCOMPARE(pdfPages(m_dialogs.printPath), 3);
        const QString text = pdfText(m_dialogs.printPath);
        QVERIFY(text.contains("Page 1 of 3"));
        QVERIFY(text.contains("Page 3 of 3"));
        QVERIFY(text.contains("Client number 70"));
        preview->close();
    }

    void showingAReportRunsItsClosedCommandAndShowingItAgainRefreshesThePreview()
    {
        test::TempDatabase db;
        db.addClient("AC", "Acme Builders");
        db.addClient("HC", "Harbour Council");
        DataEnvironment::release(8);
        QWidget caller;
        caller.show();

        Report &r = report("dataRepClients");
        // The first show runs the closed Clients command and opens a preview.
        r.show(&caller);
        QVERIFY(m_dialogs.messages.isEmpty());
        ReportPreview *preview = r.preview();
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QCOMPARE(preview->windowTitle(), QString("Client Listing"));
        QVERIFY(DataEnvironment::get(8).resultOpen("Clients"));
        // Client names from the first page's Section1, in printed order.
        auto clientNames = [&r] {
            QStringList names;
            for (const PageItem &i : r.document().pageItems(0))
                if (i.control == "Client" && i.band == "Section1")
                    names.append(i.text);
            return names;
        };
        QCOMPARE(clientNames(), (QStringList{"Acme Builders", "Harbour Council"}));

        // The new client can appear only if the next show reruns the command, which it does
        // because the result is closed. The same preview object is reused, and no second one
        // opens.
        db.addClient("ZB", "Zenith Boats");
        DataEnvironment::get(8).closeResult("Clients");
        r.show(&caller);
        QCOMPARE(r.preview(), preview);
        QCOMPARE(openPreviews(), 1);
        QCOMPARE(clientNames(), (QStringList{"Acme Builders", "Harbour Council", "Zenith Boats"}));
        preview->close();
        DataEnvironment::release(8);
    }

    // Reading and laying out a long report happens beside the window; Cancel stops it (the
    // read within the engine's next thousand steps, the layout at its next page) and the
    // preview already open keeps what it showed.
    void aLongReportIsPreparedBesideTheWindowAndCancelKeepsThePreviewAsItWas()
    {
        LL_FILE_ONLY("many rows made in one statement");
        test::TempDatabase db;
        db.addClient("AC", "Acme Builders");
        DataEnvironment::release(8);
        QWidget caller;
        caller.show();
        Report &r = report("dataRepClients");
        r.show(&caller);
        ReportPreview *preview = r.preview();
        QVERIFY(preview);
        // Page count before the long run, to compare with after Cancel.
        const int pages = r.document().pageCount();
        // Adds 600,000 clients in one statement, a recursive CTE counting i up from 1.
        db.db().executeNative("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600000) "
                              "INSERT INTO Client (Code, Client) SELECT 'C' || i, 'Client ' || i FROM n");
        DataEnvironment::get(8).closeResult("Clients");

        int ticks = 0;
        QElapsedTimer sinceCancel;
        QTimer user;
        user.setInterval(5);
        // Searches the top-level windows for a visible progress dialog and clicks Cancel on the
        // first one found.
        connect(&user, &QTimer::timeout, &caller, [&] {
            ++ticks;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<ProgressDialog *>(w);
                    dialog && dialog->isVisible() && !sinceCancel.isValid()) {
                    sinceCancel.start();
                    dialog->cmdCancel->click();
                }
        });
        user.start();
        r.show(&caller);
        // Elapsed time is read as soon as show returns, before the timer stops, so it measures how
        // long the work took to stop after the click; -1 if no click happened.
        const qint64 stopping = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        user.stop();

        QVERIFY2(sinceCancel.isValid(), "the report was ready before it could be cancelled");
        // The read itself stops: the rows alone take longer than this to read.
        QVERIFY2(stopping < 1000, qPrintable(QStringLiteral("stopped %1 ms after Cancel").arg(stopping)));
        // The cancelled read leaves the result closed, and the open preview keeps its earlier page
        // count.
        QVERIFY(!DataEnvironment::get(8).resultOpen("Clients"));
        QVERIFY(ticks > 10);
        QVERIFY(m_dialogs.messages.isEmpty());
        QCOMPARE(r.preview(), preview);
        QCOMPARE(r.document().pageCount(), pages);
        preview->close();
        DataEnvironment::release(8);
    }

    void showingAReportRunsItsCommandWithTheParametersTheCallerSet()
    {
        test::TempDatabase db;
        db.addClient("AC", "Acme Builders");
        db.addClient("HC", "Harbour Council");
        db.addClient("HM", "Hill Motors");
        DataEnvironment::release(8);
        auto shownNames = [] {
            QStringList names;
            for (const PageItem &i : report("dataRepClients").document().pageItems(0))
                if (i.control == "Client" && i.band == "Section1")
                    names.append(i.text);
            return names;
        };

        // The caller's parameters stay with the command when its result is closed.
        DataEnvironment &source = DataEnvironment::get(8);
        // The command text takes one parameter; H% matches the two clients whose names start with
        // H.
        source.setCommandText("Clients", "Client WHERE Client LIKE ?");
        source.run("Clients", {"H%"});
        // Closing the result keeps the text and parameters, so show reruns the command with them.
        source.closeResult("Clients");
        Report &r = report("dataRepClients");
        r.show(nullptr);
        QVERIFY(m_dialogs.messages.isEmpty());
        QCOMPARE(shownNames(), (QStringList{"Harbour Council", "Hill Motors"}));

        // A caller that only sets the text and the parameters leaves the running to the show.
        source.closeResult("Clients");
        source.setCommandText("Clients", "Client WHERE Client LIKE ? OR Code = ?");
        // Parameters set without a run are used by the next show: "Acme%" or code HM gives two
        // clients.
        source.setParameters("Clients", {"Acme%", "HM"});
        r.show(nullptr);
        QVERIFY(m_dialogs.messages.isEmpty());
        QCOMPARE(shownNames(), (QStringList{"Acme Builders", "Hill Motors"}));
        r.preview()->close();
        DataEnvironment::release(8);
    }

    void aCommandWithoutRowsShowsTheHeaderAnEmptyBodyAndTheFooter()
    {
        test::TempDatabase db;
        // A fresh empty database and a released source 9 give the employee command no rows.
        DataEnvironment::release(9);
        Report &r = report("dataRepEmp");
        r.show(nullptr);
        QVERIFY(m_dialogs.messages.isEmpty());
        QVERIFY(r.preview());
        QCOMPARE(r.pageCount(), 1);
        QStringList bands;
        for (const PageItem &i : r.document().pageItems(0))
            if (!bands.contains(i.band))
                bands.append(i.band);
        // Only Section2 and Section3 items print, in that order, on a single page.
        QCOMPARE(bands, (QStringList{"Section2", "Section3"}));
        r.preview()->close();
        DataEnvironment::release(9);
    }

    void aReportWhoseDataCannotBeReadIsToldAndTheCallerStaysOpen()
    {
        // Points the database at a file in a folder that does not exist, and releases source 1 so
        // it reopens from there.
        settings::setDatabaseLocation(m_dir.filePath("missing/Tallybook.mdb"));
        DataEnvironment::release(1);
        QWidget caller;
        caller.show();
        Report &r = report("dataRepMat");
        r.show(&caller);
        // One critical message titled with the report caption, no preview, and the caller window
        // still shown.
        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(m_dialogs.messages.first().icon, DialogService::Icon::Critical);
        QCOMPARE(m_dialogs.messages.first().title, QString("Materials Master List"));
        QVERIFY(m_dialogs.messages.first().text.contains("could not be prepared"));
        QVERIFY(!r.preview());
        QCOMPARE(openPreviews(), 0);
        QVERIFY(caller.isVisible());
        DataEnvironment::release(1);
    }

    void theOutOfOfficeSheetPrintsLandscapeAfterThePrintDialogWithoutAPreview()
    {
        // The report is set to portrait first, so a landscape printer at the dialog shows that
        // printOutOfOfficeLogSheet set the orientation itself.
        report("dataRepOOLog").setOrientation(QPageLayout::Portrait);
        m_dialogs.acceptPrint = false;
        m_dialogs.printPath = m_dir.filePath("sheet-cancelled.pdf");
        printOutOfOfficeLogSheet(nullptr);
        QCOMPARE(m_dialogs.printDialogs, 1);
        QCOMPARE(m_dialogs.printOrientation, QPageLayout::Landscape);
        QVERIFY(!QFile::exists(m_dialogs.printPath));

        m_dialogs.acceptPrint = true;
        m_dialogs.printPath = m_dir.filePath("sheet.pdf");
        printOutOfOfficeLogSheet(nullptr);
        QCOMPARE(m_dialogs.printDialogs, 2);
        QCOMPARE(pdfPages(m_dialogs.printPath), 1);
        QVERIFY(pdfIsLandscape(m_dialogs.printPath));
        QVERIFY(pdfText(m_dialogs.printPath).contains("Project Log Sheet for Out-Of-Office Entry"));
        // The sheet goes straight to the printer; no preview opens.
        QVERIFY(!report("dataRepOOLog").preview());
        QCOMPARE(openPreviews(), 0);
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    void theReportsMenuAndTheMobileLogButtonPrintTheSheet()
    {
        mdiMain main;
        m_dialogs.acceptPrint = true;
        m_dialogs.printPath = m_dir.filePath("from-menu.pdf");
        // The Reports menu action and the mobile log tool button each open the print dialog for
        // the sheet.
        main.findChild<QAction *>("mnuRepLog")->trigger();
        QCOMPARE(m_dialogs.printDialogs, 1);
        QCOMPARE(m_dialogs.printOrientation, QPageLayout::Landscape);
        QVERIFY(pdfText(m_dialogs.printPath).contains("Project Log Sheet for Out-Of-Office Entry"));

        m_dialogs.printPath = m_dir.filePath("from-button.pdf");
        main.findChild<QToolButton *>("fbtnMLog")->click();
        QCOMPARE(m_dialogs.printDialogs, 2);
        QVERIFY(pdfText(m_dialogs.printPath).contains("Project Log Sheet for Out-Of-Office Entry"));
        QCOMPARE(openPreviews(), 0);
        // Closes the registry's windows before the main window goes out of scope.
        WindowRegistry::instance().closeAll();
    }

private:
    // Installed as the DialogService in initTestCase and removed in cleanupTestCase.
    FakeDialogs m_dialogs;
    // Folder for the files that exports and prints write.
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    // The application object comes first, because the child export needs widgets too.
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("LL_EXPORT_IN_CHILD"))
        return exportInChild(qEnvironmentVariable("LL_EXPORT_IN_CHILD"));
    // A fixed 96 DPI makes the zoom sizes predictable; it is set only in the test process, after
    // the child branch.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    PreviewTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_preview.moc"
