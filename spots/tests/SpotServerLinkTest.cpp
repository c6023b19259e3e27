// Kavro3's end of the spot-server link: Norwick's replies, and the real
// Norwick started, driven and stopped through the link.
#include "spots/norwick/SpotServerLink.h"
#include "Utils/station/ProgramServices.h"
#include "spotserver/tests/support/NorwickTestData.h"
#include "spotserver/tests/support/ScriptedCluster.h"
#include "spotserver/tests/support/TelnetTestSupport.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What the hooks were handed, one text per call.
struct TRecordedLinkHooks {
    QStringList Calls;
    QString EntryCall;
    TRecordedLinkHooks()
    {
        TSpotServerLinkHooks& h = SpotServerLinkHooks();
        h.StatusBarWrite = [this](const QString& t) { Calls << "status [" + t + "]"; };
        h.SetSkimmerSpot = [this](const QString& c, int64_t f) { Calls << QString("skimmer %1 %2").arg(c).arg(f); };
        h.QSOEntryCall = [this] { return EntryCall; };
        ProgramServices().InsertSpot = [this](const QString& c, const QString&, uint64_t f, const QString&, bool) {
            Calls << QString("insert %1 %2").arg(c).arg(f);
        };
        h.ShowSkimmerMenu = [this](const QString& c, int x, int y) { Calls << QString("menu %1 %2 %3").arg(c).arg(x).arg(y); };
    }
    ~TRecordedLinkHooks()
    {
        SpotServerLinkHooks() = TSpotServerLinkHooks();
        ProgramServices() = TProgramServices();
    }
};

QString NorwickProgram() { return QFileInfo(QStringLiteral(KAVRO_PROGRAM_DIR "/Norwick")).canonicalFilePath(); }

// Norwick started by the link writes its messages to standard error and
// runs headless, whatever display the test has.
void Headless()
{
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
}

bool NorwickGone(const QString& program) { return GetProcessIdByExeName(program, true) == 0; }

const QStringList kNorwickFiles = {"Temp/Telnet1Str.tmp", "Temp/Telnet2Str.tmp", "Temp/Telnet3Str.tmp",
                                   "Temp/SpotsDataList.zr", "Temp/MyCallSpotsDataList.zr"};

int NorwickFilesPresent(const QString& folder)
{
    int n = 0;
    for (const QString& f : kNorwickFiles)
        n += QFile::exists(folder + f) ? 1 : 0;
    return n;
}

// The real Norwick of the build's program folder, headless, on a fresh
// data folder made as Kavro3 leaves it.
class SpotServerLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program = NorwickProgram();
        ASSERT_FALSE(Program.isEmpty());
        Headless();
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.path() + "/";
        MakeNorwickDataFolder(Folder);
    }
    void TearDown() override { DeinitSpotServer(); }
    QString ProgramFolder() const { return QFileInfo(Program).path(); }

    QString Program;
    QTemporaryDir Dir;
    QString Folder;
};

}  // namespace

TEST(SpotServerReply, FieldsAndKinds)
{
    struct TCase {
        const char* Text;
        TSpotServerReply::TKind Kind;
        const char* Row;
    };
    const TCase cases[] = {
        {"WWWSpotCount:Parse spot 3 [DXW]", TSpotServerReply::StatusText, "Parse spot 3 [DXW]"},
        {"WWWSpotCount:", TSpotServerReply::StatusText, ""},
        {"SKIMMER:1:DL1ABC:14025200", TSpotServerReply::SkimmerTag, "1 DL1ABC 14025200"},
        {"SKIMMER:2:K1ABC/P:7001000", TSpotServerReply::SkimmerTag, "2 K1ABC/P 7001000"},
        {"SKIMMER:1:DL1ABC:14025200:", TSpotServerReply::SkimmerTag, "1 DL1ABC 14025200"},  // a break at the end adds no field
        {"SKIMMER:640:-12:DL1ABC:3525100", TSpotServerReply::SkimmerPoint, "640,-12 DL1ABC 3525100"},
        {"SKIMMER:DL1ABC", TSpotServerReply::Other, ""},                    // no "at" part
        {"SKIMMER:1:DL1ABC:14025.2", TSpotServerReply::Other, ""},          // hertz are whole
        {"SKIMMER:1:DL1ABC:0", TSpotServerReply::Other, ""},                // no radio's frequency
        {"SKIMMER:1:DL1ABC:-14025200", TSpotServerReply::Other, ""},
        {"SKIMMER:640:-12:DL1ABC:1000000000000", TSpotServerReply::Other, ""},
        {"SKIMMER:x:10:DL1ABC:3525100", TSpotServerReply::Other, ""},
        {"SKIMMER:1:2:3:DL1ABC:3525100", TSpotServerReply::Other, ""},
        {"skimmer:1:DL1ABC:14025200", TSpotServerReply::Other, ""},
        {"WWWSpotCount", TSpotServerReply::Other, ""},
        {"", TSpotServerReply::Other, ""},
    };
    for (const TCase& c : cases) {
        const TSpotServerReply r = ParseSpotServerReply(QString::fromLatin1(c.Text));
        EXPECT_EQ(r.Kind, c.Kind) << c.Text;
        QString row;
        if (r.Kind == TSpotServerReply::StatusText)
            row = r.Text;
        else if (r.Kind == TSpotServerReply::SkimmerTag)
            row = QString("%1 %2 %3").arg(r.Tag, r.Call).arg(r.FreqHz);
        else if (r.Kind == TSpotServerReply::SkimmerPoint)
            row = QString("%1,%2 %3 %4").arg(r.X).arg(r.Y).arg(r.Call).arg(r.FreqHz);
        EXPECT_EQ(row, QString::fromLatin1(c.Row)) << c.Text;
    }
}

