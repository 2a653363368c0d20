/*
 * Builds the portrait layout for incomplete project tasks: a page header with the title, column
 * headings and a rule, a detail band whose fields sit under those headings, and a page footer.
 * Each heading starts at the same left edge as the field printed beneath it, such as Task at 2955.
 */
#include "reportengine/ReportLayouts.h"

// Read like its design table: band, then controls top to bottom and left to right with
// left, top, width and height in twips, alignment and style.

namespace ll::layouts {

ReportLayout incompleteProjectTasks()
{
    constexpr Align Centre = Align::Centre;
    constexpr Align Right = Align::Right;
    constexpr TextStyles Title = TextStyle::Title;
    constexpr TextStyles Italic = TextStyle::Italic;

    ReportLayout r("dtaRepUTasks", "Incomplete Project Tasks", "Tasks");
    // The width given to page() clears the rightmost control: the Employee field ends at 8460 +
    // 1665 = 10125 twips, under 10350.
    r.page(10350, {800, 500, 500, 500}, QPageLayout::Portrait);
    r.pageHeader("PageHeader", 1440, {
        label("PROJECT  TASKS  -  INCOMPLETE",    0,  135, 10065, 420, Centre, Title),
        label("Project",                         30, 1080,  1020, 240, Italic),
        label("Step",                          2325, 1080,   570, 240, Italic),
        label("Task",                          2955, 1080,  3165, 240, Italic),
        label("Hours",                         6315, 1080,   720, 240, Centre, Italic),
        label("Task Date",                     7230, 1080,   990, 240, Italic),
        label("Employee",                      8460, 1080,  1560, 240, Italic),
        rule(                                     0, 1380, 10065,   0),
    });
    // Each row band is 390 twips tall; its fields start 45 down and end at 285, leaving the rest
    // as space between rows.
    r.detail("Tasks_Detail", 390, {
        field("Project",                         30,   45,  2265, 240),
        field("Step",                          2325,   45,   585, 240),
        field("Task",                          2955,   45,  3165, 240),
        field("Hours",                         6315,   45,   750, 240, Centre),
        field("Task_Date",                     7230,   45,  1035, 240).formatted("d/MM/yy"),
        field("Employee",                      8460,   45,  1665, 240),
    });
    // The footer's rule and its two growing labels share the top edge at 75 twips.
    r.pageFooter("PageFooter", 476, {
        label("%D",                               0,   75,  2835, 240).growing(),
        rule(                                     0,   75, 10065,   0),
        label("Page %p of %P",                 7800,   75,  2265, 240, Right).growing(),
    });
    return r;
}

} // namespace ll::layouts
