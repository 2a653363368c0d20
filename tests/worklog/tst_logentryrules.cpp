/*
 * Tests the log entry window's rules that do not involve widgets: when controls are usable, the
 * SQL text of its queries, the column maps built for a Job_Log row and a materials-used row, and
 * the budget level and budget line. The helpers in the anonymous namespace build one fixed entry
 * for project 8 and two kinds of material source row, so each test changes only the inputs it
 * checks. Most slots come in QTest `_data`/fetch pairs. Several slots change the default locale,
 * and `cleanup` resets it to US English after each one so no test inherits another's locale. One
 * slot runs the materials query against a temporary database, so it checks how the query behaves
 * when run and not only its text.
 */
#include "worklog/LogEntryRules.h"

#include "data/RecordModel.h"
#include "data/Value.h"
#include "support/data/Fixture.h"

#include <QLocale>
#include <QTest>

#include <functional>

using ll::DbError;
using ll::Money;
using namespace ll::logentry;

// These declarations let `QTest::addColumn` and `QFETCH` carry the two enums as table columns.
Q_DECLARE_METATYPE(ll::logentry::MaterialSource)
Q_DECLARE_METATYPE(ll::logentry::BudgetLevel)

namespace {

// Runs `build` and returns true only if it throws a `DbError` that reports a data-type failure. A
// normal return gives false. Any other exception is not caught, so it leaves the slot and fails
// the test.
bool refusedAsDataType(const std::function<void()> &build)
{
    try {
        build();
    } catch (const DbError &e) {
        return e.isDataType();
    }
    return false;
}

// Reads the integer units of a `Money` stored in a variant. The expected values in this file use
// 10,000 units per currency unit, so 100.00 is 1000000.
qint64 unitsOf(const QVariant &value)
{
    return value.value<Money>().units();
}

Money amount(const char *text)
{
    // Parses with the C locale so that "10.70" reads the same whatever default locale a slot has
    // set. The result is dereferenced without a check, so callers pass only valid amounts.
    return *Money::parse(QString::fromLatin1(text), QLocale::c());
}

// Everything except hours and rate is fixed. The date, 7 March 2005, is the date the row tests
// expect back in `S_Date` and `Job_Completed`.
EntryInput entry(const QString &hours, const char *rate)
{
    EntryInput input;
    input.project = 8;
    input.projectName = QStringLiteral("Kitchen");
    input.client = QStringLiteral("Acme");
    input.employee = QStringLiteral("Ann");
    input.rate = amount(rate);
    input.task = QStringLiteral("Frame");
    input.date = QDate(2005, 3, 7);
    input.hours = hours;
    input.note = QStringLiteral("done early");
    return input;
}

// An assigned-materials row, keyed by the columns `MaterialCode` and `UnitCost`. Its code P-2
// differs from the master row's P-2M, so the tests can tell which source was read.
QVariantMap assignedRow(const char *price)
{
    return {{QStringLiteral("MaterialCode"), QStringLiteral("P-2")},
            {QStringLiteral("MaterialDesc"), QStringLiteral("Paint")},
            {QStringLiteral("UnitCost"), QVariant::fromValue(amount(price))},
            {QStringLiteral("Supplier"), QStringLiteral("Colour Inc")}};
}

// A master-list row whose purchase price is fixed at 1, so a test that expects the sale price
// would fail if the purchase price were used.
QVariantMap masterRow(const char *price)
{
    return {{QStringLiteral("Code"), QStringLiteral("P-2M")},
            {QStringLiteral("Material"), QStringLiteral("Paint")},
            {QStringLiteral("Unit_Purchase_Price"), QVariant::fromValue(amount("1"))},
            {QStringLiteral("Unit_Sale_Price"), QVariant::fromValue(amount(price))}};
}

} // namespace

// The log entry window's rules that are not about widgets.
class tst_LogEntryRules final : public QObject {
    Q_OBJECT

private slots:
    // Sets the locale once before any slot runs. `cleanup` below sets it again after every slot,
    // because some slots change it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // --- Enabling rules ---------------------------------------------------------------

