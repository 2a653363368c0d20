#include "masters/TwinMasterList.h"

#include "ui/Binding.h"
#include "ui/DialogService.h"
#include "ui/WindowKit.h"
#include "data/RecordSource.h"
#include "masters/MasterKit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ll {

namespace {

QLineEdit *entryField(const TwinField &field, QLabel *label)
{
    auto *edit = new QLineEdit(label->parentWidget());
    edit->setObjectName(field.name);
    edit->setToolTip(field.toolTip);
    label->setBuddy(edit);
    return edit;
}

} // namespace

TwinMasterList::TwinMasterList(TwinDesign design, QWidget *parent) : QWidget(parent), m_design(std::move(design))
{
    const TwinDesign &d = m_design;
    setObjectName(d.windowName);
    setWindowTitle(d.caption);

    records = new RecordSource(d.recordSource, this);
    m_binder = new Binder(records);

    banner = makeBanner(this, d.banner, QStringLiteral("Label12"));

    frame = new QGroupBox(d.addTitle, this);
    frame->setObjectName(d.frame);
    firstLabel = new QLabel(d.first.caption, frame);
    firstLabel->setObjectName(QStringLiteral("Label3"));
    firstField = entryField(d.first, firstLabel);
    secondLabel = new QLabel(d.second.caption, frame);
    secondLabel->setObjectName(QStringLiteral("Label4"));
    secondField = entryField(d.second, secondLabel);
    addButton = makeButton(d.add, QStringLiteral("&Add"), d.addTip, frame);
    saveButton = makeButton(QStringLiteral("cmdSave"), QStringLiteral("&Save"), d.saveTip, frame);
    for (QPushButton *b : {addButton, saveButton}) {
        QFont bold = b->font();
        bold.setBold(true);
        b->setFont(bold);
    }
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
    frameLayout->addLayout(addOrSave, 0, 2, 2, 1, Qt::AlignVCenter);
    frameLayout->setColumnStretch(1, 1);
    styleEntryFrame(frame);

    grid = new QTableView(this);
    grid->setObjectName(d.grid);
    setupGrid(grid, records, d.columns);

    printButton = makeButton(QStringLiteral("cmdPnt"), QStringLiteral("Print Listing"), {}, this);
    editButton = makeButton(QStringLiteral("cmdEdit"), QStringLiteral("&Edit"), {}, this);
    deleteButton = makeButton(d.del, QStringLiteral("&Delete"), d.deleteTip, this);
    deleteButton->setEnabled(false);
    closeButton = makeButton(d.close, QStringLiteral("&Close"), d.closeTip, this);
    editCloseButton = makeButton(d.editClose, QStringLiteral("&Close"), d.closeTip, this);
    editCloseButton->setVisible(false);

    idField = new QLineEdit(this);
    idField->setObjectName(d.idField);
    idField->setVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(printButton);
    buttons->addWidget(editButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    buttons->addWidget(editCloseButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, banner->height() + 9, 9, 9);
    layout->addWidget(frame);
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
    return attempt([this] { records->refresh(); });
}

void TwinMasterList::fieldChange()
{
    const bool both = !firstField->text().isEmpty() && !secondField->text().isEmpty();
    addButton->setEnabled(both);
    saveButton->setEnabled(both);
}

void TwinMasterList::showCurrentId()
{
    idField->setText(records->value(QStringLiteral("ID")).toString());
    idFieldChange();
}

void TwinMasterList::idFieldChange()
{
    deleteButton->setEnabled(!records->value(QStringLiteral("ID")).isNull());
}

void TwinMasterList::addClick()
{
    attempt([this] { records->refresh(); });
    if (!storeFields(RowWrite::New))
        return;
    firstField->clear();
    secondField->clear();
    attempt([this] { records->refresh(); });
    firstField->setFocus();
    // A sort chosen by a header click ends here: the new row shows in name order.
    records->setQuery(m_design.listQuery);
    attempt([this] { records->refresh(); });
}

void TwinMasterList::editClick()
{
    // The edit query takes effect at the next refresh, the one Save makes.
    records->setQuery(m_design.editQuery + records->value(QStringLiteral("ID")).toString());
    m_binder->unbindAll();
    m_binder->bind(firstField, m_design.first.column);
    m_binder->bind(secondField, m_design.second.column);
    setEditMode(true);
}

void TwinMasterList::saveClick()
{
    m_binder->unbindAll();
    if (!storeFields(RowWrite::Current))
        return;
    attempt([this] { records->refresh(); });
    firstField->clear();
    secondField->clear();
    setEditMode(false);
    reopen();
}

bool TwinMasterList::storeFields(RowWrite mode)
{
    const WriteResult result = writeRow(*records, mode,
                                        {{m_design.first.column, firstField->text()},
                                         {m_design.second.column, secondField->text()}});
    if (result != WriteResult::Refused)
        return true;
    showInvalidData(this);
    reopen();
    return false;
}

void TwinMasterList::deleteClick()
{
    deleteCurrentAfterAsking(this, *records, m_design.deleteQuestion);
}

void TwinMasterList::printClick()
{
    printListing(this, m_design.listing);
}

void TwinMasterList::closeClick()
{
    WindowRegistry::close(this);
}

void TwinMasterList::editCloseClick()
{
    closeDiscardingEdit(this, *records, *m_binder);
}

void TwinMasterList::setEditMode(bool editing)
{
    saveButton->setVisible(editing);
    addButton->setVisible(!editing);
    editCloseButton->setVisible(editing);
    closeButton->setVisible(!editing);
    frame->setTitle(editing ? m_design.editTitle : m_design.addTitle);
}

void TwinMasterList::reopen()
{
    const auto openAgain = m_design.openAgain;
    WindowRegistry::close(this);
    openAgain();
}

} // namespace ll
