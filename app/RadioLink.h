#pragma once
// Fills the main window's radio steps with the radio layer: the pair made
// at start, each view's radios opened and restored, stopped and saved when
// the view closes, freed at shut-down. Called once by main() before the
// main window is made.
void InstallRadioLink();
