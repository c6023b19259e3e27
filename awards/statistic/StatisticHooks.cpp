/*
 * Gives the statistics windows one shared set of hooks and small helpers that fall back to null or
 * false when a hook is empty.
 */
#include "StatisticHooks.h"
#include "Utils/station/MyData.h"
#include "qso/entrytools/EntryToolsHooks.h"

TStatisticHooks& StatisticHooks()
{
    static TStatisticHooks hooks;
    return hooks;
}

// The view's Stat_ colours, which the main window keeps in StatColors().
TStatisticColors StatisticColors()
{
    const TStatColors& s = StatColors();
    TStatisticColors c;
    c.Wkd = s.Stat_WkdColor;
    c.Cfm = s.Stat_CfmColor;
    c.Sent = s.Stat_SentColor;
    c.NoneQSO = s.Stat_NoneQSOColor;
    return c;
}
// Null while the station hook is unset, so callers must test the pointer.
TZrIniFile* StatisticViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }
TZrIniFile* StatisticMainIni() { return StationHooks().MainIni ? StationHooks().MainIni() : nullptr; }

void StatisticKeyToMainForm(QKeyEvent* key) { ForwardKeyToMainForm(key); }

bool StatisticWindowsLocked() { return StatisticHooks().LockWindows && StatisticHooks().LockWindows(); }
