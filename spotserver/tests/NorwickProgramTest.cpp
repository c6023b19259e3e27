/*
 * Checks a spot server twice over: as a TSpotServer object inside the test process, and as the
 * real Norwick program started with QProcess. The object is driven by HandleCommand and direct
 * calls; the program gets its commands over an IPC channel whose name comes from its path, while a
 * scripted cluster plays the telnet side. Results are read from the exchange files under Temp/,
 * the recorded messages or standard error, and the exit status. Order matters: the data folder is
 * filled before the server starts, and the channel exists before the program is launched to join
 * it.
 */
#include "SpotTestSupport.h"
#include "spotserver/tests/support/TelnetTestSupport.h"
#include "spotserver/SpotFiles.h"
#include "spotserver/SpotServer.h"
#include "spotserver/Telnet.h"
#include "spotserver/tests/support/NorwickTestData.h"
#include "spotserver/tests/support/ScriptedCluster.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Spot.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// ASSERT_TRUE returns from the enclosing function and so needs one that returns void. A failed
// write ends this helper and marks the test as failed, but the caller runs on.
void WriteFile(const QString& path, const QByteArray& bytes)
{ ASSERT_TRUE(WriteTestFile(path, bytes)); }

// Start-up and shut-down are both checked against this one list, through ExchangeFilesPresent. The
// paths are joined by plain concatenation, so every folder passed with them must end in a slash.
const QStringList kExchangeFiles = {"Temp/Telnet1Str.tmp", "Temp/Telnet2Str.tmp", "Temp/Telnet3Str.tmp",
                                    "Temp/SpotsDataList.zr", "Temp/MyCallSpotsDataList.zr"};

// The text is a mere marker; the checks on files made here look at whether they exist, not at what
// they hold.
void MakeExchangeFiles(const QString& folder, const QStringList& names = kExchangeFiles)
{
    for (const QString& n : names)
        WriteFile(folder + n, "left over");
}

int ExchangeFilesPresent(const QString& folder)
{
    int n = 0;
    for (const QString& f : kExchangeFiles)
        n += QFile::exists(folder + f) ? 1 : 0;
    return n;
}

// Band and mode of each record.
QStringList BandModeRows(const std::vector<TSpot>& spots)
{
    // A spot with neither band nor mode still gives a row, a single space, which the 20 m check
    // further down relies on.
    QStringList out;
    for (const TSpot& s : spots)
        out << s.GetBandADIF() + " " + s.GetMode();
    return out;
}

// One row for each entry of the band table, in table order. A band split by mode appears several
// times: Low 7, High 7.06 and mode CW on 40M give "40M 7-7.06 CW".
QStringList BandRows()
{
    QStringList out;
    for (const TBand& b : BandTableCopy())
        out << QString("%1 %2-%3 %4").arg(b.ADIFBandName).arg(b.Low).arg(b.High).arg(b.Mode);
    return out;
}

}  // namespace

