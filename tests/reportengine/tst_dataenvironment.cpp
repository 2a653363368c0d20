/*
 * Tests the numbered report data sources against one fixture database built once in initTestCase.
 * It holds three projects, their tasks and estimated materials, seven log entries stored out of
 * date order, and used materials of which some point at no stored entry. Each test takes a source
 * from DataEnvironment::get, runs a named command with parameters and walks the RowSet tree
 * through its child sets, checking group summaries, column values and totals. init points the
 * settings at the fixture and sets the C locale, and cleanup releases sources 1 to 11 so nothing
 * carries into the next test.
 */
#include "reportengine/DataEnvironment.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "data/Value.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QLocale>
#include <QtTest>

using namespace ll;

namespace {

// The log entries of the fixture, by the day they were done.
struct Entry {
    // Project id written to Job_ID; the Job column gets the text "Project" followed by this
    // number.
    qint64 job;
    const char *client;
    const char *employee;
    const char *task;
    QDate date;
    double hours;
    // Amount in currency, turned into Money units before it is written to Est_JobCost.
    double cost;
};

// Turns a currency amount into Money's whole units, the form the money columns are written in
// here.
qint64 units(double amount)
{
    return Money::fromDouble(amount)->units();
}

qint64 lastId(Database &db, const QString &table, const QString &key)
{
    // Takes the largest key as the key of the row just inserted, which holds only while each
    // insert gets a key above all earlier ones.
    return db.query(QStringLiteral("SELECT MAX(%1) AS Newest FROM %2").arg(key, table)).rows.first().first().toLongLong();
}

void addJob(Database &db, const QString &desc, const QString &client, bool complete)
{
    // The code is the first three letters in upper case, so "Office fit-out" gets OFF; the lead is
    // always Ann.
    db.execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Client, Job_Lead, Job_Complete) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {desc.left(3).toUpper(), desc, client, QStringLiteral("Ann"), complete});
    const qint64 id = lastId(db, QStringLiteral("Job"), QStringLiteral("Job_ID"));
    // Job_Num is set to the new Job_ID after the insert, because the id is known only then.
    db.execute(QStringLiteral("UPDATE Job SET Job_Num = ? WHERE Job_ID = ?"), {id, id});
}

void addTask(Database &db, qint64 job, double step, const QString &task, const QString &employee,
             QDate date, bool completed)
{
    db.execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hour_Rate, Hours, "
                              "Sub_Total, Task_Date, Task_Completed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {job, step, task, employee, units(40), 2.0, units(80), date, completed});
}

void addEstimatedMaterial(Database &db, qint64 job, const QString &desc)
{
    db.execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc, Number, "
                              "UnitCost, SubCost) VALUES (?, ?, ?, ?, ?, ?)"),
               {job, desc.left(2).toUpper(), desc, 1.0, units(5), units(5)});
}

qint64 addEntry(Database &db, const Entry &e)
{
    // Notes gets a null QString. The new Task_ID is returned so that used materials can be put
    // under this entry.
    db.execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                              "Est_JobCost, Notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {e.job, QStringLiteral("Project %1").arg(e.job), QString::fromUtf8(e.client),
                QString::fromUtf8(e.employee), QString::fromUtf8(e.task), e.date, e.hours, units(e.cost),
                QString()});
    return lastId(db, QStringLiteral("Job_Log"), QStringLiteral("Task_ID"));
}

void addUsedMaterial(Database &db, qint64 job, qint64 entry, const QString &code, const QString &desc,
                     double number, double unitCost, double subCost)
{
    db.execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, "
                              "UnitCost, SubCost, DateUsed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {job, entry, code, desc, number, units(unitCost), units(subCost), QDate(2004, 3, 5)});
}

// Reads one named column of every row as text, in the set's own order, so a wrong order fails the
// comparison.
QStringList column(const RowSet &set, const QString &name)
{
    QStringList values;
    for (int row = 0; row < set.rows.size(); ++row)
        values << set.value(row, name).toString();
    return values;
}

// The child set `name` of row `row` of `set`.
const RowSet *child(const RowSet &set, int row, const QString &name)
{
    // groupSummary treats a null answer as a missing set.
    return set.rows.child(row, name);
}

// "Ann:2,Bob:2": each group's value and how many log entries it holds.
QString groupSummary(const RowSet &groups)
{
    QStringList parts;
    for (int g = 0; g < groups.rows.size(); ++g) {
        const RowSet *log = child(groups, g, QStringLiteral("Job_Log"));
        // A missing Job_Log child shows as -1, so it cannot pass for an empty group of 0.
        parts << QStringLiteral("%1:%2").arg(groups.rows.value(g, 0).toString()).arg(log ? log->rows.size() : -1);
    }
    return parts.join(QLatin1Char(','));
}

void releaseAll()
{
    // Sources are numbered 1 to 11. Releasing each one after a test lets the next get start from
    // the designed command texts, which commandsStartWithTheirDesignedTexts relies on after
    // earlier tests changed them.
    for (int number = 1; number <= 11; ++number)
        DataEnvironment::release(number);
}

} // namespace

class TestDataEnvironment final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void employeeReportHasOneGroupPerEmployeeWithBothBoundsIncluded();
    void logReportsGroupTheEntriesTheirParametersSelect_data();
    void logReportsGroupTheEntriesTheirParametersSelect();
    void dateBoundsInTheLocaleShortFormReadDayFirstWhereTheLocaleDoes();
    void aFourDigitYearBeforeNineteenThirtyIsTakenAsWritten();
    void progressOfProjectHoldsEntriesTheirMaterialsAndTheTotalsOfTheirLines();
    void materialsOfNoStoredEntryAreNoPartOfTheProgress();
    void progressOfProjectWithoutEntriesHasEmptySetsAndNoTotals();
    void projectCardsCarryTheirOwnMaterialsOrTasks();
    void projectCommandsReturnNoRowForAMissingProject_data();
    void projectCommandsReturnNoRowForAMissingProject();
    void unreadableOrMiscountedParametersFailWithAClearError_data();
    void unreadableOrMiscountedParametersFailWithAClearError();
    void projectListReadsAllProjectsAsSoonAsItIsCreated();
    void projectListTableCommandFiltersByItsCondition_data();
    void projectListTableCommandFiltersByItsCondition();
    void incompleteTasksCommandRunsItsTextWithBoundValues();
    void parametersStayWithTheCommandUntilItsTextChanges();
    void commandsStartWithTheirDesignedTexts_data();
    void commandsStartWithTheirDesignedTexts();
    void changedShapeTextIsRefusedUntilRestored();
    void closingOrFailingARunLeavesTheResultClosed();
    void aDataSourceReadsTheDatabaseInForceWhenItRuns();
    void unreachableDatabaseFailsWithADbErrorAndNothingIsKept_data();
    void unreachableDatabaseFailsWithADbErrorAndNothingIsKept();
    void unknownSourcesAndCommandsFailWithADbError();

