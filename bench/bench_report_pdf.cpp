// The materials master list over many materials, read from a database file, laid out and
// exported to PDF, against a baseline that reads the same rows once with a plain query and
// paints the same strings at the same positions straight to QPdfWriter. The engine reads
// its rows once too, into the snapshot that layout and every page use.
//
//   bench_report_pdf                                 timings, peak memory per run, preview
//   bench_report_pdf --peak-rss engine 20000 FILE    one run in this process; prints its peak RSS in KiB
//
// Peak memory is measured in a fresh child process per run, so that one run's allocations
// never hide another's. The settings live in a temporary folder, never the user's.

#include "data/Database.h"
#include "data/Settings.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportDocument.h"
#include "reportengine/ReportLayouts.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportText.h"

#include "Measure.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>

using namespace ll;

namespace {

// Eight suppliers; row i gets kSuppliers[i % 8], so each supplier recurs every eighth row.
const char *const kSuppliers[] = {"Hardware Supplies", "Plumbing World", "Sparky Electrical", "Timber Yard",
                                  "Paint Direct", "Roof & Gutter Co", "Fasteners Plus", "Garden Depot"};
// Sixteen words; a description takes kWords[i % 16] and then kWords[(i / 16) % 16], so row 17
// becomes "pipe pipe 27 mm".
const char *const kWords[] = {"Copper", "pipe", "elbow", "PVC", "joiner", "hinge", "bracket", "timber",
                              "batten", "screw", "galvanised", "cable", "conduit", "sealant", "paint", "white"};

// A database file holding `count` materials, made once per run of the benchmark.
QString materialsDatabase(int count)
{
    // Both are function statics. The folder is removed only when the process ends, and the map
    // keeps one path per count, so the timing run, the memory run and each child for one count
    // reuse one file.
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    if (const auto found = made.find(count); found != made.end())
        return found->second;
    const QString path = dir.filePath(QStringLiteral("materials%1.mdb").arg(count));
    QString message;
    const std::shared_ptr<Database> db = Database::create(path, settings::databasePassword(), &message);
    if (!db)
        qFatal("cannot create the database: %s", qPrintable(message));
    Transaction transaction(*db);
    for (int i = 0; i < count; ++i) {
        // Purchase prices run from 0.35 to 2500.34; for i = 1 the remainder is 7919, giving 79.19
        // + 0.35 = 79.54.
        const double purchase = 0.35 + (i * 7919 % 250000) / 100.0;
        const QString description = QStringLiteral("%1 %2 %3 mm").arg(QLatin1String(kWords[i % 16]),
                                                                     QLatin1String(kWords[(i / 16) % 16]))
                                        .arg(10 + i % 90);
        // The code is "M" followed by i + 1 padded to six digits, so i = 0 gives M000001. Pcent is
        // always 25, the sale price is purchase × 1.25, and Location cycles through 40 bays and 7
        // shelves.
        db->execute(QStringLiteral("INSERT INTO Materials (Code, Material, Unit_Purchase_Price, Pcent, "
                                   "Unit_Sale_Price, Supplier, Location) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {QStringLiteral("M%1").arg(i + 1, 6, 10, QLatin1Char('0')), description,
                     QVariant(purchase), 25.0, QVariant(purchase * 1.25),
                     QString::fromLatin1(kSuppliers[i % 8]),
                     QStringLiteral("Bay %1, shelf %2").arg(1 + i % 40).arg(1 + i % 7)});
    }
    transaction.commit();
    // The path is cached only after the commit, so a later call never hands out a half-filled
    // file.
    made.emplace(count, path);
    return path;
}

// Opens a separate handle on the file. It aborts instead of returning null, so callers dereference
// the result directly.
std::shared_ptr<Database> openDatabase(const QString &path)
{
    std::shared_ptr<Database> db = Database::open(path, settings::databasePassword());
    if (!db)
        qFatal("cannot open %s", qPrintable(path));
    return db;
}

// The C locale keeps '.' as the decimal point whatever default locale main installs; 79.54 prints
// as "$79.54".
QString dollars(double value)
{
    return QStringLiteral("$") + QLocale::c().toString(value, 'f', 2);
}

// The same page as the report, written by hand: header, 20 lines of 435 twips, footer.
int baselineExport(Database &db, const QString &path)
{
    // Every row is held in memory for the whole export. There is no ORDER BY, so rows are painted
    // in the order the query yields them.
    const ResultSet rows = db.query(QStringLiteral(
        "SELECT Code, Material, Unit_Purchase_Price, Pcent, Unit_Sale_Price, Supplier, Location FROM Materials"));
    QPdfWriter writer(path);
    // At 1440 dots per inch one painter unit is one twip, so the report's twip positions are used
    // as they stand.
    writer.setResolution(1440);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    QPainter p(&writer);
    const QFont title = reportFont(TextStyle::Title);
    const QFont bold = reportFont(TextStyle::Bold);
    const QFont plain = reportFont({});
    // The landscape page's height in twips, which is A4's 210 mm side.
    const int paperHeight = 11906;
    const int x = 500;
    // Body space divided by line height: (11906 − 1000 − 1425 − 705) / 435 = 8776 / 435, truncated
    // to 20 lines a page.
    const int perPage = (paperHeight - 1000 - 1425 - 705) / 435;
    // Rounds up and never goes below one, so an empty table still gets one page with its header
    // and footer; 2000 rows make 100 pages and 20000 make 1000.
    const int pages = std::max(1, int((rows.rows.size() + perPage - 1) / perPage));
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
    const int topLeft = Qt::AlignLeft | Qt::AlignTop;
    const int topRight = Qt::AlignRight | Qt::AlignTop;
    p.setPen(QPen(Qt::black, 15));
    for (int page = 0; page < pages; ++page) {
        // The writer starts with one page open, so a new page is requested only from the second
        // page on.
        if (page > 0)
            writer.newPage();
        p.setFont(title);
        p.drawText(QRectF(x, 689, 14175, 570), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Materials Master List"));
        p.setFont(bold);
        // Header cells are offsets from the left edge x; the two price headings are right-aligned
        // to sit over the right-aligned amounts.
        p.drawText(QRectF(x, 1445, 1695, 375), topLeft, QStringLiteral("Part No / Code"));
        p.drawText(QRectF(x + 2079, 1445, 3390, 375), topLeft, QStringLiteral("Material Description"));
        p.drawText(QRectF(x + 5858, 1445, 1125, 375), topRight, QStringLiteral("Unit Price"));
        p.drawText(QRectF(x + 7370, 1445, 1140, 375), topRight, QStringLiteral("Sell Price"));
        p.drawText(QRectF(x + 9071, 1445, 2646, 375), topLeft, QStringLiteral("Supplier"));
        p.drawText(QRectF(x + 11906, 1445, 2267, 375), topLeft, QStringLiteral("Location"));
        p.drawLine(QLineF(x, 1823, x + 14173, 1823));
        p.setFont(plain);
        // The page's slice of rows is [first, last); with 2000 rows, page 99 draws rows 1980 to
        // 1999, and the last page may hold fewer than 20.
        const int first = page * perPage;
        const int last = std::min(int(rows.rows.size()), first + perPage);
        for (int i = first; i < last; ++i) {
            const QVector<QVariant> &v = rows.rows.at(i);
            // The twentieth line (index 19) starts at 1925 + 19 × 435 = 10190 and ends at 10568,
            // above the footer at 10701.
            const qreal y = 1925 + (i - first) * 435;
            p.drawText(QRectF(x, y, 1701, 378), topLeft, v.at(0).toString());
            p.drawText(QRectF(x + 2079, y, 3405, 378), topLeft, v.at(1).toString());
            p.drawText(QRectF(x + 5669, y, 1320, 375), topRight, dollars(v.at(2).toDouble()));
            p.drawText(QRectF(x + 7181, y, 1320, 375), topRight, dollars(v.at(4).toDouble()));
            p.drawText(QRectF(x + 9071, y, 2646, 375), topLeft, v.at(5).toString());
            p.drawText(QRectF(x + 11906, y, 2265, 375), topLeft, v.at(6).toString());
        }
        // 11906 − 500 − 705 = 10701; the rule falls at 10890 and the footer text at 11079.
        const int footer = paperHeight - 500 - 705;
        p.drawLine(QLineF(x, footer + 189, x + 14173, footer + 189));
        p.drawText(QRectF(x, footer + 378, 2835, 240), topLeft, date);
        p.drawText(QRectF(x + 11906, footer + 378, 2265, 240), topRight,
                   QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
    }
    p.end();
    return pages;
}

// The way the Materials window prints its listing: the data source runs its command,
// the report lays out what it reads and exports it.
int engineExport(const QString &path)
{
    // Runs on the same environment object every time; closing the Materials result before running
    // the command again makes each iteration repeat the read.
    DataEnvironment &source = DataEnvironment::get(1);
    source.closeResult(QStringLiteral("Materials"));
    source.setCommandText(QStringLiteral("Materials"), QStringLiteral("Materials"));
    source.run(QStringLiteral("Materials"));
    Report &list = report(QStringLiteral("dataRepMat"));
    // Set on every call, before layout, so the pages come out landscape like the baseline's.
    list.setOrientation(QPageLayout::Landscape);
    QString error;
    // Short-circuits: exportPdf is not attempted when refresh fails, and either failure ends the
    // process with the error text.
    if (!list.refresh(&error) || !list.exportPdf(path, &error))
        qFatal("export failed: %s", qPrintable(error));
    return list.pageCount();
}

// Points the data sources at `file`; the connection is opened here, outside any timing.
void useDatabase(const QString &file)
{
    settings::setDatabaseLocation(file);
    // Releasing environment 1 and getting it again makes each row count start from the location
    // just set.
    DataEnvironment::release(1);
    DataEnvironment::get(1).run(QStringLiteral("Materials"));
}

struct Figures {
    double engineMs = 0;
    double baselineMs = 0;
    int pages = 0;
};
std::map<int, Figures> g_times;

void BM_MaterialsListToPdf(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString file = materialsDatabase(count);
    useDatabase(file);
    // The baseline's own handle is opened before timing, so neither side pays for opening the
    // file.
    const std::shared_ptr<Database> db = openDatabase(file);
    QTemporaryDir dir;
    double engine = 0;
    double baseline = 0;
    int pages = 0;
    // Baseline and engine run back to back in each iteration. Only the engine's seconds go to
    // SetIterationTime, which UseManualTime makes the reported time; the baseline's seconds are
    // summed separately.
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        baselineExport(*db, dir.filePath("baseline.pdf"));
        auto t1 = std::chrono::steady_clock::now();
        pages = engineExport(dir.filePath("engine.pdf"));
        auto t2 = std::chrono::steady_clock::now();
        const double b = std::chrono::duration<double>(t1 - t0).count();
        const double e = std::chrono::duration<double>(t2 - t1).count();
        baseline += b;
        engine += e;
        state.SetIterationTime(e);
    }
    const double n = double(state.iterations());
    state.counters["pages"] = pages;
    state.counters["engine_ms"] = engine / n * 1000;
    state.counters["baseline_ms"] = baseline / n * 1000;
    // A ratio of totals equals the ratio of the means; 1.2 s against 0.8 s gives 1.5.
    state.counters["ratio"] = engine / baseline;
    g_times[count] = {engine / n * 1000, baseline / n * 1000, pages};
}
BENCHMARK(BM_MaterialsListToPdf)->Arg(2000)->Arg(20000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

struct Peak {
    long process = 0; // KiB, whole run
    long work = 0;    // KiB, highest RSS while reading the rows and exporting
    long ready = 0;   // KiB, RSS when the application was ready
};
struct Peaks {
    Peak first;  // engine
    Peak second; // baseline
};
std::map<int, Peaks> g_peaks;

// Starts this same executable with --peak-rss. The database is made or found in this process
// first, so the child only opens it, and the child inherits this process's settings folder through
// the environment.
Peak childPeak(const QString &mode, int count)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--peak-rss", mode, QString::number(count), materialsDatabase(count)});
    // Waits up to ten minutes; a timeout or a non-zero exit aborts with the child's error output.
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        qFatal("peak memory run failed: %s", child.readAllStandardError().constData());
    // simplified() drops the trailing newline and any extra spaces, so "a b c\n" splits into three
    // fields; a missing field reads as 0.
    const QStringList f = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(' ');
    return {f.value(0).toLong(), f.value(1).toLong(), f.value(2).toLong()};
}

// Runs the engine child and then the baseline child, each in a fresh process, for one iteration.
void BM_PeakMemory(benchmark::State &state)
{
    const int count = int(state.range(0));
    Peak engine;
    Peak baseline;
    for (auto _ : state) {
        engine = childPeak("engine", count);
        baseline = childPeak("baseline", count);
    }
    state.counters["engine_peak_MiB"] = engine.process / 1024.0;
    state.counters["engine_work_peak_MiB"] = engine.work / 1024.0;
    state.counters["baseline_peak_MiB"] = baseline.process / 1024.0;
    state.counters["baseline_work_peak_MiB"] = baseline.work / 1024.0;
    state.counters["ready_MiB"] = engine.ready / 1024.0;
    g_peaks[count] = {engine, baseline};
}
BENCHMARK(BM_PeakMemory)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PreviewOpensOnTheFirstPage(benchmark::State &state)
{
    // Layout happens inside the loop, so the measured time covers refresh, opening the preview and
    // its first painting.
    useDatabase(materialsDatabase(int(state.range(0))));
    Report &list = report(QStringLiteral("dataRepMat"));
    int painted = 0;
    int highest = -1;
    for (auto _ : state) {
        QString error;
        if (!list.refresh(&error))
            qFatal("layout failed: %s", qPrintable(error));
        // Clears the counters so only this preview's paintings are counted.
        list.document().resetPagesPainted();
        auto *preview = new ReportPreview(list);
        preview->show();
        QElapsedTimer wait;
        wait.start();
        // Waits up to 10 s for the first page to be painted, handling events in slices of at most
        // 50 ms.
        while (list.document().pagesPainted() == 0 && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int i = 0; i < 5; ++i) // let any late repaint arrive
            QCoreApplication::processEvents();
        painted = list.document().pagesPainted();
        highest = list.document().highestPagePainted();
        preview->close();
        QCoreApplication::processEvents();
    }
    state.counters["pages"] = list.pageCount();
    state.counters["paintings"] = painted;
    // The highest index is zero-based; adding one gives a page number.
    state.counters["highest_page_painted"] = highest + 1;
}
BENCHMARK(BM_PreviewOpensOnTheFirstPage)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints the peak RSS of the whole process (start-up included), the peak from the moment
// the application was ready, and the RSS at that moment, in KiB.
int peakRssRun(const QString &mode, int count, const QString &file)
{
    {
        // Start-up work (fonts, platform) is done before the mark.
        QPdfWriter warm(QTemporaryDir().filePath("warm.pdf"));
        reportFont({});
    }
    // The peak of this process image alone: ru_maxrss would also count the parent that
    // started it, whose peak is carried over the fork.
    const long startupPeak = ll::bench::statusKiB("VmHWM");
    // When no new peak can be started, -1 is printed in place of the work figure.
    const bool reset = ll::bench::startNewPeak();
    const long before = ll::bench::statusKiB("VmRSS");
    {
        QTemporaryDir dir;
        if (mode == QLatin1String("engine")) {
            // The child never calls useDatabase, so it points the settings at the file itself.
            settings::setDatabaseLocation(file);
            engineExport(dir.filePath("engine.pdf"));
        } else {
            baselineExport(*openDatabase(file), dir.filePath("baseline.pdf"));
        }
    }
    const long workPeak = ll::bench::statusKiB("VmHWM");
    // The first field is the larger of the start-up and work peaks, the peak of the whole run; all
    // three go on one line for childPeak to parse.
    std::printf("%ld %ld %ld\n", std::max(startupPeak, workPeak), reset ? workPeak : -1L, before);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Exactly four arguments after the program name mark a child run.
    const bool child = argc == 5 && QByteArray(argv[1]) == "--peak-rss";
    // The children inherit the parent's settings folder.
    QTemporaryDir config;
    // A child keeps the folder it inherited; pointing it at a new, empty folder of its own would
    // lose the parent's settings.
    if (!child)
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    // Fixes the date text both sides draw, whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    if (child)
        return peakRssRun(QString::fromLatin1(argv[2]), QByteArray(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nSummary\n");
    for (const auto &[count, f] : g_times)
        std::printf("  %6d materials, %4d pages: engine %.0f ms, baseline %.0f ms, ratio %.2f\n", count, f.pages,
                    f.engineMs, f.baselineMs, f.engineMs / f.baselineMs);
    for (const auto &[count, peak] : g_peaks)
        std::printf("  %6d materials: peak RSS engine %.1f MiB (%.1f MiB while working, %.1f MiB when ready), "
                    "baseline %.1f MiB (%.1f MiB while working)\n",
                    count, peak.first.process / 1024.0, peak.first.work / 1024.0, peak.first.ready / 1024.0,
                    peak.second.process / 1024.0, peak.second.work / 1024.0);
    // The comparisons print only when both counts were measured, since a benchmark filter may skip
    // one; 120 MiB against 100 MiB prints +20.0%.
    if (g_peaks.count(2000) && g_peaks.count(20000)) {
        const Peak &small = g_peaks[2000].first;
        const Peak &large = g_peaks[20000].first;
        std::printf("  engine peak RSS at 20000 vs 2000: %+.1f%%\n",
                    100.0 * (double(large.process) / double(small.process) - 1.0));
        std::printf("  baseline peak RSS at 20000 vs 2000: %+.1f%%\n",
                    100.0 * (double(g_peaks[20000].second.process) / double(g_peaks[2000].second.process) - 1.0));
    }
    if (g_peaks.count(20000))
        std::printf("  engine peak RSS vs baseline peak RSS at 20000: %+.1f%%\n",
                    100.0 * (double(g_peaks[20000].first.process) / double(g_peaks[20000].second.process) - 1.0));
    return 0;
}
