#pragma once

#include "reports/engine/ReportData.h"
#include "reports/engine/ReportLayout.h"

#include <QVector>

#include <array>
#include <functional>

namespace ll {

constexpr int kMaxReportLevels = 4;

// Which row of each level a band prints for: rows[0] is the index in the top-level set,
// rows[1] the index in the named child set of that row, and so on; -1 below the band's level.
struct RowPath {
    std::array<qint32, kMaxReportLevels> rows{{-1, -1, -1, -1}};
    bool operator==(const RowPath &other) const = default;
};

// One band placed on a page, or a run of `count` of them: the same band for consecutive
// rows of its level, each `height` high, one under the other. All that is kept between
// layout and painting; a page of plain lines keeps three records, not one per line.
struct PlacedBand {
    qint32 band = 0;   // index into ReportLayout::bands
    qint32 y = 0;      // twips from the top of the paper
    qint32 height = 0; // of one band as printed, grown controls included
    qint32 count = 1;
    RowPath path;      // of the first band of the run
    qint32 level = -1; // the level whose row index steps along the run

    RowPath pathAt(int k) const
    {
        RowPath p = path;
        if (level >= 0)
            p.rows[level] += k;
        return p;
    }
};

struct Pagination {
    QVector<PlacedBand> bands;   // in print order, page after page
    QVector<qint32> pageStarts;  // index of each page's first record

    // Every band on its own, runs taken apart.
    QVector<PlacedBand> expanded() const
    {
        QVector<PlacedBand> all;
        for (const PlacedBand &run : bands)
            for (int k = 0; k < run.count; ++k)
                all.append({run.band, run.y + k * run.height, run.height, 1, run.pathAt(k), run.level});
        return all;
    }

    int pageCount() const { return int(pageStarts.size()); }
    int firstBand(int page) const { return pageStarts.at(page); }
    int endBand(int page) const
    {
        return page + 1 < pageStarts.size() ? pageStarts.at(page + 1) : int(bands.size());
    }
};

// Pass one: walks the hierarchy of rows, places each band below the previous one and
// breaks pages. The height of a band for a row comes from `heightOf`, so that the breaking
// rules can be tested without fonts.
class Paginator final {
public:
    using HeightOf = std::function<int(int band, const RowPath &path)>;

    Paginator(const ReportLayout &layout, int paperHeight, HeightOf heightOf);

    // `top` may be null (a closed or empty result): the pages then hold the headers and
    // footers only.
    Pagination run(const RowSet *top);

private:
    struct Level {
        QVector<int> headers;
        QVector<int> footers;
    };

    void walk(int level, const RowSet *set, RowPath path);
    void startPage(bool first = false);
    void finishPage();
    void place(int band, const RowPath &path, int keepWith = 0);
    int heightFor(int band, const RowPath &path) const;
    bool shows(int band, const RowPath &path) const;
    // Height of what prints right after the group headers of `level` for `path`.
    int followingHeight(int level, const RowSet *set, const RowPath &path) const;
    const RowSet *childSet(const ReportRow &row, int level) const;

    const ReportLayout &m_layout;
    int m_paperHeight;
    HeightOf m_heightOf;
    QStringList m_levels;
    QVector<Level> m_groups;
    int m_detail = -1;
    QVector<int> m_pageHeaders;
    QVector<int> m_pageFooters;
    QVector<int> m_reportHeaders;
    QVector<int> m_reportFooters;
    QVector<int> m_bandLevels;
    int m_footerHeight = 0;

    Pagination m_result;
    int m_y = 0;
    bool m_bodyUsed = false; // something beyond the page header stands on the current page
};

// The named child set of a row (exact name first, then without regard to case).
const RowSet *childSetOf(const ReportRow &row, const QString &name);

} // namespace ll
