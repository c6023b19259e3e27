/*
 * Drives the station data, the status priorities and alarms, the views and some smaller settings
 * with INI objects filled in the test. StationFixture points the station hooks at its own members,
 * so settings come from Main and Profile, and what the code sends out lands in lists the tests
 * compare. The station data, the hooks and the alarm tables are shared by the whole program, which
 * is why tests put defaults back at their end. The alarm tables follow a changed INI object once
 * ReadAlarmStatusSettings is called again.
 */
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "SystemCountryFiles.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/settings/ZrIniFile.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Creates the parent folders first. A failed write marks the test as failed but leaves only this
// helper, since ASSERT returns from the function it stands in; the calling test goes on.
void WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(WriteToFile(path, text, false, false));
}

// Compares the end only, because a recorded text begins with the program's path and an empty line.
int MessagesEndingWith(const QString& text)
{
    int n = 0;
    for (const TRecordedMsg& m : RecordedMessages())
        n += m.Text.endsWith(text) ? 1 : 0;
    return n;
}

// Holds everything the hooks answer from, and what they receive, as members. The lambdas capture
// this, so they must not stay installed longer than the fixture lives.
struct StationFixture : ::testing::Test {
    QTemporaryDir Dir;
    TZrIniFile Main;
    TZrIniFile Profile;
    double TxMHz = 0;
    QString TypedLocator;
    QStringList SpotServer;
    QList<int> HamCAP;
    int ProfileChanges = 0;

    QString D() const { return Dir.path() + "/"; }

    // Runs once before the first test of the suite: finding the country of a call needs the
    // country files.
    static void SetUpTestSuite() { LoadSystemCountryFilesOnce(); }

    void SetUp() override
    {
        ClearRecordedMessages();
        TStationHooks& h = StationHooks();
        // Starts from empty hooks, so that a hook set by an earlier test and not replaced below
        // cannot answer here.
        h = TStationHooks();
        h.MainIni = [this] { return &Main; };
        h.ProfileIni = [this] { return &Profile; };
        h.DataFolder = [this] { return D(); };
        h.ActiveTxFreqMHz = [this] { return TxMHz; };
        // Only the locator field has a typed text; any other entry field reads as empty.
        h.QSOEntryFieldText = [this](int field) { return field == LogFieldMyLocator ? TypedLocator : QString(); };
        h.SpotServerCommand = [this](const QString& c) { SpotServer << c; };
        h.HamCAPPower = [this](int w) { HamCAP << w; };
        h.AreaSeparator = [](const QString& country) { return country == "UA" ? QStringLiteral("-") : QString(); };
        h.ProfileChanged = [this] { ++ProfileChanges; };
        MyData() = TMyData();
        Main.WriteString("MainSetup", "Call", "DL1ABC");
        Main.WriteString("MainSetup", "Name", "Hans");
        // 52 degrees 30 minutes is 52.5 and 13 degrees 24 minutes is 13.4, the home position the
        // tests expect when no usable locator is given.
        Main.WriteString("MainSetup", "LatitudeGr", "52");
        Main.WriteString("MainSetup", "LatitudeMin", "30");
        Main.WriteString("MainSetup", "LongitudeGr", "13");
        Main.WriteString("MainSetup", "LongitudeMin", "24");
    }
    void TearDown() override
    {
        // Must happen before the fixture is destroyed, as the hooks point into it.
        StationHooks() = TStationHooks();
        MyData() = TMyData();
    }
};

}  // namespace

