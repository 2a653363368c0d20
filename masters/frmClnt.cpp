/*
 * Supplies the clients design to TwinMasterList and adds sorting the list by a clicked column
 * header. clientsDesign fills the TwinDesign with the Client table's names, captions and queries.
 * The constructor passes that design to the base, stretches the grid's last column and connects
 * header clicks to dbgClientsHeadClick.
 */
#include "masters/frmClnt.h"

#include "ui/Binding.h"
#include "ui/WindowKit.h"
#include "data/RecordSource.h"
#include "masters/MasterKit.h"

#include <QHeaderView>
#include <QTableView>

namespace ll {

namespace {

// A new design is built at each construction and moved into the base. editQuery ends in "= " so
// the current row's ID can be appended: ID 7 gives "SELECT * FROM Client WHERE ID = 7".
TwinDesign clientsDesign()
{
    // first and second name the Code and Client columns that Add and Save write, and that Edit
    // binds.
    return {
        .windowName = QStringLiteral("frmClnt"),
        .caption = QStringLiteral("Clients"),
        .banner = QStringLiteral("CLIENTS"),
        .widthTwips = 8610,
        .heightTwips = 5910,
        .recordSource = QStringLiteral("dtaClient"),
        .frame = QStringLiteral("Frame3"),
        .addTitle = QStringLiteral("Enter a New Client"),
        .editTitle = QStringLiteral("Edit This Client"),
        .first = {QStringLiteral("txtCCode"), QStringLiteral("Client Code:"), QStringLiteral("Enter a Client Code"),
                  QStringLiteral("Code")},
        .second = {QStringLiteral("txtClient"), QStringLiteral("Client Name:"), QStringLiteral("Enter the Client Name"),
                   QStringLiteral("Client")},
        .add = QStringLiteral("cmdCAdd"),
        .addTip = QStringLiteral("Add Client to the List"),
        .saveTip = QStringLiteral("Save Client Details"),
        .grid = QStringLiteral("dbgClients"),
        .gridCaption = QStringLiteral("Client Listing"),
        .columns = {{QStringLiteral("Client Code"), QStringLiteral("Code")},
                    {QStringLiteral("Client Name"), QStringLiteral("Client")}},
        .del = QStringLiteral("cmdCDel"),
        .deleteTip = QStringLiteral("Delete the selected Client"),
        .close = QStringLiteral("cmdCCls"),
        .editClose = QStringLiteral("cmdECls"),
        .closeTip = QStringLiteral("Close Clients"),
        .idField = QStringLiteral("txtCClnt"),
        .listQuery = QStringLiteral("SELECT * FROM Client ORDER BY Client"),
        .editQuery = QStringLiteral("SELECT * FROM Client WHERE ID = "),
        .deleteQuestion = QStringLiteral("Are you sure you want to delete this Client?"),
        .listing = MasterListing::Clients,
        .importTarget = import::Target::Clients,
        .openAgain = [] { WindowRegistry::instance().open<frmClnt>(); },
    };
}

} // namespace

// grid exists only once the base constructor has run, so the header setup comes after it.
frmClnt::frmClnt(QWidget *parent) : TwinMasterList(clientsDesign(), parent)
{
    grid->horizontalHeader()->setStretchLastSection(true);
    // Header clicks reach dbgClientsHeadClick with the clicked column's name.
    connect(new HeaderClicks(grid), &HeaderClicks::clicked, this, &frmClnt::dbgClientsHeadClick);
}

frmClnt::~frmClnt() = default;

void frmClnt::dbgClientsHeadClick(const QString &column)
{
    // The chosen order lasts until Add sets the design's list query again or the window is
    // reopened; the column name is appended as given.
    records->setQuery(QStringLiteral("SELECT * FROM Client ORDER by ") + column);
    // A failed read is told by runOrTell; the query set above stays in place for the next refresh.
    runOrTell(this, [this] { records->refresh(); });
}

} // namespace ll
