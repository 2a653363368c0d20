/*
 * Looks up the data source, command, table, report and orientation of a master list, runs that
 * command over the table again, and previews the report. If the data cannot be read, a message
 * appears under the report's caption and no preview is shown.
 */
#include "masters/MasterListing.h"

#include "ui/DialogService.h"
#include "reportengine/DataEnvironment.h"
#include "reportengine/Report.h"

#include <QPageLayout>

#include <exception>

namespace ll {

namespace {

struct Listing {
    int dataEnvironment;
    QString command;
    QString table;
    QString report;
    QPageLayout::Orientation orientation;
};

Listing listingOf(MasterListing listing)
{
    switch (listing) {
    case MasterListing::Clients:
        return {8, QStringLiteral("Clients"), QStringLiteral("Client"), QStringLiteral("dataRepClients"),
                QPageLayout::Portrait};
    case MasterListing::Employees:
        return {9, QStringLiteral("Emp"), QStringLiteral("Employee"), QStringLiteral("dataRepEmp"),
                QPageLayout::Portrait};
    case MasterListing::Materials:
        break;
    }
    // Materials, and any value the switch does not return for, use this entry.
    return {1, QStringLiteral("Materials"), QStringLiteral("Materials"), QStringLiteral("dataRepMat"),
            QPageLayout::Landscape};
}

} // namespace

void printListing(QWidget *parent, MasterListing which)
{
    const Listing listing = listingOf(which);
    // Fetched before the try, so its caption can title the error message.
    Report &report = ll::report(listing.report);
    try {
        DataEnvironment &source = DataEnvironment::get(listing.dataEnvironment);
        // A result that is still open is closed first, so the run reads the table afresh.
        if (source.resultOpen(listing.command))
            source.closeResult(listing.command);
        source.setCommandText(listing.command, listing.table);
        source.run(listing.command);
    } catch (const std::exception &e) {
        // The window stays open; the user learns why no listing came.
        DialogService::instance().message(
            parent, DialogService::Icon::Critical,
            QStringLiteral("The report could not be prepared: its data could not be read.\n\n")
                + QString::fromUtf8(e.what()),
            report.caption());
        return;
    }
    // The orientation is set only once the data has run.
    report.setOrientation(listing.orientation);
    report.show(parent);
}

} // namespace ll
