/*
 * Builds five report layouts: portrait client and employee listings, a landscape materials list, a
 * landscape project summary, and a blank out-of-office log sheet drawn in its report header. Each
 * function creates a ReportLayout, sets the page, adds its bands of label, field and rule controls
 * placed in twips, and returns it by value. The style and money-format constants in the anonymous
 * namespace are visible only within this file.
 */
#include "reportengine/ReportLayouts.h"

// Each layout reads like its design table: band, then controls top to bottom and left to
// right with left, top, width and height in twips, alignment and style.

namespace ll::layouts {

namespace {
constexpr Align Left = Align::Left;
constexpr Align Right = Align::Right;
constexpr Align Centre = Align::Centre;
constexpr TextStyles Title = TextStyle::Title;
constexpr TextStyles Bold = TextStyle::Bold;
constexpr TextStyles Italic = TextStyle::Italic;
// Text styles combine as flags: BoldItalic holds both Bold and Italic, and every project-summary
// heading below the title uses it.
constexpr TextStyles BoldItalic = TextStyles(TextStyle::Bold) | TextStyle::Italic;
constexpr QRgb LightGrey = 0xC0C0C0;
// Dollars quotes the dollar sign and keeps two decimals with thousands separators, so 1234.5 shows
// as $1,234.50; DollarsUpTo4 adds two optional digits, so 12.3456 stays $12.3456 while 12.5 shows
// $12.50.
const QString Dollars = QStringLiteral("\"$\"#,##0.00");
const QString DollarsUpTo4 = QStringLiteral("$#,##0.00##");
} // namespace

ReportLayout clientListing()
{
    ReportLayout r("dataRepClients", "Client Listing", "Clients");
    // Equal margins on all four sides; the 8504-twip header and footer rules sit just inside the
    // 8507 width given to page().
    r.page(8507, {1440, 1440, 1440, 1440}, QPageLayout::Portrait);
    r.pageHeader("Section2", 1080, {
        label("CLIENT LISTING",   2646,   0, 3401, 375, Centre, Title),
        label("Client Code",         0, 567, 1695, 378, Bold),
        label("Client Name",      2268, 567, 2265, 378, Bold),
        rule(                        0, 945, 8504,   0),
    });
    // Each 375-twip row prints the code and the client name, the name starting at 2268, the left
    // edge of its heading.
    r.detail("Section1", 375, {
        field("Code",                0,   0, 1140, 375),
        field("Client",           2268,   0, 5669, 375),
    });
    r.pageFooter("Section3", 570, {
        rule(                        0, 189, 8504,   0),
        label("%D",                  0, 189, 1890, 375),
        label("Page %p of %P",    6047, 189, 2460, 375, Right),
    });
    return r;
}

ReportLayout employeeListing()
{
    ReportLayout r("dataRepEmp", "Employee Listing", "Emp");
    r.page(8565, {1440, 1440, 1440, 1440}, QPageLayout::Portrait);
    r.pageHeader("Section2", 975, {
        label("EMPLOYEE  LIST",      0,   0, 8504, 378, Centre, Title),
        label("Employee",            0, 567, 3969, 390, Bold),
        label("Rate per Hour",    6614, 567, 1890, 390, Right, Bold),
        rule(                        0, 945, 8504,   0),
    });
    // Each 645-twip row sets its fields 189 twips down and draws a light grey rule at 567 beneath
    // them to separate employees. The rate's right edge, 6614 + 1890 = 8504, meets that of its
    // right-aligned heading and of the rules.
    r.detail("Section1", 645, {
        field("Emp_Name",            0, 189, 4157, 378),
        field("Emp_Rate",         6614, 189, 1890, 375, Right).formatted(Dollars),
        rule(                        0, 567, 8504,   0).coloured(LightGrey),
    });
    r.pageFooter("Section3", 570, {
        label("%D",                  0, 189, 1440, 240),
        rule(                        0, 189, 8504,   0),
        label("Page %p of %P",    6047, 189, 2460, 375, Right),
    });
    return r;
}

ReportLayout materialsMasterList()
{
    ReportLayout r("dataRepMat", "Materials Master List", "Materials");
    // Landscape with margins of 500 on every side and a 14295 width that holds the 14173-twip
    // rules.
    r.page(14295, {500, 500, 500, 500}, QPageLayout::Landscape);
    r.pageHeader("Section2", 1425, {
        label("Materials Master List",    0,  189, 14175, 570, Centre, Title),
        label("Part No / Code",           0,  945,  1695, 375, Bold),
        label("Material Description",  2079,  945,  3390, 375, Bold),
        label("Unit Price",            5858,  945,  1125, 375, Right, Bold),
        label("Sell Price",            7370,  945,  1140, 375, Right, Bold),
        label("Supplier",              9071,  945,  2646, 375, Bold),
        label("Location",             11906,  945,  2267, 375, Bold),
        rule(                             0, 1323, 14173,   0),
    });
    // The right-aligned prices end within a few twips of their headings' right edges, as with unit
    // price at 5669 + 1320 = 6989 against 5858 + 1125 = 6983.
    r.detail("Section1", 435, {
        field("Code",                     0,    0,  1701, 378),
        field("Material",              2079,    0,  3405, 378),
        field("Unit_Purchase_Price",   5669,    0,  1320, 375, Right).formatted(Dollars),
        field("Unit_Sale_Price",       7181,    0,  1320, 375, Right).formatted(Dollars),
        field("Supplier",              9071,    0,  2646, 375),
        field("Location",             11906,    0,  2265, 375),
    });
    r.pageFooter("Section3", 705, {
        rule(                             0,  189, 14173,   0),
        label("%D",                       0,  378,  2835, 240).growing(),
        label("Page %p of %P",        11906,  378,  2265, 240, Right).growing(),
    });
    return r;
}

ReportLayout projectListSummary()
{
    ReportLayout r("DataRepProList", "Project List (Summary)", "Job");
    r.page(14287, {500, 500, 500, 500}, QPageLayout::Landscape);
    // The 1755-twip header puts the headings at 1134, the dotted Estimates caption at 1417
    // spanning 5528 to 12743 over the columns from start date to total amount, and the closing
    // rule at 1701. Project Code is 555 tall where the other headings are 240.
    r.pageHeader("Section2", 1755, {
        label("PROJECT LIST   (SUMMARY)", 3969,  113,  6236, 570, Centre, Title),
        label("Project Code",             0, 1134,   907, 555, BoldItalic),
        label("Project  Description",  1276, 1134,  2126, 240, BoldItalic),
        label("Client",                3685, 1134,  1290, 240, BoldItalic),
        label("Start Date",            5386, 1134,   998, 240, Right, BoldItalic),
        label("Finish Date",           6520, 1134,   990, 240, Right, BoldItalic),
        label("Est Hours",             7795, 1134,   840, 240, Centre, BoldItalic),
        label("Hours Cost",            8646, 1134,  1140, 240, Right, BoldItalic),
        label("Materials Total",      10063, 1134,  1155, 240, Right, BoldItalic),
        label("Total Amount",         11480, 1134,  1305, 240, Right, BoldItalic),
        label("Job Complete",         12898, 1134,  1290, 240, Centre, BoldItalic),
        label("Estimates",             5528, 1417,  7215, 284, Centre, BoldItalic).dotted(),
        rule(                             0, 1701, 14287,   0),
    });
    // The three money columns use DollarsUpTo4, keeping up to four decimals, and Job_Complete is
    // shown through yesNo() with the captions Yes and No.
    r.detail("Section1", 300, {
        field("Job_Code",                 0,    0,  1276, 240),
        field("Job_Desc",              1276,    0,  2267, 240).growing(),
        field("Client",                3685,    0,  1701, 240),
        field("Start_Date",            5386,    0,   998, 240, Right),
        field("Exp_Finish_Date",       6520,    0,   990, 240, Right),
        field("Quoted_Hours",          7654,    0,   990, 240, Centre),
        field("Hours_Cost",            8787,    0,   990, 240, Right).formatted(DollarsUpTo4),
        field("Materials_Total",       9921,    0,  1276, 240, Right).formatted(DollarsUpTo4),
        field("Quoted_Amount",        11339,    0,  1417, 240, Right).formatted(DollarsUpTo4),
        field("Job_Complete",         13039,    0,  1125, 240, Centre).yesNo("Yes", "No"),
    });
    r.pageFooter("Section3", 705, {
        rule(                             0,  283, 14173,   0),
        label("%D",                       0,  425,  2835, 240).growing(),
        label("Page %p of %P",        11906,  425,  2265, 240, Right).growing(),
    });
    return r;
}

ReportLayout outOfOfficeLogSheet()
{
    ReportLayout r("dataRepOOLog", "Out of Office Log Sheet", "job");
    r.page(14205, {500, 500, 500, 500}, QPageLayout::Landscape);
    // The whole sheet is this 9870-twip report header: a title, an employee line to write on, and
    // a grid of eleven vertical rules and fifteen horizontal ones. The heading row runs from 709
    // to 1276; thirteen lines from 1276 to 9780, 708 or 709 twips apart, bound the twelve writing
    // rows.
    r.reportHeader("Section4", 9870, {
        label("Project Log Sheet for Out-Of-Office Entry", 142, 0, 14025, 570, Centre, Title),
        label("Employee:________________________",     10630, 283, 3105, 285),
        // The grid: vertical rules the full height, then the heading row and twelve writing rows.
        rule(  142, 709, 0, 9071), rule(  850, 709, 0, 9071), rule( 2835, 709, 0, 9071),
        rule( 4252, 709, 0, 9071), rule( 6378, 709, 0, 9071), rule( 7228, 709, 0, 9071),
        rule( 8787, 709, 0, 9071), rule( 9638, 709, 0, 9071), rule(11906, 709, 0, 9071),
        rule(13039, 709, 0, 9071), rule(14031, 709, 0, 9071),
        rule(142,  709, 13890, 0), rule(142, 1276, 13890, 0), rule(142, 9780, 13890, 0),
        rule(142, 1984, 13889, 0), rule(142, 2693, 13889, 0), rule(142, 3402, 13889, 0),
        rule(142, 4110, 13889, 0), rule(142, 4819, 13889, 0), rule(142, 5528, 13889, 0),
        rule(142, 6236, 13889, 0), rule(142, 6945, 13889, 0), rule(142, 7654, 13889, 0),
        rule(142, 8362, 13889, 0), rule(142, 9071, 13889, 0),
        label("Date",                 283, 850,  435, 285),
        label("Project",              992, 850, 1695, 270),
        label("Client",              2976, 850, 1125, 285),
        label("Task",                4394, 850, 1845, 285),
        label("No. Hours",           6378, 850,  855, 285, Centre),
        label("Materials Used",      7370, 850, 1275, 285),
        label("No. Used",            8787, 850,  840, 285, Centre),
        label("Notes or Comments",   9780, 850, 1984, 285),
        label("Project Date",       11906, 709, 1133, 283, Centre),
        label("Completed",          12047, 992,  840, 285, Centre),
        label("Entered into",       13039, 709, 1005, 285, Centre),
        label("Computer",           13039, 992, 1005, 285, Centre),
    });
    // The detail band has no controls and no height, so the report and its footer carry all that
    // is printed.
    r.detail("Section1", 0, {});
    r.reportFooter("Section5", 555, {
        label("%D",                   142, 142, 2835, 240).growing(),
    });
    return r;
}

} // namespace ll::layouts
