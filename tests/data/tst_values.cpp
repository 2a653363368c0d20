/*
 * Tests the money, value-conversion and date helpers against fixed expectations under chosen
 * locales. Amounts are held as whole units, 10000 to one currency unit (26750 units print as plain
 * 2.675), and the money cases check conversion from doubles, typed text and sums into that scale,
 * with an empty optional wherever the result would leave the qint64 range. Data-driven slots pair
 * a _data table with a body that fetches each row. initTestCase fixes the default locale to en_US,
 * which the currency text and short-date expectations rely on; one test swaps it for en_GB and
 * then sets en_US again.
 */
#include "data/Money.h"
#include "data/RecordModel.h"
#include "data/Value.h"

#include <QTest>

using namespace ll;

// Registers the optional so it can be a QTest::addColumn type and be read back with QFETCH and
// QCOMPARE.
Q_DECLARE_METATYPE(std::optional<ll::Money>)

namespace {

// Wraps a raw unit count in an optional so table rows compare directly with what fromDouble and
// parse return, both of which yield an empty optional on failure.
std::optional<Money> units(qint64 u)
{
    return Money::fromUnits(u);
}

} // namespace

class tst_Values final : public QObject {
    Q_OBJECT
private slots:
    // Every currency string below, such as "$2.68" and the parenthesised negative, depends on this
    // default locale rather than on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void productsAreConvertedOnceAndShownRoundedHalfAwayFromZero_data()
    {
        QTest::addColumn<double>("product");
        QTest::addColumn<std::optional<Money>>("amount");
        QTest::addColumn<QString>("shown");
        // The product is meant to land on exactly 26750 units, whatever tiny binary error the
        // double carries, and display then rounds 2.675 half away from zero to $2.68.
        QTest::newRow("0.25 h at $10.70") << 0.25 * 10.70 << units(26750) << "$2.68";
        QTest::newRow("five screws at $0.535") << 5 * 0.535 << units(26750) << "$2.68";
        QTest::newRow("negative half") << -2.675 << units(-26750) << "($2.68)"; // the locale's negative form
        // 1.00006 rounds at the fourth decimal to 1.0001, so 10001 units, which still shows as
        // $1.00 at two decimals.
        QTest::newRow("fifth decimal rounds the fourth") << 1.00006 << units(10001) << "$1.00";
        // 1e14 times 10000 gives 1e18 units, just inside qint64 (about 9.22e18); 1e15 on the next
        // row would need 1e19 and so gives no amount.
        QTest::newRow("large amount") << 1e14 << units(1000000000000000000) << "$100,000,000,000,000.00";
        QTest::newRow("10^15 is outside the range") << 1e15 << std::optional<Money>() << "";
        QTest::newRow("not a number") << std::nan("") << std::optional<Money>() << "";
    }
    void productsAreConvertedOnceAndShownRoundedHalfAwayFromZero()
    {
        QFETCH(double, product);
        QFETCH(std::optional<Money>, amount);
        QFETCH(QString, shown);
        // The shown text is compared only when an amount is expected, so the empty strings in the
        // out-of-range rows are never used.
        QCOMPARE(Money::fromDouble(product), amount);
        if (amount)
            QCOMPARE(amount->toCurrencyText(), shown);
    }

