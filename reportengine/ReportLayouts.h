#pragma once

#include "reportengine/ReportLayout.h"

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

// Project cards: the project's details, then its estimated tasks or materials.
ReportLayout projectCardWithTasks();            // dataRepProTask
ReportLayout projectCardWithTasksNoCosts();     // dataRpProTaskNC
ReportLayout projectCardWithMaterials();        // dataRepProMat
ReportLayout projectCardWithMaterialsNoCosts(); // dataRpProMatNC

// The work log grouped by employee and by client, with the materials used per entry.
ReportLayout logByEmployee();        // dataRepEmpProj
ReportLayout logByClient();          // dataRepClntProj

// The incomplete tasks of the task window's filter, one line each.
ReportLayout incompleteProjectTasks(); // dtaRepUTasks

} // namespace ll::layouts