TEST_F(StationFixture, ProfileWithEmptyCallTakesTheMainCall)
{
    Profile.WriteString("Home", "Callsign", "");
    Profile.WriteString("Home", "Operator", "Anna");
    Profile.WriteString("Home", "Power", "100");
    Profile.WriteString("Home", "Locator", "KO85us");
    Profile.WriteBool("Home", "SelfView", true);
    TMyData& d = MyData();
    d.ReadFromProfile("Home");
    EXPECT_EQ(d.FProfile, "Home");
    EXPECT_EQ(d.GetCallsign(), "DL1ABC");
    // Two commands are expected in this order: the empty call of the profile goes out first, then
    // the main call that takes its place.
    EXPECT_EQ(SpotServer, QStringList({"MYCALL=", "MYCALL=DL1ABC"}));
    EXPECT_EQ(d.GetOperator(), "Anna");
    EXPECT_EQ(d.GetName(), "");  // a profile's missing text is empty, not the main one
    EXPECT_EQ(HamCAP, QList<int>({100}));
    EXPECT_TRUE(d.FSelfView);
    EXPECT_EQ(d.FCountry, "DL");  // the country of the call
    // The middle of KO85us: the longitude is 20 + 16 + 20 * 5' + 2.5', about 37.71, and the
    // latitude 50 + 5 + 18 * 2.5' + 1.25', about 55.77.
    EXPECT_NEAR(d.HomeCoordinate.Lat, 55.77, 0.03);
    EXPECT_NEAR(d.HomeCoordinate.Lon, 37.71, 0.05);
    EXPECT_EQ(ProfileChanges, 1);
    EXPECT_TRUE(RecordedMessages().empty());

    Main.WriteString("MainSetup", "Country", "UA");
    Main.WriteString("MainSetup", "Power", "5.5");
    // An empty profile name reads the station from MainSetup. The same object is used again, so
    // values of "Home" such as the self view must be replaced as well.
    d.ReadFromProfile("");
    EXPECT_EQ(d.FProfile, "");
    // MainSetup has no operator here, so the call stands in for it.
    EXPECT_EQ(d.GetOperator(), "DL1ABC");
    EXPECT_EQ(d.GetName(), "Hans");
    EXPECT_EQ(d.FCountry, "UA");
    EXPECT_EQ(d.FCountySeparator, "-");
    EXPECT_FALSE(d.FSelfView);
    EXPECT_EQ(HamCAP.size(), 1);  // 5.5 W is no integer power
    // No locator: the home coordinates of the settings and their locator.
    EXPECT_DOUBLE_EQ(d.HomeCoordinate.Lat, 52.5);
    EXPECT_DOUBLE_EQ(d.HomeCoordinate.Lon, 13.4);
    QString expected;
    // In figures: (180 + 13.4) / 20 begins with 9, which is J, and (90 + 52.5) / 10 with 14, which
    // is O. The rests of 13.4 and 2.5 degrees give the square digits 6 and 2, so the locator
    // starts with JO62.
    CoordinatesToLocator(6, expected, 52.5, 13.4);
    EXPECT_EQ(d.GetLocator(), expected);
}

TEST_F(StationFixture, SettingsWithoutAHomePositionGiveNoLocator)
{
    // Without these keys there is no position at all, which must not be taken for 0 degrees north,
    // 0 degrees east.
    for (const char* key : {"LatitudeGr", "LatitudeMin", "LongitudeGr", "LongitudeMin"})
        Main.DeleteString("MainSetup", key);
    TMyData& d = MyData();
    d.ReadFromProfile("");
    EXPECT_FALSE(d.HasHomePosition());
    EXPECT_EQ(d.GetLocator(), "");  // not JJ00AA
    for (const char* key : {"LatitudeGr", "LatitudeMin", "LatitudeSec", "LongitudeGr", "LongitudeMin", "LongitudeSec"})
        Main.WriteString("MainSetup", key, "0");  // as the settings dialog writes empty edits
    d.ReadFromProfile("");
    // Six zeros count as no position too, and without an error box.
    EXPECT_EQ(d.GetLocator(), "");
    EXPECT_TRUE(RecordedMessages().empty());
    // One value other than zero is enough for a position. Five seconds are about 0.0014 degrees,
    // far less than the 5 minutes a subsquare is wide, so the locator is still the first one,
    // JJ00AA.
    Main.WriteString("MainSetup", "LongitudeSec", "5");  // just east of Greenwich on the equator
    d.ReadFromProfile("");
    EXPECT_TRUE(d.HasHomePosition());
    EXPECT_EQ(d.GetLocator(), "JJ00AA");
}

