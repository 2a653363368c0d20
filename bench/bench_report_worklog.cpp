// The work log by employee over 100,000 log entries with 50,000 materials used (30
// employees, thousands of pages): the data source runs its command, the report is laid
// out and exported to PDF. The baseline reads the same rows with plain queries and paints
// the same strings at the same places straight to QPdfWriter, page breaks worked out by
// hand, in the same run.
//
//   bench_report_worklog                                  timings, peak memory, preview
//   bench_report_worklog --peak-rss engine|baseline FILE  one export in this process; prints its peak RSS in KiB
//
// Peak memory is measured in a fresh child process per side, so that one side's
// allocations never hide the other's. The settings live in a temporary folder.

#include "data/Database.h"
#include "data/Settings.h"
#include "data/Value.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/DecimalSum.h"
#include "reportengine/Report.h"
#include "reportengine/ReportDocument.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportText.h"

#include "Measure.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace ll;

namespace {

constexpr int kEntries = 100000;
constexpr int kMaterials = 50000;
constexpr int kEmployees = 30;

const char *const kTasks[] = {"Wiring", "Painting", "Framing", "Plumbing", "Roofing", "Tiling", "Site clean-up",
                              "Fit-out", "Inspection", "Concrete pour"};
const char *const kProjects[] = {"Harbour Council depot", "Office fit-out level 3", "Warehouse racking",
                                 "School hall roof", "Kitchen renovation", "Car park lighting"};
const char *const kMaterialNames[] = {"Copper pipe 15 mm", "PVC elbow 40 mm", "Cable 2.5 mm twin", "Galvanised bracket",
                                      "Timber batten 70x35", "Sealant white", "Screw 8g x 30", "Conduit 20 mm"};

// Zero-padded to two digits, so i = 0 gives "Employee 01" and the 30 names sort as strings in
// numeric order.
QString employeeName(int i)
{
    return QStringLiteral("Employee %1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

// The database file, made once per process (a child is handed the parent's).
QString workLogDatabase()
{
    // Function statics; an empty path means the file has not been made yet in this process.
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    path = dir.filePath(QStringLiteral("worklog.mdb"));
    QString message;
    const std::shared_ptr<Database> db = Database::create(path, settings::databasePassword(), &message);
    if (!db)
        qFatal("cannot create the database: %s", qPrintable(message));
    Transaction transaction(*db);
    // S_Date is this day plus (i × 7919) % 3650 days, so dates spread over about ten years from
    // 2000, all inside kEveryone's 1970 to 2060 range.
    const QDate first(2000, 1, 3);
    for (int i = 0; i < kEntries; ++i) {
        // Hours step in quarters from 0.25 to 8.0; for i = 5, 35 % 32 = 3 gives 1.0, and
        // Est_JobCost is then 1.0 × 40 × 10000 = 400000.
        const double hours = 0.25 * (1 + (i * 7) % 32);
        // Job_ID and project both follow i % 6. Since 13 and 30 share no factor, (i × 13) % 30
        // reaches every employee, ten of them 3334 times and the rest 3333. Every fifth entry has
        // empty Notes.
        db->execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                                   "Est_JobCost, Notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {1 + i % 6, QString::fromLatin1(kProjects[i % 6]), QStringLiteral("Client %1").arg(i % 40),
                     employeeName((i * 13) % kEmployees), QString::fromLatin1(kTasks[i % 10]),
                     first.addDays((i * 7919) % 3650), hours, qint64(hours * 40 * 10000),
                     i % 5 == 0 ? QString() : QStringLiteral("Note %1 on the work done").arg(i)});
    }
    for (int i = 0; i < kMaterials; ++i) {
        // Spread over the entries: some carry none, some one, some several.
        const qint64 entry = 1 + (qint64(i) * 7919 + (i % 3) * 17) % (kEntries / 2) * 2;
        const double number = 1 + i % 12;
        // Task_ID holds the entry number. The unit cost is always 12500 and SubCost is Number ×
        // 12500, so 3 items give 37500; codes cycle from M0000 to M0799.
        db->execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, "
                                   "UnitCost, SubCost, DateUsed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {1, entry, QStringLiteral("M%1").arg(i % 800, 4, 10, QLatin1Char('0')),
                     QString::fromLatin1(kMaterialNames[i % 8]), number, qint64(12500), qint64(number * 12500),
                     first});
    }
    transaction.commit();
    return path;
}

