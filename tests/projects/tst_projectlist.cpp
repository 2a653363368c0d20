/*
 * Runs the project list against a temporary database rebuilt before each test with three projects,
 * two of them with estimates and log entries. It checks that the list queries for each Show option
 * and the client sort give names in the expected order. It also checks that deleteProject removes
 * a project's Job, Job_Task and Job_Materials rows but keeps its Job_Log and Job_Log_Mat rows.
 * When a lock held on another connection, a refused delete or a project already gone stops the
 * delete, every row stays and no transaction is left open.
 */
#include "projects/ProjectList.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "data/Value.h"
#include "support/data/Fixture.h"

#include <QtTest>

#include <memory>

using ll::Database;
using ll::DbError;
using ll::test::TempDatabase;
namespace projectlist = ll::projectlist;
using Show = ll::projectlist::Show;

namespace {

// Stores complete as −1 and open as 0, takes the first three letters as the code, reads back the
// new id as the largest Job_ID, and copies that id into Job_Num.
qint64 addProject(Database &db, const QString &name, const QString &client, bool complete)
{
    db.execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Client, Job_Complete) VALUES (?, ?, ?, ?)"),
               {name.left(3), name, client, complete ? -1 : 0});
    const qint64 id = db.query(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job")).rows.at(0).at(0).toLongLong();
    db.execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID WHERE Job_ID = ?"), {id});
    return id;
}

// Two tasks and a material estimated, one log entry with a material used.
void addEstimateAndLog(Database &db, qint64 jobId, const QString &name)
{
    // Adds steps 1 and 2, giving the estimate two Job_Task rows.
    for (int step = 1; step <= 2; ++step)
        db.execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task) VALUES (?, ?, ?)"),
                   {jobId, step, QStringLiteral("Task %1").arg(step)});
    db.execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, Number) VALUES (?, ?, ?)"),
               {jobId, QStringLiteral("NL"), 3});
    db.execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Hours) VALUES (?, ?, ?)"), {jobId, name, 2.5});
    // The newest log entry's Task_ID, so the material used is tied to that entry.
    const qint64 entry = db.query(QStringLiteral("SELECT MAX (Task_ID) AS M FROM Job_Log")).rows.at(0).at(0).toLongLong();
    db.execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode) VALUES (?, ?, ?)"),
               {jobId, entry, QStringLiteral("NL")});
}

// How many rows of each table carry the project's number: Job, Job_Task, Job_Materials,
// Job_Log, Job_Log_Mat.
QList<qint64> rowsOf(TempDatabase &fixture, qint64 jobId)
{
    // Counts come in a fixed table order, so each test compares one list such as {1, 2, 1, 1, 1}
    // for a project with its estimate and log.
    QList<qint64> counts;
    for (const char *table : {"Job", "Job_Task", "Job_Materials", "Job_Log", "Job_Log_Mat"})
        counts << fixture.scalar(QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE Job_ID = ?").arg(QLatin1String(table)),
                                 {jobId});
    return counts;
}

// A second connection that waits only 150 ms for a lock, so a held lock gives a Busy error
// quickly.
std::shared_ptr<Database> impatientConnection(const TempDatabase &fixture)
{
    ll::OpenOptions brief;
    brief.busyTimeoutMs = 150;
    return Database::open(fixture.path(), ll::settings::databasePassword(), nullptr, nullptr, brief);
}

} // namespace

class tst_ProjectList final : public QObject {
    Q_OBJECT

private:
    // A fresh database for each test, dropped in cleanup.
    std::unique_ptr<TempDatabase> m_db;
    qint64 m_kitchen = 0;
    qint64 m_fence = 0;

private slots:
    // Kitchen is open for client Zed and Fence is complete for Acme; both get an estimate and a
    // log entry. attic is open for Moss and has neither.
    void init()
    {
        m_db = std::make_unique<TempDatabase>();
        Database &db = m_db->db();
        m_kitchen = addProject(db, QStringLiteral("Kitchen"), QStringLiteral("Zed"), false);
        m_fence = addProject(db, QStringLiteral("Fence"), QStringLiteral("Acme"), true);
        addProject(db, QStringLiteral("attic"), QStringLiteral("Moss"), false);
        addEstimateAndLog(db, m_kitchen, QStringLiteral("Kitchen"));
        addEstimateAndLog(db, m_fence, QStringLiteral("Fence"));
    }

    void cleanup() { m_db.reset(); }

