#include "masters/frmMat.h"

#include "ui/Binding.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "data/RecordSource.h"
#include "masters/MasterKit.h"
#include "masters/MasterListing.h"
#include "masters/SalePrice.h"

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

const QString kListQuery = QStringLiteral("SELECT * FROM Materials ORDER BY Material");
const QString kSupplier = QStringLiteral("Supplier");

QLabel *label(const QString &name, const QString &caption, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit *textBox(const QString &name, const QString &tip, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setToolTip(tip);
    return e;
}

} // namespace

frmMat::frmMat(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMat"));
    setWindowTitle(QStringLiteral("Materials Entry"));

    dtaMat = new RecordSource(QStringLiteral("dtaMat"), this);
    dtaMat2 = new RecordSource(QStringLiteral("dtaMat2"), this);
    m_binder = new Binder(dtaMat);

    Label12 = makeBanner(this, QStringLiteral("MATERIALS MASTER LIST"), QStringLiteral("Label12"));

    Frame1 = new QGroupBox(QStringLiteral("Add a Material"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Code / Part No.:"), Frame1);
    txtMatCode = textBox(QStringLiteral("txtMatCode"), QStringLiteral("Enter a Material Code or Part No."), Frame1);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Material:"), Frame1);
    txtMat = textBox(QStringLiteral("txtMat"), QStringLiteral("Enter a Material"), Frame1);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("Unit Purchase Price:"), Frame1);
    txtMatPurchase = textBox(QStringLiteral("txtMatPurchase"), QStringLiteral("Enter a Unit Purchase Cost"), Frame1);
    Label7 = label(QStringLiteral("Label7"), QStringLiteral("Add a percentage to Increase the Sale Price"), Frame1);
    txtMatPercent = textBox(QStringLiteral("txtMatPercent"), {}, Frame1);
    txtMatPercent->setText(QStringLiteral("0"));
    Label8 = label(QStringLiteral("Label8"), QStringLiteral("%"), Frame1);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Unit Sale Price:"), Frame1);
    txtMatSale = textBox(QStringLiteral("txtMatSale"), QStringLiteral("Enter a Unit Sale Price"), Frame1);
    Label9 = label(QStringLiteral("Label9"), QStringLiteral("Location:"), Frame1);
    txtLoc = textBox(QStringLiteral("txtLoc"), QStringLiteral("Enter a Location for this Material"), Frame1);
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("Supplier:"), Frame1);
    dbcSupplier = new PopupCombo(Frame1);
    dbcSupplier->setObjectName(QStringLiteral("dbcSupplier"));
    dbcSupplier->setToolTip(QStringLiteral("Enter or Select a Supplier"));
    dbcSupplier->setEditable(true);
    dbcSupplier->setInsertPolicy(QComboBox::NoInsert);
    Label1->setBuddy(txtMatCode);
    Label2->setBuddy(txtMat);
    Label3->setBuddy(txtMatPurchase);
    Label7->setBuddy(txtMatPercent);
    Label4->setBuddy(txtMatSale);
    Label9->setBuddy(txtLoc);
    Label5->setBuddy(dbcSupplier);
    cmdAdd = makeButton(QStringLiteral("cmdAdd"), QStringLiteral("&Add"), {}, Frame1);
    cmdAdd->setEnabled(false);
    cmdSave = makeButton(QStringLiteral("cmdSave"), QStringLiteral("&Save"), {}, Frame1);
    cmdSave->setVisible(false);

    auto *percent = new QHBoxLayout;
    percent->addWidget(Label7);
    percent->addWidget(txtMatPercent);
    percent->addWidget(Label8);
    percent->addStretch(1);
    txtMatPercent->setMaximumWidth(txtMatPercent->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    auto *addOrSave = new QHBoxLayout;
    addOrSave->addStretch(1);
    addOrSave->addWidget(cmdAdd);
    addOrSave->addWidget(cmdSave);

    auto *frameLayout = new QGridLayout(Frame1);
    frameLayout->addWidget(Label1, 0, 0);
    frameLayout->addWidget(txtMatCode, 0, 1);
    frameLayout->addWidget(Label9, 0, 2);
    frameLayout->addWidget(txtLoc, 0, 3);
    frameLayout->addWidget(Label2, 1, 0);
    frameLayout->addWidget(txtMat, 1, 1, 1, 3);
    frameLayout->addWidget(Label3, 2, 0);
    frameLayout->addWidget(txtMatPurchase, 2, 1);
    frameLayout->addWidget(Label5, 2, 2);
    frameLayout->addWidget(dbcSupplier, 2, 3);
    frameLayout->addLayout(percent, 3, 0, 1, 4);
    frameLayout->addWidget(Label4, 4, 0);
    frameLayout->addWidget(txtMatSale, 4, 1);
    frameLayout->addLayout(addOrSave, 4, 2, 1, 2);
    frameLayout->setColumnStretch(1, 1);
    frameLayout->setColumnStretch(3, 1);
    styleEntryFrame(Frame1);

    dbgMat = new QTableView(this);
    dbgMat->setObjectName(QStringLiteral("dbgMat"));
    setupGrid(dbgMat, dtaMat,
              {{QStringLiteral("Code / Part No"), QStringLiteral("Code")},
               {QStringLiteral("Material Description"), QStringLiteral("Material")},
               {QStringLiteral("Purchase Price"), QStringLiteral("Unit_Purchase_Price"), Format::Currency},
               {QStringLiteral("Sell Price"), QStringLiteral("Unit_Sale_Price"), Format::Currency},
               {QStringLiteral("Location"), QStringLiteral("Location")},
               {QStringLiteral("Supplier"), kSupplier}});
    dbgMat->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    cmdPnt = makeButton(QStringLiteral("cmdPnt"), QStringLiteral("Print Listing"), QStringLiteral("Print a Materials Listing"), this);
    cmdEdit = makeButton(QStringLiteral("cmdEdit"), QStringLiteral("Edit a Material"), QStringLiteral("Edit a Materials Listing"), this);
    cmdDel = makeButton(QStringLiteral("cmdDel"), QStringLiteral("&Delete a Material"), QStringLiteral("Delete the Selected Material"), this);
    cmdDel->setEnabled(false);
    cmdClose = makeButton(QStringLiteral("cmdClose"), QStringLiteral("&Close"), QStringLiteral("Close the Materials List"), this);
    cmdClsE = makeButton(QStringLiteral("cmdClsE"), QStringLiteral("&Close"), QStringLiteral("Close the Materials List"), this);
    cmdClsE->setVisible(false);

    txtMat2 = new QLineEdit(this);
    txtMat2->setObjectName(QStringLiteral("txtMat2"));
    txtMat2->setVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdPnt);
    buttons->addWidget(cmdEdit);
    buttons->addWidget(cmdDel);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    buttons->addWidget(cmdClsE);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, Label12->height() + 9, 9, 9);
    layout->addWidget(Frame1);
    layout->addWidget(captionedGrid(dbgMat, QStringLiteral("Materials")), 1);
    layout->addLayout(buttons);

    for (QLineEdit *required : {txtMatCode, txtMat, txtMatSale})
        connect(required, &QLineEdit::textChanged, this, &frmMat::txtRequiredChange);
    connect(txtMatPurchase, &QLineEdit::textChanged, this, &frmMat::txtPriceChange);
    connect(txtMatPercent, &QLineEdit::textChanged, this, &frmMat::txtPriceChange);
    connect(txtMat2, &QLineEdit::textChanged, this, &frmMat::txtMat2Change);
    connect(dtaMat, &RecordSource::currentChanged, this, &frmMat::showCurrentMaterial);
    connect(dbcSupplier, &PopupCombo::aboutToShowPopup, this, &frmMat::dbcSupplierClick);
    connect(dbcSupplier, &QComboBox::editTextChanged, this, &frmMat::dbcSupplierChange);
    connect(cmdAdd, &QPushButton::clicked, this, &frmMat::cmdAddClick);
    connect(cmdEdit, &QPushButton::clicked, this, &frmMat::cmdEditClick);
    connect(cmdSave, &QPushButton::clicked, this, &frmMat::cmdSaveClick);
    connect(cmdDel, &QPushButton::clicked, this, &frmMat::cmdDelClick);
    connect(cmdPnt, &QPushButton::clicked, this, &frmMat::cmdPntClick);
    connect(cmdClose, &QPushButton::clicked, this, &frmMat::cmdCloseClick);
    connect(cmdClsE, &QPushButton::clicked, this, &frmMat::cmdClsEClick);
    connect(new HeaderClicks(dbgMat), &HeaderClicks::clicked, this, &frmMat::dbgMatHeadClick);
}

