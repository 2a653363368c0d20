/*
 * Builds the four project-card layouts from two builders, one listing tasks and one listing
 * materials, each switched by a Costs value. Each builder starts from cardFrame, which sets the
 * page and the title band. It then adds the details group header, appends that band's column
 * captions and rule through the reference it kept, and adds the detail band bound to its child
 * set. It ends with projectTotals and then pageFooter. The four exported functions only pair a
 * report name with a builder and a Costs value.
 */
#include "reportengine/ReportLayouts.h"

// The four project cards share one frame: the page header with the title, the project's
// details once for the project, one line per task or material, a closing rule (and on the
// cards with costs the stored project totals), the standard page footer. Each card reads
// like its design table: left, top, width and height in twips, alignment and style.

namespace ll::layouts {

namespace {
// Short local names, so that each control call below reads as one aligned row of the design table.
constexpr Align Right = Align::Right;
constexpr Align Centre = Align::Centre;
constexpr TextStyles Title = TextStyle::Title;
constexpr TextStyles Bold = TextStyle::Bold;
constexpr TextStyles Italic = TextStyle::Italic;
// The first flag is converted to TextStyles so that `|` builds a set holding both Bold and
// Underlined.
constexpr TextStyles BoldUnderlined = TextStyles(TextStyle::Bold) | TextStyle::Underlined;
// Spreadsheet-style number format with a quoted dollar sign, grouped thousands and two decimals;
// only the cost fields use it.
const QString Dollars = QStringLiteral("\"$\"#,##0.00");

// Card only chooses the title text and its box in cardFrame.
enum class Card { Tasks, Materials };
// Shown adds the cost columns and the totals block; Left leaves both out and keeps only the
// closing rule.
enum class Costs { Shown, Left };

// The third constructor argument, Job, is the same command that the report catalogue gives for
// these four reports.
ReportLayout cardFrame(const char *name, const char *caption, Card card)
{
    ReportLayout r(QString::fromLatin1(name), QString::fromLatin1(caption), QStringLiteral("Job"));
    r.page(10350, {800, 500, 500, 500}, QPageLayout::Portrait);
    const bool tasks = card == Card::Tasks;
    // Both titles are centred. The task title spans the full 10065 twips, while the materials
    // title spans 1843 to 9071. The rule at 567 lies just under the title's foot at 142 + 420 =
    // 562.
    r.pageHeader("Section2", 675, {
        tasks ? label("PROJECT CARD - ESTIMATES (TASKS)",        0, 142, 10065, 420, Centre, Title)
              : label("PROJECT CARD - ESTIMATES (MATERIALS)", 1843, 142,  7228, 420, Centre, Title),
        rule(                                                    0, 567, 10063,   0),
    });
    return r;
}

// Band names here must agree with the ones the builders use elsewhere; only the height and the
// controls differ between the two cases.
void projectTotals(ReportLayout &r, Costs costs)
{
    if (costs == Costs::Left) {
        // A zero-height footer that still carries its rule; Paginator::shows keeps a band that has
        // controls even when its height is 0.
        r.groupFooter("Section7", {}, 0, {
            rule(                             0,    0, 9930,   0),
        });
        return;
    }
    // The totals come from the job's stored fields Hours_Cost, Materials_Total and Quoted_Amount,
    // not from sums over the lines. The band height 1755 clears the last row, whose foot is at
    // 1417 + 285 = 1702.
    r.groupFooter("Section7", {}, 1755, {
        rule(                                 0,    0, 9930,   0),
        label("PROJECT  TOTALS",              0,  283, 1701, 285, BoldUnderlined),
        label("Labour Total Estimation:",  2268,  425, 2126, 285, Italic),
        field("Hours_Cost",                4535,  425, 1410, 285, Right).formatted(Dollars).growing(),
        label("Materials Total Estimation:", 2268, 850, 2126, 285, Italic),
        field("Materials_Total",           4535,  850, 1410, 285, Right).formatted(Dollars).growing(),
        rule(                              2268, 1276, 3690,   0),
        label("Project Total Estimation:", 2268, 1417, 2130, 285, Bold),
        field("Quoted_Amount",             4535, 1417, 1410, 285, Right, Bold).formatted(Dollars).growing(),
    });
}

// The date, the rule and the page count all stand at y 283 within a 615-twip band.
void pageFooter(ReportLayout &r)
{
    r.pageFooter("Section3", 615, {
        label("%D",                           0,  283, 2835, 240).growing(),
        rule(                                 0,  283, 10065,  0),
        label("Page %p of %P",             7795,  283, 2265, 240, Right).growing(),
    });
}

// The details band has an empty set, so it prints once for the job row, above the task lines of
// that job.
ReportLayout taskCard(const char *name, Costs costs)
{
    ReportLayout r = cardFrame(name, "Project Card with Tasks", Card::Tasks);
    const bool withCosts = costs == Costs::Shown;
    // Height 3615 leaves room for the column captions at 3260 and the rule at 3544 that are
    // appended below.
    Band &details = r.groupHeader("Section6", {}, 3615, {
        label("PROJECT DETAILS",              0,    0, 1984, 283, BoldUnderlined),
        withCosts ? label("Project Leader:", 4676, 424, 1277, 285, Italic)
                  : label("Project Leader:", 4546, 425, 1275, 285, Right, Italic),
        label("Project Code:",              142,  425, 1140, 285, Italic),
        field("Job_Code",                  1984,  425, 2070, 285, Bold),
        field("Job_Lead",                  6094,  425, 3255, 285, Bold),
        label("Project Name:",              142,  850, 1125, 270, Italic),
        field("Job_Desc",                  1984,  850, 7365, 270, Bold),
        label("Client:",                    142, 1276,  720, 285, Italic),
        field("Client",                    1984, 1276, 7365, 285, Bold),
        field("Start_Date",                1984, 1701, 1410, 285, Bold),
        label("Estimated Start Date:",      142, 1702, 1560, 285, Italic),
        field("Exp_Finish_Date",           1984, 2126, 1425, 285, Bold),
        withCosts ? label("Total Hours Estimated:", 3543, 2126, 1995, 270, Italic).growing()
                  : label("Total Hours Estimated:", 3826, 2126, 1995, 270, Right, Italic).growing(),
        field("Quoted_Hours",   withCosts ? 5528 : 6094, 2126, 1290, 270, Bold).growing(),
        label("Estimated Finish Date:",     142, 2127, 1560, 285, Italic),
        label("TASK ESTIMATES",               0, 2835, 2415, 285, BoldUnderlined),
        label("Step",                       142, 3260,  570, 240, Italic),
    });
    // With costs, the Task column narrows from 4535 to 3401 twips to make room for Task Cost at
    // 6803. Each caption x matches the x of its field in the detail band below.
    if (withCosts) {
        details.controls += QVector<Control>{
            label("Task",                  1134, 3260, 3401, 240, Italic),
            label("Task Date",             4677, 3260,  990, 240, Italic),
            label("Hours",                 5953, 3260,  735, 240, Italic),
            label("Task Cost",             6803, 3260, 1012, 240, Right, Italic),
            label("Employee",              8362, 3260, 1560, 240, Italic),
        };
    } else {
        details.controls += QVector<Control>{
            label("Task",                  1134, 3260, 4535, 240, Italic),
            label("Task Date",             5953, 3260,  990, 240, Italic),
            label("Hours",                 7370, 3260,  735, 240, Right, Italic),
            label("Employee",              8362, 3260, 1560, 240, Italic),
        };
    }
    // Additions to details happen before r.detail adds another band to the layout that holds the
    // band.
    details.controls += rule(                 0, 3544, 9930,   0);

    if (withCosts) {
        // One line per row of the Job_Task child set; every field reads that set through .of, and
        // the last argument binds the band to it.
        r.detail("Section1", 315, {
            field("Step",                   142,    0,  850, 240).of("Job_Task"),
            field("Task",                  1134,    0, 3401, 240).of("Job_Task"),
            field("Task_Date",             4677,    0, 1140, 240).of("Job_Task"),
            field("Hours",                 5953,    0,  708, 240).of("Job_Task"),
            field("Sub_Total",             6803,    0, 1027, 240, Right).of("Job_Task").formatted(Dollars),
            field("Employee",              8362,    0, 1559, 240).of("Job_Task"),
        }, QStringLiteral("Job_Task"));
    } else {
        // Hours is right-aligned and ends at 7400 + 705 = 8105, the same right edge as its caption
        // at 7370 + 735.
        r.detail("Section1", 315, {
            field("Step",                   142,    0,  850, 240).of("Job_Task"),
            field("Task",                  1134,    0, 4535, 240).of("Job_Task"),
            field("Task_Date",             5953,    0, 1140, 240).of("Job_Task"),
            field("Hours",                 7400,    0,  705, 240, Right).of("Job_Task"),
            field("Employee",              8362,    0, 1559, 240).of("Job_Task"),
        }, QStringLiteral("Job_Task"));
    }
    // The totals group footer comes before the page footer, keeping the band order of the design.
    projectTotals(r, costs);
    pageFooter(r);
    return r;
}

ReportLayout materialCard(const char *name, Costs costs)
{
    // The caption says only "Project Card", while cardFrame's title names materials.
    ReportLayout r = cardFrame(name, "Project Card", Card::Materials);
    const bool withCosts = costs == Costs::Shown;
    Band &details = r.groupHeader("Section6", {}, 3615, {
        label("PROJECT DETAILS",              0,    0, 1984, 283, BoldUnderlined),
        label("Project Code:",              142,  425, 1140, 285, Italic),
        field("Job_Code",                  1984,  425, 2070, 285, Bold),
        label("Project Leader:",           4547,  425, 1275, 285, Right, Italic),
        field("Job_Lead",                  5953,  425, withCosts ? 3255 : 3401, 285, Bold),
        label("Project Name:",              142,  850, 1125, 270, Italic),
        field("Job_Desc",                  1984,  850, 7365, 270, Bold),
        label("Client:",                    142, 1276,  720, 285, Italic),
        field("Client",                    1984, 1276, 7365, 285, Bold),
        field("Start_Date",                1984, 1701, 1410, 285, Bold),
        label("Estimated Start Date:",      142, 1702, 1560, 285, Italic),
        field("Exp_Finish_Date",           1984, 2126, 1425, 285, Bold),
        label("Total Hours Estimated:",    3827, 2126, 1995, 270, Right, Italic).growing(),
        field("Quoted_Hours",              5953, 2126, 1290, 270, Bold).growing(),
        label("Estimated Finish Date:",     142, 2127, 1560, 285, Italic),
        label("MATERIAL ESTIMATES",           0, 2835, 2415, 285, BoldUnderlined),
    });
    // With costs, No. Required moves left to 3685 and a right-aligned Cost caption takes 5103.
    // Without costs, Location widens to 1266 and starts at 5669.
    if (withCosts) {
        details.controls += QVector<Control>{
            label("No. Required",          3685, 3260, 1140, 285, Centre, Italic),
            label("Supplier",              7937, 3260, 2130, 285, Italic),
            label("Part No.",               142, 3261,  705, 285, Italic),
            label("Material Description",  1276, 3261, 2130, 285, Italic),
            label("Cost",                  5103, 3261,  708, 285, Right, Italic),
            label("Location",              6095, 3261,  840, 285, Italic),
        };
    } else {
        details.controls += QVector<Control>{
            label("No. Required",          4394, 3260, 1125, 285, Centre, Italic),
            label("Supplier",              7937, 3260, 2130, 285, Italic),
            label("Part No.",               142, 3261,  705, 285, Italic),
            label("Material Description",  1276, 3261, 2130, 285, Italic),
            label("Location",              5669, 3261, 1266, 285, Italic),
        };
    }
    details.controls += rule(                 0, 3544, 9930,   0);

    if (withCosts) {
        // One 300-twip line per row of the Mat child set; field x values follow the captions
        // above.
        r.detail("Section1", 300, {
            field("MaterialCode",           142,    0,  850, 240).of("Mat"),
            field("MaterialDesc",          1276,    0, 2409, 240).of("Mat"),
            field("Number",                3827,    0,  990, 240, Centre).of("Mat"),
            field("SubCost",               4961,    0,  855, 240, Right).of("Mat").formatted(Dollars),
            field("Location",              6094,    0, 1701, 240).of("Mat"),
            field("Supplier",              7937,    0, 2268, 240).of("Mat"),
        }, QStringLiteral("Mat"));
    } else {
        r.detail("Section1", 300, {
            field("MaterialCode",           142,    0,  850, 240).of("Mat"),
            field("MaterialDesc",          1276,    0, 2976, 240).of("Mat"),
            field("Number",                4394,    0, 1140, 240, Centre).of("Mat"),
            field("Location",              5669,    0, 2126, 240).of("Mat"),
            field("Supplier",              7937,    0, 2268, 240).of("Mat"),
        }, QStringLiteral("Mat"));
    }
    projectTotals(r, costs);
    pageFooter(r);
    return r;
}

} // namespace

// These names must equal the kCatalogue names that findReport compares against exactly, including
// the shorter dataRp prefix of the no-cost cards.
ReportLayout projectCardWithTasks()
{
    return taskCard("dataRepProTask", Costs::Shown);
}

ReportLayout projectCardWithTasksNoCosts()
{
    return taskCard("dataRpProTaskNC", Costs::Left);
}

ReportLayout projectCardWithMaterials()
{
    return materialCard("dataRepProMat", Costs::Shown);
}

ReportLayout projectCardWithMaterialsNoCosts()
{
    return materialCard("dataRpProMatNC", Costs::Left);
}

} // namespace ll::layouts
