#pragma once
// Kavro3's wiring of the new-version check: the start-up check (under
// MainSetup/CheckNewVersion, which the main window reads) and the Help
// menu's "Check new version". It tells only; nothing is downloaded or run.
class TMainForm;
void InstallNewVersionLink(TMainForm& mainForm);
// Stops and frees a running check.
void UninstallNewVersionLink();
