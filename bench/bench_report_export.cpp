// The employee report over every employee and every date of a large work log (500,000 log
// entries over 50 employees, 100,000 materials used), opened in its real preview and
// exported to PDF from it, offscreen, as the user does it:
//
//   - the preview opens as the report module opens it, reading and laying out beside the
//     window: the longest time the interface thread was blocked meanwhile, and, for an open
//     cancelled while the rows are still being read, how long until it stopped;
//   - while the pages are written, a timer on the interface thread measures the longest
//     time between two of its ticks: the longest the window could not paint or answer;
//   - a second export to a file that exists is cancelled a few seconds in: how long until the
//     export has stopped, and whether the earlier file is byte for byte as it was with nothing
//     left beside it;
//   - the process's memory (RSS after malloc_trim) before the preview opened and after it
//     closed. "Before" is taken once the program has shown a small report from the same data
//     source, so the connection, fonts and PDF writer that stay for the run are counted on both
//     sides.
//
// One line per figure, each ending in "ratio R (target <= T)" or "figure F (bound B)"; the
// exit status is 1 when any is missed. The settings live in a temporary folder.
//
//   bench_report_export [entries]      500000 when not given

#include "data/Database.h"
#include "data/Settings.h"
#include "ui/DialogService.h"
#include "ui/LongTask.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

using namespace ll;

namespace {

constexpr int kEmployees = 50;
constexpr int kProbeMilliseconds = 10;
constexpr int kCancelAfterMilliseconds = 3000;
constexpr int kCancelReadAfterMilliseconds = 2000;
constexpr double kBlockedBound = 100;
constexpr double kCancelBound = 1000;
constexpr double kMemoryTarget = 1.10;

const QString kCommand = QStringLiteral("Job_Log_Grouping");

// Ten years of a firm's log, written in one transaction by the engine itself.
void fillLog(const QString &path, int entries)
{
    QString message;
    const std::shared_ptr<Database> db = Database::create(path, settings::databasePassword(), &message);
    if (!db)
        qFatal("cannot create the database: %s", qPrintable(message));
    Transaction fill(*db);
    db->executeNative(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
        "INSERT INTO Job_Log (Task_ID, Job_ID, Job, Client, Employee, Task, S_Date, Hours, Est_JobCost, Notes, "
        "Job_Complete) "
        "SELECT i + 1, 1 + i %% 2000, 'Project ' || (1 + i %% 2000), 'Client ' || (i %% 300), "
        "'Employee ' || substr('0' || (1 + (i * 7) %% %2), -2), 'Task number ' || (i %% 20000), "
        "date('2016-01-04', '+' || ((i * 7919) %% 3650) || ' days'), 0.25 * (1 + i %% 32), "
        "(1 + i %% 32) * 112500, CASE WHEN i %% 5 = 0 THEN NULL ELSE 'Note ' || i || ' on the work done' END, "
        "0 FROM n")
                          .replace(QStringLiteral("%%"), QStringLiteral("%"))
                          .arg(entries)
                          .arg(kEmployees));
    db->executeNative(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
        "INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, UnitCost, SubCost, "
        "DateUsed, MatID, SumMat) "
        "SELECT 1 + i %% 2000, 1 + (i * 5) %% %2, 'M-' || (i %% 800), 'Material ' || (i %% 800), 1 + i %% 12, "
        "12500, 12500 * (1 + i %% 12), '2016-01-04', i %% 800, 0 FROM n")
                          .replace(QStringLiteral("%%"), QStringLiteral("%"))
                          .arg(entries / 5)
                          .arg(entries));
    fill.commit();
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// What the process holds once freed memory is given back.
long settledKiB()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    malloc_trim(0);
    return residentKiB();
}

// Answers the save dialog with the file to write; a message is a failure of the run.
class Dialogs final : public DialogService {
public:
    QString savePath;
    int messages = 0;

    QMessageBox::StandardButton message(QWidget *, Icon, const QString &text, const QString &title,
                                        QMessageBox::StandardButtons) override
    {
        ++messages;
        std::fprintf(stderr, "message \"%s\": %s\n", qPrintable(title), qPrintable(text));
        return QMessageBox::Ok;
    }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { return savePath; }
    void setBusy(bool) override {}
};

