#pragma once
// Kavro3's wiring of the previous-QSOs window and the band/mode QSO list:
// the two window classes for CreateAndShowForm and their view save, the
// current call's search start, the log module's rebuild and reload of the
// logs to search, and the spot machinery's list of those logs.
class TMainForm;
void InstallPrevQSOLink(TMainForm& mainForm);
