#include "Money.h"

#include "Value.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ll {

namespace {

// 2^63 as a double: every finite double below it in size fits in a qint64.
constexpr double kLimit = 9223372036854775808.0;

// Whole digits and up to any number of decimals, read exactly: the fifth decimal and those
// after it round the fourth half away from zero.
std::optional<qint64> decimalUnits(QStringView whole, QStringView fraction)
{
    // Digits of other scripts match the forms' \d too; only 0-9 are read.
    const auto ascii = [](QStringView digits) {
        return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (!ascii(whole) || !ascii(fraction))
        return std::nullopt;
    qint64 units = 0;
    for (QChar c : whole) {
        if (__builtin_mul_overflow(units, qint64(10), &units)
            || __builtin_add_overflow(units, qint64(c.unicode() - '0'), &units))
            return std::nullopt;
    }
    if (__builtin_mul_overflow(units, Money::kScale, &units))
        return std::nullopt;
    qint64 decimals = 0;
    for (int i = 0; i < 4; ++i)
        decimals = decimals * 10 + (i < fraction.size() ? fraction[i].unicode() - '0' : 0);
    if (fraction.size() > 4 && fraction[4].unicode() >= '5')
        ++decimals;
    if (__builtin_add_overflow(units, decimals, &units))
        return std::nullopt;
    return units;
}

// Strips a currency sign, a minus or parentheses; returns whether the amount is negative.
bool stripSigns(QString &t, const QLocale &locale)
{
    bool negative = false;
    t = t.trimmed();
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (t.startsWith(QLatin1Char('-')) || t.startsWith(locale.negativeSign())) {
            negative = !negative;
            t = t.mid(1).trimmed();
        }
        for (const QString &sign : {locale.currencySymbol(), QStringLiteral("$")}) {
            if (sign.isEmpty())
                continue;
            if (t.startsWith(sign))
                t = t.mid(sign.size()).trimmed();
            if (t.endsWith(sign))
                t = t.chopped(sign.size()).trimmed();
        }
    }
    return negative;
}

} // namespace

std::optional<Money> Money::fromDouble(double value)
{
    const double scaled = value * double(kScale);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= kLimit)
        return std::nullopt;
    const double rounded = std::round(scaled); // half away from zero
    if (std::fabs(rounded) >= kLimit)
        return std::nullopt;
    return fromUnits(qint64(rounded));
}

std::optional<Money> Money::parse(const QString &text, const QLocale &locale)
{
    return read(text, locale, false);
}

std::optional<Money> Money::parseInLocale(const QString &text, const QLocale &locale)
{
    return read(text, locale, true);
}

std::optional<Money> Money::read(const QString &text, const QLocale &locale, bool localeFirst)
{
    QString t = text;
    const bool negative = stripSigns(t, locale);
    if (t.isEmpty())
        return std::nullopt;

    // The plain form first ("12.5"), then the locale's grouped form, then the C grouped form
    // (the locale's first when asked).
    static const QRegularExpression plain(QStringLiteral("^(\\d*)(?:\\.(\\d*))?$"));
    const auto groupedForm = [](const QLocale &l) {
        const QString group = QRegularExpression::escape(l.groupSeparator());
        const QString point = QRegularExpression::escape(l.decimalPoint());
        return QRegularExpression(QStringLiteral("^(\\d{1,3}(?:%1\\d{3})*|\\d+)(?:%2(\\d*))?$").arg(group, point));
    };
    static const QRegularExpression cGrouped = groupedForm(QLocale::c());
    // Made once per locale and thread: a price list reads this form for every amount.
    thread_local QString localName;
    thread_local QRegularExpression local;
    if (local.pattern().isEmpty() || localName != locale.name()) {
        local = groupedForm(locale);
        localName = locale.name();
    }
    std::optional<qint64> units;
    const std::array<const QRegularExpression *, 3> forms = localeFirst
        ? std::array<const QRegularExpression *, 3>{&local, &plain, &cGrouped}
        : std::array<const QRegularExpression *, 3>{&plain, &local, &cGrouped};
    for (const QRegularExpression *form : forms) {
        const auto m = form->match(t);
        if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(2) == 0))
            continue;
        QString whole = m.captured(1);
        whole.removeIf([](QChar c) { return !c.isDigit(); });
        units = decimalUnits(whole, m.capturedView(2));
        if (!units)
            return std::nullopt; // digits beyond the range
        break;
    }
    if (!units) {
        // Other number forms ("1e3") go through the general number reader.
        bool ok = false;
        const double value = parseNumber(t, &ok);
        if (!ok)
            return std::nullopt;
        const auto m = fromDouble(value);
        if (!m)
            return std::nullopt;
        units = m->units();
    }
    return fromUnits(negative ? -*units : *units);
}

std::optional<Money> Money::add(Money a, Money b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a.m_units, b.m_units, &sum))
        return std::nullopt;
    return fromUnits(sum);
}

std::optional<Money> Money::subtract(Money a, Money b)
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(a.m_units, b.m_units, &difference))
        return std::nullopt;
    return fromUnits(difference);
}

QString Money::toCurrencyText(const QLocale &locale) const
{
    return toCurrencyText(locale, 2);
}

QString Money::toCurrencyText(const QLocale &locale, int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    quint64 scale = 1; // of the last digit shown, in units
    for (int i = decimals; i < 4; ++i)
        scale *= 10;
    // The digits shown, from the exact units, half away from zero; kept unsigned so that the
    // most negative amount does not overflow.
    const bool negative = m_units < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(m_units) : quint64(m_units);
    const quint64 shown = (magnitude + scale / 2) / scale;
    quint64 whole = 1; // of a whole unit, in digits shown
    for (int i = 0; i < decimals; ++i)
        whole *= 10;
    QString number = locale.toString(qulonglong(shown / whole));
    if (decimals > 0)
        number += locale.decimalPoint() + QStringLiteral("%1").arg(shown % whole, decimals, 10, QLatin1Char('0'));
    // The locale's currency pattern (sign, symbol and their places) around our digits.
    const bool minus = negative && shown != 0;
    const QString pattern = locale.toCurrencyString(minus ? -1.0 : 1.0, QString(), decimals);
    const QString one = locale.toString(1.0, 'f', decimals);
    const int at = int(pattern.indexOf(one));
    if (at < 0)
        return (minus ? locale.negativeSign() : QString()) + locale.currencySymbol() + number;
    return QString(pattern).replace(at, one.size(), number);
}

int Money::currencyDecimals(const QLocale &locale)
{
    // Qt tells a currency's decimals only through the way it writes an amount of it.
    const QString one = locale.toCurrencyString(1.0);
    for (int decimals = 4; decimals > 0; --decimals)
        if (one.contains(locale.toString(1.0, 'f', decimals)))
            return decimals;
    return 0;
}

QString Money::toPlainText() const
{
    const bool negative = m_units < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(m_units) : quint64(m_units);
    QString text = QString::number(magnitude / quint64(kScale));
    if (const quint64 decimals = magnitude % quint64(kScale)) {
        QString digits = QStringLiteral("%1").arg(decimals, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace ll

namespace {
// Code that shows a value without knowing its kind (a plain text, a number) still reads an
// amount right.
const bool kConverters = [] {
    QMetaType::registerConverter<ll::Money, double>(&ll::Money::toDouble);
    QMetaType::registerConverter<ll::Money, QString>(&ll::Money::toPlainText);
    return true;
}();
} // namespace
