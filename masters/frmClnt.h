#pragma once

#include "masters/TwinMasterList.h"

namespace ll {

// The clients master list: add a client, edit or delete the selected one, print a listing.
// Its controls and handlers are those of TwinMasterList under the clients' design names;
// only the clients list sorts by a clicked column header.
class frmClnt final : public TwinMasterList {
    Q_OBJECT
public:
    explicit frmClnt(QWidget *parent = nullptr);
    ~frmClnt() override;

    // The controls under their design names.
    QLabel *const &Label12{banner};
    QGroupBox *const &Frame3{frame};
    QLineEdit *const &txtCCode{firstField};
    QLineEdit *const &txtClient{secondField};
    QPushButton *const &cmdCAdd{addButton};
    QPushButton *const &cmdSave{saveButton};
    QTableView *const &dbgClients{grid};
    QPushButton *const &cmdPnt{printButton};
    QPushButton *const &cmdEdit{editButton};
    QPushButton *const &cmdCDel{deleteButton};
    QPushButton *const &cmdCCls{closeButton};
    QPushButton *const &cmdECls{editCloseButton};
    QLineEdit *const &txtCClnt{idField};
    RecordSource *const &dtaClient{records};

private:
    void dbgClientsHeadClick(const QString &column);
};

} // namespace ll
