#pragma once
// Kavro3's wiring of the digital-mode window: its class, the radio's
// questions and hand-overs, hot keys, main-window commands and settings
// steps, the radio notifications, the log's mode, the contest macros and
// the current call.
class TMainForm;
struct TNewQSORadioData;

// A log link (after the contest and CW links).
void InstallDigitalLink(TMainForm& form);
// While the digital window is active on the active radio, a new QSO takes
// its mode and submode (the log host's radio data); else `data` stays.
void DigitalNewQSOMode(TNewQSORadioData& data);
