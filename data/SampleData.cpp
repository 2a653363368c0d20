/*
 * Writes a fixed sample workgroup into a database. fillSampleData inserts the clients, the
 * employees and the material catalogue, then four projects through insertJob, all under one
 * Transaction that is committed only after the last insert. insertJob works out a project's quoted
 * hours and amounts from its tasks and material pairs and inserts the Job row. It reads back the
 * row's key for Job_Num and the child rows, then writes the tasks and materials. Last come log
 * entries for the first tasks, each marking its task completed and, where a pair exists, logging a
 * material used.
 */
#include "SampleData.h"

#include "Database.h"
#include "Dialect.h"

#include <QDate>

namespace ll {

namespace {

// The sample's amounts are small products of prices and counts, always in range.
QVariant amount(double value)
{
    // Money::fromDouble gives an optional; a value it cannot hold becomes a default Money instead
    // of failing the insert.
    return QVariant::fromValue(Money::fromDouble(value).value_or(Money()));
}

// One step of a project; dayOffset counts days from the project's start and gives both the task
// date and its log date.
struct Task {
    double step;
    const char *task;
    const char *employee;
    double rate;
    double hours;
    int dayOffset;
};

// percent is the markup on purchase: the sale price is purchase * (1 + percent / 100), so 6.80 at
// 15 becomes 7.82.
struct Material {
    const char *code;
    const char *material;
    double purchase;
    double percent;
    const char *supplier;
    const char *location;
};

// Written to Materials as it stands and referenced by position from each project's material pairs,
// so reordering it changes which materials the projects use.
const Material kMaterials[] = {
    {"TMB-9045", "Treated pine 90x45 (per m)", 6.80, 15, "Hartley Timber", "Yard bay 2"},
    {"PLB-13", "Plasterboard 13mm 2400x1200", 21.50, 12, "Westside Building Supplies", "Shed A"},
    {"SCR-8G", "Batten screws 8g x 65 (box 500)", 38.00, 20, "Fastener World", "Van 1"},
    {"PNT-INT4", "Interior acrylic paint 4L", 64.90, 10, "Colour Co", "Shed B"},
    {"CBL-25", "TPS cable 2.5mm (per m)", 2.10, 25, "Sparks Electrical Wholesale", "Van 2"},
    {"GPO-D", "Double power point", 14.75, 25, "Sparks Electrical Wholesale", "Van 2"},
    {"TIL-300", "Ceramic floor tile 300x300 (per m2)", 32.00, 18, "Tile Depot", "Shed A"},
    {"ADH-20", "Tile adhesive 20kg", 27.40, 15, "Tile Depot", "Shed A"},
};

// Each material pair is (index into kMaterials, number used); every index must lie within
// kMaterials.
void insertJob(Database &db, const QString &code, const QString &desc, const QString &lead,
               const QString &client, const QDate &start, const QDate &end, bool complete,
               const std::vector<Task> &tasks, const std::vector<std::pair<int, double>> &materials)
{
    const auto materialRow = [](int i) -> const Material & { return kMaterials[i]; };
    // For BV-REFIT: hours 12 + 16 + 20 + 14 = 62, labour 465 + 728 + 910 + 542.50 = 2645.
    double hours = 0, labour = 0, matTotal = 0;
    for (const Task &t : tasks) {
        hours += t.hours;
        labour += t.rate * t.hours;
    }
    for (const auto &[index, number] : materials) {
        const Material &m = materialRow(index);
        // Pair {0, 40} adds 40 * 7.82 = 312.80 at the marked-up sale price.
        matTotal += number * (m.purchase * (1 + m.percent / 100));
    }
    // Job_Complete holds -1 for yes and 0 for no; the quoted amount is labour plus materials.
    db.execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Job_Lead, Client, Start_Date, Exp_Finish_Date, "
                              "Quoted_Hours, Hours_Cost, Materials_Total, Quoted_Amount, Job_Complete) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {code, desc, lead, client, start, end, hours, amount(labour),
                amount(matTotal), amount(labour + matTotal), complete ? -1 : 0});
    // Read right after the Job insert, before any other row is added, so it is this project's key;
    // Job_Num is then set to the same number.
    const qint64 jobId = db.dialect().lastInsertedKey(db, QStringLiteral("Job"), QStringLiteral("Job_ID"));
    db.execute(QStringLiteral("UPDATE Job SET Job_Num = ? WHERE Job_ID = ?"), {jobId, jobId});

