/*
 * Lays a report layout out over a tree of row sets and draws its pages, in twips (1440 to the
 * inch), to a painter, a printer, a PDF file or a list of page items. layOut() makes pass one, a
 * Paginator walk that only counts pages: bandHeight() tells it how tall each band grows, and
 * bandBreak() tells it where a tall band may be cut. pagination() repeats that walk when a page is
 * first drawn and keeps its records. renderBand() then draws each placed band through draw(),
 * which resolves the band's row path, lays out each control's text and moves controls down under
 * what grew, handing text, lines and boxes to a Sink. layOut() must run before any page is drawn.
 */
#include "reportengine/ReportDocument.h"

#include "reportengine/DecimalSum.h"
#include "reportengine/ReportText.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace ll {

namespace {

// PainterSink draws no line thinner than this, nor thinner than one device pixel.
constexpr qreal kHairlineTwips = 15; // one pixel of the screen the layouts were drawn on
// Measuring passes (page -1) print this in place of %p and %P, so a band's height does not depend
// on page numbers not yet known.
const QString kPlaceholderPage = QStringLiteral("8888"); // digits all have one width

// Group headers, footers and detail bands take the level of their set. Any other band gets -1: its
// sums run over the whole report and its fields print nothing.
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

bool holdsPageCode(const QString &caption)
{
    // These are the codes controlText() replaces: %D the date, %p the page, %P the page count.
    return caption.contains(QLatin1String("%D")) || caption.contains(QLatin1String("%p"))
        || caption.contains(QLatin1String("%P"));
}

// The date and page number read the same in every report: on one line, never wrapped.
bool printsOnOneLine(const Control &control)
{
    return control.kind == Control::Kind::Label && holdsPageCode(control.text);
}

bool mayGrow(const Control &control)
{
    return control.grows && control.isText() && !printsOnOneLine(control);
}

// A line break inside a value (a note typed on several lines) breaks the printed line where
// the control grows to hold it, and is a blank where the control keeps one line.
QString printable(QString text, bool grows)
{
    // Example: a, CR LF, b gives a, a line separator and b in a growing control, where QTextLayout
    // breaks the line, and a, a blank and b otherwise. CR LF is replaced first, so it yields one
    // separator, not two.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    const QChar separator = grows ? QChar(QChar::LineSeparator) : QChar(QLatin1Char(' '));
    text.replace(QLatin1String("\r\n"), QString(separator));
    text.replace(QLatin1Char('\r'), separator);
    text.replace(QLatin1Char('\n'), separator);
    return text;
}

int grownBy(const Control &control, const TextBlock &block)
{
    // Example: text 412.3 twips high in a control 300 high grows it by 113; text that fits grows
    // it by 0, never less.
    return std::max(0, int(std::ceil(block.height)) - control.height);
}

struct Total {
    DecimalSum number;
    qint64 units = 0;
    qint64 whole = 0;
    Kind kind = Kind::Number;

    // The column's kind chooses one of three sums: exact money units, whole numbers, or a decimal
    // sum. A column missing from the set adds nothing and leaves the kind as it was. The method is
    // called once per set, so one total can span every set of a level.
    void add(const RowSet &set, const QString &column)
    {
        const int c = set.column(column);
        if (c < 0)
            return;
        kind = set.kinds.value(c, Kind::Number);
        for (int r = 0; r < set.rows.size(); ++r) {
            const QVariant v = set.rows.value(r, c);
            if (v.isNull() || !v.isValid())
                continue;
            if (kind == Kind::Currency)
                units += v.value<Money>().units(); // exact, as the database sums it
            else if (kind == Kind::Long || kind == Kind::YesNo)
                whole += v.toLongLong();
            else
                number.add(v.toDouble());
        }
    }

    QVariant value() const
    {
        // Only the sum that matches the last kind seen is returned.
        if (kind == Kind::Currency)
            return QVariant::fromValue(Money::fromUnits(units));
        if (kind == Kind::Long || kind == Kind::YesNo)
            return whole;
        return number.value();
    }
};

} // namespace

