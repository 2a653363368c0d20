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
};

} // namespace ll
