/*
 * Implements the paginator. The constructor sorts band indices by kind and level once. run resets
 * state, opens page 1, walks the row tree depth first, places the report footers and closes the
 * last page. Every body band goes through place, which appends it, moves it to a fresh page or
 * hands it to split. append merges consecutive same-height rows into runs. finishPage sets the
 * page footers at the body's bottom and, in the streaming run, hands the page's records to the
 * callback and drops them.
 */
#include "reportengine/Pagination.h"

namespace ll {

Paginator::Paginator(const ReportLayout &layout, int paperHeight, HeightOf heightOf, BreakOf breakOf)
    : m_layout(layout), m_paperHeight(paperHeight), m_heightOf(std::move(heightOf)), m_breakOf(std::move(breakOf)),
      m_levels(layout.levels())
{
    // One Level per name in m_levels; levelOf must return an index within that range for every
    // group and detail band.
    m_groups.resize(m_levels.size());
    for (int i = 0; i < layout.bands.size(); ++i) {
        const Band &b = layout.bands.at(i);
        const bool levelled = b.kind == Band::Kind::GroupHeader || b.kind == Band::Kind::GroupFooter
            || b.kind == Band::Kind::Detail;
        // Page and report bands get level -1, which append requires before merging, so they never
        // form runs.
        m_bandLevels.append(levelled ? layout.levelOf(b.set) : -1);
        switch (b.kind) {
        case Band::Kind::ReportHeader: m_reportHeaders.append(i); break;
        case Band::Kind::PageHeader: m_pageHeaders.append(i); break;
        case Band::Kind::GroupHeader: m_groups[layout.levelOf(b.set)].headers.append(i); break;
        // A single detail index: a later detail band replaces an earlier one.
        case Band::Kind::Detail: m_detail = i; break;
        case Band::Kind::GroupFooter: m_groups[layout.levelOf(b.set)].footers.append(i); break;
        case Band::Kind::PageFooter: m_pageFooters.append(i); break;
        case Band::Kind::ReportFooter: m_reportFooters.append(i); break;
        }
    }
}

bool Paginator::shows(int band, const RowPath &path) const
{
    const Band &b = m_layout.bands.at(band);
    // A band with controls shows even at height 0, and one without controls shows only when its
    // height is positive.
    return !b.hidden && (!b.controls.isEmpty() || heightFor(band, path) > 0);
}

int Paginator::heightFor(int band, const RowPath &path) const
{
    return m_layout.bands.at(band).hidden ? 0 : m_heightOf(band, path);
}

const RowSet *Paginator::childSet(const RowSet &set, int row, int level) const
{
    // Past the deepest level there is no child set, which ends walk's recursion.
    return level < m_levels.size() ? set.rows.child(row, m_levels.at(level)) : nullptr;
}

Pagination Paginator::run(const RowSet *top)
{
    m_result = {};
    m_stopped = false;
    // Footer height is reserved once from the empty path, so bodyBottom is the same on every page.
    // The header height only feeds pageRoom in place.
    m_footerHeight = 0;
    for (int f : m_pageFooters)
        m_footerHeight += heightFor(f, {});
    m_headerHeight = 0;
    for (int h : m_pageHeaders)
        m_headerHeight += shows(h, {}) ? heightFor(h, {}) : 0;

    startPage(true);
    if (top)
        walk(0, top, {});
    for (int f : m_reportFooters)
        place(f, {});
    finishPage();
    // Moving the result out leaves m_result to be reset by the next run.
    return std::move(m_result);
}

int Paginator::run(const RowSet *top, const EachPage &eachPage)
{
    // m_eachPage is set only for this call; finishPage tests it to choose streaming.
    m_eachPage = eachPage;
    m_pagesHanded = 0;
    run(top);
    m_eachPage = nullptr;
    return m_pagesHanded;
}

void Paginator::startPage(bool first)
{
    // In streaming mode bands was cleared, so this appends 0; pageStarts still grows by one per
    // page, which pageCount relies on.
    m_result.pageStarts.append(qint32(m_result.bands.size()));
    m_y = m_layout.margins.top;
    m_bodyUsed = false;
    // The report header comes first on page 1, above the page header. One taller than a
    // page continues on pages that already have their headers.
    if (first) {
        for (int h : m_reportHeaders)
            place(h, {});
        // If a report header split, split already began later pages through startPage(), which
        // placed their page headers. Returning here avoids a second set.
        if (m_result.pageCount() > 1)
            return;
    }
    for (int h : m_pageHeaders) {
        if (!shows(h, {}))
            continue;
        const int height = heightFor(h, {});
        // Page headers go in directly rather than through append, so m_bodyUsed stays false and
        // they never join runs.
        m_result.bands.append({.y = m_y, .height = height, .band = qint16(h)});
        m_y += height;
    }
}

void Paginator::finishPage()
{
    // Footers start at bodyBottom rather than m_y, so they stand at the same height on every page.
    int y = bodyBottom();
    for (int f : m_pageFooters) {
        if (!shows(f, {}))
            continue;
        const int height = heightFor(f, {});
        m_result.bands.append({.y = y, .height = height, .band = qint16(f)});
        y += height;
    }
    if (m_eachPage) {
        const PlacedBand *records = m_result.bands.constData();
        // Once stopped, later pages are neither handed nor counted; walk sees m_stopped and ends.
        if (!m_stopped
            && !m_eachPage(m_pagesHanded++, records + m_result.pageStarts.last(), records + m_result.bands.size()))
            m_stopped = true;
        // Records are dropped and this page's start is set to 0, so the next page indexes from an
        // empty vector.
        m_result.bands.clear();
        m_result.pageStarts.last() = 0;
    }
}

void Paginator::append(int band, const RowPath &path, int from, int height, bool part)
{
    const int level = m_bandLevels.at(band);
    PlacedBand *last = m_result.bands.isEmpty() ? nullptr : &m_result.bands.last();
    // A run grows only for an unsplit levelled band that continues directly below the run.
    // Example: a run at y 1000, 240 high, count 2, whose next path is that level's row +2, with
    // m_y at 1480, becomes count 3.
    if (!part && last && !last->part && level >= 0 && last->band == band && last->height == height
        && last->level == level && last->y + last->height * last->count == m_y && last->pathAt(last->count) == path) {
        ++last->count;
    } else {
        const PlacedBand placed{.y = m_y, .height = height, .from = from, .path = path, .band = qint16(band),
                                .level = qint8(level), .part = part};
        m_result.bands.append(placed);
    }
    m_y += height;
    m_bodyUsed = true;
}

void Paginator::place(int band, const RowPath &path, int keepWith)
{
    if (!shows(band, path))
        return;
    const int height = heightFor(band, path);
    // On an empty body keepWith is ignored when the band alone fits; otherwise a band kept with
    // what follows could move from page to page.
    if (m_y + height + keepWith <= bodyBottom() || (!m_bodyUsed && m_y + height <= bodyBottom())) {
        append(band, path, 0, height, false);
        return;
    }
    const Band &b = m_layout.bands.at(band);
    // pageRoom is the body height of a fresh page, under its headers.
    const int pageRoom = bodyBottom() - m_layout.margins.top - m_headerHeight;
    const bool grown = height > b.height;
    // Example: a band designed 300 high that measures 900 and is not kept together counts as
    // grown, so it is split in place rather than moved.
    if (m_bodyUsed && height + keepWith <= pageRoom && (b.keptTogether || !grown)) {
        finishPage();
        startPage();
        append(band, path, 0, height, false);
        return;
    }
    split(band, path, height);
}

void Paginator::split(int band, const RowPath &path, int height)
{
    int from = 0;
    for (;;) {
        const int room = bodyBottom() - m_y;
        if (height - from <= room) {
            append(band, path, from, height - from, from > 0);
            return;
        }
        // With no room or no breakOf, cut stays at from, meaning that no line fits.
        int cut = room > 0 && m_breakOf ? m_breakOf(band, path, from, from + room) : from;
        if (cut <= from) {
            if (m_bodyUsed) {
                // Not one line of it fits here: it starts on the next page.
                finishPage();
                startPage();
                continue;
            }
            // Not one line fits even an empty page: it is cut where the body ends.
            cut = room > 0 ? from + room : height;
        }
        cut = std::min(cut, height);
        // Parts are flagged, so append never merges them into a run.
        append(band, path, from, cut - from, true);
        from = cut;
        if (from >= height)
            return;
        finishPage();
        startPage();
    }
}

int Paginator::followingHeight(int level, const RowSet *set, const RowPath &path) const
{
    // The result uses the first thing printed under this row. With no child rows, it is this
    // level's footers. At the deepest child level, it is the first detail line. Otherwise it is
    // the first shown header of the next level, or failing that a recursion into the first child
    // row.
    const int row = path.rows[level];
    const int deepest = int(m_levels.size()) - 1;
    const RowSet *child = childSet(*set, row, level + 1);
    if (!child || child->rows.isEmpty()) {
        int footers = 0;
        for (int f : m_groups.at(level).footers)
            footers += shows(f, path) ? heightFor(f, path) : 0;
        return footers;
    }
    RowPath first = path;
    first.rows[level + 1] = 0;
    if (level + 1 == deepest)
        return m_detail >= 0 && shows(m_detail, first) ? heightFor(m_detail, first) : 0;
    for (int h : m_groups.at(level + 1).headers)
        if (shows(h, first))
            return heightFor(h, first);
    return followingHeight(level + 1, child, first);
}

void Paginator::walk(int level, const RowSet *set, RowPath path)
{
    const int deepest = int(m_levels.size()) - 1;
    // The check on m_stopped ends the walk early once the page callback has declined.
    for (int i = 0; i < set->rows.size() && !m_stopped; ++i) {
        path.rows[level] = i;
        if (level == deepest) {
            if (m_detail >= 0)
                place(m_detail, path);
            continue;
        }
        for (int h : m_groups.at(level).headers) {
            const Band &b = m_layout.bands.at(h);
            if (b.hidden)
                continue;
            // The break happens only when the body is used, so the first group does not leave a
            // page holding only its headers.
            if (b.newPage && m_bodyUsed) {
                finishPage();
                startPage();
            }
            place(h, path, b.keptTogether ? followingHeight(level, set, path) : 0);
        }
        // Child rows print between this row's headers and its footers.
        if (const RowSet *child = childSet(*set, i, level + 1))
            walk(level + 1, child, path);
        for (int f : m_groups.at(level).footers)
            place(f, path);
    }
}

} // namespace ll
