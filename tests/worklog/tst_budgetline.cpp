/*
 * Qt Test cases for the budget line on the log entry window: a label that, once a project is
 * chosen, reports the hours and labour cost logged against that project next to its quote and
 * changes colour as the logs approach and then pass it. Each test gets a fresh temporary database
 * from init, holding one employee, a quoted kitchen project with 42 h already logged over two rows
 * and three open tasks, and an unquoted garage project with its own log row; cleanup closes every
 * window before the database is dropped. Entries are added through the window's combo boxes, hours
 * field and add button, so the label is checked after the same steps a user takes, while
 * readBudget is also called directly on the database.
 */
#include "worklog/frmLEntry.h"

#include "data/Database.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/Controls.h"
#include "ui/WindowKit.h"
#include "worklog/LogEntryRules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

using ll::frmLEntry;
using ll::Money;
using ll::logentry::Budget;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// Text colour expected once logged hours pass 80 % of the quote, as 50 of 60 h (83 %) does below.
const QColor kAmber(200, 120, 0);
// Text colour expected once the logs exceed the quote, including any logged hours against a quote
// of nothing.
const QColor kRed(255, 0, 0);

// Dereferences the result of Money::fromDouble directly, so it is only given plain amounts such as
// 1890 or 2700 to compare against the budget's Money fields.
Money amount(double value)
{
    return *Money::fromDouble(value);
}

} // namespace

class tst_BudgetLine final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeDialogService> m_dialogs;
    // QPointer so a window deleted by the registry reads as null rather than dangling.
    QPointer<frmLEntry> m_window;
    qint64 m_kitchen = 0;
    qint64 m_garage = 0;

    TempDatabase &db() { return *m_db; }
    QLabel *line() { return ll::test::child<QLabel>(m_window, QStringLiteral("lblBudget")); }
    QComboBox *combo(const QString &name) { return ll::test::child<QComboBox>(m_window, name); }
    // Compared with normalColour: the label counts as uncoloured when its text colour matches its
    // parent's, not some fixed colour.
    QColor lineColour() { return line()->palette().color(QPalette::WindowText); }
    QColor normalColour() { return line()->parentWidget()->palette().color(QPalette::WindowText); }

    // Emitting aboutToShowPopup first makes a PopupCombo load its list as it would when the user
    // opens it, so findText can see the item; QVERIFY2 reports the item name if it is still
    // missing.
    void choose(const QString &name, const QString &item)
    {
        QComboBox *c = combo(name);
        if (auto *popup = qobject_cast<ll::PopupCombo *>(c))
            emit popup->aboutToShowPopup();
        const int index = c->findText(item);
        QVERIFY2(index >= 0, qPrintable(item));
        c->setCurrentIndex(index);
    }
    // Fills the project, employee, task and hours as a user would, and checks that the add button
    // is enabled so an incomplete form fails here rather than the click silently doing nothing.
    void addEntry(const QString &project, const QString &task, const QString &hours)
    {
        choose(QStringLiteral("dbcPJob"), project);
        choose(QStringLiteral("dbcPEmp"), QStringLiteral("Ann"));
        choose(QStringLiteral("dbcTask"), task);
        ll::test::type(ll::test::field(m_window, QStringLiteral("txtPJHrs")), hours);
        QPushButton *add = ll::test::button(m_window, QStringLiteral("cmdPJob"));
        QVERIFY(add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
    }

    // The quote arguments may be null QVariants, as for the garage; Job_Num is set to the new
    // Job_ID, which is read back with MAX because the insert returns no id.
    qint64 addProject(const QString &name, const QVariant &hours, const QVariant &labour)
    {
        db().db().execute(QStringLiteral("INSERT INTO Job (Job_Code, Job_Desc, Client, Quoted_Hours, Hours_Cost, "
                                         "Job_Complete) VALUES (?, ?, 'Acme', ?, ?, 0)"),
                          {name.left(3), name, hours, labour});
        const qint64 id = db().scalar(QStringLiteral("SELECT MAX (Job_ID) AS M FROM Job"));
        db().db().execute(QStringLiteral("UPDATE Job SET Job_Num = Job_ID WHERE Job_ID = ?"), {id});
        return id;
    }
    // Step 1, employee Ann and not completed, so the task is offered in the window's task box.
    void addTask(qint64 job, const QString &task)
    {
        db().db().execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task, Employee, Task_Completed) "
                                         "VALUES (?, 1, ?, 'Ann', 0)"),
                          {job, task});
    }
    // Only Job_ID ties a row to its project: the Job text is 'x' for every row, yet the kitchen
    // sums to 42 h without the garage's 500.
    void addLog(qint64 job, double hours, double cost)
    {
        db().db().execute(QStringLiteral("INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, "
                                         "Est_JobCost) VALUES (?, 'x', 'Acme', 'Ann', 'Earlier', ?, ?, ?)"),
                          {job, QDate(2024, 3, 1), hours, cost});
    }