TEST_F(StationFixture, InvalidLocatorIsReportedAndKeepsTheHomePosition)
{
    TMyData& d = MyData();
    // Five characters: the last pair is incomplete, so the locator is refused and the position
    // comes from the home coordinates in the settings.
    d.SetLocator("JO62Q");
    EXPECT_EQ(MessagesEndingWith("Error MyLocator in Profile!"), 1);
    EXPECT_DOUBLE_EQ(d.HomeCoordinate.Lat, 52.5);
    EXPECT_DOUBLE_EQ(d.HomeCoordinate.Lon, 13.4);
    EXPECT_TRUE(IsValidLocator(d.GetLocator()));

    // A latitude ends at 90 degrees. Each coordinate is judged by itself, so the longitude is
    // still taken and draws no message.
    Main.WriteString("MainSetup", "LatitudeGr", "95");
    ClearRecordedMessages();
    d.SetLocator("");
    EXPECT_EQ(MessagesEndingWith("Error in home Latitude!"), 1);
    EXPECT_EQ(MessagesEndingWith("Error in home Longitude!"), 0);
    EXPECT_DOUBLE_EQ(d.HomeCoordinate.Lon, 13.4);
}

TEST_F(StationFixture, FrequencyProfileWinsAndTypedLocatorWinsOverBoth)
{
    // The folder has to be there before the database is created in it.
    QDir().mkpath(D() + "Log");
    // Two segments of the 20 m band, in kHz: CW from 14000 to 14100 and SSB from 14100 to 14350.
    // The transmit frequency picks one of them later.
    WriteText(D() + "DATA/BandPlan.txt", "14;20M;14000;14100;CW;CW\r\n14;20M;14100;14350;SSB;USB\r\n");
    WriteText(D() + "DATA/Modes.txt", "CW;CW;599\r\nSSB;PHONE;59\r\n");
    QString error;
    CreateAccessDatabase(D() + "Log/log.kvr2", error);
    ASSERT_TRUE(error.isEmpty());
    TZrConnection log;
    ASSERT_TRUE(OpenADOConnection(log, D() + "Log/log.kvr2"));
    ASSERT_TRUE(RebuildBandsTableFromBandPlan(Dir.path(), log));
    ASSERT_TRUE(RebuildModesTableFromFile(Dir.path(), log));
    // Ties the profile "Contest" to the SSB segment only, so 14.2 MHz finds a frequency profile
    // and 14.05 MHz finds none. It has to precede LoadBandModeTables, which reads the table.
    log.Execute("UPDATE Bands SET Profile = 'Contest' WHERE Mode = 'SSB'");
    Profile.WriteString("Contest", "Callsign", "R3A");
    Profile.WriteString("Contest", "Locator", "KO85");
    Profile.WriteString("Home", "Callsign", "DL1ABC");
    Profile.WriteString("Home", "Name", "Hans");
    Profile.WriteString("Home", "Locator", "JO62qm");
    LoadBandModeTables(log, nullptr, &Profile);

    TMyData& d = MyData();
    // 14.2 MHz is 14200 kHz, inside the SSB segment. The frequency is set before ReadFromProfile,
    // which settles BandProfileIndex.
    TxMHz = 14.2;
    d.ReadFromProfile("Home");
    ASSERT_EQ(d.BandProfileIndex, 0);
    EXPECT_EQ(d.GetCallsign(), "R3A");
    EXPECT_EQ(d.FCallsign, "DL1ABC");  // the station data keeps its own
    EXPECT_EQ(d.GetName(), "");        // the profile's field, even when empty
    EXPECT_EQ(d.FName, "Hans");
    EXPECT_EQ(d.GetLocator(), "KO85");
    // A valid locator typed into the entry field comes before both profiles. "KN2" below is no
    // valid locator, so the frequency profile's one counts again.
    TypedLocator = "KN23ab";
    EXPECT_EQ(d.GetLocator(), "KN23ab");
    TypedLocator = "KN2";
    EXPECT_EQ(d.GetLocator(), "KO85");
    // Only one frequency profile is loaded, so index 7 is out of range. The getters have to check
    // the index on each use instead of relying on the one they were given.
    d.BandProfileIndex = 7;  // gone after a reload: the own fields
    EXPECT_EQ(d.GetCallsign(), "DL1ABC");
    EXPECT_EQ(d.GetLocator(), "JO62qm");

    // 14050 kHz lies in the CW segment, which has no profile; -1 stands for none.
    TxMHz = 14.05;
    d.ReadFromProfile("Home");
    EXPECT_EQ(d.BandProfileIndex, -1);
    EXPECT_EQ(d.GetCallsign(), "DL1ABC");
    // Loads the tables without profiles, so that "Contest" does not stay behind for other tests.
    LoadBandModeTables(log, nullptr, nullptr);
}

