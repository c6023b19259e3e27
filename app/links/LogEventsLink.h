#pragma once
// Kavro3's end of the log data set's follow-up: the handlers are installed
// on the log data module, and the activity timer is the main window's.
class TLogDataModule;
class TTimersKavro;

// After the log data module is made (start-up). The timers outlive it.
void InstallLogEventsLink(TLogDataModule& module, TTimersKavro* timers);
// Shut-down, before the module goes.
void UninstallLogEventsLink(TLogDataModule& module);
