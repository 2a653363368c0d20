#pragma once

#include "reportengine/Pagination.h"
#include "reportengine/ReportData.h"
#include "reportengine/ReportLayout.h"

#include <QDate>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <QVector>

#include <functional>
#include <memory>
#include <utility>

class QPainter;
class QPrinter;

namespace ll {

// What a page shows, item by item, in twips from the top left of the paper: the same
// walk that paints a page, recorded instead, so that tests and checks read positions and
// texts rather than pixels.
struct PageItem {
    enum class Kind : quint8 { Text, Line, Rect };
    Kind kind = Kind::Text;
    QString band;     // band name
    QString control;  // label name, caption as designed, or column
    QString text;     // as printed (codes replaced, one line per line printed)
    qreal textRight = 0; // where the printed text ends on the right
    QRectF rect;      // of the control as printed on this page: grown, widened, or the part
                      // of it on this page when its band continues on the next
    int lines = 0;    // text lines printed
    Align align = Align::Left;
    TextStyles style;
    QColor colour;
    bool dotted = false;
};

// The paper a report is laid out on until the printer's is chosen: Letter where the locale
// measures in US units, A4 elsewhere.
QPageSize localePaper(const QLocale &locale);

// A laid-out report: a layout, the rows it prints and the page records of pass one.
// Any page can be painted at any time to any painter (pass two); nothing of a painted page
// is kept, so painting every page costs no more memory than painting one. The rows are a
// snapshot that nothing changes, and every band is painted at the place and height pass one
// gave it, so every painting of a page is the same.
//
// Text as it prints: a line break inside a value breaks the line in a control that grows
// and is a blank in one that does not. A label holding a page code ("%D", "%p", "%P")
// prints on one line; a label that does not fit its box takes the free room beside it on
// its line (up to the next control or the edge of the report width) rather than wrapping
// or running into another control.
class ReportDocument final {
public:
    explicit ReportDocument(ReportLayout layout);

    const ReportLayout &layout() const { return m_layout; }

    // Take effect at the next layOut().
    void setOrientation(QPageLayout::Orientation orientation) { m_orientation = orientation; }
    QPageLayout::Orientation orientation() const { return m_orientation; }
    void setPageSize(const QPageSize &size) { m_pageSize = size; }
    QPageSize pageSize() const { return m_pageSize; }

    // Replaces the caption of the label named `label` in the band named `band`; false when
    // there is no such label.
    bool setLabelCaption(const QString &band, const QString &label, const QString &text);
    // The date "%D" prints; the day of the layout when not set.
    void setPrintDate(const QDate &date) { m_fixedDate = date; }

    // Pass one. `rows` may be null: the report then shows its headers and footers only.
    // `goOn`, when given, is asked after each page; false stops the layout, which then
    // returns false with nothing laid out.
    bool layOut(std::shared_ptr<const RowSet> rows, const std::function<bool(int page)> &goOn = {});
    // Lets go of the rows and page records: nothing is laid out until the next layOut().
    void clear();
    bool isLaidOut() const { return m_laidOut; }
    std::shared_ptr<const RowSet> rows() const { return m_rows; }

    int pageCount() const { return m_pageCount; }
    // The records of every page, worked out on first need: writing the whole report to a
    // file goes page by page without them.
    const Pagination &pagination() const;
    // Paper size in twips for the current layout's orientation.
    QSizeF paperSize() const { return m_paper; }

    // Pass two: paints one page (0-based) with the paper's top left at the painter's origin,
    // in the painter's device units (its logical resolution), any transform already set on
    // the painter applied on top (the preview's zoom).
    void paintPage(int page, QPainter &painter) const;
    QVector<PageItem> pageItems(int page) const;

    // Told the number of pages written so far after each page; returning false stops the
    // output there (the user cancelled), which then fails as described below.
    using PageDone = std::function<bool(int pagesWritten)>;

    // Prints the printer's page range (all pages when none is chosen). The printer's paper
    // should match pageSize() and orientation(); the caller lays out again if not. A print
    // stopped by `pageDone` stops at that page; printed to a file, it leaves the file as it
    // was, as a failed one does.
    bool print(QPrinter *printer, QString *error = nullptr, const PageDone &pageDone = {}) const;
    // The first and last page (0-based) print() prints on `printer`.
    std::pair<int, int> printedPages(const QPrinter &printer) const;
    // Writes every page to a temporary file beside `path` and puts it in place of `path`
    // only when every write succeeded; on failure or when `pageDone` stops it, the file at
    // `path` is as it was and no partial file is left. A target that is not a plain file (a
    // device) is refused.
    bool exportPdf(const QString &path, QString *error = nullptr,
                   QPagedPaintDevice::PdfVersion version = QPagedPaintDevice::PdfVersion_1_4,
                   const PageDone &pageDone = {}) const;

    // Paintings since the last reset, and the lowest and highest page painted (-1 when
    // none): the preview must paint the pages it shows and no others.
    int pagesPainted() const { return m_pagesPainted; }
    int lowestPagePainted() const { return m_lowestPainted; }
    int highestPagePainted() const { return m_highestPainted; }
    void resetPagesPainted() { m_pagesPainted = 0; m_lowestPainted = m_highestPainted = -1; }

    class Sink;

private:
    struct Rows;
    struct Drawing;
    Rows resolve(const RowPath &path) const;
    int bandHeight(int band, const RowPath &path) const;
    int bandBreak(int band, const RowPath &path, int from, int limit) const;
    int arrange(int band, const int *growth, int *shift) const;
    void draw(int band, const RowPath &path, int page, Drawing &drawing) const;
    void fitOnOneLine(int band, int control, const int *shift, Drawing &drawing) const;
    QString controlText(const Control &control, int controlLevel, int bandLevel, const Rows &rows, int page) const;
    Paginator paginator() const;
    void render(int page, Sink &sink) const;
    void paintRecords(int page, const PlacedBand *first, const PlacedBand *end, QPainter &painter) const;
    void renderBand(const PlacedBand &run, int k, int page, Sink &sink) const;

    ReportLayout m_layout;
    QStringList m_levels;
    QVector<int> m_bandLevels;
    QVector<QVector<int>> m_controlLevels; // level of the set each field or sum reads
    QVector<QVector<int>> m_controlOrder;  // each band's controls from the top down
    QVector<bool> m_bandGrows;             // a control of the band may grow
    QPageLayout::Orientation m_orientation;
    QPageSize m_pageSize;
    QDate m_fixedDate;
    QString m_dateText;
    QSizeF m_paper;
    std::shared_ptr<const RowSet> m_rows;
    mutable Pagination m_pages;
    mutable bool m_paged = false;
    int m_pageCount = 0;
    bool m_laidOut = false;
    mutable int m_pagesPainted = 0;
    mutable int m_lowestPainted = -1;
    mutable int m_highestPainted = -1;
};

} // namespace ll