TEST(StationStatuses, PriorityOrders)
{
    using A = std::array<TAlarmStatusIdent, 20>;
    // Both errors and the new country come first and cfsiNotNeed last, whatever the priority text
    // says. The groups fill the 16 places between: three dupes, one selected call, one not
    // confirmed country, eight band and mode states and three new call states.
    const A def = {cfsiErrorCountry, cfsiErrorBandMode, cfsiNewCountry, cfsiDupeQSO, cfsiDupeQSO2, cfsiDupeQSO3,
                   cfsiSelectedCall, cfsiNotCfm, cfsiNewBandMode, cfsiNewBand, cfsiNewMode, cfsiNewModeOnThisBand,
                   cfsiNotCfmBandMode, cfsiNotCfmBand, cfsiNotCfmMode, cfsiNotCfmModeOnThisBand, cfsiNewCall,
                   cfsiNewCall2, cfsiNewCall3, cfsiNotNeed};
    EXPECT_EQ(HighlightOrderFromPriority(DefaultStatusPriority), def);
    // The whole default order is used here. Had the missing band and mode group merely been
    // appended, it would stand behind the new calls and not before them.
    EXPECT_EQ(HighlightOrderFromPriority("Dupes#Selected call#Country not cfm#New call"), def);  // four names
    const A newCallFirst = HighlightOrderFromPriority(
        "New call#Dupes#Selected call#Country not cfm#Country new/not cfm Band/Mode");
    EXPECT_EQ(newCallFirst[3], cfsiNewCall);
    EXPECT_EQ(newCallFirst[4], cfsiNewCall2);
    EXPECT_EQ(newCallFirst[5], cfsiNewCall3);
    // Places 3 to 5 hold the new calls, 6 to 8 the dupes and 9 the selected call, so the not
    // confirmed country comes to 10.
    EXPECT_EQ(newCallFirst[10], cfsiNotCfm);
    // Unknown and repeated names add nothing; the groups left out follow.
    const A odd = HighlightOrderFromPriority("Selected call#Bogus#Selected call#New call#dupes");
    // Names are matched in any case: "dupes" fills places 7 to 9.
    EXPECT_EQ(odd[3], cfsiSelectedCall);
    EXPECT_EQ(odd[4], cfsiNewCall);
    EXPECT_EQ(odd[7], cfsiDupeQSO);
    EXPECT_EQ(odd[10], cfsiNotCfm);
    EXPECT_EQ(odd[19], cfsiNotNeed);
    A sorted = odd;
    // Sorting shows that the order is complete: each status from 0 to 19 occurs exactly once, even
    // after a faulty text.
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(sorted[size_t(i)], TAlarmStatusIdent(i));

    TZrIniFile ini;
    ini.WriteString("ColorOfCountryStatus", "Priority", "New call#Dupes#Selected call#Country not cfm#Country new/not cfm Band/Mode");
    ReadAlarmStatusSettings(ini);
    const auto t = AlarmStatusTables();
    EXPECT_EQ(t->HighlightOrder, newCallFirst);
    // The alarm order is the highlight order without its two leading errors and without
    // cfsiNotNeed at the end, which leaves 17 of the 20 statuses.
    EXPECT_TRUE(std::equal(t->AlarmOrder.begin(), t->AlarmOrder.end(), newCallFirst.begin() + 2));
    EXPECT_EQ(t->AlarmOrder.front(), cfsiNewCountry);
    EXPECT_EQ(t->AlarmOrder.back(), cfsiNotCfmModeOnThisBand);
}

