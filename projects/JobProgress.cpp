/*
 * Computes the progress window's statistics from a project's quoted and logged hours and amounts.
 * Each amount is first formatted as currency text in the given locale and then parsed back. Every
 * total, difference and bar is computed from those parsed amounts, so the figures add up as
 * displayed. Hours are compared as numbers read from their shown text, and for the difference they
 * are rounded to whole hours, halves going to the even neighbour.
 */
#include "JobProgress.h"

#include "data/RecordModel.h"
#include "data/Value.h"

#include <cmath>
#include <limits>

namespace ll::progress {

namespace {

// Text is parsed as a number and anything else is converted to double; a null value, unreadable
// text or a non-finite non-text value gives nothing, which callers treat as 0.
std::optional<double> numberOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = parseNumber(value.toString(), &ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

QString hoursText(const QVariant &hours)
{
    const QString text = plainText(hours, Kind::Number);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

Figure amount(const std::optional<Money> &value, const QLocale &locale)
{
    return {value.value_or(Money()).toCurrencyText(locale), false};
}

Bar amountBar(Money quoted, Money completed)
{
    return {quoted.toDouble(), completed.toDouble(), completed > quoted};
}

Bar hoursBar(const QString &quoted, const QString &completed)
{
    const double q = numberOf(quoted).value_or(0);
    const double c = numberOf(completed).value_or(0);
    return {q, c, c > q};
}

// A missing difference, because an operand was absent or the subtraction left the range, gives an
// empty figure that is not marked over; a positive difference is marked over.
Figure difference(const std::optional<Money> &value, const QLocale &locale)
{
    if (!value)
        return {};
    return {value->toCurrencyText(locale), *value > Money()};
}

} // namespace

int wholeHours(const QVariant &hours)
{
    const std::optional<double> number = numberOf(hours);
    if (!number)
        return 0;
    double whole = std::floor(*number);
    const double fraction = *number - whole;
    // Half to even: 12.5 floors to 12, which is even, so it stays 12; 13.5 floors to 13, odd, so
    // it becomes 14; -2.5 floors to -3, odd, giving -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0))
        whole += 1;
    // A value beyond qint16, such as 40000, gives 0 rather than a clipped figure.
    if (whole < std::numeric_limits<qint16>::min() || whole > std::numeric_limits<qint16>::max())
        return 0;
    return int(whole);
}

Statistics compute(const Inputs &inputs, const QLocale &locale)
{
    Statistics s;
    s.quotedHours.text = hoursText(inputs.quotedHours);
    s.completedHours.text = hoursText(inputs.completedHours);
    s.quotedLabour = amount(inputs.quotedLabour, locale);
    s.quotedMaterials = amount(inputs.quotedMaterials, locale);
    s.quotedTotal = amount(inputs.quotedTotal, locale);
    s.completedLabour = amount(inputs.completedLabour, locale);
    s.completedMaterials = amount(inputs.completedMaterials, locale);

    // Totals and differences are worked out from the amounts as their boxes show them, so
    // that every figure adds up with the figures shown beside it, here and on the printouts
    // that carry these texts.
    const auto shown = [&locale](const Figure &figure) { return Money::parse(figure.text, locale); };
    const std::optional<Money> quotedLabour = shown(s.quotedLabour);
    const std::optional<Money> quotedMaterials = shown(s.quotedMaterials);
    const std::optional<Money> quotedTotal = shown(s.quotedTotal);
    const std::optional<Money> completedLabour = shown(s.completedLabour);
    const std::optional<Money> completedMaterials = shown(s.completedMaterials);
    const auto both = [](const std::optional<Money> &a, const std::optional<Money> &b,
                         std::optional<Money> (*op)(Money, Money)) {
        // A missing operand gives nothing, as does an operation whose result leaves the range of
        // an amount.
        return a && b ? op(*a, *b) : std::nullopt;
    };

    const std::optional<Money> completedTotal = both(completedLabour, completedMaterials, &Money::add);
    if (completedTotal) {
        s.completedTotal.text = completedTotal->toCurrencyText(locale);
        s.total = amountBar(quotedTotal.value_or(Money()), *completedTotal);
    } else {
        // Without a completed total, the total bar keeps its quoted length, draws its completed
        // part as 0, and the completed total's text stays empty.
        s.total.quoted = quotedTotal.value_or(Money()).toDouble();
    }
    // The hours bars are the hours shown, so a sum such as 0.1 + 0.2 is the 0.3 the box says.
    s.hours = hoursBar(s.quotedHours.text, s.completedHours.text);
    s.labour = amountBar(quotedLabour.value_or(Money()), completedLabour.value_or(Money()));
    s.materials = amountBar(quotedMaterials.value_or(Money()), completedMaterials.value_or(Money()));

    // Both whole numbers lie within 16 bits, so their difference cannot overflow an int.
    const int hours = wholeHours(s.completedHours.text) - wholeHours(s.quotedHours.text);
    s.hoursDifference = {QString::number(hours), hours > 0};

    const std::optional<Money> labour = both(completedLabour, quotedLabour, &Money::subtract);
    const std::optional<Money> materials = both(completedMaterials, quotedMaterials, &Money::subtract);
    s.labourDifference = difference(labour, locale);
    s.materialsDifference = difference(materials, locale);
    // The two differences are read back from their own texts, so an empty one makes the total
    // difference empty as well.
    s.totalDifference = difference(both(shown(s.labourDifference), shown(s.materialsDifference), &Money::add), locale);
    return s;
}

} // namespace ll::progress
