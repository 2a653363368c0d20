#include "JobCardTotals.h"

#include "data/RecordModel.h"
#include "data/Value.h"

namespace ll::jobcard {

Money amountOf(const QString &text)
{
    return Money::parse(text).value_or(Money());
}

QString reformatted(const QString &text)
{
    return amountOf(text).toCurrencyText();
}

std::optional<Money> projectTotal(const QString &labourText, const QString &materialsText)
{
    return Money::add(amountOf(labourText), amountOf(materialsText));
}

Money sumAmount(const QVariant &sum)
{
    // The sum of a currency column comes as an amount (null over no rows).
    return sum.isValid() && !sum.isNull() ? sum.value<Money>() : Money();
}

QString sumAsCurrency(const QVariant &sum)
{
    return sumAmount(sum).toCurrencyText();
}

QString sumAsHours(const QVariant &sum)
{
    if (sum.isNull() || !sum.isValid())
        return {};
    return plainText(sum, Kind::Number);
}

} // namespace ll::jobcard
