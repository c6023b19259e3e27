/*
 * Ties a log data module's follow-up to the activity timer and keeps the module in gAdifModule,
 * through which StoredQSOAsADIF reads its log. The uninstall undoes the steps in reverse order.
 */
#include "LogEventsLink.h"
#include "app/window/TimersKavro.h"
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "log/LogHooks.h"
#include "exchange/adif/ADIFWriter.h"

namespace {
TLogDataModule* gAdifModule = nullptr;  // the module whose follow-up is installed
}

QString StoredQSOAsADIF(int64_t keyField)
{
    if (!gAdifModule)
        return QString();
    return GetQSOAsADIF(gAdifModule->LogConnection(), gAdifModule->LogName(), keyField, ADIFDestInternal);
}

void InstallLogEventsLink(TLogDataModule& module, TTimersKavro* timers)
{
    InstallLogDataSetEvents(module);
    gAdifModule = &module;
    LogHooks().LastActivity = [timers] {
        if (!timers)
            return;
        timers->SetLastActivityNow();
        // QTimer::start on a running timer would begin its interval again, so a running one is
        // left alone.
        if (!timers->LastActivityTimer.isActive())
            timers->LastActivityTimer.start();
    };
}

void UninstallLogEventsLink(TLogDataModule& module)
{
    LogHooks().LastActivity = nullptr;
    if (gAdifModule == &module)
        gAdifModule = nullptr;
    UninstallLogDataSetEvents(module);
}
