// The spot server control object without Norwick: its settings file and
// set-up commands, its operations, its timers and the favourite spots.
#include "spots/norwick/NorwickForm.h"
#include "Utils/station/ProgramServices.h"
#include "spots/window/NorwickSettingsWindow.h"
#include "spots/norwick/ReadSpotThread.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "tables/VolgaDataset.h"
#include <QDir>
#include <QSize>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// A control object on a temporary data folder (the program's data folder
// too, for the settings file paths); commands recorded.
struct NorwickFormFixture : ::testing::Test {
    // The forms made by MakeForm get raw pointers to Main and Mutex below, so a test must let its
    // form go before the fixture ends; here each form is a local of the test body.
    QTemporaryDir Dir;
    QString Folder;
    TZrIniFile Main;
    QStringList Commands;
    std::unique_ptr<TZrNamedMutex> Mutex;
    // The two hooks are shared by the whole process and SetUp points them at lambdas that capture
    // this fixture. The earlier values are kept here so that TearDown can put them back before the
    // fixture is gone.
    std::function<QString()> SavedFolder;
    std::function<TZrIniFile*()> SavedIni;

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The slash at the end matters: paths are built by plain joining, as in Folder +
        // "INI/SpotServer/Norwick.ini".
        Folder = Dir.path() + "/";
        QDir().mkpath(Folder + "DATA");
        QDir().mkpath(Folder + "Temp");
        SavedFolder = StationHooks().DataFolder;
        SavedIni = StationHooks().MainIni;
        StationHooks().DataFolder = [this] { return Folder; };
        StationHooks().MainIni = [this] { return &Main; };
        // A fresh UUID in the name gives each test a mutex of its own, so that tests running at
        // the same time in other processes do not wait for one another.
        Mutex = std::make_unique<TZrNamedMutex>("form-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    void TearDown() override
    {
        StationHooks().DataFolder = SavedFolder;
        StationHooks().MainIni = SavedIni;
    }
    // Call this after the settings and data files are in place: creating the form already clears
    // exchange files and opens the favourites table, as LeftOversAndFavouriteSpots shows. Each
    // command the form sends is added to Commands in the order of sending.
    std::unique_ptr<TNorwickForm> MakeForm()
    {
        TNorwickOptions o;
        o.DataFolder = Folder;
        o.MainIni = &Main;
        o.SpotMutex = Mutex.get();
        o.SendCommand = [this](const QString& c) { Commands << c; };
        return std::make_unique<TNorwickForm>(o);
    }
};

}  // namespace

// A SETUP_TELNET command carries the connection number, then AutoLogin, the login suffix and
// IsSkimmer on lines of their own, with -1 for true and 0 for false. Telnet2 with AutoLogin off
// and suffix 7 thus gives "2\n0\n7\n0", and Telnet3 as a skimmer gives "3\n-1\n\n-1".
TEST_F(NorwickFormFixture, InitSpotsDataWithoutLinkToViews)
{
    TZrIniFile file(Folder + "INI/SpotServer/Norwick.ini");
    file.WriteBool("NorwickForm", "Telnet2_AutoLogin", false);
    file.WriteString("NorwickForm", "Telnet2_LoginSuffix", "7");
    file.WriteBool("NorwickForm", "Telnet3_IsSkimmer", true);
    file.WriteInteger("NorwickForm", "Telnet3_GetSpotType", 2);
    file.WriteString("NorwickForm", "WWWCluster_SpotSuffix", "-W");
    file.WriteBool("NorwickForm", "WWWCluster_Use", true);
    file.WriteInteger("NorwickForm", "WWWCluster_TimeInterval", 15);
    file.WriteBool("TelnetSetup", "ShowSelfSpotFromTelnet2", true);
    // The form reads the settings through its own file object, so the values must be on disk
    // before InitSpotsData runs.
    ASSERT_TRUE(file.SaveAnyWay());
    auto form = MakeForm();
    EXPECT_EQ(form->CreateMachineSetupFile()->FileName(), Folder + "INI/SpotServer/Norwick.ini");
    form->InitSpotsData();
    // A missing AutoLogin is sent as shown: ticked.
    EXPECT_EQ(Commands, (QStringList{"INIPATH=", "SETUP_TELNET=1\n-1\n\n0", "SETUP_TELNET=2\n0\n7\n0",
                                     "SETUP_TELNET=3\n-1\n\n-1", "SETUP_WWWCLUSTER=-1\n0\n15"}));
    // Settings that are not part of a command end up in SpotSourceData, indexed by source: 1 to 3
    // are the telnet connections and 4 is the web cluster. The stored GetSpotType 2 comes back as
    // gstAlarmedColored.
    EXPECT_EQ(form->SpotSourceData[3].FGetSpotType, gstAlarmedColored);
    EXPECT_EQ(form->SpotSourceData[4].FIdent, "WWWCluster");
    EXPECT_EQ(form->SpotSourceData[4].FSpotSuffix, "-W");
    // This flag comes from the TelnetSetup section, not from NorwickForm, and is kept per source:
    // set for Telnet2, it leaves source 1 at false.
    EXPECT_TRUE(form->SpotSourceData[2].FShowSelfSpotOnMap);
    EXPECT_FALSE(form->SpotSourceData[1].FShowSelfSpotOnMap);
}

