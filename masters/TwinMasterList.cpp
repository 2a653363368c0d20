/*
 * Builds and drives a list window over a two-column master table. Every name, caption, query and
 * the reopen callback come from the TwinDesign it is given. The constructor creates the controls,
 * layouts and connections, and load then attaches the database and reads the list query. In add
 * mode, filling both fields enables Add, which stores a new row and goes back to the list order.
 * Edit binds both fields to the current row through the Binder and swaps the buttons in
 * setEditMode; Save stores into that row and reopens the window. m_editing and the current row's
 * ID together decide whether Delete is enabled.
 */
#include "masters/TwinMasterList.h"

#include "ui/Binding.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "data/RecordSource.h"
#include "masters/MasterImport.h"
#include "masters/MasterKit.h"
#include "ui/Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ll {

TwinMasterList::TwinMasterList(TwinDesign design, QWidget *parent) : QWidget(parent), m_design(std::move(design))
{
    // d names the member m_design because the parameter design has already been moved from in the
    // initializer list, so every design value below must be read through the member.
    const TwinDesign &d = m_design;
    setObjectName(d.windowName);
    setWindowTitle(d.caption);

    // records is parented to the window; the Binder works over it but binds nothing until
    // editClick, so in add mode both fields are plain inputs.
    records = new RecordSource(d.recordSource, this);
    m_binder = new Binder(records);

    banner = makeBanner(this, d.banner, QStringLiteral("Label12"));

    frame = named(new QGroupBox(d.addTitle, this), d.frame);
    firstField = lineEdit(d.first.name, d.first.toolTip, frame);
    firstLabel = caption(d.first.caption, firstField, QStringLiteral("Label3"), frame);
    secondField = lineEdit(d.second.name, d.second.toolTip, frame);
    secondLabel = caption(d.second.caption, secondField, QStringLiteral("Label4"), frame);
    addButton = button(d.add, QStringLiteral("&Add"), d.addTip, frame);
    saveButton = button(QStringLiteral("cmdSave"), QStringLiteral("&Save"), d.saveTip, frame);
    makeBold(addButton);
    makeBold(saveButton);
    // Add and Save start disabled until fieldChange sees both fields filled, and Save stays hidden
    // until setEditMode(true).
    addButton->setEnabled(false);
    saveButton->setEnabled(false);
    saveButton->setVisible(false);

    auto *frameLayout = new QGridLayout(frame);
    frameLayout->addWidget(firstLabel, 0, 0);
    frameLayout->addWidget(firstField, 0, 1);
    frameLayout->addWidget(secondLabel, 1, 0);
    frameLayout->addWidget(secondField, 1, 1);
    auto *addOrSave = new QHBoxLayout;
    addOrSave->addWidget(addButton);
    addOrSave->addWidget(saveButton);
    // The Add/Save pair spans rows 0 and 1 of column 2, centred vertically between the two fields.
    frameLayout->addLayout(addOrSave, 0, 2, 2, 1, Qt::AlignVCenter);
    frameLayout->setColumnStretch(1, 1);
    styleEntryFrame(frame);

    grid = named(new QTableView(this), d.grid);
    setupGrid(grid, records, d.columns);

    printButton = button(QStringLiteral("cmdPnt"), QStringLiteral("Print Listing"), {}, this);
    editButton = button(QStringLiteral("cmdEdit"), QStringLiteral("&Edit"), {}, this);
    deleteButton = button(d.del, QStringLiteral("&Delete"), d.deleteTip, this);
    // Delete starts disabled; idFieldChange enables it once a current row with a non-null ID
    // exists outside edit mode.
    deleteButton->setEnabled(false);
    closeButton = button(d.close, QStringLiteral("&Close"), d.closeTip, this);
    editCloseButton = button(d.editClose, QStringLiteral("&Close"), d.closeTip, this);
    editCloseButton->setVisible(false);

    // The hidden ID field is filled by showCurrentId from the current row, and its textChanged
    // drives idFieldChange.
    idField = lineEdit(d.idField, {}, this);
    idField->setVisible(false);

    // reread is handed to MasterImport as its callback, so the list and the last-import state can
    // be read again from outside this class.
    m_import = new MasterImport(this, grid, d.importTarget, [this] { reread(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(printButton);
    buttons->addWidget(editButton);
    buttons->addWidget(deleteButton);
    buttons->addWidget(m_import->importButton());
    buttons->addWidget(m_import->undoButton());
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    buttons->addWidget(editCloseButton);

    auto *layout = new QVBoxLayout(this);
    // The banner is parented to the window but not put in this layout, so the top margin is raised
    // by the banner's height to keep the frame below it.
    layout->setContentsMargins(9, banner->height() + 9, 9, 9);
    layout->addWidget(frame);
    // Stretch factor 1 gives the captioned grid all the spare height; the frame and the button row
    // keep their natural heights.
    layout->addWidget(captionedGrid(grid, d.gridCaption), 1);
    layout->addLayout(buttons);

    connect(firstField, &QLineEdit::textChanged, this, &TwinMasterList::fieldChange);
    connect(secondField, &QLineEdit::textChanged, this, &TwinMasterList::fieldChange);
    connect(idField, &QLineEdit::textChanged, this, &TwinMasterList::idFieldChange);
    connect(records, &RecordSource::currentChanged, this, &TwinMasterList::showCurrentId);
    connect(addButton, &QPushButton::clicked, this, &TwinMasterList::addClick);
    connect(editButton, &QPushButton::clicked, this, &TwinMasterList::editClick);
    connect(saveButton, &QPushButton::clicked, this, &TwinMasterList::saveClick);
    connect(deleteButton, &QPushButton::clicked, this, &TwinMasterList::deleteClick);
    connect(printButton, &QPushButton::clicked, this, &TwinMasterList::printClick);
    connect(closeButton, &QPushButton::clicked, this, &TwinMasterList::closeClick);
    connect(editCloseButton, &QPushButton::clicked, this, &TwinMasterList::editCloseClick);
}

TwinMasterList::~TwinMasterList() = default;

// Gives false when connectWindow yields no database or when the first read of the list does not
// end Done. The last-import state is read only after the list has been read.
bool TwinMasterList::load()
{
    BusyPointer busy;
    removeMaximiseButton(this);
    placeWindow(this, m_design.widthTwips, m_design.heightTwips, 100);
    auto db = connectWindow(this);
    if (!db)
        return false;
    records->setDatabase(std::move(db));
    records->setQuery(m_design.listQuery);
    if (runOrTell(this, [this] { records->refresh(); }) != Outcome::Done)
        return false;
    m_import->readLastImport(*records->database());
    return true;
}

// Unlike load, a failed refresh here is only told by runOrTell, and the last-import state is still
// read from the same database.
void TwinMasterList::reread()
{
    runOrTell(this, [this] { records->refresh(); });
    m_import->readLastImport(*records->database());
}

void TwinMasterList::fieldChange()
{
    // Both fields must hold text, so "A" with an empty second field leaves Add disabled. In edit
    // mode Save follows the same rule.
    const bool both = !firstField->text().isEmpty() && !secondField->text().isEmpty();
    addButton->setEnabled(both);
    saveButton->setEnabled(both);
}

void TwinMasterList::showCurrentId()
{
    // Copies the current row's ID column as text into the hidden field; a null value gives an
    // empty text.
    idField->setText(records->value(QStringLiteral("ID")).toString());
    // Delete is evaluated again here directly as well as through idField's textChanged.
    idFieldChange();
}

void TwinMasterList::idFieldChange()
{
    // Reads the ID from records, not from idField's text, so Delete follows the current row even
    // when the hidden text has not changed.
    deleteButton->setEnabled(!m_editing && !records->value(QStringLiteral("ID")).isNull());
}

QList<QPair<QString, QVariant>> TwinMasterList::fieldValues() const
{
    // Column names come from the design and values are the raw text of the two fields, first field
    // then second.
    return {{m_design.first.column, firstField->text()}, {m_design.second.column, secondField->text()}};
}

void TwinMasterList::addClick()
{
    // The list is read again before the store; if that read does not end Done, nothing is stored
    // and the typed text stays.
    if (runOrTell(this, [this] { records->refresh(); }) != Outcome::Done)
        return;
    const Outcome stored = runOrTell(this, [this] { storeRow(*records, RowWrite::New, fieldValues()); });
    // A refused store does not keep this window: it is closed and opened anew.
    if (stored == Outcome::Refused) {
        reopen();
        return;
    }
    // On Failed the typed text stays in the fields, so Add can be pressed again.
    if (stored == Outcome::Failed)
        return;
    // Clearing both fields makes fieldChange disable Add again until new text is typed.
    firstField->clear();
    secondField->clear();
    firstField->setFocus();
    // A sort chosen by a header click ends here: the new row shows in name order.
    records->setQuery(m_design.listQuery);
    // Any failure of this read is told by runOrTell and otherwise ignored, because the row is
    // already stored.
    runOrTell(this, [this] { records->refresh(); });
}

void TwinMasterList::editClick()
{
    // The edit query takes effect at the next refresh, the one Save makes.
    records->setQuery(m_design.editQuery + records->value(QStringLiteral("ID")).toString());
    // Earlier bindings are dropped first, so the two fields are bound only to the current row's
    // columns.
    m_binder->unbindAll();
    m_binder->bind(firstField, m_design.first.column);
    m_binder->bind(secondField, m_design.second.column);
    // setEditMode disables the grid, so the row just bound stays current until Save or the edit
    // Close.
    setEditMode(true);
}

void TwinMasterList::saveClick()
{
    // Unbound, the fields keep what was typed when the store fails, and Save can be tried
    // again on the same row.
    m_binder->unbindAll();
    // Edit on an empty list has no row to store into.
    if (!records->hasCurrent()) {
        // The window is reopened in add mode rather than left in edit mode with nothing to save.
        reopen();
        return;
    }
    // RowWrite::Current writes into the row bound by editClick, with the texts the fields hold
    // now.
    const Outcome stored = runOrTell(this, [this] { storeRow(*records, RowWrite::Current, fieldValues()); });
    if (stored == Outcome::Refused) {
        reopen();
        return;
    }
    if (stored == Outcome::Failed)
        return;
    // This read runs the edit query set in editClick, which is the design's editQuery followed by
    // the row's ID.
    runOrTell(this, [this] { records->refresh(); });
    firstField->clear();
    secondField->clear();
    // Leaving edit mode before reopening puts the buttons and frame title back in add form.
    setEditMode(false);
    reopen();
}

void TwinMasterList::deleteClick()
{
    // The design supplies the question asked before the current row is deleted.
    deleteCurrentAfterAsking(this, *records, m_design.deleteQuestion);
}

void TwinMasterList::printClick()
{
    // Prints the listing kind named in the design, which differs between the clients and the
    // employees windows.
    printListing(this, m_design.listing);
}

void TwinMasterList::closeClick()
{
    WindowRegistry::close(this);
}

void TwinMasterList::editCloseClick()
{
    // closeDiscardingEdit is given the Binder, so the edit-mode Close handles the bound fields as
    // well as the window.
    closeDiscardingEdit(this, *records, *m_binder);
}

void TwinMasterList::setEditMode(bool editing)
{
    // While a row is edited the fields belong to it: the list cannot move to another row (nor
    // be sorted or read again) and that row cannot be edited afresh or deleted under them.
    m_editing = editing;
    grid->setEnabled(!editing);
    m_import->setEditing(editing);
    editButton->setEnabled(!editing);
    // Delete depends on m_editing, so it is evaluated again right after the flag changes.
    idFieldChange();
    saveButton->setVisible(editing);
    addButton->setVisible(!editing);
    editCloseButton->setVisible(editing);
    closeButton->setVisible(!editing);
    // The frame title tells which mode the window is in, using the design's add and edit texts.
    frame->setTitle(editing ? m_design.editTitle : m_design.addTitle);
}

void TwinMasterList::reopen()
{
    // The function pointer is copied before the window closes, so nothing of this object is read
    // after WindowRegistry::close.
    const auto openAgain = m_design.openAgain;
    WindowRegistry::close(this);
    openAgain();
}

} // namespace ll
