#pragma once

#include "Money.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace ll {

// The sale price of a material: purchase + purchase * (percent / 100), where the purchase
// price is read as a double (0 when empty or unreadable) and the percentage as a 16-bit
// whole number rounded half to even (0 when empty, unreadable or out of range).
double salePrice(const QString &purchase, const QString &percent);

// The same, as the sale price field shows it: the locale's currency text. Empty when the
// result cannot be shown (the field then keeps what it had).
std::optional<QString> salePriceText(const QString &purchase, const QString &percent,
                                     const QLocale &locale = QLocale());

// The sale price the materials window stores for an exact purchase price and a mark-up:
// the same rule worked in exact units, then rounded to the cent half away from zero, as the
// sale price field shows it. Nothing when it leaves the range of amounts.
std::optional<Money> saleAmount(Money purchase, double percent);

// The percentage as the rule reads it: nearest whole number, halves to the even one; 0 when
// the text is no number or outside -32768..32767.
int markUpPercent(const QString &percent);
int markUpPercent(double percent);

} // namespace ll
