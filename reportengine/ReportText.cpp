#include "reportengine/ReportText.h"

#include <QCoreApplication>
#include <QTextLayout>
#include <QThread>
#include <QTextOption>

#include <array>
#include <optional>

namespace ll {

namespace {

QFont buildReportFont(TextStyles style)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    const bool title = style.testFlag(TextStyle::Title);
    font.setPixelSize(title ? 315 : 165);
    font.setBold(title || style.testFlag(TextStyle::Bold));
    font.setItalic(style.testFlag(TextStyle::Italic));
    font.setUnderline(style.testFlag(TextStyle::Underlined));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

using ReportFonts = std::array<std::optional<QFont>, 16>;

} // namespace

const QFont &reportFont(TextStyles style)
{
    // A font caches the engine of the thread that uses it, so a report written on a worker
    // thread gets fonts of its own, gone with the thread. The interface thread's are kept to
    // the end of the process: fonts must not be destroyed after the application object that
    // owns the font database.
    static auto *mainFonts = new ReportFonts;
    thread_local ReportFonts workerFonts;
    const bool onMain = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    ReportFonts &fonts = onMain ? *mainFonts : workerFonts;
    std::optional<QFont> &font = fonts[size_t(style.toInt()) & 15];
    if (!font)
        font = buildReportFont(style);
    return *font;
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
