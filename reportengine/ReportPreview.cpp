/*
 * The preview window for a report. PageView paints the current page each time it is exposed,
 * scaling the report's own painting by the zoom. State shared among the methods is m_page, m_zoom
 * and m_fit. Navigation and zoom go through setCurrentPage, setZoom and applyZoomChoice, and each
 * of these ends in updatePage, which resizes the view and enables or disables the navigation
 * actions. While the fit mode is Width or Page, the zoom is recomputed whenever the viewport
 * resizes. print and exportPdf run through work, which allows one job at a time and holds a close
 * request until that job ends.
 */
#include "reportengine/ReportPreview.h"

#include "ui/DialogService.h"
#include "ui/LongTask.h"
#include "reportengine/Report.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

namespace ll {

namespace {
constexpr int kPageGap = 12; // pixels of grey around the page

// Billing reports and project cards are kept with the accounts, where retention rules ask for
// PDF/A: fonts embedded, colours defined, nothing that needs more than the file to show.
QPagedPaintDevice::PdfVersion pdfVersionFor(const QString &reportName)
{
    // Report names are matched exactly and with case. Every other report gets PDF 1.4.
    static const QStringList kRecords = {QStringLiteral("dataRepProInv"), QStringLiteral("dataRepProMat"),
                                         QStringLiteral("dataRpProMatNC"), QStringLiteral("dataRepProTask"),
                                         QStringLiteral("dataRpProTaskNC")};
    return kRecords.contains(reportName) ? QPagedPaintDevice::PdfVersion_A1b : QPagedPaintDevice::PdfVersion_1_4;
}
}

class ReportPreview::PageView final : public QWidget {
public:
    explicit PageView(ReportPreview &preview) : QWidget(nullptr), m_preview(preview)
    {
        // With an opaque paint event, paintEvent must cover its whole rect, and the white fill
        // does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
    }

