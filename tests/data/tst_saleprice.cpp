#include "data/SalePrice.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace ll;

class SalePriceTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void theSalePriceAddsTheRoundedPercentageToThePurchasePrice_data()
    {
        QTest::addColumn<QString>("purchase");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("sale");
        QTest::addColumn<QString>("shown");

        QTest::newRow("10 and 15") << "10" << "15" << 11.5 << "$11.50";
        QTest::newRow("half rounds down to even") << "100" << "12.5" << 112.0 << "$112.00";
        QTest::newRow("half rounds up to even") << "100" << "13.5" << 114.0 << "$114.00";
        QTest::newRow("negative half to even") << "100" << "-12.5" << 88.0 << "$88.00";
        QTest::newRow("below a half") << "100" << "1.4" << 101.0 << "$101.00";
        QTest::newRow("above a half") << "100" << "1.6" << 102.0 << "$102.00";
        QTest::newRow("no mark-up") << "19.99" << "0" << 19.99 << "$19.99";
        QTest::newRow("letters in the price") << "abc" << "15" << 0.0 << "$0.00";
        QTest::newRow("letters in the percentage") << "10" << "ten" << 10.0 << "$10.00";
        QTest::newRow("both empty") << "" << "" << 0.0 << "$0.00";
        QTest::newRow("empty percentage") << "40" << "" << 40.0 << "$40.00";
        QTest::newRow("largest 16-bit percentage") << "1" << "32767" << 328.67 << "$328.67";
        QTest::newRow("percentage beyond 16 bits") << "1" << "32768" << 1.0 << "$1.00";
        QTest::newRow("rounding past 16 bits") << "1" << "32767.5" << 1.0 << "$1.00";
        QTest::newRow("smallest 16-bit percentage") << "100" << "-32768" << -32668.0 << "($32,668.00)";
        QTest::newRow("grouped price") << "1,000" << "10" << 1100.0 << "$1,100.00";
        QTest::newRow("price in currency form") << "$20.00" << "10" << 22.0 << "$22.00";
        QTest::newRow("percent sign") << "20" << "10%" << 20.0 << "$20.00";
    }
    void theSalePriceAddsTheRoundedPercentageToThePurchasePrice()
    {
        QFETCH(QString, purchase);
        QFETCH(QString, percent);
        QFETCH(double, sale);
        QFETCH(QString, shown);
        QCOMPARE(salePrice(purchase, percent), sale);
        const auto text = salePriceText(purchase, percent);
        QVERIFY(text.has_value());
        QCOMPARE(*text, shown);
    }

    // An imported price list computes sale prices from exact amounts; each must be the price
    // the materials window would store for the same purchase price and mark-up.
    void theExactSaleAmountIsWhatTheWindowStores_data()
    {
        QTest::addColumn<QString>("purchase");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("sale");

        QTest::newRow("10 and 15") << "10" << 15.0 << "11.5";
        QTest::newRow("half a cent rounds away from zero") << "1.005" << 0.0 << "1.01";
        QTest::newRow("below half a cent") << "1.0049" << 0.0 << "1";
        QTest::newRow("percentage rounds half to even") << "100" << 12.5 << "112";
        QTest::newRow("fourth decimal of a product") << "0.3333" << 33.0 << "0.44";
        QTest::newRow("negative price") << "-2.675" << 0.0 << "-2.68";
        QTest::newRow("percentage beyond 16 bits adds nothing") << "7.77" << 40000.0 << "7.77";
        QTest::newRow("large exact price") << "123456789012.34" << 10.0 << "135802467913.57";
    }
    void theExactSaleAmountIsWhatTheWindowStores()
    {
        QFETCH(QString, purchase);
        QFETCH(double, percent);
        QFETCH(QString, sale);
        const auto exact = saleAmount(*Money::parse(purchase), percent);
        QVERIFY(exact.has_value());
        QCOMPARE(exact->toPlainText(), sale);
        if (std::fabs(Money::parse(purchase)->toDouble()) < 1e9) {
            const auto shown = salePriceText(purchase, QString::number(percent));
            QCOMPARE(Money::parse(*shown), exact);
        }
    }

    void aSaleAmountBeyondTheRangeIsNone()
    {
        QVERIFY(!saleAmount(Money::fromUnits(std::numeric_limits<qint64>::max() / 2), 150.0).has_value());
    }
};

QTEST_GUILESS_MAIN(SalePriceTest)
#include "tst_saleprice.moc"
