#pragma once

#include "projects/ProjectList.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace ll {

class RecordSource;
class frmJobCard;

// The project list: every project with its estimated figures, the estimated tasks and
// materials of the selected one, and the place to edit, follow up, print or delete a
// project. A child window of the main window, opened maximised.
class frmJobList final : public QWidget {
    Q_OBJECT
public:
    explicit frmJobList(QWidget *parent = nullptr);
    ~frmJobList() override;

    // Size, place, connect and list all projects; false when the window closed itself.
    bool load();

    // Opens the list maximised, or brings the open one forward. Null when it could not load.
    static frmJobList *showList();
    // The projects changed elsewhere (the card saved or closed): the open list reads its
    // projects again with the option or sort in force; a closed list opens afresh.
    static frmJobList *refreshFromCard();
    // Opens the project card on `jobId` for editing, wired so that its Save or Close shows
    // the project list again. Null when the card could not open.
    static frmJobCard *editProjectCard(qint64 jobId);

    // The project the list has selected; 0 when the list is empty.
    qint64 selectedJobId() const;

private:
    void buildControls();
    void connectEvents();

    // Handlers, one per user event.
    void showOption(projectlist::Show show);
    void sortByColumn(const QString &column);
    void selectedProjectChanged();
    void editClicked();
    void viewProgress();
    void deleteClicked();
    void printList();
    void printWithTasks();
    void printWithMaterials();
    void closeClicked();

    // Reads the projects again with the query in force; false after telling why not.
    bool refreshProjects();
    bool selectedIsComplete() const;

public:
    // Design controls; each widget's objectName is its member name.
    QLabel *Label1 = nullptr;
    QTableView *dbgJList = nullptr;
    QTabWidget *SSTabTask = nullptr;
    QTableView *dbgTasks = nullptr;
    QTableView *dbgMat = nullptr;
    QGroupBox *Frame2 = nullptr;
    QRadioButton *optComp = nullptr;
    QRadioButton *optIncomp = nullptr;
    QRadioButton *optBoth = nullptr;
    QPushButton *cmdPrntL = nullptr;
    QPushButton *cmdPrnPro = nullptr;
    QPushButton *cmdJCard = nullptr;
    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdJLDel = nullptr;
    QPushButton *cmdProg = nullptr;
    QPushButton *cmdJLCls = nullptr;

    // Hidden fields following the selected project: Job_ID, Job_Desc and Job_Complete.
    QLineEdit *txtJNum = nullptr;
    QLineEdit *txtPro = nullptr;
    QLabel *lblComp = nullptr;

    ll::RecordSource *dtaJob = nullptr;
    ll::RecordSource *dtaJTask = nullptr;
    ll::RecordSource *dtaJobMat = nullptr;
};

} // namespace ll