private:
    // Owns the fixture database for the whole run; the unreachable-database test also builds its
    // paths inside this fixture's folder.
    std::unique_ptr<test::TempDatabase> m_fixture;
    QString m_path;
    QString m_password;
    // Task_ID of Ann's entry of 1 January 1970, the first by date in project 1 and the one holding
    // two used materials.
    qint64 m_firstEntryOf1970 = 0;
};

void TestDataEnvironment::initTestCase()
{
    m_password = settings::databasePassword();
    m_fixture = std::make_unique<test::TempDatabase>(false);
    m_path = m_fixture->path();
    Database *db = &m_fixture->db();
    m_fixture->addClient(QStringLiteral("AC"), QStringLiteral("Acme"));
    m_fixture->addEmployee(QStringLiteral("Ann"), 40);

    // These projects are expected to get ids 1, 2 and 3 in order of insertion, as the notes and
    // the later tasks and entries assume.
    addJob(*db, QStringLiteral("Office fit-out"), QStringLiteral("Acme"), false); // 1
    addJob(*db, QStringLiteral("Warehouse"), QStringLiteral("Birch Ltd"), true);  // 2
    addJob(*db, QStringLiteral("Empty project"), QStringLiteral("Acme"), false);  // 3

    addTask(*db, 1, 1, QStringLiteral("Wiring"), QStringLiteral("Ann"), QDate(2004, 3, 5), false);
    addTask(*db, 1, 2, QStringLiteral("Painting"), QStringLiteral("Bob"), QDate(2004, 3, 1), true);
    addTask(*db, 2, 1, QStringLiteral("Racking"), QStringLiteral("Ann"), QDate(2004, 2, 1), false);

    addEstimatedMaterial(*db, 1, QStringLiteral("Cable"));
    addEstimatedMaterial(*db, 1, QStringLiteral("Conduit"));
    addEstimatedMaterial(*db, 2, QStringLiteral("Shelving"));

    // Stored out of date order, so that the order of the sets comes from the commands.
    addEntry(*db, {1, "Acme", "Ann", "Wiring", QDate(2060, 1, 1), 4, 0.30});
    // Project 1's four entries are dated 2060, 1970, 1985 and 1990, and this one comes first by
    // date. Its cost of 100.10 and the others' 0.30, 50.20 and 20.00 add up to the 170.6 of the
    // progress totals.
    const qint64 ann1970 = addEntry(*db, {1, "Acme", "Ann", "Wiring", QDate(1970, 1, 1), 2.5, 100.10});
    const qint64 bob1985 = addEntry(*db, {1, "Acme", "Bob", "Painting", QDate(1985, 6, 15), 1.25, 50.20});
    // ACME in capitals groups with Acme in the client report.
    addEntry(*db, {1, "ACME", "Bob", "Painting", QDate(1990, 1, 1), 0.5, 20.00});
    // Cy's only entry falls one day after the 2060 upper bound and Ann's next entry one day before
    // 1970, so the tests show the bounds are inclusive and no wider.
    addEntry(*db, {2, "Birch Ltd", "Cy", "Racking", QDate(2060, 1, 2), 3, 60});
    addEntry(*db, {2, "Birch Ltd", "Ann", "Racking", QDate(1969, 12, 31), 2, 40});
    // Acme Holdings begins with Acme, so a client pattern of Acme with no % must not take it.
    const qint64 dee2000 = addEntry(*db, {2, "Acme Holdings", "Dee", "Racking", QDate(2000, 1, 1), 1, 20});
    m_firstEntryOf1970 = ann1970;

    addUsedMaterial(*db, 1, ann1970, QStringLiteral("M1"), QStringLiteral("Cable"), 2, 0.05, 0.10);
    addUsedMaterial(*db, 1, ann1970, QStringLiteral("M2"), QStringLiteral("Conduit"), 1, 0.20, 0.20);
    // Ten screws at 1.0125 make 10.125, which prints as 10.13 and so brings the materials total to
    // 10.43.
    addUsedMaterial(*db, 1, bob1985, QStringLiteral("M3"), QStringLiteral("Screws"), 10, 1.0125, 10.125);
    // Waiting for their log entries: the old marker 0 and a window's provisional number; and
    // one left by an entry that is gone.
    addUsedMaterial(*db, 1, 0, QStringLiteral("M4"), QStringLiteral("Paint"), 1, 0.30, 0.30);
    addUsedMaterial(*db, 1, -5, QStringLiteral("M5"), QStringLiteral("Glue"), 1, 0.40, 0.40);
    addUsedMaterial(*db, 1, 99999, QStringLiteral("M7"), QStringLiteral("Tape"), 1, 0.50, 0.50);
    // Dee's bolts belong to project 2, so they show in the employee report but not in project 1's
    // progress.
    addUsedMaterial(*db, 2, dee2000, QStringLiteral("M6"), QStringLiteral("Bolts"), 4, 1, 4);
}

void TestDataEnvironment::init()
{
    // Every test starts from the C locale; the two locale tests set their own, and cleanup puts
    // the C locale back.
    QLocale::setDefault(QLocale::c());
    // No defaults file and the fixture's password, so only the unreachable-database test, which
    // changes them, sees other values.
    settings::useDefaultsFile(QString());
    settings::write(QStringLiteral("Tallybook"), QStringLiteral("Startup"), QStringLiteral("DbPassword"),
                    m_password);
    // A source opens the database named in the settings each time it runs, so this points every
    // source at the fixture.
    settings::setDatabaseLocation(m_path);
}

void TestDataEnvironment::cleanup()
{
    releaseAll();
    QLocale::setDefault(QLocale::c());
}