TEST(SpotServerReply, ReadEventHandsRepliesToTheHooks)
{
    TRecordedLinkHooks hooks;
    NorwickServerReadEvent(nullptr, "WWWSpotCount:End get spots [DXW]");
    NorwickServerReadEvent(nullptr, "SKIMMER:1:DL1ABC:14025200");
    NorwickServerReadEvent(nullptr, "SKIMMER:2:K1ABC:7001000");  // QSO entry empty: taken
    hooks.EntryCall = "UA3AAA";
    NorwickServerReadEvent(nullptr, "SKIMMER:2:K2ABC:7002000");  // a call is typed: only kept
    NorwickServerReadEvent(nullptr, "SKIMMER:1:K3ABC:7003000");  // tag 1 takes it anyway
    NorwickServerReadEvent(nullptr, "SKIMMER:3:K4ABC:7004000");  // another tag: only kept
    NorwickServerReadEvent(nullptr, "SKIMMER:100:200:JA1XYZ:21025000");
    NorwickServerReadEvent(nullptr, "SKIMMER:JA1XYZ");
    NorwickServerReadEvent(nullptr, "");
    EXPECT_EQ(hooks.Calls, (QStringList{"status [End get spots [DXW]]", "skimmer DL1ABC 14025200", "insert DL1ABC 14025200",
                                        "skimmer K1ABC 7001000", "insert K1ABC 7001000", "skimmer K2ABC 7002000",
                                        "skimmer K3ABC 7003000", "insert K3ABC 7003000", "skimmer K4ABC 7004000",
                                        "skimmer JA1XYZ 21025000", "menu JA1XYZ 100 200"}));
    // Without hooks nothing is called and nothing fails.
    SpotServerLinkHooks() = TSpotServerLinkHooks();
    ProgramServices() = TProgramServices();
    NorwickServerReadEvent(nullptr, "SKIMMER:2:K1ABC:7001000");
    NorwickServerReadEvent(nullptr, "SKIMMER:100:200:JA1XYZ:21025000");
}

// A program folder without Norwick: the error to show, and a channel that
// keeps the commands.
TEST(SpotServerReply, MissingProgramIsReportedAndTheChannelStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString error = LoadSpotServer(dir.path(), dir.path() + "/data/");
    EXPECT_EQ(error, "Unable to run " + dir.path() + "/Norwick");
    ASSERT_NE(SpotServerChannel(), nullptr);
    EXPECT_EQ(SpotServerChannelName(), IPCChannelName(dir.path() + "/Norwick"));
    ASSERT_NE(SpotServerMutex(), nullptr);
    EXPECT_TRUE(SpotServerMutex()->IsOpen());
    SendCommandToSpotServer("MYCALL=DL1ABC");
    EXPECT_GE(SpotServerChannel()->PendingCount(), 0);
    DeinitSpotServer();
    EXPECT_EQ(SpotServerChannel(), nullptr);
    EXPECT_EQ(SpotServerMutex(), nullptr);
    SendCommandToSpotServer("MYCALL=DL1ABC");  // no link: nothing
}

