#include "reportengine/Report.h"

#include "ui/DialogService.h"
#include "ui/LongTask.h"
#include "ui/WindowKit.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/ReportLayouts.h"
#include "reportengine/ReportPreview.h"

#include <QLocale>
#include <QMdiArea>
#include <QPrinter>

#include <map>
#include <stdexcept>

namespace ll {

namespace {

void tellFailure(QWidget *parent, const QString &caption, const QString &what, const QString &detail)
{
    QString text = what;
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n") + detail;
    DialogService::instance().message(parent, DialogService::Icon::Critical, text, caption);
}

// Previews belong to the main window, so that they close with the program but not with
// the window that opened them.
std::map<QString, std::unique_ptr<Report>> &reports();

// The command's current result, after running the command when the result is closed; that
// read stops soon after `progress` is cancelled.
std::shared_ptr<const RowSet> currentResult(DataEnvironment &source, const QString &command,
                                            const Progress *progress = nullptr)
{
    if (!source.resultOpen(command))
        source.run(command, progress);
    return source.result(command);
}

QWidget *previewHost()
{
    QMdiArea *area = WindowRegistry::instance().mdiArea();
    return area ? area->window() : nullptr;
}

} // namespace

Report::Report(ReportLayout layout, int dataEnvironment, QString command)
    : m_document(std::move(layout)), m_dataEnvironment(dataEnvironment), m_command(std::move(command))
{
}

Report::~Report() = default;

ReportPreview *Report::preview() const
{
    return m_preview.data();
}

void Report::setOrientation(QPageLayout::Orientation orientation)
{
    m_document.setOrientation(orientation);
}

bool Report::setLabelCaption(const QString &band, const QString &label, const QString &text)
{
    return m_document.setLabelCaption(band, label, text);
}

void Report::layOut(std::shared_ptr<const RowSet> rows)
{
    m_document.layOut(std::move(rows));
    if (m_preview)
        m_preview->reload();
}

bool Report::refresh(QString *error)
{
    try {
        layOut(currentResult(DataEnvironment::get(m_dataEnvironment), m_command));
        return true;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return false;
}

void Report::show(QWidget *parent)
{
    // Reading and laying out every page of a long report can take many seconds: both run
    // beside the windows, into a copy that takes the place of the one shown once it is whole.
    // An open preview goes on painting the old one meanwhile.
    DataEnvironment &source = DataEnvironment::get(m_dataEnvironment);
    ReportDocument fresh = m_document;
    QString error;
    bool read = false;
    bool laidOut = false;
    bool cancelled = false;
    runWithProgress(parent, caption(), [&](Progress &progress) {
        progress.setStep(QStringLiteral("Reading the report's data..."));
        try {
            const std::shared_ptr<const RowSet> rows = currentResult(source, m_command, &progress);
            read = true;
            progress.setStep(QStringLiteral("Laying out the pages..."));
            laidOut = fresh.layOut(rows, [&progress](int) { return !progress.cancelled(); });
            // The preview shows pages by their records; worked out here, not at its first paint.
            if (laidOut)
                fresh.pagination();
        } catch (const DbError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        cancelled = progress.cancelled();
    });
    // Cancelled before the copy was whole: the preview, if open, stays as it was.
    if (!laidOut && cancelled)
        return;
    if (!read || !error.isEmpty()) {
        tellFailure(parent, caption(),
                    QStringLiteral("The report could not be prepared: its data could not be read."), error);
        return;
    }
    if (!laidOut)
        return;
    m_document = std::move(fresh);
    if (m_preview)
        m_preview->reload();
    else {
        m_preview = new ReportPreview(*this, previewHost());
        m_preview->show();
    }
    m_preview->raise();
    m_preview->activateWindow();
}

void Report::printWithDialog(QWidget *parent)
{
    std::shared_ptr<const RowSet> rows;
    try {
        DataEnvironment &source = DataEnvironment::get(m_dataEnvironment);
        if (source.resultOpen(m_command))
            rows = source.result(m_command);
        layOut(rows);
    } catch (const std::exception &e) {
        tellFailure(parent, caption(), QStringLiteral("The report could not be prepared: its data could not be read."),
                    QString::fromUtf8(e.what()));
        return;
    }
    printLaidOut(parent);
}

bool Report::printLaidOut(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(caption());
    printer.setPageLayout(QPageLayout(m_document.pageSize(), m_document.orientation(), QMarginsF(0, 0, 0, 0)));
    printer.setFullPage(true);
    if (!DialogService::instance().print(parent, &printer))
        return false;

    // The paper or orientation chosen in the dialog decides where the pages break.
    const QPageLayout chosen = printer.pageLayout();
    if (!chosen.pageSize().isEquivalentTo(m_document.pageSize())
        || chosen.orientation() != m_document.orientation()) {
        m_document.setPageSize(chosen.pageSize());
        m_document.setOrientation(chosen.orientation());
        layOut(m_document.rows());
    }
    // A copy prints: the report may be laid out again while the pages go out.
    const ReportDocument document = m_document;
    const auto [first, last] = document.printedPages(printer);
    const int pages = last - first + 1;
    const QLocale locale;
    QString error;
    bool printed = false;
    LongTask task([&](Progress &progress) {
        const auto tell = [&](int done) {
            progress.setStep(QStringLiteral("Printing page %1 of %2...")
                                 .arg(locale.toString(std::min(done + 1, pages)), locale.toString(pages)));
            return progress.advance(done, pages);
        };
        tell(0);
        printed = document.print(&printer, &error, tell);
    });
    task.wait(parent, caption());
    // Work that ended complete is done, even when Cancel came as it finished.
    if (!printed && !task.progress().cancelled())
        tellFailure(parent, caption(), QStringLiteral("The report could not be printed."), error);
    return printed;
}

void Report::previewClosed()
{
    if (--m_previews > 0)
        return;
    m_document.clear();
    DataEnvironment *source = DataEnvironment::find(m_dataEnvironment);
    if (!source)
        return;
    for (const auto &[name, other] : reports())
        if (other.get() != this && other->m_previews > 0 && other->m_dataEnvironment == m_dataEnvironment
            && other->m_command.compare(m_command, Qt::CaseInsensitive) == 0)
            return;
    source->closeResult(m_command);
}

namespace {

struct Entry {
    const char *name;
    int dataEnvironment;
    const char *command;
    ReportLayout (*layout)();
};

// The reports whose layouts exist, with the data source and command each reads.
const Entry kCatalogue[] = {
    {"dataRepClients", 8, "Clients", layouts::clientListing},
    {"dataRepEmp", 9, "Emp", layouts::employeeListing},
    {"dataRepMat", 1, "Materials", layouts::materialsMasterList},
    {"dataRepOOLog", 4, "job", layouts::outOfOfficeLogSheet},
    {"DataRepProList", 2, "Job", layouts::projectListSummary},
    {"dataRepProgress", 5, "Job", layouts::projectProgress},
    {"dataRepProInv", 5, "Job", layouts::projectBilling},
    {"dataRepProTask", 10, "Job", layouts::projectCardWithTasks},
    {"dataRpProTaskNC", 10, "Job", layouts::projectCardWithTasksNoCosts},
    {"dataRepProMat", 3, "Job", layouts::projectCardWithMaterials},
    {"dataRpProMatNC", 3, "Job", layouts::projectCardWithMaterialsNoCosts},
    {"dataRepEmpProj", 6, "Job_Log_Grouping", layouts::logByEmployee},
    {"dataRepClntProj", 7, "Job_Log_Grouping", layouts::logByClient},
    {"dtaRepUTasks", 11, "Tasks", layouts::incompleteProjectTasks},
};

std::map<QString, std::unique_ptr<Report>> &reports()
{
    static std::map<QString, std::unique_ptr<Report>> all;
    return all;
}

} // namespace

Report *findReport(const QString &name)
{
    auto &all = reports();
    const auto found = all.find(name);
    if (found != all.end())
        return found->second.get();
    for (const Entry &e : kCatalogue) {
        if (name == QLatin1String(e.name)) {
            auto created = std::make_unique<Report>(e.layout(), e.dataEnvironment, QString::fromLatin1(e.command));
            Report *r = created.get();
            all.emplace(name, std::move(created));
            return r;
        }
    }
    return nullptr;
}

Report &report(const QString &name)
{
    if (Report *r = findReport(name))
        return *r;
    throw std::out_of_range("no report named " + name.toStdString());
}

QStringList reportNames()
{
    QStringList names;
    for (const Entry &e : kCatalogue)
        names.append(QString::fromLatin1(e.name));
    return names;
}

void printOutOfOfficeLogSheet(QWidget *parent)
{
    Report &sheet = report(QStringLiteral("dataRepOOLog"));
    sheet.setOrientation(QPageLayout::Landscape);
    sheet.printWithDialog(parent);
}

} // namespace ll
