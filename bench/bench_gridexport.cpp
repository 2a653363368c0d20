// Exporting a grid of 100,000 log rows to CSV and to an Excel workbook: the memory each export
// takes above the window's own (peak resident size while it runs, less the resident size
// before it), and its time, against building the same CSV text in memory at once (what a plain
// export would do). The window's paints during an export are counted while a timer keeps
// asking for them.
#include "ui/Binding.h"
#include "ui/GridExport.h"
#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Settings.h"

#include "Measure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

// The recursive query counts i from 0 while i + 1 stays below this, so exactly 100,000 rows (i = 0
// to 99,999) go into Job_Log.
constexpr int kRows = 100000;

// Counts the paint events of the object it filters and returns false, so each paint still reaches
// the grid's viewport; main resets the count before each export.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Turns the kibibytes read from the process status into mebibytes, e.g. 3072 KiB gives 3.0.
double mib(long kib)
{
    return double(kib) / 1024.0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tallybook.mdb"));
    auto db = ll::Database::create(path, ll::settings::databasePassword());
    if (!db) {
        std::fprintf(stderr, "no database could be created (is a password configured?)\n");
        return 1;
    }
    // The % signs followed by a space are SQLite's modulo; only %1 is replaced by arg. Every
    // fiftieth row (i % 50 = 0) is marked complete, with its completion date equal to its log
    // date, and the other rows leave Job_Completed empty. Every row's Notes holds double quotes.
    db->executeNative(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
        "INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, Est_JobCost, Notes, "
        "Job_Complete, Job_Completed) "
        "SELECT i % 40, 'Project ' || (i % 40), 'Client ' || (i % 13), 'Employee ' || (i % 9), "
        "'Task number ' || i, date('2020-01-01', '+' || (i % 2000) || ' days'), 1.5 + i % 7, "
        "455000 + i, 'Note about the work, with \"quotes\"', CASE WHEN i % 50 = 0 THEN -1 ELSE 0 END, "
        "CASE WHEN i % 50 = 0 THEN date('2020-01-01', '+' || (i % 2000) || ' days') END FROM n")
                          .arg(kRows));

    // Read before the source, grid and window exist, so windowOwn minus this is what the loaded
    // window costs.
    const long beforeWindow = ll::bench::statusKiB("VmRSS");
    QWidget window;
    auto *source = new ll::RecordSource(QStringLiteral("dtaJLog"), &window);
    source->setDatabase(db);
    source->setQuery(QStringLiteral("SELECT * FROM Job_Log ORDER BY S_Date ASC"));
    source->refresh();
    auto *grid = new QTableView(&window);
    using ll::Format;
    ll::setupGrid(grid, source,
                  {{QStringLiteral("Project"), QStringLiteral("Job")},
                   {QStringLiteral("Client"), QStringLiteral("Client")},
                   {QStringLiteral("Employee"), QStringLiteral("Employee")},
                   {QStringLiteral("Task"), QStringLiteral("Task")},
                   {QStringLiteral("Date"), QStringLiteral("S_Date"), Format::ShortDate},
                   {QStringLiteral("Hours"), QStringLiteral("Hours")},
                   {QStringLiteral("Cost"), QStringLiteral("Est_JobCost"), Format::Currency},
                   {QStringLiteral("Notes"), QStringLiteral("Notes")},
                   {QStringLiteral("Completed"), QStringLiteral("Job_Completed"), Format::ShortDate}});
    window.resize(900, 600);
    grid->resize(900, 600);
    window.show();
    // Lets the shown window lay out and process its pending events before its resident size is
    // read.
    QCoreApplication::processEvents();
    const long windowOwn = ll::bench::statusKiB("VmRSS");

    // Each export, with the window asked to repaint every 10 ms.
    PaintCounter counter;
    // The table draws on its viewport, so the paints are counted there.
    grid->viewport()->installEventFilter(&counter);
    QTimer repaint;
    // Each tick only schedules a paint. Paints are delivered only while the event loop runs, so
    // the count shows whether the window kept painting during the export.
    QObject::connect(&repaint, &QTimer::timeout, grid->viewport(), qOverload<>(&QWidget::update));
    struct Run {
        qint64 ms = 0;
        long peakKiB = 0;
        int paints = 0;
        qint64 bytes = 0;
        bool written = false;
    };
    // Resets the peak, records the resident size, starts the export and runs a local event loop
    // until the finished signal quits it. If toFile gives no job, the Run comes back with written
    // false and zero figures.
    const auto exportTo = [&](const QString &file, ll::GridExport::FileType type) {
        Run run;
        if (!ll::bench::startNewPeak())
            std::fprintf(stderr, "note: the peak could not be reset; figures include earlier peaks\n");
        const long base = ll::bench::statusKiB("VmRSS");
        counter.paints = 0;
        QElapsedTimer clock;
        clock.start();
        ll::GridExport *job = ll::GridExport::toFile(grid, file, type);
        if (!job)
            return run;
        QEventLoop loop;
        QObject::connect(job, &ll::GridExport::finished, &loop,
                         [&](ll::GridExport::Outcome outcome) {
                             run.written = outcome == ll::GridExport::Outcome::Written;
                             loop.quit();
                         });
        // The timer starts only after the finished signal is connected, and it stops as soon as
        // the loop ends, so it ticks only while this export runs.
        repaint.start(10);
        loop.exec();
        repaint.stop();
        run.ms = clock.elapsed();
        // VmHWM is the highest resident size since startNewPeak, so subtracting the base gives the
        // rise above the window's own.
        run.peakKiB = ll::bench::statusKiB("VmHWM") - base;
        run.paints = counter.paints;
        run.bytes = QFileInfo(file).size();
        return run;
    };
    const QString csv = dir.filePath(QStringLiteral("log.csv"));
    const Run csvRun = exportTo(csv, ll::GridExport::FileType::Csv);
    const Run xlsxRun = exportTo(dir.filePath(QStringLiteral("log.xlsx")), ll::GridExport::FileType::Excel);
    if (!csvRun.written || !xlsxRun.written) {
        std::fprintf(stderr, "an export was not written\n");
        return 1;
    }
    // Only the CSV run is set against the in-memory build, since both produce CSV text.
    const long exportPeak = csvRun.peakKiB;
    const qint64 exportMs = csvRun.ms;
    const qint64 bytes = csvRun.bytes;

    // The same text built at once in memory.
    ll::bench::startNewPeak();
    // The peak is reset again so the CSV export's high-water mark does not count toward this
    // figure.
    const long wholeBase = ll::bench::statusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    QByteArray whole = ll::gridCsv(grid);
    const qint64 wholeMs = clock.elapsed();
    const long wholePeak = ll::bench::statusKiB("VmHWM") - wholeBase;
    // Only lengths are compared: the written file must be exactly three bytes longer than the text
    // built in memory. Texts of those lengths pass even if their contents differ.
    const bool same = bytes == whole.size() + 3;
    // Frees the whole text once it has been measured.
    whole.clear();

    std::printf("grid of %d log rows; the loaded window takes %.1f MiB resident\n", source->rowCount(),
                mib(windowOwn - beforeWindow));
    for (const auto &[name, run] : {std::pair{"CSV", csvRun}, std::pair{"Excel", xlsxRun}})
        std::printf("export to %s (%.1f MiB written): %lld ms, peak %.2f MiB above the window's own, "
                    "%d repaints while it ran\n",
                    name, double(run.bytes) / 1048576.0, static_cast<long long>(run.ms), mib(run.peakKiB), run.paints);
    // Each ratio falls back to 0.0 when the in-memory figure is zero, so a measurement too small
    // to register does not divide by zero.
    std::printf("the same text built at once: %lld ms, peak %.2f MiB; memory ratio %.3f, time ratio %.2f%s\n",
                static_cast<long long>(wholeMs), mib(wholePeak),
                wholePeak > 0 ? double(exportPeak) / double(wholePeak) : 0.0,
                wholeMs > 0 ? double(exportMs) / double(wholeMs) : 0.0, same ? "" : " (the texts differ!)");
    // The exit status rests on the length check alone; the memory and time ratios are printed but
    // never tested.
    return same ? 0 : 1;
}
