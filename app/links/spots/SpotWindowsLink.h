#pragma once
// Kavro3's spot windows besides the cluster window: their classes for
// CreateAndShowForm ("Telnet", "SendSpot", "MySpots", "BandReview"), their
// slots in the radio fan-out and the hot keys, and the editors behind the
// spot server window's buttons.
class TMainForm;
void InstallSpotWindowsLink(TMainForm& mainForm);