QPageSize localePaper(const QLocale &locale)
{
    // Letter where the locale measures in US imperial units, A4 everywhere else.
    return QPageSize(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

struct ReportDocument::Rows {
    // The row chosen at each level of the path, -1 from the first level the path does not reach;
    // set holds the set each row belongs to, null in the same places.
    std::array<int, kMaxReportLevels> row{{-1, -1, -1, -1}};
    std::array<const RowSet *, kMaxReportLevels> set{};
};

// One band drawn for one row: every control's text laid out and its box within the band
// (grown, moved down under what grew above it, widened), and the band's height.
struct ReportDocument::Drawing {
    struct Part {
        QString text;
        QRectF rect;         // twips, from the left of the paper and the top of the band
        int layout = -1;     // index into layouts; -1 when nothing prints
        int lines = 0;
    };
    // One part per control, indexed by control, whether or not it prints.
    QVarLengthArray<Part, 16> parts;
    // A deque, because draw() and fitOnOneLine() hold references to one layout while others are
    // added, and emplace_back on a deque leaves existing elements in place.
    std::deque<QTextLayout> layouts;
    int height = 0;
};

class ReportDocument::Sink {
public:
    virtual ~Sink() = default;
    // Lines [first, end) of `layout`, whose origin stands at `origin`; `rect` is the box of
    // the control on this page.
    virtual void text(const Band &band, const Control &control, const QString &text, const QRectF &rect,
                      const QPointF &origin, const QTextLayout &layout, int first, int end) = 0;
    virtual void line(const Band &band, const Control &control, const QLineF &line) = 0;
    virtual void rect(const Band &band, const Control &control, const QRectF &rect, bool dotted) = 0;
};

namespace {

class PainterSink final : public ReportDocument::Sink {
public:
    explicit PainterSink(QPainter &painter) : m_painter(painter)
    {
        // The hairline is in twips. At scale 1 (a 1440-dpi device) it is 15; on a 48-dpi preview
        // (scale 1/30) one pixel is 30 twips, so lines are drawn 30 twips wide and still show.
        const qreal scale = std::abs(painter.worldTransform().m11());
        m_hairline = scale > 0 ? std::max(kHairlineTwips, 1.0 / scale) : kHairlineTwips;
        m_painter.setBrush(Qt::NoBrush);
        use(QColor(Qt::black), false);
    }

    void text(const Band &, const Control &, const QString &, const QRectF &, const QPointF &origin,
              const QTextLayout &layout, int first, int end) override
    {
        use(QColor(Qt::black), false);
        for (int i = first; i < end; ++i)
            layout.lineAt(i).draw(&m_painter, origin);
    }

    void line(const Band &, const Control &control, const QLineF &line) override
    {
        use(control.colour, false);
        m_painter.drawLine(line);
    }

    void rect(const Band &, const Control &control, const QRectF &rect, bool dotted) override
    {
        // Boxes drawn around text (dotted borders) are black like the text; rules and other boxes
        // use the control's colour.
        use(control.isText() ? QColor(Qt::black) : control.colour, dotted);
        m_painter.drawRect(rect);
    }

private:
    void use(const QColor &colour, bool dotted)
    {
        // The pen is replaced only when the colour or dotting changes, not for every item.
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

class RecordingSink final : public ReportDocument::Sink {
public:
    QVector<PageItem> items;

    void text(const Band &band, const Control &control, const QString &text, const QRectF &rect,
              const QPointF &origin, const QTextLayout &layout, int first, int end) override
    {
        // The item keeps only the printed lines, each trimmed and joined by line feeds. textRight
        // is the furthest right any line reaches, never left of the box.
        PageItem item = base(PageItem::Kind::Text, band, control);
        QStringList printed;
        qreal right = rect.left();
        for (int i = first; i < end; ++i) {
            const QTextLine line = layout.lineAt(i);
            printed.append(text.mid(line.textStart(), line.textLength()).trimmed());
            right = std::max(right, origin.x() + line.x() + line.naturalTextWidth());
        }
        item.text = printed.join(QLatin1Char('\n'));
        item.textRight = right;
        item.rect = rect;
        item.lines = end - first;
        items.append(item);
    }

    void line(const Band &band, const Control &control, const QLineF &line) override
    {
        PageItem item = base(PageItem::Kind::Line, band, control);
        // A line is stored as the rectangle spanned by its two end points.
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
        // An unnamed control is known by its text.
        item.control = control.name.isEmpty() ? control.text : control.name;
        item.align = control.align;
        item.style = control.style;
        item.colour = control.colour;
        return item;
    }
};

} // namespace

ReportDocument::ReportDocument(ReportLayout layout)
    : m_layout(std::move(layout)), m_orientation(m_layout.orientation), m_pageSize(localePaper(QLocale()))
{
    m_levels = m_layout.levels();
    m_bandLevels.reserve(m_layout.bands.size());
    for (const Band &b : m_layout.bands) {
        m_bandLevels.append(levelOfBand(m_layout, b));
        QVector<int> levels;
        QVector<int> order;
        for (int c = 0; c < b.controls.size(); ++c) {
            levels.append(m_layout.levelOf(b.controls.at(c).set));
            order.append(c);
        }
        // Controls are ordered by top, the shorter first on the same top, and layout order on a
        // full tie. arrange() relies on each control that stands above another coming before it.
        std::stable_sort(order.begin(), order.end(), [&b](int x, int y) {
            const Control &cx = b.controls.at(x);
            const Control &cy = b.controls.at(y);
            return cx.top != cy.top ? cx.top < cy.top : cx.height < cy.height;
        });
        m_controlLevels.append(levels);
        m_controlOrder.append(order);
    }
}

bool ReportDocument::setLabelCaption(const QString &band, const QString &label, const QString &text)
{
    const int b = m_layout.bandIndex(band);
    if (b < 0)
        return false;
    for (Control &c : m_layout.bands[b].controls) {
        // Only the first label of that name in the named band is changed, with names compared
        // without regard to case; false when the band or the label is not found.
        if (c.kind == Control::Kind::Label && c.name.compare(label, Qt::CaseInsensitive) == 0) {
            c.text = text;
            return true;
        }
    }
    return false;
}

ReportDocument::Rows ReportDocument::resolve(const RowPath &path) const
{
    Rows r;
    // Level 0 is the report's rows; each deeper level is the child set, named by m_levels, of the
    // row chosen one level up. The walk stops at the first index that is negative or past the end
    // of its set, or whose set is missing, leaving the rest -1 and null.
    r.set[0] = m_rows.get();
    for (int level = 0; level < kMaxReportLevels; ++level) {
        const int index = path.rows[level];
        const RowSet *set = r.set[level];
        if (index < 0 || !set || index >= set->rows.size())
            break;
        r.row[level] = index;
        if (level + 1 < kMaxReportLevels && level + 1 < m_levels.size())
            r.set[level + 1] = set->rows.child(index, m_levels.at(level + 1));
    }
    return r;
}

QString ReportDocument::controlText(const Control &control, int controlLevel, int bandLevel, const Rows &rows,
                                    int page) const
{
    switch (control.kind) {
    case Control::Kind::Label: {
        // A label without a code is used as it stands.
        if (!control.text.contains(QLatin1Char('%')))
            return printable(control.text, control.grows);
        QString text = control.text;
        text.replace(QLatin1String("%D"), m_dateText);
        text.replace(QLatin1String("%p"), page < 0 ? kPlaceholderPage : QString::number(page + 1));
        text.replace(QLatin1String("%P"), page < 0 ? kPlaceholderPage : QString::number(pageCount()));
        return printable(text, mayGrow(control));
    }
    case Control::Kind::Field: {
        const int level = controlLevel;
        // A field prints only a row at the band's level or above: in a level-1 detail band, a
        // level-0 field prints the parent row's value. Fields of deeper levels, or of a level the
        // path does not reach, print nothing.
        if (level < 0 || level > bandLevel || rows.row[level] < 0)
            return {};
        const RowSet &set = *rows.set[level];
        return printable(formatReportValue(set.rows.value(rows.row[level], set.column(control.text)), control.format),
                         control.grows);
    }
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
            for (int r = 0; r < set->rows.size(); ++r)
                collect(set->rows.child(r, m_levels.at(level + 1)), level + 1);
        };
        // A band with no level sums the whole tree. A target at or above the band's level sums the
        // set holding the current row at that level. A deeper target sums only what lies under the
        // band's current row. Example: a level-0 footer with a level-2 sum adds the level-2 rows
        // of every level-1 child of the current level-0 row.
        if (bandLevel < 0)
            collect(m_rows.get(), 0);
        else if (target <= bandLevel)
            collect(rows.set[target], target);
        else if (rows.row[bandLevel] >= 0)
            collect(rows.set[bandLevel]->rows.child(rows.row[bandLevel], m_levels.at(bandLevel + 1)), bandLevel + 1);
        return formatReportValue(total.value(), control.format);
    }
    case Control::Kind::Rule:
    case Control::Kind::Box:
        break;
    }
    return {};
}

// How far each control moves down: as far as the controls above it grew and moved, so that
// grown text never runs into what stands under it. Returns the height of the band.
int ReportDocument::arrange(int bandIndex, const int *growth, int *shift) const
{
    const Band &band = m_layout.bands.at(bandIndex);
    const QVector<int> &order = m_controlOrder.at(bandIndex);
    // Example: A at top 0, height 300, grows by 200, and B at top 300 moves down 200. C at top 600
    // stands under both and moves 200, not 400, because shifts are maxima, not sums. A control
    // beside A, overlapping it vertically, does not move, and a band 900 high becomes 1100.
    int extra = 0;
    for (int i = 0; i < order.size(); ++i) {
        const int c = order.at(i);
        const Control &control = band.controls.at(c);
        shift[c] = 0;
        for (int j = 0; j < i; ++j) {
            const int g = order.at(j);
            const Control &above = band.controls.at(g);
            // Tops are compared as laid out, before any shift.
            if (growth[g] + shift[g] > 0 && control.top >= above.top + above.height)
                shift[c] = std::max(shift[c], shift[g] + growth[g]);
        }
        extra = std::max(extra, shift[c] + growth[c]);
    }
    return band.height + extra;
}

int ReportDocument::bandHeight(int band, const RowPath &path) const
{
    // A band with nothing that can grow keeps its layout height, and its rows are not even
    // resolved.
    if (!m_bandGrows.at(band))
        return m_layout.bands.at(band).height;
    const Band &b = m_layout.bands.at(band);
    const int level = m_bandLevels.at(band);
    const Rows rows = resolve(path);
    const int n = int(b.controls.size());
    QVarLengthArray<int, 16> growth(n);
    QVarLengthArray<int, 16> shift(n);
    for (int i = 0; i < n; ++i) {
        const Control &c = b.controls.at(i);
        growth[i] = 0;
        if (!mayGrow(c))
            continue;
        // Measured with page -1, so page codes take the placeholder's width.
        const QString text = controlText(c, m_controlLevels.at(band).at(i), level, rows, -1);
        if (text.isEmpty())
            continue;
        QTextLayout layout(text, reportFont(c.style));
        growth[i] = grownBy(c, layOutText(layout, c.width, c.align, c.height, true));
    }
    return arrange(band, growth.data(), shift.data());
}

void ReportDocument::draw(int bandIndex, const RowPath &path, int page, Drawing &drawing) const
{
    const qreal x0 = m_layout.margins.left;
    const Band &band = m_layout.bands.at(bandIndex);
    const int level = m_bandLevels.at(bandIndex);
    const Rows rows = resolve(path);
    const int n = int(band.controls.size());
    drawing.parts.resize(n);
    QVarLengthArray<int, 16> growth(n);
    QVarLengthArray<int, 16> shift(n);
    QVarLengthArray<bool, 16> oneLine(n);
    for (int c = 0; c < n; ++c) {
        const Control &control = band.controls.at(c);
        Drawing::Part &part = drawing.parts[c];
        growth[c] = 0;
        oneLine[c] = false;
        if (!control.isText())
            continue;
        part.text = controlText(control, m_controlLevels.at(bandIndex).at(c), level, rows, page);
        if (part.text.isEmpty())
            continue;
        part.layout = int(drawing.layouts.size());
        QTextLayout &layout = drawing.layouts.emplace_back(part.text, reportFont(control.style));
        // Keeps the glyphs shaped for measuring, so that drawing does not shape the text again.
        layout.setCacheEnabled(true);
        if (printsOnOneLine(control)) {
            oneLine[c] = true;
            continue;
        }
        // A field that does not fit keeps the lines that do; a label that does not fit is laid out
        // again on one line below.
        const TextBlock block = layOutText(layout, control.width, control.align, control.height, mayGrow(control));
        if (mayGrow(control))
            growth[c] = grownBy(control, block);
        part.lines = block.lines;
        if (!block.complete && control.kind == Control::Kind::Label) {
            layout.clearLayout();
            oneLine[c] = true;
        }
    }
    // Boxes can be placed only once every growth is known, and a one-line label only after every
    // box is shifted, because fitOnOneLine() looks at where the other controls stand.
    drawing.height = arrange(bandIndex, growth.data(), shift.data());
    for (int c = 0; c < n; ++c) {
        const Control &control = band.controls.at(c);
        drawing.parts[c].rect =
            QRectF(x0 + control.left, control.top + shift[c], control.width, control.height + growth[c]);
        if (oneLine[c])
            fitOnOneLine(bandIndex, c, shift.data(), drawing);
    }
}

// A label that must keep to one line and is wider than its box takes the free room beside
// it on its line: to the right of a left-aligned label, to the left of a right-aligned one,
// both ways for a centred one, up to the nearest control there or the edge of the report
// width. What does not fit even then is cut short with an ellipsis.
void ReportDocument::fitOnOneLine(int bandIndex, int c, const int *shift, Drawing &drawing) const
{
    const Band &band = m_layout.bands.at(bandIndex);
    const Control &control = band.controls.at(c);
    Drawing::Part &part = drawing.parts[c];
    QTextLayout &layout = drawing.layouts.at(size_t(part.layout));
    layOutOneLine(layout, control.width, control.align);
    part.lines = 1;
    // How much wider than its box the text runs; nothing changes when it fits.
    const qreal needed = layout.lineAt(0).naturalTextWidth() - control.width;
    if (needed <= 0)
        return;

    const qreal top = control.top + shift[c];
    const qreal bottom = top + control.height;
    qreal leftEdge = 0;
    qreal rightEdge = m_layout.width;
    for (int o = 0; o < band.controls.size(); ++o) {
        const Control &other = band.controls.at(o);
        // Text controls, boxes and rules of some width and height, and vertical rules block the
        // label; a line of zero height does not.
        const bool standsInTheWay = other.isText() || (other.width > 0 && other.height > 0)
            || (other.kind == Control::Kind::Rule && other.width == 0);
        if (o == c || !standsInTheWay)
            continue;
        const qreal otherTop = other.top + shift[o];
        // Only controls that share some of the label's height count, a zero-height one counting as
        // 1 high; controls that overlap the label horizontally are ignored.
        if (otherTop >= bottom || otherTop + std::max(other.height, 1) <= top)
            continue;
        if (other.left >= control.left + control.width)
            rightEdge = std::min<qreal>(rightEdge, other.left);
        else if (other.left + other.width <= control.left)
            leftEdge = std::max<qreal>(leftEdge, other.left + other.width);
    }
    const qreal roomLeft = std::max<qreal>(0, control.left - leftEdge);
    const qreal roomRight = std::max<qreal>(0, rightEdge - control.left - control.width);
    qreal left = 0;
    qreal right = 0;
    // Example: the text needs 500 more, with 400 free on the left and 300 on the right.
    // Left-aligned, it takes 300 right and 200 left; right-aligned, 400 left and 100 right;
    // centred, 250 each way. Centred with 100 free on the left and 600 on the right, it takes 100
    // left and 400 right.
    switch (control.align) {
    case Align::Left:
        right = std::min(needed, roomRight);
        left = std::min(needed - right, roomLeft);
        break;
    case Align::Right:
        left = std::min(needed, roomLeft);
        right = std::min(needed - left, roomRight);
        break;
    case Align::Centre:
        left = std::min(needed / 2, roomLeft);
        right = std::min(needed - left, roomRight);
        left = std::min(needed - right, roomLeft);
        break;
    }
    part.rect.adjust(-left, 0, right, 0);
    layout.clearLayout();
    // The tolerance keeps rounding from eliding text that just fits.
    if (needed > left + right + 0.01) {
        part.text = QFontMetricsF(reportFont(control.style)).elidedText(part.text, Qt::ElideRight, part.rect.width());
        layout.setText(part.text);
    }
    layOutOneLine(layout, part.rect.width(), control.align);
}

// Where a band split across pages may be cut: never through a line of text, and only below
// something that prints.
int ReportDocument::bandBreak(int band, const RowPath &path, int from, int limit) const
{
    Drawing drawing;
    // Drawn with page -1, as bandHeight() measures, so page codes take the same width.
    draw(band, path, -1, drawing);
    struct Block {
        qreal top;
        qreal bottom;
    };
    QVarLengthArray<Block, 64> blocks;
    // Only lines of text limit the cut; rules and boxes may be cut anywhere.
    for (const Drawing::Part &part : drawing.parts) {
        if (part.layout < 0)
            continue;
        const QTextLayout &layout = drawing.layouts.at(size_t(part.layout));
        for (int i = 0; i < part.lines; ++i) {
            const QTextLine line = layout.lineAt(i);
            const qreal top = part.rect.top() + line.y();
            blocks.append({top, top + line.height()});
        }
    }
    // Line heights are fractions of a twip: a line that reaches less than a twip past the
    // cut still counts as above it.
    constexpr qreal kSlack = 1.0;
    int cut = limit;
    // Moving the cut up to a line's top may put it through another line beside it, so the scan
    // repeats until no line straddles the cut. Example: with a limit of 1000, a line from 900 to
    // 1080 moves the cut to 900, and a line in the next column from 850 to 1020 then moves it to
    // 850.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Block &b : blocks) {
            if (b.top < cut - kSlack && b.bottom > cut + kSlack) {
                cut = int(std::floor(b.top));
                moved = true;
            }
        }
    }
    // No cut, answered as from, when the cut reaches the start of the part or when no line lies
    // wholly between the start and the cut.
    if (cut <= from)
        return from;
    for (const Block &b : blocks)
        if (b.top >= from - kSlack && b.top < cut && b.bottom <= cut + kSlack)
            return cut;
    return from;
}

