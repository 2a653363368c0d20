#pragma once

#include <QString>
#include <QVariant>

namespace ll::jobcard {

// The card's totals are shown as currency text and read back from that text when they are
// summed or stored, so the amount a user sees is the amount that is saved.

// An amount in the locale's currency format (symbol, grouping, the locale's decimals).
QString currencyText(qint64 units);

// The amount a total's text shows, in 1/10000 units; text that cannot be read counts as 0.
qint64 amountOf(const QString &text);

// The same text shown again in currency format (the "0.00" of a fresh card becomes "$0.00").
QString reformatted(const QString &text);

// The project total: labour plus materials, each read back from its text.
QString projectTotal(const QString &labourText, const QString &materialsText);

// A currency sum from the database as a total's text: no rows sum to null, shown as 0.
QString sumAsCurrency(const QVariant &sum);

// The hours sum as the quoted hours field holds it: empty when there is no task.
QString sumAsHours(const QVariant &sum);

} // namespace ll::jobcard
