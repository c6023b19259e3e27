#pragma once
// What the statistics windows reach above awards/ (the main window of
// app/): the colour choice, the QSO list
// window and the log grid's search. Filled by
// app/links/awards/StatisticsLink.cpp; each member may stay empty (said beside it).
#include "Utils/settings/Utils_Color.h"
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QDateTime;
class QKeyEvent;
class TDatePeriod;
class TZrIniFile;

struct TStatisticColors {
    TColor Wkd = 0x008000, Cfm = 0x0000FF, Sent = 0x008000, NoneQSO = 0xFFFFFF;
};

struct TStatisticHooks {
    // TMainForm.SetColorForStatictic for tag 0 Worked, 1 Confirmed, 2 Send,
    // 3 None; empty: the choice does nothing.
    std::function<void(int tag)> SetColorForStatistic;
    // The QSO list window "QSOForBandMode" with one list per log over the
    // SQL text ("%LOGNAME%" for the table), its values bound; empty: none.
    std::function<void(const QStringList& logs, const QString& sql, const QVariantMap& params, const TDatePeriod& period)>
        ShowQSOList;
    // Closes an open QSO list window; empty: nothing.
    std::function<void()> CloseQSOList;
    // The log grid opened with its search panel on the call and the UTC
    // window (MainHotKey 12, then TGridForm::SearchFor); empty: nothing.
    std::function<void(const QString& call, const QDateTime& fromUtc, const QDateTime& toUtc)> SearchInGrid;
    // The main window's "Lock windows" item is checked; empty: false.
    std::function<bool()> LockWindows;
};
TStatisticHooks& StatisticHooks();

// The helpers over the hooks; the view file and the main settings
// file are StationHooks().ViewIni and MainIni.
TStatisticColors StatisticColors();
TZrIniFile* StatisticViewIni();
TZrIniFile* StatisticMainIni();
void StatisticKeyToMainForm(QKeyEvent* key);
bool StatisticWindowsLocked();
