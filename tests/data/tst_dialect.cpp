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
        QTest::newRow("date literal") << "SELECT * FROM Job_Log_Mat WHERE DateUsed = #3-5-2024#"
                                      << "SELECT * FROM Job_Log_Mat WHERE DateUsed = '2024-03-05'";
        QTest::newRow("date between") << "S_Date BETWEEN #1-1-1970# AND #12-31-2060#"
                                      << "S_Date BETWEEN '1970-01-01' AND '2060-12-31'";
        QTest::newRow("true and false") << "Job WHERE Job_Complete = True OR x = False"
                                        << "Job WHERE Job_Complete = -1 OR x = 0";
        QTest::newRow("delete star") << "Delete * FROM Job_Log_Mat" << "Delete  FROM Job_Log_Mat";
        QTest::newRow("delete qualified star") << "DELETE Job_Task.* FROM Job_Task" << "DELETE  FROM Job_Task";
        QTest::newRow("plain delete") << "Delete FROM Job_Task WHERE Job_ID = 8" << "Delete FROM Job_Task WHERE Job_ID = 8";
        QTest::newRow("backquoted name") << "SELECT * FROM `Job_Log_Mat`" << "SELECT * FROM \"Job_Log_Mat\"";
        QTest::newRow("bracketed name") << "SELECT [Job Code] FROM Job" << "SELECT \"Job Code\" FROM Job";
        QTest::newRow("double-quoted string") << "WHERE Client = \"O'Brien\"" << "WHERE Client = 'O''Brien'";
        QTest::newRow("string holding a date sign") << "WHERE Notes = 'call #2 at 3#'" << "WHERE Notes = 'call #2 at 3#'";
        QTest::newRow("string holding True") << "WHERE Task = 'True grit'" << "WHERE Task = 'True grit'";
        QTest::newRow("string holding a star") << "Delete * FROM Job WHERE Job_Desc = 'a * b'"
                                               << "Delete  FROM Job WHERE Job_Desc = 'a * b'";
        QTest::newRow("aggregate with blank") << "SELECT SUM (Hours) AS TotHrs FROM Job_Task WHERE (Job_ID) = 8"
                                              << "SELECT SUM (Hours) AS TotHrs FROM Job_Task WHERE (Job_ID) = 8";
        QTest::newRow("distinctrow") << "SELECT DISTINCTROW Client FROM Job" << "SELECT DISTINCT Client FROM Job";
        QTest::newRow("like pattern") << "WHERE Employee LIKE '%'" << "WHERE Employee LIKE '%'";
    }
    void jetTextRunsInTheEngineDialect()
    {
        QFETCH(QString, jet);
        QFETCH(QString, sqlite);
        QCOMPARE(SqliteDialect().translate(jet).sql, sqlite);
    }

    void aggregatesKeepTheKindOfTheirColumn()
    {
        const TranslatedSql t = SqliteDialect().translate(
            "SELECT SUM (Hours) AS TotHrs, SUM (Sub_Total) AS SubT, MAX (S_Date) AS Last, COUNT (*) AS N FROM Job_Task");
        QCOMPARE(t.resultKinds.value("tothrs"), Kind::Number);
        QCOMPARE(t.resultKinds.value("subt"), Kind::Currency);
        QCOMPARE(t.resultKinds.value("last"), Kind::Date);
        QCOMPARE(t.resultKinds.value("n"), Kind::Long);
    }
};

QTEST_GUILESS_MAIN(tst_Dialect)
#include "tst_dialect.moc"
