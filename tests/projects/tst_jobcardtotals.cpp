#include "projects/JobCardTotals.h"

#include "data/Value.h"

#include <QLocale>
#include <QTest>

using namespace ll::jobcard;

// The totals of the project card as text: shown in the locale's currency format, read back
// from that text when summed or stored.
class tst_JobCardTotals final : public QObject {
    Q_OBJECT

private slots:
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
    }
    void aTotalsTextIsReadBackAsItsAmount()
    {
        QFETCH(QString, text);
        QFETCH(qint64, units);
        QCOMPARE(amountOf(text), units);
    }

    void amountsAreShownInTheLocalesCurrencyFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << "0.00" << "$0.00";
        QTest::newRow("grouping and two decimals") << "1234.5" << "$1,234.50";
        QTest::newRow("already formatted stays") << "$136.50" << "$136.50";
        QTest::newRow("unreadable becomes zero") << "n/a" << "$0.00";
    }
    void amountsAreShownInTheLocalesCurrencyFormat()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(reformatted(text), shown);
    }

    void aGermanTotalReadsBackToTheSameAmount()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString shown = currencyText(12345000);
        QVERIFY2(shown.contains(QStringLiteral("1.234,50")), qPrintable(shown));
        QCOMPARE(amountOf(shown), qint64(12345000));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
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
    }
    void theProjectTotalIsLabourPlusMaterials()
    {
        QFETCH(QString, labour);
        QFETCH(QString, materials);
        QFETCH(QString, total);
        QCOMPARE(projectTotal(labour, materials), total);
    }

    void sumsOverNoRowsShowAsZeroAndEmptyHours()
    {
        QCOMPARE(sumAsCurrency(QVariant()), QStringLiteral("$0.00"));
        QCOMPARE(sumAsHours(QVariant()), QString());
        QCOMPARE(sumAsCurrency(QVariant::fromValue(ll::Money::fromUnits(1365000))), QStringLiteral("$136.50"));
        QCOMPARE(sumAsHours(QVariant(5.5)), QStringLiteral("5.5"));
        QCOMPARE(sumAsHours(QVariant(0.0)), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(tst_JobCardTotals)
#include "tst_jobcardtotals.moc"
