#pragma once

#include "reports/engine/ReportLayout.h"

namespace ll::layouts {

// Lists and sheets: one level of rows each.
ReportLayout clientListing();        // dataRepClients
ReportLayout employeeListing();      // dataRepEmp
ReportLayout materialsMasterList();  // dataRepMat
ReportLayout projectListSummary();   // DataRepProList
ReportLayout outOfOfficeLogSheet();  // dataRepOOLog

// The incomplete tasks of the task window's filter, one line each.
ReportLayout incompleteProjectTasks(); // dtaRepUTasks

} // namespace ll::layouts