TEST(StationStatuses, SpotAlarmIsNeverADupe)
{
    TZrIniFile ini;
    ReadAlarmStatusSettings(ini);
    // All bits are set, yet a status counts only when its own alarm is switched on, and the empty
    // settings switch none on.
    EXPECT_EQ(GetSpotAlarmStatus(0xFFFFFFFF), cfsiNotNeed);  // nothing alarmed
    // Builds the key from the identifier of the status, for example AlarmedSpotDupeQSOStatus, and
    // switches every alarm on.
    for (int i = 0; i < AlarmStatusCount; ++i)
        ini.WriteBool("Norwick", QStringLiteral("AlarmedSpot%1Status").arg(AlarmStatusInfo(TAlarmStatusIdent(i)).Identifier), true);
    ReadAlarmStatusSettings(ini);
    const uint32_t dupe = AlarmStatusInfo(cfsiDupeQSO).Bit;
    const uint32_t notCfm = AlarmStatusInfo(cfsiNotCfm).Bit;
    EXPECT_EQ(GetSpotAlarmStatus(dupe), cfsiNotNeed);
    EXPECT_EQ(GetSpotAlarmStatus(dupe | notCfm), cfsiNotNeed);  // dupes rank first: no alarm
    EXPECT_EQ(GetSpotAlarmStatus(notCfm), cfsiNotCfm);
    EXPECT_EQ(GetSpotAlarmStatus(notCfm | AlarmStatusInfo(cfsiNewCountry).Bit), cfsiNewCountry);
    // A fixed start value gives the same 2000 bit patterns on each run, so a failure can be
    // repeated. The unsigned product may wrap at 32 bits.
    uint32_t state = 12345;
    for (int n = 0; n < 2000; ++n) {
        state = state * 1103515245u + 12345u;
        const TAlarmStatusIdent id = GetSpotAlarmStatus(state ^ (state << 13));
        EXPECT_TRUE(id != cfsiDupeQSO && id != cfsiDupeQSO2 && id != cfsiDupeQSO3);
    }
    // With the dupe alarm off a dupe spot still alarms for what else it is.
    ini.WriteBool("Norwick", "AlarmedSpotDupeQSOStatus", false);
    // Until this call the tables still hold the old setting. Then the search passes over the dupe,
    // whose alarm is off, and reaches the next status that fits.
    ReadAlarmStatusSettings(ini);
    EXPECT_EQ(GetSpotAlarmStatus(dupe | notCfm), cfsiNotCfm);
    // Now the not confirmed country ranks before the dupes, so it is found first although the dupe
    // alarm is on again.
    ini.WriteString("ColorOfCountryStatus", "Priority", "Country not cfm#Dupes#Selected call#Country new/not cfm Band/Mode#New call");
    ini.WriteBool("Norwick", "AlarmedSpotDupeQSOStatus", true);
    ReadAlarmStatusSettings(ini);
    EXPECT_EQ(GetSpotAlarmStatus(dupe | notCfm), cfsiNotCfm);
    ReadAlarmStatusSettings(TZrIniFile());
}

