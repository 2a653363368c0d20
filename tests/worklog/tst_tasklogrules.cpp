/*
 * Checks the task log rules against a temporary database holding seven work entries. It covers
 * four things: filterQuery and sortedQuery write the chosen names as parameters and the date range
 * as month-first literals, results come back in date order, the name lists hold each name once,
 * and deleteEntry removes an entry with its materials or, when it fails, removes nothing. Each
 * test gets a fresh database from init and drops it in cleanup. init also sets the default locale
 * to US English, because the wide range dates depend on the default locale's order.
 */
#include "worklog/TaskLogRules.h"

#include "data/Database.h"
#include "data/RecordSource.h"
#include "data/Settings.h"
#include "support/data/Fixture.h"

#include <QTest>

#include <memory>

using ll::test::TempDatabase;
namespace tasklog = ll::tasklog;

namespace {

// The date condition the wide range must produce under the US locale that init sets; the text is
// compared character for character, so the double spaces matter.
const QString kWideRange = QStringLiteral("(S_Date)  BETWEEN  #1-1-1960# AND  #1-12-2099# ");

} // namespace

class tst_TaskLogRules final : public QObject {
    Q_OBJECT

private:
    // A new temporary database for each test, created in init and released in cleanup, so no test
    // sees another test's rows.
    std::unique_ptr<TempDatabase> m_db;

    // Adds one hour of work under job 1 and returns the largest Task_ID, which is the new row's id
    // as long as ids grow with each insert.
    qint64 addEntry(const QString &employee, const QString &client, const QString &project, const QString &task,
                    const QDate &date)
    {
        m_db->db().execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                           {1, project, client, employee, task, date, 1.0});
        return m_db->scalar(QStringLiteral("SELECT MAX (Task_ID) AS M FROM Job_Log"));
    }
    // Adds one material row for a Task_ID without checking Job_Log, so tests can make rows for ids
    // such as 0, -3 or 9999 that no entry has.
    void addUsed(qint64 taskId, const QString &code)
    {
        m_db->db().execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, Number) "
                                          "VALUES (?, ?, ?, ?)"),
                           {1, taskId, code, 1.0});
    }
    // The Task column of the rows a query finds, in order.
    QStringList found(const QString &text, const QVariantList &params = {}, const QString &column = "Task")
    {
        ll::RecordSource source(QStringLiteral("dtaJLog"));
        source.setDatabase(m_db->shared());
        source.setQuery(text, params);
        source.refresh();
        QStringList values;
        for (int r = 0; r < source.rowCount(); ++r)
            values << source.value(r, source.columnIndex(column)).toString();
        return values;
    }
    // Returns the single value of any one-value query, so it serves MIN as well as COUNT.
    qint64 count(const QString &jetSql) { return m_db->scalar(jetSql); }

