/*
 * Builds two landscape work-log layouts over the Job_Log_Grouping command, one grouped by employee
 * and one by client. Each nests three levels: a group header per top-level row showing the name, a
 * group header per Job_Log entry, and a detail line per Job_Log_Mat row, so materials print under
 * their entry. An entry footer closes each entry. The outer footer closes the name with the sum of
 * Hours over its entries.
 */
#include "reportengine/ReportLayouts.h"

// The work log by employee and by client: a group per name, a line per log entry under it
// and a line per material used on the entry, with the group's hours totalled at its foot.

namespace ll::layouts {

namespace {
constexpr Align Right = Align::Right;
constexpr Align Centre = Align::Centre;
constexpr TextStyles Title = TextStyle::Title;
constexpr TextStyles Bold = TextStyle::Bold;
constexpr TextStyles Italic = TextStyle::Italic;
constexpr TextStyles BoldUnderlined = TextStyles(TextStyle::Bold) | TextStyle::Underlined;
// These strings serve as the group set, the detail set and the .of source alike, so one constant
// keeps all three uses identical.
const QString Entries = QStringLiteral("Job_Log");
const QString Materials = QStringLiteral("Job_Log_Mat");
} // namespace

ReportLayout logByEmployee()
{
    // The third argument repeats the command that kCatalogue gives these reports.
    ReportLayout r("dataRepEmpProj", "Ledgerline by Employee", "Job_Log_Grouping");
    r.page(14190, {500, 500, 500, 500}, QPageLayout::Landscape);
    r.pageHeader("Section2", 675, {
        label("LEDGERLINE BY EMPLOYEE",     0,   0,  7937, 454, Title),
        rule(                               0, 567, 14060,   0),
    });
    // In Paginator::walk, startsNewPage ends the page before each employee once something stands
    // on it. keepTogether makes place reserve followingHeight, so the name and captions move with
    // the first entry line.
    r.groupHeader("Employee", {}, 735, {
        field("Employee",                 340, 113,  2955, 240, BoldUnderlined),
        label("Date Completed",           907, 454,  1361, 240, Italic),
        label("Project",                 2381, 454,  2835, 240, Italic),
        label("Task Completed",          5669, 454,  2490, 240, Italic),
        label("Hours",                   9676, 454,   793, 240, Right, Italic),
        label("Notes or Comments",      10658, 454,  2948, 240, Italic),
        rule(                             907, 680, 13155,   0),
    }).startsNewPage().keepTogether();
    // Fields sit under their captions; Hours is right-aligned and ends at 9744 + 725 = 10469, as
    // does its caption at 9676 + 793.
    r.groupHeader("Section6", Entries, 285, {
        field("S_Date",                   907,   0,  1440, 240).of(Entries),
        field("Job",                     2381,   0,  3175, 240).of(Entries),
        field("Task",                    5669,   0,  3855, 240).of(Entries),
        field("Hours",                   9744,   0,   725, 240, Right).of(Entries),
        field("Notes",                  10658,   0,  3402, 240).of(Entries),
    });
    // The right-aligned caption ends at 2834 + 1110 = 3944, before the code at 4081. The literal X
    // stands between the number and the description.
    r.detail("Section1", 240, {
        label("Material Used:",          2834,   0,  1110, 240, Right, Italic),
        field("MaterialCode",            4081,   0,  1021, 240).of(Materials),
        field("Number",                  5668,   0,   450, 240, Right).of(Materials),
        label("X",                       6122,   0,   240, 225, Centre),
        field("MaterialDesc",            6348,   0,  4200, 240).of(Materials),
    }, Materials);
    // A zero-height entry footer whose short rule under the Hours column, from 9638 to 10658,
    // separates the entries.
    r.groupFooter("Section7", Entries, 0, {
        rule(                            9638,   0,  1020,   0),
    });
    // The rule from 9524 to 10772 sits above the total of Hours over the Entries set within the
    // employee.
    r.groupFooter("Section5", {}, 510, {
        rule(                            9524,   0,  1248,   0),
        label("Total  Hours:",           6803, 113,  2490, 225, Right, Bold),
        sum("Hours", Entries,            9524, 113,   945, 225, Right, Bold),
    });
    r.pageFooter("Section3", 630, {
        rule(                               0, 227, 14055,   0),
        label("%D",                         0, 340,  2835, 240).growing(),
        label("Page %p of %P",          11792, 340,  2265, 240, Right).growing(),
    });
    return r;
}

// Unlike the employee log, the client group neither starts a new page nor keeps together, so
// clients follow one another on the same page.
ReportLayout logByClient()
{
    ReportLayout r("dataRepClntProj", "Ledgerline by Client", "Job_Log_Grouping");
    r.page(14310, {500, 500, 500, 500}, QPageLayout::Landscape);
    r.pageHeader("Section2", 585, {
        label("LEDGERLINE BY CLIENT",       0,   0,  6690, 450, Title),
        rule(                               0, 454, 14173,   0),
    });
    r.groupHeader("Client", {}, 720, {
        field("Client",                   113, 113,  3629, 240, BoldUnderlined),
        label("Project",                 1134, 454,  1020, 240, Italic),
        label("Date",                    3856, 454,   870, 240, Italic),
        label("Employee",                4989, 454,  1290, 240, Italic),
        label("Task Completed",          6917, 454,  1814, 240, Italic),
        label("Hours",                   9093, 454,   900, 240, Right, Italic),
        label("Notes or Comments",      10318, 454,  3288, 240, Italic),
        rule(                            1134, 680, 13039,   0),
    });
    // Entry fields start at y 113 in a 360-twip band. Hours ends at 9078 + 915 = 9993, matching
    // its caption's right edge.
    r.groupHeader("Section4", Entries, 360, {
        field("Job",                     1134, 113,  2608, 240).of(Entries),
        field("S_Date",                  3856, 113,  1020, 240).of(Entries),
        field("Employee",                4989, 113,  1815, 240).of(Entries),
        field("Task",                    6917, 113,  2267, 240).of(Entries),
        field("Hours",                   9078, 113,   915, 240, Right).of(Entries),
        field("Notes",                  10318, 113,  3855, 240).of(Entries),
    });
    r.detail("Section1", 240, {
        label("Material Used:",          7143,   0,  1245, 240, Italic),
        field("MaterialCode",            8391,   0,   795, 240).of(Materials),
        field("Number",                 10091,   0,   570, 240, Right).of(Materials),
        label("X",                      10658,   0,   240, 225, Centre),
        field("MaterialDesc",           10884,   0,  3289, 240).of(Materials),
    }, Materials);
    // A band with no controls shows only when heightFor gives more than 0, adding a small gap
    // after each entry.
    r.groupFooter("Section6", Entries, 4, {});
    r.groupFooter("Section5", {}, 371, {
        rule(                            9184,   0,  1247,   0),
        label("Total  Hours:",           6463, 113,  2490, 225, Right, Bold),
        sum("Hours", Entries,            8958, 113,  1035, 225, Right, Bold),
    });
    r.pageFooter("Section3", 630, {
        rule(                               0, 227, 14173,   0),
        label("%D",                         0, 340,  2835, 240).growing(),
        label("Page %p of %P",          11906, 340,  2265, 240, Right).growing(),
    });
    return r;
}

} // namespace ll::layouts
