#pragma once
// The log grid's part in the log's events (LogListeners()): opened, the
// cursor moved (scroll bar, totals, the grid's row as the current call),
// deleted, log selected; and what the program asks of the grid.
// Main thread only.
class QString;

// Registers the grid's log listener (once, however often this runs).
void InstallGridLogListener();
// The log grid becomes the current call's window with `action`; nothing
// without a grid.
void GridToCurrentCall(int action);
// The grid shows country names for Country and P150C; false without a grid.
bool GridShowsCountryNames();
// A column is visible in the grid that shows the named data set (only the
// log grid shows "LogDataSet"); false without a grid.
bool GridShowsColumn(const QString& dataSetName, const QString& column);
