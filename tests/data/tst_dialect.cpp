/*
 * Tests the translation of Jet-style SQL text into the text each engine runs. A data table gives
 * one input with its expected SQLite and PostgreSQL forms, and one slot checks both dialects
 * against every row. Other slots check the kinds a translated query reports for its aggregate
 * columns, and that LIKE patterns with backslashes find the same names on whichever engine the
 * fixture uses. A last slot checks that PostgreSQL placeholders are numbered only outside quotes.
 */
#include "support/data/Fixture.h"

#include "data/Dialect.h"

#include <QTest>

using namespace ll;

class tst_Dialect final : public QObject {
    Q_OBJECT
private slots:
    void jetTextRunsInTheEngineDialect_data()
    {
        QTest::addColumn<QString>("jet");
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("postgres");
        // Date literals are read month-day-year, so #3-5-2024# becomes 5 March 2024: an ISO string
        // on SQLite and a DATE literal on PostgreSQL.
        QTest::newRow("date literal") << "SELECT * FROM Job_Log_Mat WHERE DateUsed = #3-5-2024#"
            << "SELECT * FROM Job_Log_Mat WHERE DateUsed = '2024-03-05'"
            << "SELECT * FROM \"Job_Log_Mat\" WHERE \"DateUsed\" = DATE '2024-03-05'";
        QTest::newRow("date between") << "S_Date BETWEEN #1-1-1970# AND #12-31-2060#"
            << "S_Date BETWEEN '1970-01-01' AND '2060-12-31'"
            << "\"S_Date\" BETWEEN DATE '1970-01-01' AND DATE '2060-12-31'";
        // True and False become -1 and 0. On PostgreSQL known names are quoted, while x, which is
        // neither a schema name nor an alias, stays bare.
        QTest::newRow("true and false") << "Job WHERE Job_Complete = True OR x = False"
            << "Job WHERE Job_Complete = -1 OR x = 0"
            << "\"Job\" WHERE \"Job_Complete\" = -1 OR x = 0";
        // Removing the star leaves its space behind, hence the two spaces in the expected text.
        QTest::newRow("delete star") << "Delete * FROM Job_Log_Mat"
            << "Delete  FROM Job_Log_Mat"
            << "Delete  FROM \"Job_Log_Mat\"";
        QTest::newRow("delete qualified star") << "DELETE Job_Task.* FROM Job_Task"
            << "DELETE  FROM Job_Task"
            << "DELETE  FROM \"Job_Task\"";
        QTest::newRow("plain delete") << "Delete FROM Job_Task WHERE Job_ID = 8"
            << "Delete FROM Job_Task WHERE Job_ID = 8"
            << "Delete FROM \"Job_Task\" WHERE \"Job_ID\" = 8";
        QTest::newRow("backquoted name") << "SELECT * FROM `Job_Log_Mat`"
            << "SELECT * FROM \"Job_Log_Mat\""
            << "SELECT * FROM \"Job_Log_Mat\"";
        QTest::newRow("bracketed name") << "SELECT [Job Code] FROM Job"
            << "SELECT \"Job Code\" FROM Job"
            << "SELECT \"Job Code\" FROM \"Job\"";
        // A double-quoted string becomes a single-quoted one with its apostrophe doubled.
        QTest::newRow("double-quoted string") << "WHERE Client = \"O'Brien\""
            << "WHERE Client = 'O''Brien'"
            << "WHERE \"Client\" = 'O''Brien'";
        // Inside quotes, #, True and * are left untouched.
        QTest::newRow("string holding a date sign") << "WHERE Notes = 'call #2 at 3#'"
            << "WHERE Notes = 'call #2 at 3#'"
            << "WHERE \"Notes\" = 'call #2 at 3#'";
        QTest::newRow("string holding True") << "WHERE Task = 'True grit'"
            << "WHERE Task = 'True grit'"
            << "WHERE \"Task\" = 'True grit'";
        QTest::newRow("string holding a star") << "Delete * FROM Job WHERE Job_Desc = 'a * b'"
            << "Delete  FROM Job WHERE Job_Desc = 'a * b'"
            << "Delete  FROM \"Job\" WHERE \"Job_Desc\" = 'a * b'";
        QTest::newRow("aggregate with blank") << "SELECT SUM (Hours) AS TotHrs FROM Job_Task WHERE (Job_ID) = 8"
            << "SELECT SUM (Hours) AS TotHrs FROM Job_Task WHERE (Job_ID) = 8"
            << "SELECT SUM (\"Hours\") AS \"TotHrs\" FROM \"Job_Task\" WHERE (\"Job_ID\") = 8";
        QTest::newRow("distinctrow") << "SELECT DISTINCTROW Client FROM Job"
            << "SELECT DISTINCT Client FROM Job"
            << "SELECT DISTINCT \"Client\" FROM \"Job\"";
        // On PostgreSQL, LIKE becomes ILIKE on the default collation with an empty escape, so
        // matching ignores case and a backslash is an ordinary character; a pattern with its own
        // ESCAPE keeps it.
        QTest::newRow("like pattern") << "WHERE Employee LIKE '%'"
            << "WHERE Employee LIKE '%'"
            << "WHERE \"Employee\" COLLATE \"default\" ILIKE '%' ESCAPE ''";
        QTest::newRow("not like, bound") << "WHERE Client NOT LIKE ?"
            << "WHERE Client NOT LIKE ?"
            << "WHERE \"Client\" COLLATE \"default\" NOT ILIKE $1 ESCAPE ''";
        QTest::newRow("like in parentheses, then more") << "WHERE (Employee LIKE ?) AND (S_Date >= ?)"
            << "WHERE (Employee LIKE ?) AND (S_Date >= ?)"
            << "WHERE (\"Employee\" COLLATE \"default\" ILIKE $1 ESCAPE '') AND (\"S_Date\" >= $2)";
        QTest::newRow("like an expression") << "WHERE Client LIKE ('%' || ?) ORDER BY Client"
            << "WHERE Client LIKE ('%' || ?) ORDER BY Client"
            << "WHERE \"Client\" COLLATE \"default\" ILIKE ('%' || $1) ESCAPE '' ORDER BY \"Client\" NULLS FIRST";
        QTest::newRow("like with its own escape") << "WHERE Task LIKE ? ESCAPE '!'"
            << "WHERE Task LIKE ? ESCAPE '!'"
            << "WHERE \"Task\" COLLATE \"default\" ILIKE $1 ESCAPE '!'";
        // Question marks become $1, $2 in order of appearance.
        QTest::newRow("bound values") << "WHERE Job_ID = ? AND Client = ?"
            << "WHERE Job_ID = ? AND Client = ?"
            << "WHERE \"Job_ID\" = $1 AND \"Client\" = $2";
        QTest::newRow("alias used again") << "SELECT J.Job_ID AS Num FROM Job AS J ORDER BY Num"
            << "SELECT J.Job_ID AS Num FROM Job AS J ORDER BY Num"
            << "SELECT \"J\".\"Job_ID\" AS \"Num\" FROM \"Job\" AS \"J\" ORDER BY \"Num\" NULLS FIRST";
        // Ascending sorts get NULLS FIRST and descending ones NULLS LAST, so on PostgreSQL empty
        // values come first in ascending order, as they do on SQLite.
        QTest::newRow("empty values sort first")
            << "SELECT * FROM Job_Task WHERE Job_ID IN (SELECT Job_ID FROM Job ORDER BY Job_Num) ORDER BY Task_Date, Step DESC"
            << "SELECT * FROM Job_Task WHERE Job_ID IN (SELECT Job_ID FROM Job ORDER BY Job_Num) ORDER BY Task_Date, Step DESC"
            << "SELECT * FROM \"Job_Task\" WHERE \"Job_ID\" IN (SELECT \"Job_ID\" FROM \"Job\" ORDER BY \"Job_Num\" NULLS FIRST) "
               "ORDER BY \"Task_Date\" NULLS FIRST, \"Step\" DESC NULLS LAST";
        // On PostgreSQL, names written in any case are given the schema's case; SQLite keeps the
        // text as written.
        QTest::newRow("name case of the schema") << "SELECT job_id FROM JOB_LOG"
            << "SELECT job_id FROM JOB_LOG"
            << "SELECT \"Job_ID\" FROM \"Job_Log\"";
        QTest::newRow("column list") << "INSERT INTO Client (Code) VALUES (?)"
            << "INSERT INTO Client (Code) VALUES (?)"
            << "INSERT INTO \"Client\" (\"Code\") VALUES ($1)";
    }
    void jetTextRunsInTheEngineDialect()
    {
        QFETCH(QString, jet);
        QFETCH(QString, sqlite);
        QFETCH(QString, postgres);
        // Both dialects are constructed bare, so translation needs no open database.
        QCOMPARE(SqliteDialect().translate(jet).sql, sqlite);
        QCOMPARE(PostgresDialect().translate(jet).sql, postgres);
    }

