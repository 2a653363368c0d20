#pragma once

#include "reportengine/ReportLayout.h"

#include <QFont>

class QTextLayout;

namespace ll {

// Report text is measured in twips with fonts sized in twips (8.25 pt = 165, 15.75 pt =
// 315), so that line breaks and grown heights are the same on every screen and printer.
// Liberation Sans has the metrics of Arial.
const QFont &reportFont(TextStyles style);

struct TextBlock {
    int lines = 0;         // lines kept
    qreal height = 0;      // their height in twips
    bool complete = true;  // no text was left out
};

// Breaks `layout`'s text into lines of `width` twips, aligned as given. Keeps every line
// when `all`, else only the lines that fit in `height` (always the first).
TextBlock layOutText(QTextLayout &layout, qreal width, Align align, qreal height, bool all);
// Lays the text out on one line, aligned in `width` and running past it when longer.
TextBlock layOutOneLine(QTextLayout &layout, qreal width, Align align);

} // namespace ll
