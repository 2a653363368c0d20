/*
 * Tests, with Qt Test, the rules in ll::jobcard that do not involve widgets: the canSave,
 * canAddTask and canAddMaterial checks, the taskRow, materialRow and projectColumns builders that
 * turn entered texts into column maps, and fitsTheCard. Money is compared through its integer
 * units, four decimals per currency unit (10.70 is 107000), so rounding and range can be checked
 * exactly. Input that cannot be stored must raise a DbError that reports itself as a data-type
 * error, which refusedAsDataType detects. Each _data function feeds the slot of the same name, and
 * initTestCase fixes the locale before any slot runs.
 */
#include "projects/JobCardRules.h"

#include "data/Value.h"

#include <QLocale>
#include <QTest>

#include <functional>
#include <limits>

using ll::DbError;
using ll::Money;
using namespace ll::jobcard;

namespace {

// Returns true only when build throws a DbError whose isDataType() holds; a normal return, or a
// DbError of another kind, gives false, and other exception types pass through to the test
// framework.
bool refusedAsDataType(const std::function<void()> &build)
{
    try {
        build();
    } catch (const DbError &e) {
        return e.isDataType();
    }
    return false;
}

// Reads a column value as Money and returns its integer units, so expected amounts can be compared
// without floating point.
qint64 unitsOf(const QVariant &value)
{
    return value.value<Money>().units();
}

// Dereferences the parse result without checking it, so it is only given literals that parse.
Money amount(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// The largest Money there is: qint64's maximum in units, that is 922337203685477.5807.
const Money kLargest = Money::fromUnits(std::numeric_limits<qint64>::max());

} // namespace

// The project card's rules that are not about widgets: when its buttons may be used, and
// the rows it writes from what was entered.
class tst_JobCardRules final : public QObject {
    Q_OBJECT

private slots:
    // Fixes the default locale so texts like "$1,234.50" and decimal points are read under one
    // locale whatever the machine's settings are.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // --- Enabling rules ---------------------------------------------------------------

    void aButtonIsUsableOnlyWhenEveryTextItNeedsIsThere_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("usable");
        // Each rule's texts in the order its can* function takes them; every one starts non-empty,
        // so the all-there row is usable.
        const QList<std::pair<QString, QStringList>> rules = {
            {QStringLiteral("save"), {"P-1", "Kitchen", "Acme", "Ann", "3"}},
            {QStringLiteral("task"), {"Ann", "3", "45.5", "1", "Frame"}},
            {QStringLiteral("material"), {"Paint", "2"}},
        };
        // For each rule this adds one usable row, one unusable row per text with only that text
        // cleared, and one row of single spaces.
        for (const auto &[rule, texts] : rules) {
            QTest::addRow("%s, all there", qPrintable(rule)) << rule << texts << true;
            for (int i = 0; i < texts.size(); ++i) {
                QStringList missing = texts;
                // One-based names, so for "save" the rows run from "save, text 1 empty" to "save,
                // text 5 empty".
                missing[i].clear();
                QTest::addRow("%s, text %d empty", qPrintable(rule), i + 1) << rule << missing << false;
            }
            QStringList blanks = texts;
            // A single space is not empty, so the rule must accept it: presence is tested on the
            // raw text, not on trimmed text.
            blanks.fill(QStringLiteral(" "));
            QTest::addRow("%s, blanks count as text", qPrintable(rule)) << rule << blanks << true;
        }
    }
    void aButtonIsUsableOnlyWhenEveryTextItNeedsIsThere()
    {
        QFETCH(QString, rule);
        QFETCH(QStringList, texts);
        QFETCH(bool, usable);
        bool result = !usable;
        // The rule column picks the function; anything other than "save" or "task" is taken as
        // "material".
        if (rule == QLatin1String("save"))
            result = canSave(texts[0], texts[1], texts[2], texts[3], texts[4]);
        else if (rule == QLatin1String("task"))
            result = canAddTask(texts[0], texts[1], texts[2], texts[3], texts[4]);
        else
            result = canAddMaterial(texts[0], texts[1]);
        QCOMPARE(result, usable);
    }

    // --- Task rows --------------------------------------------------------------------