// Aborts instead of returning null, so callers dereference the result directly.
std::shared_ptr<Database> openDatabase(const QString &path)
{
    std::shared_ptr<Database> db = Database::open(path, settings::databasePassword());
    if (!db)
        qFatal("cannot open %s", qPrintable(path));
    return db;
}

// The engine's parameters for every employee: "%" matches any name, and the date range is the one
// the baseline writes into its SQL.
const QVariantList kEveryone = {QStringLiteral("%"), QStringLiteral("1 / 1 / 1970"), QStringLiteral("1 / 1 / 2060")};

QString number(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

// The report by employee written by hand: the same bands, heights and page rules.
class HandPainted {
public:
    // For each entry number, records the half-open range [first, end) of its rows in materials.
    // This needs material rows grouped by Task_ID, which the baseline's ORDER BY gives; otherwise
    // a range would take in other entries' rows. Both result sets are held by reference and must
    // outlive this object.
    HandPainted(const ResultSet &entries, const ResultSet &materials) : m_entries(entries), m_materials(materials)
    {
        for (int m = 0; m < materials.rows.size(); ++m) {
            const qint64 entry = materials.rows.at(m).at(0).toLongLong();
            auto found = m_materialsOf.find(entry);
            if (found == m_materialsOf.end())
                m_materialsOf.insert(entry, {m, m + 1});
            else
                found->second = m + 1;
        }
    }

    // The first pass walks with no painter or writer only to count pages, which paint() needs for
    // "Page n of N".
    int pages()
    {
        walk(nullptr, nullptr);
        return m_page;
    }

    // Repeats the same layout, now drawing. pageCount must come from pages(), or the footers show
    // a wrong total.
    void paint(QPdfWriter &writer, int pageCount)
    {
        m_pageCount = pageCount;
        QPainter painter(&writer);
        painter.setPen(QPen(Qt::black, 15));
        m_date = QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
        walk(&painter, &writer);
        painter.end();
    }

private:
    static constexpr int kX = 500;
    static constexpr int kTop = 500;
    static constexpr int kPaperHeight = 11906; // A4 across
    static constexpr int kFooter = 630;
    // 11906 − 500 − 630 = 10776 is where the footer band begins; no body band may reach below it.
    static constexpr int kBottom = kPaperHeight - 500 - kFooter;

    // Draws nothing in the counting pass or for an empty string. The rectangle is relative to the
    // band's top and is shifted by the left margin and the current y.
    void text(const QRectF &r, int align, const QString &s, TextStyles style)
    {
        if (!m_painter || s.isEmpty())
            return;
        m_painter->setFont(reportFont(style));
        m_painter->drawText(r.translated(kX, m_y), align | Qt::AlignTop, s);
    }
    void line(int left, int top, int width)
    {
        if (m_painter)
            m_painter->drawLine(QLineF(kX + left, m_y + top, kX + left + width, m_y + top));
    }

    // The title band takes 675 twips, so the body begins at 500 + 675 = 1175. A new PDF page is
    // requested only while painting, and only after the first page.
    void startPage()
    {
        if (m_writer && m_page > 0)
            m_writer->newPage();
        m_y = kTop;
        text(QRectF(0, 0, 7937, 454), Qt::AlignLeft, QStringLiteral("LEDGERLINE BY EMPLOYEE"), TextStyle::Title);
        line(0, 567, 14060);
        m_y += 675;
        m_bodyUsed = false;
    }
    // Jumps to kBottom so the footer lands in the same place however full the body is. The page
    // number is printed one-based before the counter advances, so after the last page m_page
    // equals the page count.
    void finishPage()
    {
        m_y = kBottom;
        line(0, 227, 14055);
        text(QRectF(0, 340, 2835, 240), Qt::AlignLeft, m_date, {});
        text(QRectF(11792, 340, 2265, 240), Qt::AlignRight,
             QStringLiteral("Page %1 of %2").arg(m_page + 1).arg(m_pageCount), {});
        ++m_page;
    }
    // Where the band of `height` goes: here, or at the top of the next page.
    void place(int height, int keepWith = 0)
    {
        // Breaks when the band plus what must follow it does not fit; on a still-empty page it
        // breaks only when the band alone overflows. The employee header asks for 735 + 285, so it
        // never sits at a page's foot without its first entry. A full page holds 33 plain entry
        // lines: 1175 + 33 × 285 = 10580 ≤ 10776.
        if (m_y + height + keepWith > kBottom && (m_bodyUsed || m_y + height > kBottom)) {
            finishPage();
            startPage();
        }
        m_bodyUsed = true;
    }

    // Both passes share this walk, so they break pages identically. Rows are taken in order and
    // grouped into runs of one employee, compared case-insensitively, which relies on the query's
    // ORDER BY Employee.
    void walk(QPainter *painter, QPdfWriter *writer)
    {
        m_painter = painter;
        m_writer = writer;
        m_page = 0;
        startPage();
        const TextStyles italic = TextStyle::Italic;
        const TextStyles bold = TextStyle::Bold;
        const auto &rows = m_entries.rows;
        for (int first = 0; first < rows.size();) {
            const QString employee = rows.at(first).at(1).toString();
            int end = first + 1;
            while (end < rows.size() && rows.at(end).at(1).toString().compare(employee, Qt::CaseInsensitive) == 0)
                ++end;

            // Every employee after the first starts on a fresh page. Right after startPage the
            // body is unused, so the first employee does not leave an empty page.
            if (m_bodyUsed) {
                finishPage();
                startPage();
            }
            place(735, 285);
            text(QRectF(340, 113, 2955, 240), Qt::AlignLeft, employee, TextStyles(TextStyle::Bold) | TextStyle::Underlined);
            text(QRectF(907, 454, 1361, 240), Qt::AlignLeft, QStringLiteral("Date Completed"), italic);
            text(QRectF(2381, 454, 2835, 240), Qt::AlignLeft, QStringLiteral("Project"), italic);
            text(QRectF(5669, 454, 2490, 240), Qt::AlignLeft, QStringLiteral("Task Completed"), italic);
            text(QRectF(9676, 454, 793, 240), Qt::AlignRight, QStringLiteral("Hours"), italic);
            text(QRectF(10658, 454, 2948, 240), Qt::AlignLeft, QStringLiteral("Notes or Comments"), italic);
            line(907, 680, 13155);
            m_y += 735;

            DecimalSum hours;
            for (int e = first; e < end; ++e) {
                const QVector<QVariant> &entry = rows.at(e);
                // Columns are 0 Task_ID, 2 S_Date, 3 Job, 4 Task, 5 Hours and 6 Notes; column 1,
                // the employee, appears only in the group header.
                place(285);
                text(QRectF(907, 0, 1440, 240), Qt::AlignLeft, shortDateText(entry.at(2).toDate()), {});
                text(QRectF(2381, 0, 3175, 240), Qt::AlignLeft, entry.at(3).toString(), {});
                text(QRectF(5669, 0, 3855, 240), Qt::AlignLeft, entry.at(4).toString(), {});
                text(QRectF(9744, 0, 725, 240), Qt::AlignRight, number(entry.at(5).toDouble()), {});
                text(QRectF(10658, 0, 3402, 240), Qt::AlignLeft, entry.at(6).toString(), {});
                m_y += 285;
                hours.add(entry.at(5).toDouble());
                // Materials are looked up by Task_ID, column 0; entries without any skip the inner
                // loop.
                const auto used = m_materialsOf.constFind(entry.at(0).toLongLong());
                if (used != m_materialsOf.cend()) {
                    for (int m = used->first; m < used->second; ++m) {
                        const QVector<QVariant> &material = m_materials.rows.at(m);
                        // Each material line is its own 240-twip band and can move to the next
                        // page by itself.
                        place(240);
                        text(QRectF(2834, 0, 1110, 240), Qt::AlignRight, QStringLiteral("Material Used:"), italic);
                        text(QRectF(4081, 0, 1021, 240), Qt::AlignLeft, material.at(1).toString(), {});
                        text(QRectF(5668, 0, 450, 240), Qt::AlignRight, number(material.at(2).toDouble()), {});
                        text(QRectF(6122, 0, 240, 225), Qt::AlignHCenter, QStringLiteral("X"), {});
                        text(QRectF(6348, 0, 4200, 240), Qt::AlignLeft, material.at(3).toString(), {});
                        m_y += 240;
                    }
                }
                // After its materials, each entry is closed by a short rule under the hours column
                // at the current y.
                line(9638, 0, 1020);
            }
            place(510);
            line(9524, 0, 1248);
            text(QRectF(6803, 113, 2490, 225), Qt::AlignRight, QStringLiteral("Total  Hours:"), bold);
            text(QRectF(9524, 113, 945, 225), Qt::AlignRight, number(hours.value()), bold);
            m_y += 510;
            first = end;
        }
        // The last page is closed even when there are no rows, so an empty result still counts one
        // page.
        finishPage();
    }

    const ResultSet &m_entries;
    const ResultSet &m_materials;
    // Maps an entry number to its [first, end) rows in m_materials.
    QHash<qint64, std::pair<int, int>> m_materialsOf;
    QPainter *m_painter = nullptr;
    QPdfWriter *m_writer = nullptr;
    QString m_date;
    // Top of the next band, in twips from the paper's top edge.
    int m_y = 0;
    int m_page = 0;
    int m_pageCount = 0;
    // Whether any band has been placed on the current page since startPage.
    bool m_bodyUsed = false;
};

int baselineExport(Database &db, const QString &path)
{
    // The filter matches kEveryone, and ordering by employee and then date keeps each employee's
    // rows together, as walk() needs.
    const ResultSet entries = db.query(
        QStringLiteral("SELECT Task_ID, Employee, S_Date, Job, Task, Hours, Notes FROM Job_Log "
                       "WHERE (Employee LIKE ?) AND (S_Date >= #1-1-1970#) AND (S_Date <= #1-1-2060#) "
                       "ORDER BY Employee, S_Date, Task_ID"),
        {QStringLiteral("%")});
    // Ordering by Task_ID makes each entry's materials contiguous, which the constructor's ranges
    // require.
    const ResultSet materials = db.query(
        QStringLiteral("SELECT Task_ID, MaterialCode, Number, MaterialDesc FROM Job_Log_Mat ORDER BY Task_ID, ID"));
    HandPainted report(entries, materials);
    const int pages = report.pages();
    QPdfWriter writer(path);
    writer.setResolution(1440);
    // At 1440 dpi, painter units are twips; zero margins mean positions run from the paper's edge.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    report.paint(writer, pages);
    return pages;
}

// As the report module runs it: the data source, the report laid out, the PDF.
int engineExport(const QString &path)
{
    DataEnvironment &source = DataEnvironment::get(6);
    source.closeResult(QStringLiteral("Job_Log_Grouping"));
    // kEveryone selects every entry, so each call reads the full log.
    source.run(QStringLiteral("Job_Log_Grouping"), kEveryone);
    Report &byEmployee = report(QStringLiteral("dataRepEmpProj"));
    byEmployee.setOrientation(QPageLayout::Landscape);
    QString error;
    if (!byEmployee.refresh(&error) || !byEmployee.exportPdf(path, &error))
        qFatal("export failed: %s", qPrintable(error));
    return byEmployee.pageCount();
}

// Points the data sources at the file and opens their connection, outside any timing.
void useDatabase(const QString &file)
{
    settings::setDatabaseLocation(file);
    DataEnvironment::release(6);
    // "nobody" matches no generated name, and the single day in 1970 comes before every S_Date, so
    // the connection opens with nothing read.
    DataEnvironment::get(6).run(QStringLiteral("Job_Log_Grouping"),
                                {QStringLiteral("nobody"), QStringLiteral("1 / 1 / 1970"), QStringLiteral("1 / 1 / 1970")});
}

// Holds the figures from the single iteration for the summary; engineMs stays 0 if this benchmark
// did not run.
struct Figures {
    double engineMs = 0;
    double baselineMs = 0;
    int enginePages = 0;
    int baselinePages = 0;
};
Figures g_times;

void BM_EmployeeReportToPdf(benchmark::State &state)
{
    const QString file = workLogDatabase();
    useDatabase(file);
    const std::shared_ptr<Database> db = openDatabase(file);
    // Run once before timing, so the baseline's handle has already served a query when the timed
    // loop begins, as useDatabase arranges for the engine.
    db->query(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Log"));
    QTemporaryDir dir;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        g_times.baselinePages = baselineExport(*db, dir.filePath("baseline.pdf"));
        auto t1 = std::chrono::steady_clock::now();
        g_times.enginePages = engineExport(dir.filePath("engine.pdf"));
        auto t2 = std::chrono::steady_clock::now();
        // These are milliseconds, while SetIterationTime takes seconds, hence the division below.
        g_times.baselineMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        g_times.engineMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.SetIterationTime(g_times.engineMs / 1000);
    }
    state.counters["pages"] = g_times.enginePages;
    state.counters["engine_ms"] = g_times.engineMs;
    state.counters["baseline_ms"] = g_times.baselineMs;
    state.counters["ratio"] = g_times.engineMs / g_times.baselineMs;
}
BENCHMARK(BM_EmployeeReportToPdf)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

struct Peak {
    long process = 0; // KiB, whole run
    long work = 0;    // KiB, highest RSS from the moment the application was ready
    long ready = 0;   // KiB, RSS at that moment
};
// Filled by BM_PeakMemory; g_engine.process stays 0 if it did not run, which the summary checks.
Peak g_engine;
Peak g_baseline;

// Runs this executable in child mode with the database made here, so the child never builds one.
// It waits up to 30 minutes and parses "process work ready" from its output.
Peak childPeak(const QString &mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--peak-rss", mode, workLogDatabase()});
    if (!child.waitForFinished(1800000) || child.exitCode() != 0)
        qFatal("peak memory run failed: %s", child.readAllStandardError().constData());
    const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(' ');
    return {f.value(0).toLong(), f.value(1).toLong(), f.value(2).toLong()};
}

void BM_PeakMemory(benchmark::State &state)
{
    for (auto _ : state) {
        g_engine = childPeak("engine");
        g_baseline = childPeak("baseline");
    }
    // Only the whole-run peaks become counters; the work and ready figures appear in the summary.
    state.counters["engine_peak_MiB"] = g_engine.process / 1024.0;
    state.counters["baseline_peak_MiB"] = g_baseline.process / 1024.0;
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Indices are zero-based and -1 means none was recorded; the summary adds one to each.
struct PreviewFigures {
    int pages = 0;
    int paintedAtOpening = 0;
    int highestAtOpening = -1;
    int paintedOnTurning = 0;
    int lowestOnTurning = -1;
    int highestOnTurning = -1;
};
PreviewFigures g_preview;

// Returns once at least one page is painted or 10 s have passed, handling events in slices of at
// most 50 ms.
void waitForPainting(const ReportDocument &document)
{
    QElapsedTimer wait;
    wait.start();
    while (document.pagesPainted() == 0 && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 5; ++i) // let any late repaint arrive
        QCoreApplication::processEvents();
}

// The preview of the whole report paints the page it shows, and on turning the page only
// the next one.
void BM_PreviewPaintsOnlyThePageShown(benchmark::State &state)
{
    useDatabase(workLogDatabase());
    Report &byEmployee = report(QStringLiteral("dataRepEmpProj"));
    for (auto _ : state) {
        // Runs the command for every entry inside the loop, because useDatabase left the source
        // with none.
        DataEnvironment::get(6).run(QStringLiteral("Job_Log_Grouping"), kEveryone);
        QString error;
        if (!byEmployee.refresh(&error))
            qFatal("layout failed: %s", qPrintable(error));
        ReportDocument &document = byEmployee.document();
        document.resetPagesPainted();
        auto *preview = new ReportPreview(byEmployee);
        preview->resize(1000, 800);
        preview->show();
        waitForPainting(document);
        g_preview.pages = byEmployee.pageCount();
        g_preview.paintedAtOpening = document.pagesPainted();
        g_preview.highestAtOpening = document.highestPagePainted();
        // Cleared again, so the turning figures cover only painting after nextPage.
        document.resetPagesPainted();
        preview->nextPage();
        waitForPainting(document);
        g_preview.paintedOnTurning = document.pagesPainted();
        g_preview.lowestOnTurning = document.lowestPagePainted();
        g_preview.highestOnTurning = document.highestPagePainted();
        preview->close();
        delete preview;
    }
    state.counters["pages"] = g_preview.pages;
    state.counters["paintings_at_opening"] = g_preview.paintedAtOpening;
    state.counters["paintings_on_turning"] = g_preview.paintedOnTurning;
}
BENCHMARK(BM_PreviewPaintsOnlyThePageShown)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints the peak RSS of the whole process, the peak from the moment the application was
// ready and the RSS at that moment, in KiB.
int peakRssRun(const QString &mode, const QString &file)
{
    {
        // Start-up work (fonts, platform) is done before the mark.
        QPdfWriter warm(QTemporaryDir().filePath("warm.pdf"));
        reportFont({});
    }
    // The peak of this process image alone: ru_maxrss would also count the parent's.
    const long startupPeak = ll::bench::statusKiB("VmHWM");
    // When no new peak can be started, -1 is printed in place of the work figure.
    const bool reset = ll::bench::startNewPeak();
    const long before = ll::bench::statusKiB("VmRSS");
    {
        QTemporaryDir dir;
        if (mode == QLatin1String("engine")) {
            // The child never runs useDatabase, so it points the settings at the file it was
            // handed.
            settings::setDatabaseLocation(file);
            engineExport(dir.filePath("engine.pdf"));
        } else {
            baselineExport(*openDatabase(file), dir.filePath("baseline.pdf"));
        }
    }
    const long workPeak = ll::bench::statusKiB("VmHWM");
    // The first field is the larger of the two peaks, the peak of the whole run.
    std::printf("%ld %ld %ld\n", std::max(startupPeak, workPeak), reset ? workPeak : -1L, before);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Exactly three arguments after the program name, mode and database path, mark a child.
    const bool child = argc == 4 && QByteArray(argv[1]) == "--peak-rss";
    // The children inherit the parent's settings folder.
    QTemporaryDir config;
    // A child keeps the settings folder it inherited instead of pointing at an empty one of its
    // own.
    if (!child)
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    if (child)
        return peakRssRun(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nSummary\n");
    std::printf("  %d log entries, %d materials used, %d employees\n", kEntries, kMaterials, kEmployees);
    // Printed only when the timing benchmark ran; the limit appears beside the ratio, and nothing
    // here compares them.
    if (g_times.engineMs > 0)
        std::printf("  time: engine %.0f ms (%d pages), baseline %.0f ms (%d pages), ratio %.2f (limit 1.50)\n",
                    g_times.engineMs, g_times.enginePages, g_times.baselineMs, g_times.baselinePages,
                    g_times.engineMs / g_times.baselineMs);
    // A peak of 150 MiB against 120 MiB prints +25.0%.
    if (g_engine.process > 0)
        std::printf("  peak RSS: engine %.1f MiB (%.1f MiB while working, %.1f MiB when ready), baseline %.1f MiB "
                    "(%.1f MiB while working); engine vs baseline %+.1f%%\n",
                    g_engine.process / 1024.0, g_engine.work / 1024.0, g_engine.ready / 1024.0,
                    g_baseline.process / 1024.0, g_baseline.work / 1024.0,
                    100.0 * (double(g_engine.process) / double(g_baseline.process) - 1.0));
    // Printed only when the preview benchmark ran; zero-based page indices are shown one-based.
    if (g_preview.pages > 0)
        std::printf("  preview of %d pages: %d painting(s) at opening (highest page %d), %d on turning to page 2 "
                    "(pages %d to %d)\n",
                    g_preview.pages, g_preview.paintedAtOpening, g_preview.highestAtOpening + 1,
                    g_preview.paintedOnTurning, g_preview.lowestOnTurning + 1, g_preview.highestOnTurning + 1);
    return 0;
}
