#pragma once

#include "data/Money.h"
#include "worklog/LogEntryRules.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace ll {

class Database;
class DbError;
class PopupCombo;
class RecordSource;

// The log entry window: an estimated task of an open project reported as done (employee,
// date, hours, note, whether it completes the project), with the materials used for it.
//
// Materials are written the moment they are added. Until their entry is saved they carry
// the window's own provisional number (negative, reserved in the file on the first add), so
// two windows, on one machine or on two, never attach, list or delete each other's rows.
// Add saves the entry, attaches the window's rows of that project, marks the task completed
// and, when ticked, the project, all in one transaction. However the window closes, the rows
// still pending are deleted.
//
// Every control of the edit mode stands hidden in the place of its add-mode twin; editEntry()
// switches the window to change a logged entry. Save writes the entry and its project's
// completion in one transaction; materials are added to and removed from the entry at once.
// However the edit window closes, the completed task log opens again afresh, and fields not
// saved are dropped.
class frmLEntry final : public QWidget {
    Q_OBJECT
public:
    explicit frmLEntry(QWidget *parent = nullptr);
    ~frmLEntry() override;

    // Size, place, connect and fill the lists. The window stays open, empty, when the
    // database cannot be opened (the reason has been told), so it always returns true.
    bool load();

    // The provisional number of the window's pending materials; 0 before the first add.
    qint64 provisionalNumber() const { return m_provisional; }