    void aTasksSubtotalIsRateTimesHoursConvertedOnce_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<qint64>("units");
        // 0.25 x 10.70 is 2.675; its binary approximation lies just below.
        QTest::newRow("an exact half of a cent") << "10.70" << "0.25" << qint64(26750);
        QTest::newRow("whole hours") << "45.5" << "3" << qint64(1365000);
        QTest::newRow("a rate in currency text") << "$1,234.50" << "2" << qint64(24690000);
        // 0.1 times 3 in doubles is 0.30000000000000004; the expected 3000 units shows the tail is
        // dropped.
        QTest::newRow("a product with a binary tail") << "0.1" << "3" << qint64(3000);
        // 33.33 × 0.333 = 11.09889, rounded at the fourth decimal to 11.0989, which is 110989
        // units.
        QTest::newRow("the fourth decimal rounds") << "33.33" << "0.333" << qint64(110989);
        // Empty hours count as zero rather than being refused.
        QTest::newRow("no hours") << "45.5" << "" << qint64(0);
        // 1e9 × 900000 = 9e14, which is 9e18 units, just under qint64's maximum of about 9.22e18.
        QTest::newRow("a product within the range") << "1000000000" << "900000" << qint64(9000000000000000000);
    }
    void aTasksSubtotalIsRateTimesHoursConvertedOnce()
    {
        QFETCH(QString, rate);
        QFETCH(QString, hours);
        QFETCH(qint64, units);
        // The task fields in order: step, task, employee, rate, hours, date, then client and
        // project left empty.
        const QVariantMap row = taskRow({QStringLiteral("1"), QStringLiteral("Frame"), QStringLiteral("Ann"), rate,
                                         hours, QDate(2024, 5, 17), {}, {}});
        QCOMPARE(unitsOf(row.value(QStringLiteral("Sub_Total"))), units);
    }

    void aTaskRowCopiesWhatWasEnteredInItsColumnsKinds()
    {
        const QVariantMap row = taskRow({QStringLiteral("2.5"), QStringLiteral("Frame"), QStringLiteral("Ann"),
                                         QStringLiteral("10.70"), QStringLiteral("0.25"), QDate(2024, 5, 17),
                                         QStringLiteral("Acme"), QString()});
        // The step text "2.5" is stored as a number, not as text.
        QCOMPARE(row.value(QStringLiteral("Step")).toDouble(), 2.5);
        QCOMPARE(row.value(QStringLiteral("Task")).toString(), QStringLiteral("Frame"));
        QCOMPARE(row.value(QStringLiteral("Employee")).toString(), QStringLiteral("Ann"));
        // The rate column holds Money, not a double: 10.70 becomes 107000 units.
        QCOMPARE(unitsOf(row.value(QStringLiteral("Hour_Rate"))), qint64(107000));
        QCOMPARE(row.value(QStringLiteral("Hours")).toDouble(), 0.25);
        QCOMPARE(row.value(QStringLiteral("Task_Date")).toDate(), QDate(2024, 5, 17));
        QCOMPARE(row.value(QStringLiteral("Client")).toString(), QStringLiteral("Acme"));
        QVERIFY(row.value(QStringLiteral("Project")).toString().isEmpty()); // not yet named
        QVERIFY(!row.contains(QStringLiteral("Job_ID")));       // the card gives its own number
        QVERIFY(!row.contains(QStringLiteral("Task_Completed")));
    }

    void aTaskWhoseValuesCannotBeStoredIsRefused_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("hours");
        QTest::newRow("letters in the hours") << "1" << "45.5" << "three";
        QTest::newRow("letters in the rate") << "1" << "lots" << "3";
        QTest::newRow("letters in the step") << "one" << "45.5" << "3";
        // 1e9 × 1e6 = 1e15, which is 1e19 units and beyond qint64, so the subtotal cannot be
        // stored.
        QTest::newRow("a product of 10^15") << "1" << "1000000000" << "1000000";
        // The negative product is -1e19 units, below qint64's minimum of about -9.22e18.
        QTest::newRow("a negative product beyond the range") << "1" << "-1000000000" << "1000000";
        // The rate alone, 1e16, would be 1e20 units, so it fails before any multiplying.
        QTest::newRow("a rate beyond the range") << "1" << "1e16" << "1";
    }
    void aTaskWhoseValuesCannotBeStoredIsRefused()
    {
        QFETCH(QString, step);
        QFETCH(QString, rate);
        QFETCH(QString, hours);
        QVERIFY(refusedAsDataType([&] {
            taskRow({step, QStringLiteral("Frame"), QStringLiteral("Ann"), rate, hours, QDate(2024, 5, 17), {}, {}});
        }));
    }

    // --- Material rows ----------------------------------------------------------------

    void aMaterialIsPricedAtItsSalePrice_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<qint64>("priceUnits");
        QTest::addColumn<qint64>("subCostUnits");
        // 5 × 0.5350 = 2.675, which must come out as 26750 units with no rounding loss.
        QTest::newRow("five at an exact half of a cent") << "5" << qint64(5350) << qint64(26750);
        QTest::newRow("three at twelve") << "3" << qint64(120000) << qint64(360000);
        // A fractional number of items is allowed: 0.5 × 12 = 6, which is 60000 units.
        QTest::newRow("a part of one") << "0.5" << qint64(120000) << qint64(60000);
    }
    void aMaterialIsPricedAtItsSalePrice()
    {
        QFETCH(QString, number);
        QFETCH(qint64, priceUnits);
        QFETCH(qint64, subCostUnits);
        const QVariantMap row =
            materialRow({QStringLiteral("Screws"), number, QStringLiteral("S-5"), QStringLiteral("Fix Co"),
                         QStringLiteral("Shelf 1"), QVariant::fromValue(Money::fromUnits(priceUnits))});
        QCOMPARE(unitsOf(row.value(QStringLiteral("SubCost"))), subCostUnits);
        // UnitCost is the sale price itself, unchanged; SubCost is the number times that price.
        QCOMPARE(unitsOf(row.value(QStringLiteral("UnitCost"))), priceUnits);
        QCOMPARE(row.value(QStringLiteral("MaterialCode")).toString(), QStringLiteral("S-5"));
        QCOMPARE(row.value(QStringLiteral("MaterialDesc")).toString(), QStringLiteral("Screws"));
        QCOMPARE(row.value(QStringLiteral("Supplier")).toString(), QStringLiteral("Fix Co"));
        QCOMPARE(row.value(QStringLiteral("Location")).toString(), QStringLiteral("Shelf 1"));
    }

    void aMaterialWithoutASalePriceCostsNothing()
    {
        const QVariantMap row = materialRow({QStringLiteral("Screws"), QStringLiteral("5"), QStringLiteral("S-5"),
                                             {}, {}, QVariant()});
        QCOMPARE(unitsOf(row.value(QStringLiteral("SubCost"))), qint64(0));
        QVERIFY(row.value(QStringLiteral("UnitCost")).isNull());
    }

    void aMaterialWhoseValuesCannotBeStoredIsRefused()
    {
        // A price of 1e9 makes 1,000,000 items total 1e15, which is 1e19 units and beyond the
        // range.
        const QVariant price = QVariant::fromValue(amount("1000000000"));
        // "two" is unreadable as a number, so it is refused instead of being read as zero.
        QVERIFY(refusedAsDataType([&] { materialRow({QStringLiteral("Screws"), QStringLiteral("two"), {}, {}, {}, price}); }));
        QVERIFY(refusedAsDataType([&] { materialRow({QStringLiteral("Screws"), QStringLiteral("1000000"), {}, {}, {}, price}); }));
    }

    // --- The project row --------------------------------------------------------------

    void theProjectsTotalsAreStoredAsTheirTextsReadBack_data()
    {
        QTest::addColumn<QString>("labour");
        QTest::addColumn<QString>("materials");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<qint64>("labourUnits");
        QTest::addColumn<qint64>("materialsUnits");
        QTest::addColumn<qint64>("quoteUnits");
        // Totals are read from their displayed currency texts: "$2.68" becomes 26800 units.
        QTest::newRow("as shown, two decimals") << "$2.68" << "$2.68" << "$5.36" << qint64(26800) << qint64(26800)
                                                << qint64(53600);
        // Plain numbers without a currency sign, as stored on an edited card, are read the same
        // way.
        QTest::newRow("stored plain numbers of an edited card") << "136.5" << "24" << "160.5" << qint64(1365000)
                                                                << qint64(240000) << qint64(1605000);
        // Unlike the task and material builders, unreadable or empty total texts quietly become
        // zero here instead of being refused.
        QTest::newRow("unreadable text is 0") << "abc" << "0.00" << "" << qint64(0) << qint64(0) << qint64(0);
    }
    void theProjectsTotalsAreStoredAsTheirTextsReadBack()
    {
        QFETCH(QString, labour);
        QFETCH(QString, materials);
        QFETCH(QString, quote);
        QFETCH(qint64, labourUnits);
        QFETCH(qint64, materialsUnits);
        QFETCH(qint64, quoteUnits);
        const QVariantMap columns = projectColumns({QStringLiteral("P-1"), QStringLiteral("Kitchen"),
                                                   QStringLiteral("Ann"), QStringLiteral("Acme"), QDate(2024, 6, 3),
                                                   QDate(2024, 7, 12), QStringLiteral("5.5"), labour, materials,
                                                   quote});
        QCOMPARE(unitsOf(columns.value(QStringLiteral("Hours_Cost"))), labourUnits);
        QCOMPARE(unitsOf(columns.value(QStringLiteral("Materials_Total"))), materialsUnits);
        QCOMPARE(unitsOf(columns.value(QStringLiteral("Quoted_Amount"))), quoteUnits);
    }

    void theProjectRowCarriesTheHeader()
    {
        const QVariantMap columns = projectColumns({QStringLiteral("P-1"), QStringLiteral("Kitchen"),
                                                   QStringLiteral("Ann"), QStringLiteral("Acme"), QDate(2024, 6, 3),
                                                   QDate(2024, 7, 12), QStringLiteral("5.5"), {}, {}, {}});
        QCOMPARE(columns.value(QStringLiteral("Job_Code")).toString(), QStringLiteral("P-1"));
        QCOMPARE(columns.value(QStringLiteral("Job_Desc")).toString(), QStringLiteral("Kitchen"));
        QCOMPARE(columns.value(QStringLiteral("Job_Lead")).toString(), QStringLiteral("Ann"));
        QCOMPARE(columns.value(QStringLiteral("Client")).toString(), QStringLiteral("Acme"));
        QCOMPARE(columns.value(QStringLiteral("Start_Date")).toDate(), QDate(2024, 6, 3));
        QCOMPARE(columns.value(QStringLiteral("Exp_Finish_Date")).toDate(), QDate(2024, 7, 12));
        QCOMPARE(columns.value(QStringLiteral("Quoted_Hours")).toDouble(), 5.5);
        // Job_Num and Job_Complete depend on the mode; the card sets them.
        QVERIFY(!columns.contains(QStringLiteral("Job_Num")));
        QVERIFY(!columns.contains(QStringLiteral("Job_Complete")));
    }

    void totalsWhoseSumIsBeyondAnyAmountAreRefused()
    {
        QVERIFY(refusedAsDataType([] {
            // Labour 9e14 plus materials 1e14 make 1e15, which is 1e19 units; each text is in
            // range alone, but their sum is not.
            projectColumns({QStringLiteral("P-1"), {}, {}, {}, {}, {}, QStringLiteral("1"),
                            QStringLiteral("$900,000,000,000,000.00"), QStringLiteral("$100,000,000,000,000.00"),
                            QString()});
        }));
    }

    // --- Room on the card -------------------------------------------------------------

    void aRowJoinsTheCardOnlyWhileItsTotalsStayAmounts_data()
    {
        QTest::addColumn<Money>("own");
        QTest::addColumn<Money>("other");
        QTest::addColumn<Money>("amount");
        QTest::addColumn<bool>("fits");
        // An empty card holds zero on both sides, so any small amount fits.
        QTest::newRow("an empty card") << Money() << Money() << amount("2.675") << true;
        // 900000000000000 + 22337203685477 + 0.5807 is exactly kLargest, so reaching the largest
        // amount still fits.
        QTest::newRow("up to the largest amount") << amount("900000000000000") << amount("22337203685477")
                                                  << amount("0.5807") << true;
        // Adding one unit to a total already at kLargest would overflow.
        QTest::newRow("its own total would leave the range") << kLargest << Money() << amount("0.0001") << false;
        // Own total plus amount is 922337203685477, which is still in range, but adding the other
        // 900000 passes kLargest, so the project total is checked as well.
        QTest::newRow("the project total would leave the range") << amount("900000000000000") << amount("900000")
                                                                 << amount("22337203685477") << false;
    }
    void aRowJoinsTheCardOnlyWhileItsTotalsStayAmounts()
    {
        QFETCH(Money, own);
        QFETCH(Money, other);
        QFETCH(Money, amount);
        QFETCH(bool, fits);
        // Argument order is own total, other total, then the new row's amount.
        QCOMPARE(fitsTheCard(own, other, amount), fits);
    }
};

// Runs the tests under a core application with no GUI; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_JobCardRules)
#include "tst_jobcardrules.moc"
