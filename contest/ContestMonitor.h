#pragma once

class QRecursiveMutex;

// The contest window's monitor: one recursive lock around the plug-in calls
// and the multiplier tables, so that a status read on another thread (the
// spot reader) never meets a table mid-change.
QRecursiveMutex& ContestMonitor();
