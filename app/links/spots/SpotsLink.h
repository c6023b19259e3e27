#pragma once
#include <cstdint>
// Fills the main window's spot steps with the spot server control object:
// made in "Create Norwick", its spots connected at each view load, its
// connection closed early in the stop sequence and the object freed after
// Norwick's link. Called once by main() before the main window is made.
void InstallSpotsLink();

class TNorwickForm;
// The program's spot server control object; null outside its lifetime.
TNorwickForm* NorwickForm();

class QString;
struct TLogListener;
// A local spot: flag 5, the comment "Local spot"; nothing without the object.
void InsertLocalSpot(const QString& call, const QString& mode, uint64_t freqHz);

// The spot recolouring after a stored or deleted row, a step of the log's
// follow-up: every spot while the contest window is open; else the row's
// country (a delete: the deleted row's, every spot once a rebuild left it
// out), and an edit's country before the change too. Nothing without the
// object.
TLogListener SpotRecolouring();
