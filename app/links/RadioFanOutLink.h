#pragma once
// Joins the radio fan-out with Kavro3's windows and stores: the radio
// windows' slots, the QSO entry window's options and fields, the spot
// server control object's store, the spot hooks of spots/, the grab-focus
// timer and the "Set freq format" menu. Called once while the main window
// fills its seams, after InstallRadioWindows.
class TMainForm;
class TZrIniFile;
class QString;

void InstallRadioFanOut(TMainForm& form);
// The QSO entry and decodes windows' parts of the fan-out (options, band
// and mode slots, log fields, focus); part of InstallRadioFanOut.
void InstallFanOutEntryWindows();

// MainSetup's frequency format into the program's format.
void ReadFreqFormat(const TZrIniFile& mainIni);
// The format read again (null: kept), every window repainted and both
// radios' windows refreshed (the settings dialog's OK, a view load).
void RefreshFreqFormat(const TZrIniFile* mainIni);
// The "Set freq format" items: a unit (tag 1, 1000, 1000000, 100000) or the
// megahertz decimals (0 to 4, which also sets the unit to megahertz).
// Stores the choice in `mainIni` (null: not stored) and refreshes the radios.
void FreqFormatUnitClick(TZrIniFile* mainIni, int mult, const QString& itemName);
void FreqFormatDigitsClick(TZrIniFile* mainIni, int digits, const QString& itemName);
