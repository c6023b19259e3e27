#pragma once
// Kavro3's wiring of the solar indices: the download at start-up, on the
// three-hour timer and from "Get Solar index"; the propagation window
// ("Propagation") held by "Lock windows"; the cluster bulletins' indices;
// the indices of a new QSO.
class TMainForm;
void InstallSolarIndexLink(TMainForm& mainForm);
// Stops and frees a running download.
void UninstallSolarIndexLink();
// The last downloaded indices (A, K rounded, SFI) for a new QSO; false
// while none was downloaded.
bool NewQSOSolarIndices(int& aIndex, int& kIndex, int& sfi);
