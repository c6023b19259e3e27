#pragma once
// Makes the current-call object and fills what the main window gives it:
// the look-up timers, the caption (set through the main window's caption
// bar, rebuilt when the profile changes) and the call-sign key translation
// of the exchange windows. Called once before the main window is made
// (InstallProcessLinks); the main window is found through MainWindow() when
// needed. RefreshMainFormCaption (Links.h) rebuilds the caption.
void InstallActiveCallLink();