    void amountsAreReadExactlyFromWhatUsersType_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Money>>("amount");
        QTest::newRow("plain") << "en_US" << "12.5" << units(125000);
        // Extra decimals are rounded to four: 2.67499 becomes 2.6750, that is 26750 units.
        QTest::newRow("many decimals") << "en_US" << "2.67499" << units(26750);
        QTest::newRow("grouped with sign") << "en_US" << "$1,234.50" << units(12345000);
        QTest::newRow("minus before sign") << "en_US" << "-$3.00" << units(-30000);
        QTest::newRow("parentheses") << "en_US" << "(3.00)" << units(-30000);
        QTest::newRow("locale grouping") << "de_DE" << "1.234,50 €" << units(12345000);
        // In de_DE the dot is a grouping sign, yet a plain "12.5" must still read as twelve and a
        // half rather than 125.
        QTest::newRow("plain form in a comma locale") << "de_DE" << "12.5" << units(125000);
        QTest::newRow("beyond the range") << "en_US" << "1000000000000000" << std::optional<Money>();
        QTest::newRow("letters") << "en_US" << "12,x" << std::optional<Money>();
        QTest::newRow("empty") << "en_US" << "" << std::optional<Money>();
    }
    void amountsAreReadExactlyFromWhatUsersType()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(std::optional<Money>, amount);
        QCOMPARE(Money::parse(text, QLocale(locale)), amount);
    }

    void sumsLeavingTheRangeGiveNothing()
    {
        // max - 1 plus 2 passes qint64 max, and min - 1 on the next line passes qint64 min; both
        // must come back empty instead of wrapping.
        const Money big = Money::fromUnits(std::numeric_limits<qint64>::max() - 1);
        QVERIFY(!Money::add(big, Money::fromUnits(2)));
        QVERIFY(!Money::subtract(Money::fromUnits(std::numeric_limits<qint64>::min()), Money::fromUnits(1)));
        QCOMPARE(Money::add(Money::fromUnits(26750), Money::fromUnits(26750)), units(53500));
        // The most negative unit count prints exactly, with all four decimals, showing that plain
        // text is not built through a double.
        QCOMPARE(Money::fromUnits(std::numeric_limits<qint64>::min()).toPlainText(), QString("-922337203685477.5808"));
        QCOMPARE(Money::fromUnits(26750).toPlainText(), QString("2.675"));
    }

    void anAmountOutsideTheRangeIsADataTypeError()
    {
        // Three ways to exceed the range: a double, its text form, and 2^60 as an integer, which
        // as a number is read as an amount and so needs 2^60 times 10000 units.
        for (const QVariant &value : {QVariant(1e15), QVariant(QString("1000000000000000")), QVariant(qint64(1) << 60)}) {
            try {
                toStorage(Kind::Currency, value, "Emp_Rate");
                QFAIL(qPrintable("stored: " + value.toString()));
            } catch (const DbError &e) {
                // Out-of-range input must raise a data-type error, not any other kind of DbError,
                // since the catch accepts any DbError and then checks the kind.
                QVERIFY(e.isDataType());
            }
        }
        QCOMPARE(toStorage(Kind::Currency, 12.0).toLongLong(), 120000); // a number is an amount
        // A value that already is Money is stored as its unit count unchanged, unlike the plain
        // 12.0 above, which is scaled to 120000.
        QCOMPARE(toStorage(Kind::Currency, QVariant::fromValue(Money::fromUnits(7))).toLongLong(), 7);
    }

    void datesAreReadInTheLocalesOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("days first") << "en_GB" << "01/02/2024" << QDate(2024, 2, 1);
        QTest::newRow("months first") << "en_US" << "01/02/2024" << QDate(2024, 1, 2);
        QTest::newRow("years first") << "sv_SE" << "2024-02-01" << QDate(2024, 2, 1);
        QTest::newRow("four-digit year as written") << "en_US" << "6/1/1925" << QDate(1925, 6, 1);
        // Two-digit years pivot between 29 and 30: 29 reads as 2029, 30 as 1930, while a
        // four-digit year such as 1925 is taken as written.
        QTest::newRow("two-digit year 29") << "en_US" << "6/1/29" << QDate(2029, 6, 1);
        QTest::newRow("two-digit year 30") << "en_US" << "6/1/30" << QDate(1930, 6, 1);
        QTest::newRow("blanks around the signs") << "en_US" << "1 / 1 / 1970" << QDate(1970, 1, 1);
        // 31 cannot be a month, so even in a days-first locale the text is read month first.
        QTest::newRow("month first where days come first") << "en_GB" << "12/31/2099" << QDate(2099, 12, 31);
        QTest::newRow("no such day") << "en_US" << "2/30/2024" << QDate();
        // A three-digit year is rejected rather than padded or pivoted.
        QTest::newRow("three-digit year") << "en_US" << "2/3/202" << QDate();
    }
    void datesAreReadInTheLocalesOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(parseDate(text, QLocale(locale)), date);
    }

    void shortDatesShowFourDigitYearsAndReadBackAsTheSameDay()
    {
        for (const char *name : {"en_US", "en_GB", "de_DE", "ja_JP"}) {
            const QLocale locale(QString::fromLatin1(name));
            for (const QDate &day : {QDate(2035, 6, 1), QDate(1925, 12, 31), QDate(2024, 2, 29)}) {
                const QString shown = shortDateText(day, locale);
                // The year must appear in full, so a shown date never depends on the two-digit
                // pivot when it is read back.
                QVERIFY2(shown.contains(QString::number(day.year())), qPrintable(shown));
                QCOMPARE(parseDate(shown, locale), day);
            }
        }
        // No locale is passed here, so the result follows the en_US default set in initTestCase.
        QCOMPARE(formatValue(QDate(2035, 6, 1), Kind::Date, Format::ShortDate), QString("6/1/2035"));
    }

    void queryLiteralsAreMonthFirstWhateverTheLocale()
    {
        // A days-first default locale is set to show that query literals ignore it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(parseQueryDate("3-5-2024"), QDate(2024, 3, 5));
        // 13 is no month, so month-first reading rejects this literal instead of swapping to day
        // first.
        QCOMPARE(parseQueryDate("13-5-2024"), QDate());
        // The en_US default is put back so later slots keep the expectations they were written
        // for.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_Values)
#include "tst_values.moc"
