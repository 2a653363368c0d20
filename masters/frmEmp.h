#pragma once

#include "masters/TwinMasterList.h"

namespace ll {

// The employees master list: add an employee, edit or delete the selected one, print a
// listing. Its controls and handlers are those of TwinMasterList under the employees'
// design names.
class frmEmp final : public TwinMasterList {
    Q_OBJECT
public:
    explicit frmEmp(QWidget *parent = nullptr);
    ~frmEmp() override;

    // The controls under their design names.
    QLabel *const &Label12{banner};
    QGroupBox *const &Frame1{frame};
    QLineEdit *const &txtEmp{firstField};
    QLineEdit *const &txtERate{secondField};
    QPushButton *const &cmdEAdd{addButton};
    QPushButton *const &cmdSave{saveButton};
    QTableView *const &dbgEmp{grid};
    QPushButton *const &cmdPnt{printButton};
    QPushButton *const &cmdEdit{editButton};
    QPushButton *const &cmdEDel{deleteButton};
    QPushButton *const &cmdClose{closeButton};
    QPushButton *const &cmdEClose{editCloseButton};
    QLineEdit *const &txtCemp{idField};
    RecordSource *const &dtaEmp{records};
};

} // namespace ll