bool ReportDocument::layOut(std::shared_ptr<const RowSet> rows, const std::function<bool(int page)> &goOn)
{
    // A valid fixed date is printed in place of today's.
    const QDate date = m_fixedDate.isValid() ? m_fixedDate : QDate::currentDate();
    m_dateText = QLocale().toString(date, QLocale::LongFormat);
    const QSizeF mm = m_pageSize.size(QPageSize::Millimeter);
    // Paper in twips, 1440 to the inch: A4, 210 by 297 mm, becomes 11906 by 16838.
    QSizeF paper(qRound(mm.width() / 25.4 * 1440.0), qRound(mm.height() / 25.4 * 1440.0));
    if (m_orientation == QPageLayout::Landscape)
        paper.transpose();
    // bandHeight() reads these flags and the paginator reads the paper, so both are set before the
    // walk below.
    m_bandGrows.clear();
    for (const Band &b : m_layout.bands)
        m_bandGrows.append(std::any_of(b.controls.cbegin(), b.controls.cend(), mayGrow));
    m_rows = std::move(rows);
    m_paper = paper;
    // Pass one counts the pages and keeps none of their records until a page is shown.
    m_pages = {};
    m_paged = false;
    bool stopped = false;
    // goOn sees each page as it is counted. A false answer stops the walk and leaves the document
    // not laid out, so pagination() and exportPdf() draw nothing from it.
    m_pageCount = paginator().run(m_rows.get(), [&](int page, const PlacedBand *, const PlacedBand *) {
        stopped = goOn && !goOn(page);
        return !stopped;
    });
    m_laidOut = !stopped;
    return m_laidOut;
}

