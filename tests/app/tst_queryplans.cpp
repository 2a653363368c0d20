// The daily queries of the windows reach their rows through an index: none of them reads
// the whole log or every material used, whatever the filter. The engine's own plan is
// asked for each query as the window runs it.

#include "data/Database.h"
#include "data/Dialect.h"
#include "reports/IncompleteTasksQuery.h"
#include "support/data/Fixture.h"
#include "worklog/TaskLogRules.h"

#include <QRegularExpression>
#include <QTest>

using ll::test::TempDatabase;
namespace tasklog = ll::tasklog;

class tst_QueryPlans final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_fixture;

    // The engine's plan of a query in the windows' dialect, as one text.
    QString planOf(const QString &jetSql, const QVariantList &params)
    {
        ll::Database &db = m_fixture->db();
        QString sql = db.dialect().translate(jetSql).sql;
        const bool server = db.isServer();
        QVariantList bound = params;
        if (server) {
            // A server explains no statement with parameters: the values go into the text.
            for (qsizetype n = bound.size(); n > 0; --n) {
                const QVariant &value = bound.at(n - 1);
                QString text = value.typeId() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate) : value.toString();
                sql.replace(QStringLiteral("$%1").arg(n),
                            QStringLiteral("'%1'").arg(text.replace(QLatin1Char('\''), QStringLiteral("''"))));
            }
            bound.clear();
        }
        const ll::ResultSet plan =
            db.queryNative((server ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql, bound);
        QStringList lines;
        for (const auto &row : plan.rows)
            lines << row.last().toString();
        return lines.join(QLatin1Char('\n'));
    }

    // A table read row by row from its start: SQLite's "SCAN t" without an index, a
    // server's sequential scan.
    static bool scansWhole(const QString &plan, const QString &table)
    {
        const QRegularExpression file(QStringLiteral("\\bSCAN %1(?!\\w)(?! USING)").arg(table));
        const QRegularExpression server(QStringLiteral("Seq Scan on \"?%1\"?(?!\\w)").arg(table));
        return file.match(plan).hasMatch() || server.match(plan).hasMatch();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TempDatabase>(false);
        ll::Database &db = m_fixture->db();
        for (int i = 0; i < 40; ++i)
            db.execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {1 + i % 4, QStringLiteral("Project %1").arg(i % 4), QStringLiteral("Client %1").arg(i % 3),
                        QStringLiteral("Employee %1").arg(i % 5), QStringLiteral("Task"), QDate(2020, 1, 1).addDays(i),
                        1.0});
        for (int i = 0; i < 80; ++i)
            db.execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, Number) VALUES (?, ?, ?, ?)"),
                       {1 + i % 8, 1 + i % 40, QStringLiteral("M%1").arg(i), 1.0});
        // A server takes a whole small table in one sweep whenever it can; with sweeps
        // priced out, a sweep in the plan means that no index serves the query.
        if (db.isServer())
            db.executeNative(QStringLiteral("SET enable_seqscan = off"));
        else
            db.executeNative(QStringLiteral("ANALYZE"));
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void noDailyQueryReadsTheWholeLogOrEveryMaterialUsed_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");

        // The task log: each combination of its name filters within a range of dates, and
        // the same rows sorted by a column.
        const QString employee = QStringLiteral("Employee 1");
        const QString project = QStringLiteral("Project 2");
        const QString client = QStringLiteral("Client 0");
        const auto filter = [](const QString &e, const QString &p, const QString &c) {
            tasklog::Filter f;
            f.employee = e;
            f.project = p;
            f.client = c;
            f.start = QDate(2020, 1, 5);
            f.end = QDate(2020, 1, 20);
            return f;
        };
        const struct {
            const char *name;
            tasklog::Filter filter;
        } filters[] = {
            {"log, no name", filter(tasklog::kAllEmployees, tasklog::kAllProjects, tasklog::kAllClients)},
            {"log, every name", filter(employee, project, client)},
            {"log, employee and project", filter(employee, project, tasklog::kAllClients)},
            {"log, employee and client", filter(employee, tasklog::kAllProjects, client)},
            {"log, project", filter(tasklog::kAllEmployees, project, tasklog::kAllClients)},
            {"log, client", filter(tasklog::kAllEmployees, tasklog::kAllProjects, client)},
            {"log, employee", filter(employee, tasklog::kAllProjects, tasklog::kAllClients)},
            {"log, client and project", filter(tasklog::kAllEmployees, project, client)},
        };
        for (const auto &f : filters) {
            const tasklog::Query q = tasklog::filterQuery(f.filter);
            QTest::newRow(f.name) << q.text << q.params;
            const tasklog::Query sorted = tasklog::sortedQuery(f.filter, QStringLiteral("Notes"));
            QTest::newRow(qPrintable(QStringLiteral("%1, sorted").arg(QLatin1String(f.name))))
                << sorted.text << sorted.params;
        }
        // The lists of names, read from the indexes in their order.
        QTest::newRow("log's projects") << tasklog::projectNamesQuery() << QVariantList();
        QTest::newRow("log's employees") << tasklog::employeeNamesQuery() << QVariantList();
        QTest::newRow("log's clients") << tasklog::clientNamesQuery() << QVariantList();
        // One entry, its materials, a project's entries.
        QTest::newRow("an entry's materials") << tasklog::materialsQuery(7) << QVariantList();
        QTest::newRow("an entry") << QStringLiteral("SELECT * FROM Job_Log WHERE Task_ID = 7") << QVariantList();
        QTest::newRow("a project's entries") << QStringLiteral("SELECT * FROM Job_Log WHERE Job_ID = 3") << QVariantList();
        QTest::newRow("a project's materials used")
            << QStringLiteral("SELECT * FROM Job_Log_Mat WHERE Job_ID = 3") << QVariantList();
        QTest::newRow("deleting an entry's materials")
            << QStringLiteral("Delete FROM Job_Log_Mat WHERE Task_ID = 7") << QVariantList();
        // The report of one employee or one client over a range of dates, with its materials.
        for (const QString by : {QStringLiteral("Employee"), QStringLiteral("Client")}) {
            const QString condition = QStringLiteral("(%1 LIKE ?) AND (S_Date >= ?) AND (S_Date <= ?)").arg(by);
            const QVariantList bound = {by == QLatin1String("Employee") ? employee : client, QDate(2020, 1, 1),
                                        QDate(2020, 12, 31)};
            QTest::newRow(qPrintable(by + QStringLiteral(" report")))
                << QStringLiteral("SELECT * FROM Job_Log WHERE %1 ORDER BY S_Date ASC, Task_ID ASC").arg(condition)
                << bound;
            QTest::newRow(qPrintable(by + QStringLiteral(" report's materials")))
                << QStringLiteral("SELECT * FROM Job_Log_Mat WHERE Task_ID IN (SELECT Task_ID FROM Job_Log WHERE %1) "
                                  "ORDER BY Task_ID, ID")
                       .arg(condition)
                << bound;
        }
        // The names of the incomplete tasks.
        for (const QString column : {QStringLiteral("Project"), QStringLiteral("Employee"), QStringLiteral("Client")})
            QTest::newRow(qPrintable(QStringLiteral("incomplete tasks' ") + column))
                << ll::incompletetasks::taskNamesQuery(column, true) << QVariantList();
    }

    void noDailyQueryReadsTheWholeLogOrEveryMaterialUsed()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        const QString plan = planOf(sql, params);
        QVERIFY2(!plan.isEmpty(), qPrintable(sql));
        for (const QString table : {QStringLiteral("Job_Log"), QStringLiteral("Job_Log_Mat"), QStringLiteral("Job_Task")})
            QVERIFY2(!scansWhole(plan, table), qPrintable(sql + QStringLiteral("\n") + plan));
    }
};

QTEST_GUILESS_MAIN(tst_QueryPlans)
#include "tst_queryplans.moc"
