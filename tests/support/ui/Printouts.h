#pragma once

#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPreview.h"
#include "support/ui/Controls.h"
#include "ui/WindowKit.h"

namespace ll::test {

// Ends what a test's printouts and windows left behind: every preview, every window and
// every report data source, so that the next test reads its own database.
inline void closePrintouts()
{
    for (const QString &name : reportNames())
        if (Report *r = findReport(name); r && r->preview())
            delete r->preview();
    WindowRegistry::instance().closeAll();
    settle();
    DataEnvironment::releaseAll();
}

} // namespace ll::test
