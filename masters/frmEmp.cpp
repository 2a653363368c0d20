#include "masters/frmEmp.h"

#include "app/Binding.h"
#include "app/DialogService.h"
#include "app/WindowKit.h"
#include "data/RecordSource.h"
#include "masters/MasterKit.h"
#include "masters/MasterListing.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ll {

namespace {

const QString kListQuery = QStringLiteral("SELECT * FROM Employee ORDER BY Emp_Name");

QPushButton *button(const QString &name, const QString &caption, const QString &tip, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}

} // namespace

frmEmp::frmEmp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmEmp"));
    setWindowTitle(QStringLiteral("Employees"));

    dtaEmp = new RecordSource(QStringLiteral("dtaEmp"), this);
    m_binder = new Binder(dtaEmp, this);

    Label12 = makeBanner(this, QStringLiteral("EMPLOYEES"), QStringLiteral("Label12"));

    Frame1 = new QGroupBox(QStringLiteral("Enter a New Employee"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Label3 = new QLabel(QStringLiteral("Employee Name:"), Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    txtEmp = new QLineEdit(Frame1);
    txtEmp->setObjectName(QStringLiteral("txtEmp"));
    txtEmp->setToolTip(QStringLiteral("Enter your Employee Name"));
    Label3->setBuddy(txtEmp);
    Label4 = new QLabel(QStringLiteral("Hourly Rate:"), Frame1);
    Label4->setObjectName(QStringLiteral("Label4"));
    txtERate = new QLineEdit(Frame1);
    txtERate->setObjectName(QStringLiteral("txtERate"));
    txtERate->setToolTip(QStringLiteral("Enter the Hourly Rate for this Employee"));
    Label4->setBuddy(txtERate);
    cmdEAdd = button(QStringLiteral("cmdEAdd"), QStringLiteral("&Add"), QStringLiteral("Add this Employee to the list"), Frame1);
    cmdSave = button(QStringLiteral("cmdSave"), QStringLiteral("&Save"), {}, Frame1);
    for (QPushButton *b : {cmdEAdd, cmdSave}) {
        QFont bold = b->font();
        bold.setBold(true);
        b->setFont(bold);
    }
    cmdEAdd->setEnabled(false);
    cmdSave->setEnabled(false);
    cmdSave->setVisible(false);

    auto *frameLayout = new QGridLayout(Frame1);
    frameLayout->addWidget(Label3, 0, 0);
    frameLayout->addWidget(txtEmp, 0, 1);
    frameLayout->addWidget(Label4, 1, 0);
    frameLayout->addWidget(txtERate, 1, 1);
    auto *addOrSave = new QHBoxLayout;
    addOrSave->addWidget(cmdEAdd);
    addOrSave->addWidget(cmdSave);
    frameLayout->addLayout(addOrSave, 0, 2, 2, 1, Qt::AlignVCenter);
    frameLayout->setColumnStretch(1, 1);
    styleEntryFrame(Frame1);

    dbgEmp = new QTableView(this);
    dbgEmp->setObjectName(QStringLiteral("dbgEmp"));
    setupGrid(dbgEmp, dtaEmp,
              {{QStringLiteral("Employee"), QStringLiteral("Emp_Name")},
               {QStringLiteral("Rate"), QStringLiteral("Emp_Rate"), Format::Currency}});
    dbgEmp->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    cmdPnt = button(QStringLiteral("cmdPnt"), QStringLiteral("Print Listing"), {}, this);
    cmdEdit = button(QStringLiteral("cmdEdit"), QStringLiteral("&Edit"), {}, this);
    cmdEDel = button(QStringLiteral("cmdEDel"), QStringLiteral("&Delete"), QStringLiteral("Delete Selected Employee"), this);
    cmdEDel->setEnabled(false);
    cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("&Close"), QStringLiteral("Close Employee Form"), this);
    cmdEClose = button(QStringLiteral("cmdEClose"), QStringLiteral("&Close"), QStringLiteral("Close Employee Form"), this);
    cmdEClose->setVisible(false);

    txtCemp = new QLineEdit(this);
    txtCemp->setObjectName(QStringLiteral("txtCemp"));
    txtCemp->setVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdPnt);
    buttons->addWidget(cmdEdit);
    buttons->addWidget(cmdEDel);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    buttons->addWidget(cmdEClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, Label12->height() + 9, 9, 9);
    layout->addWidget(Frame1);
    layout->addWidget(captionedGrid(dbgEmp, QStringLiteral("Employee Listing")), 1);
    layout->addLayout(buttons);

    connect(txtEmp, &QLineEdit::textChanged, this, &frmEmp::txtFieldChange);
    connect(txtERate, &QLineEdit::textChanged, this, &frmEmp::txtFieldChange);
    connect(txtCemp, &QLineEdit::textChanged, this, &frmEmp::txtCempChange);
    connect(dtaEmp, &RecordSource::currentChanged, this, &frmEmp::showCurrentId);
    connect(cmdEAdd, &QPushButton::clicked, this, &frmEmp::cmdEAddClick);
    connect(cmdEdit, &QPushButton::clicked, this, &frmEmp::cmdEditClick);
    connect(cmdSave, &QPushButton::clicked, this, &frmEmp::cmdSaveClick);
    connect(cmdEDel, &QPushButton::clicked, this, &frmEmp::cmdEDelClick);
    connect(cmdPnt, &QPushButton::clicked, this, &frmEmp::cmdPntClick);
    connect(cmdClose, &QPushButton::clicked, this, &frmEmp::cmdCloseClick);
    connect(cmdEClose, &QPushButton::clicked, this, &frmEmp::cmdECloseClick);
}

