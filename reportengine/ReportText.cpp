#include "reportengine/ReportText.h"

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

namespace {

Qt::Alignment alignment(Align align)
{
    if (align == Align::Right)
        return Qt::AlignRight;
    if (align == Align::Centre)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

} // namespace

TextBlock layOutOneLine(QTextLayout &layout, qreal width, Align align)
{
    QTextOption option(alignment(align));
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    TextBlock block;
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
        block.lines = 1;
        block.height = line.height();
    }
    layout.endLayout();
    return block;
}

TextBlock layOutText(QTextLayout &layout, qreal width, Align align, qreal height, bool all)
{
    QTextOption option(alignment(align));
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
        if (!all && block.lines > 0 && block.height + line.height() > height + 0.5) {
            block.complete = false;
            break;
        }
        block.height += line.height();
        ++block.lines;
    }
    layout.endLayout();
    return block;
}

} // namespace ll