    // Switches the window to edit mode for the log entry `entryKey` of the project numbered
    // `projectNumber` (the entry keeps its project and `task`). Unsaved work in the window
    // (an entry being added, a changed edit) is first saved or discarded as the user answers.
    // False, after telling why, when the entry cannot be read, the user keeps the work, or
    // saving or discarding it failed; the window then stays as it was.
    bool editEntry(qint64 entryKey, qint64 projectNumber, const QString &task);
    bool isEditing() const { return m_editing; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void connectEvents();
    // Shows the controls of one mode and hides their twins.
    void showModeControls(bool editing);

    // Handlers, one per user event.
    void projectListOpening();
    void projectTextChanged();
    void projectChosen();
    void employeeListOpening();
    void employeeChosen(int index);
    void taskListOpening();
    void taskTextChanged();
    void taskChosen();
    bool addEntry();
    void newProject();
    void newEmployee();
    void viewProjectList();
    void viewTaskLog();
    void closeClicked();
    void sourceToggled(bool master);
    void assignedListOpening();
    void masterListOpening();
    void materialChosen(ll::logentry::MaterialSource source);
    void numberChanged();
    void addMaterial(ll::logentry::MaterialSource source);
    void removeMaterial();
    void editEmployeeListOpening();
    void editEmployeeChanged();
    void editHoursChanged();
    void saveClicked();
    // Writes the edited entry; false after telling why not.
    bool saveEditedEntry();
    void editCloseClicked();

    // Enabling rules.
    void applyEntryRules();
    void applyRemoveRule();
    void applySaveRule();

    // What the boxes name. A text that matches nothing in its list locates nothing, so an
    // entry never mixes a typed text with an earlier choice; among equal names the one
    // picked from the list is meant.
    void locateProject();
    void locateTask();
    void setProject(int row);
    // The budget line for the project with key `jobId` and number `number`; hidden for 0.
    void showBudget(qint64 jobId, qint64 number);
    void readTasks();
    void readAssignedMaterials();
    void readMasterMaterials();

    // The materials of `project` used on the picker's date, this window's pending ones
    // included.
    void showMaterialsOfTheDay(qint64 project);
    // False when the lists could not be read again (told: the entry was saved).
    bool resetForNextEntry();
    void showEntryMaterials();
    // Puts the edited entry's stored values back into the fields.
    void showStoredEntry();
    // The employee the edit-mode box names, and so the rate of the cost.
    void locateEditEmployee();
    void recomputeCost();
    // Writes the edited entry and its project's completion in one transaction. Throws
    // DbError; then nothing has been written.
    void saveEdit(const QVariantMap &row, bool completesProject);
    // Writes the entry, its materials and the completions in one transaction. Throws DbError;
    // then nothing has been written.
    void saveEntry(const QVariantMap &row);
    // The window's pending materials, deleted; throws DbError.
    void deletePendingMaterials();
    void dropPendingMaterials();
    // The pending materials of the located project that the list shows.
    int pendingShown() const;

    // Unsaved work before the window shows another entry: an entry being added (typed fields
    // or pending materials) or an edit whose fields differ from the stored entry.
    bool holdsEntryBeingAdded();
    bool editChanged() const;
    // Asks what becomes of unsaved work and does it; false when the work stays.
    bool settleUnsavedWork();
    qint64 ensureProvisionalNumber();

    void refuse(const QString &text);
    void tell(const ll::DbError &error);
    bool connected() const { return m_db != nullptr; }

public:
    // Design controls; each widget's objectName is its member name.
    QLabel *Label12 = nullptr;
    QGroupBox *Frame5 = nullptr;
    QLabel *Label19 = nullptr;
    PopupCombo *dbcPJob = nullptr;
    QComboBox *dbcPJobE = nullptr;
    QPushButton *cmdNewPro = nullptr;
    QLabel *lblClnt = nullptr;
    QLabel *lblClntE = nullptr;
    // The chosen project's quoted hours and labour against what is logged for it; empty and
    // hidden while no project is chosen.
    QLabel *lblBudget = nullptr;
    QLabel *Label18 = nullptr;
    PopupCombo *dbcPEmp = nullptr;
    PopupCombo *dbcPEmpE = nullptr;
    QPushButton *cmdNewEmp = nullptr;
    QLabel *Label1 = nullptr;
    PopupCombo *dbcTask = nullptr;
    QComboBox *dbcJTask = nullptr;
    QLabel *Label20 = nullptr;
    QDateEdit *DTTask = nullptr;
    QCheckBox *ckbJP = nullptr;
    QCheckBox *ckbJPE = nullptr;
    QLabel *Label21 = nullptr;
    QLineEdit *txtPJHrs = nullptr;
    QLabel *Label22 = nullptr;
    QLineEdit *txtNote = nullptr;
    QPushButton *cmdPJob = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdPro = nullptr;
    QPushButton *cmdJobLog = nullptr;
    QPushButton *cmdJCls = nullptr;
    QPushButton *cmdClose = nullptr;

    QGroupBox *Frame1 = nullptr;
    QLabel *Label3 = nullptr;
    QCheckBox *chkMat = nullptr;
    QCheckBox *chkEmat = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *txtMatNum = nullptr;
    PopupCombo *dbcJobMat = nullptr;
    PopupCombo *dbcMat = nullptr;
    QPushButton *cmdAddJobMat = nullptr;
    QPushButton *cmdAddMat = nullptr;
    QPushButton *cmdEJmat = nullptr;
    QPushButton *cmdEmat = nullptr;
    QPushButton *cmdRemove = nullptr;
    QTableView *dbgMats = nullptr;

    // Hidden fields: the located project's number, the chosen employee's hourly rate and the
    // chosen task's Task_ID.
    QLineEdit *txtProj = nullptr;
    QLineEdit *txtEmpRate = nullptr;
    QLineEdit *txtTaskID = nullptr;
    // Edit mode: the entry's cost, as a currency amount.
    QLineEdit *txtCost = nullptr;

    ll::RecordSource *dtaEmp = nullptr;
    ll::RecordSource *dtaJob = nullptr;
    ll::RecordSource *dtaJLog = nullptr;
    ll::RecordSource *dtaLogMat = nullptr;
    ll::RecordSource *dtaJobMat = nullptr;
    ll::RecordSource *dtaMat = nullptr;
    ll::RecordSource *dtaJTask = nullptr;
    ll::RecordSource *dtaJTask2 = nullptr;

private:
    struct Project {
        qint64 jobId = 0; // 0: none located
        qint64 number = 0;
        QString name;
        QString client;
    };

    std::shared_ptr<ll::Database> m_db;
    Project m_project;
    QString m_employee;              // empty: none chosen
    std::optional<ll::Money> m_rate; // none when the employee's rate is empty
    qint64 m_taskId = 0;             // 0: none located
    QString m_task;                  // the located task's own name
    // The project whose rows dtaJTask and dtaJobMat hold; -1 for none.
    qint64 m_tasksOf = -1;
    qint64 m_assignedOf = -1;
    qint64 m_provisional = 0; // 0 until the first material reserves one
    bool m_editing = false;

    // Edit mode.
    qint64 m_entryKey = 0;
    QVariantMap m_stored; // the entry as it was read
    ll::Money m_cost;      // the cost field's amount
    // Hours or employee changed since the entry was opened: the cost is worked out again.
    bool m_costChanged = false;
    bool m_editSaved = false; // Save stored the edit: the log opening afterwards says so
};

} // namespace ll
