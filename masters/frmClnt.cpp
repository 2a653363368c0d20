#include "masters/frmClnt.h"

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

const QString kListQuery = QStringLiteral("SELECT * FROM Client ORDER BY Client");

QPushButton *button(const QString &name, const QString &caption, const QString &tip, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}

} // namespace

frmClnt::frmClnt(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmClnt"));
    setWindowTitle(QStringLiteral("Clients"));

    dtaClient = new RecordSource(QStringLiteral("dtaClient"), this);
    m_binder = new Binder(dtaClient, this);

    Label12 = makeBanner(this, QStringLiteral("CLIENTS"), QStringLiteral("Label12"));

    Frame3 = new QGroupBox(QStringLiteral("Enter a New Client"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Label3 = new QLabel(QStringLiteral("Client Code:"), Frame3);
    Label3->setObjectName(QStringLiteral("Label3"));
    txtCCode = new QLineEdit(Frame3);
    txtCCode->setObjectName(QStringLiteral("txtCCode"));
    txtCCode->setToolTip(QStringLiteral("Enter a Client Code"));
    Label3->setBuddy(txtCCode);
    Label4 = new QLabel(QStringLiteral("Client Name:"), Frame3);
    Label4->setObjectName(QStringLiteral("Label4"));
    txtClient = new QLineEdit(Frame3);
    txtClient->setObjectName(QStringLiteral("txtClient"));
    txtClient->setToolTip(QStringLiteral("Enter the Client Name"));
    Label4->setBuddy(txtClient);
    cmdCAdd = button(QStringLiteral("cmdCAdd"), QStringLiteral("&Add"), QStringLiteral("Add Client to the List"), Frame3);
    cmdSave = button(QStringLiteral("cmdSave"), QStringLiteral("&Save"), QStringLiteral("Save Client Details"), Frame3);
    for (QPushButton *b : {cmdCAdd, cmdSave}) {
        QFont bold = b->font();
        bold.setBold(true);
        b->setFont(bold);
    }
    cmdCAdd->setEnabled(false);
    cmdSave->setEnabled(false);
    cmdSave->setVisible(false);

    auto *frameLayout = new QGridLayout(Frame3);
    frameLayout->addWidget(Label3, 0, 0);
    frameLayout->addWidget(txtCCode, 0, 1);
    frameLayout->addWidget(Label4, 1, 0);
    frameLayout->addWidget(txtClient, 1, 1);
    auto *addOrSave = new QHBoxLayout;
    addOrSave->addWidget(cmdCAdd);
    addOrSave->addWidget(cmdSave);
    frameLayout->addLayout(addOrSave, 0, 2, 2, 1, Qt::AlignVCenter);
    frameLayout->setColumnStretch(1, 1);
    styleEntryFrame(Frame3);

    dbgClients = new QTableView(this);
    dbgClients->setObjectName(QStringLiteral("dbgClients"));
    setupGrid(dbgClients, dtaClient,
              {{QStringLiteral("Client Code"), QStringLiteral("Code")},
               {QStringLiteral("Client Name"), QStringLiteral("Client")}});
    dbgClients->horizontalHeader()->setStretchLastSection(true);

    cmdPnt = button(QStringLiteral("cmdPnt"), QStringLiteral("Print Listing"), {}, this);
    cmdEdit = button(QStringLiteral("cmdEdit"), QStringLiteral("&Edit"), {}, this);
    cmdCDel = button(QStringLiteral("cmdCDel"), QStringLiteral("&Delete"), QStringLiteral("Delete the selected Client"), this);
    cmdCDel->setEnabled(false);
    cmdCCls = button(QStringLiteral("cmdCCls"), QStringLiteral("&Close"), QStringLiteral("Close Clients"), this);
    cmdECls = button(QStringLiteral("cmdECls"), QStringLiteral("&Close"), QStringLiteral("Close Clients"), this);
    cmdECls->setVisible(false);

    txtCClnt = new QLineEdit(this);
    txtCClnt->setObjectName(QStringLiteral("txtCClnt"));
    txtCClnt->setVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdPnt);
    buttons->addWidget(cmdEdit);
    buttons->addWidget(cmdCDel);
    buttons->addStretch(1);
    buttons->addWidget(cmdCCls);
    buttons->addWidget(cmdECls);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, Label12->height() + 9, 9, 9);
    layout->addWidget(Frame3);
    layout->addWidget(captionedGrid(dbgClients, QStringLiteral("Client Listing")), 1);
    layout->addLayout(buttons);

    connect(txtCCode, &QLineEdit::textChanged, this, &frmClnt::txtFieldChange);
    connect(txtClient, &QLineEdit::textChanged, this, &frmClnt::txtFieldChange);
    connect(txtCClnt, &QLineEdit::textChanged, this, &frmClnt::txtCClntChange);
    connect(dtaClient, &RecordSource::currentChanged, this, &frmClnt::showCurrentId);
    connect(cmdCAdd, &QPushButton::clicked, this, &frmClnt::cmdCAddClick);
    connect(cmdEdit, &QPushButton::clicked, this, &frmClnt::cmdEditClick);
    connect(cmdSave, &QPushButton::clicked, this, &frmClnt::cmdSaveClick);
    connect(cmdCDel, &QPushButton::clicked, this, &frmClnt::cmdCDelClick);
    connect(cmdPnt, &QPushButton::clicked, this, &frmClnt::cmdPntClick);
    connect(cmdCCls, &QPushButton::clicked, this, &frmClnt::cmdCClsClick);
    connect(cmdECls, &QPushButton::clicked, this, &frmClnt::cmdEClsClick);
    connect(new HeaderClicks(dbgClients), &HeaderClicks::clicked, this, &frmClnt::dbgClientsHeadClick);
}

