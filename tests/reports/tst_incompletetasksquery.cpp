/*
 * Checks the SQL text and bound values that filterQuery builds from a Filter of project, employee,
 * client and an optional date range. Each expected text is kSelect, then the row's conditions,
 * then kTail, so only the WHERE part varies between rows. Chosen names become ? placeholders in
 * the fixed order Employee, Client, Project, and the params list must carry the names in that same
 * order. A ticked date range is written into the text itself as #month-day-year#, whatever the
 * default locale.
 */
#include "reports/IncompleteTasksQuery.h"

#include <QtTest>

using namespace ll::incompletetasks;

namespace {

// Every expected query starts with this and ends with kTail, with exactly the spacing shown; one
// stray or missing space fails the comparison.
const QString kSelect = QStringLiteral("SELECT * FROM Job_Task ");
const QString kTail = QStringLiteral("AND Job_ID >= 0 ORDER BY Task_Date ASC");

} // namespace

class tst_IncompleteTasksQuery final : public QObject {
    Q_OBJECT

private slots:
    void theQueryNamesTheChosenFiltersInTheirOrderAsBoundNames_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("conditions");
        QTest::addColumn<QStringList>("names");

        // Passing a placeholder leaves that filter out, so the none chosen row reduces to the
        // completion condition with no bound values.
        const QString p = kAllProjects, e = kAllEmployees, c = kAllClients;
        QTest::newRow("none chosen") << p << e << c << "WHERE Task_Completed = 0 " << QStringList();
        // The filter fields are set project, employee, client, yet the clause and the names follow
        // Employee, Client, Project: Ann, Acme, Kitchen.
        QTest::newRow("all three") << "Kitchen" << "Ann" << "Acme"
                                   << "WHERE Employee = ? AND Client = ? AND Project = ? AND Task_Completed = 0 "
                                   << QStringList{"Ann", "Acme", "Kitchen"};
        QTest::newRow("project and employee") << "Kitchen" << "Ann" << c
                                              << "WHERE Employee = ? AND Project = ? AND Task_Completed = 0 "
                                              << QStringList{"Ann", "Kitchen"};
        QTest::newRow("employee and client") << p << "Ann" << "Acme"
                                             << "WHERE Employee = ? AND Client = ? AND Task_Completed = 0 "
                                             << QStringList{"Ann", "Acme"};
        QTest::newRow("project only") << "Kitchen" << e << c << "WHERE Project = ? AND Task_Completed = 0 "
                                      << QStringList{"Kitchen"};
        QTest::newRow("client only") << p << e << "Acme" << "WHERE Client = ? AND Task_Completed = 0 "
                                     << QStringList{"Acme"};
        QTest::newRow("employee only") << p << "Ann" << c << "WHERE Employee = ? AND Task_Completed = 0 "
                                       << QStringList{"Ann"};
        QTest::newRow("project and client") << "Kitchen" << e << "Acme"
                                            << "WHERE Client = ? AND Project = ? AND Task_Completed = 0 "
                                            << QStringList{"Acme", "Kitchen"};
        // The names go as they are: quotes and SQL words never reach the text.
        QTest::newRow("apostrophe") << "O'Brien's deck" << "D'Arcy" << c
                                    << "WHERE Employee = ? AND Project = ? AND Task_Completed = 0 "
                                    << QStringList{"D'Arcy", "O'Brien's deck"};
        // Only the exact placeholder means all; anything else, even an empty box, is a name.
        QTest::newRow("placeholder in other case") << "<all projects>" << e << c
                                                   << "WHERE Project = ? AND Task_Completed = 0 "
                                                   << QStringList{"<all projects>"};
        QTest::newRow("empty box") << p << "" << c << "WHERE Employee = ? AND Task_Completed = 0 " << QStringList{""};
    }

    void theQueryNamesTheChosenFiltersInTheirOrderAsBoundNames()
    {
        QFETCH(QString, project);
        QFETCH(QString, employee);
        QFETCH(QString, client);
        QFETCH(QString, conditions);
        QFETCH(QStringList, names);

        Filter filter;
        filter.project = project;
        filter.employee = employee;
        filter.client = client;
        filter.start = QDate(2004, 3, 5); // unticked: the pickers take no part
        filter.end = QDate(2004, 3, 6);
        const Query query = filterQuery(filter);
        QCOMPARE(query.text, kSelect + conditions + kTail);
        QStringList bound;
        // Each bound value is turned to text so its position can be checked against the names
        // list; the nth value must feed the nth placeholder.
        for (const QVariant &v : query.params)
            bound << v.toString();
        QCOMPARE(bound, names);
    }

    void aTickedRangeAddsBothDatesInMonthDayYear_data()
    {
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("conditions");

        // Without a name the date condition follows Task_Completed = 0; with one it sits between
        // Employee and Task_Completed, so the order depends on whether a name was chosen. The
        // double spaces around BETWEEN and the dates belong to the expected text.
        QTest::newRow("no name") << kAllEmployees << QDate(2004, 3, 5) << QDate(2004, 12, 31)
                                 << "WHERE Task_Completed = 0 AND (Task_Date)  BETWEEN  #3-5-2004# AND  #12-31-2004# ";
        // Month and day carry no leading zeros: 12 January 2099 gives #1-12-2099#, not
        // #01-12-2099#.
        QTest::newRow("with a name") << "Ann" << QDate(2099, 1, 12) << QDate(2099, 12, 1)
                                     << "WHERE Employee = ? AND (Task_Date)  BETWEEN  #1-12-2099# AND  #12-1-2099# "
                                        "AND Task_Completed = 0 ";
    }

    void aTickedRangeAddsBothDatesInMonthDayYear()
    {
        QFETCH(QString, employee);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, conditions);

        // The date order of the user's locale has no say in query text.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
        Filter filter;
        filter.employee = employee;
        filter.byDate = true;
        filter.start = start;
        filter.end = end;
        // Under the day-first Australian default, the text must still put the month first.
        QCOMPARE(filterQuery(filter).text, kSelect + conditions + kTail);
    }
};

QTEST_GUILESS_MAIN(tst_IncompleteTasksQuery)
#include "tst_incompletetasksquery.moc"
