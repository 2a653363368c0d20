#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace ll {

class Binder;
class RecordSource;

// The clients master list: add a client, edit or delete the selected one, print a listing.
class frmClnt final : public QWidget {
    Q_OBJECT
public:
    explicit frmClnt(QWidget *parent = nullptr);
    ~frmClnt() override;

    // Sizes and places the window and reads the list; false when the database file is
    // missing (the message has been shown) or cannot be read.
    bool load();

    QLabel *Label12 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *txtCCode = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *txtClient = nullptr;
    QPushButton *cmdCAdd = nullptr;
    QPushButton *cmdSave = nullptr;
    QTableView *dbgClients = nullptr;
    QPushButton *cmdPnt = nullptr;
    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdCDel = nullptr;
    QPushButton *cmdCCls = nullptr;
    QPushButton *cmdECls = nullptr;
    QLineEdit *txtCClnt = nullptr;
    RecordSource *dtaClient = nullptr;

private:
    void txtFieldChange();
    void txtCClntChange();
    void cmdCAddClick();
    void cmdEditClick();
    void cmdSaveClick();
    void cmdCDelClick();
    void cmdPntClick();
    void cmdCClsClick();
    void cmdEClsClick();
    void dbgClientsHeadClick(const QString &column);

    void showCurrentId();
    void setEditMode(bool editing);
    // Closes the window and opens it again in add mode with the full list.
    void reopen();

    Binder *m_binder = nullptr;
};

} // namespace ll
