#pragma once

class QWidget;

namespace ll {

enum class MasterListing { Clients, Employees, Materials };

// Print Listing of a master list: runs the whole table through its report data source
// (DataEnvironment8, 9 or 1) and shows the listing report's preview in its orientation
// (clients and employees portrait, materials landscape).
void printListing(QWidget *parent, MasterListing listing);

} // namespace ll
