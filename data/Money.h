#pragma once

#include <QLocale>
#include <QMetaType>
#include <QString>

#include <compare>
#include <optional>

namespace ll {

// An exact amount of money: a 64-bit count of 1/10,000 units, as the currency columns store
// it. Amounts travel in this form from the file to the screen and the paper, so sums never
// drift and what is shown is what is stored.
class Money final {
public:
    static constexpr qint64 kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 units)
    {
        Money m;
        m.m_units = units;
        return m;
    }
    // A product computed in floating point (hours x rate), converted once: rounded half away
    // from zero at the fourth decimal. Nothing when it is not finite or outside the range.
    static std::optional<Money> fromDouble(double value);
    // "12.5", "1,234.50", "$1,234.50", "-$3.00", "(3.00)" or the locale's currency text.
    // Nothing when the text is no amount or the amount is outside the range.
    static std::optional<Money> parse(const QString &text, const QLocale &locale = QLocale());
    // As parse(), but the locale's own form wins over the plain one: where the point groups
    // digits, "1.234" is twelve hundred and thirty-four. For amounts in files written in a
    // known locale.
    static std::optional<Money> parseInLocale(const QString &text, const QLocale &locale);

    constexpr qint64 units() const { return m_units; }
    double toDouble() const { return double(m_units) / double(kScale); }

    // Sums that leave the range give nothing rather than a wrapped amount.
    static std::optional<Money> add(Money a, Money b);
    static std::optional<Money> subtract(Money a, Money b);

    // The amount in the locale's currency format with two decimals, rounded from the exact
    // amount half away from zero (2.675 shows 2.68).
    QString toCurrencyText(const QLocale &locale = QLocale()) const;
    // The same with `decimals` (0 to 4) decimals, as many currencies as the yen have none.
    QString toCurrencyText(const QLocale &locale, int decimals) const;
    // How many decimals the locale's own currency is written with.
    static int currencyDecimals(const QLocale &locale = QLocale());
    // The exact amount as plain decimal text ("2.675", "-12", "0.5"), as a bound text box
    // holds it: nothing is lost on the way back.
    QString toPlainText() const;

    friend constexpr bool operator==(Money, Money) = default;
    friend constexpr auto operator<=>(Money, Money) = default;

private:
    static std::optional<Money> read(const QString &text, const QLocale &locale, bool localeFirst);
    qint64 m_units = 0;
};

} // namespace ll

Q_DECLARE_METATYPE(ll::Money)
