#pragma once

#include "reports/engine/ReportLayout.h"

namespace ll::layouts {

// Lists and sheets: one level of rows each.
ReportLayout clientListing();        // dataRepClients
ReportLayout employeeListing();      // dataRepEmp
ReportLayout materialsMasterList();  // dataRepMat
ReportLayout projectListSummary();   // DataRepProList
ReportLayout outOfOfficeLogSheet();  // dataRepOOLog

// One project's work log against its estimate.
ReportLayout projectProgress();      // dataRepProgress
ReportLayout projectBilling();       // dataRepProInv

} // namespace ll::layouts