void ReportDocument::clear()
{
    // With a page count of 0, every page asked for falls outside the document.
    m_rows.reset();
    m_pages = {};
    m_paged = false;
    m_pageCount = 0;
    m_laidOut = false;
}

Paginator ReportDocument::paginator() const
{
    // The callbacks capture this, so the paginator must not outlive the document; the page height
    // is the paper's, in twips.
    return Paginator(
        m_layout, int(m_paper.height()), [this](int band, const RowPath &path) { return bandHeight(band, path); },
        [this](int band, const RowPath &path, int from, int limit) { return bandBreak(band, path, from, limit); });
}

const Pagination &ReportDocument::pagination() const
{
    // The second walk runs only once per layout and only after pass one completed; its records are
    // kept until the next layOut() or clear().
    if (!m_paged && m_laidOut) {
        m_pages = paginator().run(m_rows.get());
        m_paged = true;
    }
    return m_pages;
}

void ReportDocument::render(int page, Sink &sink) const
{
    if (page < 0 || page >= pageCount())
        return;
    const Pagination &pages = pagination();
    // A record may stand for several whole bands in a row (run.count), each drawn from its own
    // path.
    for (int i = pages.firstBand(page); i < pages.endBand(page); ++i) {
        const PlacedBand &run = pages.bands.at(i);
        for (int k = 0; k < run.count; ++k)
            renderBand(run, k, page, sink);
    }
}

