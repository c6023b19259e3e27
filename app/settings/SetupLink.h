#pragma once
// Kavro3's settings dialog behind MainCommandHooks().CreateSetupDialog: the
// real TSetupForm over the main window's settings files, with the priority
// and sleep-mode routines of the start-up.
void InstallSetupDialog();