void TestDataEnvironment::employeeReportHasOneGroupPerEmployeeWithBothBoundsIncluded()
{
    // Source 6 is the report grouped by employee. Its three parameters are a LIKE pattern and the
    // two date bounds.
    DataEnvironment &source = DataEnvironment::get(6);
    source.run(QStringLiteral("Job_Log_Grouping"),
               {QStringLiteral("%"), QStringLiteral("1 / 1 / 1970"), QStringLiteral("1 / 1 / 2060")});
    const auto groups = source.result(QStringLiteral("Job_Log_Grouping"));
    QVERIFY(groups);
    QCOMPARE(groups->name, QStringLiteral("Job_Log_Grouping"));
    QCOMPARE(groups->columns, QStringList{QStringLiteral("Employee")});
    // Cy worked only after the upper bound, Ann's entry of 31 December 1969 is before the lower.
    QCOMPARE(groupSummary(*groups), QStringLiteral("Ann:2,Bob:2,Dee:1"));

    // Every entry in a group has that group's employee, compared as a set so the order does not
    // matter here.
    for (int g = 0; g < groups->rows.size(); ++g) {
        const QStringList names = column(*child(*groups, g, QStringLiteral("Job_Log")), QStringLiteral("Employee"));
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()), QSet<QString>{groups->rows.value(g, 0).toString()});
    }
    const auto ann = child(*groups, 0, QStringLiteral("Job_Log"));
    // Inside Ann's group the entries run by date, 1970 first and 2060 last, although they were
    // stored the other way round.
    QCOMPARE(ann->value(0, QStringLiteral("S_Date")).toDate(), QDate(1970, 1, 1));
    QCOMPARE(ann->value(1, QStringLiteral("S_Date")).toDate(), QDate(2060, 1, 1));

    // The materials used hang under their own entry only.
    const auto materials1970 = child(*ann, 0, QStringLiteral("Job_Log_Mat"));
    QVERIFY(materials1970);
    QCOMPARE(column(*materials1970, QStringLiteral("MaterialDesc")),
             (QStringList{QStringLiteral("Cable"), QStringLiteral("Conduit")}));
    // The 2060 entry has no used materials, yet its child set is there and empty.
    QCOMPARE(child(*ann, 1, QStringLiteral("Job_Log_Mat"))->rows.size(), 0);
    const auto dee = child(*groups, 2, QStringLiteral("Job_Log"));
    // Dee's entry of 2000 belongs to project 2 and still carries its bolts.
    QCOMPARE(column(*child(*dee, 0, QStringLiteral("Job_Log_Mat")), QStringLiteral("MaterialDesc")),
             QStringList{QStringLiteral("Bolts")});
}

// Rows for source 6, grouped by employee, and source 7, grouped by client. groups is the expected
// groupSummary, and it is empty when no entry matches.
void TestDataEnvironment::logReportsGroupTheEntriesTheirParametersSelect_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("groups");

    const QString from = QStringLiteral("1 / 1 / 1970");
    const QString to = QStringLiteral("1 / 1 / 2060");
    QTest::newRow("one employee") << 6 << QVariantList{QStringLiteral("Ann"), from, to} << QStringLiteral("Ann:2");
    // The match ignores case: aNN selects Ann's two entries.
    QTest::newRow("name in another case") << 6 << QVariantList{QStringLiteral("aNN"), from, to}
                                          << QStringLiteral("Ann:2");
    QTest::newRow("nobody of that name") << 6 << QVariantList{QStringLiteral("Zed"), from, to} << QString();
    // Moving the upper bound to 2070 brings in Cy's entry of 2 January 2060.
    QTest::newRow("every employee to 2070") << 6
                                            << QVariantList{QStringLiteral("%"), from, QStringLiteral("1 / 1 / 2070")}
                                            << QStringLiteral("Ann:2,Bob:2,Cy:1,Dee:1");
    QTest::newRow("one day as dates") << 6 << QVariantList{QStringLiteral("%"), QDate(1985, 6, 15), QDate(1985, 6, 15)}
                                      << QStringLiteral("Bob:1");
    // A lower bound after the upper one matches nothing; the bounds are not swapped.
    QTest::newRow("bounds the wrong way round") << 6 << QVariantList{QStringLiteral("%"), to, from} << QString();
    // "Acme" and "ACME" are one client to the engine: one group, not two.
    QTest::newRow("one client") << 7 << QVariantList{QStringLiteral("Acme"), from, to} << QStringLiteral("Acme:4");
    // Acme Holdings matches its own entry only. The pattern Acme with no % does not reach it, as
    // the "one client" row shows.
    QTest::newRow("a client that extends another's name")
        << 7 << QVariantList{QStringLiteral("Acme Holdings"), from, to} << QStringLiteral("Acme Holdings:1");
    QTest::newRow("no such client") << 7 << QVariantList{QStringLiteral("Nobody"), from, to} << QString();
    QTest::newRow("every client") << 7 << QVariantList{QStringLiteral("%"), from, to}
                                  << QStringLiteral("Acme:4,Acme Holdings:1");
    // With bounds starting in 1900, both of Birch Ltd's entries count, those of 31 December 1969
    // and 2 January 2060.
    QTest::newRow("clients by prefix") << 7 << QVariantList{QStringLiteral("Birch%"), QStringLiteral("1 / 1 / 1900"), QStringLiteral("1 / 1 / 2070")}
                                       << QStringLiteral("Birch Ltd:2");
}

void TestDataEnvironment::logReportsGroupTheEntriesTheirParametersSelect()
{
    QFETCH(int, source);
    QFETCH(QVariantList, params);
    QFETCH(QString, groups);

    DataEnvironment &environment = DataEnvironment::get(source);
    environment.run(QStringLiteral("Job_Log_Grouping"), params);
    const auto result = environment.result(QStringLiteral("Job_Log_Grouping"));
    QVERIFY(result);
    QCOMPARE(groupSummary(*result), groups);
    // Source 6 groups by Employee and source 7 by Client, and the single group column takes that
    // name.
    const QString by = source == 6 ? QStringLiteral("Employee") : QStringLiteral("Client");
    QCOMPARE(result->columns, QStringList{by});
    for (int g = 0; g < result->rows.size(); ++g) {
        const auto log = child(*result, g, QStringLiteral("Job_Log"));
        for (int row = 0; row < log->rows.size(); ++row) {
            // Group values are compared without case, because Acme's group also holds the ACME
            // entry.
            QCOMPARE(log->value(row, by).toString().compare(result->rows.value(g, 0).toString(), Qt::CaseInsensitive),
                     0);
            // Inside each group the dates never go down.
            if (row > 0)
                QVERIFY(log->value(row - 1, QStringLiteral("S_Date")).toDate()
                        <= log->value(row, QStringLiteral("S_Date")).toDate());
        }
    }
}

