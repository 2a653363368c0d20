/*
 * Lays out a report into pages, then paints or records any one page on demand. layOut() swaps in
 * the new rows and runs a Paginator, which asks bandHeight() how tall each band is for a given row
 * path. render() walks the bands placed on a page; renderBand() resolves each band's row path to
 * one row per level, works out its control texts, grows text controls and shifts the controls
 * below them, then hands lines, boxes and text to a Sink. PainterSink draws through a QPainter
 * scaled to twips, and RecordingSink collects PageItems. print() and exportPdf() paint page after
 * page and stop at the first read error that render() records in m_readError.
 */
#include "reports/engine/ReportDocument.h"

#include "reports/engine/ReportText.h"

#include <QFile>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>
#include <QVarLengthArray>

#include <cmath>
#include <utility>

namespace ll {

namespace {

// 1440 twips per inch over 96 pixels per inch; PainterSink uses it as the narrowest pen it draws
// with.
constexpr qreal kHairlineTwips = 15; // one pixel of the screen the layouts were drawn on
// Stands in for %p and %P while bands are measured (page -1), before any page number is known.
const QString kPlaceholderPage = QStringLiteral("8888"); // digits all have one width

// Group headers, group footers and detail bands belong to the level of their set; every other band
// kind gets -1, which controlText() treats as sitting above all rows.
int levelOfBand(const ReportLayout &layout, const Band &band)
{
    switch (band.kind) {
    case Band::Kind::GroupHeader:
    case Band::Kind::GroupFooter:
    case Band::Kind::Detail:
        return layout.levelOf(band.set);
    default:
        return -1;
    }
}

// A null QVariant when the set has no such column, or when the row holds fewer values than the
// column index.
QVariant valueOf(const RowSet &set, const ReportRow &row, const QString &column)
{
    const int c = set.column(column);
    return c < 0 ? QVariant() : row.values.value(c);
}

// Running sum of one column, kept by the column's kind: currency as whole money units, Long and
// YesNo as integers, anything else as a double, so that value() hands back a value of that same
// kind.
struct Total {
    double number = 0;
    qint64 units = 0;
    qint64 whole = 0;
    Kind kind = Kind::Number;
    bool any = false;

    void add(const RowSet &set, const QString &column)
    {
        const int c = set.column(column);
        if (c < 0)
            return;
        // Falls back to Number when the set lists fewer kinds than columns.
        kind = set.kinds.value(c, Kind::Number);
        for (const ReportRow &row : set.rows) {
            const QVariant v = row.values.value(c);
            if (v.isNull() || !v.isValid())
                continue;
            any = true;
            if (kind == Kind::Currency)
                units += v.value<Money>().units(); // exact, as the database sums it
            else if (kind == Kind::Long || kind == Kind::YesNo)
                whole += v.toLongLong();
            else
                number += v.toDouble();
        }
    }

    QVariant value() const
    {
        if (kind == Kind::Currency)
            return QVariant::fromValue(Money::fromUnits(units));
        if (kind == Kind::Long || kind == Kind::YesNo)
            return whole;
        return number;
    }
};

} // namespace

// One entry per level: the row on the path and the set it came from; entries below the last level
// resolved stay null.
struct ReportDocument::Rows {
    std::array<const ReportRow *, kMaxReportLevels> row{};
    std::array<const RowSet *, kMaxReportLevels> set{};
};

class ReportDocument::Sink {
public:
    virtual ~Sink() = default;
    virtual void text(const Band &band, const Control &control, const QString &text, const QRectF &rect,
                      const QTextLayout &layout, int lines) = 0;
    virtual void line(const Band &band, const Control &control, const QLineF &line) = 0;
    virtual void rect(const Band &band, const Control &control, const QRectF &rect, bool dotted) = 0;
};

namespace {

// Draws the sink calls onto a QPainter whose transform already maps twips to device units.
class PainterSink final : public ReportDocument::Sink {
public:
    explicit PainterSink(QPainter &painter) : m_painter(painter)
    {
        const qreal scale = std::abs(painter.worldTransform().m11());
        // A pen at least one twip-pixel wide, and never thinner than one device unit. At 96 dpi
        // and 50% zoom the scale is 96/1440 × 0.5 ≈ 0.033, so 1/scale = 30 twips; on a 600 dpi
        // printer 1/scale = 2.4, so 15 is used.
        m_hairline = scale > 0 ? std::max(kHairlineTwips, 1.0 / scale) : kHairlineTwips;
        m_painter.setBrush(Qt::NoBrush);
        use(QColor(Qt::black), false);
    }