// Draws one band, or the part of it this page holds, at the place and height pass one gave
// it: a line of text belongs to the part its top stands in, rules and boxes are cut where
// the part ends.
void ReportDocument::renderBand(const PlacedBand &run, int k, int page, Sink &sink) const
{
    const Band &band = m_layout.bands.at(run.band);
    Drawing drawing;
    draw(run.band, run.pathAt(k), page, drawing);
    const qreal from = run.from;
    const qreal end = run.from + run.height;
    // The last part of a band, or a band that is not split, lets boxes run to their full bottom;
    // an earlier part cuts them where it ends.
    const bool last = !run.part || run.from + run.height >= drawing.height;
    const qreal shiftDown = run.y + k * run.height - run.from; // the band's top on the paper
    auto onPage = [&](QRectF rect) {
        const qreal top = std::max(rect.top(), from);
        const qreal bottom = last ? std::max(rect.bottom(), top) : std::min(rect.bottom(), end);
        rect.setTop(top);
        rect.setBottom(bottom);
        return rect.translated(0, shiftDown);
    };

    for (int c = 0; c < band.controls.size(); ++c) {
        const Control &control = band.controls.at(c);
        const Drawing::Part &part = drawing.parts.at(c);
        const QRectF &rect = part.rect;
        switch (control.kind) {
        case Control::Kind::Rule:
        case Control::Kind::Box: {
            const bool line = control.kind == Control::Kind::Rule || control.height == 0 || control.width == 0;
            // A zero-height line belongs to the one part whose range holds its top; other rules
            // and boxes print on every part they reach, clipped to it.
            if (rect.height() == 0) {
                if (rect.top() < from || (!last && rect.top() >= end))
                    continue;
            } else if (rect.bottom() <= from || (!last && rect.top() >= end)) {
                continue;
            }
            const QRectF shown = rect.height() == 0 ? rect.translated(0, shiftDown) : onPage(rect);
            if (line)
                sink.line(band, control, QLineF(shown.left(), shown.top(), shown.left() + control.width,
                                                rect.height() == 0 ? shown.top() : shown.bottom()));
            else
                sink.rect(band, control, shown, control.dottedBorder);
            break;
        }
        case Control::Kind::Label:
        case Control::Kind::Field:
        case Control::Kind::Sum: {
            // Only lines whose top lies in this part print here, so no line of text is split
            // across pages.
            if (rect.bottom() < from || (!last && rect.top() >= end))
                continue;
            if (part.layout >= 0) {
                const QTextLayout &layout = drawing.layouts.at(size_t(part.layout));
                int first = 0;
                while (first < part.lines && rect.top() + layout.lineAt(first).y() < from)
                    ++first;
                int stop = first;
                while (stop < part.lines && rect.top() + layout.lineAt(stop).y() < end)
                    ++stop;
                if (stop > first)
                    sink.text(band, control, part.text, onPage(rect), rect.topLeft() + QPointF(0, shiftDown), layout,
                              first, stop);
            }
            // A dotted border prints even when the text is empty.
            if (control.dottedBorder)
                sink.rect(band, control, onPage(rect), true);
            break;
        }
        }
    }
}