TEST_F(NorwickFormFixture, InitSpotsDataWithLinkToViews)
{
    Main.WriteBool("Norwick", "LinkToViews", true);
    // The current view is global, so a copy is taken before the rename and put back once
    // InitSpotsData has used the changed one.
    const TView saved = CurrentView();
    CurrentView().SetName("Contest");
    TZrIniFile file(CurrentView().FPath + "SpotServer/Norwick.ini");
    // The first connection's keys have no number: Telnet_IsSkimmer belongs to connection 1, and it
    // is the -1 at the end of "SETUP_TELNET=1\n-1\n\n-1".
    file.WriteBool("NorwickForm", "Telnet_IsSkimmer", true);
    ASSERT_TRUE(file.SaveAnyWay());
    auto form = MakeForm();
    ASSERT_TRUE(form->LinkToViews());
    EXPECT_EQ(form->CreateMachineSetupFile()->FileName(), Folder + "INI/Views/GeneralViews/Contest/SpotServer/Norwick.ini");
    form->InitSpotsData();
    CurrentView() = saved;
    // INIPATH names the view's folder relative to INI and without a slash at the end; with no link
    // to views it is empty. The web cluster line shows the values used when the file has none: not
    // in use, and an interval of 1.
    EXPECT_EQ(Commands, (QStringList{"INIPATH=Views/GeneralViews/Contest", "SETUP_TELNET=1\n-1\n\n-1",
                                     "SETUP_TELNET=2\n-1\n\n0", "SETUP_TELNET=3\n-1\n\n0", "SETUP_WWWCLUSTER=0\n0\n1"}));
}

