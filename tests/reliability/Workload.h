#pragma once

#include "support/ui/FakeDialogService.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <QStringList>

#include <memory>

namespace ll {
class Database;
class frmJobCard;
class frmLEntry;
} // namespace ll

// The saves the reliability suite makes, through the windows' own controls and the delete
// functions the list windows call, and the check of a file after a trial. Round k of user
// `tag` saves the project card "<tag><k>" (two tasks and a material, amounts that follow
// from k), then a log entry against the card's first task with a material used, completing
// the project when k is even; when k % 3 == 0 the entry is deleted again from the task log,
// when k % 3 == 1 the project is deleted from the project list (its log stays).
namespace ll::rel {

QString cardCode(const QString &tag, qint64 k);

// Points the settings and all else kept under the home folder at `home`, never at the
// user's own, and runs windows offscreen unless told otherwise; false when `home` is unusable.
bool useScratchHome(const QTemporaryDir &home);

// A new database file holding the client, employees and materials the saves choose.
bool createWorkloadFile(const QString &path, QString *why);

// One log entry as a user fills it in: the project, employee and task chosen from the
// lists, the hours and the note typed, and each material used chosen from the master list
// with its number, in order.
struct EntryPlan {
    QString project;
    QString employee;
    QString task;
    double hours = 0;
    QString note;
    bool completesProject = false;
    QList<QPair<QString, double>> materials;
    // Clicks of a material's Add, as a user clicks again after a message that it was not added.
    int materialTries = 1;
};

// Drives the windows; needs an application object. Every message a window shows lands in
// the given dialog service, and a save that shows one has failed.
class Saver final {
public:
    explicit Saver(test::FakeDialogService &dialogs) : m_dialogs(dialogs) {}
    ~Saver();

    // A new card filled in (its tasks and material already stored as the window stores
    // them), not yet saved; null with `why` when that failed.
    frmJobCard *fillCard(const QString &tag, qint64 k, QString *why);
    // Clicks Save: true when the card was saved and closed without a word.
    bool clickSaveCard(frmJobCard *card, QString *why);
    bool saveCard(const QString &tag, qint64 k, QString *why);

    // The log entry window, opened once and kept open as a user keeps it.
    frmLEntry *logWindow(QString *why);
    // Fills the entry for save k, with its material added; false with `why` on failure.
    bool fillLog(const QString &tag, qint64 k, QString *why);
    // Fills any entry, its materials added one after another; false with `why` on failure.
    bool fillEntry(const EntryPlan &plan, QString *why);
    // Clicks Add: true when the entry was saved without a word.
    bool clickSaveLog(QString *why);
    bool saveLog(const QString &tag, qint64 k, QString *why);

    // Deletes as the task log and the project list do; false with `why` on failure.
    bool deleteLog(const QString &tag, qint64 k, QString *why);
    bool deleteProject(const QString &tag, qint64 k, QString *why);

    // The steps of round k, in order: "card", "log", then "unlog" or "drop" or neither.
    static QStringList roundOf(qint64 k);
    bool runStep(const QString &step, const QString &tag, qint64 k, QString *why);

private:
    std::shared_ptr<Database> listConnection(QString *why);
    QString messagesSince(int count) const;
    test::FakeDialogService &m_dialogs;
    QPointer<frmLEntry> m_log;
    std::shared_ptr<Database> m_lists;
};

// What a child reported committed, by card code.
struct Reported {
    QSet<QString> cards;
    QSet<QString> logs;
    QSet<QString> unlogged; // log entries deleted
    QSet<QString> dropped;  // projects deleted
    // Deletes begun but not reported: a process killed between the commit and its report
    // leaves either state, both sound.
    QSet<QString> unloggedMaybe;
    QSet<QString> droppedMaybe;
    int count() const { return int(cards.size() + logs.size() + unlogged.size() + dropped.size()); }
};

struct Verdict {
    bool opened = false;
    bool integrityOk = false;
    int rowsLost = 0;
    QStringList problems; // every one a failure: a half save, a lost save, damage
    int cards = 0;        // whole cards found
    int logs = 0;         // whole log entries found
    bool ok() const { return problems.isEmpty(); }
};

// Opens the file with the configured password and checks it: the engine's integrity check,
// every card and log entry in the file whole with exact amounts, no row of a save without
// the rest of it, and every reported save there.
Verdict verifyFile(const QString &path, const Reported &reported);
// The same checks over a connection already open.
Verdict verifyDatabase(Database &db, const Reported &reported);

// The child side: a test binary or the reliability program passes its arguments here
// first; it returns true (with the exit code) when they asked for a child.
bool runChildIfAsked(int argc, char **argv, int *exitCode);
inline constexpr char kChildFlag[] = "--reliability-child";
inline constexpr int kPowerLossExit = 86;

} // namespace ll::rel