void ReportDocument::paintPage(int page, QPainter &painter) const
{
    // A page outside the document is still painted, as a blank one, and counted as painted.
    if (page < 0 || page >= pageCount()) {
        paintRecords(page, nullptr, nullptr, painter);
        return;
    }
    const Pagination &pages = pagination();
    const PlacedBand *records = pages.bands.constData();
    paintRecords(page, records + pages.firstBand(page), records + pages.endBand(page), painter);
}

void ReportDocument::paintRecords(int page, const PlacedBand *first, const PlacedBand *end, QPainter &painter) const
{
    const QPaintDevice *device = painter.device();
    painter.save();
    // Scales twips to the device, 1440 twips to the inch: a 96-dpi screen draws at 1/15.
    if (device)
        painter.scale(device->logicalDpiX() / 1440.0, device->logicalDpiY() / 1440.0);
    PainterSink sink(painter);
    for (const PlacedBand *run = first; run != end; ++run)
        for (int k = 0; k < run->count; ++k)
            renderBand(*run, k, page, sink);
    painter.restore();
    // Keeps count of the pages painted so far and the lowest and highest of them; a negative
    // lowest means none yet.
    ++m_pagesPainted;
    m_lowestPainted = m_lowestPainted < 0 ? page : std::min(m_lowestPainted, page);
    m_highestPainted = std::max(m_highestPainted, page);
}

