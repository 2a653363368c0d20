// ledgerline-shots <help folder>: the pictures of the help pages, taken from the real windows
// and reports on a sample database each time the help is built, so that no page shows a
// window as it used to be.
//
// Writes <folder>/images/<page>.png for every window of kWindows and <report>.png for every
// report of the catalogue (its first page), and lists them in <folder>/Ledgerline.hhp so that
// the help compiler takes them into the help file. A window that cannot be opened, or that
// shows any message while it opens, fails the run: its page would show something else.
#include "app/frmOview.h"
#include "app/mdiMain.h"
#include "data/Database.h"
#include "data/SampleData.h"
#include "data/Settings.h"
#include "projects/frmJobCard.h"
#include "projects/frmJobProg.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"
#include "reports/frmReport.h"
#include "reports/frmUTasks.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QToolButton>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

using namespace ll;

namespace {

// The project the project windows and reports show: the sample project with the most work logged.
qint64 g_sampleProject = 0;

// The windows, each by the page that shows it, the command that opens it (as the menus do)
// and, where the page explains a state the window is not opened in, what brings it there.
// The main window itself is taken with nothing open in it.
struct WindowShot {
    const char *page;
    std::function<void(mdiMain &)> open;
    std::function<void(QWidget *)> prepare = {};
};

// Windows that open maximised are pictured at their own size.
void showNormally(QWidget *window)
{
    WindowRegistry::instance().showNormal(window);
}

// A window of its own that opens filling the screen, pictured at a size that shows it whole.
void showAt(QWidget *window, QSize size)
{
    window->showNormal();
    window->resize(size);
}

// The notes beside a box of the overview, as when the mouse rests on it.
void restMouseOn(QWidget *widget)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), widget->mapToGlobal(QPointF(4, 4)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

const std::vector<WindowShot> &windowShots()
{
    static const std::vector<WindowShot> shots = {
        {"overview", &mdiMain::openOverview,
         [](QWidget *w) { restMouseOn(static_cast<frmOview *>(w)->fbtnJobList); }},
        {"tipofday", &mdiMain::showTipAtStartup},
        {"about", &mdiMain::openAbout},
        {"clients", &mdiMain::openClients},
        {"employees", &mdiMain::openEmployees},
        {"materials", &mdiMain::openMaterials},
        {"projectcard", &mdiMain::openNewProject},
        {"projectedit", [](mdiMain &) { frmJobCard::openForEditing(g_sampleProject); }},
        {"logentry", &mdiMain::openLogEntry},
        {"projectlist", &mdiMain::openProjects, showNormally},
        {"progress", [](mdiMain &) { frmJobProg::showProgress(g_sampleProject, true); }, showNormally},
        {"tasklog", &mdiMain::openTaskLog, [](QWidget *w) { showAt(w, QSize(1000, 560)); }},
        {"incomplete", [](mdiMain &) { frmUTasks::openMaximised(); }, showNormally},
        {"reportmodule", &mdiMain::openReportModule,
         [](QWidget *w) {
             auto *module = static_cast<frmReport *>(w);
             module->optEmp->click();
             module->chbDate->setChecked(true);
         }},
    };
    return shots;
}

// Reports some of whose labels their caller fills from a window's figures are run by that
// window, as the user runs them, so that the picture shows those figures.
const std::map<QString, std::function<void()>> &reportCallers()
{
    static const std::map<QString, std::function<void()>> callers = {
        {QStringLiteral("dataRepProgress"),
         [] {
             if (frmJobProg *progress = frmJobProg::showProgress(g_sampleProject, false))
                 progress->printProgressReport();
         }},
        {QStringLiteral("dataRepProInv"),
         [] {
             if (frmJobProg *progress = frmJobProg::showProgress(g_sampleProject, false))
                 progress->printBillingReport();
         }},
    };
    return callers;
}

// The values a caller passes to the report data sources that take parameters: the sample
// project, or every name over every date.
QVariantList sampleParameters(int dataEnvironment)
{
    switch (dataEnvironment) {
    case 3:
    case 5:
    case 10:
        return {g_sampleProject};
    case 6:
    case 7:
        return {QStringLiteral("%"), QDate(1970, 1, 1), QDate(2060, 1, 1)};
    default:
        return {};
    }
}

constexpr int kReportDpi = 80;
constexpr QSize kMainWindowSize(1120, 640);
constexpr QSize kWorkspaceSize(1600, 1200);

// Nothing modal may open here: every message is noted, answered "no", and fails the window.
class NoteDialogs final : public DialogService {
public:
    QMessageBox::StandardButton message(QWidget *, Icon, const QString &text, const QString &title,
                                        QMessageBox::StandardButtons) override
    {
        messages << title.trimmed() + QStringLiteral(": ") + text;
        return QMessageBox::NoButton;
    }
    QString openFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    bool print(QWidget *, QPrinter *) override { return false; }
    void setBusy(bool) override {}

    QStringList messages;
};

[[noreturn]] void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// Lets the windows lay themselves out and paint, and closed ones go, as the event loop would.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void save(const QImage &image, const QString &path)
{
    if (!image.save(path, "PNG"))
        fail(QStringLiteral("cannot write %1").arg(path));
}

QString createSampleDatabase(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Tallybook.mdb"));
    QString message;
    std::shared_ptr<Database> db = Database::create(path, settings::databasePassword(), &message);
    if (!db)
        fail(QStringLiteral("cannot create the sample database: %1").arg(message));
    fillSampleData(*db);
    const ResultSet busiest = db->query(
        QStringLiteral("SELECT Job_ID, COUNT(*) AS N FROM Job_Log GROUP BY Job_ID ORDER BY COUNT(*) DESC, Job_ID"));
    if (busiest.rows.isEmpty())
        fail(QStringLiteral("the sample database holds no logged work"));
    g_sampleProject = busiest.rows.first().first().toLongLong();
    return path;
}

QStringList shootWindows(const QString &images, NoteDialogs &dialogs)
{
    QStringList written;
    mdiMain main;
    main.resize(kMainWindowSize);
    main.show();
    settle();
    save(main.grab().toImage(), QDir(images).filePath(QStringLiteral("mainwindow.png")));
    written << QStringLiteral("mainwindow.png");

    // Room for the largest window, so that none is cut off by the edge of the workspace.
    main.resize(kWorkspaceSize);
    settle();
    auto &registry = WindowRegistry::instance();
    for (const WindowShot &shot : windowShots()) {
        const QString page = QString::fromLatin1(shot.page);
        const QList<QWidget *> before = registry.windows();
        dialogs.messages.clear();
        shot.open(main);
        settle();
        QWidget *opened = nullptr;
        for (QWidget *window : registry.windows())
            if (!before.contains(window))
                opened = window;
        if (!dialogs.messages.isEmpty())
            fail(QStringLiteral("%1: the window said %2").arg(page, dialogs.messages.join(QStringLiteral("; "))));
        if (!opened)
            fail(QStringLiteral("%1: its command opened no window").arg(page));
        if (shot.prepare)
            shot.prepare(opened);
        QWidget *frame = WindowRegistry::frameOf(opened);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(frame))
            main.mdiArea()->setActiveSubWindow(sub);
        settle();
        const QString file = page + QStringLiteral(".png");
        save(frame->grab().toImage(), QDir(images).filePath(file));
        written << file;
        registry.closeAll();
        settle();
    }
    return written;
}

