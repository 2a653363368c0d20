/*
 * Builds the fonts reports print with and lays text out in fixed-width lines for them;
 * ReportDocument measures and draws through these. Sizes are in the twips the report paints in, so
 * 165 is 8.25 points.
 */
#include "reports/engine/ReportText.h"

#include <QTextLayout>
#include <QTextOption>

#include <array>

namespace ll {

const QFont &reportFont(TextStyles style)
{
    // Built once and kept to the end of the process: fonts must not be destroyed after the
    // application object that owns the font database.
    static auto *fonts = new std::array<QFont, 16>;
    static auto *built = new std::array<bool, 16>{};
    // Only the four low style bits select a font, so sixteen entries cover every combination.
    const int key = int(style.toInt()) & 15;
    if (!(*built)[key]) {
        QFont font;
        font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        const bool title = style.testFlag(TextStyle::Title);
        font.setPixelSize(title ? 315 : 165);
        font.setBold(title || style.testFlag(TextStyle::Bold));
        font.setItalic(style.testFlag(TextStyle::Italic));
        font.setUnderline(style.testFlag(TextStyle::Underlined));
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setKerning(true);
        (*fonts)[key] = font;
        (*built)[key] = true;
    }
    return (*fonts)[key];
}

TextBlock layOutText(QTextLayout &layout, qreal width, Align align, qreal height, bool all)
{
    Qt::Alignment flags = Qt::AlignLeft;
    if (align == Align::Right)
        flags = Qt::AlignRight;
    else if (align == Align::Centre)
        flags = Qt::AlignHCenter;
    QTextOption option(flags);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    TextBlock block;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, block.height));
        // Unless `all` is set, lines stop once the next one would pass the height by more than
        // half a twip; the first line is always kept, even when it alone is taller.
        if (!all && block.lines > 0 && block.height + line.height() > height + 0.5)
            break;
        block.height += line.height();
        ++block.lines;
    }
    layout.endLayout();
    return block;
}

} // namespace ll
