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

// The start-up routine: splash, main window (its load checks the database location), shown
// maximised, tip of the day when asked for, splash closed, about box prepared hidden.
// Returns the main window; the caller owns it.
mdiMain *startUp();

} // namespace ll
