#include "JobCardTotals.h"

#include "data/RecordModel.h"
#include "data/Value.h"

#include <QLocale>

namespace ll::jobcard {

QString currencyText(qint64 units)
{
    return Money::fromUnits(units).toCurrencyText();
}

qint64 amountOf(const QString &text)
{
    const auto amount = Money::parse(text);
    return amount ? amount->units() : 0;
}

QString reformatted(const QString &text)
{
    return currencyText(amountOf(text));
}

QString projectTotal(const QString &labourText, const QString &materialsText)
{
    return currencyText(amountOf(labourText) + amountOf(materialsText));
}

QString sumAsCurrency(const QVariant &sum)
{
    if (sum.isNull() || !sum.isValid())
        return currencyText(0);
    return currencyText(sum.value<Money>().units());
}

QString sumAsHours(const QVariant &sum)
{
    if (sum.isNull() || !sum.isValid())
        return {};
    return plainText(sum, Kind::Number);
}

} // namespace ll::jobcard
