#pragma once
// Kavro3's wiring of the voice keyer and the recorder panel: their window
// classes, the voice macro file, the keys and the contest window's files.
class TMainForm;

// The log links' step, after the CW window's.
void InstallVoiceLink(TMainForm& form);
