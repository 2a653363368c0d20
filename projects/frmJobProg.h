#pragma once

#include "reportengine/WorkDone.h"

#include <QWidget>

#include <memory>

class QBarSet;
class QChartView;
class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QValueAxis;

namespace ll {

class Binder;
class Database;
class DbError;
class RecordSource;
class MaterialEdits;
namespace progress {
struct Statistics;
}

// The progress of one project: its details, the work logged against it (completed tasks,
// materials used) or its estimate (tasks, materials), and the quote compared with the work
// done. The progress and billing printouts carry the figures exactly as this window shows
// them, which is why the report module loads projects into it without showing it.
//
// The estimated materials grid is the one place that takes typing: a row's changes are
// written when the row is left; a value its column cannot hold is refused and stays on
// screen for the user to correct (Escape drops it).
class frmJobProg final : public QWidget {
    Q_OBJECT
public:
    explicit frmJobProg(QWidget *parent = nullptr);
    ~frmJobProg() override;

    // Size, place and connect; false when the window closed itself.
    bool load();

    // Loads the window if needed (through WindowRegistry), shows project jobId: visible = maximised and
    // shown; hidden = minimised and not visible (for the report module). Reuses an open window for
    // another project. Returns the window, or null when it could not load.
    static frmJobProg *showProgress(qint64 jobId, bool visible);
    void printProgressReport();  // the print progress button's action
    void printBillingReport();   // the print billing button's action

    qint64 shownJobId() const { return m_jobId; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void connectEvents();
    void showProject(qint64 jobId);
    void readProject();
    void showStatistics();
    void showCompletion();
    void clearStatistics();
    void buildChart();
    void showChart(const ll::progress::Statistics &statistics);

    // Handlers, one per user event.
    void toggleTasks();
    void toggleMaterials();
    void sortCompletedTasks(const QString &column);
    void sortUsedMaterials(const QString &column);
    void sortEstimatedMaterials(const QString &column);
    void materialRowChanged(int current);
    void editProjectCard();
    void closeClicked();

    // Writes the changes typed into a row of the estimated materials; false, after telling
    // why, when they were refused (nothing of the row is then written).
    bool writeMaterialEdits();
    // Runs the progress command for the shown project; false after telling why not.
    bool runProgressCommand(const QString &caption);
    void tell(const ll::DbError &error);

public:
    // Design controls; each widget's objectName is its member name.
    QLabel *lblBanner = nullptr;
    QLabel *lblComp = nullptr;
    QLineEdit *txtProj = nullptr;
    QLineEdit *txtCode = nullptr;
    QLineEdit *txtLead = nullptr;
    QLineEdit *txtClnt = nullptr;
    QLineEdit *txtStart = nullptr;
    QLineEdit *txtFin = nullptr;
    // Hidden: the shown Job_ID and the completion flag.
    QLineEdit *txtJNum = nullptr;
    QCheckBox *chkComp = nullptr;

    QLabel *lblTaskHead = nullptr;
    QPushButton *cmdETasks = nullptr; // "Show Estimated Tasks"
    QPushButton *cmdCTasks = nullptr; // "Show Completed Tasks"
    QTableView *dbgTasks = nullptr;
    QTableView *dbgETasks = nullptr;
    QLabel *lblMatHead = nullptr;
    QPushButton *cmdEMats = nullptr; // "Show Estimated Materials"
    QPushButton *cmdUMats = nullptr; // "Show Used Materials"
    QTableView *dbgMats = nullptr;
    QTableView *dbgAssMat = nullptr;

    QLineEdit *txtQHrs = nullptr;
    QLineEdit *txtAHrs = nullptr;
    QLineEdit *txtTHr = nullptr;
    QLineEdit *txtQLab = nullptr;
    QLineEdit *txtALab = nullptr;
    QLineEdit *txtTLab = nullptr;
    QLineEdit *txtQMat = nullptr;
    QLineEdit *txtAMats = nullptr;
    QLineEdit *txtTMat = nullptr;
    QLineEdit *txtQTot = nullptr;
    QLineEdit *txtATot = nullptr;
    QLineEdit *txtTTot = nullptr;

    // The statistics as a picture: quoted against completed bars, hours on a scale of their
    // own, on a tab beside the materials lists. Bar sets count the rows bottom up (total 0,
    // materials 1, labour 2, hours 3).
    QTabWidget *tabMats = nullptr;
    QChartView *chtProgress = nullptr;

    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdJLCls = nullptr;
    QPushButton *cmdPrnProg = nullptr;
    QPushButton *cmdProBill = nullptr;

    ll::RecordSource *dtaJob = nullptr;
    ll::RecordSource *dtaJobLog = nullptr;
    ll::RecordSource *dtaJLogMat = nullptr;
    ll::RecordSource *dtaJTask = nullptr;
    ll::RecordSource *dtaJobMat = nullptr;

private:
    std::shared_ptr<ll::Database> m_db;
    QString m_location; // the database the window reads
    ll::Binder *m_jobBinder = nullptr;
    ll::MaterialEdits *m_materialEdits = nullptr;
    qint64 m_jobId = 0;
    ll::work::Totals m_done; // the shown project's completed hours, labour and materials
    // The chart's bars: in each series, set 0 is quoted and set 1 completed.
    QBarSet *m_quotedHours = nullptr;
    QBarSet *m_completedHours = nullptr;
    QBarSet *m_quotedAmounts = nullptr;
    QBarSet *m_completedAmounts = nullptr;
    QValueAxis *m_hourScale = nullptr;
    QValueAxis *m_moneyScale = nullptr;
};

} // namespace ll