    void aggregatesKeepTheKindOfTheirColumn()
    {
        // Each alias takes the kind of the column inside its aggregate: Hours gives Number,
        // Sub_Total gives Currency and S_Date gives Date, while COUNT gives Long. The keys are the
        // aliases in lower case.
        const TranslatedSql t = SqliteDialect().translate(
            "SELECT SUM (Hours) AS TotHrs, SUM (Sub_Total) AS SubT, MAX (S_Date) AS Last, COUNT (*) AS N FROM Job_Task");
        QCOMPARE(t.resultKinds.value("tothrs"), Kind::Number);
        QCOMPARE(t.resultKinds.value("subt"), Kind::Currency);
        QCOMPARE(t.resultKinds.value("last"), Kind::Date);
        QCOMPARE(t.resultKinds.value("n"), Kind::Long);
        QCOMPARE(PostgresDialect().translate("SELECT SUM (Sub_Total) AS SubT FROM Job_Task").resultKinds.value("subt"),
                 Kind::Currency);
    }

    // A report by employee or client runs "Employee LIKE ?" with the chosen name: a backslash
    // in it is a backslash on either engine, never an escape.
    void aLikePatternFindsNamesWithBackslashesOnEitherEngine_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("backslash inside") << "Ann\\Smith" << QStringList{"Ann\\Smith"};
        QTest::newRow("backslash at the end") << "Ends\\" << QStringList{"Ends\\"};
        // The pattern is Pct, a backslash, then %: the backslash matches itself and % stays a
        // wildcard, so both Pct\% and Pct\Tail are found.
        QTest::newRow("backslash before a wildcard") << "Pct\\%" << QStringList{"Pct\\%", "Pct\\Tail"};
        QTest::newRow("other letter case") << "ann\\smith" << QStringList{"Ann\\Smith"};
        QTest::newRow("all") << "%" << QStringList{"Ann\\Smith", "AnnSmith", "Ends\\", "Pct\\%", "Pct\\Tail"};
    }
    void aLikePatternFindsNamesWithBackslashesOnEitherEngine()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, found);
        test::TempDatabase fixture(false);
        // Names are stored through the fixture, so the test runs on whichever engine it uses.
        for (const QString name : {"Ann\\Smith", "AnnSmith", "Ends\\", "Pct\\%", "Pct\\Tail"})
            fixture.addEmployee(name, 10);
        QStringList names;
        for (const auto &row : fixture.db().query("SELECT Emp_Name FROM Employee WHERE (Emp_Name LIKE ?)", {pattern}).rows)
            names << row.first().toString();
        // Both lists are sorted because the query has no ORDER BY.
        names.sort();
        found.sort();
        QCOMPARE(names, found);
    }

    void nativePlaceholdersAreNumberedOutsideQuotes()
    {
        // The question marks inside the quoted name and the quoted string stay as they are, so
        // only the two bare ones become $1 and $2.
        QCOMPARE(PostgresDialect::numberPlaceholders("UPDATE \"a?\" SET x = ?, y = '?' WHERE z = ?"),
                 QString("UPDATE \"a?\" SET x = $1, y = '?' WHERE z = $2"));
    }
};

QTEST_GUILESS_MAIN(tst_Dialect)
#include "tst_dialect.moc"
