/*
 * Builds the project progress and project billing layouts, two landscape reports nested on four
 * levels. A Job group header starts each project on a new page, a JobLog group header prints one
 * line per log entry, hidden bands mark the JLMat_Grouping level, and a detail band tied to JLMat
 * prints the grouped materials. Each Job group footer shows the project's totals: progress sets
 * estimated, actual and difference columns side by side, billing the actual summary only. Labels
 * made by filledIn carry their own names so their captions can be set after the layout is built.
 */
#include "reportengine/ReportLayouts.h"

// The two one-project reports over the work log. Their levels follow the progress command:
// the project, its log entries (JobLog), the materials used on each entry grouped
// (JLMat_Grouping) and the rows of each group (JLMat), which the detail prints.
// Each layout reads like its design table, as the lists and sheets do.

namespace ll::layouts {

namespace {
constexpr Align Right = Align::Right;
constexpr Align Centre = Align::Centre;
constexpr TextStyles Title = TextStyle::Title;
constexpr TextStyles Bold = TextStyle::Bold;
constexpr TextStyles Italic = TextStyle::Italic;
// Style flags combine with |; BoldUnderlined marks section headings such as TASKS COMPLETED.
constexpr TextStyles BoldUnderlined = TextStyles(TextStyle::Bold) | TextStyle::Underlined;
// Here the sign is written unquoted with two decimals; DollarsUpTo4 allows two more optional
// digits, so 3.125 prints as $3.125.
const QString Dollars = QStringLiteral("$#,##0.00");
const QString DollarsUpTo4 = QStringLiteral("$#,##0.00##");
// The captions yesNo() shows for Job_Complete, shared by both layouts and by both places the
// progress footer shows the status.
const QString Completed = QStringLiteral("Project COMPLETED");
const QString NotCompleted = QStringLiteral("Project NOT Completed");
// Level names, spelled once so that every group band, every of() call and the detail band refer to
// the same level.
const QString Log = QStringLiteral("JobLog");
const QString Grouping = QStringLiteral("JLMat_Grouping");
const QString Used = QStringLiteral("JLMat");

// A label whose caption the caller sets; as designed it shows its own name.
Control filledIn(const QString &name, int left, int top, int width, int height, TextStyles style = {})
{
    // Right-aligned like the figures beside it and named after its own caption, so until its
    // caption is set it shows that name, e.g. Label28; setting the caption goes through this name,
    // so it must stay as it is.
    return label(name, left, top, width, height, Right, style).named(name);
}
} // namespace

ReportLayout projectProgress()
{
    // Landscape on a 14175-twip width, in which each full-width rule is 13890 twips long.
    ReportLayout r("dataRepProgress", "Project Progress", "Job");
    r.page(14175, {500, 500, 500, 500}, QPageLayout::Landscape);
    r.pageHeader("Section2", 750, {
        label("PROJECT PROGRESS",                4252,  142, 4819, 435, Centre, Title),
        rule(                                       0,  567, 13890,  0),
    });
    // Each project starts a new page with its estimated details, then the TASKS COMPLETED headings
    // for the log lines below. Those headings line up with the JobLog fields: Date at 0, Employee
    // at 1559, Task at 3685, Hours at 7087, Notes at 8079, and the right-aligned cost headings end
    // at 12487 and 13888, beside fields ending at 12488 and 13912.
    r.groupHeader("Project", "Job", 3195, {
        label("PROJECT DETAILS (As Estimated)",     0,    0, 3690, 285, BoldUnderlined),
        field("Job_Desc",                        1843,  567, 4395, 240, Bold),
        label("Project Code:",                   6661,  567, 1275, 240, Italic),
        field("Job_Code",                        8079,  567, 2400, 240, Bold),
        label("Project Description:",               0,  568, 1695, 240, Italic),
        label("Project Leader:",                    0,  993, 1560, 240, Italic),
        field("Job_Lead",                        1843,  993, 4395, 240, Bold),
        label("Client:",                         6639,  993, 1305, 240, Italic),
        field("Client",                          8079,  993, 3825, 240, Bold),
        label("Est Start Date:",                    0, 1417, 1290, 240, Italic),
        field("Start_Date",                      1843, 1418, 1440, 240, Bold),
        label("Est Hours:",                      6661, 1418, 1305, 240, Italic),
        field("Quoted_Hours",                    8079, 1418, 1440, 240, Bold),
        label("Est Finish Date:",                   0, 1842, 1560, 240, Italic),
        field("Exp_Finish_Date",                 1843, 1843, 1440, 240, Bold),
        label("TASKS COMPLETED",                    0, 2410, 2130, 285, BoldUnderlined),
        label("Date",                               0, 2834,  705, 240, Italic),
        label("Hours",                           7087, 2834,  841, 240, Right, Italic),
        label("Employee",                        1559, 2835, 1995, 240, Italic),
        label("Task",                            3685, 2835, 1125, 240, Italic),
        label("Notes or Comments",               8079, 2835, 3105, 240, Italic),
        label("Materials Cost",                 11197, 2835, 1290, 240, Right, Italic),
        label("Labour Cost",                    12898, 2835,  990, 240, Right, Italic),
        rule(                                       0, 3119, 13890,  0),
    }).startsNewPage();
    // One 243-twip line per log entry; each field carries of(Log) to read the JobLog level, and
    // Est_JobCost, in two-decimal dollars, sits under the Labour Cost heading.
    r.groupHeader("Section4", Log, 243, {
        field("S_Date",                             0,    0, 1440, 240).of(Log),
        field("Employee",                        1559,    0, 1980, 240).of(Log),
        field("Task",                            3685,    0, 3402, 240).of(Log),
        field("Hours",                           7087,    0,  841, 240, Right).of(Log),
        field("Notes",                           8079,    0, 4380, 240).of(Log),
        field("Est_JobCost",                    12472,    0, 1440, 240, Right).of(Log).formatted(Dollars),
    });
    // No controls, zero height and hidden: the JLMat_Grouping level gets its header band without
    // printing anything.
    r.groupHeader("TaskHeader", Grouping, 0, {}).hide();
    // Tied to the JLMat level by its last argument, while its Number, MaterialDesc and SubCost
    // fields read JLMat_Grouping. Each row repeats the Materials Used caption at 3969 and ends
    // with a flat box from 3969 to 3969 + 8503 = 12472 at 283 twips down, drawn as a line under
    // the row.
    r.detail("Section1", 372, {
        label("Materials Used:",                 3969,    0, 1417, 285, Italic),
        field("Number",                          5386,    0,  585, 240, Right).of(Grouping),
        field("MaterialDesc",                    6094,    0, 4678, 240).of(Grouping),
        field("SubCost",                        10913,    0, 1575, 240, Right).of(Grouping).formatted(Dollars),
        box(                                     3969,  283, 8503,   0),
    }, Used);
    // The inner footers mirror the hidden headers: no controls, no height, nothing printed.
    r.groupFooter("TaskFooter", Grouping, 0, {}).hide();
    r.groupFooter("Section6", Log, 0, {}).hide();
    // The 2745-twip footer for each project shows the status from Job_Complete, then rows for
    // hours, labour, materials and total under Estimated Costs at 2693, Actual Costs at 4819 and
    // Difference at 6520. Estimates come from the Job fields and actual values from TotHrs, TotLab
    // and TotMat, while the actual total (Label34) and every Difference entry are filledIn labels.
    // The dates set Start_Date and Exp_Finish_Date beside DateStarted and LastDate, and a dotted,
    // centred status repeats at the bottom.
    r.groupFooter("Section5", "Job", 2745, {
        rule(                                       0,  142, 13890,  0),
        label("PROGRESS INFORMATION",               0,  425, 2415, 285, BoldUnderlined),
        label("STATUS:",                         2693,  425,  840, 285, Bold),
        field("Job_Complete",                    3543,  425, 2700, 240).yesNo(Completed, NotCompleted),
        label("PROJECT DATES",                  10630,  425, 1980, 285, Centre, BoldUnderlined),
        label("Estimated Costs",                 2693,  992, 1710, 285, Right, BoldUnderlined),
        label("Actual Costs",                    4819,  992, 1425, 285, Right, BoldUnderlined),
        label("Difference",                      6520,  992, 1410, 285, Right, BoldUnderlined),
        label("Estimated",                      10346,  992, 1275, 285, BoldUnderlined),
        label("Actual",                         12047,  992, 1560, 285, BoldUnderlined),
        label("Hours:",                          1111, 1275, 1305, 240, Italic),
        field("Quoted_Hours",                    2693, 1417, 1695, 240, Right),
        field("TotHrs",                          4819, 1418, 1440, 240, Right),
        filledIn("Label28",                      6520, 1418, 1425, 285),
        label("Start Date:",                     9071, 1418,  990, 240, Italic),
        field("Start_Date",                     10346, 1418, 1440, 240),
        field("DateStarted",                    12047, 1418, 1440, 240),
        label("Cost of Labour:",                 1134, 1559, 1290, 240, Italic),
        field("Hours_Cost",                      2694, 1701, 1695, 240, Right).formatted(Dollars),
        field("TotLab",                          4819, 1701, 1440, 240, Right).formatted(DollarsUpTo4),
        filledIn("Label31",                      6520, 1701, 1410, 285),
        label("Finish Date:",                    9071, 1701,  990, 240, Italic),
        field("Exp_Finish_Date",                10346, 1701, 1440, 240),
        field("LastDate",                       12047, 1701, 1440, 240),
        label("Cost of Materials:",              1112, 1843, 1590, 240, Italic),
        field("Materials_Total",                 2693, 1985, 1695, 240, Right).formatted(Dollars),
        field("TotMat",                          4819, 1985, 1440, 240, Right).formatted(DollarsUpTo4),
        filledIn("Label35",                      6520, 1985, 1410, 285),
        label("(Last Logged Task)",             12047, 1985, 1710, 285, Italic),
        label("Total Cost:",                     1112, 2127, 1305, 240, Bold),
        field("Quoted_Amount",                   2693, 2268, 1695, 240, Right, Bold).formatted(Dollars),
        filledIn("Label34",                      4819, 2268, 1425, 270, Bold),
        filledIn("Label36",                      6520, 2268, 1410, 285, Bold),
        field("Job_Complete",                    9071, 2410, 4380, 240, Centre).yesNo(Completed, NotCompleted).dotted(),
    });
    // The page footer's rule and growing labels start at 142, the left edge of the rule.
    r.pageFooter("Section3", 675, {
        rule(                                     142,  283, 13889,  0),
        label("%D",                               142,  425, 2835, 240).growing(),
        label("Page %p of %P",                  11764,  425, 2265, 240, Right).growing(),
    });
    return r;
}

ReportLayout projectBilling()
{
    // Uses the same bands and levels as the progress layout on a width 20 twips greater, 14195;
    // its bands differ in height and spacing, and its footer keeps only the actual summary.
    ReportLayout r("dataRepProInv", "Project Billing Report", "Job");
    r.page(14195, {500, 500, 500, 500}, QPageLayout::Landscape);
    r.pageHeader("Section2", 810, {
        label("PROJECT BILLING REPORT",          4252,  142, 4819, 435, Centre, Title),
        rule(                                       0,  567, 13890,  0),
    });
    // Like the progress header but 142 twips lower throughout, with a 2400-wide Client field; the
    // Materials Cost heading still ends at 11466 + 1290 = 12756, where SubCost ends at 11339 +
    // 1417.
    r.groupHeader("Project", "Job", 3315, {
        label("PROJECT DETAILS (As Estimated)",     0,  142, 2985, 285, BoldUnderlined),
        field("Job_Desc",                        1843,  709, 4395, 240, Bold),
        label("Project Code:",                   6661,  709, 1275, 240, Italic),
        field("Job_Code",                        8079,  709, 2400, 240, Bold),
        label("Project Description:",               0,  710, 1695, 240, Italic),
        label("Project Leader:",                    0, 1135, 1560, 240, Italic),
        field("Job_Lead",                        1843, 1135, 4395, 240, Bold),
        label("Client:",                         6639, 1135, 1305, 240, Italic),
        field("Client",                          8079, 1135, 2400, 240, Bold),
        label("Est Start Date:",                    0, 1559, 1290, 240, Italic),
        field("Start_Date",                      1843, 1560, 1440, 240, Bold),
        label("Est Hours:",                      6661, 1560, 1305, 240, Italic),
        field("Quoted_Hours",                    8079, 1560, 1440, 240, Bold),
        label("Est Finish Date:",                   0, 1984, 1560, 240, Italic),
        field("Exp_Finish_Date",                 1843, 1985, 1440, 240, Bold),
        label("TASKS COMPLETED",                    0, 2552, 2130, 285, BoldUnderlined),
        label("Date",                               0, 2976,  705, 240, Italic),
        label("Employee",                        1559, 2976, 1995, 240, Italic),
        label("Task",                            3685, 2976, 1125, 240, Italic),
        label("Hours",                           7087, 2976,  705, 240, Right, Italic),
        label("Materials Cost",                 11466, 2976, 1290, 240, Right, Italic),
        label("Notes or Comments",               8079, 2977, 3105, 240, Italic),
        label("Labour Cost",                    12898, 2977,  990, 240, Right, Italic),
        rule(                                       0, 3261, 13890,  0),
    }).startsNewPage();
    r.groupHeader("Section4", Log, 240, {
        field("S_Date",                             0,    0, 1440, 240).of(Log),
        field("Employee",                        1559,    0, 1980, 240).of(Log),
        field("Task",                            3685,    0, 3260, 240).of(Log),
        field("Hours",                           7087,    0,  705, 240, Right).of(Log),
        field("Notes",                           8079,    0, 4393, 240).of(Log),
        field("Est_JobCost",                    12472,    0, 1440, 240, Right).of(Log).formatted(Dollars),
    });
    // Hidden like its progress counterpart, but given a height of 3 twips rather than 0.
    r.groupHeader("TaskHeader", Grouping, 3, {}).hide();
    // Rows of 285 twips against progress's 372; the box runs from 3969 to 3969 + 8787 = 12756,
    // ending where SubCost and its heading end.
    r.detail("Section1", 285, {
        label("Materials Used:",                 3969,    0, 1417, 285, Italic),
        field("Number",                          5386,    0,  585, 240, Right).of(Grouping),
        field("MaterialDesc",                    6094,    0, 4961, 240).of(Grouping),
        field("SubCost",                        11339,    0, 1417, 240, Right).of(Grouping).formatted(Dollars),
        box(                                     3969,  283, 8787,   0),
    }, Used);
    r.groupFooter("TaskFooter", Grouping, 0, {}).hide();
    r.groupFooter("Section6", Log, 0, {}).hide();
    // The 2400-twip summary puts the status beside its heading, the actual start and last logged
    // dates in the middle, and on the right the hours and the labour and materials costs from
    // TotHrs, TotLab and TotMat, both costs in two-decimal Dollars. The figure beside Total Cost
    // is the filledIn Label34, set by name as in the progress footer.
    r.groupFooter("Section5", "Job", 2400, {
        rule(                                       0,  142, 13890,  0),
        label("PROJECT SUMMARY",                    0,  425, 2409, 285, BoldUnderlined),
        field("Job_Complete",                    2551,  425, 2700, 240).yesNo(Completed, NotCompleted),
        label("Project  Dates",                  6661,  850, 1980, 285, BoldUnderlined),
        label("Summary",                        10772,  850, 1425, 285, BoldUnderlined),
        label("Hours:",                         10748, 1275, 1305, 240, Italic),
        label("Start Date:",                     6661, 1276,  990, 240, Italic),
        field("DateStarted",                     7794, 1276, 1440, 240),
        field("TotHrs",                         12330, 1276, 1440, 240, Right),
        label("Finish Date:",                    6661, 1559,  990, 240, Italic),
        field("LastDate",                        7794, 1559, 1440, 240),
        label("Cost of Labour:",                10771, 1559, 1290, 240, Italic),
        field("TotLab",                         12330, 1559, 1440, 240, Right).formatted(Dollars),
        label("(Last Logged Task)",              7794, 1843, 1710, 285, Italic),
        label("Cost of Materials:",             10749, 1843, 1590, 240, Italic),
        field("TotMat",                         12330, 1843, 1440, 240, Right).formatted(Dollars),
        filledIn("Label34",                     12331, 2126, 1425, 270, Bold),
        label("Total Cost:",                    10749, 2127, 1305, 240, Bold),
    });
    r.pageFooter("Section3", 675, {
        rule(                                     142,  283, 13889,  0),
        label("%D",                               142,  425, 2835, 240).growing(),
        label("Page %p of %P",                  11764,  425, 2265, 240, Right).growing(),
    });
    return r;
}

} // namespace ll::layouts