    void aControlIsUsableOnlyWhenEveryTextItNeedsIsThere_data()
    {
        // Each rule gets one row with every text present, one row per text with only that text
        // cleared, and one row with every text empty. For example, "add entry" with four texts
        // yields 1 + 4 + 1 = 6 rows.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("usable");
        const QList<std::pair<QString, QStringList>> rules = {
            {QStringLiteral("add entry"), {"Kitchen", "Ann", "Frame", "2.5"}},
            {QStringLiteral("task box"), {"Kitchen", "Ann"}},
            {QStringLiteral("add material"), {"Paint", "3"}},
        };
        for (const auto &[rule, texts] : rules) {
            QTest::addRow("%s, all there", qPrintable(rule)) << rule << texts << true;
            for (int i = 0; i < texts.size(); ++i) {
                QStringList missing = texts;
                missing[i].clear();
                QTest::addRow("%s, text %d empty", qPrintable(rule), i + 1) << rule << missing << false;
            }
            // `QStringList(n)` makes n empty strings, so every required text is missing.
            QTest::addRow("%s, nothing there", qPrintable(rule)) << rule << QStringList(texts.size()) << false;
        }
    }
    void aControlIsUsableOnlyWhenEveryTextItNeedsIsThere()
    {
        QFETCH(QString, rule);
        QFETCH(QStringList, texts);
        QFETCH(bool, usable);
        // Starts as the opposite of the expected answer, so a rule name that matched no branch
        // could not pass by accident.
        bool result = !usable;
        if (rule == QLatin1String("add entry"))
            result = canAddEntry(texts[0], texts[1], texts[2], texts[3]);
        else if (rule == QLatin1String("task box"))
            result = canChooseTask(texts[0], texts[1]);
        else
            result = canAddMaterial(texts[0], texts[1]);
        QCOMPARE(result, usable);
    }

    void aListedMaterialCanBeRemovedWhenItsRowNamesOne()
    {
        QVERIFY(canRemoveMaterial(QStringLiteral("Paint")));
        QVERIFY(!canRemoveMaterial(QString()));
        // A null variant counts as a row that names no material, just as an empty string does.
        QVERIFY(!canRemoveMaterial(QVariant()));
    }

    // --- Queries ----------------------------------------------------------------------

