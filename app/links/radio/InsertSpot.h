#pragma once
// Takes a spot (a cluster or band-map click, an outside program, a hot key)
// into the QSO entry window and, with `goToFreq`, tunes the active radio to
// it in the radio's OnSpotClick order. `freqHz` in hertz; `mode` may be
// empty (the band plan's mode of the frequency). Does nothing outside
// program state 2, while the active radio transmits, or while another
// InsertSpot runs.
#include <QString>
#include <cstdint>

void InsertSpot(const QString& call, const QString& info, uint64_t freqHz, const QString& mode, bool goToFreq);
