#pragma once
// Kavro3's wiring of the super check partial windows: their classes for
// CreateAndShowForm ("MasterDat", "ContestMasterDat"), the current call's
// clear and re-arm hooks and the download site's settings file.
class TMainForm;
void InstallSuperCheckLink(TMainForm& mainForm);
