#pragma once
// Kavro3's wiring of the rotors: the rotor list loaded at start and after
// the rotor settings change, each radio's rotor for its band, the current
// call's and the hot keys' turns, the QSO entry window's "R:" mark, the
// Rotors settings page and its dialog, and the list freed at shut-down.
class TMainForm;
void InstallRotorLink(TMainForm& mainForm);
// Rotors.ini of the current settings (the view's folder or INI/).
class QString;
QString CurrentRotorsIniFile();