    QSize pageSizePixels() const
    {
        const QSizeF paper = m_preview.m_report.document().paperSize();
        // Paper sizes are in twips. For example, paper 12240 twips wide at 96 dpi and zoom 1.5
        // gives 12240·96/1440·1.5 = 1224 pixels.
        return QSize(qRound(paper.width() * logicalDpiX() / 1440.0 * m_preview.m_zoom),
                     qRound(paper.height() * logicalDpiY() / 1440.0 * m_preview.m_zoom));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // With no pages, or a page index out of range, the view stays blank white.
        if (m_preview.m_page < 0 || m_preview.m_page >= m_preview.m_report.pageCount())
            return;
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // The painter's scale applies the zoom, so paintPage draws the page as it would at zoom
        // 1.0.
        painter.scale(m_preview.m_zoom, m_preview.m_zoom);
        m_preview.m_report.paintPage(m_preview.m_page, painter);
    }

private:
    ReportPreview &m_preview;
};

ReportPreview::ReportPreview(Report &report, QWidget *parent)
    : QWidget(parent, Qt::Window), m_report(report)
{
    // This call is paired with previewClosed in the destructor. WA_DeleteOnClose makes closing the
    // window run that destructor.
    m_report.previewOpened();
    setObjectName(QStringLiteral("ReportPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(report.caption());

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tlbPreview"));
    // Creates a toolbar action with its object name and shortcut, and connects it to a member
    // slot.
    auto addAction = [this, tools](const QString &name, const QString &text, const QKeySequence &key,
                                   void (ReportPreview::*handler)()) {
        QAction *action = tools->addAction(text);
        action->setObjectName(name);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    addAction(QStringLiteral("actPrint"), tr("&Print..."), QKeySequence::Print, &ReportPreview::print);
    addAction(QStringLiteral("actExportPdf"), tr("&Export to PDF..."), QKeySequence(Qt::CTRL | Qt::Key_E),
              &ReportPreview::exportPdf);
    tools->addSeparator();
    m_first = addAction(QStringLiteral("actFirstPage"), tr("|<"), QKeySequence(Qt::CTRL | Qt::Key_Home),
                        &ReportPreview::firstPage);
    m_previous = addAction(QStringLiteral("actPreviousPage"), tr("<"), QKeySequence(Qt::Key_PageUp),
                           &ReportPreview::previousPage);
    m_pageBox = new QSpinBox(tools);
    m_pageBox->setObjectName(QStringLiteral("spnPage"));
    // The spin box shows 1-based page numbers. Its maximum is set in reload.
    m_pageBox->setMinimum(1);
    tools->addWidget(m_pageBox);
    m_pageCount = new QLabel(tools);
    m_pageCount->setObjectName(QStringLiteral("lblPageCount"));
    tools->addWidget(m_pageCount);
    m_next = addAction(QStringLiteral("actNextPage"), tr(">"), QKeySequence(Qt::Key_PageDown),
                       &ReportPreview::nextPage);
    m_last = addAction(QStringLiteral("actLastPage"), tr(">|"), QKeySequence(Qt::CTRL | Qt::Key_End),
                       &ReportPreview::lastPage);
    tools->addSeparator();
    m_zoomBox = new QComboBox(tools);
    m_zoomBox->setObjectName(QStringLiteral("cboZoom"));
    // The item data encodes the choice: 0.0 fits the width, -1.0 fits the whole page, and a
    // positive value is a fixed zoom factor.
    m_zoomBox->addItem(tr("Page Width"), 0.0);
    m_zoomBox->addItem(tr("Whole Page"), -1.0);
    for (int percent : {50, 75, 100, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    tools->addWidget(m_zoomBox);
    tools->addSeparator();
    QAction *close = tools->addAction(tr("&Close"));
    close->setObjectName(QStringLiteral("actClose"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(close, &QAction::triggered, this, &QWidget::close);

    m_view = new PageView(*this);
    m_view->setObjectName(QStringLiteral("pagView"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPage"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setWidget(m_view);
    // Watches the viewport's resizes, which eventFilter uses to refit the page.
    m_scroll->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(m_scroll, 1);

    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int value) { setCurrentPage(value - 1); });
    connect(m_zoomBox, &QComboBox::activated, this, &ReportPreview::applyZoomChoice);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Opens at four fifths of the primary screen's available size in each direction.
        resize(available.width() * 4 / 5, available.height() * 4 / 5);
    }
    // reload touches the spin box, the label and the view, so it must come after all of them are
    // built.
    reload();
}

ReportPreview::~ReportPreview()
{
    m_report.previewClosed();
}

void ReportPreview::reload()
{
    const int pages = m_report.pageCount();
    m_page = 0;
    {
        // Without the blocker, setValue would emit valueChanged and run setCurrentPage in the
        // middle of the reload.
        const QSignalBlocker block(m_pageBox);
        // The maximum is at least 1, so the spin box stays valid with zero pages. The label then
        // reads " of 0 ".
        m_pageBox->setMaximum(std::max(1, pages));
        m_pageBox->setValue(1);
    }
    m_pageCount->setText(tr(" of %1 ").arg(pages));
    fitZoom();
    updatePage();
}

void ReportPreview::setCurrentPage(int page)
{
    // With 5 pages, a request for 7 becomes 4 and a request for -1 becomes 0. With zero pages
    // every request becomes 0. An unchanged page returns early and does not repaint.
    const int clamped = std::clamp(page, 0, std::max(0, m_report.pageCount() - 1));
    if (clamped == m_page)
        return;
    m_page = clamped;
    {
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setValue(m_page + 1);
    }
    updatePage();
}

void ReportPreview::setZoom(qreal zoom)
{
    m_fit = Fit::None;
    // An explicit zoom ends fitting, so later viewport resizes leave the zoom alone.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    updatePage();
}

void ReportPreview::applyZoomChoice(int index)
{
    const qreal choice = m_zoomBox->itemData(index).toDouble();
    // Decodes the item data set in the constructor. A fixed factor goes through setZoom, which
    // also clears m_fit.
    if (choice == 0.0)
        m_fit = Fit::Width;
    else if (choice < 0)
        m_fit = Fit::Page;
    else {
        setZoom(choice);
        return;
    }
    fitZoom();
    updatePage();
}

void ReportPreview::fitZoom()
{
    if (m_fit == Fit::None)
        return;
    const QSizeF paper = m_report.document().paperSize();
    // An empty paper size leaves the zoom as it was, which avoids dividing by zero.
    if (paper.isEmpty())
        return;
    const qreal width = paper.width() * m_view->logicalDpiX() / 1440.0;
    const qreal height = paper.height() * m_view->logicalDpiY() / 1440.0;
    // The gap is kept on both sides. For a viewport of 1000×700 and a page of 816×1056 pixels at
    // zoom 1, room is 976×676. Width fit gives 976/816 ≈ 1.20, and page fit takes the smaller of
    // that and 676/1056 ≈ 0.64.
    const QSize room = m_scroll->viewport()->size() - QSize(2 * kPageGap, 2 * kPageGap);
    qreal zoom = room.width() / width;
    if (m_fit == Fit::Page)
        zoom = std::min(zoom, room.height() / height);
    m_zoom = std::clamp(zoom, 0.1, 8.0);
}

void ReportPreview::updatePage()
{
    // Resizing the view to the zoomed page lets the scroll area show scroll bars whenever the page
    // overflows the viewport.
    m_view->resize(m_view->pageSizePixels());
    const int pages = m_report.pageCount();
    // With zero pages, every navigation action is disabled.
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pages);
    m_last->setEnabled(m_page + 1 < pages);
    m_view->update();
}

bool ReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // The page follows the room the scroll area gives it, whenever that room changes.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_fit != Fit::None) {
        fitZoom();
        updatePage();
    }
    // The event is always passed on, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ReportPreview::firstPage() { setCurrentPage(0); }
// On the first page this asks for -1, which clamps to 0 and changes nothing. lastPage with zero
// pages clamps the same way.
void ReportPreview::previousPage() { setCurrentPage(m_page - 1); }
void ReportPreview::nextPage() { setCurrentPage(m_page + 1); }
void ReportPreview::lastPage() { setCurrentPage(m_report.pageCount() - 1); }

void ReportPreview::closeEvent(QCloseEvent *event)
{
    // The pages being written are the report's: the window stays until the work has stopped.
    if (m_working) {
        // The close is ignored now and repeated by work once the running job returns.
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void ReportPreview::work(const std::function<void()> &step)
{
    if (m_working)
        return;
    // The job can end with this window deleted. The guard then keeps the members from being
    // touched afterwards.
    const QPointer<ReportPreview> self(this);
    m_working = true;
    step();
    if (!self)
        return;
    m_working = false;
    if (m_closeWhenDone)
        close();
}

void ReportPreview::print()
{
    work([this] { m_report.printLaidOut(this); });
}

void ReportPreview::exportPdf()
{
    work([this] {
        // Guards the error message below, whose parent may have gone by the time the export
        // returns.
        const QPointer<ReportPreview> self(this); // the main window may close while the pages go out
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QString path = DialogService::instance().saveFile(
            this, tr("Export to PDF"), QDir(folder).filePath(m_report.caption() + QStringLiteral(".pdf")),
            tr("PDF files (*.pdf)"));
        // An empty path means the save dialog was cancelled.
        if (path.isEmpty())
            return;
        // Adds an extension only when there is none, so "report" becomes "report.pdf" and
        // "report.PDF" stays as it is.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".pdf");
        // A copy is written: the report may be laid out again while the pages go out.
        const ReportDocument document = m_report.document();
        const QPagedPaintDevice::PdfVersion version = pdfVersionFor(m_report.name());
        const QString caption = m_report.caption();
        const QString file = QFileInfo(path).fileName();
        const int pages = document.pageCount();
        const QLocale locale;
        QString error;
        bool written = false;
        // The task captures these locals by reference, so they must stay in scope until task.wait
        // returns.
        LongTask task([&](Progress &progress) {
            const auto tell = [&](int done) {
                progress.setStep(tr("Writing page %1 of %2 to %3...")
                                     .arg(locale.toString(std::min(done + 1, std::max(pages, 1))),
                                          locale.toString(pages), file));
                return progress.advance(done, pages);
            };
            // Shows the first message before any page is written.
            tell(0);
            written = document.exportPdf(path, &error, version, tell);
        });
        task.wait(this, caption);
        // A failure is reported only when the user did not cancel it. The message uses self, which
        // may have become null, as its parent.
        if (!written && !task.progress().cancelled())
            DialogService::instance().message(self, DialogService::Icon::Critical,
                                              tr("The report could not be exported.") + QStringLiteral("\n\n") + error,
                                              caption);
    });
}

} // namespace ll
