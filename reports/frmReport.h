#pragma once

#include <QPageLayout>
#include <QVariantList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ll {

class Binder;
class Database;
class DataEnvironment;
class PopupCombo;
class RecordSource;

// The report module: a list of report options on the left; the chosen option shows its
// caption, the controls that choose its values and its run button on the right. Every
// choice of an option starts from the same reset as the opening: the last 30 days, the
// combos' starting texts, everything on the right hidden. The chosen project is the
// current row of dtaJob and outlives the reset.
class frmReport final : public QWidget {
    Q_OBJECT
public:
    explicit frmReport(QWidget *parent = nullptr);
    ~frmReport() override;

    // Size, place, connect, reset. False (after telling why) when the database cannot be
    // opened; the window then closes.
    bool load();

private:
    struct Option {
        QRadioButton *option = nullptr;
        QString caption;
        QVector<QWidget *> shown;
        QPushButton *run = nullptr;
        QVector<QWidget *> needProject; // enabled only while a project exists
    };

    void buildControls();
    void connectEvents();
    // False when the database has gone and the window is closing.
    bool reset();
    bool reconnectIfMoved();
    void readLists();
    void readTaskLists();
    bool projectExists() const;
    // False, after telling so and starting the option again, when another database has been
    // opened since the values on show were chosen.
    bool valuesFromTheFileInForce();

    // Handlers, one per user event.
    void optionChosen(const Option &option);
    void dateRangeToggled(bool ticked);
    void taskProjectsClicked();
    void taskEmployeesClicked();
    void clientsClicked();
    void projectsClicked();
    void projectChosen();
    void showAllEmployees();
    void showAllClients();
    void runProjectList();
    void runProjectCard(const QString &report, int dataEnvironment);
    void runIncompleteTasks(bool byEmployee);
    void runLogReport(bool byEmployee);
    void runThroughProgress(bool billing);

    // The run protocol: the data source is made, its previous result closed, `prepare`
    // sets its text or parameters (and runs it where the command takes parameters), then
    // the orientation is set and the report shown. A failure is told and nothing shown.
    void runReport(const QString &name, QPageLayout::Orientation orientation,
                   const std::function<void(DataEnvironment &, const QString &)> &prepare);

public:
    // Design controls; each widget's objectName is its member name.
    QLabel *Label12 = nullptr;
    QLabel *Image1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QRadioButton *otpOut = nullptr;
    QRadioButton *optProETask = nullptr;
    QRadioButton *optProCard = nullptr;
    QFrame *Line1 = nullptr;
    QLabel *Label5 = nullptr;
    QRadioButton *optITP = nullptr;
    QRadioButton *optTE = nullptr;
    QFrame *Line2 = nullptr;
    QLabel *Label4 = nullptr;
    QRadioButton *optEmp = nullptr;
    QRadioButton *otpCln = nullptr;
    QRadioButton *optComp = nullptr;
    QRadioButton *optChg = nullptr;
    QFrame *Line3 = nullptr;
    QLabel *Label6 = nullptr;
    QRadioButton *optPTwoC = nullptr;
    QRadioButton *ootPMwoC = nullptr;

    QLabel *Label1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QRadioButton *Option3 = nullptr;
    QCheckBox *chbDate = nullptr;
    QLabel *Label2 = nullptr;
    QDateEdit *DTStart = nullptr;
    QLabel *Label3 = nullptr;
    QDateEdit *DTEnd = nullptr;
    QLabel *lblPro = nullptr;
    QLabel *lblEmp = nullptr;
    QLabel *lblClnt = nullptr;
    PopupCombo *dbcJLJob = nullptr;
    PopupCombo *dbcTP = nullptr;
    PopupCombo *dbcTE = nullptr;
    QComboBox *dbcEmp = nullptr;
    PopupCombo *dbcJLClnt = nullptr;
    QPushButton *cmdSEmp = nullptr;
    QPushButton *cmdSClnt = nullptr;

    QPushButton *cmdProList = nullptr;
    QPushButton *cmdPTasks = nullptr;
    QPushButton *cmdProCard = nullptr;
    QPushButton *cmdIPT = nullptr;
    QPushButton *cmdIET = nullptr;
    QPushButton *cmdEmpR = nullptr;
    QPushButton *cmdClntR = nullptr;
    QPushButton *cmdPro = nullptr;
    QPushButton *cmdChrg = nullptr;
    QPushButton *cmdPTNV = nullptr;
    QPushButton *cmdPENV = nullptr;
    QPushButton *cmdCls = nullptr;

    // Hidden: the number of the chosen project, empty only when there is no project.
    QLineEdit *txtJNum = nullptr;

    RecordSource *dtaJob = nullptr;
    RecordSource *dtaJobTask = nullptr;
    RecordSource *dtaEmp = nullptr;
    RecordSource *dtaJLClnt = nullptr;

private:
    std::shared_ptr<Database> m_db;
    QString m_location; // the file the record sources read
    // When the name lists were last read, and from which connection: an option click reads
    // them again only when rows may have changed since.
    std::pair<qint64, qint64> m_listsStamp;
    const Database *m_listsFrom = nullptr;
    Binder *m_binder = nullptr;
    QVector<Option> m_options;
    QVector<QWidget *> m_rightSide; // everything the reset hides
};

} // namespace ll