    void theMaterialsListNamesItsDateMonthFirstInEveryLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<qint64>("ownPending");
        QTest::addColumn<QString>("query");
        // The date sits between `#` signs as month-day-year with no zero padding, e.g. 3-7-2005,
        // and the expected text is the same under every locale in the list.
        const QString start = QStringLiteral("SELECT * FROM Job_Log_Mat WHERE DateUsed = #");
        for (const char *locale : {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP"}) {
            // A negative `ownPending` adds an OR clause so the window's own unsaved rows, marked
            // with that task id, appear beside the saved rows (those with `Task_ID > 0`).
            QTest::addRow("%s, 7 March 2005", locale)
                << QString::fromLatin1(locale) << QDate(2005, 3, 7) << qint64(-3)
                << start + "3-7-2005# AND Job_ID = 8 AND (Task_ID > 0 OR Task_ID = -3) ORDER BY ID DESC";
            QTest::addRow("%s, 31 December 2099", locale)
                << QString::fromLatin1(locale) << QDate(2099, 12, 31) << qint64(-12)
                << start + "12-31-2099# AND Job_ID = 8 AND (Task_ID > 0 OR Task_ID = -12) ORDER BY ID DESC";
        }
        // With `ownPending` set to 0, the OR clause is left out and only saved rows match.
        QTest::newRow("nothing pending yet: saved rows only")
            << "en_GB" << QDate(2005, 3, 7) << qint64(0)
            << start + "3-7-2005# AND Job_ID = 8 AND Task_ID > 0 ORDER BY ID DESC";
    }
    void theMaterialsListNamesItsDateMonthFirstInEveryLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QDate, date);
        QFETCH(qint64, ownPending);
        QFETCH(QString, query);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(materialsUsedQuery(date, 8, ownPending), query);
    }

    void theMaterialsListShowsSavedRowsAndOnlyItsOwnPendingOnes()
    {
        // Run by the engine, not only compared as text: the dialect must read the date and the
        // condition as meant.
        ll::test::TempDatabase db(false);
        // `DateUsed` is written as ISO text here, while the query reads it back through its
        // `#m-d-yyyy#` literal. Only the engine can show that the two refer to the same day.
        const auto add = [&db](qint64 project, qint64 task, const QString &date, const QString &code) {
            db.db().execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, DateUsed) "
                                           "VALUES (?, ?, ?, ?)"),
                            {project, task, code, date});
        };
        // Of these seven rows, only task ids 5 and 6 and this window's -3 on 7 March in project 8
        // should match. The rows with -4, 0, 3 July and project 9 must each be left out.
        add(8, 5, QStringLiteral("2005-03-07"), QStringLiteral("saved"));
        add(8, -3, QStringLiteral("2005-03-07"), QStringLiteral("own"));
        add(8, -4, QStringLiteral("2005-03-07"), QStringLiteral("another window's"));
        add(8, 0, QStringLiteral("2005-03-07"), QStringLiteral("unmarked"));
        add(8, -3, QStringLiteral("2005-07-03"), QStringLiteral("other day"));
        add(9, -3, QStringLiteral("2005-03-07"), QStringLiteral("other project"));
        add(8, 6, QStringLiteral("2005-03-07"), QStringLiteral("saved later"));
        const ll::ResultSet rows = db.db().query(materialsUsedQuery(QDate(2005, 3, 7), 8, -3));
        QStringList codes;
        for (int r = 0; r < rows.rows.size(); ++r)
            codes << rows.value(r, QStringLiteral("MaterialCode")).toString();
        // The order is ID descending, so the last row inserted comes first: "saved later", then
        // "own", then "saved".
        QCOMPARE(codes, QStringList({"saved later", "own", "saved"}));
    }

    void theTaskListIsTheProjectsOpenTasksInStepOrder()
    {
        QCOMPARE(openTasksQuery(8),
                 QStringLiteral("SELECT * FROM Job_Task WHERE Job_ID = 8 AND Task_Completed = 0 ORDER BY Step ASC"));
        // The expected text contains two spaces after `*`, and it must match exactly.
        QCOMPARE(openProjectsQuery(), QStringLiteral("SELECT *  FROM Job WHERE Job_Complete = 0 ORDER BY Job_Desc"));
        QCOMPARE(assignedMaterialsQuery(8), QStringLiteral("SELECT * FROM Job_Materials WHERE Job_ID = 8"));
    }

    // --- The Job_Log row --------------------------------------------------------------

    void theCostIsHoursTimesRateConvertedOnce_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<double>("storedHours");
        QTest::addColumn<qint64>("costUnits");
        QTest::addColumn<QString>("shown");
        // 2.5 h × 40 = 100, stored as 1000000 units and shown as $100.00.
        QTest::newRow("2.5 h at 40") << "en_US" << "2.5" << "40" << 2.5 << qint64(1000000) << "$100.00";
        // 0.25 x 10.70 is 2.67499999... in floating point: one rounding at the fourth decimal
        // gives 2.675, which shows as 2.68.
        QTest::newRow("0.25 h at 10.70") << "en_US" << "0.25" << "10.70" << 0.25 << qint64(26750) << "$2.68";
        // "2,5" is read in the German locale. The expected display is built with `QLocale` so the
        // test does not hard-code German currency formatting.
        QTest::newRow("hours in the user's locale") << "de_DE" << "2,5" << "40" << 2.5 << qint64(1000000)
                                                    << QLocale(QLocale::German, QLocale::Germany).toCurrencyString(100.0);
        QTest::newRow("no rate") << "en_US" << "3" << "0" << 3.0 << qint64(0) << "$0.00";
        // 1.5 × 33.3333 = 49.99995, which rounds at the fourth decimal to 50.0000, i.e. 500000
        // units, shown as $50.00.
        QTest::newRow("a fourth decimal kept") << "en_US" << "1.5" << "33.3333" << 1.5 << qint64(500000) << "$50.00";
    }
    void theCostIsHoursTimesRateConvertedOnce()
    {
        QFETCH(QString, locale);
        QFETCH(QString, hours);
        QFETCH(QString, rate);
        QFETCH(double, storedHours);
        QFETCH(qint64, costUnits);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(locale));
        const QVariantMap row = entryRow(entry(hours, qPrintable(rate)));
        QCOMPARE(row.value(QStringLiteral("Hours")).toDouble(), storedHours);
        QCOMPARE(unitsOf(row.value(QStringLiteral("Est_JobCost"))), costUnits);
        QCOMPARE(ll::formatValue(row.value(QStringLiteral("Est_JobCost")), ll::Kind::Currency, ll::Format::Currency),
                 shown);
    }

    void anEntryNamesItsProjectClientEmployeeAndTaskByText()
    {
        const QVariantMap row = entryRow(entry(QStringLiteral("2"), "40"));
        QCOMPARE(row.value(QStringLiteral("Job_ID")).toLongLong(), qint64(8));
        QCOMPARE(row.value(QStringLiteral("Job")).toString(), QStringLiteral("Kitchen"));
        QCOMPARE(row.value(QStringLiteral("Client")).toString(), QStringLiteral("Acme"));
        QCOMPARE(row.value(QStringLiteral("Employee")).toString(), QStringLiteral("Ann"));
        QCOMPARE(row.value(QStringLiteral("Task")).toString(), QStringLiteral("Frame"));
        QCOMPARE(row.value(QStringLiteral("S_Date")).toDate(), QDate(2005, 3, 7));
        QCOMPARE(row.value(QStringLiteral("Notes")).toString(), QStringLiteral("done early"));
        // The map must not set `Task_ID`.
        QVERIFY(!row.contains(QStringLiteral("Task_ID"))); // the entry's own key is the database's
    }

    void onlyATickedEntryCompletesItsProject_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::newRow("ticked") << true;
        QTest::newRow("unticked") << false;
    }
    void onlyATickedEntryCompletesItsProject()
    {
        QFETCH(bool, ticked);
        EntryInput input = entry(QStringLiteral("2"), "40");
        input.completesProject = ticked;
        const QVariantMap row = entryRow(input);
        // Unticked, the columns are not written at all: the row keeps empty and no.
        QCOMPARE(row.contains(QStringLiteral("Job_Completed")), ticked);
        QCOMPARE(row.contains(QStringLiteral("Job_Complete")), ticked);
        if (ticked) {
            QCOMPARE(row.value(QStringLiteral("Job_Completed")).toDate(), QDate(2005, 3, 7));
            // A ticked entry is expected to store -1 as its completion flag, not 1.
            QCOMPARE(row.value(QStringLiteral("Job_Complete")).toLongLong(), qint64(-1));
        }
    }

    void hoursThatAreNoUsableNumberAreRefusedAsDataType_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::newRow("letters") << "abc";
        QTest::newRow("number then letters") << "2h";
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << " ";
        // "1e300" parses as a number, but the cost 1e300 × 40 cannot be held as an amount. "inf"
        // parses but is not finite, and both must be refused.
        QTest::newRow("cost beyond any amount") << "1e300";
        QTest::newRow("not finite") << "inf";
    }
    void hoursThatAreNoUsableNumberAreRefusedAsDataType()
    {
        QFETCH(QString, hours);
        QVERIFY(refusedAsDataType([&] { entryRow(entry(hours, "40")); }));
    }

    // --- The materials-used row -------------------------------------------------------

    void aMaterialUsedIsPricedFromItsSourceRow_data()
    {
        QTest::addColumn<MaterialSource>("source");
        QTest::addColumn<QVariantMap>("sourceRow");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("unitUnits");
        QTest::addColumn<qint64>("subUnits");
        // 3 × 12.50 = 37.50, i.e. 375000 units. The purchase price of 1 in the master row is
        // ignored.
        QTest::newRow("master: 3 at the sale price 12.50")
            << MaterialSource::Master << masterRow("12.50") << "3" << "P-2M" << qint64(125000) << qint64(375000);
        // An assigned row is priced from its own `UnitCost`: 3 × 11.25 = 33.75, i.e. 337500.
        QTest::newRow("assigned: the card's price, not the list's")
            << MaterialSource::Assigned << assignedRow("11.25") << "3" << "P-2" << qint64(112500) << qint64(337500);
        // 0.25 × 10.70 = 2.675, i.e. 26750 units, so a fraction of a unit keeps the fourth
        // decimal.
        QTest::newRow("a fraction of a unit") << MaterialSource::Master << masterRow("10.70") << "0.25" << "P-2M"
                                              << qint64(107000) << qint64(26750);
        QVariantMap unpriced = masterRow("0");
        // A null sale price is expected to price the material at 0, giving a subtotal of 0 for 4
        // units.
        unpriced.insert(QStringLiteral("Unit_Sale_Price"), QVariant());
        QTest::newRow("no price counts as 0") << MaterialSource::Master << unpriced << "4" << "P-2M" << qint64(0)
                                              << qint64(0);
    }
    void aMaterialUsedIsPricedFromItsSourceRow()
    {
        QFETCH(MaterialSource, source);
        QFETCH(QVariantMap, sourceRow);
        QFETCH(QString, number);
        QFETCH(QString, code);
        QFETCH(qint64, unitUnits);
        QFETCH(qint64, subUnits);
        MaterialInput input;
        input.source = source;
        input.sourceRow = sourceRow;
        input.number = number;
        input.dateUsed = QDate(2005, 3, 7);
        input.project = 8;
        // Whatever task id is given must come back unchanged in `Task_ID`, here the negative value
        // -3.
        input.taskId = -3;
        const QVariantMap row = materialRow(input);
        QCOMPARE(row.value(QStringLiteral("MaterialCode")).toString(), code);
        QCOMPARE(row.value(QStringLiteral("MaterialDesc")).toString(), QStringLiteral("Paint"));
        QCOMPARE(unitsOf(row.value(QStringLiteral("UnitCost"))), unitUnits);
        QCOMPARE(unitsOf(row.value(QStringLiteral("SubCost"))), subUnits);
        QCOMPARE(row.value(QStringLiteral("Number")).toDouble(), number.toDouble());
        QCOMPARE(row.value(QStringLiteral("DateUsed")).toDate(), QDate(2005, 3, 7));
        QCOMPARE(row.value(QStringLiteral("Job_ID")).toLongLong(), qint64(8));
        QCOMPARE(row.value(QStringLiteral("Task_ID")).toLongLong(), qint64(-3));
    }

    void aNumberUsedThatIsNoUsableNumberIsRefusedAsDataType_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("letters") << "three";
        QTest::newRow("empty") << "";
        QTest::newRow("cost beyond any amount") << "1e300";
        // "1e400" is beyond the range of a double, while "1e300" fits a double but is too large as
        // an amount once multiplied by 12.50.
        QTest::newRow("beyond a double") << "1e400";
    }
    void aNumberUsedThatIsNoUsableNumberIsRefusedAsDataType()
    {
        QFETCH(QString, number);
        MaterialInput input;
        input.source = MaterialSource::Master;
        input.sourceRow = masterRow("12.50");
        input.number = number;
        input.dateUsed = QDate(2005, 3, 7);
        input.project = 8;
        QVERIFY(refusedAsDataType([&] { materialRow(input); }));
    }

    void theBudgetLevelTurnsPastEightyAndPastOneHundredPercent_data()
    {
        QTest::addColumn<double>("quotedHours");
        QTest::addColumn<double>("loggedHours");
        QTest::addColumn<double>("quotedLabour");
        QTest::addColumn<double>("loggedLabour");
        QTest::addColumn<BudgetLevel>("level");

        // With nothing quoted and nothing logged the level is Normal, whereas 0.5 h logged against
        // a zero quote is Over.
        QTest::newRow("nothing quoted, nothing logged") << 0.0 << 0.0 << 0.0 << 0.0 << BudgetLevel::Normal;
        // 48 of 60 is exactly 80 % and stays Normal, so Near needs strictly more than 80 %.
        // Likewise, exactly 100 % is still Near and only more than that is Over.
        QTest::newRow("hours at exactly 80 %") << 60.0 << 48.0 << 0.0 << 0.0 << BudgetLevel::Normal;
        QTest::newRow("hours just past 80 %") << 60.0 << 48.01 << 0.0 << 0.0 << BudgetLevel::Near;
        QTest::newRow("hours at exactly 100 %") << 60.0 << 60.0 << 0.0 << 0.0 << BudgetLevel::Near;
        QTest::newRow("hours just past 100 %") << 60.0 << 60.01 << 0.0 << 0.0 << BudgetLevel::Over;
        // Labour is judged on its own scale: 2160 of 2700 is 80 %, and one cent more turns it Near
        // even with no hours quoted.
        QTest::newRow("labour at exactly 80 %") << 0.0 << 0.0 << 2700.0 << 2160.0 << BudgetLevel::Normal;
        QTest::newRow("labour a cent past 80 %") << 0.0 << 0.0 << 2700.0 << 2160.01 << BudgetLevel::Near;
        QTest::newRow("labour at exactly 100 %") << 100.0 << 10.0 << 2700.0 << 2700.0 << BudgetLevel::Near;
        QTest::newRow("labour a cent over, hours low") << 100.0 << 10.0 << 2700.0 << 2700.01 << BudgetLevel::Over;
        // Hours and labour are judged separately and the worse level wins: 12 of 10 hours gives
        // Over even though labour is at about 4 %.
        QTest::newRow("hours over, labour low") << 10.0 << 12.0 << 2700.0 << 100.0 << BudgetLevel::Over;
        QTest::newRow("logged against no quote") << 0.0 << 0.5 << 0.0 << 0.0 << BudgetLevel::Over;
        // 0.1 + 0.2 is a hair above 0.3 as a double; the line shows 0.3 of 0.3.
        QTest::newRow("sum of tenths equal to the quote") << 0.3 << 0.1 + 0.2 << 0.0 << 0.0 << BudgetLevel::Near;
    }

    void theBudgetLevelTurnsPastEightyAndPastOneHundredPercent()
    {
        QFETCH(double, quotedHours);
        QFETCH(double, loggedHours);
        QFETCH(double, quotedLabour);
        QFETCH(double, loggedLabour);
        QFETCH(BudgetLevel, level);
        // The `Money::fromDouble` results are dereferenced unchecked, so every labour value in the
        // table must convert. The levels are compared as ints.
        const Budget budget{quotedHours, loggedHours, *Money::fromDouble(quotedLabour), *Money::fromDouble(loggedLabour)};
        QCOMPARE(int(ll::logentry::budgetLevel(budget)), int(level));
    }

    void theBudgetLineShowsHoursAsStoredAndAmountsInCurrency()
    {
        // Logged hours are 0.1 + 0.2, which is 0.30000000000000004 as a double, yet the line shows
        // 0.3. An amount of 2.675 shows as $2.68. The locale is passed in, so the default locale
        // does not affect the text.
        const Budget budget{7.5, 0.1 + 0.2, amount("2700"), amount("2.675")};
        QCOMPARE(budgetText(budget, QLocale(QLocale::English, QLocale::UnitedStates)),
                 QStringLiteral("Logged 0.3 of 7.5 h, $2.68 of $2,700.00"));
    }
};

// `QTEST_MAIN` creates the application object and runs the slots. The moc include is needed
// because the `Q_OBJECT` class is declared in this .cpp file.
QTEST_MAIN(tst_LogEntryRules)
#include "tst_logentryrules.moc"
