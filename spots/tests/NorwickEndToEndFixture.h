#pragma once
// The road of a spot end to end, shared by the control object's and the
// cluster window's tests: a scripted cluster, the real Norwick started
// through the link, a small real log, and the headless control object with
// its reader, as Kavro3 runs them.
#include "spots/norwick/NorwickForm.h"
#include "spots/norwick/ReadSpotThread.h"
#include "spots/norwick/SpotDatagram.h"
#include "spots/norwick/SpotServerLink.h"
#include "spots/store/SpotSettings.h"
#include "spotserver/tests/support/NorwickTestData.h"
#include "spotserver/tests/support/ScriptedCluster.h"
#include "spotserver/tests/support/TelnetTestSupport.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_System.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "SpotsTestSupport.h"
#include <QDir>
#include <QMutex>
#include <QFile>
#include <QFileInfo>
#include <QUdpSocket>
#include <gtest/gtest.h>

inline QByteArray EndToEndLine(const QByteArray& kHz, const QByteArray& call, const QByteArray& comment)
{
    QByteArray l = "DX de W3LPL:";
    l += QByteArray(std::max<qsizetype>(1, 24 - l.size() - kHz.size()), ' ') + kHz + "  ";
    l += call.leftJustified(13) + comment;
    return l.leftJustified(70) + "1234Z\r\n";
}

// Norwick's data folder with 20 m in its band plan, a log "Main" with one
// QSO, the process's band plan and country tables, and the control object.
struct NorwickEndToEnd : ::testing::Test {
    TWorkedLog Log;
    // Filled on the reader's thread: outlives the reader (TearDown ends it).
    TThreadTexts Tci;
    QString Folder;
    TZrIniFile Main;
    std::unique_ptr<TNorwickForm> Form;
    QStringList Seen;
    std::function<TZrIniFile*()> SavedIni;

    static void SetUpTestSuite()
    {
        LoadShippedBandModeTables();
        Countries = LoadSystemCountryFile();
        CreateStatistics(nullptr);
    }
    void SetUp() override
    {
        if (!Countries)
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        Folder = Log.Dir.path() + "/";
        MakeNorwickDataFolder(Folder, "Main.kvr2");
        ASSERT_TRUE(WriteTestFile(Folder + "DATA/BandPlan.txt",
                                  "7;40M;7000;7040;CW;CW\r\n14;20M;14000;14070;CW;CW\r\n14;20M;14100;14350;SSB;USB\r\n"));
        TZrConnection c;
        c.Open(Log.Path);
        // Norwick reads its band plan and modes from the log the settings name.
        ASSERT_TRUE(RebuildBandsTableFromBandPlan(Folder, c));
        ASSERT_TRUE(RebuildModesTableFromFile(Folder, c));
        // Norwick's country files are the data folder's.
        AddSystemCountryFile(Folder);
        SavedIni = StationHooks().MainIni;
        StationHooks().MainIni = [this] { return &Main; };
        CountryStatistic()->Clear();
        DupeQSOStatistic()->Clear();
    }
    void TearDown() override
    {
        if (Form)
            Form->CloseConnect();
        Form.reset();
        DeinitSpotServer();
        FreeGlobalThreadSaveVariable();
        StationHooks().MainIni = SavedIni;
        BroadcastDataSetup() = TBroadcastDataSetup();
        NorwickHooks() = TNorwickHooks();
        if (!Program.isEmpty())
            ProcessEventsUntil([this] { return GetProcessIdByExeName(Program, true) == 0; }, 15000);
    }
    // The statistics rebuilt from the log, as the log module does.
    void RebuildFromLog()
    {
        Log.Open();
        ASSERT_TRUE(RebuildStatistics(Log.C(), {{CountryStatistic(), {"Main"}}, {DupeQSOStatistic(), {"Main"}}}));
    }
    // Norwick on connection 1 to the cluster, the control object's reader
    // draining its files.
    void Start(TScriptedCluster& cluster, bool skimmer)
    {
        WriteServerList(Folder, 1, {{"127.0.0.1", cluster.Port(), true}});
        TZrIniFile norwick(Folder + "INI/SpotServer/Norwick.ini");
        norwick.WriteBool("NorwickForm", "Telnet_Use", true);
        norwick.WriteBool("NorwickForm", "Telnet_IsSkimmer", skimmer);
        ASSERT_TRUE(norwick.SaveAnyWay());
        CreateGlobalThreadSaveVariable();
        Program = QFileInfo(QStringLiteral(KAVRO_PROGRAM_DIR "/Norwick")).canonicalFilePath();
        ASSERT_EQ(LoadSpotServer(QFileInfo(Program).path(), Folder), QString());
        ASSERT_TRUE(ProcessEventsUntil([] { return SpotServerChannel()->RemoteHandle() != 0; }, 10000));
        // As the log's opening does: Norwick takes the band plan and modes.
        SendCommandToSpotServer("RELOAD_GENERAL_SETUP_FILE");
        TNorwickOptions o;
        o.DataFolder = Folder;
        o.MainIni = &Main;
        Form = std::make_unique<TNorwickForm>(o);
        MyData().SetCallsign("N0CALL");
        Form->InitSpotsData();
        Form->RequestToConnect();
        ASSERT_TRUE(ProcessEventsUntil([this] { return Form->Reader() != nullptr; }, 5000));
        ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.HasClient(); }, 10000));
    }
    TSpot StoredSpot(const QString& call, int timeoutMs = 15000)
    {
        TSpot found;
        found.ClearData();
        ProcessEventsUntil(
            [&] {
                for (const TSpot& s : Form->SpotsData.AllSpots())
                    if (s.GetDXCall() == call) {
                        found = s;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    QStringList Calls(TSpotsCall& store)
    {
        QStringList calls;
        for (const TSpot& s : store.AllSpots())
            calls << s.GetDXCall();
        return calls;
    }

    QString Program;
    static inline bool Countries = false;
};