// The real Norwick as Kavro3 runs it: started on a data folder, commands
// reach it, a skimmer click comes back, and the stop ends it.
TEST_F(SpotServerLink, StartCommandsSkimmerReplyAndStop)
{
    const QString& program = Program;
    const QString& folder = Folder;
    QDir().mkpath(folder + "Temp");
    for (const QString& f : kNorwickFiles)
        ASSERT_TRUE(WriteTestFile(folder + f, "left over"));
    TScriptedCluster cluster;
    cluster.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n" + NorwickDXdeLine("W3LPL", "7025.0", "DL1ABC")},
                       {"sh/dx", "To ALL de SKIMMER <1234Z> : Clicked on \"DL1ABC\" at 14025.2\r\n"}};
    WriteServerList(folder, 1, {{"127.0.0.1", cluster.Port(), true}});
    TRecordedLinkHooks hooks;

    ASSERT_EQ(LoadSpotServer(ProgramFolder(), folder), QString());
    EXPECT_EQ(SpotServerProgramPath(), program);
    EXPECT_EQ(SpotServerChannelName(), IPCChannelName(program));
    ASSERT_TRUE(ProcessEventsUntil([] { return SpotServerChannel()->RemoteHandle() != 0; }, 10000));
    EXPECT_FALSE(NorwickGone(program));
    EXPECT_EQ(NorwickFilesPresent(folder), 0);  // its start removed the left-overs

    SendCommandToSpotServer("SETUP_TELNET=1\r\n-1\r\n\r\n-1");  // a skimmer connection
    SendCommandToSpotServer("RELOAD_GENERAL_SETUP_FILE");
    SendCommandToSpotServer("INIPATH=");
    SendCommandToSpotServer("MYCALL=DL1ABC");
    SendCommandToSpotServer("CONNECT_TELNET=1\r\nN0CALL");
    // The own call's spot lands in its own file: MYCALL reached Norwick.
    std::vector<TSpot> own;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            for (const TSpot& s : DrainSpotRecordFile(*SpotServerMutex(), folder + "Temp/MyCallSpotsDataList.zr"))
                own.push_back(s);
            return !own.empty();
        },
        10000));
    EXPECT_EQ(own[0].GetDXCall(), "DL1ABC");
    EXPECT_EQ(own[0].Freq, 7025000);

    SendCommandToSpotServer("TELNETCMD=1\r\nsh/dx");
    ASSERT_TRUE(ProcessEventsUntil([&] { return hooks.Calls.size() >= 2; }, 10000));
    EXPECT_EQ(hooks.Calls, (QStringList{"skimmer DL1ABC 14025200", "insert DL1ABC 14025200"}));
    EXPECT_TRUE(cluster.ReceivedLines().contains("sh/dx"));
    ASSERT_TRUE(QFile::exists(folder + "Temp/Telnet1Str.tmp"));

    DeinitSpotServer();
    EXPECT_EQ(SpotServerChannel(), nullptr);
    EXPECT_EQ(SpotServerMutex(), nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return NorwickGone(program); }, 15000));
    EXPECT_EQ(NorwickFilesPresent(folder), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !cluster.HasClient(); }));
}

// A Norwick left from a crashed run is ended before the new one starts; a
// copy installed in another folder runs on.
TEST_F(SpotServerLink, StaleNorwickOfTheSamePathIsEndedAnotherPathIsNot)
{
    const QString& program = Program;
    const QString& base = Folder;
    for (const char* sub : {"stale", "copy", "data"})
        MakeNorwickDataFolder(base + sub + "/");
    const QString copyProgram = base + "elsewhere/Norwick";
    QDir().mkpath(base + "elsewhere");
    ASSERT_TRUE(QFile::copy(program, copyProgram));
    ASSERT_TRUE(QFile::setPermissions(copyProgram, QFile::permissions(program)));

    // Both find no channel server: each says so and runs on.
    QProcess stale, copy;
    stale.start(program, {base + "stale/"});
    copy.start(copyProgram, {base + "copy/"});
    ASSERT_TRUE(stale.waitForStarted(5000));
    ASSERT_TRUE(copy.waitForStarted(5000));
    QByteArray staleErrors, copyErrors;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            staleErrors += stale.readAllStandardError();
            copyErrors += copy.readAllStandardError();
            return staleErrors.contains("Server Handle = 0!") && copyErrors.contains("Server Handle = 0!");
        },
        15000)) << staleErrors.toStdString() << copyErrors.toStdString();
    ASSERT_EQ(stale.state(), QProcess::Running);
    ASSERT_EQ(GetProcessIdByExeName(program, true), stale.processId());

    ASSERT_EQ(LoadSpotServer(ProgramFolder(), base + "data/"), QString());
    // Ended and waited for before the new one started.
    EXPECT_TRUE(ProcessEventsUntil([&] { return stale.state() == QProcess::NotRunning; }, 10000));
    ASSERT_TRUE(ProcessEventsUntil([] { return SpotServerChannel()->RemoteHandle() != 0; }, 10000));
    const int64_t started = GetProcessIdByExeName(program, true);
    EXPECT_NE(started, 0);
    EXPECT_NE(started, stale.processId());
    EXPECT_EQ(copy.state(), QProcess::Running);

    DeinitSpotServer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return NorwickGone(program); }, 15000));
    EXPECT_EQ(copy.state(), QProcess::Running);
    copy.kill();
    EXPECT_TRUE(copy.waitForFinished(5000));
}

// Kavro3 closed before Norwick announced itself: Norwick still ends and
// leaves no files (without the end by path it ran on alone).
TEST_F(SpotServerLink, StopRightAfterTheStartEndsNorwick)
{
    ASSERT_EQ(LoadSpotServer(ProgramFolder(), Folder), QString());
    ASSERT_EQ(SpotServerChannel()->RemoteHandle(), 0);
    DeinitSpotServer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return NorwickGone(Program); }, 15000));
    EXPECT_EQ(NorwickFilesPresent(Folder), 0);
}