// The program object alone (no channel, no other process).
TEST(SpotServerObject, ExchangeFilesBandTablesAndFilterFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    MakeNorwickDataFolder(folder);
    MakeExchangeFiles(folder);
    // The country files come from the data folder, as the main program's do.
    AddSystemCountryFile(folder);
    // The country tables are shared by the whole process. Emptying them first means that the DL
    // lookup below can succeed only if Start loaded the file.
    ClearCountryTables();
    auto server = std::make_unique<TSpotServer>(dir.path() + "/bin/Norwick", dir.path());
    // The constructor was given the folder without its final slash; the server adds it.
    EXPECT_EQ(server->DataFolder(), folder);
    server->Start(false);
    EXPECT_EQ(ExchangeFilesPresent(folder), 0);
    // Until the first INIPATH command the path is a dot, which is distinct from the empty path
    // that "INIPATH=" sets later.
    EXPECT_EQ(server->INIPath(), ".");
    TCountryData country;
    GetCountryDataByMainPrefix("DL", country);
    EXPECT_EQ(country.MainPref, "DL");

    // The setup has not been reloaded yet, so the default cap applies. The setting is in KB and
    // the cap in bytes: MaxSpotFileKB=64 gives 65536 after the reload.
    EXPECT_EQ(server->SpotFiles().CapBytes(), int64_t(DefaultMaxSpotFileKB) * 1024);
    WriteFile(folder + "INI/kavro.ini", "[MainSetup]\r\nDataBaseName=log.kvr2\r\n[SpotServer]\r\nMaxSpotFileKB=64\r\n");
    server->ReloadGeneralSetupFile();
    EXPECT_EQ(server->SpotFiles().CapBytes(), 64 * 1024);
    const QStringList loaded = {"80M 3.5-3.56 CW", "80M 3.56-3.62 RTTY", "80M 3.62-3.8 SSB", "40M 7-7.06 CW", "40M 7.06-7.2 SSB"};
    EXPECT_EQ(BandRows(), loaded);
    // A log that cannot be opened is an error and keeps the tables.
    WriteFile(folder + "INI/kavro.ini", "[MainSetup]\r\nDataBaseName=missing.kvr2\r\n");
    // Called directly, the reload lets the exception out. The same failure through HandleCommand
    // below is caught there and becomes one recorded message.
    EXPECT_THROW(server->ReloadGeneralSetupFile(), std::exception);
    EXPECT_EQ(BandRows(), loaded);
    // A bad command's error is shown, and the program goes on.
    ClearRecordedMessages();
    server->HandleCommand("RELOAD_GENERAL_SETUP_FILE");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(BandRows(), loaded);

    // Filter folders stay inside INI/; the filters are read from there.
    WriteFile(folder + "INI/View1/SpotServer/Telnet2Spots.ini", "[Bands]\r\nBand=1\r\nBand0=40M\r\n");
    server->HandleCommand("INIPATH=");
    EXPECT_EQ(server->FilterFolder(), folder + "INI/SpotServer/");
    // View1's file already exists, but the folder in use is INI/SpotServer/, so source 2 has no
    // band rule yet.
    EXPECT_TRUE(server->Filters().Filter(2)->Rules()->Bands.isEmpty());
    server->HandleCommand("INIPATH=View1");
    // In a filter list the plain key holds the count and the entries are numbered from zero:
    // Band=1 with Band0=40M is a list of one.
    EXPECT_EQ(server->Filters().Filter(2)->Rules()->Bands, QStringList{"40M"});
    ClearRecordedMessages();
    server->HandleCommand("INIPATH=../../elsewhere");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Wrong INIPATH! (Values[0])"));
    // A refused path leaves the earlier folder in force.
    EXPECT_EQ(server->FilterFolder(), folder + "INI/View1/SpotServer/");
    // The same path again reads nothing: an edited file waits for its reload.
    WriteFile(folder + "INI/View1/SpotServer/Telnet2Spots.ini", "[Bands]\r\nBand=1\r\nBand0=20M\r\n");
    server->HandleCommand("INIPATH=View1");
    EXPECT_EQ(server->Filters().Filter(2)->Rules()->Bands, QStringList{"40M"});
    server->ReloadSpotFilters();
    EXPECT_EQ(server->Filters().Filter(2)->Rules()->Bands, QStringList{"20M"});

    // Contest modes are one snapshot: a reader keeps the one it took.
    server->HandleCommand("CONTEST_ON");
    // Several values of one command are separated by CR LF, so this passes two modes.
    server->HandleCommand("CONTEST_MODES=CW\r\nSSB");
    TSpotModesPtr taken = server->SpotModes().Snapshot();
    server->HandleCommand("CONTEST_OFF");
    EXPECT_EQ(taken->ContestModes, (QStringList{"CW", "SSB"}));
    EXPECT_EQ(taken->ModeNames, (QStringList{"CW", "SSB", "RTTY"}));
    EXPECT_TRUE(server->SpotModes().Snapshot()->ContestModes.isEmpty());
    EXPECT_FALSE(server->ContestMode());
    server->HandleCommand("MYCALL=DL1ABC");
    EXPECT_EQ(server->MyCall(), "DL1ABC");
    // The own call must also reach the spot files, since they use it to pick the spots copied to
    // MyCallSpotsDataList.zr. It is therefore set before the page below is stored.
    EXPECT_EQ(server->SpotFiles().MyCall(), "DL1ABC");

    // A web-cluster page: source 4, no skimmer, its own filter (none here).
    std::vector<TSpot> page(2);
    page[0].SetDXCall("DL1ABC");
    // Set on purpose, so that the check on the stored record proves that storing clears it.
    page[0].Skimmer = true;
    page[1].SetDXCall("K1ABC");
    server->StoreWWWClusterSpots(page, TSpotClock::Read());
    {
        QFile f(folder + "Temp/SpotsDataList.zr");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        std::vector<TSpot> stored;
        // Both spots are expected here although the first is of the own call: such a spot goes
        // into the general file as well as its own. The assertion also guards the indexing of
        // `stored` below.
        ASSERT_EQ(DecodeSpotRecords(bytes.constData(), bytes.size(), stored), 2);
        EXPECT_EQ(stored[0].SpotSource, 4);
        EXPECT_FALSE(stored[0].Skimmer);
        EXPECT_EQ(stored[1].GetDXCall(), "K1ABC");
        EXPECT_TRUE(QFile::exists(folder + "Temp/MyCallSpotsDataList.zr"));
    }

    // A status line of a connection lands in its text file; stop removes it.
    server->HandleCommand("CONNECT_TELNET=2\r\nN0CALL");
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(folder + "Temp/Telnet2Str.tmp"); }));
    ClearRecordedMessages();
    server->HandleCommand("TELNETCMD=3\r\nsh/dx");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Wrong TELNETCMD (Values[0])!"));
    // Destroying the server is the shut-down under test; it must happen while the temporary folder
    // still exists.
    server.reset();
    EXPECT_EQ(ExchangeFilesPresent(folder), 0);
    // `country` still holds DL from the first lookup, so an empty prefix shows both that the
    // tables were emptied and that a miss overwrites the old result.
    GetCountryDataByMainPrefix("DL", country);
    EXPECT_TRUE(country.MainPref.isEmpty());
}

