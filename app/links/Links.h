#pragma once
// The links as main() and the main window see them: their install steps in
// the order of the start-up, the steps that undo them in the order of the
// shut-down, and the caption refresh of a view change. Each step keeps the
// calls inside it in a fixed order; the data set's event order, the order
// of the log's listeners (the QSL-manager window in the window links, then
// the grid, the previous-QSO lists and the worked/confirmed window in the
// log links, the picture window after them) and the windows' slots follow
// from it.
class TMainForm;
class TLogDataModule;

// --- Start-up, in this order ---

// main(), before the main window exists: the program services, the log host, the radio, keying, current-call
// and spot steps, the log network, the settings dialog and its link, the
// country-file update and the contest plug-in host.
void InstallProcessLinks();
// The main window's seams step, after its settings objects: the broadcast
// receiver, the QSO entry window, the radio windows, the keying windows
// and the radio fan-out, the spectrum windows, saving
// from the QSO entry window, the outside-program links and the MMTTY
// message, the map programs'
// links, the QSL services,
// the GPS receiver and the compass window, the callbook windows and the
// CD-ROM callbooks.
void InstallWindowLinks(TMainForm& form);
// After the reference database module, before the log data module: the QSO
// entry tools.
void InstallDataBaseLinks();
// After the log data module and the statistics: the log's follow-up on the
// main window's timers, the log grid, the maps, the previous-QSO lists, the
// award window, the manual editor, the DX cluster, the contest window and
// its tools, the CW window, the voice keyer and the recorder panel, the
// super check partial windows, the clock and its time check, the rotors,
// the solar indices and the propagation window, the new-version check.
void InstallLogLinks(TMainForm& form);

// --- Shut-down, in this order ---

// A view closes, before its windows go (each step only while that window
// is up): "Stop CW" and the CW window's keying off; "Stop Voice" and the
// voice window's playing stopped (only while it plays); "Stop Digital",
// the digital window to receive, its engine off, and the window freed.
void StopViewTransmitWindows();

// Before the log closes: a running outside-program link ends.
void UninstallLinksBeforeLogClose();
// After the module wrote its stores back, before it goes.
void UninstallLogLinks(TLogDataModule& module);
// Last: the new-version check, the solar-index download, the time check's
// thread, the CD-ROM callbooks, the broadcast receiver.
void UninstallWindowLinks();

// Rebuilds the main window's caption (the main window applies a view);
// nothing before InstallProcessLinks.
void RefreshMainFormCaption();