TEST_F(NorwickFormFixture, OperationsAndTheirCommands)
{
    auto form = MakeForm();
    MyData().SetCallsign("DL1ABC");
    form->Connect(2);
    form->Connect(4);
    // Sources 1 to 3 are telnet and 4 is the web cluster. Source 5 has no connection, so this call
    // sends nothing and the recorded list goes straight from CONNECT_WWW to the TELNETCMD line.
    form->Connect(5);
    form->SendCommandToTelnet("SH/DX", 3);
    // Closing sends a disconnect for the web cluster and all three telnet connections, whether or
    // not they were opened: connections 1 and 3 never were, yet both get one.
    form->CloseConnect();
    EXPECT_EQ(Commands, (QStringList{"CONNECT_TELNET=2\nDL1ABC", "CONNECT_WWW", "TELNETCMD=3\nSH/DX", "DISCONNECT_WWW",
                                     "DISCONNECT_TELNET=1", "DISCONNECT_TELNET=2", "DISCONNECT_TELNET=3"}));
    // Country requests collapse into one "*".
    form->RecalcColorForSpots("K");
    form->RecalcColorForSpots("DL");
    form->RecalcColorForSpots(QString());
    EXPECT_EQ(form->RecalcColorForCountries.GetText(), "*\r\n");
    // Empty calls and bands delete nothing and signal nothing.
    TSpot s;
    s.ClearData();
    s.SetDXCall("K1ABC");
    s.SetBandADIF("20M");
    s.Freq = 14025000;
    form->SpotsData.Append(s, false);
    form->AlarmSpotsData.Append(s, false);
    // The frequency matches the stored spot and just the call is empty. The spot must stay and
    // devRefresh must stay unset, which also shows that Append with false raises no refresh.
    form->DeleteFromSpots(QString(), 14025000);
    form->DeleteBandSpots(QString());
    EXPECT_FALSE(form->Event(devRefresh).IsSet());
    EXPECT_EQ(form->SpotsData.Count(), 1);
    // The two stores are separate: this removes the spot from the alarm store and signals
    // devRefreshAlarmSpots, while the copy in SpotsData stays until DeleteBandSpots takes it out
    // by its band.
    form->DeleteFromAlarmSpots("K1ABC", 14025000);
    EXPECT_EQ(form->AlarmSpotsData.Count(), 0);
    EXPECT_TRUE(form->Event(devRefreshAlarmSpots).IsSet());
    form->DeleteBandSpots("20M");
    EXPECT_EQ(form->SpotsData.Count(), 0);
    EXPECT_TRUE(form->Event(devRefresh).IsSet());
    // Clearing empties the telnet lists and tells the listeners.
    int cleared = 0;
    TNorwickListener clearing;
    clearing.ClearSpots = [&] { ++cleared; };
    // The token is what RemoveListener needs to find the listener again. After the removal a
    // second ClearSpots leaves the count at 1.
    const int token = form->AddListener(clearing);
    form->TelnetText.Add("line");
    form->ClearSpots();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(form->TelnetText.Count(), 0);
    form->RemoveListener(token);
    form->ClearSpots();
    EXPECT_EQ(cleared, 1);
    // The skimmer menu's items take the last skimmer call.
    QStringList taken;
    ProgramServices().InsertSpot = [&](const QString& call, const QString&, uint64_t hz, const QString&, bool) {
        taken << QString("%1 %2").arg(call).arg(hz);
    };
    NorwickHooks().SetQSOEntryLogField = [&](int field, const QString& text) { taken << QString("%1 %2").arg(field).arg(text); };
    // ShowSkimmerMenu is not given the frequency, so the 21025000 that CallClick passes on must
    // come from this call. NameClick and QTHMenuClick use the call alone and write it to log
    // fields 11 and 12.
    form->SetSkimmerSpot("JA1XYZ", 21025000);
    form->ShowSkimmerMenu("JA1XYZ", 10, 10);
    form->CallClick();
    form->NameClick();
    form->QTHMenuClick();
    // The hooks hold references to the local list, so they are reset to empty ones before the test
    // ends.
    NorwickHooks() = TNorwickHooks();
    ProgramServices() = TProgramServices();
    EXPECT_EQ(taken, (QStringList{"JA1XYZ 21025000", "11 JA1XYZ", "12 JA1XYZ"}));
    // This switch is written to the program's main settings at once, not to Norwick.ini.
    form->SetStopSpotsOnTX(true);
    EXPECT_TRUE(Main.ReadBool("Norwick", "StopSpotsOnTX", false));
}

// The connect timer waits for the program to work, then connects the
// sources in use and starts the reader and the refresh timer.
TEST_F(NorwickFormFixture, ConnectTimerWaitsForTheWorkingState)
{
    TZrIniFile file(Folder + "INI/SpotServer/Norwick.ini");
    file.WriteBool("NorwickForm", "Telnet3_Use", true);
    file.WriteBool("NorwickForm", "WWWCluster_Use", true);
    ASSERT_TRUE(file.SaveAnyWay());
    MyData().SetCallsign("DL1ABC");
    auto form = MakeForm();
    SetProgramState(psLoaded);
    form->RequestToConnect();
    EXPECT_TRUE(form->ConnectTimer.isActive());
    // The tick is called by hand to make the moment certain. While the state is psLoaded it
    // changes nothing: the timer stays active, no reader exists and no command goes out, so a
    // later tick can try again.
    form->ConnectTimerTimer();
    EXPECT_TRUE(form->ConnectTimer.isActive());
    EXPECT_EQ(form->Reader(), nullptr);
    EXPECT_TRUE(Commands.isEmpty());
    SetProgramState(psWorking);
    // From here the real timer does the work, so the event loop has to run until a tick sees
    // psWorking.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Reader() != nullptr; }, 3000));
    EXPECT_FALSE(form->ConnectTimer.isActive());
    EXPECT_TRUE(form->RefreshSpotsTimer.isActive());
    // The web cluster is connected before the telnet connections, and Telnet1 and Telnet2, which
    // are not in use, get no command.
    EXPECT_EQ(Commands, (QStringList{"CONNECT_WWW", "CONNECT_TELNET=3\nDL1ABC"}));
    // A reader running: the next request stops at its first tick.
    form->RequestToConnect();
    form->ConnectTimerTimer();
    EXPECT_FALSE(form->ConnectTimer.isActive());
    EXPECT_EQ(Commands.size(), 2);
    // Pause and resume.
    form->SetShowSpotOnWindows(false);
    // The pause holds as soon as the call returns, so it is checked directly; the resume shows up
    // later and is waited for.
    EXPECT_TRUE(form->Reader()->IsPaused());
    form->SetShowSpotOnWindows(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Reader()->IsPaused(); }, 3000));
    form->CloseConnect();
    EXPECT_EQ(form->Reader(), nullptr);
}