void TestDataEnvironment::dateBoundsInTheLocaleShortFormReadDayFirstWhereTheLocaleDoes()
{
    // A date picker's value arrives as the locale's short date: 10 June 1985 to 1 December 1999.
    const QLocale australia(QLocale::English, QLocale::Australia);
    QLocale::setDefault(australia);
    // Read day-first, these bounds hold Bob's entries of 15 June 1985 and 1 January 1990. Read
    // month-first, the lower bound would fall on 6 October 1985 and the result would be Bob:1.
    const QString from = australia.toString(QDate(1985, 6, 10), QLocale::ShortFormat);
    const QString to = australia.toString(QDate(1999, 12, 1), QLocale::ShortFormat);

    DataEnvironment &source = DataEnvironment::get(6);
    source.run(QStringLiteral("Job_Log_Grouping"), {QStringLiteral("%"), from, to});
    QCOMPARE(groupSummary(*source.result(QStringLiteral("Job_Log_Grouping"))), QStringLiteral("Bob:2"));
}

void TestDataEnvironment::aFourDigitYearBeforeNineteenThirtyIsTakenAsWritten()
{
    // en_GB writes short dates with four-digit years: 1925 is 1925, not 2025.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    DataEnvironment &source = DataEnvironment::get(6);
    source.run(QStringLiteral("Job_Log_Grouping"),
               {QStringLiteral("%"), QStringLiteral("01/01/1925"), QStringLiteral("31/12/1995")});
    const auto groups = source.result(QStringLiteral("Job_Log_Grouping"));
    // The range also takes Ann's entry of 31 December 1969, so she has two. Read as 2025, the
    // lower bound would come after the upper one and nothing would match.
    QCOMPARE(groupSummary(*groups), QStringLiteral("Ann:2,Bob:2"));
    const auto bob = child(*groups, 1, QStringLiteral("Job_Log"));
    // Bob's second entry by date is the ACME one of 1 January 1990.
    QCOMPARE(bob->value(1, QStringLiteral("S_Date")).toDate(), QDate(1990, 1, 1));
}

void TestDataEnvironment::progressOfProjectHoldsEntriesTheirMaterialsAndTheTotalsOfTheirLines()
{
    // Source 5 is the progress of one project. Its single parameter is the project number, given
    // here as text.
    DataEnvironment &source = DataEnvironment::get(5);
    source.run(QStringLiteral("Job"), {QStringLiteral("1")});
    const auto jobs = source.result(QStringLiteral("Job"));
    QVERIFY(jobs);
    QCOMPARE(jobs->name, QStringLiteral("Job"));
    QCOMPARE(jobs->rows.size(), 1);
    QCOMPARE(jobs->value(0, QStringLiteral("Job_Desc")).toString(), QStringLiteral("Office fit-out"));

    // JobLog holds only project 1's four entries, in S_Date order from 1970 to 2060.
    const auto log = child(*jobs, 0, QStringLiteral("JobLog"));
    QVERIFY(log);
    QCOMPARE(log->rows.size(), 4);
    QCOMPARE(log->value(0, QStringLiteral("S_Date")).toDate(), QDate(1970, 1, 1));
    QCOMPARE(log->value(3, QStringLiteral("S_Date")).toDate(), QDate(2060, 1, 1));
    QCOMPARE(log->value(0, QStringLiteral("Task_ID")).toLongLong(), m_firstEntryOf1970);

    // One group row per material used on the entry, carrying the material's columns and
    // holding the material itself.
    const auto grouping = child(*log, 0, QStringLiteral("JLMat_Grouping"));
    QVERIFY(grouping);
    QCOMPARE(grouping->columns,
             (QStringList{"ID", "Job_ID", "Task_ID", "MatID", "MaterialCode", "MaterialDesc", "Number", "UnitCost",
                          "SubCost", "DateUsed", "SumMat"}));
    QCOMPARE(column(*grouping, QStringLiteral("MaterialDesc")),
             (QStringList{QStringLiteral("Cable"), QStringLiteral("Conduit")}));
    for (int g = 0; g < grouping->rows.size(); ++g) {
        const auto materials = child(*grouping, g, QStringLiteral("JLMat"));
        QVERIFY(materials);
        // Each group row holds exactly its one material, whose ID equals the group's first column.
        QCOMPARE(materials->rows.size(), 1);
        QCOMPARE(materials->value(0, QStringLiteral("ID")), grouping->rows.value(g, 0));
    }
    QCOMPARE(grouping->value(1, QStringLiteral("UnitCost")).toDouble(), 0.20);
    QCOMPARE(column(*child(*log, 1, QStringLiteral("JLMat_Grouping")), QStringLiteral("MaterialDesc")),
             QStringList{QStringLiteral("Screws")});
    // The 2060 entry has no materials, so its grouping is empty.
    QCOMPARE(child(*log, 3, QStringLiteral("JLMat_Grouping"))->rows.size(), 0);

    // The totals of the lines as they print, to the cent: the screws' 10.125 prints $10.13,
    // so the materials come to 10.43, not 10.425. Adding the amounts as doubles would give
    // 170.60000000000002.
    const auto total = [&](const char *name) { return jobs->value(0, QString::fromLatin1(name)); };
    // An exact double comparison, so the total must be 170.6 itself; on failure all 17 digits are
    // printed to show any drift.
    QVERIFY2(total("TotEstCost").toDouble() == 170.6, qPrintable(QString::number(total("TotEstCost").toDouble(), 'g', 17)));
    // TotLab sums the same Est_JobCost column as TotEstCost, so the two must be equal.
    QVERIFY(total("TotLab").toDouble() == 170.6);
    // 10.43 in Money units: cable 0.10, conduit 0.20 and screws 10.13.
    QCOMPARE(total("TotMat").value<Money>(), Money::fromUnits(104300));
    // 4 + 2.5 + 1.25 + 0.5 hours.
    QCOMPARE(total("TotHrs").toDouble(), 8.25);
    QCOMPARE(total("DateStarted").toDate(), QDate(1970, 1, 1));
    QCOMPARE(total("LastDate").toDate(), QDate(2060, 1, 1));
    // The totals carry kinds as well as values, so reports can show them as currency and as a
    // date.
    QCOMPARE(jobs->kinds.at(jobs->column(QStringLiteral("TotMat"))), Kind::Currency);
    QCOMPARE(jobs->kinds.at(jobs->column(QStringLiteral("LastDate"))), Kind::Date);
}

