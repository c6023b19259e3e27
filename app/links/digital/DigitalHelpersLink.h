#pragma once
// Kavro3's wiring of the digital-mode window's automatic CQ into the
// current call's stop (a new call in QSO entry, the contest window or the
// current-call object while the radio works RTTY or a digital mode).

// The log links' step, after the CW and voice windows' links.
void InstallDigitalHelpersLink();
