#pragma once
// The end of a program driven over the channel (Brantor, Delmique): it
// quits on SIGTERM or SIGINT through the event loop, and when the process
// that drives it ends.
#include <sys/types.h>

class QCoreApplication;

void QuitOnTerminateSignals(QCoreApplication& app);
// A pidfd becomes readable when `pid` ends (nothing is polled); without
// pidfds, a check every second.
void QuitWhenProcessEnds(QCoreApplication& app, pid_t pid);