QVector<PageItem> ReportDocument::pageItems(int page) const
{
    // The same drawing as paintPage(), recorded in twips with no scaling.
    RecordingSink sink;
    render(page, sink);
    return sink.items;
}

std::pair<int, int> ReportDocument::printedPages(const QPrinter &printer) const
{
    int first = 0;
    int last = pageCount() - 1;
    // Returns 0-based pages, last included. Example: pages 3 to 99 of a 10-page report give 2 to
    // 9; a range starting past the last page gives a first above the last, so nothing prints.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(0, printer.fromPage() - 1);
        last = std::min(last, std::max(first, printer.toPage() - 1));
    }
    return {first, last};
}

bool ReportDocument::print(QPrinter *printer, QString *error, const PageDone &pageDone) const
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Full page: page coordinates start at the corner of the paper, not inside the printer's
    // margins.
    printer->setFullPage(true);
    // Printed to a file: to a temporary name beside it, put in place once every page is out,
    // so a cancelled or failed print leaves the file of that name as it was.
    const QString target = printer->outputFileName();
    std::optional<QTemporaryFile> partial;
    if (!target.isEmpty()) {
        // The temporary lies in the target's folder, so renaming it moves no data. Until that
        // rename, the temporary is removed when partial goes.
        partial.emplace(target + QStringLiteral(".XXXXXX"));
        if (!partial->open())
            return fail(QStringLiteral("The file %1 could not be written: %2").arg(target, partial->errorString()));
        printer->setOutputFileName(partial->fileName());
    }
    // Every return, failed or not, gives the printer back the file name the caller set.
    const auto restoreTarget = qScopeGuard([&] {
        if (partial)
            printer->setOutputFileName(target);
    });
    QPainter painter;
    if (!painter.begin(printer))
        return fail(QStringLiteral("The printer could not be started."));
    const auto [first, last] = printedPages(*printer);
    for (int page = first; page <= last; ++page) {
        if (page > first && !printer->newPage())
            return fail(QStringLiteral("The printer stopped after page %1.").arg(page));
        paintPage(page, painter);
        // pageDone gets the count of pages printed so far, from 1; a false answer aborts the job.
        if (pageDone && !pageDone(page - first + 1)) {
            printer->abort();
            return fail(QStringLiteral("The printing was cancelled."));
        }
    }
    if (!painter.end())
        return fail(QStringLiteral("The printer did not take every page."));
    if (partial) {
        if (std::rename(QFile::encodeName(partial->fileName()).constData(), QFile::encodeName(target).constData()) != 0)
            return fail(QStringLiteral("The file %1 could not be written.").arg(target));
        // The file now has the target's name, so the temporary object must not try to remove it.
        partial->setAutoRemove(false);
    }
    return true;
}

