#pragma once
// Fills the main window's radio steps with the radio layer: the pair made
// at start, each view's radios opened and restored, stopped and saved when
// the view closes, freed at shut-down. Called once by main() before the
// main window is made.
#include <cstdint>

class TMainForm;
struct TNewQSORadioData;
class TQSOEntryForm;
class TTrxData;

void InstallRadioLink();
// The log host's radio side: a new log row's frequencies and mode (the
// active radio's, the linked outside program's mode when it supplies one;
// nothing without a radio pair), and the active radio's number (1 without
// a pair).
TNewQSORadioData RadioNewQSOData();
int ActiveRadioNumberOfPair();

// The radio windows of Kavro3 (app/RadioWindowsLink.cpp): the frequency
// window by class name "TFreqForm", "Radio setup" > Radio1/Radio2, the
// TCI, radio setup and frequency window hooks, the QSO entry window's
// radio panel. Called once while the main window fills its seams.
void InstallRadioWindows(TMainForm& form);
// The QSO entry window was made: its radio panel and menu items.
void InstallQSOEntryRadioLink(TQSOEntryForm& entryForm, TMainForm* mainForm);
// What a radio change tells the frequency window (program state 2 only):
// it follows the active radio. The QSO entry radio panel follows through
// the fan-out's QSOEntryCatProc.
void RadioWindowsCatProc(TTrxData* sender, uint32_t changedData);
// The QSO entry window's CW speed label shows the CW window's speed again.
void RefreshQSOEntryCWSpeedLabel();
// A wheel turn handed to the QSO entry window (the CW window's transmit
// pane): one step of its radio panel up (delta above 0) or down; nothing
// without the window or for a zero turn.
void QSOEntryWheelTurn(int delta);
