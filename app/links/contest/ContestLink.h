#pragma once
class TMainForm;
struct TLogListener;
// Kavro3's wiring of the contest window: the class "TContestMainForm" for
// the main menu, the window's hooks over the log data module, the spot
// server control object and the QSO entry window, and the lower libraries'
// contest hooks. Called once by the main window after the log data module.
void InstallContestLink(TMainForm& mainForm);

// A deleted QSO's contest recalculation, the last step of the log's
// follow-up: while the contest window is open its score is computed again.
TLogListener ContestRecalculation();