bool ReportDocument::exportPdf(const QString &path, QString *error, QPagedPaintDevice::PdfVersion version,
                               const PageDone &pageDone) const
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Written beside the target and moved over it only once complete: renaming over a
    // device would replace the device itself.
    const QFileInfo target(path);
    // An existing path that is not a regular file, such as a directory or a device, is refused.
    if (target.exists() && !target.isFile())
        return fail(QStringLiteral("%1 is not a file that a report can be written to.").arg(path));
    // QSaveFile writes to a temporary and replaces the target only on commit(), so a cancelled or
    // failed export leaves an earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("The file %1 could not be written: %2").arg(path, file.errorString()));
    bool painted = false;
    bool stopped = false;
    {
        QPdfWriter writer(&file);
        // At 1440 dots to the inch, paintRecords() scales by 1 and draws in twips.
        writer.setResolution(1440);
        writer.setTitle(m_layout.caption);
        writer.setCreator(QStringLiteral("Ledgerline"));
        writer.setPdfVersion(version);
        writer.setPageLayout(QPageLayout(m_pageSize, m_orientation, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        painted = painter.begin(&writer);
        // Writes one page from its records, starting a new page before every page but the first. A
        // failed begin, a failed new page or a cancel stops the walk.
        const auto paint = [&](int page, const PlacedBand *first, const PlacedBand *end) {
            if (!painted)
                return false;
            if (page > 0 && !writer.newPage()) {
                painted = false;
                return false;
            }
            paintRecords(page, first, end, painter);
            stopped = pageDone && !pageDone(page + 1);
            return !stopped;
        };
        // Page records already kept by pagination() are used as they are.
        if (m_paged) {
            const PlacedBand *records = m_pages.bands.constData();
            for (int page = 0; page < pageCount(); ++page)
                if (!paint(page, records + m_pages.firstBand(page), records + m_pages.endBand(page)))
                    break;
        } else if (m_laidOut) {
            // Laid out again page by page, each page written and let go: the same walk as
            // the count, so the pages and "Page N of M" are the same.
            paginator().run(m_rows.get(), paint);
        }
        // The painter ends inside this scope, before the writer goes; a failed end marks the file
        // as not written.
        if (painter.isActive())
            painted = painter.end() && painted;
    }
    // An uncommitted QSaveFile is discarded, so nothing of the cancelled export remains.
    if (stopped)
        return fail(QStringLiteral("The export was cancelled. Any earlier file of that name is unchanged."));
    // The device rarely says why a write failed; these are the likely causes.
    if (!painted || file.error() != QFileDevice::NoError || !file.commit())
        return fail(QStringLiteral("The file %1 could not be written completely: the disk may be full or the file "
                                   "too large. Any earlier file of that name is unchanged.")
                        .arg(path));
    return true;
}

} // namespace ll
