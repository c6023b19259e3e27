#include "LogEventsLink.h"
#include "TimersKavro.h"
#include "app/log/LogDataModule.h"
#include "app/log/LogDataSetEvents.h"
#include "app/log/LogHooks.h"

void InstallLogEventsLink(TLogDataModule& module, TTimersKavro* timers)
{
    InstallLogDataSetEvents(module);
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
    UninstallLogDataSetEvents(module);
}
