#pragma once
// The award window joined with Kavro3: its class for the Awards menu, its
// view save, the QSO list it opens and the refill of its logs when a view
// is loaded or the current log changes.
class TMainForm;
void InstallAwardsLink(TMainForm& form);