// Refresh events reach the registered listeners on the main thread; any
// number of signals before the reader's turn give one refresh.
TEST_F(NorwickFormFixture, RefreshEventsReachTheListeners)
{
    auto form = MakeForm();
    QStringList seen;
    TNorwickListener listener;
    listener.RefreshSpots = [&](bool reset) { seen << QString("spots %1").arg(reset); };
    listener.RefreshAlarmSpots = [&](bool) { seen << "alarms"; };
    listener.RefreshMyCallSpots = [&](bool) { seen << "mine"; };
    form->AddListener(listener);
    form->RequestToConnect();
    form->ConnectTimerTimer();
    // The reader is paused so that all three signals are surely set before its next turn. The two
    // devRefresh signals then give one "spots 0", where 0 is the reset argument as a number.
    form->SetShowSpotOnWindows(false);
    form->DoEvent(devRefresh);
    form->DoEvent(devRefresh);
    form->DoEvent(devMyCallSpots);
    form->SetShowSpotOnWindows(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() >= 2; }, 3000));
    EXPECT_EQ(seen, (QStringList{"spots 0", "mine"}));
    EXPECT_TRUE(form->RefreshSpotsTimer.isActive());
    // One tick of the refresh timer asks for all three lists, in the order spots, alarms, own
    // call. That brings the total from 2 to 5 entries, and mid(2) skips the first two.
    form->RefreshSpotsTimerTimer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() >= 5; }, 3000));
    EXPECT_EQ(seen.mid(2), (QStringList{"spots 0", "alarms", "mine"}));
}

// Exchange files left from an earlier run go at creation; an unreadable
// favourites file gives way to the empty template, a good one is kept.
TEST_F(NorwickFormFixture, LeftOversAndFavouriteSpots)
{
    for (const char* f : {"Temp/Telnet1Str.tmp", "Temp/SpotsDataList.zr", "Temp/MyCallSpotsDataList.zr"})
        ASSERT_TRUE(WriteTestFile(Folder + f, "old"));
    ASSERT_TRUE(WriteTestFile(Folder + "DATA/FavoriteSpots.zr", "not a table"));
    {
        // The inner block ends the first form before the second one is made, so the row found
        // later has come through FavoriteSpots.zr and not from a table still in memory.
        auto form = MakeForm();
        EXPECT_FALSE(QFile::exists(Folder + "Temp/SpotsDataList.zr"));
        EXPECT_FALSE(QFile::exists(Folder + "Temp/Telnet1Str.tmp"));
        Volga::TVolgaTable& t = form->FavoriteSpotsTable();
        ASSERT_TRUE(t.Active());
        EXPECT_EQ(t.RecordCount(), 0);
        EXPECT_TRUE(QFile::exists(Folder + "DATA/TemplateFavoriteSpots.zr"));
        t.Append();
        t.SetFieldValue("Call", "K1ABC");
        t.SetFieldValue("Freq", qlonglong(14025300));
        t.SetFieldValue("Visible", true);
        t.Post();
    }
    auto again = MakeForm();
    Volga::TVolgaTable& t = again->FavoriteSpotsTable();
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.GetFieldValue("Call").toString(), "K1ABC");
    EXPECT_EQ(t.GetFieldValue("Freq").toLongLong(), 14025300);
}

