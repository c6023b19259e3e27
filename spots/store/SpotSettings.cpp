/*
 * Holds the spot settings in memory so that threads can read them without going to the settings
 * file. InitVariable loads the copies, the getters return them under FMonitor, and the setters
 * change a copy and pass it on to the file. The list of logs to search shares the same monitor.
 * The pointer to the program-wide instance has no lock of its own, so creating and freeing it must
 * not overlap with use in other threads.
 */
#include "SpotSettings.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <memory>

namespace {

// A double, so that dividing an integer setting keeps its fraction: 30 minutes give 30 / 1440.0,
// about 0.0208 days, where integer division would give 0.
constexpr double MinutesPerDay = 1440.0;

std::unique_ptr<TGlobalThreadSaveVariable>& GlobalInstance()
{
    static std::unique_ptr<TGlobalThreadSaveVariable> instance;
    return instance;
}

}  // namespace

TLogsForSearchHooks& LogsForSearchHooks()
{
    static TLogsForSearchHooks hooks;
    return hooks;
}

TGlobalThreadSaveVariable::TGlobalThreadSaveVariable(std::function<TZrIniFile*()> mainIni)
    : FMainIni(std::move(mainIni))
{
    // Calls Ini(), so the source of the file has to be stored first, as the initializer list does.
    InitVariable();
}

TGlobalThreadSaveVariable::~TGlobalThreadSaveVariable() = default;

TZrIniFile* TGlobalThreadSaveVariable::Ini() const
{
    // A source given to the constructor decides alone: if it returns null, the station hook is not
    // tried.
    if (FMainIni)
        return FMainIni();
    // The result can be null on either path, so every caller has to test it.
    const auto& hook = StationHooks().MainIni;
    return hook ? hook() : nullptr;
}

void TGlobalThreadSaveVariable::InitVariable()
{
    // Held for the whole reload, so no getter sees a half-loaded value set. Two separate getter
    // calls can still fall on either side of a reload.
    TZrMonitorLock lock(FMonitor);
    const TZrIniFile* ini = Ini();
    // Without a file the copies go back to the defaults, which also discards values the setters
    // stored earlier.
    if (!ini) {
        FBandMapTimeLifeSpot = FClusterTimeLifeSpot = FAlarmTimeLifeSpot = FExtProgTimeLifeSpot = 30 / MinutesPerDay;
        FExtProgShowOnlyAlarmedSpots = FHideDupeGeneralSpots = FHideDupeAlarmSpots = false;
        FHideBeaconSpots = FOneSpotForMode = false;
        FFreqSpotDelta = 100;
        return;
    }
    // The four lifetimes are stored in days, while the file holds whole minutes.
    FBandMapTimeLifeSpot = ini->ReadInteger("BandMapSetup", "TimeLifeSpots", 30) / MinutesPerDay;
    FClusterTimeLifeSpot = ini->ReadInteger("ClusterSetup", "ClusterTimeLifeSpots", 30) / MinutesPerDay;
    FAlarmTimeLifeSpot = ini->ReadInteger("ClusterSetup", "AlarmTimeLifeSpots", 30) / MinutesPerDay;
    FExtProgTimeLifeSpot = ini->ReadInteger("ExtProgSpotsSetup", "TimeLifeSpots", 30) / MinutesPerDay;
    FExtProgShowOnlyAlarmedSpots = ini->ReadBool("ExtProgSpotsSetup", "ShowOnlyAlarmedSpots", false);
    FHideDupeGeneralSpots = ini->ReadBool("ColorOfCountryStatus", "HideDupeGeneralSpots", false);
    FHideDupeAlarmSpots = ini->ReadBool("ColorOfCountryStatus", "HideDupeAlarmSpots", false);
    FHideBeaconSpots = ini->ReadBool("SpotData", "HideBeaconSpots", false);
    FOneSpotForMode = ini->ReadBool("SpotData", "OneSpotForMode", false);
    FFreqSpotDelta = ini->ReadInteger("SpotData", "FreqDelta", 100);
}

double TGlobalThreadSaveVariable::BandMapTimeLifeSpot()
{
    // The value is copied out before the lock is released at the end of the scope; the other
    // locked getters work the same way.
    TZrMonitorLock lock(FMonitor);
    return FBandMapTimeLifeSpot;
}

double TGlobalThreadSaveVariable::ClusterTimeLifeSpot()
{
    TZrMonitorLock lock(FMonitor);
    return FClusterTimeLifeSpot;
}

double TGlobalThreadSaveVariable::AlarmTimeLifeSpot()
{
    TZrMonitorLock lock(FMonitor);
    return FAlarmTimeLifeSpot;
}

double TGlobalThreadSaveVariable::ExtProgTimeLifeSpot()
{
    TZrMonitorLock lock(FMonitor);
    return FExtProgTimeLifeSpot;
}

namespace {

// The two write rules: `always` writes the setting on every write, else
// only when the value changes.
void WriteBoolSetting(TZrMonitor& monitor, TZrIniFile* ini, bool& field, bool value, const char* section,
                      const char* key, bool always)
{
    // Compare, store and file write form one locked step, so two threads setting the same value
    // cannot leave the copy and the file different. The ini pointer was obtained by the caller
    // before the lock was taken.
    TZrMonitorLock lock(monitor);
    // Has to be worked out before the assignment, after which the two would always be equal.
    const bool changed = field != value;
    field = value;
    if (ini && (always || changed))
        ini->WriteBool(section, key, value);
}

}  // namespace

