#pragma once
// The maps joined with Kavro3: the four map windows of the Windows menu,
// the DX target from the current call and QSO entry (passed on to DX Atlas
// and HamCAP), the cluster's spots and who spotted the own call, the
// grid's selected QSOs and the settings dialog's map redraw.
class TMainForm;
void InstallMapsLink(TMainForm& form);
