/*
 * Checks the text rules for job card totals under a United States English default locale. amountOf
 * reads a totals text back into exact units, reformatted shows it again with two decimals,
 * projectTotal adds labour and materials, and the sumAs functions turn a column sum into currency
 * or hours text. The rows imply 10,000 units per dollar, so "$1,234.50" reads as 12345000. One
 * test switches to German to show that shown text reads back the same.
 */
#include "projects/JobCardTotals.h"

#include "data/Money.h"

#include <QLocale>
#include <QTest>

using ll::Money;
using namespace ll::jobcard;

// The totals of the project card as text: shown in the locale's currency format with two
// decimals rounded from the exact amount, read back from that text when summed or stored.
class tst_JobCardTotals final : public QObject {
    Q_OBJECT

private slots:
    // Every expected "$" string below depends on this default, and it runs once before all the
    // tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void aTotalsTextIsReadBackAsItsAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("units");
        QTest::newRow("the fresh card's text") << "0.00" << qint64(0);
        QTest::newRow("currency with grouping") << "$1,234.50" << qint64(12345000);
        QTest::newRow("a stored plain number") << "136.5" << qint64(1365000);
        QTest::newRow("four decimals are kept") << "0.1234" << qint64(1234);
        QTest::newRow("negative currency") << "-$3.00" << qint64(-30000);
        QTest::newRow("bracketed negative") << "($3.00)" << qint64(-30000);
        QTest::newRow("letters count as 0") << "abc" << qint64(0);
        QTest::newRow("empty counts as 0") << "" << qint64(0);
        // The largest amount is 922,337,203,685,477.5807 dollars, the qint64 maximum at 10,000
        // units per dollar, so this quadrillion is read as 0 and does not wrap.
        QTest::newRow("beyond any amount counts as 0") << "$1,000,000,000,000,000.00" << qint64(0);
    }
    void aTotalsTextIsReadBackAsItsAmount()
    {
        QFETCH(QString, text);
        QFETCH(qint64, units);
        // Compares raw units, so formatting plays no part in these rows.
        QCOMPARE(amountOf(text).units(), units);
    }

    void amountsAreShownWithTwoDecimalsRoundedHalfAwayFromZero_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << "0.00" << "$0.00";
        QTest::newRow("grouping and two decimals") << "1234.5" << "$1,234.50";
        QTest::newRow("already formatted stays") << "$136.50" << "$136.50";
        QTest::newRow("unreadable becomes zero") << "n/a" << "$0.00";
        // 2.675 has no exact binary form; rounding that approximation would show 2.67.
        QTest::newRow("an exact half rounds up") << "2.675" << "$2.68";
        QTest::newRow("below the half rounds down") << "2.6749" << "$2.67";
        // The expected text comes from QLocale, so the test does not fix which negative form the
        // locale uses.
        QTest::newRow("a negative half rounds away from zero") << "-2.675" << QLocale().toCurrencyString(-2.68);
        QTest::newRow("half a cent") << "0.005" << "$0.01";
        // These are qint64's largest units, 19 significant digits, which a double cannot hold, so
        // every cent shown proves the rounding was done on the integer units.
        QTest::newRow("the largest amounts keep every digit") << "922337203685477.5807" << "$922,337,203,685,477.58";
    }
    void amountsAreShownWithTwoDecimalsRoundedHalfAwayFromZero()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(reformatted(text), shown);
    }

    void aGermanTotalReadsBackToTheSameAmount()
    {
        // The default locale is global, so it is set back before the checks: a failing check
        // returns early and would otherwise leave German in force for later tests.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString shown = reformatted(QStringLiteral("1234.5"));
        const qint64 units = amountOf(shown).units();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // German groups with '.' and marks the decimals with ','.
        QVERIFY2(shown.contains(QStringLiteral("1.234,50")), qPrintable(shown));
        QCOMPARE(units, qint64(12345000));
    }

    void theProjectTotalIsLabourPlusMaterials_data()
    {
        QTest::addColumn<QString>("labour");
        QTest::addColumn<QString>("materials");
        QTest::addColumn<QString>("total");
        QTest::newRow("both formatted") << "$136.50" << "$1,000.25" << "$1,136.75";
        QTest::newRow("stored plain labour, fresh materials") << "136.5" << "0.00" << "$136.50";
        QTest::newRow("an unreadable side counts as 0") << "???" << "$2.00" << "$2.00";
        QTest::newRow("cents add up exactly") << "$0.10" << "$0.20" << "$0.30";
        // Each side reads as the shown $2.68, so the total is $5.36 and not the $5.35 of 2.675
        // plus 2.675.
        QTest::newRow("the totals as shown, not their exact sums") << "$2.68" << "$2.68" << "$5.36";
        // 900 trillion plus 100 trillion dollars is past the largest amount, so projectTotal gives
        // no value.
        QTest::newRow("a sum beyond any amount is none") << "$900,000,000,000,000.00" << "$100,000,000,000,000.00"
                                                          << "";
    }
    void theProjectTotalIsLabourPlusMaterials()
    {
        QFETCH(QString, labour);
        QFETCH(QString, materials);
        QFETCH(QString, total);
        const auto sum = projectTotal(labour, materials);
        // An empty result is compared as an empty string, which is what the overflow row expects.
        QCOMPARE(sum ? sum->toCurrencyText() : QString(), total);
    }

    void sumsOverNoRowsShowAsZeroAndEmptyHours()
    {
        // An invalid QVariant is the sum over no rows: currency shows zero and hours show nothing.
        QCOMPARE(sumAsCurrency(QVariant()), QStringLiteral("$0.00"));
        QCOMPARE(sumAmount(QVariant()), Money());
        QCOMPARE(sumAsHours(QVariant()), QString());
        // 26750 units is 2.675, shown as $2.68 by the same half away from zero rule.
        QCOMPARE(sumAsCurrency(QVariant::fromValue(Money::fromUnits(26750))), QStringLiteral("$2.68"));
        QCOMPARE(sumAsHours(QVariant(5.5)), QStringLiteral("5.5"));
        // A real zero shows "0", unlike no value, which shows empty text.
        QCOMPARE(sumAsHours(QVariant(0.0)), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(tst_JobCardTotals)
#include "tst_jobcardtotals.moc"
