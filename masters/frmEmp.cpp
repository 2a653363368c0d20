/*
 * Supplies the employees design to TwinMasterList, which does all the adding, editing, deleting
 * and printing. Unlike the clients window it adds no header sorting, and it stretches the grid's
 * first column instead of its last.
 */
#include "masters/frmEmp.h"

#include "ui/WindowKit.h"

#include <QHeaderView>
#include <QTableView>

namespace ll {

namespace {

// Saving an employee changes only the employee row: projects and log entries keep the
// rates and costs they were given.
TwinDesign employeesDesign()
{
    // The rate column is shown in the grid as currency, while the entry field and the stored value
    // stay plain text. saveTip is empty, so Save gets no tool tip here. editQuery ends in "= " for
    // the row's ID to be appended.
    return {
        .windowName = QStringLiteral("frmEmp"),
        .caption = QStringLiteral("Employees"),
        .banner = QStringLiteral("EMPLOYEES"),
        .widthTwips = 8085,
        .heightTwips = 5580,
        .recordSource = QStringLiteral("dtaEmp"),
        .frame = QStringLiteral("Frame1"),
        .addTitle = QStringLiteral("Enter a New Employee"),
        .editTitle = QStringLiteral("Edit This Employee"),
        .first = {QStringLiteral("txtEmp"), QStringLiteral("Employee Name:"), QStringLiteral("Enter your Employee Name"),
                  QStringLiteral("Emp_Name")},
        .second = {QStringLiteral("txtERate"), QStringLiteral("Hourly Rate:"),
                   QStringLiteral("Enter the Hourly Rate for this Employee"), QStringLiteral("Emp_Rate")},
        .add = QStringLiteral("cmdEAdd"),
        .addTip = QStringLiteral("Add this Employee to the list"),
        .saveTip = {},
        .grid = QStringLiteral("dbgEmp"),
        .gridCaption = QStringLiteral("Employee Listing"),
        .columns = {{QStringLiteral("Employee"), QStringLiteral("Emp_Name")},
                    {QStringLiteral("Rate"), QStringLiteral("Emp_Rate"), Format::Currency}},
        .del = QStringLiteral("cmdEDel"),
        .deleteTip = QStringLiteral("Delete Selected Employee"),
        .close = QStringLiteral("cmdClose"),
        .editClose = QStringLiteral("cmdEClose"),
        .closeTip = QStringLiteral("Close Employee Form"),
        .idField = QStringLiteral("txtCemp"),
        .listQuery = QStringLiteral("SELECT * FROM Employee ORDER BY Emp_Name"),
        .editQuery = QStringLiteral("SELECT * FROM Employee WHERE ID = "),
        .deleteQuestion = QStringLiteral("Are you sure you want to delete this Employee?"),
        .listing = MasterListing::Employees,
        .importTarget = import::Target::Employees,
        .openAgain = [] { WindowRegistry::instance().open<frmEmp>(); },
    };
}

} // namespace

// grid exists only after the base constructor has built it from employeesDesign, so it is adjusted
// here.
frmEmp::frmEmp(QWidget *parent) : TwinMasterList(employeesDesign(), parent)
{
    // Column 0, the employee name, takes the spare width; the rate column keeps its own width.
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

frmEmp::~frmEmp() = default;

} // namespace ll