// The real program, driven over the channel as Kavro3 drives it.
TEST(NorwickProgram, ChannelTelnetSecondStartAndClose)
{
    // canonicalFilePath is empty when the file does not exist, hence the check. The channel and
    // mutex names are built from this same path, so it must be the one the program is started
    // with.
    const QString program = QFileInfo(QStringLiteral(KAVRO_PROGRAM_DIR "/Norwick")).canonicalFilePath();
    ASSERT_FALSE(program.isEmpty());
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    MakeNorwickDataFolder(folder);
    MakeExchangeFiles(folder);
    TScriptedCluster cluster;
    cluster.Answers = {{"sh/dx", "14025.0  DL1ABC      15-Dec-2026 1234Z  CQ TEST                        <W3LPL>\r\n"}};
    // After the login (which ends the prompt's line): three live spots, one
    // of them hidden by the filter, one of the own call.
    const QByteArray spots = "\r\nHello N0CALL\r\n" + NorwickDXdeLine("W3LPL", "7025.0", "K1ABC") + NorwickDXdeLine("DK0XX-#", "3525.1", "DL1ABC") +
                             NorwickDXdeLine("W3LPL", "7030.0", "W1HID");
    // The text is cut at byte 100 into two queued answers to the login, without regard to line
    // ends. Together they hold all of it, with nothing lost or repeated.
    cluster.Answers << qMakePair(QByteArray("N0CALL"), spots.left(100)) << qMakePair(QByteArray("N0CALL"), spots.mid(100));
    WriteServerList(folder, 1, {{"127.0.0.1", cluster.Port(), true}});
    WriteFile(folder + "INI/SpotServer/TelnetSpots.ini", "[HideCalls]\r\nCalls=1\r\nCalls0=W1HID\r\n");
    // The test plays the main program, which reads the spot files while Norwick writes them; this
    // named mutex is what the draining calls below lock with.
    auto spotMutex = CreateGlobalMutex(IPCChannelName(program) + ".Mutex", false);

    auto server = std::make_unique<TIPCServerZr>(IPCChannelName(program));
    QStringList received;
    server->OnReadEvent = [&](TIPCCustomZr*, const QString& s) {
        if (!s.isEmpty())
            received << s;
    };
    const QProcessEnvironment env = HeadlessNorwickEnvironment();
    QProcess norwick;
    norwick.setProcessEnvironment(env);
    norwick.start(program, {folder});
    ASSERT_TRUE(norwick.waitForStarted(5000));
    // A non-zero handle means that the program has joined the channel. Commands are sent only
    // after that.
    ASSERT_TRUE(ProcessEventsUntil([&] { return server->RemoteHandle() != 0; }, 10000)) << norwick.readAllStandardError().toStdString();
    EXPECT_EQ(ExchangeFilesPresent(folder), 0);

    server->WriteString("SETUP_TELNET=1\r\n-1\r\n\r\n-1");
    // Tables, filter folder and own call are all set before the connection is opened, because the
    // first spots follow the login at once and need them.
    server->WriteString("RELOAD_GENERAL_SETUP_FILE");
    server->WriteString("INIPATH=");
    server->WriteString("MYCALL=DL1ABC");
    server->WriteString("SETUP");  // no display: a line instead of the window
    server->WriteString("CONNECT_TELNET=1\r\nN0CALL");
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.ReceivedLines().contains("N0CALL"); }, 10000));
    // The spots as the main program's reader takes them: band and mode from
    // the log's tables, the filter applied, the own call in its own file.
    std::vector<TSpot> stored, own;
    // Spots may arrive over several polls, so each drain adds to what was taken before. Draining
    // empties the file; otherwise repeated polls would produce duplicates and the exact
    // comparisons below would fail.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            for (const TSpot& s : DrainSpotRecordFile(*spotMutex, folder + "Temp/SpotsDataList.zr"))
                stored.push_back(s);
            for (const TSpot& s : DrainSpotRecordFile(*spotMutex, folder + "Temp/MyCallSpotsDataList.zr"))
                own.push_back(s);
            return stored.size() >= 2 && !own.empty();
        },
        10000)) << SpotRecordRows(stored).join(", ").toStdString() << " / " << SpotRecordRows(own).join(", ").toStdString();
    // Frequencies are sent in kHz and stored in Hz: 3525.1 becomes 3525100. W1HID is missing
    // because of the filter.
    EXPECT_EQ(SpotRecordRows(stored), (QStringList{"K1ABC W3LPL 7025000 src1 sk1", "DL1ABC DK0XX-# 3525100 src1 sk1"}));
    // 7.025 MHz lies in the 7-7.06 segment and 3.5251 MHz in 3.5-3.56, both CW.
    EXPECT_EQ(BandModeRows(stored), (QStringList{"40M CW", "80M CW"}));
    EXPECT_EQ(SpotRecordRows(own), QStringList{"DL1ABC DK0XX-# 3525100 src1 sk1"});
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0].GetInfo(), "CQ");
    // Three values where two are expected: the whole command is refused, so the cluster sees one
    // sh/dx, from the next line.
    server->WriteString("TELNETCMD=1\r\nsh/dx\r\nbye");
    server->WriteString("TELNETCMD=1\r\nsh/dx");
    // A second answer to the same request, queued before the wait below. The clicked 14025.2 kHz
    // comes back over the channel as 14025200 Hz.
    cluster.Answers << qMakePair(QByteArray("sh/dx"), QByteArray("To ALL de SKIMMER <1234Z> : Clicked on \"DL1ABC\" at 14025.2\r\n"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !received.isEmpty(); }, 10000));
    EXPECT_EQ(received, QStringList{"SKIMMER:1:DL1ABC:14025200"});
    EXPECT_EQ(cluster.ReceivedLines(), (QList<QByteArray>{"N0CALL", "sh/dx"}));
    // The sh/dx answer comes after the login, so once its <W3LPL> is in the file, the connection
    // lines and the prompt checked below are there too.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        QFile f(folder + "Temp/Telnet1Str.tmp");
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("<W3LPL>");
    }));
    {
        QFile f(folder + "Temp/Telnet1Str.tmp");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains(QStringLiteral("Try connect to [127.0.0.1:%1]\nConnected: [127.0.0.1:%1]\n").arg(cluster.Port()).toLatin1()));
        EXPECT_TRUE(text.contains("login: "));
    }
    // Dropping the earlier spots leaves the sh/dx one alone for the exact comparison.
    stored.clear();
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            for (const TSpot& s : DrainSpotRecordFile(*spotMutex, folder + "Temp/SpotsDataList.zr"))
                stored.push_back(s);
            return !stored.empty();
        },
        10000));
    EXPECT_EQ(SpotRecordRows(stored), QStringList{"DL1ABC W3LPL 14025000 src1 sk1"});
    EXPECT_EQ(BandModeRows(stored), QStringList{" "});  // no 20 m in this band plan

    // A second start finds the first, says so and touches nothing.
    MakeExchangeFiles(folder, {"Temp/SpotsDataList.zr", "Temp/MyCallSpotsDataList.zr"});
    // The two files just planted are the evidence: a full start would have removed them, as the
    // first one did.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {folder});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("Another copy Norwick running!"));
    EXPECT_TRUE(QFile::exists(folder + "Temp/SpotsDataList.zr"));
    EXPECT_TRUE(QFile::exists(folder + "Temp/MyCallSpotsDataList.zr"));

    // The first one's errors went to standard error, and it still runs.
    const QByteArray errors = norwick.readAllStandardError();
    EXPECT_TRUE(errors.contains("Wrong TELNETCMD (Count <> 2)!")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Spot Collector: no display, the window is not shown\n")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Exception error!")) << errors.toStdString();  // the log and its tables loaded
    EXPECT_EQ(norwick.state(), QProcess::Running);

    // Closing the channel ends it; its exchange files go.
    server->CloseRemoteApp();
    ASSERT_TRUE(ProcessEventsUntil([&] { return norwick.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(norwick.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(norwick.exitCode(), 0);
    // This covers the files planted for the second start as well as the telnet text.
    EXPECT_EQ(ExchangeFilesPresent(folder), 0);
    // The cluster learns of the disconnect through the event loop, possibly after the process has
    // ended, so this has to wait.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !cluster.HasClient(); }));
    server.reset();
}

// SIGTERM is a normal end: shut-down runs and removes the exchange files.
TEST(NorwickProgram, TerminateSignalShutsDownNormally)
{
    const QString program = QFileInfo(QStringLiteral(KAVRO_PROGRAM_DIR "/Norwick")).canonicalFilePath();
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    MakeNorwickDataFolder(folder);
    auto server = std::make_unique<TIPCServerZr>(IPCChannelName(program));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without either variable the program finds no display, as on a headless machine.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    QProcess norwick;
    norwick.setProcessEnvironment(env);
    norwick.start(program, {folder});
    ASSERT_TRUE(ProcessEventsUntil([&] { return server->RemoteHandle() != 0; }, 10000));
    // Planted only once the program has joined the channel. Any earlier, start-up could remove
    // them and the last check would prove nothing about shut-down.
    MakeExchangeFiles(folder);
    norwick.terminate();
    ASSERT_TRUE(ProcessEventsUntil([&] { return norwick.state() == QProcess::NotRunning; }, 15000));
    // QProcess reports a process killed by an unhandled signal as CrashExit, so NormalExit shows
    // that the program handled SIGTERM itself.
    EXPECT_EQ(norwick.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(norwick.exitCode(), 0);
    EXPECT_EQ(ExchangeFilesPresent(folder), 0);
}
