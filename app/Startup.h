#pragma once

#include <QString>

namespace ll {

class mdiMain;

// The application name of this program's own settings: the executable's file name without
// its extension.
QString programSettingsName();

// "Show Tips at Startup" of section "Options": absent means show; a value that reads as the
// whole number 0 (or not as a number at all) means do not show.
bool showTipsAtStartup();

// A database file named on the command line (a double-click on a database file) is taken as
// File > Open Database takes a chosen file: its folder becomes the current one and the
// location it stands for is stored. Returns why it was refused (not there, or not named as a
// database file must be), empty when taken.
QString useDatabaseFromCommandLine(const QString &argument);

// The start-up routine: splash, the command-line database file if one is given, main window
// (its load checks the database location), shown maximised, tip of the day when asked for,
// splash closed, about box prepared hidden. A refused command-line file is told over the main
// window and the database chosen before stays. Returns the main window; the caller owns it.
mdiMain *startUp(const QString &commandLineFile = {});

} // namespace ll
