/*
 * Turns a report's format patterns into a ReportFormat and formats stored values as printed text.
 * Only four exact patterns, plus the empty one, are accepted; anything else throws, so an unknown
 * pattern fails when the layout is built, not while printing. formatReportValue() prints nulls as
 * empty and falls back to the plain form whenever a value is not of the type its format expects.
 */
#include "reports/engine/ReportFormat.h"

#include <QDate>
#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace ll {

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
    // Inserts a separator before every digit that leaves a multiple of three digits after it:
    // "1234567" has n = 7 and gets one at i = 1 and at i = 4, giving "1,234,567".
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(separator);
        out.append(digits.at(i));
    }
    return out;
}

// Amounts are rounded on whole ten-thousandths, half away from zero, so that a currency
// value read back as a double (10.125) prints as it was stored.
QString dollars(double value, int minDecimals, int maxDecimals)
{
    const QLocale locale;
    const bool negative = value < 0;
    // Works on the absolute value, so rounding is half away from zero for both signs.
    qint64 units = std::llround(std::fabs(value) * 10000.0);
    int decimals = maxDecimals;
    qint64 divisor = 1;
    for (int i = decimals; i < 4; ++i)
        divisor *= 10;
    // 10.125 with two decimals: 101250 units, divisor 100, (101250 + 50) / 100 = 1013, printed as
    // $10.13.
    units = (units + divisor / 2) / divisor; // now in 10^-decimals
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const qint64 whole = units / scale;
    qint64 fraction = units % scale;
    // Drops trailing zeros down to the minimum: 1.5 with up to four decimals gives fraction 5000,
    // then 500, then 50 at two places, so it prints as $1.50.
    while (decimals > minDecimals && fraction % 10 == 0) {
        fraction /= 10;
        --decimals;
    }
    QString text = QStringLiteral("$") + groupDigits(QString::number(whole), locale.groupSeparator().at(0));
    if (decimals > 0)
        text += locale.decimalPoint() + QStringLiteral("%1").arg(fraction, decimals, 10, QLatin1Char('0'));
    // No sign when the amount rounds to zero, so -0.001 prints as $0.00; the sign goes before the
    // dollar sign.
    if (negative && (whole != 0 || fraction != 0))
        text.prepend(locale.negativeSign());
    return text;
}

QString plain(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // Fifteen significant digits with no grouping.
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
    if (value.isNull() || !value.isValid())
        return {};
    switch (format.kind) {
    case ReportFormat::Kind::Plain:
        return plain(value);
    case ReportFormat::Kind::Dollars:
        return isNumber(value) ? dollars(value.toDouble(), 2, 2) : plain(value);
    case ReportFormat::Kind::DollarsUpTo4:
        return isNumber(value) ? dollars(value.toDouble(), 2, 4) : plain(value);
    case ReportFormat::Kind::DayMonthYear:
        return value.typeId() == QMetaType::QDate ? value.toDate().toString(QStringLiteral("d/MM/yy"))
                                                  : plain(value);
    case ReportFormat::Kind::YesNo:
        if (isNumber(value))
            return value.toDouble() != 0 ? format.yes : format.no;
        return plain(value);
    }
    return plain(value);
}

} // namespace ll
