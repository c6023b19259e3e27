#pragma once
#include <functional>

class QString;
class QWidget;

// SIGTERM and SIGINT become a call on the main thread (through a socket
// pair the handler writes to), so a logout closes the program the ordinary
// way. Install first thing in main(); a signal that comes before the watch
// waits in the socket until WatchTerminationSignals (needs the application
// object) takes it.
void InstallTerminationSignals();
void WatchTerminationSignals(std::function<void()> onSignal);
// What the program does then: every modal dialog is rejected (innermost
// first), then the main window is closed, which runs the whole shut-down.
void CloseProgramOrdinarily(QWidget* mainWindow);
// A signal during the start-up, whose questions run in loops of their own
// before the main loop: from then until the main loop runs every question
// is answered as Cancel would (boxes reported as ReportBoxesUnattended
// does, open dialogs and any that opens rejected), so the start-up ends or
// goes on as after a Cancel, and the main loop then closes the program.
void AnswerStartUpAsCancel(std::function<void(const QString& line)> debugLog);
// Dialogs open as usual again (the main loop does it as it starts); the
// boxes stay unattended until SetMsgUnattended says otherwise.
void StopAnsweringStartUpAsCancel();
// From then on no box waits for an answer: a shut-down by a signal runs
// with nobody at the screen. Each message becomes one line (caption, ": ",
// text) in the messages window's queue, on standard error and, through
// `debugLog` (on the main thread), in the debug log; the box's default
// button is taken.
void ReportBoxesUnattended(std::function<void(const QString& line)> debugLog);
