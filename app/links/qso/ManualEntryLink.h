#pragma once
// Kavro3's wiring of the manual QSO editor: its window class for
// CreateAndShowForm, the log module's "show the editor" and the editor's
// main settings.
class TMainForm;
void InstallManualEntryLink(TMainForm& mainForm);
