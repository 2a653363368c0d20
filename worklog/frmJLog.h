#pragma once

#include "worklog/TaskLogRules.h"

#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>

class QCheckBox;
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

// The completed task log: the log entries, narrowed by project, employee, client and a
// range of dates and sorted by any column, with the materials used for the selected entry.
// An entry can be deleted here, together with its materials, or opened for editing in the
// log entry window. A separate top-level window, opened maximised.
class frmJLog final : public QWidget {
    Q_OBJECT
public:
    explicit frmJLog(QWidget *parent = nullptr);
    ~frmJLog() override;

    // Connects and fills the lists; false (after telling why) when the database cannot be
    // opened, and the window then closes.
    bool load();

    // Opens the log from scratch: an open one is closed first, so the new one starts with
    // no filter and reads every list again. Null when it could not be opened. `stored` says
    // what the caller has just stored ("The changes to the entry were saved"): lists that
    // cannot be read then are told without a word that would make the user do it again.
    static frmJLog *openAfresh(const QString &stored = {});

    // The filter the boxes and pickers describe now.
    tasklog::Filter currentFilter() const;

private:
    void buildControls();
    void connectEvents();

    // Handlers, one per user event.
    void filterListOpening(PopupCombo *box, RecordSource *source, const QString &column);
    void dateRangeToggled(bool ticked);
    void filterClicked();
    void showAll(PopupCombo *box, const QString &allText);
    void headerClicked(const QString &column);
    void entryChanged();
    void deleteClicked();
    void editClicked();
    void incompleteTasksClicked();
    void closeClicked();

    void showLog(const tasklog::Query &query);
    void showMaterials();
    void tell(const DbError &error);
    // Runs each step that reads lists again, also after one failed, and tells only the first
    // list that cannot be read; `stored` says what was stored just before, if anything.
    void reread(const QString &stored, std::initializer_list<std::function<void()>> steps);
    void tellUnread(const DbError &error);

public:
    // Design controls; each widget's objectName is its member name.
    QLabel *Label12 = nullptr;
    QLabel *Label27 = nullptr;
    PopupCombo *dbcJLJob = nullptr;
    QPushButton *cmdSJob = nullptr;
    QLabel *Label26 = nullptr;
    PopupCombo *dbcJLEmp = nullptr;
    QPushButton *cmdSEmp = nullptr;
    QLabel *Label28 = nullptr;
    PopupCombo *dbcJLClnt = nullptr;
    QPushButton *cmdSClnt = nullptr;
    QCheckBox *chkbx1 = nullptr;
    QGroupBox *Frame7 = nullptr;
    QLabel *Label29 = nullptr;
    QDateEdit *DTStart = nullptr;
    QLabel *Label30 = nullptr;
    QDateEdit *DTEnd = nullptr;
    QPushButton *cmdUTasks = nullptr;
    QPushButton *cmdFilt = nullptr;
    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdDel = nullptr;
    QPushButton *cmdCls = nullptr;
    QTableView *dbgJLog = nullptr;
    QTableView *dbgMats = nullptr;

    // Hidden fields bound to the selected entry: its date, key, project key and task.
    QLineEdit *txtDate = nullptr;
    QLineEdit *txtJNum = nullptr;
    QLineEdit *txtJob = nullptr;
    QLineEdit *txtTask = nullptr;

    RecordSource *dtaJLog = nullptr;
    RecordSource *dtaJLJob = nullptr;
    RecordSource *dtaJLEmp = nullptr;
    RecordSource *dtaJLClnt = nullptr;
    RecordSource *dtaJLogMat = nullptr;

private:
    std::shared_ptr<Database> m_db;
    // While lists are read again: what was stored just before, and whether a list that
    // could not be read has been told already.
    bool m_rereading = false;
    bool m_toldUnread = false;
    QString m_justStored;
};

} // namespace ll
