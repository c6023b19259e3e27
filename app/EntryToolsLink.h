#pragma once
// The QSO entry tools at start-up, after the reference database module:
// the state/county separator of StationHooks() and the calls queue
// registered by its class name.
void InstallEntryTools();