    for (const Task &t : tasks) {
        const QDate date = start.addDays(t.dayOffset);
        db.execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Hour_Rate, Hours, Sub_Total, "
                                  "Task_Date, Client, Project, Task_Completed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {jobId, t.step, QString::fromUtf8(t.task), QString::fromUtf8(t.employee),
                    amount(t.rate), t.hours, amount(t.rate * t.hours), date, client,
                    desc, 0});
    }
    for (const auto &[index, number] : materials) {
        const Material &m = materialRow(index);
        const double sale = m.purchase * (1 + m.percent / 100);
        db.execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc, Supplier, Location, "
                                  "Number, UnitCost, SubCost) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {jobId, QString::fromUtf8(m.code), QString::fromUtf8(m.material), QString::fromUtf8(m.supplier),
                    QString::fromUtf8(m.location), number, amount(sale),
                    amount(sale * number)});
    }

    // Log the first tasks of the project as done (all of them when the project is complete).
    const size_t done = complete ? tasks.size() : tasks.size() / 2;
    for (size_t i = 0; i < done; ++i) {
        const Task &t = tasks.at(i);
        const QDate date = start.addDays(t.dayOffset);
        // Only the final entry of a completed project carries Job_Complete and the completion
        // date.
        const bool last = complete && i + 1 == done;
        // Even entries log half an hour less than planned and odd ones half an hour more:
        // BV-REFIT's first task, 12 hours, logs 11.5.
        const double worked = t.hours + (i % 2 ? 0.5 : -0.5);
        db.execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                                  "Est_JobCost, Notes, Job_Complete, Job_Completed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {jobId, desc, client, QString::fromUtf8(t.employee), QString::fromUtf8(t.task), date, worked,
                    amount(t.rate * worked), i % 2 ? QStringLiteral("Finished as planned")
                                                               : QStringLiteral("Access delayed start by half an hour"),
                    last ? -1 : 0, last ? QVariant(date) : QVariant()});
        // Taken straight after the Job_Log insert so the Job_Log_Mat row below points at this
        // entry.
        const qint64 logId = db.dialect().lastInsertedKey(db, QStringLiteral("Job_Log"), QStringLiteral("Task_ID"));
        // The task is found by project and Step, which is distinct within each sample project.
        db.execute(QStringLiteral("UPDATE Job_Task SET Task_Completed = -1 WHERE Job_ID = ? AND Step = ?"), {jobId, t.step});
        // Entry i logs material pair i when there is one: HT-BATH's single entry uses the floor
        // tiles.
        if (!materials.empty() && i < materials.size()) {
            const auto &[index, number] = materials.at(i);
            const Material &m = materialRow(index);
            const double sale = m.purchase * (1 + m.percent / 100);
            // One fewer than was ordered, but at least one: {0, 40} logs 39 and {2, 2} logs 1.
            const double used = std::max(1.0, number - 1);
            db.execute(QStringLiteral("INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, "
                                      "UnitCost, SubCost, DateUsed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {jobId, logId, QString::fromUtf8(m.code), QString::fromUtf8(m.material), used,
                        amount(sale), amount(sale * used), date});
        }
    }
}

} // namespace

