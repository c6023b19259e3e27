#include "LogEventsLink.h"
#include "app/window/TimersKavro.h"
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "log/LogHooks.h"
#include "exchange/adif/ADIFWriter.h"

void InstallLogEventsLink(TLogDataModule& module, TTimersKavro* timers)
{
    InstallLogDataSetEvents(module);
    // The stored QSO as one ADIF record, for the log network and the ADIF datagram.
    TLogDataModule* m = &module;
    LogHooks().GetQSOAsADIF = [m](int64_t key) {
        return GetQSOAsADIF(m->LogConnection(), m->LogName(), key, ADIFDestInternal);
    };
    LogHooks().LastActivity = [timers] {
        if (!timers)
            return;
        timers->SetLastActivityNow();
        if (!timers->LastActivityTimer.isActive())
            timers->LastActivityTimer.start();
    };
}

void UninstallLogEventsLink(TLogDataModule& module)
{
    LogHooks().LastActivity = nullptr;
    LogHooks().GetQSOAsADIF = nullptr;
    UninstallLogDataSetEvents(module);
}
