// The thread-safe spot settings: defaults, reading, the two write rules,
// the logs to search.
#include "spots/store/SpotSettings.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Utils_TimeZone.h"
#include <atomic>
#include <thread>

// Checks TGlobalThreadSaveVariable, which holds a copy of the spot settings, against a local
// TZrIniFile handed to it through a lambda. Values go from the file into the copy, getters answer
// from the copy, and setters update it and write back under one of two rules. InitVariable must be
// called to pick up later changes in the file. The list of logs to search takes another path: it
// comes from the view file reached through StationHooks, and hooks tell other code to reread its
// own logs.
TEST(SpotSettings, DefaultsWithoutSettings)
{
    TZrIniFile ini;
    // Shared by two cases that must give the same result: a file without the keys and no file at
    // all. Lifetimes come back as fractions of a day, so the default of 30 minutes is 30 / 1440.
    auto expectDefaults = [](TGlobalThreadSaveVariable& v) {
        EXPECT_DOUBLE_EQ(v.BandMapTimeLifeSpot(), 30.0 / 1440);
        EXPECT_DOUBLE_EQ(v.ClusterTimeLifeSpot(), 30.0 / 1440);
        EXPECT_DOUBLE_EQ(v.AlarmTimeLifeSpot(), 30.0 / 1440);
        EXPECT_DOUBLE_EQ(v.ExtProgTimeLifeSpot(), 30.0 / 1440);
        EXPECT_EQ(v.FreqSpotDelta(), 100);
        EXPECT_FALSE(v.ExtProgShowOnlyAlarmedSpots() || v.HideDupeGeneralSpots() || v.HideDupeAlarmSpots() ||
                     v.HideBeaconSpots() || v.OneSpotForMode());
    };
    TGlobalThreadSaveVariable empty([&ini] { return &ini; });
    expectDefaults(empty);
    TGlobalThreadSaveVariable none([] { return static_cast<TZrIniFile*>(nullptr); });
    expectDefaults(none);
    // Answering with defaults must not store them, or a mere read would mark the file as changed.
    EXPECT_FALSE(ini.Changed());
}

TEST(SpotSettings, ReadsTheTenSettingsAndReadsAgain)
{
    TZrIniFile ini;
    // TimeLifeSpots exists in two sections, so 15 here and 10 under ExtProgSpotsSetup show that
    // the right section is read. The flags are set to true because their default is false.
    ini.WriteInteger("BandMapSetup", "TimeLifeSpots", 15);
    ini.WriteInteger("ClusterSetup", "ClusterTimeLifeSpots", 60);
    ini.WriteInteger("ClusterSetup", "AlarmTimeLifeSpots", 90);
    ini.WriteInteger("ExtProgSpotsSetup", "TimeLifeSpots", 10);
    ini.WriteBool("ExtProgSpotsSetup", "ShowOnlyAlarmedSpots", true);
    ini.WriteBool("ColorOfCountryStatus", "HideDupeGeneralSpots", true);
    ini.WriteBool("ColorOfCountryStatus", "HideDupeAlarmSpots", true);
    ini.WriteBool("SpotData", "HideBeaconSpots", true);
    ini.WriteBool("SpotData", "OneSpotForMode", true);
    ini.WriteInteger("SpotData", "FreqDelta", 300);
    TGlobalThreadSaveVariable v([&ini] { return &ini; });
    EXPECT_DOUBLE_EQ(v.BandMapTimeLifeSpot(), 15.0 / 1440);
    EXPECT_DOUBLE_EQ(v.ClusterTimeLifeSpot(), 60.0 / 1440);
    EXPECT_DOUBLE_EQ(v.AlarmTimeLifeSpot(), 90.0 / 1440);
    EXPECT_DOUBLE_EQ(v.ExtProgTimeLifeSpot(), 10.0 / 1440);
    EXPECT_TRUE(v.ExtProgShowOnlyAlarmedSpots() && v.HideDupeGeneralSpots() && v.HideDupeAlarmSpots() &&
                v.HideBeaconSpots() && v.OneSpotForMode());
    EXPECT_EQ(v.FreqSpotDelta(), 300);
    ini.WriteInteger("SpotData", "FreqDelta", 200);
    EXPECT_EQ(v.FreqSpotDelta(), 300);  // a copy until read again
    v.InitVariable();
    // 200 is neither the old copy (300) nor the default (100), so it can only come from a new
    // read.
    EXPECT_EQ(v.FreqSpotDelta(), 200);
}

