/*
 * Routes log events to the ADIF writer and to the activity timer through LogHooks(). The callbacks
 * keep plain pointers, so the module and the timers must stay alive until uninstalling clears the
 * hooks.
 */
#include "LogEventsLink.h"
#include "TimersKavro.h"
#include "app/log/LogDataModule.h"
#include "app/log/LogDataSetEvents.h"
#include "app/log/LogHooks.h"
#include "exchange/ADIFWriter.h"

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
    // Taken down in the reverse of the order in which they were installed, the data set events
    // last.
    LogHooks().LastActivity = nullptr;
    LogHooks().GetQSOAsADIF = nullptr;
    UninstallLogDataSetEvents(module);
}
