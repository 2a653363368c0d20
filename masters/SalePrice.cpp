/*
 * Works out a sale price from purchase-price text and percent text. The purchase price is read as
 * a plain number, then as a currency amount, or else as 0; the percent is rounded to a whole
 * number within qint16. The result can also be returned as currency text in a given locale.
 */
#include "masters/SalePrice.h"

#include "data/Value.h"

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
    if (!ok)
        return 0;
    // Halves go to the even neighbour: 12.5 reads as 12, 13.5 as 14.
    const double rounded = std::fabs(value - std::trunc(value)) == 0.5 ? 2.0 * std::round(value / 2.0)
                                                                        : std::round(value);
    // A percent outside qint16 counts as 0, so "40000" leaves the sale price equal to the purchase
    // price.
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return 0;
    return int(rounded);
}

double salePrice(const QString &purchase, const QString &percent)
{
    const double price = purchasePrice(purchase);
    // Purchase "10" with percent "12.5" gives 12 percent, so 10 + 10 × 0.12 = 11.2.
    return price + price * (markUpPercent(percent) / 100.0);
}

std::optional<QString> salePriceText(const QString &purchase, const QString &percent, const QLocale &locale)
{
    const double sale = salePrice(purchase, percent);
    // A result that is not finite gives no text rather than a formatted infinity or NaN.
    if (!std::isfinite(sale))
        return std::nullopt;
    return locale.toCurrencyString(sale);
}

} // namespace ll
