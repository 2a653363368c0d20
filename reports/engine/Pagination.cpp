/*
 * Lays a report's bands out on pages in one pass. The constructor sorts band indexes by kind and
 * level. run() opens page 1, then walk() goes through the row hierarchy depth first, placing each
 * row's group headers, then its child level or detail, then its group footers; report footers come
 * last. place() breaks the page when a band would cross the footer line, and it merges consecutive
 * equal bands into runs. Page footers reserve one fixed height, measured once with an empty path,
 * and are drawn at the bottom as each page finishes.
 */
#include "reports/engine/Pagination.h"

namespace ll {

// An exact key is tried first, so a case-insensitive match is taken only when no exact key exists.
// Among several case variants, the first in iteration order wins.
const RowSet *childSetOf(const ReportRow &row, const QString &name)
{
    const auto exact = row.children.constFind(name);
    if (exact != row.children.constEnd())
        return exact->get();
    for (auto it = row.children.constBegin(); it != row.children.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it->get();
    return nullptr;
}

Paginator::Paginator(const ReportLayout &layout, int paperHeight, HeightOf heightOf)
    : m_layout(layout), m_paperHeight(paperHeight), m_heightOf(std::move(heightOf)), m_levels(layout.levels())
{
    m_groups.resize(m_levels.size());
    for (int i = 0; i < layout.bands.size(); ++i) {
        const Band &b = layout.bands.at(i);
        const bool levelled = b.kind == Band::Kind::GroupHeader || b.kind == Band::Kind::GroupFooter
            || b.kind == Band::Kind::Detail;
        // Page and report bands get level -1, which keeps place() from merging them into runs.
        m_bandLevels.append(levelled ? layout.levelOf(b.set) : -1);
        switch (b.kind) {
        case Band::Kind::ReportHeader: m_reportHeaders.append(i); break;
        case Band::Kind::PageHeader: m_pageHeaders.append(i); break;
        case Band::Kind::GroupHeader: m_groups[layout.levelOf(b.set)].headers.append(i); break;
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
    // A band with controls shows even at zero height; a band without controls shows only while it
    // has some height.
    return !b.hidden && (!b.controls.isEmpty() || heightFor(band, path) > 0);
}

int Paginator::heightFor(int band, const RowPath &path) const
{
    return m_layout.bands.at(band).hidden ? 0 : m_heightOf(band, path);
}

const RowSet *Paginator::childSet(const ReportRow &row, int level) const
{
    // Levels beyond those the layout names have no child set, and that is where the walk stops.
    return level < m_levels.size() ? childSetOf(row, m_levels.at(level)) : nullptr;
}

Pagination Paginator::run(const RowSet *top)
{
    m_result = {};
    m_footerHeight = 0;
    // Footer heights are measured once with an empty path, so the space reserved for page footers
    // does not vary with the row.
    for (int f : m_pageFooters)
        m_footerHeight += heightFor(f, {});

    startPage(true);
    if (top)
        walk(0, top, {});
    for (int f : m_reportFooters)
        place(f, {});
    finishPage();
    return std::move(m_result);
}

void Paginator::startPage(bool first)
{
    // The page begins at the index of the next record to be appended.
    m_result.pageStarts.append(qint32(m_result.bands.size()));
    m_y = m_layout.margins.top;
    m_bodyUsed = false;
    // The report header comes first on page 1, above the page header.
    if (first)
        for (int h : m_reportHeaders)
            place(h, {});
    for (int h : m_pageHeaders) {
        if (!shows(h, {}))
            continue;
        const int height = heightFor(h, {});
        // Page headers bypass place(), so they never cause a break and never set m_bodyUsed.
        m_result.bands.append({h, m_y, height, 1, {}, -1});
        m_y += height;
    }
}

void Paginator::finishPage()
{
    // Footers start at the same line that place() treats as the bottom of the body.
    int y = m_paperHeight - m_layout.margins.bottom - m_footerHeight;
    for (int f : m_pageFooters) {
        if (!shows(f, {}))
            continue;
        const int height = heightFor(f, {});
        m_result.bands.append({f, y, height, 1, {}, -1});
        y += height;
    }
}

void Paginator::place(int band, const RowPath &path, int keepWith)
{
    if (!shows(band, path))
        return;
    const int height = heightFor(band, path);
    const int bottom = m_paperHeight - m_layout.margins.bottom - m_footerHeight;
    // A band never splits; one taller than a whole page still gets a page of its own.
    if (m_bodyUsed && m_y + height + keepWith > bottom) {
        finishPage();
        startPage();
    }
    const int level = m_bandLevels.at(band);
    PlacedBand *last = m_result.bands.isEmpty() ? nullptr : &m_result.bands.last();
    // A band joins the run only if it lands right under the run's last member and its path is the
    // run's next step. For example, a run starting at y 2000 with height 240 and count 3 ends at
    // 2720.
    if (last && level >= 0 && last->band == band && last->height == height && last->level == level
        && last->y + last->height * last->count == m_y && last->pathAt(last->count) == path) {
        ++last->count;
    } else {
        m_result.bands.append({band, m_y, height, 1, path, level});
    }
    m_y += height;
    m_bodyUsed = true;
}

int Paginator::followingHeight(int level, const RowSet *set, const RowPath &path) const
{
    // path.rows[level] must be a valid index into set->rows.
    const ReportRow &row = set->rows.at(path.rows[level]);
    const int deepest = int(m_levels.size()) - 1;
    const RowSet *child = childSet(row, level + 1);
    // A row with no child rows prints its own group footers next.
    if (!child || child->rows.isEmpty()) {
        int footers = 0;
        for (int f : m_groups.at(level).footers)
            footers += shows(f, path) ? heightFor(f, path) : 0;
        return footers;
    }
    RowPath first = path;
    first.rows[level + 1] = 0;
    // At the deepest level, the first child row prints as detail.
    if (level + 1 == deepest)
        return m_detail >= 0 && shows(m_detail, first) ? heightFor(m_detail, first) : 0;
    // Only the first showing header of the next level counts.
    for (int h : m_groups.at(level + 1).headers)
        if (shows(h, first))
            return heightFor(h, first);
    // If no header of the next level shows, the height that follows that level's first row is used
    // instead.
    return followingHeight(level + 1, child, first);
}

void Paginator::walk(int level, const RowSet *set, RowPath path)
{
    const int deepest = int(m_levels.size()) - 1;
    for (int i = 0; i < set->rows.size(); ++i) {
        // path is this frame's own copy. Indexes set by the recursion never come back, so the rows
        // below level stay -1 for this level's headers and footers.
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
            // A header marked newPage breaks the page only when something already stands in the
            // body, so it does not break an empty page.
            if (b.newPage && m_bodyUsed) {
                finishPage();
                startPage();
            }
            place(h, path, b.keptTogether ? followingHeight(level, set, path) : 0);
        }
        // Rows without the child set go straight to their footers.
        if (const RowSet *child = childSet(set->rows.at(i), level + 1))
            walk(level + 1, child, path);
        for (int f : m_groups.at(level).footers)
            place(f, path);
    }
}

} // namespace ll