TEST(StationStatuses, SettingsOfOneStatusAndItsSound)
{
    TZrIniFile ini;
    // Holds on to the set in force before the change. The colours checked next are the defaults,
    // so earlier tests must have left default settings behind.
    const auto before = AlarmStatusTables();
    EXPECT_EQ(before->Statuses[cfsiNewBand].Color, TColor(0xFF0000));
    EXPECT_EQ(before->Statuses[cfsiNewBand].Font.Name(), "MS Sans Serif");
    EXPECT_EQ(before->Statuses[cfsiNewBand].Font.Color(), clBlack);
    ini.WriteBool("ColorOfCountryStatus", "UseHighlightNewCallStatus", true);
    ini.WriteString("ColorOfCountryStatus", "NewCallStatusColor", "clLime");
    ini.WriteBool("ColorOfCountryStatus", "UseNewCallStatusTransparent", true);
    ini.WriteString("ColorOfCountryStatus", "NewCallStatusFont", "DejaVu Sans,12,B,0,clRed,1");
    ini.WriteBool("Norwick", "AlarmedSpotNewCallStatus", true);
    // The same key name is used in two sections: this one governs the sound for spots, the one in
    // ActiveCallsWindow the sound for JT.
    ini.WriteBool("Norwick", "AlarmNewCall", true);
    ini.WriteString("Norwick", "AlarmSoundNewCall", "/sounds/new.wav");
    ini.WriteBool("ActiveCallsWindow", "AlarmNewCall", false);
    ReadAlarmStatusSettings(ini);
    const auto t = AlarmStatusTables();
    // A reference into the set that t holds, so t has to stay in scope as long as s is used.
    const TAlarmStatus& s = t->Statuses[cfsiNewCall];
    EXPECT_TRUE(s.UseHighlight && s.TransparentFont && s.AlarmedSpot && s.AlarmSoundForSpot);
    EXPECT_FALSE(s.AlarmSoundForJT);
    EXPECT_EQ(s.Color, clLime);
    EXPECT_EQ(s.Font.Size(), 12);
    EXPECT_TRUE(s.Font.Style().testFlag(TFontStyle::fsBold));
    EXPECT_EQ(s.Font.Color(), clRed);
    EXPECT_EQ(before->Statuses[cfsiNewCall].Color, TColor(0xFFFF));  // a reader's set stays as it was
    const uint32_t bit = AlarmStatusInfo(cfsiNewCall).Bit;
    EXPECT_TRUE(HasHighlightedNeedStatus(bit));
    EXPECT_FALSE(HasHighlightedNeedStatus(AlarmStatusInfo(cfsiNotCfm).Bit));
    // The last argument selects the use of the sound. Only 0, the spots, has one here; 1 is
    // switched off and 2 gives no file.
    EXPECT_EQ(AlarmSoundFileFor(*t, bit, 0), "/sounds/new.wav");
    EXPECT_EQ(AlarmSoundFileFor(*t, bit, 1), "");
    EXPECT_EQ(AlarmSoundFileFor(*t, bit, 2), "");
    EXPECT_EQ(AlarmSoundFileFor(*t, AlarmStatusInfo(cfsiNotCfm).Bit, 0), "");
    EXPECT_TRUE(IsContestNeededStatus(0x20));
    // 0x4F is 0100 1111 in binary: several bits are set, but not 0x20.
    EXPECT_FALSE(IsContestNeededStatus(0x4F));
    ReadAlarmStatusSettings(TZrIniFile());
}

TEST(StationStatuses, ReaderThreadSeesWholeSets)
{
    TZrIniFile on;
    for (int i = 0; i < AlarmStatusCount; ++i)
        on.WriteBool("ColorOfCountryStatus",
                     QStringLiteral("UseHighlight%1Status").arg(AlarmStatusInfo(TAlarmStatusIdent(i)).Identifier), true);
    TZrIniFile off;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (!stop) {
            // Keeps one set for the whole count. Asking again for each status could mix two sets
            // even when each of them is whole.
            const auto t = AlarmStatusTables();
            int set = 0;
            for (const TAlarmStatus& s : t->Statuses)
                set += s.UseHighlight ? 1 : 0;
            // One INI object highlights nothing and the other everything, so any count in between
            // means that a set was seen half written.
            if (set != 0 && set != AlarmStatusCount)
                ++torn;
            ++reads;
        }
    }));
    reader->start();
    for (int i = 0; i < 200; ++i)
        ReadAlarmStatusSettings(i % 2 ? on : off);
    // The 200 changes may be over before the thread has done much. This makes sure that it has
    // read more than 100 times before the result is judged.
    ProcessEventsUntil([&] { return reads > 100; });
    // The loop in the thread ends on this flag alone, and the thread must have ended before its
    // QThread object is destroyed.
    stop = true;
    reader->wait();
    EXPECT_EQ(torn, 0);
    ReadAlarmStatusSettings(off);
}