frmEmp::~frmEmp() = default;

bool frmEmp::load()
{
    BusyPointer busy;
    removeMaximiseButton(this);
    placeWindow(this, 8085, 5580, 100);
    auto db = connectWindow(this);
    if (!db)
        return false;
    dtaEmp->setDatabase(std::move(db));
    dtaEmp->setQuery(kListQuery);
    return attempt([this] { dtaEmp->refresh(); });
}

void frmEmp::txtFieldChange()
{
    const bool both = !txtEmp->text().isEmpty() && !txtERate->text().isEmpty();
    cmdEAdd->setEnabled(both);
    cmdSave->setEnabled(both);
}

void frmEmp::showCurrentId()
{
    txtCemp->setText(dtaEmp->value(QStringLiteral("ID")).toString());
    txtCempChange();
}

void frmEmp::txtCempChange()
{
    cmdEDel->setEnabled(!dtaEmp->value(QStringLiteral("ID")).isNull());
}

void frmEmp::cmdEAddClick()
{
    attempt([this] { dtaEmp->refresh(); });
    const WriteResult result = writeRow(*dtaEmp, RowWrite::New,
                                        {{QStringLiteral("Emp_Name"), txtEmp->text()},
                                         {QStringLiteral("Emp_Rate"), txtERate->text()}});
    if (result == WriteResult::Refused) {
        showInvalidData(this);
        reopen();
        return;
    }
    txtEmp->clear();
    txtERate->clear();
    attempt([this] { dtaEmp->refresh(); });
    txtEmp->setFocus();
    dtaEmp->setQuery(kListQuery);
    attempt([this] { dtaEmp->refresh(); });
}

void frmEmp::cmdEditClick()
{
    // The edit query takes effect at the next refresh, the one Save makes.
    dtaEmp->setQuery(QStringLiteral("SELECT * FROM Employee WHERE ID = ")
                     + dtaEmp->value(QStringLiteral("ID")).toString());
    m_binder->unbindAll();
    m_binder->bind(txtEmp, QStringLiteral("Emp_Name"));
    m_binder->bind(txtERate, QStringLiteral("Emp_Rate"));
    setEditMode(true);
}

void frmEmp::cmdSaveClick()
{
    m_binder->unbindAll();
    // Only the employee row changes: projects and log entries keep the rates and costs
    // they were given.
    const WriteResult result = writeRow(*dtaEmp, RowWrite::Current,
                                        {{QStringLiteral("Emp_Name"), txtEmp->text()},
                                         {QStringLiteral("Emp_Rate"), txtERate->text()}});
    if (result == WriteResult::Refused) {
        showInvalidData(this);
        reopen();
        return;
    }
    attempt([this] { dtaEmp->refresh(); });
    txtEmp->clear();
    txtERate->clear();
    setEditMode(false);
    reopen();
}

void frmEmp::cmdEDelClick()
{
    const auto answer = DialogService::instance().message(
        this, DialogService::Icon::Question, QStringLiteral("Are you sure you want to delete this Employee?"),
        QStringLiteral("Delete Confirmation"), QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    attempt([this] { dtaEmp->deleteCurrent(); });
    attempt([this] { dtaEmp->refresh(); });
}

void frmEmp::cmdPntClick()
{
    printListing(this, MasterListing::Employees);
}

void frmEmp::cmdCloseClick()
{
    WindowRegistry::close(this);
}

void frmEmp::cmdECloseClick()
{
    // Nothing was stored since Edit; the fields go back to the stored row before closing.
    dtaEmp->cancelUpdate();
    m_binder->show();
    m_binder->unbindAll();
    WindowRegistry::close(this);
}

void frmEmp::setEditMode(bool editing)
{
    cmdSave->setVisible(editing);
    cmdEAdd->setVisible(!editing);
    cmdEClose->setVisible(editing);
    cmdClose->setVisible(!editing);
    Frame1->setTitle(editing ? QStringLiteral("Edit This Employee") : QStringLiteral("Enter a New Employee"));
}

void frmEmp::reopen()
{
    WindowRegistry::close(this);
    WindowRegistry::instance().open<frmEmp>();
}

} // namespace ll
