#pragma once

#include "reports/IncompleteTasksQuery.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;

namespace ll {

class Database;
class PopupCombo;
class RecordSource;

// The estimated tasks no log entry has completed yet, earliest due date first, narrowed to
// a project, an employee, a client and a range of due dates, and printed. The list follows
// the filter controls only at Filter or Show All; Print (also Esc) reads the controls as
// they stand.
class frmUTasks final : public QWidget {
    Q_OBJECT
public:
    explicit frmUTasks(QWidget *parent = nullptr);
    ~frmUTasks() override;

    // Connects and reads every incomplete task; false, after telling why, when the database
    // cannot be opened (the window then closes).
    bool load();

    // Opens the window (a child of the main window) maximised, or brings it forward.
    static frmUTasks *openMaximised();

    // The filter as the controls stand now.
    incompletetasks::Filter currentFilter() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void connectEvents();
    void fitToFont();
    void placeList();

    // Handlers, one per user event.
    void projectListClicked();
    void employeeListClicked();
    void clientListClicked();
    void dateRangeClicked(bool ticked);
    void filterClicked();
    void showAllClicked(PopupCombo *combo, const QString &all);
    void printClicked();

    // Reads a combo's record source again, the names of `column` on the tasks (of those not
    // completed only, or of all), and refills its list.
    void readList(RecordSource *source, const QString &column, bool incompleteOnly, PopupCombo *combo);
    // The same for a click on the combo; a failure is told and the list stays.
    void listClicked(RecordSource *source, const QString &column, bool incompleteOnly, PopupCombo *combo);

public:
    // Design controls; each widget's objectName is its member name.
    QLabel *Label12 = nullptr;
    QLabel *Label27 = nullptr;
    PopupCombo *dbcProject = nullptr;
    QPushButton *cmdSJob = nullptr;
    QLabel *Label26 = nullptr;
    PopupCombo *dbcEmp = nullptr;
    QPushButton *cmdSEmp = nullptr;
    QLabel *Label28 = nullptr;
    PopupCombo *dbcClnt = nullptr;
    QPushButton *cmdSClnt = nullptr;
    QCheckBox *chkbx1 = nullptr;
    QGroupBox *Frame7 = nullptr;
    QLabel *Label29 = nullptr;
    QDateEdit *DTStart = nullptr;
    QLabel *Label30 = nullptr;
    QDateEdit *DTEnd = nullptr;
    QPushButton *cmdFilt = nullptr;
    QPushButton *cmdPrnt = nullptr;
    QPushButton *cmdCls = nullptr;
    QTableView *dbgTasks = nullptr;

    ll::RecordSource *dtaJTask = nullptr;
    ll::RecordSource *dtaTProj = nullptr;
    ll::RecordSource *dtaTEmp = nullptr;
    ll::RecordSource *dtaTClnt = nullptr;

private:
    std::shared_ptr<ll::Database> m_db;
};

} // namespace ll
