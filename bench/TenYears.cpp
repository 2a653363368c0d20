/*
 * Fills a new database file with ten years of invented work for the benchmarks: clients,
 * employees, eight materials, projects with their tasks, log entries and the materials used on
 * them. Rows go straight through prepared statements on the engine handle, all inside one
 * transaction committed at the end. Every value comes from loop indices, so the same size gives
 * the same rows on every run. The name helpers give benchmarks the same text the generator wrote.
 */
#include "TenYears.h"

#include "data/Database.h"

#include <sqlite3.h>

#include <QByteArray>

#include <memory>
#include <vector>

namespace ll::bench {

namespace {

const char *const kTasks[] = {"Site survey", "Excavation", "Concrete pour", "Framing", "Roofing",
                              "Plumbing", "Wiring", "Plastering", "Painting", "Fit-out"};
const char *const kMaterials[] = {"Copper pipe 15 mm", "PVC elbow 40 mm", "Cable 2.5 mm twin", "Galvanised bracket",
                                  "Timber batten 70x35", "Sealant white", "Screw 8g x 30", "Conduit 20 mm"};

// One prepared statement of the file engine, bound by position and run once per row: the
// generator writes a million rows, which the query layer's translation would slow tenfold.
class Insert {
public:
    // Binds by position: each binder pre-increments m_at, so the first value goes to parameter 1,
    // as the engine counts them.
    Insert(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            qFatal("cannot prepare %s: %s", sql, sqlite3_errmsg(db));
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert &integer(qint64 v)
    {
        sqlite3_bind_int64(m_stmt, ++m_at, v);
        return *this;
    }
    Insert &number(double v)
    {
        sqlite3_bind_double(m_stmt, ++m_at, v);
        return *this;
    }
    Insert &text(const QByteArray &v)
    {
        // SQLITE_TRANSIENT makes the engine copy the bytes, so a temporary such as a toUtf8()
        // result may die before run().
        sqlite3_bind_text(m_stmt, ++m_at, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert &null()
    {
        sqlite3_bind_null(m_stmt, ++m_at);
        return *this;
    }
    Insert &date(QDate d) { return text(d.toString(Qt::ISODate).toLatin1()); }
    // Each row must bind every parameter in order; run then resets the statement and the position
    // so the next row starts again at 1.
    void run()
    {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            qFatal("cannot insert: %s", sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
        m_at = 0;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    int m_at = 0;
};

// For example, rate(0) is 35 * 10000 = 350000, which is 35 units.
constexpr qint64 kUnits = 10000; // money is stored in 1/10000 of a unit

} // namespace

QDate tenYearsFirstDay()
{
    return QDate(2016, 1, 4);
}

QDate tenYearsLastDay()
{
    // The last day is 3652 days after the first.
    return tenYearsFirstDay().addDays(3652);
}

QString tenYearsEmployee(int i)
{
    // Padded to two digits: i = 0 gives "Employee 01"; past 99 the number just grows wider.
    return QStringLiteral("Employee %1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

QString tenYearsClient(int i)
{
    return QStringLiteral("Client %1 Pty Ltd").arg(i + 1, 3, 10, QLatin1Char('0'));
}

QString tenYearsProject(int i)
{
    return QStringLiteral("Project %1").arg(i + 1, 4, 10, QLatin1Char('0'));
}

void createTenYears(const QString &path, const QString &password, const TenYearsSize &size)
{
    QString message;
    const std::shared_ptr<Database> db = Database::create(path, password, &message);
    // A server database is refused as well, since the generator needs the file engine's handle.
    if (!db || db->isServer())
        qFatal("cannot create %s: %s", qPrintable(path), qPrintable(message));
    sqlite3 *h = db->handle();
    const int days = int(tenYearsFirstDay().daysTo(tenYearsLastDay()));
    // Tasks are shared evenly among projects, at least one each: 5000 tasks over 400 projects
    // gives 12.
    const int tasksPerProject = qMax(1, size.tasks / qMax(1, size.projects));
    const int projectDays = 180;
    // A project starts on a day of the ten years and runs for about six months.
    const auto projectStart = [&](int p) { return tenYearsFirstDay().addDays(qint64(p) * (days - projectDays) / size.projects); };
    // Rates run from 35 to 64 units and repeat every 30 employees.
    const auto rate = [](int e) { return qint64(35 + e % 30) * kUnits; };

    // The inner block finalises every statement before the commit runs.
    Transaction transaction(*db);
    {
        Insert client(h, "INSERT INTO Client (Code, Client) VALUES (?, ?)");
        for (int c = 0; c < size.clients; ++c)
            client.text(QByteArray("C") + QByteArray::number(c + 1)).text(tenYearsClient(c).toUtf8()).run();
        Insert employee(h, "INSERT INTO Employee (Emp_Name, Emp_Rate) VALUES (?, ?)");
        for (int e = 0; e < size.employees; ++e)
            employee.text(tenYearsEmployee(e).toUtf8()).integer(rate(e)).run();
        Insert material(h, "INSERT INTO Materials (Code, Material, Unit_Purchase_Price, Pcent, Unit_Sale_Price, "
                           "Supplier, Location) VALUES (?, ?, ?, ?, ?, ?, ?)");
        // Sale price is purchase price times 5/4, matching Pcent 25: m = 0 gives 50000 bought,
        // 62500 sold.
        for (int m = 0; m < 8; ++m)
            material.text(QByteArray("M") + QByteArray::number(m)).text(kMaterials[m]).integer((5 + m) * kUnits)
                .number(25).integer((5 + m) * kUnits * 5 / 4).text("Supplier").text("Store").run();

        Insert job(h, "INSERT INTO Job (Job_ID, Job_Num, Job_Code, Job_Desc, Job_Lead, Client, Start_Date, "
                      "Exp_Finish_Date, Quoted_Hours, Hours_Cost, Materials_Total, Quoted_Amount, Job_Complete) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Insert task(h, "INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hour_Rate, Hours, Sub_Total, Task_Date, "
                       "Client, Project, Task_Completed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QDate lastDay = tenYearsLastDay();
        for (int p = 0; p < size.projects; ++p) {
            const int id = p + 1;
            const QDate start = projectStart(p);
            const QByteArray client = tenYearsClient(p % size.clients).toUtf8();
            const QByteArray name = tenYearsProject(p).toUtf8();
            // A project counts as complete when its 180 days end more than 60 days before the last
            // day.
            const bool complete = start.addDays(projectDays) < lastDay.addDays(-60);
            qint64 labour = 0;
            double hours = 0;
            for (int t = 0; t < tasksPerProject; ++t) {
                const int e = (p * 7 + t) % size.employees;
                // Hours run from 4 to 40; labour adds each task's truncated hours times rate, as
                // Sub_Total stores it.
                const double h = 4 + (p + t) % 37;
                labour += qint64(h * double(rate(e)));
                hours += h;
                task.integer(id).number(t + 1).text(kTasks[t % 10]).text(tenYearsEmployee(e).toUtf8())
                    .integer(rate(e)).number(h).integer(qint64(h * double(rate(e))))
                    .date(start.addDays(t * projectDays / tasksPerProject)).text(client).text(name)
                    .integer(complete || t < tasksPerProject / 2 ? -1 : 0).run();
            }
            // For example, p = 0 gives 20 * 100 units, stored as 20000000.
            const qint64 materials = qint64(20 + p % 50) * 100 * kUnits;
            job.integer(id).integer(id).text(QByteArray("P") + QByteArray::number(id)).text(name)
                .text(tenYearsEmployee(p % size.employees).toUtf8()).text(client).date(start)
                .date(start.addDays(projectDays)).number(hours).integer(labour).integer(materials)
                .integer(labour + materials).integer(complete ? -1 : 0).run();
        }

        Insert entry(h, "INSERT INTO Job_Log (Task_ID, Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                        "Est_JobCost, Notes, Job_Complete, Job_Completed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Insert used(h, "INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, UnitCost, "
                       "SubCost, DateUsed, MatID, SumMat) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Materials are shared evenly among entries, and usedWritten stops them at size.materials
        // in total.
        const int perEntry = qMax(1, size.materials / qMax(1, size.entries));
        int usedWritten = 0;
        for (int i = 0; i < size.entries; ++i) {
            const qint64 key = i + 1;
            // Entries come day after day; each goes to one of the projects running that day.
            const int day = int(qint64(i) * days / size.entries);
            const int latest = int(qMin<qint64>(size.projects - 1, qint64(day) * size.projects / (days - projectDays)));
            // One of the eight newest projects, kept at 0 or above: day 800 with 400 projects
            // gives latest 92, and i = 1 gives 7919 % 8 = 7, so project 85.
            const int p = qMax(0, latest - int((qint64(i) * 7919) % 8));
            const int e = int((qint64(i) * 31 + i / 7) % size.employees);
            // Hours from 0.5 to 8 in half-hour steps.
            const double h = 0.5 * (1 + (i * 13) % 16);
            const QDate date = tenYearsFirstDay().addDays(day);
            // Every fourth entry has no note and is bound as NULL.
            const QByteArray note = i % 4 == 0 ? QByteArray()
                                               : QByteArray("Work done on site, entry ") + QByteArray::number(i);
            entry.integer(key).integer(p + 1).text(tenYearsProject(p).toUtf8())
                .text(tenYearsClient(p % size.clients).toUtf8()).text(tenYearsEmployee(e).toUtf8())
                .text(kTasks[i % 10]).date(date).number(h).integer(qint64(h * double(rate(e))));
            if (note.isEmpty())
                entry.null();
            else
                entry.text(note);
            // Job_Complete is 0 and Job_Completed is NULL for every entry.
            entry.integer(0).null().run();
            for (int m = 0; m < perEntry && usedWritten < size.materials; ++m, ++usedWritten) {
                // The kind cycles through the eight materials; counts run 1 to 12, SubCost is
                // count times unit cost, and MatID is the kind plus one.
                const int kind = (i + m) % 8;
                const double number = 1 + (i + m) % 12;
                used.integer(p + 1).integer(key).text(QByteArray("M") + QByteArray::number(kind)).text(kMaterials[kind])
                    .number(number).integer((5 + kind) * kUnits).integer(qint64(number * (5 + kind) * kUnits))
                    .date(date).integer(kind + 1).null().run();
            }
        }
    }
    transaction.commit();
}

} // namespace ll::bench
