#pragma once
// Kavro3's wiring of the CW window and the macro button editor: the window
// class, its hooks into the QSO entry, contest and main windows, the slots
// and hooks of those windows that reach the CW window, the radio change.
class TMainForm;

// The log links' step (after the contest window's links, before the radios
// are made).
void InstallCWLink(TMainForm& form);