    void text(const Band &, const Control &, const QString &, const QRectF &rect, const QTextLayout &layout,
              int lines) override
    {
        use(QColor(Qt::black), false);
        for (int i = 0; i < lines; ++i)
            layout.lineAt(i).draw(&m_painter, rect.topLeft());
    }

    void line(const Band &, const Control &control, const QLineF &line) override
    {
        use(control.colour, false);
        m_painter.drawLine(line);
    }

    void rect(const Band &, const Control &control, const QRectF &rect, bool dotted) override
    {
        use(control.isText() ? QColor(Qt::black) : control.colour, dotted);
        m_painter.drawRect(rect);
    }

private:
    // Sets a new pen only when colour or dash style change, because text, rules and boxes
    // alternate many times on a page.
    void use(const QColor &colour, bool dotted)
    {
        if (m_hasPen && colour == m_colour && dotted == m_dotted)
            return;
        QPen pen(colour, m_hairline, dotted ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        m_painter.setPen(pen);
        m_colour = colour;
        m_dotted = dotted;
        m_hasPen = true;
    }

    QPainter &m_painter;
    qreal m_hairline = kHairlineTwips;
    QColor m_colour;
    bool m_dotted = false;
    bool m_hasPen = false;
};

// Keeps each sink call as a PageItem instead of drawing it, so pageItems() reports what the same
// render pass would paint.
class RecordingSink final : public ReportDocument::Sink {
public:
    QVector<PageItem> items;

    void text(const Band &band, const Control &control, const QString &text, const QRectF &rect,
              const QTextLayout &layout, int lines) override
    {
        PageItem item = base(PageItem::Kind::Text, band, control);
        QStringList printed;
        qreal right = rect.left();
        for (int i = 0; i < lines; ++i) {
            const QTextLine line = layout.lineAt(i);
            printed.append(text.mid(line.textStart(), line.textLength()).trimmed());
            // Line x already carries the alignment offset, so for right-aligned or centred text
            // this is where the widest printed line actually ends, not the box's right edge.
            right = std::max(right, rect.left() + line.x() + line.naturalTextWidth());
        }
        item.text = printed.join(QLatin1Char('\n'));
        item.textRight = right;
        item.rect = rect;
        item.lines = lines;
        items.append(item);
    }

    void line(const Band &band, const Control &control, const QLineF &line) override
    {
        PageItem item = base(PageItem::Kind::Line, band, control);
        item.rect = QRectF(line.p1(), line.p2());
        items.append(item);
    }

