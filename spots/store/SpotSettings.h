#pragma once
// The spot settings that worker threads read (spot reader, spot stores,
// look-up threads) as copies under one monitor, so that no thread reads the
// settings file for them; and the list of logs the look-ups search.
#include "Utils/core/ZrMonitor.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class TZrIniFile;

// The other log lists ReadLogsForSearch fills besides the previous-QSO
// logs. Installed by the windows that own them; empty means the window is
// not open and nothing is read for it. They run on the main thread under
// the settings' monitor.
struct TLogsForSearchHooks {
    // Each statistic frame of the worked/confirmed window from section
    // "StatisticLogs" (ReadSelectedLogsList).
    std::function<void()> ReadStatisticLogs;
    // The award window's selected logs from section "AwardLogs".
    std::function<void()> ReadAwardLogs;
};
TLogsForSearchHooks& LogsForSearchHooks();

class TGlobalThreadSaveVariable {
public:
    // `mainIni` gives the main settings file (INI/kavro.ini) at each use;
    // empty: StationHooks().MainIni. Without a file every value is its
    // default and writes only change the copy.
    explicit TGlobalThreadSaveVariable(std::function<TZrIniFile*()> mainIni = {});
    ~TGlobalThreadSaveVariable();
    TGlobalThreadSaveVariable(const TGlobalThreadSaveVariable&) = delete;
    TGlobalThreadSaveVariable& operator=(const TGlobalThreadSaveVariable&) = delete;

    // Reads the ten settings again, with their defaults.
    void InitVariable();

    // Lifetimes in days (the settings' minutes / 1440); set by InitVariable only.
    double BandMapTimeLifeSpot();
    double ClusterTimeLifeSpot();
    double AlarmTimeLifeSpot();
    double ExtProgTimeLifeSpot();

    // Written to the settings file only when the value changes.
    bool ExtProgShowOnlyAlarmedSpots();
    void SetExtProgShowOnlyAlarmedSpots(bool value);
    // Written to the settings file on every write.
    bool HideDupeGeneralSpots();
    void SetHideDupeGeneralSpots(bool value);
    bool HideDupeAlarmSpots();
    void SetHideDupeAlarmSpots(bool value);
    bool HideBeaconSpots();
    void SetHideBeaconSpots(bool value);
    bool OneSpotForMode();
    void SetOneSpotForMode(bool value);
    // Hertz; written to SpotData/FreqDelta only when the value changes.
    int32_t FreqSpotDelta();
    void SetFreqSpotDelta(int32_t value);

    // The list itself, without the monitor: main thread only.
    QStringList& LogsForSearch();
    int LogsForSearchCount();
    QString LogsForSearchAtIndex(int index);  // empty outside the list
    void LogsForSearchAdd(const QString& name);

    // Main thread: "PrevQSOLogs" into LogsForSearch, then the hooks' lists.
    void ReadLogsForSearch();
    // Only "PrevQSOLogs".
    void ReadPrevQSOLogsForSearch();

private:
    TZrIniFile* Ini() const;

    TZrMonitor FMonitor;
    std::function<TZrIniFile*()> FMainIni;
    double FBandMapTimeLifeSpot = 30.0 / 1440;
    double FClusterTimeLifeSpot = 30.0 / 1440;
    double FAlarmTimeLifeSpot = 30.0 / 1440;
    double FExtProgTimeLifeSpot = 30.0 / 1440;
    bool FExtProgShowOnlyAlarmedSpots = false;
    bool FHideDupeGeneralSpots = false;
    bool FHideDupeAlarmSpots = false;
    bool FHideBeaconSpots = false;
    bool FOneSpotForMode = false;
    int32_t FFreqSpotDelta = 100;
    QStringList FLogsForSearch;
};

// The program-wide instance: made by the main window after the settings
// files are open and before Norwick starts; null before and after.
TGlobalThreadSaveVariable* GlobalThreadSaveVariable();
void CreateGlobalThreadSaveVariable();
void FreeGlobalThreadSaveVariable();