QStringList shootReports(const QString &images, NoteDialogs &dialogs)
{
    QStringList written;
    for (const QString &name : reportNames()) {
        Report &r = report(name);
        const auto caller = reportCallers().find(name);
        if (caller != reportCallers().end()) {
            dialogs.messages.clear();
            caller->second();
            settle();
            if (!dialogs.messages.isEmpty() || !r.document().isLaidOut())
                fail(QStringLiteral("%1: its window did not run it: %2")
                         .arg(name, dialogs.messages.join(QStringLiteral("; "))));
        } else {
            const QVariantList params = sampleParameters(r.dataEnvironment());
            if (!params.isEmpty())
                DataEnvironment::get(r.dataEnvironment()).run(r.command(), params);
            QString error;
            if (!r.refresh(&error))
                fail(QStringLiteral("%1: %2").arg(name, error));
        }
        const QSizeF paper = r.document().paperSize();
        QImage page(qRound(paper.width() * kReportDpi / 1440.0), qRound(paper.height() * kReportDpi / 1440.0),
                    QImage::Format_RGB32);
        page.setDotsPerMeterX(qRound(kReportDpi / 0.0254));
        page.setDotsPerMeterY(qRound(kReportDpi / 0.0254));
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            r.paintPage(0, painter);
            // The edge of the sheet, so the page stands out from the help page around it.
            painter.setPen(Qt::gray);
            painter.drawRect(page.rect().adjusted(0, 0, -1, -1));
        }
        const QString file = name + QStringLiteral(".png");
        save(page, QDir(images).filePath(file));
        written << file;
        if (r.preview())
            r.preview()->close();
    }
    WindowRegistry::instance().closeAll();
    settle();
    return written;
}

// The help compiler takes in only the files the project lists.
void listInProject(const QString &project, const QStringList &images)
{
    QFile in(project);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read %1").arg(project));
    QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    in.close();
    const qsizetype files = lines.indexOf(QStringLiteral("[FILES]"));
    if (files < 0)
        fail(QStringLiteral("%1 has no [FILES] section").arg(project));
    for (qsizetype i = 0; i < images.size(); ++i)
        lines.insert(files + 1 + i, QStringLiteral("images/") + images.at(i));
    QSaveFile out(project);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        fail(QStringLiteral("cannot write %1").arg(project));
    out.write(lines.join(QLatin1Char('\n')).toUtf8());
    if (!out.commit())
        fail(QStringLiteral("cannot write %1").arg(project));
}

} // namespace

int main(int argc, char *argv[])
{
    // The sample database and the settings that point at it live in a folder of their own:
    // the user's settings and databases are never read or touched.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "ledgerline-shots: cannot create a temporary folder\n");
        return 1;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));

    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ledgerline-shots <help folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString images = QDir(folder).filePath(QStringLiteral("images"));
    NoteDialogs dialogs;
    DialogService::setInstance(&dialogs);
    int result = 0;
    try {
        if (!QDir().mkpath(images))
            fail(QStringLiteral("cannot create %1").arg(images));
        settings::setDatabaseLocation(createSampleDatabase(home.path()));
        QStringList written = shootWindows(images, dialogs);
        written << shootReports(images, dialogs);
        listInProject(QDir(folder).filePath(QStringLiteral("Ledgerline.hhp")), written);
    } catch (const DbError &e) {
        std::fprintf(stderr, "ledgerline-shots: %s\n", qPrintable(e.message()));
        result = 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ledgerline-shots: %s\n", e.what());
        result = 1;
    }
    for (int number = 1; number <= 11; ++number)
        DataEnvironment::release(number);
    DialogService::setInstance(nullptr);
    return result;
}
