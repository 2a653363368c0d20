/*
 * Builds and drives the materials list window, which works like TwinMasterList but has seven
 * fields, a computed sale price and a supplier combo. Two record sources share one database:
 * dtaMat holds the listed materials and is what Add, Edit, Save and Delete act on, while dtaMat2
 * only reads the distinct suppliers that fill dbcSupplier. The hidden txtMat2 follows the current
 * material, so txtMat2Change can enable Delete, Edit and Print, and m_editing blocks Delete and
 * Edit while a row is bound. Save, and a refused store, close and reopen the window.
 */
#include "masters/frmMat.h"

#include "ui/Binding.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "data/RecordSource.h"
#include "masters/MasterImport.h"
#include "masters/MasterKit.h"
#include "masters/MasterListing.h"
#include "data/SalePrice.h"
#include "ui/Controls.h"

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

// The full list in material order; Add and Save set it again, which ends any order chosen by a
// header click.
const QString kListQuery = QStringLiteral("SELECT * FROM Materials ORDER BY Material");
// The supplier column, used by the grid, by the combo refill and by fieldValues.
const QString kSupplier = QStringLiteral("Supplier");

} // namespace

frmMat::frmMat(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMat"));
    setWindowTitle(QStringLiteral("Materials Entry"));

    dtaMat = new RecordSource(QStringLiteral("dtaMat"), this);
    dtaMat2 = new RecordSource(QStringLiteral("dtaMat2"), this);
    // The Binder works only over dtaMat; dtaMat2 is never bound to a field.
    m_binder = new Binder(dtaMat);

    Label12 = makeBanner(this, QStringLiteral("MATERIALS MASTER LIST"), QStringLiteral("Label12"));

    Frame1 = named(new QGroupBox(QStringLiteral("Add a Material"), this), QStringLiteral("Frame1"));
    txtMatCode = lineEdit(QStringLiteral("txtMatCode"), QStringLiteral("Enter a Material Code or Part No."), Frame1);
    Label1 = caption(QStringLiteral("Code / Part No.:"), txtMatCode, QStringLiteral("Label1"), Frame1);
    txtMat = lineEdit(QStringLiteral("txtMat"), QStringLiteral("Enter a Material"), Frame1);
    Label2 = caption(QStringLiteral("Material:"), txtMat, QStringLiteral("Label2"), Frame1);
    txtMatPurchase = lineEdit(QStringLiteral("txtMatPurchase"), QStringLiteral("Enter a Unit Purchase Cost"), Frame1);
    Label3 = caption(QStringLiteral("Unit Purchase Price:"), txtMatPurchase, QStringLiteral("Label3"), Frame1);
    txtMatPercent = lineEdit(QStringLiteral("txtMatPercent"), {}, Frame1);
    // The percentage starts at "0", and clearFields sets it back to "0", not to empty.
    txtMatPercent->setText(QStringLiteral("0"));
    Label7 = caption(QStringLiteral("Add a percentage to Increase the Sale Price"), txtMatPercent,
                     QStringLiteral("Label7"), Frame1);
    // Label8 is a bare "%" sign after the percentage field, with no buddy.
    Label8 = caption(QStringLiteral("%"), nullptr, QStringLiteral("Label8"), Frame1);
    txtMatSale = lineEdit(QStringLiteral("txtMatSale"), QStringLiteral("Enter a Unit Sale Price"), Frame1);
    Label4 = caption(QStringLiteral("Unit Sale Price:"), txtMatSale, QStringLiteral("Label4"), Frame1);
    txtLoc = lineEdit(QStringLiteral("txtLoc"), QStringLiteral("Enter a Location for this Material"), Frame1);
    Label9 = caption(QStringLiteral("Location:"), txtLoc, QStringLiteral("Label9"), Frame1);
    dbcSupplier = popupCombo(QStringLiteral("dbcSupplier"), ComboEntry::TypedText,
                             QStringLiteral("Enter or Select a Supplier"), Frame1);
    Label5 = caption(QStringLiteral("Supplier:"), dbcSupplier, QStringLiteral("Label5"), Frame1);
    cmdAdd = button(QStringLiteral("cmdAdd"), QStringLiteral("&Add"), {}, Frame1);
    // Add stays disabled until txtRequiredChange finds code, material and sale price filled.
    cmdAdd->setEnabled(false);
    cmdSave = button(QStringLiteral("cmdSave"), QStringLiteral("&Save"), {}, Frame1);
    cmdSave->setVisible(false);

    auto *percent = new QHBoxLayout;
    percent->addWidget(Label7);
    percent->addWidget(txtMatPercent);
    percent->addWidget(Label8);
    percent->addStretch(1);
    // The percentage box is capped at the width of seven zeros in its own font.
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
    // Add/Save sits in row 4, columns 2 to 3, beside the sale price.
    frameLayout->addLayout(addOrSave, 4, 2, 1, 2);
    frameLayout->setColumnStretch(1, 1);
    frameLayout->setColumnStretch(3, 1);
    styleEntryFrame(Frame1);

    dbgMat = named(new QTableView(this), QStringLiteral("dbgMat"));
    setupGrid(dbgMat, dtaMat,
              {{QStringLiteral("Code / Part No"), QStringLiteral("Code")},
               {QStringLiteral("Material Description"), QStringLiteral("Material")},
               {QStringLiteral("Purchase Price"), QStringLiteral("Unit_Purchase_Price"), Format::Currency},
               {QStringLiteral("Sell Price"), QStringLiteral("Unit_Sale_Price"), Format::Currency},
               {QStringLiteral("Location"), QStringLiteral("Location")},
               {QStringLiteral("Supplier"), kSupplier}});
    // Column 1, the material description, takes the spare width.
    dbgMat->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    cmdPnt = button(QStringLiteral("cmdPnt"), QStringLiteral("Print Listing"), QStringLiteral("Print a Materials Listing"), this);
    cmdEdit = button(QStringLiteral("cmdEdit"), QStringLiteral("Edit a Material"), QStringLiteral("Edit a Materials Listing"), this);
    cmdDel = button(QStringLiteral("cmdDel"), QStringLiteral("&Delete a Material"), QStringLiteral("Delete the Selected Material"), this);
    // Delete starts disabled; txtMat2Change enables it once a current material has a name and no
    // edit is under way.
    cmdDel->setEnabled(false);
    cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("&Close"), QStringLiteral("Close the Materials List"), this);
    cmdClsE = button(QStringLiteral("cmdClsE"), QStringLiteral("&Close"), QStringLiteral("Close the Materials List"), this);
    cmdClsE->setVisible(false);

    // The hidden txtMat2 holds the current material's name; its textChanged drives txtMat2Change.
    txtMat2 = lineEdit(QStringLiteral("txtMat2"), {}, this);
    txtMat2->setVisible(false);

    m_import = new MasterImport(this, dbgMat, import::Target::Materials, [this] { reread(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdPnt);
    buttons->addWidget(cmdEdit);
    buttons->addWidget(cmdDel);
    buttons->addWidget(m_import->importButton());
    buttons->addWidget(m_import->undoButton());
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    buttons->addWidget(cmdClsE);

    auto *layout = new QVBoxLayout(this);
    // The banner is not in the layout, so the top margin is raised by its height.
    layout->setContentsMargins(9, Label12->height() + 9, 9, 9);
    layout->addWidget(Frame1);
    layout->addWidget(captionedGrid(dbgMat, QStringLiteral("Materials")), 1);
    layout->addLayout(buttons);

    // Only these three fields are required. An empty purchase price is stored as "0", and location
    // and supplier may be empty.
    for (QLineEdit *required : {txtMatCode, txtMat, txtMatSale})
        connect(required, &QLineEdit::textChanged, this, &frmMat::txtRequiredChange);
    // A change to purchase price or percentage computes the sale price again through
    // txtPriceChange.
    connect(txtMatPurchase, &QLineEdit::textChanged, this, &frmMat::txtPriceChange);
    connect(txtMatPercent, &QLineEdit::textChanged, this, &frmMat::txtPriceChange);
    connect(txtMat2, &QLineEdit::textChanged, this, &frmMat::txtMat2Change);
    connect(dtaMat, &RecordSource::currentChanged, this, &frmMat::showCurrentMaterial);
    // The suppliers are read again both when the popup opens and at each change of the combo's
    // edit text.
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

// The suppliers are read before the list, and a failed supplier read is told without stopping
// load. Only a list read that does not end Done makes load give false.
bool frmMat::load()
{
    BusyPointer busy;
    removeMaximiseButton(this);
    placeWindow(this, 10560, 6870, 50);
    auto db = connectWindow(this);
    if (!db)
        return false;
    // db is copied into dtaMat first and moved only on its last use, so both sources receive it.
    dtaMat->setDatabase(db);
    dtaMat2->setDatabase(std::move(db));
    // Distinct supplier names in descending order fill the combo.
    readSuppliers(QStringLiteral("SELECT DISTINCT Supplier FROM Materials ORDER BY Supplier DESC"));
    dtaMat->setQuery(kListQuery);
    if (runOrTell(this, [this] { dtaMat->refresh(); }) != Outcome::Done)
        return false;
    m_import->readLastImport(*dtaMat->database());
    return true;
}

// Suppliers are read again along with the list, so the combo offers the suppliers now in the
// table.
void frmMat::reread()
{
    readSuppliers(QStringLiteral("SELECT DISTINCT Supplier FROM Materials ORDER BY Supplier DESC"));
    runOrTell(this, [this] { dtaMat->refresh(); });
    m_import->readLastImport(*dtaMat->database());
}

void frmMat::txtRequiredChange()
{
    // All three fields must hold text: code and material filled but no sale price leaves Add
    // disabled until a price is typed or computed.
    cmdAdd->setEnabled(!txtMatCode->text().isEmpty() && !txtMat->text().isEmpty()
                       && !txtMatSale->text().isEmpty());
}

void frmMat::txtPriceChange()
{
    // When salePriceText gives no value, the sale field keeps what it shows, so a typed sale price
    // stays when the inputs cannot be used.
    if (const auto sale = salePriceText(txtMatPurchase->text(), txtMatPercent->text()))
        txtMatSale->setText(*sale);
}

void frmMat::showCurrentMaterial()
{
    // Copies the current row's material name into the hidden field; a row without a name gives an
    // empty text.
    txtMat2->setText(dtaMat->value(QStringLiteral("Material")).toString());
    // Called directly so the buttons follow the current row even when the name text is unchanged.
    txtMat2Change();
}

void frmMat::txtMat2Change()
{
    // A current row with a non-empty name enables Print in any mode, but Delete and Edit only
    // outside edit mode.
    const bool any = !dtaMat->value(QStringLiteral("Material")).toString().isEmpty();
    cmdDel->setEnabled(any && !m_editing);
    cmdEdit->setEnabled(any && !m_editing);
    cmdPnt->setEnabled(any);
}

void frmMat::readSuppliers(const QString &query)
{
    // The query is set before the refresh that runs it.
    dtaMat2->setQuery(query);
    // The choices are read again at every keystroke in the supplier box: a file that cannot be
    // read is told once, not once a keystroke, until the choices are read again.
    try {
        dtaMat2->refresh();
        m_suppliersUnread = false;
    } catch (const DbError &e) {
        if (!m_suppliersUnread)
            showFailure(this, e, windowTitle());
        m_suppliersUnread = true;
    }
    // The combo is refilled on both paths, with whatever dtaMat2 holds after the attempt.
    refillKeepingEdit(dbcSupplier, *dtaMat2, kSupplier);
}

void frmMat::dbcSupplierClick()
{
    // Opening the popup reads the distinct suppliers again.
    readSuppliers(QStringLiteral("SELECT DISTINCT Supplier FROM Materials ORDER BY Supplier desc"));
}

void frmMat::dbcSupplierChange()
{
    // Each change of the edit text reads the suppliers again by the same path as opening the
    // popup.
    dbcSupplierClick();
}

QList<QPair<QString, QVariant>> frmMat::fieldValues() const
{
    const QString purchase = txtMatPurchase->text();
    // An empty purchase price is stored as "0". The supplier is the combo's current text, so a
    // newly typed supplier is stored as typed and is offered on the next read.
    return {{QStringLiteral("Code"), txtMatCode->text()},
            {QStringLiteral("Material"), txtMat->text()},
            {QStringLiteral("Unit_Purchase_Price"), purchase.isEmpty() ? QStringLiteral("0") : purchase},
            {QStringLiteral("Unit_Sale_Price"), txtMatSale->text()},
            {QStringLiteral("Pcent"), txtMatPercent->text()},
            {kSupplier, dbcSupplier->currentText()},
            {QStringLiteral("Location"), txtLoc->text()}};
}

// Same flow as the twin lists: read again, store a new row, reopen on Refused, keep the typed text
// on Failed.
void frmMat::cmdAddClick()
{
    if (runOrTell(this, [this] { dtaMat->refresh(); }) != Outcome::Done)
        return;
    const Outcome stored = runOrTell(this, [this] { storeRow(*dtaMat, RowWrite::New, fieldValues()); });
    if (stored == Outcome::Refused) {
        reopen();
        return;
    }
    if (stored == Outcome::Failed)
        return;
    // Clearing the required fields disables Add again through txtRequiredChange.
    clearFields();
    txtMatCode->setFocus();
    // A sort chosen by a header click ends here: the new material shows in name order.
    dtaMat->setQuery(kListQuery);
    // Any failure of this read is told by runOrTell and otherwise ignored, because the material is
    // already stored.
    runOrTell(this, [this] { dtaMat->refresh(); });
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
    // Example: the percentage shows "0" and the bound row's Pcent is "10"; the texts differ, so
    // the sale price is computed again from the bound purchase price and 10. With equal
    // percentages the stored sale price stays shown.
    if (txtMatPercent->text() != percentBefore)
        txtPriceChange();
    // setEditMode disables the grid, so the bound row stays current until Save or the edit Close.
    setEditMode(true);
}

void frmMat::cmdSaveClick()
{
    // Unbound, the fields keep what was typed when the store fails, and Save can be tried
    // again on the same row.
    m_binder->unbindAll();
    // The store writes into the current dtaMat row with the texts the fields hold now.
    const Outcome stored = runOrTell(this, [this] { storeRow(*dtaMat, RowWrite::Current, fieldValues()); });
    if (stored == Outcome::Refused) {
        reopen();
        return;
    }
    if (stored == Outcome::Failed)
        return;
    // dtaMat's query goes back to the full list without a refresh here, because the window is
    // reopened next.
    dtaMat->setQuery(kListQuery);
    setEditMode(false);
    clearFields();
    // Reopening gives a fresh window in add mode with the full list.
    reopen();
}

void frmMat::cmdDelClick()
{
    // Asks the materials question before the current dtaMat row is deleted.
    deleteCurrentAfterAsking(this, *dtaMat, QStringLiteral("Are you sure you want to delete this Material?"));
}

void frmMat::cmdPntClick()
{
    // Prints the materials listing.
    printListing(this, MasterListing::Materials);
}

void frmMat::cmdCloseClick()
{
    WindowRegistry::close(this);
}

void frmMat::cmdClsEClick()
{
    // closeDiscardingEdit is given the Binder, so the edit-mode Close handles the bound fields as
    // well as the window.
    closeDiscardingEdit(this, *dtaMat, *m_binder);
}

void frmMat::dbgMatHeadClick(const QString &column)
{
    // The clicked column's name is appended as given; Add and Save go back to kListQuery.
    dtaMat->setQuery(QStringLiteral("SELECT * FROM Materials ORDER by ") + column);
    // A failed read is told by runOrTell; the query set above stays in place for the next refresh.
    runOrTell(this, [this] { dtaMat->refresh(); });
}

// Empties every entry field and the combo's edit text, and sets the percentage back to its
// starting "0".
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
    // While a row is edited the fields belong to it: the list cannot move to another row (nor
    // be sorted or read again) and that row cannot be edited afresh or deleted under them.
    m_editing = editing;
    dbgMat->setEnabled(!editing);
    m_import->setEditing(editing);
    // txtMat2Change reads m_editing, so it runs after the flag is set and handles Delete and Edit
    // together.
    txtMat2Change();
    cmdSave->setVisible(editing);
    cmdAdd->setVisible(!editing);
    cmdClsE->setVisible(editing);
    cmdClose->setVisible(!editing);
    // The frame title tells which mode the window is in.
    Frame1->setTitle(editing ? QStringLiteral("Edit This Material") : QStringLiteral("Add a Material"));
}

// Closes this window and opens a new frmMat through the registry; nothing of this object is used
// after the close.
void frmMat::reopen()
{
    WindowRegistry::close(this);
    WindowRegistry::instance().open<frmMat>();
}

} // namespace ll
