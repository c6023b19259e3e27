#include "StatisticHooks.h"
#include "Utils/station/MyData.h"
#include "qso/entrytools/EntryToolsHooks.h"

TStatisticHooks& StatisticHooks()
{
    static TStatisticHooks hooks;
    return hooks;
}

TStatisticColors StatisticColors() { return StatisticHooks().Colors ? StatisticHooks().Colors() : TStatisticColors(); }
TZrIniFile* StatisticViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }
TZrIniFile* StatisticMainIni() { return StationHooks().MainIni ? StationHooks().MainIni() : nullptr; }

void StatisticKeyToMainForm(QKeyEvent* key) { ForwardKeyToMainForm(key); }

bool StatisticWindowsLocked() { return StatisticHooks().LockWindows && StatisticHooks().LockWindows(); }
