/*
 * Checks the progress window's statistics from ll::progress under a United States English default
 * locale. wholeHours turns any hours value into a 16-bit whole number, rounding halves to even and
 * giving 0 for no value, unreadable text or anything out of range. compute takes quoted and
 * completed hours and amounts and returns Figures with shown text and an over flag. Each
 * difference is completed minus quoted, built from the amounts as shown. A difference that does
 * not fit in an amount is left empty.
 */
#include "projects/JobProgress.h"

#include <QLocale>
#include <QTest>

#include <limits>
#include <optional>

using ll::Money;
using namespace ll::progress;

// Registers std::optional<Money> so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(std::optional<ll::Money>)

namespace {

// Builds the optional amounts for the data rows from a dollar figure.
std::optional<Money> dollars(double amount)
{
    return Money::fromDouble(amount);
}

// An amount that was never entered.
const std::optional<Money> kEmpty;

} // namespace

// The statistics block of the progress window: quoted, completed and difference figures.
class tst_JobProgress final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The range is -32768 to 32767. 32767.5 rounds to the even 32768, which is out of range and
    // gives 0, while -32768.5 rounds to the even -32768, which fits. Text is read in the locale's
    // form, so "1,234.5" is 1234.5 and rounds to the even 1234.
    void hoursCountAsSixteenBitWholeNumbersWithHalvesGoingToTheEvenNeighbour_data()
    {
        QTest::addColumn<QVariant>("hours");
        QTest::addColumn<int>("whole");
        QTest::newRow("12.5 goes down to 12") << QVariant(12.5) << 12;
        QTest::newRow("13.5 goes up to 14") << QVariant(13.5) << 14;
        QTest::newRow("0.5 is 0") << QVariant(0.5) << 0;
        QTest::newRow("below a half goes down") << QVariant(7.49) << 7;
        QTest::newRow("above a half goes up") << QVariant(7.51) << 8;
        QTest::newRow("negative half to even") << QVariant(-2.5) << -2;
        QTest::newRow("negative odd half") << QVariant(-3.5) << -4;
        QTest::newRow("the largest") << QVariant(32767.0) << 32767;
        QTest::newRow("the smallest") << QVariant(-32768.0) << -32768;
        QTest::newRow("rounding past the largest") << QVariant(32767.5) << 0;
        QTest::newRow("rounding onto the smallest") << QVariant(-32768.5) << -32768;
        QTest::newRow("beyond 16 bits") << QVariant(40000.0) << 0;
        QTest::newRow("far below") << QVariant(-1e20) << 0;
        QTest::newRow("no value") << QVariant() << 0;
        QTest::newRow("text as shown") << QVariant(QStringLiteral("13.5")) << 14;
        QTest::newRow("text in the locale's form") << QVariant(QStringLiteral("1,234.5")) << 1234;
        QTest::newRow("exponent text beyond range") << QVariant(QStringLiteral("1e+20")) << 0;
        QTest::newRow("unreadable text") << QVariant(QStringLiteral("twelve")) << 0;
        QTest::newRow("empty text") << QVariant(QString()) << 0;
    }
    void hoursCountAsSixteenBitWholeNumbersWithHalvesGoingToTheEvenNeighbour()
    {
        QFETCH(QVariant, hours);
        QFETCH(int, whole);
        QCOMPARE(wholeHours(hours), whole);
    }

    void theStatisticsCompareTheQuoteWithTheWorkLogged_data()
    {
        QTest::addColumn<QVariant>("quotedHours");
        QTest::addColumn<QVariant>("completedHours");
        QTest::addColumn<std::optional<Money>>("quotedLabour");
        QTest::addColumn<std::optional<Money>>("quotedMaterials");
        QTest::addColumn<std::optional<Money>>("quotedTotal");
        QTest::addColumn<std::optional<Money>>("completedLabour");
        QTest::addColumn<std::optional<Money>>("completedMaterials");
        // Shown: hours difference, labour, materials and total differences, completed total;
        // and which of the four differences are red.
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("labour");
        QTest::addColumn<QString>("materials");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("completedTotal");
        QTest::addColumn<QString>("red");

        // Negative currency comes from QLocale, so the locale picks its own negative form.
        const QString minus200 = QLocale().toCurrencyString(-200.0);
        const QString minus100 = QLocale().toCurrencyString(-100.0);

        // Quoted 12.5 counts as 12 and completed 13.5 counts as 14, so the difference is 2 and
        // red. Equal labour gives $0.00, which is not red.
        QTest::newRow("half hours round to even: 12 quoted, 14 done")
            << QVariant(12.5) << QVariant(13.5) << dollars(100) << dollars(0) << dollars(100) << dollars(100)
            << dollars(0) << "2" << "$0.00" << "$0.00" << "$0.00" << "$100.00" << "H";
        QTest::newRow("labour on the quote is not over")
            << QVariant(10.0) << QVariant(10.0) << dollars(1000) << dollars(0) << dollars(1000) << dollars(1000)
            << dollars(0) << "0" << "$0.00" << "$0.00" << "$0.00" << "$1,000.00" << "";
        // Labour 800 − 1000 = −200, materials 300 − 200 = +100 (red), and total 1100 − (1000 +
        // 200) = −100.
        QTest::newRow("labour under, materials over")
            << QVariant(20.0) << QVariant(16.0) << dollars(1000) << dollars(200) << dollars(1200) << dollars(800)
            << dollars(300) << "-4" << minus200 << "$100.00" << minus100 << "$1,100.00" << "M";
        // The same figures with a quoted total of 5000 still give −100, so the quoted side of the
        // total difference is quoted labour plus quoted materials.
        QTest::newRow("a quoted total apart from labour and materials changes nothing")
            << QVariant(20.0) << QVariant(16.0) << dollars(1000) << dollars(200) << dollars(5000) << dollars(800)
            << dollars(300) << "-4" << minus200 << "$100.00" << minus100 << "$1,100.00" << "M";
        // 10.01 − 10 = 0.01, 20.5 − 20 = 0.50 and 30.51 − 30 = 0.51, and hours 3 − 1 = 2, so all
        // four are red.
        QTest::newRow("everything over")
            << QVariant(1.0) << QVariant(3.0) << dollars(10) << dollars(20) << dollars(30) << dollars(10.01)
            << dollars(20.5) << "2" << "$0.01" << "$0.50" << "$0.51" << "$30.51" << "HLMT";
        // Quoted 40000 counts as 0, so 10 completed hours show a difference of 10, which is red.
        QTest::newRow("hours beyond 16 bits count as 0")
            << QVariant(40000.0) << QVariant(10.0) << kEmpty << kEmpty << kEmpty << kEmpty << kEmpty << "10" << "$0.00"
            << "$0.00" << "$0.00" << "$0.00" << "H";
        // Missing completed amounts count as zero, so the differences are negative and none is
        // red.
        QTest::newRow("nothing logged: zeros and negative differences")
            << QVariant(8.0) << QVariant() << dollars(400) << dollars(100) << dollars(500) << kEmpty << kEmpty << "-8"
            << QLocale().toCurrencyString(-400.0) << minus100 << QLocale().toCurrencyString(-500.0) << "$0.00" << "";
        QTest::newRow("an empty project shows zeros in green")
            << QVariant() << QVariant() << kEmpty << kEmpty << kEmpty << kEmpty << kEmpty << "0" << "$0.00" << "$0.00"
            << "$0.00" << "$0.00" << "";
        // Totals and differences add the amounts as they are shown: labour and materials of
        // 10.005 each show $10.01 and make $20.02 (not the $20.01 of the exact sum); labour
        // quoted at 10.004 shows $10.00 and is passed by a cent.
        QTest::newRow("figures add up as they are shown")
            << QVariant() << QVariant() << std::optional(Money::fromUnits(100040)) << std::optional(Money::fromUnits(100050))
            << kEmpty << std::optional(Money::fromUnits(100050)) << std::optional(Money::fromUnits(100050))
            << "0" << "$0.01" << "$0.00" << "$0.01" << "$20.02" << "LT";
    }
    void theStatisticsCompareTheQuoteWithTheWorkLogged()
    {
        QFETCH(QVariant, quotedHours);
        QFETCH(QVariant, completedHours);
        QFETCH(std::optional<Money>, quotedLabour);
        QFETCH(std::optional<Money>, quotedMaterials);
        QFETCH(std::optional<Money>, quotedTotal);
        QFETCH(std::optional<Money>, completedLabour);
        QFETCH(std::optional<Money>, completedMaterials);
        QFETCH(QString, hours);
        QFETCH(QString, labour);
        QFETCH(QString, materials);
        QFETCH(QString, total);
        QFETCH(QString, completedTotal);
        QFETCH(QString, red);

        // compute takes the seven inputs in this order; the calls below with fewer values leave
        // the rest empty.
        const Statistics s = compute(
            {quotedHours, completedHours, quotedLabour, quotedMaterials, quotedTotal, completedLabour, completedMaterials});
        QCOMPARE(s.hoursDifference.text, hours);
        QCOMPARE(s.labourDifference.text, labour);
        QCOMPARE(s.materialsDifference.text, materials);
        QCOMPARE(s.totalDifference.text, total);
        QCOMPARE(s.completedTotal.text, completedTotal);
        // The over flags become letters H, L, M and T in a fixed order, so one string column can
        // state which are red.
        QString over;
        if (s.hoursDifference.over)
            over += 'H';
        if (s.labourDifference.over)
            over += 'L';
        if (s.materialsDifference.over)
            over += 'M';
        if (s.totalDifference.over)
            over += 'T';
        QCOMPARE(over, red);
    }

    void emptyInputsShowZeroAndStoredHoursShowAsStored()
    {
        // With every input empty, each money figure shows $0.00 and both hours show "0".
        const Statistics empty = compute({});
        for (const Figure *f : {&empty.quotedLabour, &empty.quotedMaterials, &empty.quotedTotal, &empty.completedLabour,
                                &empty.completedMaterials, &empty.completedTotal, &empty.totalDifference})
            QCOMPARE(f->text, QStringLiteral("$0.00"));
        QCOMPARE(empty.quotedHours.text, QStringLiteral("0"));
        QCOMPARE(empty.completedHours.text, QStringLiteral("0"));

        // Ten log entries of 0.1 hours sum to a double just under 1; it is shown as 1.
        double tenth = 0;
        for (int i = 0; i < 10; ++i)
            tenth += 0.1;
        const Statistics logged = compute({QVariant(12.5), QVariant(tenth), dollars(1234.5)});
        // 12.5 keeps its half: shown hours are not rounded to whole numbers as wholeHours rounds
        // them.
        QCOMPARE(logged.quotedHours.text, QStringLiteral("12.5"));
        QCOMPARE(logged.completedHours.text, QStringLiteral("1"));
        QCOMPARE(logged.quotedLabour.text, QStringLiteral("$1,234.50"));
    }

    void aFigureBeyondTheRangeOfAnAmountIsLeftEmptyRatherThanWrapped()
    {
        // The largest and smallest amounts in units, so sums and differences overflow.
        const Money most = Money::fromUnits(std::numeric_limits<qint64>::max());
        const Money least = Money::fromUnits(std::numeric_limits<qint64>::min());
        // Completed labour and materials are both the maximum, so their total overflows. Labour
        // difference max − min overflows, and so does the total difference. Materials difference
        // max − 0 fits, so it is shown and red.
        const Statistics s = compute({QVariant(), QVariant(), least, kEmpty, kEmpty, most, most});
        QCOMPARE(s.completedTotal.text, QString());
        QCOMPARE(s.labourDifference.text, QString());
        // A figure left empty is never marked over.
        QCOMPARE(s.labourDifference.over, false);
        QCOMPARE(s.totalDifference.text, QString());
        QVERIFY(!s.materialsDifference.text.isEmpty()); // the others are still shown
        QVERIFY(s.materialsDifference.over);
    }
};

QTEST_GUILESS_MAIN(tst_JobProgress)
#include "tst_jobprogress.moc"