// Materials waiting for an entry still being typed, or left by one that is gone, print under
// no entry: counted in the project they would make a total that its lines do not add up to.
void TestDataEnvironment::materialsOfNoStoredEntryAreNoPartOfTheProgress()
{
    DataEnvironment &source = DataEnvironment::get(5);
    source.run(QStringLiteral("Job"), {QStringLiteral("1")});
    const auto jobs = source.result(QStringLiteral("Job"));

    // JLM ties used materials to the project by Job_ID alone, yet the ones filed under entry 0, -5
    // or 99999 are left out.
    const auto all = child(*jobs, 0, QStringLiteral("JLM"));
    QVERIFY(all);
    QCOMPARE(column(*all, QStringLiteral("MaterialDesc")),
             (QStringList{QStringLiteral("Cable"), QStringLiteral("Conduit"), QStringLiteral("Screws")}));

    QStringList underEntries;
    const auto log = child(*jobs, 0, QStringLiteral("JobLog"));
    // Collects the materials found under every entry's groups. Once sorted they must equal JLM's
    // list, so no material counts toward the project without showing under an entry.
    for (int e = 0; e < log->rows.size(); ++e) {
        const RowSet *grouping = child(*log, e, QStringLiteral("JLMat_Grouping"));
        for (int g = 0; g < grouping->rows.size(); ++g)
            underEntries += column(*child(*grouping, g, QStringLiteral("JLMat")), QStringLiteral("MaterialDesc"));
    }
    underEntries.sort();
    QCOMPARE(underEntries, (QStringList{QStringLiteral("Cable"), QStringLiteral("Conduit"), QStringLiteral("Screws")}));
}

void TestDataEnvironment::progressOfProjectWithoutEntriesHasEmptySetsAndNoTotals()
{
    DataEnvironment &source = DataEnvironment::get(5);
    // Project 3 has no tasks, estimates or entries.
    source.run(QStringLiteral("Job"), {QStringLiteral("3")});
    const auto jobs = source.result(QStringLiteral("Job"));
    QCOMPARE(jobs->rows.size(), 1);
    QCOMPARE(jobs->value(0, QStringLiteral("Job_Desc")).toString(), QStringLiteral("Empty project"));

    for (const char *set : {"JobLog", "JLM"}) {
        const auto rows = child(*jobs, 0, QString::fromLatin1(set));
        QVERIFY2(rows, set);
        QCOMPARE(rows->rows.size(), 0);
        QVERIFY2(rows->column(QStringLiteral("Job_ID")) >= 0, set); // an empty set still has its columns
    }
    for (const char *total : {"TotHrs", "TotEstCost", "TotLab", "TotMat", "DateStarted", "LastDate"}) {
        QVERIFY2(jobs->column(QString::fromLatin1(total)) >= 0, total);
        // Totals over no entries are null rather than zero, while their columns still exist.
        QVERIFY2(jobs->value(0, QString::fromLatin1(total)).isNull(), total);
    }
}

void TestDataEnvironment::projectCardsCarryTheirOwnMaterialsOrTasks()
{
    DataEnvironment &materials = DataEnvironment::get(3);
    // Source 3 takes the number as a double here. The card's Mat set holds project 1's two
    // estimated materials.
    materials.run(QStringLiteral("Job"), {1.0});
    auto jobs = materials.result(QStringLiteral("Job"));
    QCOMPARE(jobs->rows.size(), 1);
    QCOMPARE(jobs->value(0, QStringLiteral("Job_ID")).toLongLong(), qint64(1));
    QCOMPARE(column(*child(*jobs, 0, QStringLiteral("Mat")), QStringLiteral("MaterialDesc")),
             (QStringList{QStringLiteral("Cable"), QStringLiteral("Conduit")}));

    // Source 10 is the card with tasks; project 2 has only Racking.
    DataEnvironment &tasks = DataEnvironment::get(10);
    tasks.run(QStringLiteral("Job"), {QStringLiteral("2")});
    jobs = tasks.result(QStringLiteral("Job"));
    QCOMPARE(jobs->rows.size(), 1);
    QCOMPARE(jobs->value(0, QStringLiteral("Job_Desc")).toString(), QStringLiteral("Warehouse"));
    QCOMPARE(column(*child(*jobs, 0, QStringLiteral("Job_Task")), QStringLiteral("Task")),
             QStringList{QStringLiteral("Racking")});
}

void TestDataEnvironment::projectCommandsReturnNoRowForAMissingProject_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QVariant>("number");
    // Project 99 does not exist, and 1.5 also returns no row.
    QTest::newRow("card with materials") << 3 << QVariant(99.0);
    QTest::newRow("card with materials, a fraction") << 3 << QVariant(1.5);
    QTest::newRow("progress") << 5 << QVariant(QStringLiteral("99"));
    QTest::newRow("card with tasks") << 10 << QVariant(QStringLiteral("99"));
}

void TestDataEnvironment::projectCommandsReturnNoRowForAMissingProject()
{
    QFETCH(int, source);
    QFETCH(QVariant, number);
    DataEnvironment &environment = DataEnvironment::get(source);
    environment.run(QStringLiteral("Job"), {number});
    // No row is not a failure: the result is open, empty, and keeps the Job columns.
    QVERIFY(environment.resultOpen(QStringLiteral("Job")));
    const auto jobs = environment.result(QStringLiteral("Job"));
    QCOMPARE(jobs->rows.size(), 0);
    QVERIFY(jobs->column(QStringLiteral("Job_Desc")) >= 0);
}

