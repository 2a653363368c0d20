/*
 * Builds report layouts as plain data. The free functions make Control values through one helper,
 * and ReportLayout's band methods append bands in call order. The hierarchy of sets is not stored.
 * levels derives it from the group and detail bands each time it is called, and levelOf and check
 * both build on it. check reports the first inconsistency as text and returns an empty string when
 * it finds none.
 */
#include "reportengine/ReportLayout.h"

namespace ll {

namespace {

// Shared by every builder. The control's name, format, grows, dottedBorder and colour keep their
// defaults here and are set afterwards with Control's modifiers.
Control make(Control::Kind kind, const QString &text, int left, int top, int width, int height,
             Align align, TextStyles style)
{
    Control c;
    c.kind = kind;
    c.text = text;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.align = align;
    c.style = style;
    return c;
}

} // namespace

Control label(const QString &caption, int left, int top, int width, int height, Align align, TextStyles style)
{
    return make(Control::Kind::Label, caption, left, top, width, height, align, style);
}

Control label(const QString &caption, int left, int top, int width, int height, TextStyles style)
{
    return make(Control::Kind::Label, caption, left, top, width, height, Align::Left, style);
}

Control field(const QString &column, int left, int top, int width, int height, Align align, TextStyles style)
{
    return make(Control::Kind::Field, column, left, top, width, height, align, style);
}

Control field(const QString &column, int left, int top, int width, int height, TextStyles style)
{
    return make(Control::Kind::Field, column, left, top, width, height, Align::Left, style);
}

Control sum(const QString &column, const QString &set, int left, int top, int width, int height,
            Align align, TextStyles style)
{
    // Only a sum takes its set from its arguments. Fields get theirs through Control::of.
    Control c = make(Control::Kind::Sum, column, left, top, width, height, align, style);
    c.set = set;
    return c;
}

Control rule(int left, int top, int width, int height)
{
    // Rules and boxes carry no text, are left-aligned and use the regular style.
    return make(Control::Kind::Rule, {}, left, top, width, height, Align::Left, {});
}

Control box(int left, int top, int width, int height)
{
    return make(Control::Kind::Box, {}, left, top, width, height, Align::Left, {});
}

ReportLayout::ReportLayout(QString reportName, QString windowCaption, QString topLevelSet)
    : name(std::move(reportName)), caption(std::move(windowCaption)), topSet(std::move(topLevelSet))
{
}

// Returns the layout, so the call can be chained onto the constructed object.
ReportLayout &ReportLayout::page(int reportWidth, Margins pageMargins, QPageLayout::Orientation o)
{
    width = reportWidth;
    margins = pageMargins;
    orientation = o;
    return *this;
}

// Bands keep the order of the calls, which is the print order that bands is read in. The returned
// reference points to the stored band so that hide(), startsNewPage() or keepTogether() can be
// chained. It holds only until another band is added, because appending may move the vector's
// storage.
Band &ReportLayout::add(Band::Kind kind, const QString &bandName, const QString &setName, int height,
                        std::initializer_list<Control> controls)
{
    Band b;
    b.kind = kind;
    b.name = bandName;
    b.set = setName;
    b.height = height;
    b.controls = controls;
    bands.append(b);
    return bands.last();
}

Band &ReportLayout::reportHeader(const QString &bandName, int height, std::initializer_list<Control> controls)
{
    return add(Band::Kind::ReportHeader, bandName, {}, height, controls);
}

Band &ReportLayout::pageHeader(const QString &bandName, int height, std::initializer_list<Control> controls)
{
    return add(Band::Kind::PageHeader, bandName, {}, height, controls);
}

Band &ReportLayout::groupHeader(const QString &bandName, const QString &setName, int height,
                                std::initializer_list<Control> controls)
{
    return add(Band::Kind::GroupHeader, bandName, setName, height, controls);
}

Band &ReportLayout::detail(const QString &bandName, int height, std::initializer_list<Control> controls,
                           const QString &setName)
{
    return add(Band::Kind::Detail, bandName, setName, height, controls);
}

Band &ReportLayout::groupFooter(const QString &bandName, const QString &setName, int height,
                                std::initializer_list<Control> controls)
{
    return add(Band::Kind::GroupFooter, bandName, setName, height, controls);
}

Band &ReportLayout::pageFooter(const QString &bandName, int height, std::initializer_list<Control> controls)
{
    return add(Band::Kind::PageFooter, bandName, {}, height, controls);
}

Band &ReportLayout::reportFooter(const QString &bandName, int height, std::initializer_list<Control> controls)
{
    return add(Band::Kind::ReportFooter, bandName, {}, height, controls);
}

QStringList ReportLayout::levels() const
{
    // For a top set "Employees", a group header on "Projects" and a detail on "Log", the result is
    // [Employees, Projects, Log]. Names that repeat in a different case count once, and the first
    // spelling seen is kept.
    QStringList result{topSet};
    auto known = [&result](const QString &s) {
        for (const QString &l : result)
            if (l.compare(s, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (const Band &b : bands) {
        // Report and page bands take no part in the hierarchy. A band with an empty set stands on
        // the top level, which is already in the list.
        const bool levelled = b.kind == Band::Kind::GroupHeader || b.kind == Band::Kind::Detail
            || b.kind == Band::Kind::GroupFooter;
        if (levelled && !b.set.isEmpty() && !known(b.set))
            result.append(b.set);
    }
    return result;
}

int ReportLayout::levelOf(const QString &setName) const
{
    // An empty name is level 0 even when topSet is empty, and it needs no search.
    if (setName.isEmpty())
        return 0;
    // Levels are recomputed on every call, so the answer follows the bands as they are now.
    const QStringList all = levels();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).compare(setName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int ReportLayout::bandIndex(const QString &bandName) const
{
    // Band names are matched case-insensitively, and the first match wins. The result is -1 if no
    // band has the name.
    for (int i = 0; i < bands.size(); ++i)
        if (bands.at(i).name.compare(bandName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ReportLayout::check() const
{
    const QStringList all = levels();
    const int deepest = int(all.size()) - 1;
    // A layout may have the top level and at most three sets below it.
    if (all.size() > 4)
        return QStringLiteral("%1: more than four levels").arg(name);
    int details = 0;
    for (const Band &b : bands) {
        const int level = levelOf(b.set);
        if (b.kind == Band::Kind::Detail) {
            ++details;
            // With levels [Employees, Projects, Log], the deepest level is 2. A detail on Projects
            // (level 1), or one with an empty set (level 0), is refused.
            if (level != deepest)
                return QStringLiteral("%1: detail %2 is not on the deepest set").arg(name, b.name);
        }
        // A group band's set is always in levels, so its level is never -1 here. A group band on
        // the deepest set would have no rows below it to group.
        if ((b.kind == Band::Kind::GroupHeader || b.kind == Band::Kind::GroupFooter) && level >= deepest)
            return QStringLiteral("%1: group band %2 has no set below it").arg(name, b.name);
        for (const Control &c : b.controls) {
            // Only fields and sums are checked for their set. An empty set means level 0 and
            // passes.
            if ((c.kind == Control::Kind::Field || c.kind == Control::Kind::Sum) && levelOf(c.set) < 0)
                return QStringLiteral("%1: %2 in %3 names an unknown set %4").arg(name, c.text, b.name, c.set);
            // Only control geometry is checked. A band's own height is not checked.
            if (c.left < 0 || c.top < 0 || c.width < 0 || c.height < 0)
                return QStringLiteral("%1: negative geometry in %2").arg(name, b.name);
        }
    }
    // Details are counted over all bands, so a second detail is refused even when it is on the
    // deepest set.
    if (details != 1)
        return QStringLiteral("%1: needs exactly one detail band").arg(name);
    return {};
}

} // namespace ll
