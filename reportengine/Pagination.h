#pragma once

#include "reportengine/ReportData.h"
#include "reportengine/ReportLayout.h"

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
//
// A band too tall for the space left continues on the next page: each page then holds a
// part of it, `height` twips of the band from `from` down.
struct PlacedBand {
    qint32 y = 0;      // twips from the top of the paper
    qint32 height = 0; // of one band as printed, grown controls included; of a part, the part's
    qint32 count = 1;
    qint32 from = 0;   // of a part: where in the band it begins
    RowPath path;      // of the first band of the run
    // Narrow, as a report of thousands of pages keeps hundreds of thousands of records.
    qint16 band = 0;   // index into ReportLayout::bands
    qint8 level = -1;  // the level whose row index steps along the run
    bool part = false; // a part of a band split across pages (never a run)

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
            for (int k = 0; k < run.count; ++k) {
                PlacedBand one = run;
                one.y = run.y + k * run.height;
                one.count = 1;
                one.path = run.pathAt(k);
                all.append(one);
            }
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
// breaks pages. The height of a band for a row comes from `heightOf`, and where a band may
// be cut from `breakOf`, so that the breaking rules can be tested without fonts.
//
// A band that does not fit the space left moves to the next page whole when it fits a page
// and either kept its designed height or is kept together; otherwise (it grew, or it is
// taller than a page) it starts where it is and continues on the following pages, each
// part cut where `breakOf` allows. Nothing is placed outside the body of a page.
class Paginator final {
public:
    using HeightOf = std::function<int(int band, const RowPath &path)>;
    // The furthest offset into the band, greater than `from` and at most `limit`, at which it
    // may be cut with something of it above the cut and no line of text across it; `from`
    // when there is none.
    using BreakOf = std::function<int(int band, const RowPath &path, int from, int limit)>;

    Paginator(const ReportLayout &layout, int paperHeight, HeightOf heightOf, BreakOf breakOf = {});

    // `top` may be null (a closed or empty result): the pages then hold the headers and
    // footers only.
    Pagination run(const RowSet *top);
    // The same walk, handing each page's records to `eachPage` as soon as the page is full
    // and keeping none: a long report is written or counted page by page without holding
    // the records of every page. The walk ends early when `eachPage` returns false (the
    // user cancelled what it is for). Returns the number of pages handed.
    using EachPage = std::function<bool(int page, const PlacedBand *first, const PlacedBand *end)>;
    int run(const RowSet *top, const EachPage &eachPage);

private:
    struct Level {
        QVector<int> headers;
        QVector<int> footers;
    };

    void walk(int level, const RowSet *set, RowPath path);
    void startPage(bool first = false);
    void finishPage();
    void place(int band, const RowPath &path, int keepWith = 0);
    void split(int band, const RowPath &path, int height);
    void append(int band, const RowPath &path, int from, int height, bool part);
    int bodyBottom() const { return m_paperHeight - m_layout.margins.bottom - m_footerHeight; }
    int heightFor(int band, const RowPath &path) const;
    bool shows(int band, const RowPath &path) const;
    // Height of what prints right after the group headers of `level` for `path`.
    int followingHeight(int level, const RowSet *set, const RowPath &path) const;
    const RowSet *childSet(const RowSet &set, int row, int level) const;

    const ReportLayout &m_layout;
    int m_paperHeight;
    HeightOf m_heightOf;
    BreakOf m_breakOf;
    QStringList m_levels;
    QVector<Level> m_groups;
    int m_detail = -1;
    QVector<int> m_pageHeaders;
    QVector<int> m_pageFooters;
    QVector<int> m_reportHeaders;
    QVector<int> m_reportFooters;
    QVector<int> m_bandLevels;
    int m_footerHeight = 0;
    int m_headerHeight = 0; // of the page headers: where the body of a page begins

    Pagination m_result;
    EachPage m_eachPage;
    int m_pagesHanded = 0;
    bool m_stopped = false; // eachPage asked to stop
    int m_y = 0;
    bool m_bodyUsed = false; // something beyond the page header stands on the current page
};

} // namespace ll