frmMat::~frmMat() = default;

bool frmMat::load()
{
    BusyPointer busy;
    removeMaximiseButton(this);
    placeWindow(this, 10560, 6870, 50);
    auto db = connectWindow(this);
    if (!db)
        return false;
    dtaMat->setDatabase(db);
    dtaMat2->setDatabase(std::move(db));
    readSuppliers(QStringLiteral("SELECT DISTINCT Supplier FROM Materials ORDER BY Supplier DESC"));
    dtaMat->setQuery(kListQuery);
    return attempt([this] { dtaMat->refresh(); });
}

void frmMat::txtRequiredChange()
{
    cmdAdd->setEnabled(!txtMatCode->text().isEmpty() && !txtMat->text().isEmpty()
                       && !txtMatSale->text().isEmpty());
}

void frmMat::txtPriceChange()
{
    if (const auto sale = salePriceText(txtMatPurchase->text(), txtMatPercent->text()))
        txtMatSale->setText(*sale);
}

void frmMat::showCurrentMaterial()
{
    txtMat2->setText(dtaMat->value(QStringLiteral("Material")).toString());
    txtMat2Change();
}

void frmMat::txtMat2Change()
{
    const bool any = !dtaMat->value(QStringLiteral("Material")).toString().isEmpty();
    cmdDel->setEnabled(any);
    cmdEdit->setEnabled(any);
    cmdPnt->setEnabled(any);
}

