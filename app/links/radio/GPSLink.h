#pragma once
// Kavro3's wiring of the GPS receiver, the compass window and the GPS
// setup dialog: the receiver on its serial port for the GPS commands, the
// compass window's class ("Compas") and its fix, the "GPS setup" item.
class TMainForm;
void InstallGPSLink(TMainForm& mainForm);
