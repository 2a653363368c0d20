#pragma once

#include "data/Money.h"

#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

namespace ll::progress {

// A project's quote against the work logged: the figures the progress window shows and
// hands to its two printouts.

// Hours as the differences count them: a 16-bit signed whole number, the nearest one with a
// half going to the even neighbour (12.5 is 12, 13.5 is 14). A value outside that range,
// a text that is no number, or no value at all counts as 0. Takes a stored number or a text.
int wholeHours(const QVariant &hours);

// What the statistics are computed from. Hours as stored (a number, or null when there is
// none); amounts exact, nothing for an empty one.
struct Inputs {
    QVariant quotedHours;
    QVariant completedHours;
    std::optional<Money> quotedLabour;
    std::optional<Money> quotedMaterials;
    std::optional<Money> quotedTotal;
    std::optional<Money> completedLabour;
    std::optional<Money> completedMaterials;
};

// One box of the statistics block: its text, and whether it shows more than was quoted.
// A figure that cannot be computed (an amount beyond the range) has an empty text.
struct Figure {
    QString text;
    bool over = false;
};

// One row of the block as a pair of bars: its quoted and completed figures as numbers to
// draw, and whether the completed one goes beyond the quote, decided on the exact figures
// (hours as the block shows them, amounts exactly).
struct Bar {
    double quoted = 0;
    double completed = 0;
    bool over = false;
};

struct Statistics {
    Figure quotedHours, completedHours, hoursDifference;
    Figure quotedLabour, completedLabour, labourDifference;
    Figure quotedMaterials, completedMaterials, materialsDifference;
    Figure quotedTotal, completedTotal, totalDifference;
    Bar hours, labour, materials, total;
};

// Hours are shown as stored, "0" when empty; amounts in the locale's currency form, 0 when
// empty. The completed total is labour plus materials; the total difference is the labour
// difference plus the materials difference, whatever the quoted total says. Totals and
// differences add the amounts as currently displayed (each read back from its box's text),
// so that they add up on the screen as on paper. A completed total beyond the range of an
// amount has no bar (drawn as 0).
Statistics compute(const Inputs &inputs, const QLocale &locale = QLocale());

} // namespace ll::progress
