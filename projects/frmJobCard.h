#pragma once

#include <QVariantMap>
#include <QWidget>

#include <memory>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace ll {

class Binder;
class Database;
class DbError;
class RecordSource;

// The project card: the estimate of a project (header, tasks, materials, totals). Opened
// empty for a new project, or by openForEditing() on a stored one.
//
// Tasks and materials are written the moment they are added. On a new card they carry the
// card's own provisional number (negative, reserved in the file on the first add), so two
// cards never touch each other's rows and rows of a card that died join no project; Save
// re-points them to the new project in the same transaction that creates it. However a new
// card is closed without Save (its Close button, the title bar, its MDI frame, Exit), its
// rows go with it.
class frmJobCard final : public QWidget {
    Q_OBJECT
public:
    explicit frmJobCard(QWidget *parent = nullptr);
    ~frmJobCard() override;

    // Size, place, connect and fill the lists; false when the window closed itself.
    bool load();

    // Loads the card when it is not open and shows the project Job_ID for editing. An open
    // card holding unsaved work (a new project, changes to another) first saves or discards
    // it as the user answers. Returns the card, or null when it could not load or keeps its
    // work.
    static frmJobCard *openForEditing(qint64 jobId);

    bool isEditing() const { return m_editing; }

signals:
    // An edited project's card was saved or closed by its buttons: the project list shows
    // the projects again (the card itself opens or refreshes the list on this signal).
    void projectsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void connectEvents();
    void setUpForEditing(qint64 jobId);
    // Unsaved work: task or material entries typed and not added; on a new card its header
    // typed or its drafts; in edit mode a header changed or a total recalculated since
    // the project was stored.
    bool holdsUnsavedWork() const;
    // Asks what becomes of unsaved work and does it; false when the card keeps it.
    bool settleUnsavedWork();

    // Handlers, one per user event.
    void codeGotFocus();
    void clientClicked();
    void leaderClicked();
    void materialClicked();
    void materialChanged();
    void employeeChanged();
    void addTask();
    void deleteTask();
    void addMaterial();
    void deleteMaterial();
    void sortMaterials(const QString &column);
    void saveNewProject();
    void closeNewProject();
    void saveEditedProject();
    // The two saves without closing the card; false after telling why nothing was stored.
    bool storeNewProject();
    bool storeEditedProject();
    void closeEditedProject();
    void newClient();
    void newMaterial();

    // Enabling rules.
    void updateSaveRule();
    void updateTaskAddRule();
    void updateMaterialAddRule();
    void updateTaskDeleteRule();
    void updateMaterialDeleteRule();

    // The number the card's tasks and materials carry: the provisional number (reserved on
    // first use) of a new card, the project's Job_ID in edit mode. Throws DbError.
    qint64 projectNumber();
    // The same, once it is had: 0 on a new card before its first add.
    qint64 cardNumber() const;
    // Refuses a row whose amount would take the card's totals out of range.
    void requireRoomFor(const QVariant &amount, ll::RecordSource *ownSums, const QString &ownColumn,
                        ll::RecordSource *otherSums, const QString &otherColumn) const;
    // Appends a task or material row under the card's number; nothing is stored on failure.
    void storeRow(ll::RecordSource *source, const QVariantMap &row);
    // After an add: the list shows the card's rows with the new one current and its total is
    // recomputed; in edit mode the other total is shown reformatted as well.
    void showAddedRow(ll::RecordSource *source, const QString &query, void (frmJobCard::*recompute)(qint64),
                      qint64 number, QLineEdit *otherTotal);
    // Delete of a task or material: asks, deletes the current row and recomputes its total.
    void removeCurrentRow(ll::RecordSource *source, const QString &question, void (frmJobCard::*recompute)(qint64));
    // The header and totals columns both Save buttons write into the Job row; throws
    // DbError(DataType) before anything is written when one cannot be stored.
    QVariantMap projectColumns() const;
    // The drafts of a new card; removeDrafts() throws DbError, deleteDrafts() leaves them.
    void removeDrafts();
    void deleteDrafts();
    // The rows of `source` that carry the card's provisional number.
    int draftsShown(const ll::RecordSource *source) const;
    void recomputeTaskSums(qint64 number);
    void recomputeMaterialSum(qint64 number);
    void updateProjectTotal();
    void reloadClients();
    void reloadMaterials();
    void showJobNumber();
    void placeBeside(QWidget *window);

public:
    // Design controls; each widget's objectName is its member name.
    QLabel *Label12 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLineEdit *txtJCode = nullptr;
    QLineEdit *txtJob = nullptr;
    QComboBox *dbcClient = nullptr;
    QPushButton *cmdNewClnt = nullptr;
    QComboBox *dbcProLead = nullptr;
    QDateEdit *DTStart = nullptr;
    QDateEdit *DTEnd = nullptr;
    QCheckBox *chkComp = nullptr;
    QTabWidget *SSTab1 = nullptr;

    QLineEdit *txtETask = nullptr;
    QLineEdit *txtEStep = nullptr;
    QDateEdit *DTTask = nullptr;
    QComboBox *dbcEEmp = nullptr;
    QLineEdit *txtERate = nullptr;
    QLineEdit *txtEHours = nullptr;
    QPushButton *cmdTAdd = nullptr;
    QPushButton *cmdTAdd2 = nullptr;
    QPushButton *cmdDelTask = nullptr;
    QPushButton *cmdDelTask2 = nullptr;
    QTableView *dbgTasks = nullptr;

    QComboBox *dbcMat = nullptr;
    QPushButton *cmdNewMat = nullptr;
    QLineEdit *txtMatNo = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdAdd2 = nullptr;
    QPushButton *cmdDel = nullptr;
    QPushButton *cmdDelMat2 = nullptr;
    QTableView *dbgMats = nullptr;

    QLineEdit *txtLabTotal = nullptr;
    QLineEdit *txtMatTotal = nullptr;
    QLineEdit *txtJQuote = nullptr;
    QPushButton *cmdJAdd = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdJLCls = nullptr;
    QPushButton *cmdCls = nullptr;

    // Hidden fields: the provisional number, the Job_ID of the current project row and the
    // quoted hours.
    QLineEdit *txtJN = nullptr;
    QLineEdit *txtJNum = nullptr;
    QLineEdit *txtJHrsQ = nullptr;

    ll::RecordSource *dtaJob = nullptr;
    ll::RecordSource *dtaClient = nullptr;
    ll::RecordSource *dtaJobMat = nullptr;
    ll::RecordSource *dtaJobMat2 = nullptr;
    ll::RecordSource *dtaMat = nullptr;
    ll::RecordSource *dtaEmp = nullptr;
    ll::RecordSource *dtaJobTask = nullptr;
    ll::RecordSource *dtaJobTask2 = nullptr;

private:
    std::shared_ptr<ll::Database> m_db;
    ll::Binder *m_jobBinder = nullptr;
    bool m_editing = false;
    qint64 m_provisional = 0; // 0 until the first add reserves one
    qint64 m_jobId = 0;       // the edited project
    bool m_rereadingMaterials = false;
    bool m_unsavedEdit = false; // edit mode: the header or a total changed since it was stored
};

} // namespace ll
