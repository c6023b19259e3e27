#pragma once
// Kavro3's wiring of the log grid: the window class for CreateAndShowForm
// and its view save, the flag file and the grid look of the view; the
// grid's log listener is registered here, in the links' order, from
// qso/grid/GridLogListener.h.
class TMainForm;
struct TLogListener;
void InstallGridLink(TMainForm& mainForm);

// The grid's totals rewritten after a stored or deleted row, a step of the
// log's follow-up; nothing without a grid.
TLogListener GridTotals();
