#pragma once
// Kavro3's four band maps: their classes for CreateAndShowForm ("BandMap",
// "BandMap2", "HorizontalBandMap", "HorizontalBandMap2"), their view saves,
// the radio fan-out's band-map slots, the settings pages' hooks and the band
// maps' hooks.
class TMainForm;
class TBandMapWindow;
void InstallBandMapLink(TMainForm& mainForm);
// The open map of radio 1 or 2; null when none.
TBandMapWindow* BandMapWindow(int radio, bool horizontal);
