#pragma once

#include "reports/engine/Pagination.h"
#include "reports/engine/ReportData.h"
#include "reports/engine/ReportLayout.h"

#include <QDate>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>
#include <QVector>

#include <memory>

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
    QRectF rect;      // of the control, grown height included
    int lines = 0;    // text lines printed
    Align align = Align::Left;
    TextStyles style;
    QColor colour;
    bool dotted = false;
};

// A laid-out report: a layout, the rows it prints and the page records of pass one.
// Any page can be painted at any time to any painter (pass two); nothing of a painted page
// is kept, so painting every page costs no more memory than painting one.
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
    // Rows read from the database as they are needed may fail to be read: ll::DbError is
    // thrown and the previous layout stays.
    void layOut(std::shared_ptr<const RowSet> rows);
    bool isLaidOut() const { return m_laidOut; }
    std::shared_ptr<const RowSet> rows() const { return m_rows; }

    int pageCount() const { return m_pages.pageCount(); }
    const Pagination &pagination() const { return m_pages; }
    // Paper size in twips for the current layout's orientation.
    QSizeF paperSize() const { return m_paper; }

    // Pass two: paints one page (0-based) with the paper's top left at the painter's origin,
    // in the painter's device units (its logical resolution), any transform already set on
    // the painter applied on top (the preview's zoom).
    // A page whose rows cannot be read is painted up to them; readError() then tells why.
    void paintPage(int page, QPainter &painter) const;
    QString readError() const { return m_readError; }
    QVector<PageItem> pageItems(int page) const;

    // Prints the printer's page range (all pages when none is chosen). The printer's paper
    // should match pageSize() and orientation(); the caller lays out again if not.
    bool print(QPrinter *printer, QString *error = nullptr) const;
    bool exportPdf(const QString &path, QString *error = nullptr) const;

    // Paintings since the last reset, and the lowest and highest page painted (-1 when
    // none): the preview must paint the pages it shows and no others.
    int pagesPainted() const { return m_pagesPainted; }
    int lowestPagePainted() const { return m_lowestPainted; }
    int highestPagePainted() const { return m_highestPainted; }
    void resetPagesPainted() { m_pagesPainted = 0; m_lowestPainted = m_highestPainted = -1; }

    class Sink;

private:
    struct Rows;
    Rows resolve(const RowPath &path) const;
    int bandHeight(int band, const RowPath &path) const;
    QString controlText(const Control &control, int controlLevel, int bandLevel, const Rows &rows, int page) const;
    void render(int page, Sink &sink) const;
    void renderBand(int band, int y, const RowPath &path, int page, Sink &sink) const;

    ReportLayout m_layout;
    QStringList m_levels;
    QVector<int> m_bandLevels;
    QVector<QVector<int>> m_controlLevels; // level of the set each field or sum reads
    QPageLayout::Orientation m_orientation;
    QPageSize m_pageSize;
    QDate m_fixedDate;
    QString m_dateText;
    QSizeF m_paper;
    std::shared_ptr<const RowSet> m_rows;
    Pagination m_pages;
    bool m_laidOut = false;
    mutable QString m_readError;
    mutable int m_pagesPainted = 0;
    mutable int m_lowestPainted = -1;
    mutable int m_highestPainted = -1;
};

} // namespace ll