void fillSampleData(Database &db)
{
    // The single commit at the end is the only one, so the sample rows are made permanent
    // together.
    Transaction transaction(db);
    const std::pair<const char *, const char *> clients[] = {
        {"ACME", "Acme Property Group"},
        {"BAYV", "Bayview Dental Clinic"},
        {"HARR", "Harrington Family Trust"},
        {"NORT", "Northgate Primary School"},
    };
    // Projects and tasks below store the client's full name, not this code.
    for (const auto &[code, name] : clients)
        db.execute(QStringLiteral("INSERT INTO Client (Code, Client) VALUES (?, ?)"),
                   {QString::fromUtf8(code), QString::fromUtf8(name)});
    const std::pair<const char *, double> employees[] = {
        {"Dana Whitfield", 58.00}, {"Marco Bellini", 45.50}, {"Priya Raman", 52.00}, {"Tom O'Connell", 38.75},
    };
    for (const auto &[name, rate] : employees)
        db.execute(QStringLiteral("INSERT INTO Employee (Emp_Name, Emp_Rate) VALUES (?, ?)"),
                   {QString::fromUtf8(name), amount(rate)});
    for (const Material &m : kMaterials)
        db.execute(QStringLiteral("INSERT INTO Materials (Code, Material, Unit_Purchase_Price, Pcent, Unit_Sale_Price, "
                                  "Supplier, Location) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {QString::fromUtf8(m.code), QString::fromUtf8(m.material), amount(m.purchase),
                    m.percent, amount(m.purchase * (1 + m.percent / 100)),
                    QString::fromUtf8(m.supplier), QString::fromUtf8(m.location)});

    // Ninety days back, so BV-REFIT lies in the past and NG-HALL starts at base + 100, ten days
    // from today.
    const QDate base = QDate::currentDate().addDays(-90);
    // The only project passed as complete, so all four of its tasks are logged and marked done.
    insertJob(db, QStringLiteral("BV-REFIT"), QStringLiteral("Dental surgery refit"), QStringLiteral("Dana Whitfield"),
              QStringLiteral("Bayview Dental Clinic"), base, base.addDays(30), true,
              {{1, "Strip out old fit-out", "Tom O'Connell", 38.75, 12, 0},
               {2, "Frame new partition walls", "Marco Bellini", 45.50, 16, 3},
               {3, "Sheet and set plasterboard", "Marco Bellini", 45.50, 20, 7},
               {4, "Paint surgery and waiting room", "Tom O'Connell", 38.75, 14, 12}},
              {{0, 40}, {1, 18}, {2, 2}, {3, 6}});
    insertJob(db, QStringLiteral("AC-L3"), QStringLiteral("Level 3 office rewiring"), QStringLiteral("Priya Raman"),
              QStringLiteral("Acme Property Group"), base.addDays(40), base.addDays(75), false,
              {{1, "Survey existing circuits", "Priya Raman", 52.00, 6, 0},
               {2, "Run new cabling", "Priya Raman", 52.00, 24, 4},
               {3, "Fit power points", "Tom O'Connell", 38.75, 10, 9},
               {10, "Test and tag, certificate", "Priya Raman", 52.00, 4, 14}},
              {{4, 350}, {5, 24}});
    insertJob(db, QStringLiteral("HT-BATH"), QStringLiteral("Harrington ensuite renovation"),
              QStringLiteral("Dana Whitfield"), QStringLiteral("Harrington Family Trust"), base.addDays(60),
              base.addDays(95), false,
              {{1, "Demolish and prepare floor", "Tom O'Connell", 38.75, 8, 0},
               {2, "Lay floor tiles", "Marco Bellini", 45.50, 12, 5},
               {3, "Paint ceiling and walls", "Tom O'Connell", 38.75, 6, 9}},
              {{6, 9}, {7, 3}, {3, 2}});
    insertJob(db, QStringLiteral("NG-HALL"), QStringLiteral("School hall stage extension"), QStringLiteral("Marco Bellini"),
              QStringLiteral("Northgate Primary School"), base.addDays(100), base.addDays(140), false,
              {{1, "Set out and frame stage", "Marco Bellini", 45.50, 18, 0},
               {2, "Sheet stage front", "Marco Bellini", 45.50, 8, 6}},
              {{0, 60}, {2, 1}});
    transaction.commit();
}

} // namespace ll
