#pragma once

#include "reportengine/ReportFormat.h"

#include <QColor>
#include <QFlags>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QVector>

#include <initializer_list>

namespace ll {

// A banded report layout held as plain data: every position and size is in twips
// (1/1440 inch), control positions are measured from the left of the report width and the
// top of their band. The layouts of the catalogue are written as tables of these.

enum class Align : quint8 { Left, Centre, Right };

enum class TextStyle : quint8 {
    Regular = 0,
    Bold = 1,
    Italic = 2,
    Underlined = 4,
    Title = 8, // Arial bold 15.75 pt; the other styles are Arial 8.25 pt
};
Q_DECLARE_FLAGS(TextStyles, TextStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TextStyles)

struct Control {
    enum class Kind : quint8 { Label, Field, Sum, Rule, Box };

    Kind kind = Kind::Label;
    QString text;    // caption of a label, column of a field or sum
    QString set;     // named set of a field or sum; empty = the report's top-level set
    QString name;    // labels whose caption callers set (Label28 ...)
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    Align align = Align::Left;
    TextStyles style;
    ReportFormat format;
    bool grows = false;
    bool dottedBorder = false;
    QColor colour = QColor(Qt::black);

    bool isText() const { return kind == Kind::Label || kind == Kind::Field || kind == Kind::Sum; }

    // Modifiers, so that a layout line reads like a row of its table.
    Control of(const QString &setName) const { Control c = *this; c.set = setName; return c; }
    Control named(const QString &controlName) const { Control c = *this; c.name = controlName; return c; }
    Control growing() const { Control c = *this; c.grows = true; return c; }
    Control formatted(const QString &pattern) const { Control c = *this; c.format = ReportFormat::parse(pattern); return c; }
    Control yesNo(const QString &yes, const QString &no) const { Control c = *this; c.format = ReportFormat::yesNo(yes, no); return c; }
    Control dotted() const { Control c = *this; c.dottedBorder = true; return c; }
    Control coloured(QRgb rgb) const { Control c = *this; c.colour = QColor::fromRgb(rgb); return c; }
};

Control label(const QString &caption, int left, int top, int width, int height,
              Align align = Align::Left, TextStyles style = {});
Control label(const QString &caption, int left, int top, int width, int height, TextStyles style);
Control field(const QString &column, int left, int top, int width, int height,
              Align align = Align::Left, TextStyles style = {});
Control field(const QString &column, int left, int top, int width, int height, TextStyles style);
// The total of `column` over the rows of `set` that belong to the group of the footer
// the sum stands in.
Control sum(const QString &column, const QString &set, int left, int top, int width, int height,
            Align align = Align::Left, TextStyles style = {});
// A line: zero height is horizontal, zero width vertical.
Control rule(int left, int top, int width, int height);
// A rectangle; with height 0 it prints as a rule.
Control box(int left, int top, int width, int height);

struct Band {
    enum class Kind : quint8 { ReportHeader, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, ReportFooter };

    Kind kind = Kind::Detail;
    QString name;
    QString set; // group bands and detail: the set whose rows they print for; empty = top level
    int height = 0;
    bool hidden = false;
    bool newPage = false;      // group header: each row starts on a new page
    bool keptTogether = false; // never split; a group header also stays with what follows it
    QVector<Control> controls;

    Band &hide() { hidden = true; return *this; }
    Band &startsNewPage() { newPage = true; return *this; }
    Band &keepTogether() { keptTogether = true; return *this; }
};

struct Margins {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

struct ReportLayout {
    QString name;      // dataRepEmp
    QString caption;   // preview window caption
    QString topSet;    // name of the top-level set (the command)
    int width = 0;     // report (printable) width
    Margins margins;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QVector<Band> bands; // in print order: headers outermost first, detail, footers innermost first

    ReportLayout() = default;
    ReportLayout(QString reportName, QString windowCaption, QString topLevelSet);

    ReportLayout &page(int reportWidth, Margins pageMargins, QPageLayout::Orientation o);
    Band &reportHeader(const QString &bandName, int height, std::initializer_list<Control> controls);
    Band &pageHeader(const QString &bandName, int height, std::initializer_list<Control> controls);
    Band &groupHeader(const QString &bandName, const QString &setName, int height,
                      std::initializer_list<Control> controls);
    Band &detail(const QString &bandName, int height, std::initializer_list<Control> controls,
                 const QString &setName = {});
    Band &groupFooter(const QString &bandName, const QString &setName, int height,
                      std::initializer_list<Control> controls);
    Band &pageFooter(const QString &bandName, int height, std::initializer_list<Control> controls);
    Band &reportFooter(const QString &bandName, int height, std::initializer_list<Control> controls);

    // The sets of the hierarchy from the top level down to the set the detail prints.
    QStringList levels() const;
    // The level a set name stands at (case-insensitive; empty = top level), -1 if none.
    int levelOf(const QString &setName) const;
    int bandIndex(const QString &bandName) const;

    // Empty when the layout is consistent, else what is wrong with it.
    QString check() const;

private:
    Band &add(Band::Kind kind, const QString &bandName, const QString &setName, int height,
              std::initializer_list<Control> controls);
};

} // namespace ll