private slots:
    void init()
    {
        // The locale test changes the default locale, and this sets it back so each test starts
        // month-first.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_db = std::make_unique<TempDatabase>();
        // Names are text copies: one project name may appear for two clients.
        addEntry("Ann", "Acme", "Kitchen", "t1", QDate(2024, 1, 10));
        // t2 goes in right after t1, so its Task_ID is one above t1's, which is the smallest; the
        // material and delete tests rely on both facts.
        addEntry("Ann", "Acme", "Garage", "t2", QDate(2024, 1, 11));
        addEntry("Ann", "Bolt's", "Kitchen", "t3", QDate(2024, 1, 12));
        addEntry("Bob", "Acme", "Kitchen", "t4", QDate(2024, 1, 13));
        addEntry("Bob", "Bolt's", "Shed", "t5", QDate(2024, 1, 14));
        // The apostrophes here and in Bolt's check that names travel as parameters and need no
        // quoting in the SQL text.
        addEntry("O'Brien", "Acme", "Kitchen", "t7", QDate(2024, 1, 15));
        // Matches almost every filter, but lies before the wide range.
        addEntry("Ann", "Acme", "Kitchen", "t0", QDate(1959, 12, 31));
    }

    void cleanup() { m_db.reset(); }

    void theFilterWritesEachChosenNameAsAParameterAndAlwaysTheDates_data()
    {
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("conditions");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QStringList>("tasks");

        // The exact "all" texts from the rules; a field holding one of them adds no condition to
        // the WHERE clause.
        const QString e = tasklog::kAllEmployees, p = tasklog::kAllProjects, c = tasklog::kAllClients;
        // With no name chosen, the WHERE clause still holds the date range, so t0, dated before
        // 1960, is left out and six tasks come back.
        QTest::newRow("all, all, all") << e << p << c << QString("WHERE ") + kWideRange << QVariantList()
                                       << QStringList({"t1", "t2", "t3", "t4", "t5", "t7"});
        // The conditions come in the order Employee, Client, Job whatever the order of the
        // filter's fields, and the parameters follow that order: Ann, Acme, Kitchen.
        QTest::newRow("employee, project, client")
            << "Ann" << "Kitchen" << "Acme" << "WHERE Employee = ? AND Client = ? AND Job = ? AND " + kWideRange
            << QVariantList({"Ann", "Acme", "Kitchen"}) << QStringList({"t1"});
        QTest::newRow("employee, project") << "Ann" << "Kitchen" << c << "WHERE Employee = ? AND Job = ? AND " + kWideRange
                                           << QVariantList({"Ann", "Kitchen"}) << QStringList({"t1", "t3"});
        QTest::newRow("employee, client") << "Ann" << p << "Acme" << "WHERE Employee = ? AND Client = ? AND " + kWideRange
                                          << QVariantList({"Ann", "Acme"}) << QStringList({"t1", "t2"});
        QTest::newRow("project") << e << "Kitchen" << c << "WHERE Job = ? AND " + kWideRange << QVariantList({"Kitchen"})
                                 << QStringList({"t1", "t3", "t4", "t7"});
        QTest::newRow("client") << e << p << "Bolt's" << "WHERE Client = ? AND " + kWideRange << QVariantList({"Bolt's"})
                                << QStringList({"t3", "t5"});
        QTest::newRow("employee") << "Bob" << p << c << "WHERE Employee = ? AND " + kWideRange << QVariantList({"Bob"})
                                  << QStringList({"t4", "t5"});
        // Kitchen at Acme matches t1, t4 and t7 across employees; t3 is Kitchen at Bolt's, the
        // same project name under another client.
        QTest::newRow("project, client") << e << "Kitchen" << "Acme" << "WHERE Client = ? AND Job = ? AND " + kWideRange
                                         << QVariantList({"Acme", "Kitchen"}) << QStringList({"t1", "t4", "t7"});
        QTest::newRow("a name with an apostrophe") << "O'Brien" << p << c << "WHERE Employee = ? AND " + kWideRange
                                                   << QVariantList({"O'Brien"}) << QStringList({"t7"});
        // Only the exact "all" text means all.
        QTest::newRow("an all text in other letters filters")
            << "<all employees>" << p << c << "WHERE Employee = ? AND " + kWideRange
            << QVariantList({"<all employees>"}) << QStringList();
    }

    void theFilterWritesEachChosenNameAsAParameterAndAlwaysTheDates()
    {
        QFETCH(QString, employee);
        QFETCH(QString, project);
        QFETCH(QString, client);
        QFETCH(QString, conditions);
        QFETCH(QVariantList, params);
        QFETCH(QStringList, tasks);

        tasklog::Filter filter;
        filter.employee = employee;
        filter.project = project;
        filter.client = client;
        filter.start = tasklog::wideStart();
        filter.end = tasklog::wideEnd();
        // The text and the parameters are compared first and then the query is run. A clause that
        // reads right but binds wrong still fails on the tasks found, which must come in S_Date
        // order.
        const tasklog::Query query = tasklog::filterQuery(filter);
        QCOMPARE(query.text, "SELECT * FROM Job_Log " + conditions + "ORDER BY S_Date ASC");
        QCOMPARE(query.params, params);
        QCOMPARE(found(query.text, query.params), tasks);

        // A header click keeps the conditions and orders by the column alone.
        const tasklog::Query sorted = tasklog::sortedQuery(filter, QStringLiteral("Employee"));
        // The sorted form keeps the same WHERE text and parameters but orders by the given column
        // alone, with no ASC.
        QCOMPARE(sorted.text, "SELECT * FROM Job_Log " + conditions + "ORDER BY Employee");
        QCOMPARE(sorted.params, params);
    }

    // The wide end date follows the locale's order: 2099-1-12 under the US, 2099-12-1 under the UK
    // and Germany. The query text always writes the month first, giving #1-12-2099# and
    // #12-1-2099#, while the start, 1960-1-1, is the same either way.
    void theWideRangeIsReadInTheLocalesOrderButWrittenMonthFirst_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("range");
        QTest::newRow("month first") << QLocale(QLocale::English, QLocale::UnitedStates) << QDate(2099, 1, 12)
                                     << "#1-1-1960# AND  #1-12-2099#";
        QTest::newRow("day first") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QDate(2099, 12, 1)
                                   << "#1-1-1960# AND  #12-1-2099#";
        QTest::newRow("day first with dots") << QLocale(QLocale::German, QLocale::Germany) << QDate(2099, 12, 1)
                                             << "#1-1-1960# AND  #12-1-2099#";
    }

    void theWideRangeIsReadInTheLocalesOrderButWrittenMonthFirst()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDate, end);
        QFETCH(QString, range);
        // Changes the default locale for the rest of this row; init restores it before the next
        // one.
        QLocale::setDefault(locale);
        QCOMPARE(tasklog::wideStart(), QDate(1960, 1, 1));
        QCOMPARE(tasklog::wideEnd(), end);
        tasklog::Filter filter;
        filter.start = tasklog::wideStart();
        filter.end = tasklog::wideEnd();
        // On failure the whole query text is printed, so the literal that was actually written can
        // be seen.
        QVERIFY2(tasklog::filterQuery(filter).text.contains(range), qPrintable(tasklog::filterQuery(filter).text));
        // The opening dates do not follow the locale: both are the same in every row.
        QCOMPARE(tasklog::openingStart(), QDate(1960, 1, 1));
        QCOMPARE(tasklog::openingEnd(), QDate(2099, 1, 1));
    }

    void theDatesOfARangeAreIncludedAndThoseOutsideAreNot()
    {
        tasklog::Filter filter;
        // Both ends are inclusive: 11 to 13 January finds t2, t3 and t4, while t1 on the 10th and
        // t5 on the 14th stay out. Only dates are set, yet the rows found span both employees and
        // both clients, so the default names filter nothing.
        filter.start = QDate(2024, 1, 11);
        filter.end = QDate(2024, 1, 13);
        const tasklog::Query query = tasklog::filterQuery(filter);
        QVERIFY(query.text.contains("#1-11-2024# AND  #1-13-2024#"));
        QCOMPARE(found(query.text, query.params), QStringList({"t2", "t3", "t4"}));
    }

    void theFilterListsHoldEachNameOnceInOrder()
    {
        // Each distinct name appears once, in sorted order: Kitchen, added first and five times
        // over, comes back once and after Garage.
        QCOMPARE(found(tasklog::projectNamesQuery(), {}, "Job"), QStringList({"Garage", "Kitchen", "Shed"}));
        QCOMPARE(found(tasklog::employeeNamesQuery(), {}, "Employee"), QStringList({"Ann", "Bob", "O'Brien"}));
        QCOMPARE(found(tasklog::clientNamesQuery(), {}, "Client"), QStringList({"Acme", "Bolt's"}));
    }

    void withNoEntryTheMaterialsListIsEmptyEvenWithPendingRows()
    {
        // MIN(Task_ID) is t1's entry. The rows under 0 and -3 are materials with no entry yet;
        // neither shows up for t1, and asking for entry 0 finds nothing, including the row filed
        // under 0.
        const qint64 entry = count("SELECT MIN (Task_ID) AS M FROM Job_Log");
        addUsed(entry, "E-1");
        addUsed(0, "PENDING-0");
        addUsed(-3, "PENDING-WINDOW");
        QCOMPARE(found(tasklog::materialsQuery(entry), {}, "MaterialCode"), QStringList({"E-1"}));
        QCOMPARE(found(tasklog::materialsQuery(0), {}, "MaterialCode"), QStringList());
    }

    void deletingAnEntryTakesItsMaterialsAndNothingElse()
    {
        // second is t2's id. Deleting t1 must leave the six other entries and only C among the
        // materials.
        const qint64 first = count("SELECT MIN (Task_ID) AS M FROM Job_Log");
        const qint64 second = first + 1;
        addUsed(first, "A");
        addUsed(first, "B");
        addUsed(second, "C");
        tasklog::deleteEntry(m_db->db(), first);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Log WHERE Task_ID = %1").arg(first)), 0);
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log"), 6);
        QCOMPARE(found("SELECT * FROM Job_Log_Mat", {}, "MaterialCode"), QStringList({"C"}));
    }

    void aDeleteThatCannotFinishDeletesNothing()
    {
        const qint64 entry = count("SELECT MIN (Task_ID) AS M FROM Job_Log");
        addUsed(entry, "A");
        // Materials of an entry that is no longer there: the entry's delete finds nothing,
        // so the materials deleted before it come back.
        addUsed(9999, "ORPHAN");
        // No entry 9999 exists, so deleteEntry throws Conflict; the count after the catch shows
        // that the ORPHAN row it took first was restored.
        try {
            tasklog::deleteEntry(m_db->db(), 9999);
            QFAIL("an entry that is not there was deleted");
        } catch (const ll::DbError &e) {
            QCOMPARE(e.code(), ll::DbError::Code::Conflict);
        }
        QCOMPARE(count("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = 9999"), 1);

        // Another user holds the file for writing: the delete gives up and nothing goes.
        ll::OpenOptions impatient;
        // A short busy timeout makes this connection give up after 200 ms rather than wait for the
        // other connection's lock to clear.
        impatient.busyTimeoutMs = 200;
        auto mine = ll::Database::open(m_db->path(), ll::settings::databasePassword(), nullptr, nullptr, impatient);
        QVERIFY(mine);
        auto other = m_db->openAnother();
        {
            // hold keeps a transaction open on the other connection until the closing brace, so
            // the delete meets a busy file; the counts below run after the brace.
            ll::Transaction hold(*other);
            try {
                tasklog::deleteEntry(*mine, entry);
                QFAIL("the delete ran past another user's write lock");
            } catch (const ll::DbError &e) {
                QCOMPARE(e.code(), ll::DbError::Code::Busy);
            }
        }
        // Both the entry and its material remain, so the Busy failure left nothing half-deleted.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Log WHERE Task_ID = %1").arg(entry)), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) AS N FROM Job_Log_Mat WHERE Task_ID = %1").arg(entry)), 1);
    }
};

// Runs the tests without a widget application; the moc include below is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_TaskLogRules)
#include "tst_tasklogrules.moc"
