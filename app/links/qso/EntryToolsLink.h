#pragma once
// The QSO entry tools at start-up, after the reference database module:
// the state/county separator of StationHooks(); the calls queue, the QSL
// information editor and the my-station data dialog registered by class
// name (the last two on the log data module's data set).
void InstallEntryTools();