frmClnt::~frmClnt() = default;

bool frmClnt::load()
{
    BusyPointer busy;
    removeMaximiseButton(this);
    placeWindow(this, 8610, 5910, 100);
    auto db = connectWindow(this);
    if (!db)
        return false;
    dtaClient->setDatabase(std::move(db));
    dtaClient->setQuery(kListQuery);
    return attempt([this] { dtaClient->refresh(); });
}

void frmClnt::txtFieldChange()
{
    const bool both = !txtCCode->text().isEmpty() && !txtClient->text().isEmpty();
    cmdCAdd->setEnabled(both);
    cmdSave->setEnabled(both);
}

void frmClnt::showCurrentId()
{
    txtCClnt->setText(dtaClient->value(QStringLiteral("ID")).toString());
    txtCClntChange();
}

void frmClnt::txtCClntChange()
{
    cmdCDel->setEnabled(!dtaClient->value(QStringLiteral("ID")).isNull());
}

void frmClnt::cmdCAddClick()
{
    attempt([this] { dtaClient->refresh(); });
    const WriteResult result = writeRow(*dtaClient, RowWrite::New,
                                        {{QStringLiteral("Code"), txtCCode->text()},
                                         {QStringLiteral("Client"), txtClient->text()}});
    if (result == WriteResult::Refused) {
        showInvalidData(this);
        reopen();
        return;
    }
    txtCCode->clear();
    txtClient->clear();
    attempt([this] { dtaClient->refresh(); });
    txtCCode->setFocus();
    // A sort chosen by a header click ends here: the new client shows in name order.
    dtaClient->setQuery(kListQuery);
    attempt([this] { dtaClient->refresh(); });
}

void frmClnt::cmdEditClick()
{
    // The edit query takes effect at the next refresh, the one Save makes.
    dtaClient->setQuery(QStringLiteral("SELECT * FROM Client WHERE ID = ")
                        + dtaClient->value(QStringLiteral("ID")).toString());
    m_binder->unbindAll();
    m_binder->bind(txtCCode, QStringLiteral("Code"));
    m_binder->bind(txtClient, QStringLiteral("Client"));
    setEditMode(true);
}

void frmClnt::cmdSaveClick()
{
    m_binder->unbindAll();
    const WriteResult result = writeRow(*dtaClient, RowWrite::Current,
                                        {{QStringLiteral("Code"), txtCCode->text()},
                                         {QStringLiteral("Client"), txtClient->text()}});
    if (result == WriteResult::Refused) {
        showInvalidData(this);
        reopen();
        return;
    }
    attempt([this] { dtaClient->refresh(); });
    txtCCode->clear();
    txtClient->clear();
    setEditMode(false);
    reopen();
}

void frmClnt::cmdCDelClick()
{
    const auto answer = DialogService::instance().message(
        this, DialogService::Icon::Question, QStringLiteral("Are you sure you want to delete this Client?"),
        QStringLiteral("Delete Confirmation"), QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    attempt([this] { dtaClient->deleteCurrent(); });
    attempt([this] { dtaClient->refresh(); });
}

void frmClnt::cmdPntClick()
{
    printListing(this, MasterListing::Clients);
}

void frmClnt::cmdCClsClick()
{
    WindowRegistry::close(this);
}

void frmClnt::cmdEClsClick()
{
    // Nothing was stored since Edit; the fields go back to the stored row before closing.
    dtaClient->cancelUpdate();
    m_binder->show();
    m_binder->unbindAll();
    WindowRegistry::close(this);
}

void frmClnt::dbgClientsHeadClick(const QString &column)
{
    dtaClient->setQuery(QStringLiteral("SELECT * FROM Client ORDER by ") + column);
    attempt([this] { dtaClient->refresh(); });
}

void frmClnt::setEditMode(bool editing)
{
    cmdSave->setVisible(editing);
    cmdCAdd->setVisible(!editing);
    cmdECls->setVisible(editing);
    cmdCCls->setVisible(!editing);
    Frame3->setTitle(editing ? QStringLiteral("Edit This Client") : QStringLiteral("Enter a New Client"));
}

void frmClnt::reopen()
{
    WindowRegistry::close(this);
    WindowRegistry::instance().open<frmClnt>();
}

} // namespace ll