void TestDataEnvironment::unreadableOrMiscountedParametersFailWithAClearError_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("says");

    const QString job = QStringLiteral("Job");
    const QString log = QStringLiteral("Job_Log_Grouping");
    // says is a piece of the expected message; each message must also name its source as
    // DataEnvironment followed by the number.
    QTest::newRow("progress without a number") << 5 << job << QVariantList{} << QStringLiteral("needs 1 parameter");
    QTest::newRow("progress with two numbers") << 5 << job << QVariantList{QStringLiteral("1"), QStringLiteral("2")}
                                               << QStringLiteral("needs 1 parameter");
    QTest::newRow("progress of a word") << 5 << job << QVariantList{QStringLiteral("abc")} << QStringLiteral("\"abc\"");
    // An empty string and an invalid QVariant both count as not a number.
    QTest::newRow("card of an empty number") << 3 << job << QVariantList{QString()} << QStringLiteral("not a number");
    QTest::newRow("card of nothing") << 10 << job << QVariantList{QVariant()} << QStringLiteral("not a number");
    QTest::newRow("employees without an upper bound")
        << 6 << log << QVariantList{QStringLiteral("%"), QStringLiteral("1 / 1 / 1970")} << QStringLiteral("needs 3 parameters");
    QTest::newRow("employees from no date")
        << 6 << log << QVariantList{QStringLiteral("%"), QStringLiteral("someday"), QStringLiteral("1 / 1 / 2060")}
        << QStringLiteral("\"someday\"");
    QTest::newRow("clients of no name") << 7 << log
                                        << QVariantList{QVariant(), QStringLiteral("1 / 1 / 1970"), QStringLiteral("1 / 1 / 2060")}
                                        << QStringLiteral("name");
    // Source 8's Clients command is a plain table command and takes no values, so a stray value
    // fails and the message names the command.
    QTest::newRow("table command with a stray value") << 8 << QStringLiteral("Clients") << QVariantList{5}
                                                      << QStringLiteral("Clients");
}

void TestDataEnvironment::unreadableOrMiscountedParametersFailWithAClearError()
{
    QFETCH(int, source);
    QFETCH(QString, command);
    QFETCH(QVariantList, params);
    QFETCH(QString, says);

    DataEnvironment &environment = DataEnvironment::get(source);
    QString message;
    try {
        environment.run(command, params);
        // Reached only if run returned; every row here expects a DbError.
        QFAIL("the run should have failed");
    } catch (const DbError &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(says), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("DataEnvironment%1").arg(source)), qPrintable(message));
    // A failed run leaves no result open.
    QVERIFY(!environment.resultOpen(command));
}

void TestDataEnvironment::projectListReadsAllProjectsAsSoonAsItIsCreated()
{
    DataEnvironment &source = DataEnvironment::get(2);
    // Source 2 runs its command while it is being created, so the result is open before any call
    // to run.
    QVERIFY(source.resultOpen(QStringLiteral("Job")));
    QCOMPARE(source.result(QStringLiteral("Job"))->rows.size(), 3);
    QCOMPARE(source.commandText(QStringLiteral("Job")), QStringLiteral("Job"));
    // Created once: a second use neither re-reads nor replaces the result.
    const auto first = source.result(QStringLiteral("Job"));
    // get hands back the same object until it is released, and the held result is not replaced.
    QCOMPARE(&DataEnvironment::get(2), &source);
    QCOMPARE(DataEnvironment::get(2).result(QStringLiteral("Job")), first);
}

void TestDataEnvironment::projectListTableCommandFiltersByItsCondition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("projects");
    QTest::newRow("all") << QStringLiteral("Job")
                         << QStringList{QStringLiteral("Office fit-out"), QStringLiteral("Warehouse"), QStringLiteral("Empty project")};
    // The conditions select on the YesNo column: projects 1 and 3 are open and project 2 is done.
    QTest::newRow("incomplete") << QStringLiteral("Job WHERE Job_Complete = False")
                                << QStringList{QStringLiteral("Office fit-out"), QStringLiteral("Empty project")};
    QTest::newRow("completed") << QStringLiteral("Job WHERE Job_Complete = True") << QStringList{QStringLiteral("Warehouse")};
}

void TestDataEnvironment::projectListTableCommandFiltersByItsCondition()
{
    QFETCH(QString, text);
    QFETCH(QStringList, projects);
    DataEnvironment &source = DataEnvironment::get(2);
    source.closeResult(QStringLiteral("Job"));
    source.setCommandText(QStringLiteral("Job"), text);
    QCOMPARE(source.commandText(QStringLiteral("Job")), text);
    // A table command runs its table with the optional WHERE condition, and the column kinds still
    // come through, with YesNo for Job_Complete.
    source.run(QStringLiteral("Job"));
    const auto jobs = source.result(QStringLiteral("Job"));
    QCOMPARE(jobs->name, QStringLiteral("Job"));
    QCOMPARE(column(*jobs, QStringLiteral("Job_Desc")), projects);
    QCOMPARE(jobs->kinds.at(jobs->column(QStringLiteral("Job_Complete"))), Kind::YesNo);
}

void TestDataEnvironment::incompleteTasksCommandRunsItsTextWithBoundValues()
{
    DataEnvironment &source = DataEnvironment::get(11);
    source.run(QStringLiteral("Tasks"));
    // Source 11's designed text selects every task, and the fixture has three.
    QCOMPARE(source.result(QStringLiteral("Tasks"))->rows.size(), 3);

    source.closeResult(QStringLiteral("Tasks"));
    source.setCommandText(QStringLiteral("Tasks"),
                          QStringLiteral("SELECT * FROM Job_Task WHERE Employee = ? AND Task_Completed = 0 "
                                         "ORDER BY Task_Date ASC"));
    // The value is bound and not pasted into the text, so the quoted OR matches no employee and no
    // row comes back.
    source.run(QStringLiteral("Tasks"), {QStringLiteral("Ann' OR 'x' = 'x")});
    QCOMPARE(source.result(QStringLiteral("Tasks"))->rows.size(), 0);
    source.run(QStringLiteral("Tasks"), {QStringLiteral("Ann")});
    const auto tasks = source.result(QStringLiteral("Tasks"));
    // Ann's two open tasks by date are Racking on 1 February, then Wiring on 5 March; Bob's
    // Painting is completed.
    QCOMPARE(column(*tasks, QStringLiteral("Task")), (QStringList{QStringLiteral("Racking"), QStringLiteral("Wiring")}));
    QCOMPARE(tasks->value(1, QStringLiteral("Task_Date")).toDate(), QDate(2004, 3, 5));
    QCOMPARE(tasks->value(1, QStringLiteral("Hours")).toDouble(), 2.0);
}

