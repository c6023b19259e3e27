#pragma once
// The contest window's side tools joined to its hooks: F-key captions
// (ContestMacros.h), the information line (ContestInfoLine.h) and the
// worked multipliers window (ContestMults.h). Called once at start-up,
// after the contest window's own hooks are filled.
void InstallContestToolsHooks();
