#pragma once
// Kavro3's wiring of CW keying: Brantor started and stopped in the main
// window's start-up and shut-down steps, the radio layer's keying ports and
// CW sender, the hot keys' CAT macros, the windows the macro words read and
// the WinKeyer setup dialog.
class TMainForm;

// main(), before the main window exists: Brantor's two steps, the keying
// ports and the hot keys' CAT macros.
void InstallKeyingLink();
// The main window's seams step: the QSO entry and contest windows and the
// macro files for the macro words, "WinKey2 setup" of the radio setup.
void InstallKeyingWindowLink(TMainForm& form);
