/*
 * Turns values from the data layer into the text a report field prints. parse maps a layout's
 * pattern string to a ReportFormat kind or throws, and yesNo builds the two-text kind.
 * formatReportValue dispatches on that kind. Money and plain numbers go through dollars, which
 * rounds the amount's integer ten-thousandths and inserts the group separators itself. A value
 * whose type does not suit its kind falls back to plain.
 */
#include "reportengine/ReportFormat.h"

#include "data/Value.h"

#include <QDate>
#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace ll {

// Only the exact patterns tested here map to a kind. Two spellings both give Dollars, and an empty
// pattern gives Plain. Anything else throws, even a pattern that differs only in spacing or case,
// so a bad layout fails when it is built.
ReportFormat ReportFormat::parse(const QString &pattern)
{
    ReportFormat f;
    if (pattern.isEmpty())
        f.kind = Kind::Plain;
    else if (pattern == QLatin1String("\"$\"#,##0.00") || pattern == QLatin1String("$#,##0.00"))
        f.kind = Kind::Dollars;
    else if (pattern == QLatin1String("$#,##0.00##"))
        f.kind = Kind::DollarsUpTo4;
    else if (pattern == QLatin1String("d/MM/yy"))
        f.kind = Kind::DayMonthYear;
    else
        throw std::invalid_argument("unknown report format: " + pattern.toStdString());
    return f;
}

ReportFormat ReportFormat::yesNo(const QString &yesText, const QString &noText)
{
    ReportFormat f;
    f.kind = Kind::YesNo;
    f.yes = yesText;
    f.no = noText;
    return f;
}

namespace {

bool isNumber(const QVariant &v)
{
    // Bool counts as a number, so a bool takes the dollar and yes/no paths rather than plain.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// "1234" -> "1,234" with the locale's group separator.
QString groupDigits(const QString &digits, QChar separator)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // A separator goes before each digit that has a multiple of three digits after it. For
        // "1234567", n is 7: i=1 leaves 6 and i=4 leaves 3, which gives "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out.append(separator);
        out.append(digits.at(i));
    }
    return out;
}

bool isMoney(const QVariant &v)
{
    return v.typeId() == qMetaTypeId<Money>();
}

// The exact amount, or a plain number taken as one (rounded on whole ten-thousandths).
Money amountOf(const QVariant &v)
{
    return isMoney(v) ? v.value<Money>() : Money::fromDouble(v.toDouble()).value_or(Money());
}

// Amounts are rounded from their exact ten-thousandths, half away from zero.
QString dollars(Money amount, int minDecimals, int maxDecimals)
{
    const QLocale locale;
    const bool negative = amount.units() < 0;
    // The negation is done in unsigned arithmetic so that even the most negative units value has a
    // representable magnitude.
    const quint64 magnitude = negative ? quint64(0) - quint64(amount.units()) : quint64(amount.units());
    quint64 units = magnitude;
    int decimals = maxDecimals;
    quint64 divisor = 1;
    // Units are ten-thousandths, so the divisor drops the unwanted places. For 101250 units
    // ($10.125) with at most 2 decimals, the divisor is 100 and (101250+50)/100 gives 1013, which
    // becomes whole 10 and fraction 13. The result is "$10.13".
    for (int i = decimals; i < 4; ++i)
        divisor *= 10;
    units = (units + divisor / 2) / divisor; // now in 10^-decimals
    quint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const quint64 whole = units / scale;
    quint64 fraction = units % scale;
    // Trailing zeros are trimmed only down to minDecimals. With limits 2..4, 101250 units gives
    // fraction 1250 over 4 places, which trims once to 125 over 3 places: "$10.125".
    while (decimals > minDecimals && fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    QString text = QStringLiteral("$") + groupDigits(QString::number(whole), locale.groupSeparator().at(0));
    if (decimals > 0)
        text += locale.decimalPoint() + QStringLiteral("%1").arg(fraction, decimals, 10, QLatin1Char('0'));
    // An amount that rounds to zero prints without a sign. For example, -40 units at 2 decimals
    // rounds to 0 and prints "$0.00".
    if (negative && (whole != 0 || fraction != 0))
        text.prepend(locale.negativeSign());
    return text;
}

QString plain(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return shortDateText(value.toDate());
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // Up to 15 significant digits, with no group separators and with the locale's decimal
        // point.
        return locale.toString(value.toDouble(), 'g', 15);
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

} // namespace

QString formatReportValue(const QVariant &value, const ReportFormat &format)
{
    // Null or invalid values print nothing under every format, including yes/no.
    if (value.isNull() || !value.isValid())
        return {};
    switch (format.kind) {
    case ReportFormat::Kind::Plain:
        return plain(value);
    case ReportFormat::Kind::Dollars:
        // Values that are neither numbers nor Money, such as text or dates, print as plain instead
        // of failing.
        return isNumber(value) || isMoney(value) ? dollars(amountOf(value), 2, 2) : plain(value);
    case ReportFormat::Kind::DollarsUpTo4:
        return isNumber(value) || isMoney(value) ? dollars(amountOf(value), 2, 4) : plain(value);
    case ReportFormat::Kind::DayMonthYear:
        return value.typeId() == QMetaType::QDate ? value.toDate().toString(QStringLiteral("d/MM/yy"))
                                                  : plain(value);
    case ReportFormat::Kind::YesNo:
        if (isNumber(value) || isMoney(value))
            return value.toDouble() != 0 ? format.yes : format.no;
        return plain(value);
    }
    return plain(value);
}

} // namespace ll