void TestDataEnvironment::parametersStayWithTheCommandUntilItsTextChanges()
{
    DataEnvironment &source = DataEnvironment::get(11);
    const QString tasks = QStringLiteral("Tasks");
    source.setCommandText(tasks, QStringLiteral("SELECT * FROM Job_Task WHERE Employee = ? ORDER BY Task"));
    // Parameters set on a command stay with it, and setting them runs nothing.
    source.setParameters(tasks, {QStringLiteral("Ann")});
    QVERIFY(!source.resultOpen(tasks));
    source.run(tasks);
    QCOMPARE(column(*source.result(tasks), QStringLiteral("Task")),
             (QStringList{QStringLiteral("Racking"), QStringLiteral("Wiring")}));

    // Closing the result or running with values of its own keeps what the command runs with.
    source.closeResult(tasks);
    source.run(tasks);
    QCOMPARE(source.result(tasks)->rows.size(), 2);
    // Values passed to run replace the stored ones, so the later run with no values still uses
    // Bob.
    source.run(tasks, {QStringLiteral("Bob")});
    source.closeResult(tasks);
    source.run(tasks);
    QCOMPARE(column(*source.result(tasks), QStringLiteral("Task")), QStringList{QStringLiteral("Painting")});
    QCOMPARE(source.parameters(tasks), QVariantList{QStringLiteral("Bob")});

    // A new text starts without them.
    source.setCommandText(tasks, QStringLiteral("SELECT * FROM Job_Task"));
    // Changing the text drops the stored parameters, so the new text runs with none.
    QVERIFY(source.parameters(tasks).isEmpty());
    source.run(tasks);
    QCOMPARE(source.result(tasks)->rows.size(), 3);
}

// Each source's commands start with these texts. Command names match without regard to case, as
// the "job" row of source 4 shows.
void TestDataEnvironment::commandsStartWithTheirDesignedTexts_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");

    QTest::newRow("DataEnvironment1") << 1 << QStringLiteral("Materials") << QStringLiteral("Materials");
    QTest::newRow("DataEnvironment4") << 4 << QStringLiteral("job") << QStringLiteral("Job");
    QTest::newRow("DataEnvironment8") << 8 << QStringLiteral("Clients") << QStringLiteral("Client");
    QTest::newRow("DataEnvironment9") << 9 << QStringLiteral("Emp") << QStringLiteral("Employee");
    QTest::newRow("DataEnvironment11") << 11 << QStringLiteral("Tasks") << QStringLiteral("SELECT Job_Task.*\nFROM Job_Task");
    // The SHAPE texts of sources 3, 5, 6, 7 and 10 relate child sets to their parents by key
    // columns, and their results come back as nested sets.
    QTest::newRow("DataEnvironment3") << 3 << QStringLiteral("Job")
        << QStringLiteral(R"shape( SHAPE {SELECT * FROM Job WHERE Job_ID = ?}  AS Job APPEND ({SELECT * FROM `Job_Materials`}  AS Mat RELATE 'Job_ID' TO 'Job_ID') AS Mat)shape");
    QTest::newRow("DataEnvironment10") << 10 << QStringLiteral("Job")
        << QStringLiteral(R"shape( SHAPE {SELECT * FROM Job WHERE Job_ID = ?}  AS Job APPEND ({SELECT * FROM `Job_Task`}  AS Job_Task RELATE 'Job_ID' TO 'Job_ID') AS Job_Task)shape");
    QTest::newRow("DataEnvironment5") << 5 << QStringLiteral("Job")
        << QStringLiteral(R"shape( SHAPE {SELECT * FROM Job WHERE Job_ID = ?}  AS Job APPEND (( SHAPE {SELECT * FROM Job_Log ORDER BY S_Date ASC}  AS JobLog APPEND (( SHAPE {SELECT * FROM `Job_Log_Mat`}  AS JLMat COMPUTE JLMat BY 'ID','Job_ID','Task_ID','MatID','MaterialCode','MaterialDesc','Number','UnitCost','SubCost','DateUsed','SumMat') AS JLMat_Grouping RELATE 'Job_ID' TO 'Job_ID','Task_ID' TO 'Task_ID') AS JLMat_Grouping) AS JobLog RELATE 'Job_ID' TO 'Job_ID') AS JobLog, SUM(JobLog.'Hours') AS TotHrs, SUM(JobLog.'Est_JobCost') AS TotEstCost, MIN(JobLog.'S_Date') AS DateStarted, MAX(JobLog.'S_Date') AS LastDate, SUM(JobLog.'Est_JobCost') AS TotLab,({SELECT * FROM `Job_Log_Mat`}  AS JLM RELATE 'Job_ID' TO 'Job_ID') AS JLM, SUM(JLM.'SubCost') AS TotMat)shape");
    QTest::newRow("DataEnvironment6") << 6 << QStringLiteral("Job_Log_Grouping")
        << QStringLiteral(R"shape( SHAPE ( SHAPE {SELECT * FROM Job_Log WHERE (Employee LIKE ?) AND S_Date BETWEEN (?) AND (?) ORDER By S_Date asc}  AS Job_Log APPEND ({SELECT * FROM `Job_Log_Mat`}  AS Job_Log_Mat RELATE 'Task_ID' TO 'Task_ID') AS Job_Log_Mat) COMPUTE Job_Log BY 'Employee')shape");
    QTest::newRow("DataEnvironment7") << 7 << QStringLiteral("Job_Log_Grouping")
        << QStringLiteral(R"shape( SHAPE ( SHAPE {SELECT * FROM Job_Log WHERE (Client LIKE ?) AND (S_Date >=?) AND (S_Date <= ?) ORDER by S_Date asc}  AS Job_Log APPEND ({SELECT * FROM `Job_Log_Mat`}  AS Job_Log_Mat RELATE 'Task_ID' TO 'Task_ID') AS Job_Log_Mat) COMPUTE Job_Log BY 'Client')shape");
}

void TestDataEnvironment::commandsStartWithTheirDesignedTexts()
{
    QFETCH(int, source);
    QFETCH(QString, command);
    QFETCH(QString, text);
    DataEnvironment &environment = DataEnvironment::get(source);
    QCOMPARE(environment.commandText(command), text);
    QVERIFY(!environment.resultOpen(command)); // nothing runs before a caller asks
}

