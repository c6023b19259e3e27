#pragma once
// Kavro3's wiring of the clock window ("Clock", its skin from the program
// folder's Skins/) and the time check against the SNTP server of
// Time/URLServer: the clock's menu item, the application timer and the
// report in the hint window.
class TMainForm;
void InstallClockLink(TMainForm& mainForm);
void UninstallClockLink();
