#pragma once
// Kavro3's wiring of the log grid: the window class for CreateAndShowForm
// and its view save, the flag file and the grid look of the view, and the
// log data set's grid members of LogHooks().
class TMainForm;
void InstallGridLink(TMainForm& mainForm);
// The log grid becomes the current call's window with `action`; nothing
// without a grid.
void GridToCurrentCall(int action);