    void rect(const Band &band, const Control &control, const QRectF &rect, bool dotted) override
    {
        PageItem item = base(PageItem::Kind::Rect, band, control);
        item.rect = rect;
        item.dotted = dotted;
        items.append(item);
    }

private:
    static PageItem base(PageItem::Kind kind, const Band &band, const Control &control)
    {
        PageItem item;
        item.kind = kind;
        item.band = band.name;
        // Labels and sums without a name are identified by their designed text (the caption, or
        // the summed column).
        item.control = control.name.isEmpty() ? control.text : control.name;
        item.align = control.align;
        item.style = control.style;
        item.colour = control.colour;
        return item;
    }
};

} // namespace

// Resolves the level of every band and every control once, so that rendering does not look set
// names up again for each band it paints.
ReportDocument::ReportDocument(ReportLayout layout)
    : m_layout(std::move(layout)), m_orientation(m_layout.orientation), m_pageSize(QPageSize::A4)
{
    m_levels = m_layout.levels();
    m_bandLevels.reserve(m_layout.bands.size());
    for (const Band &b : m_layout.bands) {
        m_bandLevels.append(levelOfBand(m_layout, b));
        QVector<int> levels;
        for (const Control &c : b.controls)
            levels.append(m_layout.levelOf(c.set));
        m_controlLevels.append(levels);
    }
}

// Changes only the first label of that name (compared without case) in the layout's own copy; the
// text is read again every time a band is rendered.
bool ReportDocument::setLabelCaption(const QString &band, const QString &label, const QString &text)
{
    const int b = m_layout.bandIndex(band);
    if (b < 0)
        return false;
    for (Control &c : m_layout.bands[b].controls) {
        if (c.kind == Control::Kind::Label && c.name.compare(label, Qt::CaseInsensitive) == 0) {
            c.text = text;
            return true;
        }
    }
    return false;
}

// Walks the path level by level. For path rows {2, 0, -1}, this takes row 2 of the top set, then
// that row's child set named m_levels[1] and its row 0, and stops at level 2. A negative index, a
// missing child set or an index past the set's end ends the walk.
ReportDocument::Rows ReportDocument::resolve(const RowPath &path) const
{
    Rows r;
    r.set[0] = m_rows.get();
    for (int level = 0; level < kMaxReportLevels; ++level) {
        const int index = path.rows[level];
        const RowSet *set = r.set[level];
        if (index < 0 || !set || index >= set->rows.size())
            break;
        r.row[level] = &set->rows.at(index);
        if (level + 1 < kMaxReportLevels && level + 1 < m_levels.size())
            r.set[level + 1] = childSetOf(*r.row[level], m_levels.at(level + 1));
    }
    return r;
}

QString ReportDocument::controlText(const Control &control, int controlLevel, int bandLevel, const Rows &rows,
                                    int page) const
{
    switch (control.kind) {
    case Control::Kind::Label: {
        // Text without '%' has no codes, so it is returned without being copied and scanned.
        if (!control.text.contains(QLatin1Char('%')))
            return control.text;
        QString text = control.text;
        text.replace(QLatin1String("%D"), m_dateText);
        text.replace(QLatin1String("%p"), page < 0 ? kPlaceholderPage : QString::number(page + 1));
        text.replace(QLatin1String("%P"), page < 0 ? kPlaceholderPage : QString::number(pageCount()));
        return text;
    }
    case Control::Kind::Field: {
        const int level = controlLevel;
        // A field may read the band's own row or a row of an enclosing level, never a deeper
        // level, since a band has no single row there; otherwise it prints nothing.
        if (level < 0 || level > bandLevel || !rows.row[level])
            return {};
        return formatReportValue(valueOf(*rows.set[level], *rows.row[level], control.text), control.format);
    }
    // Sums every row of the target level that lies under the band's position.
    case Control::Kind::Sum: {
        const int target = controlLevel;
        if (target < 0)
            return {};
        Total total;
        // Every row of the target set below the group the band belongs to.
        std::function<void(const RowSet *, int)> collect = [&](const RowSet *set, int level) {
            if (!set)
                return;
            if (level == target) {
                total.add(*set, control.text);
                return;
            }
            for (const ReportRow &row : set->rows)
                collect(childSetOf(row, m_levels.at(level + 1)), level + 1);
        };
        // Bands outside the row levels total the whole report. A target at or above the band's
        // level totals the set that holds the current row at that level. A deeper target descends
        // from the band's row: a level-0 group footer summing a level-2 column visits every
        // level-1 child of its row, and each child's level-2 rows.
        if (bandLevel < 0)
            collect(m_rows.get(), 0);
        else if (target <= bandLevel)
            collect(rows.set[target], target);
        else if (rows.row[bandLevel])
            collect(childSetOf(*rows.row[bandLevel], m_levels.at(bandLevel + 1)), bandLevel + 1);
        return formatReportValue(total.value(), control.format);
    }
    case Control::Kind::Rule:
    case Control::Kind::Box:
        break;
    }
    return {};
}

// Designed height plus the largest growth of any growing text control, measured with every line
// laid out. For example, a 240-twip control whose text needs 495 twips adds 255. Rows are only
// resolved when some control can grow.
int ReportDocument::bandHeight(int band, const RowPath &path) const
{
    const Band &b = m_layout.bands.at(band);
    const int level = m_bandLevels.at(band);
    int growth = 0;
    bool resolved = false;
    Rows rows;
    for (int i = 0; i < b.controls.size(); ++i) {
        const Control &c = b.controls.at(i);
        if (!c.grows || !c.isText())
            continue;
        if (!resolved) {
            rows = resolve(path);
            resolved = true;
        }
        const QString text = controlText(c, m_controlLevels.at(band).at(i), level, rows, -1);
        if (text.isEmpty())
            continue;
        QTextLayout layout(text, reportFont(c.style));
        const TextBlock block = layOutText(layout, c.width, c.align, c.height, true);
        growth = std::max(growth, int(std::ceil(block.height)) - c.height);
    }
    return b.height + growth;
}

void ReportDocument::layOut(std::shared_ptr<const RowSet> rows)
{
    const QDate date = m_fixedDate.isValid() ? m_fixedDate : QDate::currentDate();
    m_dateText = QLocale().toString(date, QLocale::LongFormat);
    const QSizeF mm = m_pageSize.size(QPageSize::Millimeter);
    // Millimetres to twips: A4's 210 × 297 mm gives 11906 × 16838 twips.
    QSizeF paper(qRound(mm.width() / 25.4 * 1440.0), qRound(mm.height() / 25.4 * 1440.0));
    if (m_orientation == QPageLayout::Landscape)
        paper.transpose();
    // The heights are measured against the new rows; the old ones come back if they
    // cannot all be read.
    std::shared_ptr<const RowSet> previous = std::exchange(m_rows, std::move(rows));
    try {
        Paginator paginator(m_layout, int(paper.height()),
                            [this](int band, const RowPath &path) { return bandHeight(band, path); });
        m_pages = paginator.run(m_rows.get());
    } catch (...) {
        m_rows = std::move(previous);
        throw;
    }
    // Paper size and the laid-out flag change only after pagination has succeeded.
    m_paper = paper;
    m_readError.clear();
    m_laidOut = true;
}

// Pages outside 0..pageCount()-1 draw nothing. Each placed run repeats one band `count` times, one
// band height apart, each copy with its own row path.
void ReportDocument::render(int page, Sink &sink) const
{
    if (page < 0 || page >= pageCount())
        return;
    try {
        for (int i = m_pages.firstBand(page); i < m_pages.endBand(page); ++i) {
            const PlacedBand &run = m_pages.bands.at(i);
            for (int k = 0; k < run.count; ++k)
                renderBand(run.band, run.y + k * run.height, run.pathAt(k), page, sink);
        }
    } catch (const DbError &e) {
        // Painting runs inside paint events and printing loops, where nothing may be
        // thrown; the callers that can tell the user look at readError().
        m_readError = e.message();
    }
}

// Two passes: the first works out every control's text and growth, the second places controls with
// those growths and draws them.
void ReportDocument::renderBand(int bandIndex, int y, const RowPath &path, int page, Sink &sink) const
{
    const qreal x0 = m_layout.margins.left;
    const Band &band = m_layout.bands.at(bandIndex);
    const int level = m_bandLevels.at(bandIndex);
    const Rows rows = resolve(path);
    const int n = int(band.controls.size());

    QVarLengthArray<QString, 16> texts(n);
    QVarLengthArray<int, 16> growth(n);
    bool anyGrowth = false;
    // Rules and boxes keep an empty text. Growth is measured with every line laid out and is never
    // negative.
    for (int c = 0; c < n; ++c) {
        const Control &control = band.controls.at(c);
        growth[c] = 0;
        if (control.isText())
            texts[c] = controlText(control, m_controlLevels.at(bandIndex).at(c), level, rows, page);
        if (control.grows && !texts[c].isEmpty()) {
            QTextLayout layout(texts[c], reportFont(control.style));
            const TextBlock block = layOutText(layout, control.width, control.align, control.height, true);
            growth[c] = std::max(0, int(std::ceil(block.height)) - control.height);
            anyGrowth = anyGrowth || growth[c] > 0;
        }
    }

    for (int c = 0; c < n; ++c) {
        const Control &control = band.controls.at(c);
        int shift = 0;
        if (anyGrowth) {
            // Controls below a grown one move down with it.
            for (int g = 0; g < n; ++g) {
                const Control &grown = band.controls.at(g);
                // Only controls whose top is at or below a grown control's bottom move, by the
                // largest such growth; growths do not add up. If A at top 0, height 240, grows by
                // 200, then B at top 240 moves down 200, while C at top 100 stays put.
                if (growth[g] > 0 && control.top >= grown.top + grown.height)
                    shift = std::max(shift, growth[g]);
            }
        }
        const QRectF rect(x0 + control.left, y + control.top + shift, control.width,
                          control.height + growth[c]);
        switch (control.kind) {
        // Drawn from the top left by the control's width and height, so a zero height gives a
        // horizontal rule and a zero width a vertical one.
        case Control::Kind::Rule:
            sink.line(band, control, QLineF(rect.left(), rect.top(), rect.left() + control.width,
                                            rect.top() + control.height));
            break;
        case Control::Kind::Box:
            // A box with no width or no height would be an empty rectangle, so it is drawn as a
            // line instead.
            if (control.height == 0 || control.width == 0)
                sink.line(band, control, QLineF(rect.topLeft(), rect.bottomRight()));
            else
                sink.rect(band, control, rect, control.dottedBorder);
            break;
        case Control::Kind::Label:
        case Control::Kind::Field:
        case Control::Kind::Sum:
            if (!texts[c].isEmpty()) {
                QTextLayout layout(texts[c], reportFont(control.style));
                // A control that does not grow gets only the lines that fit its height; a growing
                // one keeps every line, its rect already enlarged to hold them.
                TextBlock block = layOutText(layout, control.width, control.align, rect.height(),
                                             control.grows);
                // A label never loses words (a long date in a narrow box): what does
                // not fit runs on along its line instead.
                if (!block.complete && control.kind == Control::Kind::Label) {
                    layout.clearLayout();
                    block = layOutOneLine(layout, control.width, control.align);
                }
                sink.text(band, control, texts[c], rect, layout, block.lines);
            }
            // Drawn after the text so that the border sits on top of it.
            if (control.dottedBorder)
                sink.rect(band, control, rect, true);
            break;
        }
    }
}

void ReportDocument::paintPage(int page, QPainter &painter) const
{
    const QPaintDevice *device = painter.device();
    painter.save();
    // Scales twips to the device's logical resolution, e.g. 96/1440 on a 96 dpi screen; save() and
    // restore() keep the caller's transform for the next page.
    if (device)
        painter.scale(device->logicalDpiX() / 1440.0, device->logicalDpiY() / 1440.0);
    PainterSink sink(painter);
    render(page, sink);
    painter.restore();
    ++m_pagesPainted;
    // These counters let the preview check which pages were painted.
    m_lowestPainted = m_lowestPainted < 0 ? page : std::min(m_lowestPainted, page);
    m_highestPainted = std::max(m_highestPainted, page);
}

QVector<PageItem> ReportDocument::pageItems(int page) const
{
    RecordingSink sink;
    render(page, sink);
    return sink.items;
}

bool ReportDocument::print(QPrinter *printer, QString *error) const
{
    // Full-page mode places the painter's origin at the paper corner, matching the layout's twips
    // from the top left of the paper.
    printer->setFullPage(true);
    QPainter painter;
    if (!painter.begin(printer)) {
        if (error)
            *error = QStringLiteral("The printer could not be started.");
        return false;
    }
    int first = 0;
    int last = pageCount() - 1;
    // The dialog's pages count from 1: from 3 to 5 prints pages 2..4. A "to" page below "from"
    // prints just the first page, and pages past the end are dropped.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        first = std::max(0, printer->fromPage() - 1);
        last = std::min(last, std::max(first, printer->toPage() - 1));
    }
    m_readError.clear();
    for (int page = first; page <= last; ++page) {
        if (page > first && !printer->newPage()) {
            if (error)
                *error = QStringLiteral("The printer stopped after page %1.").arg(page);
            return false;
        }
        paintPage(page, painter);
        if (!m_readError.isEmpty()) {
            // Abort discards the job so that a report with missing rows is never printed.
            printer->abort();
            if (error)
                *error = m_readError;
            return false;
        }
    }
    return painter.end();
}

bool ReportDocument::exportPdf(const QString &path, QString *error) const
{
    QPdfWriter writer(path);
    // At 1440 dpi one device unit is one twip, so the scale in paintPage() is 1.
    writer.setResolution(1440);
    writer.setTitle(m_layout.caption);
    writer.setCreator(QStringLiteral("Ledgerline"));
    writer.setPageLayout(QPageLayout(m_pageSize, m_orientation, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("The file %1 could not be written.").arg(path);
        return false;
    }
    m_readError.clear();
    for (int page = 0; page < pageCount(); ++page) {
        if (page > 0)
            writer.newPage();
        paintPage(page, painter);
        if (!m_readError.isEmpty()) {
            // A file missing rows is no export.
            painter.end();
            QFile::remove(path);
            if (error)
                *error = m_readError;
            return false;
        }
    }
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("The file %1 could not be written.").arg(path);
        return false;
    }
    return true;
}

} // namespace ll
