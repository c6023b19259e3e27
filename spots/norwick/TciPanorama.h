#pragma once
// The TCI panoramas of the radio pair as the spot reader's outlet: fills
// NorwickHooks().TciShowsSpots and TciSendSpot from the radios' TCI back
// ends (radio/TCI.h). Main thread; the back end is looked up at each call,
// so a radio reopened with another back end is followed.
void InstallTciSpotHooks();
void RemoveTciSpotHooks();