// The longest time between two ticks of a timer on the interface thread while it runs.
class Probe final {
public:
    Probe()
    {
        m_timer.setInterval(kProbeMilliseconds);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

// As the report module opens it: the command gets its values, and showing the report reads
// them. Null when the open was cancelled.
ReportPreview *showEmployeeReport(const QVariantList &params)
{
    DataEnvironment &source = DataEnvironment::get(6);
    if (source.resultOpen(kCommand))
        source.closeResult(kCommand);
    source.setParameters(kCommand, params);
    Report &byEmployee = report(QStringLiteral("dataRepEmpProj"));
    byEmployee.setOrientation(QPageLayout::Landscape);
    byEmployee.show(nullptr);
    ReportPreview *preview = byEmployee.preview();
    if (!preview)
        return nullptr;
    byEmployee.document().resetPagesPainted();
    QElapsedTimer wait;
    wait.start();
    while (byEmployee.document().pagesPainted() == 0 && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return preview;
}

void exportFrom(ReportPreview *preview, Dialogs &dialogs, const QString &path)
{
    dialogs.savePath = path;
    preview->findChild<QAction *>(QStringLiteral("actExportPdf"))->trigger();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool g_missed = false;

void figure(const char *what, double value, double bound, const char *unit)
{
    std::printf("%s: figure %.1f%s (bound %.1f%s)\n", what, value, unit, bound, unit);
    g_missed = g_missed || value > bound;
}

} // namespace

int main(int argc, char **argv)
{
    mallopt(M_ARENA_MAX, 1); // as Ledgerline's own main does
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    const int entries = argc > 1 ? QByteArray(argv[1]).toInt() : 500000;

    QElapsedTimer clock;
    clock.start();
    const QString database = QDir(home.path()).filePath(QStringLiteral("Tallybook.mdb"));
    fillLog(database, entries);
    settings::setDatabaseLocation(database);
    std::printf("log of %d entries over %d employees written in %.1f s\n", entries, kEmployees,
                clock.nsecsElapsed() / 1e9);

    Dialogs dialogs;
    DialogService::setInstance(&dialogs);
    const QString pdfs = QDir(home.path()).filePath(QStringLiteral("pdf"));
    QDir().mkpath(pdfs);

    // One employee's week, shown and exported: what stays for the run is in place.
    {
        ReportPreview *small = showEmployeeReport(
            {QStringLiteral("Employee 01"), QStringLiteral("1 / 3 / 2020"), QStringLiteral("7 / 3 / 2020")});
        if (!small)
            qFatal("the preview did not open");
        exportFrom(small, dialogs, QDir(home.path()).filePath(QStringLiteral("warm.pdf")));
        small->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const QVariantList everyone{QStringLiteral("%"), QStringLiteral("1 / 1 / 1970"), QStringLiteral("1 / 1 / 2060")};
    Probe probe;
    // Opened and cancelled while its rows are still being read.
    {
        QElapsedTimer sinceCancel;
        QTimer::singleShot(kCancelReadAfterMilliseconds, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<ll::ProgressDialog *>(w); dialog && dialog->isVisible()) {
                    sinceCancel.start();
                    dialog->cmdCancel->click();
                }
        });
        probe.start();
        const ReportPreview *cancelled = showEmployeeReport(everyone);
        const double blocked = probe.stop();
        if (cancelled || !sinceCancel.isValid())
            qFatal("the report opened before it could be cancelled");
        figure("from Cancel while the rows were read until the report stopped", sinceCancel.nsecsElapsed() / 1e6,
               kCancelBound, " ms");
        figure("longest the interface thread was blocked while reading and cancelling", blocked, kBlockedBound,
               " ms");
    }

    const long before = settledKiB();

    clock.restart();
    probe.start();
    ReportPreview *preview = showEmployeeReport(everyone);
    const double blockedOpening = probe.stop();
    if (!preview)
        qFatal("the preview did not open");
    const int pages = preview->report().pageCount();
    std::printf("preview of %d pages open in %.1f s (read and laid out beside the window)\n", pages,
                clock.nsecsElapsed() / 1e9);
    figure("longest the interface thread was blocked while the preview opened", blockedOpening, kBlockedBound,
           " ms");
    const long open = residentKiB();

    const QString whole = QDir(pdfs).filePath(QStringLiteral("everyone.pdf"));
    clock.restart();
    probe.start();
    exportFrom(preview, dialogs, whole);
    const double blocked = probe.stop();
    const double exportSeconds = clock.nsecsElapsed() / 1e9;
    if (!QFile::exists(whole) || dialogs.messages > 0)
        qFatal("the export did not write %s", qPrintable(whole));
    std::printf("exported %d pages (%.1f MiB) in %.1f s\n", pages, QFile(whole).size() / 1048576.0, exportSeconds);
    figure("longest the interface thread was blocked while exporting", blocked, kBlockedBound, " ms");

    // The same export over last week's file, cancelled on the way.
    const QString earlierPath = QDir(pdfs).filePath(QStringLiteral("last week.pdf"));
    const QByteArray earlier = QByteArray("%PDF-1.4 the report exported last week\n").repeated(1000);
    {
        QFile file(earlierPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(earlier) != earlier.size())
            qFatal("cannot write %s", qPrintable(earlierPath));
    }
    QElapsedTimer sinceCancel;
    bool cancelled = false;
    QTimer::singleShot(kCancelAfterMilliseconds, preview, [&] {
        auto *dialog = preview->findChild<ll::ProgressDialog *>();
        if (dialog && dialog->isVisible()) {
            sinceCancel.start();
            dialog->cmdCancel->click();
            cancelled = true;
        }
    });
    probe.start();
    exportFrom(preview, dialogs, earlierPath);
    const double stopped = sinceCancel.isValid() ? sinceCancel.nsecsElapsed() / 1e6 : -1;
    const double blockedCancelling = probe.stop();
    if (!cancelled)
        qFatal("the export ended before it could be cancelled");
    QFile after(earlierPath);
    const bool unchanged = after.open(QIODevice::ReadOnly) && after.readAll() == earlier;
    const QStringList left = filesIn(pdfs);
    figure("from Cancel until the export stopped", stopped, kCancelBound, " ms");
    figure("longest the interface thread was blocked while cancelling", blockedCancelling, kBlockedBound, " ms");
    figure("bytes of the earlier file changed by the cancelled export", unchanged ? 0 : 1, 0, "");
    figure("files left beside the earlier file", double(left.size() - 2), 0, "");
    if (dialogs.messages > 0)
        figure("messages shown for a cancelled export", dialogs.messages, 0, "");

    preview->close();
    const long closed = settledKiB();
    const double ratio = double(closed) / double(before);
    std::printf("memory: %.1f MiB before the preview opened, %.1f MiB with it open, %.1f MiB after it closed\n",
                before / 1024.0, open / 1024.0, closed / 1024.0);
    std::printf("memory after the preview closed against before it opened: ratio %.2f (target <= %.2f)\n", ratio,
                kMemoryTarget);
    g_missed = g_missed || ratio > kMemoryTarget;

    DialogService::setInstance(nullptr);
    return g_missed ? 1 : 0;
}