    void eachShowOptionListsItsProjectsByNameWithoutRegardToCase_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        // Lowercase "attic" comes before "Fence", which shows the names are sorted without regard
        // to case.
        QTest::newRow("both") << projectlist::projectsQuery(Show::Both) << QStringList{"attic", "Fence", "Kitchen"};
        QTest::newRow("completed") << projectlist::projectsQuery(Show::Completed) << QStringList{"Fence"};
        QTest::newRow("incomplete") << projectlist::projectsQuery(Show::Incomplete) << QStringList{"attic", "Kitchen"};
        // Client order Acme, Moss, Zed gives Fence, attic, Kitchen.
        QTest::newRow("sorted by client") << projectlist::projectsSortedBy(QStringLiteral("Client"))
                                          << QStringList{"Fence", "attic", "Kitchen"};
    }

    void eachShowOptionListsItsProjectsByNameWithoutRegardToCase()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        QStringList listed;
        for (const auto &row : m_db->db().query(query).rows)
            listed << row.at(3).toString(); // Job_Desc
        QCOMPARE(listed, names);
    }

    void deletingAProjectTakesItsEstimateAndLeavesItsLogAndOtherProjects()
    {
        projectlist::deleteProject(m_db->db(), m_kitchen);
        // Kitchen's Job, tasks and materials are gone, its log and log material stay, and Fence is
        // untouched.
        QCOMPARE(rowsOf(*m_db, m_kitchen), (QList<qint64>{0, 0, 0, 1, 1}));
        QCOMPARE(rowsOf(*m_db, m_fence), (QList<qint64>{1, 2, 1, 1, 1}));
        // The log entry keeps the deleted project's number and name.
        QCOMPARE(m_db->value(QStringLiteral("SELECT Job FROM Job_Log WHERE Job_ID = ?"), {m_kitchen}).toString(),
                 QStringLiteral("Kitchen"));
    }

    void aFileAnotherUserHoldsDeletesNothingAndSaysSo()
    {
        auto impatient = impatientConnection(*m_db);
        QVERIFY(impatient);
        auto other = m_db->openAnother();
        // The other connection holds a write lock, so the impatient delete must fail with Busy.
        ll::test::beginWrite(*other);
        try {
            projectlist::deleteProject(*impatient, m_kitchen);
            QFAIL("the delete went through a held lock");
        } catch (const DbError &e) {
            QCOMPARE(e.code(), DbError::Code::Busy);
            QVERIFY(projectlist::deleteFailureText(e).contains(QStringLiteral("Nothing was deleted")));
        }
        // Releasing the lock lets the counts show that nothing of Kitchen went, and that the
        // failed delete left no transaction open.
        other->executeNative(QStringLiteral("ROLLBACK"));
        QCOMPARE(rowsOf(*m_db, m_kitchen), (QList<qint64>{1, 2, 1, 1, 1}));
        QVERIFY(!impatient->inTransaction());

        // Once the other user is done, the same delete goes through.
        projectlist::deleteProject(*impatient, m_kitchen);
        QCOMPARE(rowsOf(*m_db, m_kitchen), (QList<qint64>{0, 0, 0, 1, 1}));
    }

    void aFailureAfterTheTasksWereDeletedPutsThemBack()
    {
        // The Job row refuses to go, after its materials and tasks already went.
        m_db->refuseDeletes(QStringLiteral("Job"));
        // Tasks and materials go before the Job row, so this failure must undo the steps already
        // taken.
        QVERIFY_THROWS_EXCEPTION(DbError, projectlist::deleteProject(m_db->db(), m_kitchen));
        QCOMPARE(rowsOf(*m_db, m_kitchen), (QList<qint64>{1, 2, 1, 1, 1}));
        QVERIFY(!m_db->db().inTransaction());
    }

    void aProjectAnotherUserDeletedFirstIsAConflictAndNothingGoes()
    {
        // Removes the Job row behind deleteProject's back, as another user would.
        m_db->db().execute(QStringLiteral("Delete FROM Job WHERE Job_ID = ?"), {m_kitchen});
        try {
            projectlist::deleteProject(m_db->db(), m_kitchen);
            QFAIL("a missing project was reported deleted");
        } catch (const DbError &e) {
            QCOMPARE(e.code(), DbError::Code::Conflict);
        }
        // The Conflict error leaves the tasks and materials in place: {0, 2, 1, 1, 1}.
        QCOMPARE(rowsOf(*m_db, m_kitchen), (QList<qint64>{0, 2, 1, 1, 1}));
    }
};

QTEST_MAIN(tst_ProjectList)
#include "tst_projectlist.moc"
