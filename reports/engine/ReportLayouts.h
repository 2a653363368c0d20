#pragma once

#include "reports/engine/ReportLayout.h"

namespace ll::layouts {

// Lists and sheets: one level of rows each.
ReportLayout clientListing();        // dataRepClients
ReportLayout employeeListing();      // dataRepEmp
ReportLayout materialsMasterList();  // dataRepMat
ReportLayout projectListSummary();   // DataRepProList
ReportLayout outOfOfficeLogSheet();  // dataRepOOLog

// The work log grouped by employee and by client, with the materials used per entry.
ReportLayout logByEmployee();        // dataRepEmpProj
ReportLayout logByClient();          // dataRepClntProj

} // namespace ll::layouts