bool TGlobalThreadSaveVariable::ExtProgShowOnlyAlarmedSpots()
{
    TZrMonitorLock lock(FMonitor);
    return FExtProgShowOnlyAlarmedSpots;
}

void TGlobalThreadSaveVariable::SetExtProgShowOnlyAlarmedSpots(bool value)
{
    // The final false selects writing on change only; the other bool setters pass true.
    WriteBoolSetting(FMonitor, Ini(), FExtProgShowOnlyAlarmedSpots, value, "ExtProgSpotsSetup",
                     "ShowOnlyAlarmedSpots", false);
}

bool TGlobalThreadSaveVariable::HideDupeGeneralSpots()
{
    TZrMonitorLock lock(FMonitor);
    return FHideDupeGeneralSpots;
}

void TGlobalThreadSaveVariable::SetHideDupeGeneralSpots(bool value)
{
    WriteBoolSetting(FMonitor, Ini(), FHideDupeGeneralSpots, value, "ColorOfCountryStatus", "HideDupeGeneralSpots",
                     true);
}

bool TGlobalThreadSaveVariable::HideDupeAlarmSpots()
{
    TZrMonitorLock lock(FMonitor);
    return FHideDupeAlarmSpots;
}

void TGlobalThreadSaveVariable::SetHideDupeAlarmSpots(bool value)
{
    WriteBoolSetting(FMonitor, Ini(), FHideDupeAlarmSpots, value, "ColorOfCountryStatus", "HideDupeAlarmSpots", true);
}

bool TGlobalThreadSaveVariable::HideBeaconSpots()
{
    TZrMonitorLock lock(FMonitor);
    return FHideBeaconSpots;
}

void TGlobalThreadSaveVariable::SetHideBeaconSpots(bool value)
{
    WriteBoolSetting(FMonitor, Ini(), FHideBeaconSpots, value, "SpotData", "HideBeaconSpots", true);
}

bool TGlobalThreadSaveVariable::OneSpotForMode()
{
    TZrMonitorLock lock(FMonitor);
    return FOneSpotForMode;
}

void TGlobalThreadSaveVariable::SetOneSpotForMode(bool value)
{
    WriteBoolSetting(FMonitor, Ini(), FOneSpotForMode, value, "SpotData", "OneSpotForMode", true);
}

int32_t TGlobalThreadSaveVariable::FreqSpotDelta()
{
    TZrMonitorLock lock(FMonitor);
    return FFreqSpotDelta;
}

void TGlobalThreadSaveVariable::SetFreqSpotDelta(int32_t value)
{
    TZrMonitorLock lock(FMonitor);
    // Setting 100 while the copy already holds 100 writes nothing, so a key absent from the file
    // stays absent.
    if (FFreqSpotDelta == value)
        return;
    FFreqSpotDelta = value;
    if (TZrIniFile* ini = Ini())
        ini->WriteInteger("SpotData", "FreqDelta", value);
}

QStringList& TGlobalThreadSaveVariable::LogsForSearch()
{
    // The reference is valid only while this object lives, and changes made through it bypass the
    // lock that the methods below take.
    return FLogsForSearch;
}

int TGlobalThreadSaveVariable::LogsForSearchCount()
{
    TZrMonitorLock lock(FMonitor);
    return int(FLogsForSearch.size());
}

QString TGlobalThreadSaveVariable::LogsForSearchAtIndex(int index)
{
    TZrMonitorLock lock(FMonitor);
    // The bounds test and the read share one lock, so a list that shrank after LogsForSearchCount
    // gives an empty string instead of a read past the end.
    return index >= 0 && index < FLogsForSearch.size() ? FLogsForSearch.at(index) : QString();
}

void TGlobalThreadSaveVariable::LogsForSearchAdd(const QString& name)
{
    TZrMonitorLock lock(FMonitor);
    // Names are not compared, so adding one twice lists it twice.
    FLogsForSearch.append(name);
}

void TGlobalThreadSaveVariable::ReadLogsForSearch()
{
    // Stays locked while the hooks run, so getters called from other threads wait until all the
    // lists have been read.
    TZrMonitorLock lock(FMonitor);
    ReadSelectedLogsList("PrevQSOLogs", FLogsForSearch);
    const TLogsForSearchHooks& hooks = LogsForSearchHooks();
    if (hooks.ReadStatisticLogs)
        hooks.ReadStatisticLogs();
    if (hooks.ReadAwardLogs)
        hooks.ReadAwardLogs();
}

void TGlobalThreadSaveVariable::ReadPrevQSOLogsForSearch()
{
    TZrMonitorLock lock(FMonitor);
    // Fills the same list as ReadLogsForSearch but leaves the statistic and award lists alone.
    ReadSelectedLogsList("PrevQSOLogs", FLogsForSearch);
}

TGlobalThreadSaveVariable* GlobalThreadSaveVariable()
{
    // Lends the pointer without giving up ownership; callers must allow for null.
    return GlobalInstance().get();
}

void CreateGlobalThreadSaveVariable()
{
    // A second call keeps the existing instance, with its settings and log list.
    if (!GlobalInstance())
        GlobalInstance() = std::make_unique<TGlobalThreadSaveVariable>();
}

void FreeGlobalThreadSaveVariable()
{
    // Does nothing if there is no instance. Pointers taken from GlobalThreadSaveVariable earlier
    // are invalid afterwards.
    GlobalInstance().reset();
}
