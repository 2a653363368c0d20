#pragma once

#include "data/Money.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace ll::jobcard {

// The card's totals are shown as currency text (two decimals, rounded from the exact amount)
// and read back from that text when they are summed or stored, so the amount a user sees is
// the amount that is saved.

// The amount a total's text shows; text that cannot be read counts as 0.
Money amountOf(const QString &text);

// The same text shown again in currency format (the "0.00" of a fresh card becomes "$0.00").
QString reformatted(const QString &text);

// The project total: labour plus materials, each read back from its text. Nothing when the
// sum leaves the range of an amount.
std::optional<Money> projectTotal(const QString &labourText, const QString &materialsText);

// A currency sum from the database as an amount: no rows sum to null, which is 0.
Money sumAmount(const QVariant &sum);

// The same sum as a total's text.
QString sumAsCurrency(const QVariant &sum);

// The hours sum as the quoted hours field holds it: empty when there is no task.
QString sumAsHours(const QVariant &sum);

} // namespace ll::jobcard
