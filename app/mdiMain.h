#pragma once

#include "ui/WindowKit.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <exception>
#include <memory>

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;
class QToolButton;

namespace ll {

class LongTask;
namespace backup {
struct Result;
}

// The main window: menu bar, tool bar and the MDI area every child window lives in.
class mdiMain final : public QMainWindow {
    Q_OBJECT
public:
    explicit mdiMain(QWidget *parent = nullptr);
    ~mdiMain() override;

    // The start-up check of the configured database; the window opens whatever it finds.
    bool load();

    // The database path read at load; it keeps that value for the whole run.
    QString dDir;
    // The current directory, taken by each compaction.
    QString cDir;

    QMdiArea *mdiArea() const { return m_area; }

    // Opens window W for a menu or tool bar command. A failure while the window is made or
    // loaded just ends the command: the user may try again.
    template <class W> static W *openIgnoringFailure(bool child = true, bool normal = false)
    {
        try {
            auto &registry = WindowRegistry::instance();
            return normal ? registry.openNormal<W>(child) : registry.open<W>(child);
        } catch (const std::exception &) {
            return nullptr;
        }
    }

    QMenu *mnuFile = nullptr;
    QAction *mnuFileOp = nullptr;
    QMenu *mnuFileDb = nullptr;
    QAction *mnuFileDbCom = nullptr;
    QAction *mnuFileDbDel = nullptr;
    QAction *mnuFileDbPwd = nullptr;
    QAction *mnuFileDbSep = nullptr;
    QAction *mnuFileDbBak = nullptr;
    QAction *mnuFileDbRst = nullptr;
    QAction *mnuFileDbSlv = nullptr;
    QAction *mnusep3 = nullptr;
    QAction *mnuFileOv = nullptr;
    QAction *mnuSep1 = nullptr;
    QAction *mnuFileNewPro = nullptr;
    QAction *mnuSep2 = nullptr;
    QAction *mnuFileEx = nullptr;
    QMenu *mnulog = nullptr;
    QAction *mnuLogEnt = nullptr;
    QAction *mnuLogVw = nullptr;
    QMenu *mnuMaint = nullptr;
    QAction *mnuMaintEmp = nullptr;
    QAction *mnuMaintClnt = nullptr;
    QAction *mnuMainMat = nullptr;
    QAction *mnuMaintPro = nullptr;
    QMenu *mnuRep = nullptr;
    QAction *mnuRepMod = nullptr;
    QAction *mnuSep4 = nullptr;
    QAction *mnuRepLog = nullptr;
    QMenu *mnuWind = nullptr;
    QMenu *mnuhelp = nullptr;
    QAction *mnuHelpTop = nullptr;
    QAction *mnuhelptip = nullptr;
    QAction *mnuHelpSep7 = nullptr;
    QAction *mnuHelpAb = nullptr;

    QToolBar *Toolbar1 = nullptr;
    QToolButton *fbttnCls = nullptr;
    QToolButton *fbtnOv = nullptr;
    QToolButton *fbtnJobs = nullptr;
    QToolButton *fbtnJobList = nullptr;
    QToolButton *fbtnEntry = nullptr;
    QToolButton *fbtnJLog = nullptr;
    QToolButton *FlatMat = nullptr;
    QToolButton *fbtnClients = nullptr;
    QToolButton *fbtnEmp = nullptr;
    QToolButton *fbtnReports = nullptr;
    QToolButton *fbtnMLog = nullptr;
    QToolButton *fbtnHelp = nullptr;

public slots:
    // One handler per command; the menu item and its tool button both call it.
    void openDatabase();
    void compactDatabase();
    void deleteAllData();
    void changeDatabasePassword();
    void backUpNow();
    void restoreFromBackup();
    void salvageDamagedDatabase();
    // The day's backup copy, written beside the windows' work when none is there yet; the
    // program does this once it has run a whole day, and at its end.
    void backUpInBackgroundIfDue();
    void openOverview();
    void openNewProject();
    void exitProgram();
    void openLogEntry();
    void openTaskLog();
    void openEmployees();
    void openClients();
    void openMaterials();
    void openProjects();
    void openReportModule();
    void printOutOfOfficeLogSheet();
    void openHelpTopics();
    void openTipOfTheDay();
    void openAbout();
    // The tip of the day as start-up shows it (modeless, its box ticked).
    void showTipAtStartup();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Lets go of the database for a command that replaces its file: true when no window
    // holds it (the report data sources are let go); else tells `refusal` under `title`.
    bool letGoOfTheDatabase(const QString &refusal, const QString &title);
    // Tells, once, a backup that failed or went to another folder than asked.
    void tellBackupProblem(const backup::Result &result);
    // Waits for the day's copy written beside the work, if one is, and tells how it went.
    void finishBackgroundBackup();
    void backUpAtExit();
    void buildMenus();
    void buildToolBar();
    void fillWindowMenu();
    QToolButton *addToolButton(const QString &name, const QString &caption, const QString &toolTip,
                               const QString &icon, void (mdiMain::*handler)());

    QMdiArea *m_area = nullptr;
    QList<QToolButton *> m_toolButtons;
    std::unique_ptr<LongTask> m_backup; // the day's copy, while it is written beside the work
    std::shared_ptr<backup::Result> m_backupResult;
    QDateTime m_startedAt = QDateTime::currentDateTime();
};

} // namespace ll
