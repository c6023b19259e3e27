#pragma once
class TMainForm;
// Makes the current-call object and fills what the main window gives it:
// the look-up timers, the caption (set through the main window's caption
// bar, rebuilt when the profile changes) and the call-sign key translation
// of the exchange windows. Called once by main() before the main window is
// made; the main window is found through MainWindow() when needed.
void InstallActiveCallLink();
// Rebuilds the main window's caption (the main window applies a view);
// nothing before InstallActiveCallLink.
void RefreshMainFormCaption(TMainForm* form);