// The settings file written behind the copy's back (as the settings dialog
// does before InitVariable) tells the two rules apart: a write of the
// copy's own value reaches the file only under the "always" rule.
TEST(SpotSettings, TheTwoWriteRules)
{
    TZrIniFile ini;
    TGlobalThreadSaveVariable v([&ini] { return &ini; });

    v.SetFreqSpotDelta(400);
    EXPECT_EQ(ini.ReadInteger("SpotData", "FreqDelta", 0), 400);
    // 7 is a marker: if the next call wrote the unchanged 400, the marker would be gone.
    ini.WriteInteger("SpotData", "FreqDelta", 7);
    v.SetFreqSpotDelta(400);  // unchanged: not written
    EXPECT_EQ(ini.ReadInteger("SpotData", "FreqDelta", 0), 7);

    v.SetExtProgShowOnlyAlarmedSpots(true);
    ini.WriteBool("ExtProgSpotsSetup", "ShowOnlyAlarmedSpots", false);
    v.SetExtProgShowOnlyAlarmedSpots(true);
    // The fallback true is the opposite of what is expected, so a missing key fails here as well
    // as an unwanted write.
    EXPECT_FALSE(ini.ReadBool("ExtProgSpotsSetup", "ShowOnlyAlarmedSpots", true));

    struct TAlways {
        const char* Section;
        const char* Key;
        void (TGlobalThreadSaveVariable::*Set)(bool);
        bool (TGlobalThreadSaveVariable::*Get)();
    };
    for (const TAlways& a : {TAlways{"SpotData", "HideBeaconSpots", &TGlobalThreadSaveVariable::SetHideBeaconSpots,
                                     &TGlobalThreadSaveVariable::HideBeaconSpots},
                             TAlways{"SpotData", "OneSpotForMode", &TGlobalThreadSaveVariable::SetOneSpotForMode,
                                     &TGlobalThreadSaveVariable::OneSpotForMode},
                             TAlways{"ColorOfCountryStatus", "HideDupeGeneralSpots",
                                     &TGlobalThreadSaveVariable::SetHideDupeGeneralSpots,
                                     &TGlobalThreadSaveVariable::HideDupeGeneralSpots},
                             TAlways{"ColorOfCountryStatus", "HideDupeAlarmSpots",
                                     &TGlobalThreadSaveVariable::SetHideDupeAlarmSpots,
                                     &TGlobalThreadSaveVariable::HideDupeAlarmSpots}}) {
        SCOPED_TRACE(a.Key);
        // The copy still holds the default false, so the file now disagrees with it. Setting false
        // changes nothing in the copy, yet the file must go from true to false.
        ini.WriteBool(a.Section, a.Key, true);
        (v.*a.Set)(false);  // the copy's own value
        EXPECT_FALSE(ini.ReadBool(a.Section, a.Key, true));
        (v.*a.Set)(true);
        EXPECT_TRUE((v.*a.Get)());
        EXPECT_TRUE(ini.ReadBool(a.Section, a.Key, false));
    }
}

TEST(SpotSettings, ReadersOnOtherThreadsSeeWholeValues)
{
    TZrIniFile ini;
    TGlobalThreadSaveVariable v([&ini] { return &ini; });
    std::atomic<bool> stop{false};
    std::atomic<bool> bad{false};
    std::thread reader([&] {
        while (!stop) {
            // 100 is the default and 500 the other value written, so anything else would be a torn
            // or half-updated read.
            const int32_t d = v.FreqSpotDelta();
            if (d != 100 && d != 500)
                bad = true;
        }
    });
    // Even steps write 500 and odd ones 100. The value therefore differs from the copy on every
    // step, and no call is skipped as unchanged.
    for (int i = 0; i < 2000; ++i)
        v.SetFreqSpotDelta(i % 2 ? 100 : 500);
    // The reader loops until it sees this flag, so join would hang if it came first.
    stop = true;
    reader.join();
    EXPECT_FALSE(bad);
}

TEST(SpotSettings, LogsForSearchFromTheViewFile)
{
    TWorkedLog log;
    log.Open();
    log.Module->CreateTable(QStringLiteral("Contest"));
    TZrIniFile view;
    TStationHooks& h = StationHooks();
    // The hooks outlive this test while the lambda refers to the local view file, so the old hook
    // is kept and put back at the end.
    const auto savedView = h.ViewIni;
    h.ViewIni = [&view] { return &view; };
    int statisticReads = 0, awardReads = 0;
    LogsForSearchHooks().ReadStatisticLogs = [&] { ++statisticReads; };

    TGlobalThreadSaveVariable v([] { return static_cast<TZrIniFile*>(nullptr); });
    view.WriteList("PrevQSOLogs", SelectedLogsKey(), {"Contest", "Gone", "Main"});
    v.ReadLogsForSearch();
    // Gone has no table and is dropped; the others keep their order, which puts Main at index 1.
    // Index 2 is past the end and gives an empty string.
    EXPECT_EQ(v.LogsForSearch(), (QStringList{"Contest", "Main"}));
    EXPECT_EQ(v.LogsForSearchCount(), 2);
    EXPECT_EQ(v.LogsForSearchAtIndex(1), "Main");
    EXPECT_EQ(v.LogsForSearchAtIndex(2), "");
    EXPECT_EQ(statisticReads, 1);
    EXPECT_EQ(awardReads, 0);

    LogsForSearchHooks().ReadAwardLogs = [&] { ++awardReads; };
    view.WriteList("PrevQSOLogs", SelectedLogsKey(), {"Gone"});
    // This narrower read rebuilds the list but calls neither hook: the statistic count stays at 1
    // and the award count at 0, although both hooks are now set.
    v.ReadPrevQSOLogsForSearch();
    EXPECT_EQ(v.LogsForSearch(), (QStringList{"Main"}));  // none left: the current log
    EXPECT_EQ(statisticReads, 1);
    EXPECT_EQ(awardReads, 0);
    v.LogsForSearchAdd("Extra");
    EXPECT_EQ(v.LogsForSearchCount(), 2);

    // The hooks hold references to the local counters, so they are cleared before those go out of
    // scope.
    LogsForSearchHooks() = TLogsForSearchHooks();
    h.ViewIni = savedView;
}
