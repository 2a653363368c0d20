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

// One band placed on a page: all that is kept between layout and painting.
struct PlacedBand {
    qint32 band = 0;   // index into ReportLayout::bands
    qint32 y = 0;      // twips from the top of the paper
    qint32 height = 0; // as printed, grown controls included
    RowPath path;
};

struct Pagination {
    QVector<PlacedBand> bands;   // in print order, page after page
    QVector<qint32> pageStarts;  // index of each page's first band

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
    void startPage();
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
    int m_footerHeight = 0;

    Pagination m_result;
    int m_y = 0;
    bool m_bodyUsed = false; // something beyond the page header stands on the current page
};

// The named child set of a row (exact name first, then without regard to case).
const RowSet *childSetOf(const ReportRow &row, const QString &name);

} // namespace ll
