#pragma once
// Kavro3's wiring of the log grid: the window class for CreateAndShowForm
// and its view save, the flag file and the grid look of the view, and the
// grid's log listener (opened, scrolled, deleted, log selected).
class QString;
class TMainForm;
struct TLogListener;
void InstallGridLink(TMainForm& mainForm);
// The log grid becomes the current call's window with `action`; nothing
// without a grid.
void GridToCurrentCall(int action);
// The grid shows country names for Country and P150C; false without a grid.
bool GridShowsCountryNames();
// A column is visible in the grid that shows the named data set (only the
// log grid shows "LogDataSet"); false without a grid.
bool GridShowsColumn(const QString& dataSetName, const QString& column);

// The grid's totals rewritten after a stored or deleted row, a step of the
// log's follow-up; nothing without a grid.
TLogListener GridTotals();