TEST_F(StationFixture, ViewsFoldersAndTemplate)
{
    TView& v = CurrentView();
    // An empty name is the default view, whose file lies directly in INI and has no location of
    // its own.
    v.SetName("");
    EXPECT_EQ(v.Fkavro_view, D() + "INI/kavro_view.ini");
    EXPECT_EQ(v.Fkavro_view_location, "");
    EXPECT_EQ(v.PathUseView(false, "SpotServer"), D() + "INI/SpotServer/");

    // A file directly in Views serves as the template: a new view gets a copy of it, which the
    // byte comparison below shows.
    WriteText(D() + "INI/Views/kavro_view.ini", "[MainForm]\r\nWidth=800\r\n");
    v.SetName("Contest");
    const QString file = D() + "INI/Views/GeneralViews/Contest/kavro_view.ini";
    EXPECT_EQ(v.Fkavro_view, file);
    EXPECT_EQ(v.Fkavro_view_location, "Views/GeneralViews/Contest");
    EXPECT_EQ(ReadFileToBytes(file), "[MainForm]\r\nWidth=800\r\n");
    EXPECT_EQ(v.PathUseView(true, ""), D() + "INI/Views/GeneralViews/Contest/");
    WriteText(file, "[MainForm]\r\nWidth=1024\r\n");
    v.SetName("Contest");  // an existing file is kept
    EXPECT_EQ(ReadFileToBytes(file), "[MainForm]\r\nWidth=1024\r\n");

    QStringList list;
    GetViewsList(list);
    EXPECT_EQ(list, QStringList({"<Default view>", "Contest"}));
    // The answer is the name as the view is spelled, whatever case was asked for. An unknown name
    // gives an empty text.
    EXPECT_EQ(ValidateViewName("contest"), "Contest");
    EXPECT_EQ(ValidateViewName("DX"), "");
    EXPECT_EQ(ValidateViewName(""), "");

    MyData().FSelfView = true;
    MyData().FProfile = "Portable";
    // With FSelfView set, the profile name decides the folder. Once it is off, UseSelfIniView
    // makes the name of the current log decide.
    EXPECT_EQ(GetViewIniFileName(""), D() + "INI/Views/ProfileViews/Portable/kavro_view.ini");
    MyData().FSelfView = false;
    Main.WriteBool("MainSetup", "UseSelfIniView", true);
    StationHooks().CurrentLogName = [] { return QStringLiteral("Log2026"); };
    EXPECT_EQ(GetViewIniFileName(""), D() + "INI/Views/LogViews/Log2026/kavro_view.ini");
    // Asking for the file name must not create the folder.
    EXPECT_FALSE(QFile::exists(D() + "INI/Views/LogViews"));
    // The given name is not one of the views, so it has no part in the path and the result is the
    // same as for an empty name.
    EXPECT_EQ(GetViewIniFileName("../../etc"), D() + "INI/Views/LogViews/Log2026/kavro_view.ini");
}

