#pragma once

#include "reports/engine/ReportLayout.h"

#include <QFont>

class QTextLayout;

namespace ll {

// Report text is measured in twips with fonts sized in twips (8.25 pt = 165, 15.75 pt =
// 315), so that line breaks and grown heights are the same on every screen and printer.
// Liberation Sans has the metrics of Arial.
const QFont &reportFont(TextStyles style);

struct TextBlock {
    int lines = 0;     // lines kept
    qreal height = 0;  // their height in twips
};

// Breaks `layout`'s text into lines of `width` twips, aligned as given. Keeps every line
// when `all`, else only the lines that fit in `height` (always the first).
TextBlock layOutText(QTextLayout &layout, qreal width, Align align, qreal height, bool all);

} // namespace ll
