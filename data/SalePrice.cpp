#include "SalePrice.h"

#include "Value.h"

#include <cmath>
#include <limits>

namespace ll {

namespace {

double purchasePrice(const QString &text)
{
    bool ok = false;
    const double plain = parseNumber(text, &ok);
    if (ok)
        return plain;
    // The field may hold a price in the locale's currency form.
    const auto amount = Money::parse(text);
    return amount ? amount->toDouble() : 0.0;
}

} // namespace

int markUpPercent(const QString &percent)
{
    bool ok = false;
    const double value = parseNumber(percent, &ok);
    return ok ? markUpPercent(value) : 0;
}

int markUpPercent(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Halves go to the even neighbour: 12.5 reads as 12, 13.5 as 14.
    const double rounded = std::fabs(value - std::trunc(value)) == 0.5 ? 2.0 * std::round(value / 2.0)
                                                                        : std::round(value);
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return 0;
    return int(rounded);
}

double salePrice(const QString &purchase, const QString &percent)
{
    const double price = purchasePrice(purchase);
    return price + price * (markUpPercent(percent) / 100.0);
}

std::optional<QString> salePriceText(const QString &purchase, const QString &percent, const QLocale &locale)
{
    const auto sale = Money::fromDouble(salePrice(purchase, percent));
    if (!sale)
        return std::nullopt;
    return sale->toCurrencyText(locale);
}

std::optional<Money> saleAmount(Money purchase, double percent)
{
    // Whole hundredths of a unit: units * (100 + percent) is the sale price in them.
    const __int128 hundredths = __int128(purchase.units()) * (100 + markUpPercent(percent));
    const auto halfAway = [](__int128 value, __int128 by) {
        const __int128 magnitude = (value < 0 ? -value : value) + by / 2;
        return value < 0 ? -(magnitude / by) : magnitude / by;
    };
    // Rounded first to the fourth decimal, as an amount is stored, then to the cent shown.
    const __int128 units = halfAway(halfAway(hundredths, 100), 100) * 100;
    if (units > std::numeric_limits<qint64>::max() || units < std::numeric_limits<qint64>::min())
        return std::nullopt;
    return Money::fromUnits(qint64(units));
}

} // namespace ll
