#pragma once

#include <QString>

class QWidget;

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

// For timing the start: when LEDGERLINE_EXIT_AFTER_FIRST_PAINT is 1, the program ends right
// after `window` is first painted. Returns true when the variable asked for it.
bool exitAfterFirstPaintIfAsked(QWidget *window);
// True once the first paint has asked the program to end (it may happen before the main
// event loop starts).
bool exitRequested();

} // namespace ll
