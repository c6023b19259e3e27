#pragma once
// Kavro3's wiring of the callbook windows and the CD-ROM callbooks: the
// classes for CreateAndShowForm ("InternalCallbook", "RICTable",
// "QRZCallbook") and their view saves, the internal callbook's refresh
// after the QSO entry window stored a call, the log chooser of the grid's
// "Copy QSO", and the CD-ROM callbooks' loading, settings step and look-up.
class TMainForm;
void InstallCallbooksLink(TMainForm& mainForm);
// The CD-ROM callbook libraries are let go (the main window goes).
void UninstallCallbooksLink();