// "Reload SpotServer" with a reader of the earlier run still going: the
// new Norwick gets its settings and the sources in use connect again, with
// a new reader.
TEST_F(NorwickFormFixture, ReloadSpotServerSetsUpAndConnectsTheNewNorwick)
{
    TZrIniFile file(Folder + "INI/SpotServer/Norwick.ini");
    file.WriteBool("NorwickForm", "Telnet2_Use", true);
    ASSERT_TRUE(file.SaveAnyWay());
    MyData().SetCallsign("DL1ABC");
    SetProgramState(psWorking);
    auto form = MakeForm();
    form->RequestToConnect();
    form->ConnectTimerTimer();
    TReadSpotThread* const earlier = form->Reader();
    ASSERT_NE(earlier, nullptr);
    // Drops the commands of the first connection so that the list compared below starts with the
    // reload itself.
    Commands.clear();
    // The two hooks write markers into the same list as the commands, which makes their order
    // relative to the commands part of the check.
    NorwickHooks().DeinitSpotServer = [this] { Commands << "<deinit>"; };
    NorwickHooks().LoadSpotServer = [this] { Commands << "<load>"; };
    form->ReloadSpotServer();
    NorwickHooks() = TNorwickHooks();
    // The reload ends the earlier reader and does not connect by itself: it starts the connect
    // timer, and a later tick makes the new reader.
    EXPECT_EQ(form->Reader(), nullptr);
    EXPECT_TRUE(form->ConnectTimer.isActive());
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Reader() != nullptr; }, 3000));
    EXPECT_FALSE(form->ConnectTimer.isActive());
    EXPECT_TRUE(form->RefreshSpotsTimer.isActive());
    // The order matters: the server is unloaded and loaded, then all sources are disconnected,
    // then the setup goes out, and the connection comes last so that it finds its settings in
    // place. Telnet2 is the one source in use, so it alone connects.
    EXPECT_EQ(Commands, (QStringList{"<deinit>", "<load>", "DISCONNECT_WWW", "DISCONNECT_TELNET=1", "DISCONNECT_TELNET=2",
                                     "DISCONNECT_TELNET=3", "INIPATH=", "SETUP_TELNET=1\n-1\n\n0",
                                     "SETUP_TELNET=2\n-1\n\n0", "SETUP_TELNET=3\n-1\n\n0", "SETUP_WWWCLUSTER=0\n0\n1",
                                     "CONNECT_TELNET=2\nDL1ABC"}));
    form->CloseConnect();
}

// The settings window keeps its place in the settings file's NorwickForm
// section (written by "Save", read when shown) and tells its opener when
// it closes.
TEST_F(NorwickFormFixture, SettingsWindowKeepsItsPlaceAndReportsItsClose)
{
    auto form = MakeForm();
    int closed = 0;
    QSize wanted;
    {
        TNorwickSettingsWindow window(*form);
        window.OnFormClose = [&] { ++closed; };
        window.FormShow();
        // Starting from the minimum size hint keeps the size one that the window can really take;
        // the odd extra of 37 by 23 sets it apart from the hint, so a window that merely opened at
        // its minimum would not pass.
        window.resize(window.minimumSizeHint() + QSize(37, 23));
        wanted = window.size();
        window.SaveButtonClick();
        TZrIniFile file(Folder + "INI/SpotServer/Norwick.ini");
        EXPECT_EQ(file.ReadInteger("NorwickForm", "Width", 0), wanted.width());
        EXPECT_EQ(file.ReadInteger("NorwickForm", "Height", 0), wanted.height());
        // The default "none" can come back only if the key is missing, so this shows that Save
        // wrote the connection settings along with the size.
        EXPECT_NE(file.ReadString("NorwickForm", "Telnet_Use", "none"), "none");
        window.show();
        window.close();
        // One report for the whole block, in which Save has run too: saving does not count as a
        // close.
        EXPECT_EQ(closed, 1);
    }
    TNorwickSettingsWindow again(*form);
    again.FormShow();
    EXPECT_EQ(again.size(), wanted);
}
