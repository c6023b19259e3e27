#pragma once
// Kavro3's end of the log data set's follow-up: the handlers are installed
// on the log data module, and the activity timer is the main window's.
#include <QString>
#include <cstdint>

class TLogDataModule;
class TTimersKavro;

// After the log data module is made (start-up). The timers outlive it.
void InstallLogEventsLink(TLogDataModule& module, TTimersKavro* timers);
// Shut-down, before the module goes.
void UninstallLogEventsLink(TLogDataModule& module);
// The stored QSO with this KeyField as one ADIF record, for the log network
// and the ADIF datagram (the log host's); empty while no module's
// follow-up is installed.
QString StoredQSOAsADIF(int64_t keyField);
