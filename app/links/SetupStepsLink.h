#pragma once
// The settings dialog's after-OK steps owned by the log module, the log
// grid, the station data, the statistics and the spot windows.
void InstallSetupSteps();