TEST_F(StationFixture, IotaMapColoursBroadcastAndLock)
{
    // Each line belongs to one country number; the dashes are empty places and must not appear in
    // the list.
    WriteText(D() + "DxccIota.txt", "001=------,NA-001,------,NA-128\r\n230=EU-042,EU-057\r\n");
    TZrIniFile iota(D() + "DxccIota.txt");
    StationHooks().DxccIotaIni = [&] { return &iota; };
    QStringList list;
    GetIOTAListForCall("VE3ABC", list);
    EXPECT_EQ(list, QStringList({"NA-001", "NA-128"}));
    GetIOTAListForCall("DL1ABC", list);
    EXPECT_EQ(list, QStringList({"EU-042", "EU-057"}));
    // No country is found for this text. The list still holds the two entries of the call before,
    // so it has to be emptied as well.
    GetIOTAListForCall("QQ", list);
    EXPECT_TRUE(list.isEmpty());

    // Set beforehand to show that ReadMapColors leaves this colour alone, while Water, which has
    // no key, gets its default.
    MapColors().SelfSpotColor = clRed;
    Main.WriteString("MapColor", "Land", "clGreen");
    ReadMapColors();
    EXPECT_EQ(MapColors().Land, clGreen);
    EXPECT_EQ(MapColors().Water, clAqua);
    EXPECT_EQ(MapColors().SelfSpotColor, clRed);

    int frees = 0;
    QList<TBroadcastDataSetup> starts;
    BroadcastReceiverHooks().Free = [&] { ++frees; };
    BroadcastReceiverHooks().Start = [&](const TBroadcastDataSetup& s) { starts << s; };
    ReadBroadcastDataSetup();
    // The old receiver is freed on every reading, even when nothing is to be received; a new one
    // starts only if some kind of reception is on.
    EXPECT_EQ(frees, 1);
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_EQ(BroadcastDataSetup().ContactPort_Send_ADIF, 2237);
    Main.WriteBool("BroadcastData", "Spot_Receive_N1MM", true);
    Main.WriteInteger("BroadcastData", "Receive_Port", 12070);
    ReadBroadcastDataSetup();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].Receive_Port, 12070);
    EXPECT_EQ(starts[0].SpotAddress_Send_N1MM, "127.0.0.1");
    // These hooks refer to frees and starts, locals of this test, so they have to go before the
    // test ends.
    BroadcastReceiverHooks() = TBroadcastReceiverHooks();

    QList<bool> marks;
    StationHooks().FreqLockMark = [&](bool on) { marks << on; };
    // Locking by frequency also sets the mark, which gives the first entry in marks. Unlocking
    // adds the second.
    LockedFreq().LockTCIFreq(1, 7074000);
    EXPECT_TRUE(LockedFreq().Locked);
    EXPECT_EQ(LockedFreq().TCIFreq, 7074000u);
    LockedFreq().SetLocked(false);
    EXPECT_EQ(marks, QList<bool>({true, false}));
}

TEST(StationStatuses, AlarmSoundOnADeviceThatIsNotThereIsReported)
{
    ClearRecordedMessages();
    TZrIniFile ini;
    ini.WriteBool("Norwick", "AlarmedSpotNewCountryStatus", true);
    ini.WriteBool("Norwick", "AlarmNewCountry", true);
    ini.WriteString("Norwick", "AlarmSoundNewCountry", QStringLiteral(KAVRO_TEST_DATA "/none.wav"));
    ini.WriteInteger("Norwick", "DeviceID", 99);
    StationHooks().MainIni = [&] { return &ini; };
    ReadAlarmStatusSettings(ini);
    const uint32_t bit = AlarmStatusInfo(cfsiNewCountry).Bit;
    PlayAlarmSoundForStatus(AlarmStatusInfo(cfsiNotCfm).Bit, 0);  // no alarm: nothing
    // The alarm is raised on another thread and its error box reaches the main thread through the
    // event queue, hence the wait for events below.
    std::unique_ptr<QThread> reader(QThread::create([&] { PlayAlarmSoundForStatus(bit, 0); }));
    reader->start();
    reader->wait();
    // Exactly one message: the call for the not confirmed country, whose alarm is off, has added
    // none.
    EXPECT_TRUE(ProcessEventsUntil([] { return MessagesEndingWith("Can not set DeviceID!") == 1; }));
    EXPECT_EQ(RecordedMessages().back().Caption, "PlayerForCall error!");
    PlayAlarmSoundForStatus(bit, 1);  // no sound for decodes
    PlayAlarmSoundForStatus(bit, 0);  // the player is free again: reported again
    EXPECT_TRUE(ProcessEventsUntil([] { return MessagesEndingWith("Can not set DeviceID!") == 2; }));
    // MainIni returns the address of the local ini, so the hook is removed before ini goes out of
    // scope.
    StationHooks() = TStationHooks();
    ReadAlarmStatusSettings(TZrIniFile());
}