private slots:
    // US English fixes the formats asserted below, such as "42" hours and "$1,890.00".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_db = std::make_unique<TempDatabase>();
        m_dialogs = std::make_unique<FakeDialogService>();
        // Ann's rate of 45 prices entries added through the window: 8 h adds 8 × 45 = $360, taking
        // $1,890.00 to $2,250.00.
        db().addEmployee(QStringLiteral("Ann"), 45);
        // Quoted 60 h and $2,700.00; 42 h and $1,890.00 logged so far.
        m_kitchen = addProject(QStringLiteral("Kitchen"), 60.0, 2700.0);
        // Together with the next row: 30 + 12 = 42 h and 1350 + 540 = $1,890.00, which is 70 % of
        // the 60 h quote.
        addLog(m_kitchen, 30, 1350);
        addLog(m_kitchen, 12, 540);
        for (const char *task : {"Frame", "Paint", "Fit"})
            addTask(m_kitchen, QString::fromLatin1(task));
        // Nothing quoted, and log rows that are not the kitchen's.
        m_garage = addProject(QStringLiteral("Garage"), QVariant(), QVariant());
        // A large total under another project, which the kitchen's figures must leave out.
        addLog(m_garage, 500, 22500);
        m_window = ll::WindowRegistry::instance().open<frmLEntry>();
        QVERIFY(m_window);
    }

    void cleanup()
    {
        ll::WindowRegistry::instance().closeAll();
        ll::test::settle();
        m_dialogs.reset();
        m_db.reset();
    }

    void theLineFollowsTheChosenProjectAndEachAddThroughItsThreeColours()
    {
        // Before any project is chosen the line is both hidden and empty.
        QVERIFY(line()->isHidden());
        QVERIFY(line()->text().isEmpty());

        choose(QStringLiteral("dbcPJob"), QStringLiteral("Kitchen"));
        QVERIFY(line()->isVisible());
        QCOMPARE(line()->text(), QStringLiteral("Logged 42 of 60 h, $1,890.00 of $2,700.00"));
        // 42 of 60 h is 70 %, below the amber threshold, so the label keeps its parent's colour.
        QCOMPARE(lineColour(), normalColour());

        // 50 of 60 h: past 80 %.
        addEntry(QStringLiteral("Kitchen"), QStringLiteral("Frame"), QStringLiteral("8"));
        QCOMPARE(m_dialogs->messages.size(), 0);
        // After the add the project box is cleared, yet the line keeps showing the project just
        // logged against.
        QVERIFY(combo(QStringLiteral("dbcPJob"))->currentText().isEmpty());
        QVERIFY(line()->isVisible());
        QCOMPARE(line()->text(), QStringLiteral("Logged 50 of 60 h, $2,250.00 of $2,700.00"));
        QCOMPARE(lineColour(), kAmber);

        // 61 h and $2,745.00: past the quote.
        addEntry(QStringLiteral("Kitchen"), QStringLiteral("Paint"), QStringLiteral("11"));
        QCOMPARE(line()->text(), QStringLiteral("Logged 61 of 60 h, $2,745.00 of $2,700.00"));
        QCOMPARE(lineColour(), kRed);

        // Another project: only its own rows count; a quote of nothing shows as zero.
        choose(QStringLiteral("dbcPJob"), QStringLiteral("Garage"));
        QCOMPARE(line()->text(), QStringLiteral("Logged 500 of 0 h, $22,500.00 of $0.00"));
        QCOMPARE(lineColour(), kRed);

        // Text that names no project takes the line away.
        QComboBox *project = combo(QStringLiteral("dbcPJob"));
        project->lineEdit()->clear();
        QTest::keyClicks(project->lineEdit(), QStringLiteral("Kitch"));
        QVERIFY(line()->isHidden());
        QVERIFY(line()->text().isEmpty());
        // Completing the name brings the line back with every kitchen entry so far, including the
        // two added above.
        QTest::keyClicks(project->lineEdit(), QStringLiteral("en"));
        QCOMPARE(line()->text(), QStringLiteral("Logged 61 of 60 h, $2,745.00 of $2,700.00"));
    }

    void anEditedEntryShowsTheBudgetOfItsProject()
    {
        // The smallest Task_ID is the first kitchen row (30 h), since the kitchen's logs were
        // inserted before the garage's.
        const qint64 entry = db().scalar(QStringLiteral("SELECT MIN (Task_ID) AS M FROM Job_Log"));
        QVERIFY(m_window->editEntry(entry, m_kitchen, QStringLiteral("Earlier")));
        QVERIFY(line()->isVisible());
        // The line shows the whole project's totals, not only the hours of the entry being edited.
        QCOMPARE(line()->text(), QStringLiteral("Logged 42 of 60 h, $1,890.00 of $2,700.00"));
    }

    void theReadCountsOnlyTheProjectsOwnEntries()
    {
        // Reading the database directly gives the same 42 h and $1,890.00 as the label, with the
        // kitchen's $2,700.00 quote.
        const std::optional<Budget> kitchen = ll::logentry::readBudget(db().db(), m_kitchen, m_kitchen);
        QVERIFY(kitchen);
        QCOMPARE(kitchen->loggedHours, 42.0);
        QCOMPARE(kitchen->loggedLabour, amount(1890));
        QCOMPARE(kitchen->quotedLabour, amount(2700));
        // An id with no Job row yields an empty optional rather than a zero budget.
        QVERIFY(!ll::logentry::readBudget(db().db(), 999, 999));
    }
};

QTEST_MAIN(tst_BudgetLine)
#include "tst_budgetline.moc"
