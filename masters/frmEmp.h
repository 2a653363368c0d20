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

// The employees master list: add an employee, edit or delete the selected one, print a listing.
class frmEmp final : public QWidget {
    Q_OBJECT
public:
    explicit frmEmp(QWidget *parent = nullptr);
    ~frmEmp() override;

    // Sizes and places the window and reads the list; false when the database file is
    // missing (the message has been shown) or cannot be read.
    bool load();

    QLabel *Label12 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *txtEmp = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *txtERate = nullptr;
    QPushButton *cmdEAdd = nullptr;
    QPushButton *cmdSave = nullptr;
    QTableView *dbgEmp = nullptr;
    QPushButton *cmdPnt = nullptr;
    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdEDel = nullptr;
    QPushButton *cmdClose = nullptr;
    QPushButton *cmdEClose = nullptr;
    QLineEdit *txtCemp = nullptr;
    RecordSource *dtaEmp = nullptr;

private:
    void txtFieldChange();
    void txtCempChange();
    void cmdEAddClick();
    void cmdEditClick();
    void cmdSaveClick();
    void cmdEDelClick();
    void cmdPntClick();
    void cmdCloseClick();
    void cmdECloseClick();

    void showCurrentId();
    void setEditMode(bool editing);
    // Closes the window and opens it again in add mode with the full list.
    void reopen();

    Binder *m_binder = nullptr;
};

} // namespace ll