void TestDataEnvironment::changedShapeTextIsRefusedUntilRestored()
{
    DataEnvironment &source = DataEnvironment::get(10);
    const QString designed = source.commandText(QStringLiteral("Job"));
    source.setCommandText(QStringLiteral("Job"), QStringLiteral("SELECT * FROM Job"));
    // A shape command whose text was replaced with plain SQL fails with a DbError and opens no
    // result.
    QVERIFY_THROWS_EXCEPTION(DbError, source.run(QStringLiteral("Job"), {QStringLiteral("1")}));
    QVERIFY(!source.resultOpen(QStringLiteral("Job")));
    // With the exact designed text back, the command runs again.
    source.setCommandText(QStringLiteral("Job"), designed);
    source.run(QStringLiteral("Job"), {QStringLiteral("1")});
    QCOMPARE(source.result(QStringLiteral("Job"))->rows.size(), 1);
}

void TestDataEnvironment::closingOrFailingARunLeavesTheResultClosed()
{
    DataEnvironment &source = DataEnvironment::get(8);
    source.run(QStringLiteral("Clients"));
    QVERIFY(source.resultOpen(QStringLiteral("Clients")));
    const auto held = source.result(QStringLiteral("Clients"));
    QCOMPARE(held->name, QStringLiteral("Clients"));

    source.closeResult(QStringLiteral("Clients"));
    QVERIFY(!source.resultOpen(QStringLiteral("Clients")));
    QVERIFY(!source.result(QStringLiteral("Clients")));
    // The held pointer outlives closeResult: the set it points to keeps its columns after the
    // source lets go of it.
    QCOMPARE(held->columns, (QStringList{QStringLiteral("ID"), QStringLiteral("Code"), QStringLiteral("Client")}));

    source.run(QStringLiteral("Clients"));
    source.setCommandText(QStringLiteral("Clients"), QStringLiteral("NoSuchTable"));
    QVERIFY_THROWS_EXCEPTION(DbError, source.run(QStringLiteral("Clients")));
    // The failed run does not leave the earlier successful result open.
    QVERIFY(!source.resultOpen(QStringLiteral("Clients")));
}

// Another database chosen: a data source made and run before reads the new one at its next run.
void TestDataEnvironment::aDataSourceReadsTheDatabaseInForceWhenItRuns()
{
    // A second fixture whose only employee is Zoe.
    test::TempDatabase other(false);
    other.addEmployee(QStringLiteral("Zoe"), 55);

    DataEnvironment &created = DataEnvironment::get(9);
    created.run(QStringLiteral("Emp"));
    QCOMPARE(column(*created.result(QStringLiteral("Emp")), QStringLiteral("Emp_Name")), QStringList{QStringLiteral("Ann")});

    settings::setDatabaseLocation(other.path());
    // The same source, run again after the location changed, reads the other file without being
    // released first.
    created.run(QStringLiteral("Emp"));
    QCOMPARE(column(*created.result(QStringLiteral("Emp")), QStringLiteral("Emp_Name")), QStringList{QStringLiteral("Zoe")});
}

void TestDataEnvironment::unreachableDatabaseFailsWithADbErrorAndNothingIsKept_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("says");
    // says is part of the expected message. The paths are taken inside the fixture's folder, and
    // the wrong-password row names a file there.
    QTest::newRow("missing file") << QStringLiteral("gone/Tallybook.mdb") << QString() << QStringLiteral("was not found");
    QTest::newRow("no location set") << QString() << QString() << QStringLiteral("No database file");
    QTest::newRow("wrong password") << QStringLiteral("Tallybook.mdb") << QStringLiteral("not the password")
                                    << QStringLiteral("password");
}

void TestDataEnvironment::unreachableDatabaseFailsWithADbErrorAndNothingIsKept()
{
    QFETCH(QString, location);
    QFETCH(QString, password);
    QFETCH(QString, says);
    if (!password.isEmpty())
        LL_FILE_ONLY("a file's password");
    // An empty location clears the setting rather than naming the folder itself.
    settings::setDatabaseLocation(location.isEmpty() ? QString() : QDir(m_fixture->folder()).filePath(location));
    // No configured password fits the file, and the question for one is cancelled.
    test::FakeDialogService dialogs;
    if (!password.isEmpty()) {
        settings::write(QStringLiteral("Tallybook"), QStringLiteral("Startup"), QStringLiteral("DbPassword"), password);
        // Defaults are read from a file in the fixture's folder that the test never writes, so
        // they hold no password that fits.
        settings::useDefaultsFile(QDir(m_fixture->folder()).filePath(QStringLiteral("no-defaults.ini")));
    }

    // Creating a plain source opens nothing; its first run does.
    DataEnvironment &clients = DataEnvironment::get(8);
    try {
        clients.run(QStringLiteral("Clients"));
        QFAIL("the run should have failed");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        // The error text must not show the password in force.
        QVERIFY2(!e.message().contains(settings::databasePassword()), "the message shows the password");
    }
    QVERIFY(!clients.resultOpen(QStringLiteral("Clients")));
    // Only the wrong-password row asks the user for a password, and only once.
    QCOMPARE(dialogs.passwordQuestions.size(), password.isEmpty() ? 0 : 1);

    // The project list runs on creation; a source that cannot start is not kept.
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnvironment::get(2));
    // init puts back the fixture's location and password, after which source 2 can be created and
    // its result opens.
    init();
    QVERIFY(DataEnvironment::get(2).resultOpen(QStringLiteral("Job")));
}

void TestDataEnvironment::unknownSourcesAndCommandsFailWithADbError()
{
    // Sources exist only for numbers 1 to 11, so 0 and 12 fail.
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnvironment::get(0));
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnvironment::get(12));
    DataEnvironment &source = DataEnvironment::get(1);
    QVERIFY_THROWS_EXCEPTION(DbError, source.run(QStringLiteral("Nothing")));
    // Setting the text of an unknown command fails too, and nothing opens under its name.
    QVERIFY_THROWS_EXCEPTION(DbError, source.setCommandText(QStringLiteral("Nothing"), QStringLiteral("Job")));
    QVERIFY(!source.resultOpen(QStringLiteral("Nothing")));
    QVERIFY(!source.result(QStringLiteral("Nothing")));
    // Command names are not case-sensitive: "materials" is the command Materials.
    source.run(QStringLiteral("materials"));
    QVERIFY(source.resultOpen(QStringLiteral("Materials")));
}

// Runs with a QCoreApplication only, because the tests make no window.
QTEST_GUILESS_MAIN(TestDataEnvironment)
#include "tst_dataenvironment.moc"
