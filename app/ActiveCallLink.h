#pragma once
class TMainForm;
// Makes the current-call object and fills what the main window gives it:
// the look-up timers, the caption (set through the main window's caption
// bar, rebuilt when the profile changes) and the call-sign key translation
// of the exchange windows. Called once by the main window's start-up, after
// its timers are made.
void InstallActiveCallLink(TMainForm& form);
// Rebuilds the main window's caption (the main window applies a view).
void RefreshMainFormCaption();
