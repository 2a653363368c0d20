/*
 * Defines the workload the trials drive and the checks on the file it leaves. createWorkloadFile
 * seeds the client, employees and materials that the steps pick. Saver fills the real card and log
 * entry windows with QTest key and mouse events and saves them, and deletes entries and projects
 * through the list functions. expectedFor(k) fixes every amount of step k, so verifyDatabase can
 * recompute what each saved row must hold and match the file against Reported. runChildIfAsked is
 * the child side: it runs a list of steps and reports each one on stdout, one write per line, for
 * the parent's Child to read.
 */
#include "Workload.h"

#include "FaultFs.h"

#include "data/Database.h"
#include "data/Money.h"
#include "data/Settings.h"
#include "projects/ProjectList.h"
#include "projects/frmJobCard.h"
#include "support/ui/Controls.h"
#include "ui/Controls.h"
#include "ui/WindowKit.h"
#include "worklog/TaskLogRules.h"
#include "worklog/frmLEntry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include <cstring>

namespace ll::rel {

namespace {

// The amounts of save k, in 1/10,000 units.
struct Expected {
    double frameHours;
    qint64 frameCost;
    qint64 paintCost;
    double cardPaint;
    qint64 cardMaterials;
    double logBolts;
    qint64 logMaterial;
    bool completes;
};

// These rates and prices must match what createWorkloadFile stores, because the checks recompute
// costs from them.
constexpr qint64 kAnnRate = 455000;  // 45.50
constexpr qint64 kBobRate = 300000;  // 30.00
constexpr qint64 kPaintPrice = 120000; // 12.00
constexpr qint64 kBoltPrice = 15000;   // 1.50
constexpr double kLogHours = 2;

// For k=7: frameHours 3 gives frameCost 3×455000=1365000; paintCost is 2.5 h of Bob's rate,
// 750000, matching the fixed 2.5 hours that fillCard types; cardPaint 2 gives 240000; logBolts 4
// gives 60000; and completes is false because 7 is odd.
Expected expectedFor(qint64 k)
{
    Expected e;
    e.frameHours = double(1 + k % 5);
    e.frameCost = qint64(e.frameHours) * kAnnRate;
    e.paintCost = kBobRate * 5 / 2;
    e.cardPaint = double(1 + k % 3);
    // Materials are costed at the sale price, 12.00 for paint, not the 10.00 purchase price.
    e.cardMaterials = qint64(e.cardPaint) * kPaintPrice;
    e.logBolts = double(1 + k % 4);
    e.logMaterial = qint64(e.logBolts) * kBoltPrice;
    e.completes = k % 2 == 0;
    return e;
}

QString cardName(const QString &code)
{
    return QStringLiteral("Card ") + code;
}

// Real key clicks, unlike setText, make the edit emit its typing signals, so the window reacts as
// it does to a user.
void type(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

void typeInCombo(QComboBox *combo, const QString &text)
{
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), text);
}

// A pick from a list, the list read again first as a click on the box does.
bool choose(QComboBox *combo, const QString &item, QString *why)
{
    // The popup signal makes the box reload its items as a real click would; an item that is not
    // offered is reported by name in `why`.
    if (auto *popup = qobject_cast<PopupCombo *>(combo))
        emit popup->aboutToShowPopup();
    const int index = combo->findText(item);
    if (index < 0) {
        *why = QStringLiteral("%1 is not offered in %2").arg(item, combo->objectName());
        return false;
    }
    combo->setCurrentIndex(index);
    return true;
}

bool click(QPushButton *button, QString *why)
{
    // A QTest click on a disabled button would do nothing without a word, so it is reported as a
    // failure instead.
    if (!button->isEnabled()) {
        *why = QStringLiteral("%1 stayed disabled").arg(button->objectName());
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

qint64 unitsOf(const QVariant &v)
{
    return v.value<Money>().units();
}

void say(const QByteArray &line)
{
    // The line goes straight to the descriptor, not through a buffered stream, so a line reported
    // before a SIGKILL has already reached the parent.
    const QByteArray whole = line + '\n';
    // One write per line: a line is in the pipe whole or not at all when the child dies.
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, whole.constData(), size_t(whole.size()));
}

} // namespace

QString cardCode(const QString &tag, qint64 k)
{
    // With tag "c" and k 3001 this gives "c3001"; verifyDatabase reads k back with mid(1), so each
    // tag is one character.
    return tag + QString::number(k);
}

bool useScratchHome(const QTemporaryDir &home)
{
    // HOME and the XDG folders are pointed into the temporary folder, so settings written there do
    // not touch the real ones; the offscreen platform is used unless one is already set.
    if (!home.isValid())
        return false;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

bool createWorkloadFile(const QString &path, QString *why)
{
    // Everything is inserted in one transaction; on a DbError only commit is skipped and the
    // message goes to `why`. The names Acme, Ann, Bob, Paint and Bolts are the ones fillCard and
    // fillLog type or pick.
    auto db = Database::create(path, settings::databasePassword(), why);
    if (!db)
        return false;
    try {
        Transaction transaction(*db);
        db->execute(QStringLiteral("INSERT INTO Client (Code, Client) VALUES (?, ?)"),
                    {QStringLiteral("AC"), QStringLiteral("Acme")});
        db->execute(QStringLiteral("INSERT INTO Employee (Emp_Name, Emp_Rate) VALUES (?, ?)"),
                    {QStringLiteral("Ann"), QVariant::fromValue(Money::fromUnits(kAnnRate))});
        db->execute(QStringLiteral("INSERT INTO Employee (Emp_Name, Emp_Rate) VALUES (?, ?)"),
                    {QStringLiteral("Bob"), QVariant::fromValue(Money::fromUnits(kBobRate))});
        const QString material = QStringLiteral("INSERT INTO Materials (Code, Material, Unit_Purchase_Price, Pcent, "
                                                "Unit_Sale_Price, Supplier, Location) VALUES (?, ?, ?, ?, ?, ?, ?)");
        db->execute(material, {QStringLiteral("P-2"), QStringLiteral("Paint"), QVariant::fromValue(Money::fromUnits(100000)),
                               20.0, QVariant::fromValue(Money::fromUnits(kPaintPrice)), QStringLiteral("Colour Inc"),
                               QStringLiteral("Store")});
        db->execute(material, {QStringLiteral("B-1"), QStringLiteral("Bolts"), QVariant::fromValue(Money::fromUnits(10000)),
                               50.0, QVariant::fromValue(Money::fromUnits(kBoltPrice)), QStringLiteral("Fix Co"),
                               QStringLiteral("Shelf 1")});
        transaction.commit();
    } catch (const DbError &e) {
        *why = e.message();
        return false;
    }
    return true;
}

// --- Driving the windows ----------------------------------------------------------------

Saver::~Saver()
{
    // Posted deferred deletes are sent at once, so windows closed here are destroyed now rather
    // than at a later turn of the event loop.
    WindowRegistry::instance().closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString Saver::messagesSince(int count) const
{
    // Joins "title: text" of each message from index `count` on, to explain a failure.
    QStringList texts;
    for (int i = count; i < m_dialogs.messages.size(); ++i)
        texts << m_dialogs.messages.at(i).title.trimmed() + QStringLiteral(": ") + m_dialogs.messages.at(i).text;
    return texts.join(QStringLiteral(" / "));
}

frmJobCard *Saver::fillCard(const QString &tag, qint64 k, QString *why)
{
    // Any message that appears while the card is filled is a failure, even though no save has been
    // clicked; the window is left open on every failure.
    const int before = int(m_dialogs.messages.size());
    QPointer<frmJobCard> card = WindowRegistry::instance().open<frmJobCard>();
    if (!card) {
        *why = QStringLiteral("the card did not open: ") + messagesSince(before);
        return nullptr;
    }
    const QString code = cardCode(tag, k);
    const Expected e = expectedFor(k);
    type(card->txtJCode, code);
    type(card->txtJob, cardName(code));
    typeInCombo(card->dbcClient, QStringLiteral("Acme"));
    typeInCombo(card->dbcProLead, QStringLiteral("Ann"));
    struct Task {
        const char *step, *name, *employee;
        double hours;
    };
    // Frame is done by Ann for frameHours and Paint by Bob for 2.5 hours, so the card's hours cost
    // is expectedFor's frameCost plus paintCost.
    for (const Task &t : {Task{"1", "Frame", "Ann", e.frameHours}, Task{"2", "Paint", "Bob", 2.5}}) {
        type(card->txtETask, QString::fromLatin1(t.name));
        type(card->txtEStep, QString::fromLatin1(t.step));
        if (!choose(card->dbcEEmp, QString::fromLatin1(t.employee), why))
            return nullptr;
        type(card->txtEHours, QString::number(t.hours));
        if (!click(card->cmdTAdd, why))
            return nullptr;
    }
    if (!choose(card->dbcMat, QStringLiteral("Paint"), why))
        return nullptr;
    type(card->txtMatNo, QString::number(e.cardPaint));
    if (!click(card->cmdAdd, why))
        return nullptr;
    if (m_dialogs.messages.size() > before) {
        *why = QStringLiteral("filling card %1: %2").arg(code, messagesSince(before));
        return nullptr;
    }
    return card;
}

bool Saver::clickSaveCard(frmJobCard *card, QString *why)
{
    const int before = int(m_dialogs.messages.size());
    // Saving may close and delete the card, so it is watched through a QPointer; sending the
    // deferred deletes makes that pointer null if it was deleted.
    QPointer<frmJobCard> watched(card);
    if (!click(card->cmdJAdd, why))
        return false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_dialogs.messages.size() > before) {
        *why = QStringLiteral("saving card %1: %2").arg(watched ? watched->txtJCode->text() : QString(), messagesSince(before));
        return false;
    }
    // A save counts only when no message appeared and the card closed or hid; a card still visible
    // means the window kept it.
    if (watched && watched->isVisible()) {
        *why = QStringLiteral("the card stayed open without a word");
        return false;
    }
    return true;
}

bool Saver::saveCard(const QString &tag, qint64 k, QString *why)
{
    frmJobCard *card = fillCard(tag, k, why);
    return card && clickSaveCard(card, why);
}

frmLEntry *Saver::logWindow(QString *why)
{
    // The log window is opened once and reused by later calls; a new one is opened only when m_log
    // is empty.
    if (!m_log) {
        const int before = int(m_dialogs.messages.size());
        m_log = WindowRegistry::instance().open<frmLEntry>();
        if (!m_log || m_dialogs.messages.size() > before) {
            *why = QStringLiteral("the log entry window did not open: ") + messagesSince(before);
            return nullptr;
        }
    }
    return m_log;
}

bool Saver::fillLog(const QString &tag, qint64 k, QString *why)
{
    const QString code = cardCode(tag, k);
    const Expected e = expectedFor(k);
    // Every entry is 2 hours by Ann on Frame, noted "entry <code>", with the bolts and completion
    // mark that expectedFor gives for k.
    EntryPlan plan;
    plan.project = cardName(code);
    plan.employee = QStringLiteral("Ann");
    plan.task = QStringLiteral("Frame");
    plan.hours = kLogHours;
    plan.note = QStringLiteral("entry ") + code;
    plan.completesProject = e.completes;
    plan.materials = {{QStringLiteral("Bolts"), e.logBolts}};
    return fillEntry(plan, why);
}

bool Saver::fillEntry(const EntryPlan &plan, QString *why)
{
    frmLEntry *w = logWindow(why);
    if (!w)
        return false;
    const int before = int(m_dialogs.messages.size());
    if (!choose(w->dbcPJob, plan.project, why) || !choose(w->dbcPEmp, plan.employee, why)
        || !choose(w->dbcTask, plan.task, why))
        return false;
    type(w->txtPJHrs, QString::number(plan.hours));
    type(w->txtNote, plan.note);
    w->ckbJP->setChecked(plan.completesProject);
    w->chkMat->setChecked(!plan.materials.isEmpty());
    // Messages that a later click on the add button got past are subtracted from the final check.
    // With materialTries 3, one message on the first click and none on the second leaves answered
    // at 1, so that message is not a failure; messages from the last allowed attempt are not
    // subtracted.
    qsizetype answered = 0; // messages a further click got past
    for (const auto &[material, number] : plan.materials) {
        if (!choose(w->dbcMat, material, why))
            return false;
        type(w->txtMatNum, QString::number(number));
        for (int attempt = 1;; ++attempt) {
            const qsizetype seen = m_dialogs.messages.size();
            if (!click(w->cmdAddMat, why))
                return false;
            if (m_dialogs.messages.size() == seen || attempt >= plan.materialTries)
                break;
            answered += m_dialogs.messages.size() - seen;
        }
    }
    if (m_dialogs.messages.size() - answered > before) {
        *why = QStringLiteral("filling %1: %2").arg(plan.note, messagesSince(before));
        return false;
    }
    return true;
}

bool Saver::clickSaveLog(QString *why)
{
    frmLEntry *w = logWindow(why);
    if (!w)
        return false;
    const int before = int(m_dialogs.messages.size());
    if (!click(w->cmdPJob, why))
        return false;
    if (m_dialogs.messages.size() > before) {
        *why = QStringLiteral("saving the entry: ") + messagesSince(before);
        return false;
    }
    // The window clearing its hours field is the sign that it took the entry.
    if (!w->txtPJHrs->text().isEmpty()) {
        *why = QStringLiteral("the entry stayed in the window without a word");
        return false;
    }
    return true;
}

bool Saver::saveLog(const QString &tag, qint64 k, QString *why)
{
    return fillLog(tag, k, why) && clickSaveLog(why);
}

std::shared_ptr<Database> Saver::listConnection(QString *why)
{
    // The list connection is made once and kept; after a failure m_lists stays empty, so the next
    // call tries again.
    if (!m_lists) {
        const int before = int(m_dialogs.messages.size());
        m_lists = connectWindow(nullptr);
        if (!m_lists)
            *why = QStringLiteral("the lists could not connect: ") + messagesSince(before);
    }
    return m_lists;
}

bool Saver::deleteLog(const QString &tag, qint64 k, QString *why)
{
    auto db = listConnection(why);
    if (!db)
        return false;
    try {
        // The entry is found by its project name, "Card c9" for k=9, and exactly one must exist.
        const ResultSet entry = db->queryNative(QStringLiteral("SELECT Task_ID FROM Job_Log WHERE Job = ?"),
                                                {cardName(cardCode(tag, k))});
        if (entry.rows.size() != 1) {
            *why = QStringLiteral("%1 log entries of card %2").arg(entry.rows.size()).arg(cardCode(tag, k));
            return false;
        }
        tasklog::deleteEntry(*db, entry.rows.first().value(0).toLongLong());
    } catch (const DbError &e) {
        *why = QStringLiteral("deleting the entry of %1: %2").arg(cardCode(tag, k), e.message());
        return false;
    }
    return true;
}

bool Saver::deleteProject(const QString &tag, qint64 k, QString *why)
{
    auto db = listConnection(why);
    if (!db)
        return false;
    try {
        // The project is found by its code, and exactly one must exist before
        // projectlist::deleteProject runs.
        const ResultSet job = db->queryNative(QStringLiteral("SELECT Job_ID FROM Job WHERE Job_Code = ?"), {cardCode(tag, k)});
        if (job.rows.size() != 1) {
            *why = QStringLiteral("%1 projects %2").arg(job.rows.size()).arg(cardCode(tag, k));
            return false;
        }
        projectlist::deleteProject(*db, job.rows.first().value(0).toLongLong());
    } catch (const DbError &e) {
        *why = QStringLiteral("deleting project %1: %2").arg(cardCode(tag, k), e.message());
        return false;
    }
    return true;
}

QStringList Saver::roundOf(qint64 k)
{
    // Every round saves a card and its entry; k%3==0 then deletes the entry and k%3==1 deletes the
    // project. For example, k=4 gives card, log, drop and k=5 gives card, log.
    QStringList steps{QStringLiteral("card"), QStringLiteral("log")};
    if (k % 3 == 0)
        steps << QStringLiteral("unlog");
    else if (k % 3 == 1)
        steps << QStringLiteral("drop");
    return steps;
}

bool Saver::runStep(const QString &step, const QString &tag, qint64 k, QString *why)
{
    if (step == QLatin1String("card"))
        return saveCard(tag, k, why);
    if (step == QLatin1String("log"))
        return saveLog(tag, k, why);
    if (step == QLatin1String("unlog"))
        return deleteLog(tag, k, why);
    // Any step name other than the three above deletes the project.
    return deleteProject(tag, k, why);
}

// --- Checking a file --------------------------------------------------------------------

Verdict verifyFile(const QString &path, const Reported &reported)
{
    Verdict v;
    OpenError error = OpenError::None;
    QString message;
    auto db = Database::open(path, settings::databasePassword(), &error, &message);
    if (!db) {
        v.problems << QStringLiteral("the file does not open: ") + message;
        // A file that does not open loses every reported row: 4 per card (project, two tasks, one
        // material) and 2 per entry (entry and its material), deleted ones included.
        v.rowsLost = int(reported.cards.size() * 4 + reported.logs.size() * 2);
        return v;
    }
    v = verifyDatabase(*db, reported);
    v.opened = true;
    return v;
}

Verdict verifyDatabase(Database &database, const Reported &reported)
{
    Verdict v;
    v.opened = true;
    Database *db = &database;
    try {
        const ResultSet check = db->queryNative(QStringLiteral("PRAGMA integrity_check"));
        QStringList lines;
        for (const auto &row : check.rows)
            lines << row.value(0).toString();
        // The integrity check passes only when it returns the single row "ok".
        v.integrityOk = lines == QStringList{QStringLiteral("ok")};
        if (!v.integrityOk)
            v.problems << QStringLiteral("integrity check: ") + lines.join(QStringLiteral("; ")).left(300);

        struct Card {
            qint64 id = 0;
            qint64 k = 0;
            qint64 hoursCost = 0, materials = 0, quoted = 0;
            bool complete = false;
            QHash<QString, QPair<qint64, bool>> tasks; // name -> (subtotal, completed)
            int taskRows = 0;
            QList<qint64> materialCosts;
            QList<qint64> entries;
        };
        QHash<qint64, Card> cards;
        QHash<QString, qint64> idByCode;
        const ResultSet jobs = db->queryNative(QStringLiteral(
            "SELECT Job_ID, Job_Code, Job_Desc, Hours_Cost, Materials_Total, Quoted_Amount, Job_Complete FROM Job"));
        for (const auto &row : jobs.rows) {
            Card c;
            c.id = row.value(0).toLongLong();
            const QString code = row.value(1).toString();
            // mid(1) drops the one-letter tag to recover k.
            c.k = code.mid(1).toLongLong();
            if (row.value(2).toString() != cardName(code))
                v.problems << QStringLiteral("card %1 has the name %2").arg(code, row.value(2).toString());
            c.hoursCost = unitsOf(row.value(3));
            c.materials = unitsOf(row.value(4));
            c.quoted = unitsOf(row.value(5));
            c.complete = row.value(6).toLongLong() != 0;
            if (idByCode.contains(code))
                v.problems << QStringLiteral("card %1 is there twice").arg(code);
            idByCode.insert(code, c.id);
            cards.insert(c.id, c);
        }
        const ResultSet tasks = db->queryNative(QStringLiteral("SELECT Job_ID, Task, Sub_Total, Task_Completed FROM Job_Task"));
        for (const auto &row : tasks.rows) {
            const qint64 job = row.value(0).toLongLong();
            // Rows with a negative Job_ID are skipped in the task and material tables.
            if (job < 0)
                continue; // a card that never reached Save: its rows join no project
            auto it = cards.find(job);
            if (it == cards.end()) {
                v.problems << QStringLiteral("a task of project %1, which is not there").arg(job);
                continue;
            }
            ++it->taskRows;
            it->tasks.insert(row.value(1).toString(), {unitsOf(row.value(2)), row.value(3).toLongLong() != 0});
        }
        const ResultSet mats = db->queryNative(QStringLiteral("SELECT Job_ID, SubCost FROM Job_Materials"));
        for (const auto &row : mats.rows) {
            const qint64 job = row.value(0).toLongLong();
            if (job < 0)
                continue;
            auto it = cards.find(job);
            if (it == cards.end())
                v.problems << QStringLiteral("a material of project %1, which is not there").arg(job);
            else
                it->materialCosts << unitsOf(row.value(1));
        }
        QHash<qint64, qint64> entryCost; // entry key -> cost
        QHash<qint64, qint64> entryJob;
        QHash<QString, int> entriesOf;   // card code -> its log entries, the project there or not
        QHash<qint64, qint64> orphans;   // entry key -> k, entries whose project was deleted
        const ResultSet log = db->queryNative(QStringLiteral("SELECT Task_ID, Job_ID, Task, Est_JobCost, Job_Complete, Job FROM Job_Log"));
        for (const auto &row : log.rows) {
            const qint64 entry = row.value(0).toLongLong();
            const qint64 job = row.value(1).toLongLong();
            // The Job column holds "Card <code>", so mid(5) gives the code.
            const QString code = row.value(5).toString().mid(5);
            const qint64 k = code.mid(1).toLongLong();
            ++entriesOf[code];
            entryCost.insert(entry, unitsOf(row.value(3)));
            entryJob.insert(entry, job);
            auto it = cards.find(job);
            // An entry without its project is allowed only in a k%3==1 round, the round that
            // deletes the project; otherwise it is a problem.
            if (it != cards.end())
                it->entries << entry;
            else if (k % 3 == 1)
                orphans.insert(entry, k); // its project was deleted; the log keeps it
            else
                v.problems << QStringLiteral("a log entry of project %1, which is not there").arg(job);
            if (row.value(2).toString() != QLatin1String("Frame"))
                v.problems << QStringLiteral("log entry %1 names the task %2").arg(entry).arg(row.value(2).toString());
            if ((row.value(4).toLongLong() != 0) != expectedFor(k).completes)
                v.problems << QStringLiteral("log entry %1 has the wrong completion mark").arg(entry);
        }
        QHash<qint64, QList<qint64>> used; // entry key -> material costs
        const ResultSet logMats = db->queryNative(QStringLiteral("SELECT Task_ID, Job_ID, SubCost FROM Job_Log_Mat"));
        for (const auto &row : logMats.rows) {
            const qint64 entry = row.value(0).toLongLong();
            // A used material with a negative entry key is skipped.
            if (entry < 0)
                continue; // still pending in a window that died
            if (!entryJob.contains(entry) || entryJob.value(entry) != row.value(1).toLongLong())
                v.problems << QStringLiteral("a used material of entry %1, which is not there").arg(entry);
            else
                used[entry] << unitsOf(row.value(2));
        }

        for (const Card &c : std::as_const(cards)) {
            const Expected e = expectedFor(c.k);
            const QString code = idByCode.key(c.id);
            const auto frame = c.tasks.value(QStringLiteral("Frame"), {-1, false});
            const auto paint = c.tasks.value(QStringLiteral("Paint"), {-1, false});
            // For k=7 a whole card has Frame 1365000 and Paint 750000 as its only two task rows,
            // hours cost 2115000, one material of 240000, and quoted 2355000, the sum.
            const bool tasksWhole = c.taskRows == 2 && frame.first == e.frameCost && paint.first == e.paintCost;
            const bool materialsWhole = c.materialCosts == QList<qint64>{e.cardMaterials};
            const bool totalsExact = c.hoursCost == e.frameCost + e.paintCost && c.materials == e.cardMaterials
                && c.quoted == c.hoursCost + c.materials;
            if (!tasksWhole || !materialsWhole || !totalsExact) {
                v.problems << QStringLiteral("card %1 is not whole (%2 tasks, %3 materials, totals %4)")
                                  .arg(code).arg(c.taskRows).arg(c.materialCosts.size())
                                  .arg(totalsExact ? QStringLiteral("exact") : QStringLiteral("wrong"));
                continue;
            }
            ++v.cards;
            // A whole card is counted before its entries are checked, so a card with two entries
            // still counts as a card.
            if (c.entries.size() > 1) {
                v.problems << QStringLiteral("card %1 has %2 log entries").arg(code).arg(c.entries.size());
                continue;
            }
            if (c.entries.isEmpty()) {
                // Deleting an entry leaves its task and project marked done.
                if ((frame.second || c.complete) && c.k % 3 != 0)
                    v.problems << QStringLiteral("card %1 is marked done without its log entry").arg(code);
                continue;
            }
            const qint64 entry = c.entries.first();
            // A whole entry costs 2 × 455000 = 910000 and has exactly one material of logMaterial.
            // Its Frame task must be marked done and Paint not, and the project's done mark must
            // match expectedFor.
            const bool entryWhole = entryCost.value(entry) == qint64(kLogHours) * kAnnRate
                && used.value(entry) == QList<qint64>{e.logMaterial} && frame.second && !paint.second
                && c.complete == e.completes;
            if (!entryWhole)
                v.problems << QStringLiteral("the log entry of card %1 is not whole").arg(code);
            else
                ++v.logs;
        }

        for (auto it = orphans.cbegin(); it != orphans.cend(); ++it) {
            if (entryCost.value(it.key()) != qint64(kLogHours) * kAnnRate
                || used.value(it.key()) != QList<qint64>{expectedFor(it.value()).logMaterial})
                v.problems << QStringLiteral("log entry %1, kept after its project was deleted, is not whole").arg(it.key());
            else
                ++v.logs;
        }
        for (const QString &code : reported.cards) {
            // A card must be present exactly when it was not reported deleted; a delete that began
            // with no outcome reported is not judged. Only a saved card that is missing adds lost
            // rows.
            if (idByCode.contains(code) == reported.dropped.contains(code) && !reported.droppedMaybe.contains(code)) {
                if (reported.dropped.contains(code)) {
                    v.problems << QStringLiteral("project %1 was deleted and is there").arg(code);
                } else {
                    v.problems << QStringLiteral("card %1 was saved and is gone").arg(code);
                    v.rowsLost += 4;
                }
            }
        }
        for (const QString &code : reported.logs) {
            // Entries are counted by code from Job_Log, whether or not their project is still
            // there.
            const int entries = entriesOf.value(code);
            if (reported.unlogged.contains(code)) {
                if (entries != 0)
                    v.problems << QStringLiteral("the log entry of card %1 was deleted and is there").arg(code);
            } else if (entries == 0 && !reported.unloggedMaybe.contains(code)) {
                v.problems << QStringLiteral("the log entry of card %1 was saved and is gone").arg(code);
                v.rowsLost += 2;
            }
        }
    } catch (const DbError &e) {
        v.problems << QStringLiteral("reading the file failed: ") + e.message();
    }
    return v;
}

// --- The child process ------------------------------------------------------------------

bool runChildIfAsked(int argc, char **argv, int *exitCode)
{
    // Returns false, letting the program run as usual, unless argv[1] is the child flag; from here
    // on, any early return leaves exit code 2.
    if (argc < 2 || std::strcmp(argv[1], kChildFlag) != 0)
        return false;
    *exitCode = 2;
    if (argc < 7) {
        say("fail the child needs: mode file tag first count [power-loss point]");
        return true;
    }
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString path = QString::fromLocal8Bit(argv[3]);
    const QString tag = QString::fromLocal8Bit(argv[4]);
    const qint64 first = QByteArray(argv[5]).toLongLong();
    const int count = QByteArray(argv[6]).toInt();
    // Without a power-loss point, powerAt is 0.
    const long powerAt = argc > 7 ? QByteArray(argv[7]).toLong() : 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication sees only argv[0], so the child's own arguments are not read as Qt options.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // A fixed English locale makes the windows read text such as "2.5" from QString::number with a
    // decimal point.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const bool power = mode == QLatin1String("power");
    if (power)
        faultfs::install(true);
    if (settings::databaseLocation() != path) {
        say("fail the settings do not point at " + path.toLocal8Bit());
        return true;
    }
    {
        test::FakeDialogService dialogs;
        Saver saver(dialogs);
        QString why;
        // The log window opens before "ready", so its setup falls outside the crash trials'
        // timing.
        if (!saver.logWindow(&why)) {
            say("fail " + why.toUtf8());
            return true;
        }
        say("ready");
        // Counts are reset and the cut armed only after setup, so the point counts only the writes
        // and syncs of the steps.
        if (power) {
            faultfs::resetCounts();
            faultfs::armPowerLoss(powerAt, kPowerLossExit);
        }
        QStringList steps;
        // Whole rounds are added until there are at least `count` steps; with first 1 and count 4
        // this builds card 1, log 1, drop 1, card 2, log 2, and only the first 4 run.
        for (qint64 k = first; steps.size() < count; ++k)
            for (const QString &step : Saver::roundOf(k))
                steps << step + QLatin1Char(' ') + QString::number(k);
        for (int i = 0; i < count; ++i) {
            const QString step = steps.at(i).section(QLatin1Char(' '), 0, 0);
            const qint64 k = steps.at(i).section(QLatin1Char(' '), 1).toLongLong();
            // The "begin" line comes before the step, so the parent knows which delete was under
            // way when the child died.
            say("begin " + step.toUtf8() + ' ' + cardCode(tag, k).toUtf8());
            if (!saver.runStep(step, tag, k, &why)) {
                // Newlines in the reason are replaced so that the failure stays on one protocol
                // line.
                say("fail " + why.toUtf8().replace('\n', ' '));
                return true;
            }
            say(step.toUtf8() + ' ' + cardCode(tag, k).toUtf8());
            if (power)
                say("ops " + QByteArray::number(qint64(faultfs::count(faultfs::Op::Write) + faultfs::count(faultfs::Op::Sync))));
        }
        faultfs::disarm();
    }
    *exitCode = 0;
    return true;
}

} // namespace ll::rel
