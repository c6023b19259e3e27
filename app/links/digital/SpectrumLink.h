#pragma once
// The spectrum windows joined with Kavro3: the beacon monitor and the
// receiver spectrum window opened by name from the Windows menu, their
// radio slots (radio changes, the active radio's change), and the settings
// dialog's waterfall speed reaching every open spectrum panel.
class TMainForm;
void InstallSpectrumLink(TMainForm& form);
