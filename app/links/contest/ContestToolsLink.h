#pragma once
class TMainForm;
// Kavro3's wiring of the contest side tools: the contest window's F keys
// from the key router, the CW macro file of the Enter/Space templates, the
// "Worked Mults" window class and the information line's stop at closing.
// Called once by the main window after InstallContestLink.
void InstallContestToolsLink(TMainForm& mainForm);
