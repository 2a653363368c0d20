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

private:
    void dbgClientsHeadClick(const QString &column);
};

} // namespace ll