void frmMat::readSuppliers(const QString &query)
{
    dtaMat2->setQuery(query);
    attempt([this] { dtaMat2->refresh(); });
    refillKeepingEdit(dbcSupplier, *dtaMat2, kSupplier);
}

void frmMat::dbcSupplierClick()
{
    readSuppliers(QStringLiteral("SELECT DISTINCT Supplier FROM Materials ORDER BY Supplier desc"));
}

void frmMat::dbcSupplierChange()
{
    dbcSupplierClick();
}

QList<QPair<QString, QVariant>> frmMat::fieldValues() const
{
    const QString purchase = txtMatPurchase->text();
    return {{QStringLiteral("Code"), txtMatCode->text()},
            {QStringLiteral("Material"), txtMat->text()},
            {QStringLiteral("Unit_Purchase_Price"), purchase.isEmpty() ? QStringLiteral("0") : purchase},
            {QStringLiteral("Unit_Sale_Price"), txtMatSale->text()},
            {QStringLiteral("Pcent"), txtMatPercent->text()},
            {kSupplier, dbcSupplier->currentText()},
            {QStringLiteral("Location"), txtLoc->text()}};
}

void frmMat::cmdAddClick()
{
    attempt([this] { dtaMat->refresh(); });
    if (writeRow(*dtaMat, RowWrite::New, fieldValues()) == WriteResult::Refused) {
        showInvalidData(this);
        reopen();
        return;
    }
    clearFields();
    attempt([this] { dtaMat->refresh(); });
    txtMatCode->setFocus();
    // A sort chosen by a header click ends here: the new material shows in name order.
    dtaMat->setQuery(kListQuery);
    attempt([this] { dtaMat->refresh(); });
}

void frmMat::cmdEditClick()
{
    // Filling the purchase price and the percentage runs the sale price rule: the stored
    // sale price stays shown unless the filled percentage differs from the one shown before.
    // Each bind shows every bound field again, so the rule is applied once binding is done.
    const QString percentBefore = txtMatPercent->text();
    m_binder->unbindAll();
    m_binder->bind(txtMatCode, QStringLiteral("Code"));
    m_binder->bind(txtMatPurchase, QStringLiteral("Unit_Purchase_Price"));
    m_binder->bind(txtMatSale, QStringLiteral("Unit_Sale_Price"), Format::Currency);
    m_binder->bind(txtMatPercent, QStringLiteral("Pcent"));
    m_binder->bind(txtLoc, QStringLiteral("Location"));
    m_binder->bind(dbcSupplier, kSupplier);
    m_binder->bind(txtMat, QStringLiteral("Material"));
    if (txtMatPercent->text() != percentBefore)
        txtPriceChange();
    setEditMode(true);
}

void frmMat::cmdSaveClick()
{
    m_binder->unbindAll();
    if (writeRow(*dtaMat, RowWrite::Current, fieldValues()) == WriteResult::Refused) {
        showInvalidData(this);
        reopen();
        return;
    }
    dtaMat->setQuery(kListQuery);
    setEditMode(false);
    clearFields();
    reopen();
}

void frmMat::cmdDelClick()
{
    deleteCurrentAfterAsking(this, *dtaMat, QStringLiteral("Are you sure you want to delete this Material?"));
}

void frmMat::cmdPntClick()
{
    printListing(this, MasterListing::Materials);
}

void frmMat::cmdCloseClick()
{
    WindowRegistry::close(this);
}

void frmMat::cmdClsEClick()
{
    closeDiscardingEdit(this, *dtaMat, *m_binder);
}

void frmMat::dbgMatHeadClick(const QString &column)
{
    dtaMat->setQuery(QStringLiteral("SELECT * FROM Materials ORDER by ") + column);
    attempt([this] { dtaMat->refresh(); });
}

void frmMat::clearFields()
{
    txtMatCode->clear();
    txtMat->clear();
    txtMatPurchase->clear();
    txtMatSale->clear();
    txtLoc->clear();
    dbcSupplier->setEditText(QString());
    txtMatPercent->setText(QStringLiteral("0"));
}

void frmMat::setEditMode(bool editing)
{
    cmdSave->setVisible(editing);
    cmdAdd->setVisible(!editing);
    cmdClsE->setVisible(editing);
    cmdClose->setVisible(!editing);
    Frame1->setTitle(editing ? QStringLiteral("Edit This Material") : QStringLiteral("Add a Material"));
}

void frmMat::reopen()
{
    WindowRegistry::close(this);
    WindowRegistry::instance().open<frmMat>();
}

} // namespace ll
