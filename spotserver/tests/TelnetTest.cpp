#include "SpotTestSupport.h"
#include "spotserver/tests/support/TelnetTestSupport.h"
#include "spotserver/SpotFiles.h"
#include "spotserver/SpotFilter.h"
#include "spotserver/SpotLine.h"
#include "spotserver/Telnet.h"
#include "spotserver/tests/support/ScriptedCluster.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/Spot.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray kSpot = "DX de W3LPL:     14025.0  DL1ABC       CQ TEST                        1234Z";
const QByteArray kListing = "14025.0  DL1ABC      15-Dec-2026 1234Z  CQ TEST                        <W3LPL>";
const QByteArray kProbe = "DX de SKIMMER-#: 455000.1  XX9XXX       status probe                   1234Z";

// A connection wired as the program wires it, to real spot files in its
// own data folder (filters that accept all), plus recorders: its text as
// it comes (bounded: a flood keeps only its tail) and skimmer notices.
class TTelnetRig {
public:
    explicit TTelnetRig(int connection = 1)
        : Files(Dir.path(), SpotTestMutexName(Dir), &Filters), Telnet(connection)
    {
        QDir().mkpath(Dir.path() + "/Temp");
        Telnet.DataFolder = Dir.path() + "/";
        Telnet.Intervals.ConnectPoll = 5;
        Telnet.Intervals.ConnectTimeout = 3000;
        Telnet.Intervals.RetryList = 150;  // stands for the 60 s
        Telnet.Intervals.Reconnect = 20;
        Telnet.SpotModes = &Modes;
        Telnet.OnText = [this, connection](const QByteArray& text) {
            Files.AppendTextToFileLocked(Files.TelnetFile(connection), text);
            QMutexLocker lock(&Lock);
            TextBytes += text.size();
            Text += text;
            if (Text.size() > 1024 * 1024)
                Text = Text.right(128 * 1024);
        };
        Telnet.OnSpots = [this](const std::vector<TSpot>& spots, const TSpotClock& clock) {
            Files.StoreAcceptedSpots(spots, &clock);
        };
        Telnet.OnSkimmerNotice = [this](const QString& n) { Notices << n; };
    }
    ~TTelnetRig() { Telnet.Disconnect(); }  // before the recorders go
    QByteArray TextNow()
    {
        QMutexLocker lock(&Lock);
        return Text;
    }
    bool WaitText(const QByteArray& part, int ms = 5000)
    {
        return ProcessEventsUntil([&] { return TextNow().contains(part); }, ms);
    }
    // The records stored so far in a record file (read under the spot mutex).
    std::vector<TSpot> Stored(const QString& path)
    {
        TSpotFiles::TLock lock(Files);
        return ReadSpotRecordFile(path);
    }
    std::vector<TSpot> StoredSpots() { return Stored(Files.SpotsFile()); }
    bool WaitSpots(size_t count, int ms = 5000)
    {
        return ProcessEventsUntil([&] { return StoredSpots().size() >= count; }, ms);
    }
    void Servers(const std::vector<TTestServer>& list) { WriteServerList(Telnet.DataFolder, Telnet.ConnectType(), list); }

    QTemporaryDir Dir;
    TSpotFilters Filters;
    TSpotModesSource Modes;
    TSpotFiles Files;
    TTelnet Telnet;
    QMutex Lock;
    QByteArray Text;
    qint64 TextBytes = 0;
    QStringList Notices;
};

int64_t ResidentKiB() { return ResidentBytes() / 1024; }

}  // namespace

TEST(TelnetText, CleaningAndEntitiesStayBounded)
{
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"a\x07" "b\r\nc", "ab\nc"},
        {"&lt;W3LPL&gt; &amp; &#65;&#x42;", "<W3LPL> & AB"},
        {"&#0; &#x110000; & &; &#xD800;", "&#0; &#x110000; & &; &#xD800;"},
        {"&&&&lt;", "&&&<"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanTelnetText(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out)) << c.In;
    const QString ampersands(1 << 20, QLatin1Char('&'));
    EXPECT_EQ(CleanTelnetText(ampersands), ampersands);
}

TEST(TelnetText, SkimmerNoticesAndProbeReply)
{
    TSpot probe;
    probe.Freq = 455000100;
    EXPECT_EQ(SkimmerProbeReply(probe), QByteArray("SKIMMER/STATUS XX9XXX 455000.1 KAVRO\r\n"));
    probe.Freq = 455123460;
    EXPECT_EQ(SkimmerProbeReply(probe), QByteArray("SKIMMER/STATUS XX9XXX 455123.5 KAVRO\r\n"));
    const QString line = QStringLiteral("To ALL de SKIMMER <1234Z> : Clicked on \"DL1ABC\" at 14025.2");
    const struct {
        QString Line;
        TWindowUnderCursor Window;
        QString Notice;
    } cases[] = {
        {line, {"none", {}}, "1:DL1ABC:14025200"},
        {line, {"TVirtualStringTree", {}}, "1:DL1ABC:14025200"},
        {line, {"TPanel", {}}, "2:DL1ABC:14025200"},
        {line, {"TQuickPanel", {100, 200}}, "100:200:DL1ABC:14025200"},
        {"To ALL de SKIMMER : Clicked on \"DL1ABC\"", {"none", {}}, "DL1ABC"},
        {"To ALL de SKIMMER : Clicked on \"DL1ABC\" at 14O25", {"none", {}}, ""},
        {"To ALL de SKIMMER : Clicked on \"\" at 14025.2", {"none", {}}, ""},
        {"To ALL de SKIMMER : Clicked on \"DL1ABC at 14025.2", {"none", {}}, ""},
        {"To all de SKIMMER : Clicked on \"DL1ABC\" at 14025.2", {"none", {}}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkimmerNoticeText(c.Line, c.Window), c.Notice) << c.Line.toStdString();
}

// Login with the suffix, the script in order and once each, a spot split
// across packets stored once, the listing, WWV/WCY lines not stored, the
// probe answered and not stored, a skimmer notice; the own call's spots
// also in their file, the received text in the connection's text file.
TEST(TelnetCluster, LoginScriptLinesProbeAndSkimmer)
{
    TScriptedCluster cluster;
    cluster.Answers = {{"CALL-3", "Password: "}, {"secret", "Hello. Password: is not needed twice. Name: "}, {"Op", "Welcome\r\n"}};
    TTelnetRig rig;
    rig.Servers({{"127.0.0.1", cluster.Port(), true}});
    WriteScript(rig.Telnet.DataFolder, 1, {{"Password:", "secret"}, {"Name:", "Op"}, {"", "never"}});
    rig.Files.SetMyCall("DL1ABC");
    rig.Telnet.AutoLogin = true;
    rig.Telnet.ConnectCall = "CALL";
    rig.Telnet.LoginSuffix = "3";
    rig.Telnet.Skimmer = true;
    rig.Telnet.Connect();
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.ReceivedLines().size() >= 3; }));
    EXPECT_TRUE(cluster.Received().startsWith("CALL-3\r\n"));
    EXPECT_EQ(cluster.ReceivedLines(), (QList<QByteArray>{"CALL-3", "secret", "Op"}));
    EXPECT_EQ(rig.Telnet.TelnetState(), tsConnected);
    EXPECT_TRUE(rig.TextNow().contains(QStringLiteral("Connected: [127.0.0.1:%1]\n").arg(cluster.Port()).toLatin1()));
    EXPECT_FALSE(rig.TextNow().contains("secret"));  // answers are never logged

    cluster.Send(kSpot.left(30));
    ASSERT_TRUE(rig.WaitText(kSpot.left(30)));
    EXPECT_TRUE(rig.StoredSpots().empty());
    cluster.Send(kSpot.mid(30) + "\r\n" + kListing + "\r\nWWV de W0MU <18>:   SFI=70, A=4, K=1, No Storms -> No Storms\r\n"
                 "WCY de DK0WCY-1 <18> : K=2 expK=2 A=7 R=12 SFI=77 SA=qui GMF=qui Au=no\r\n");
    ASSERT_TRUE(rig.WaitSpots(2));
    cluster.Send(kProbe + "\r\nTo ALL de SKIMMER <1234Z> : Clicked on \"DL1ABC\" at 14025.2\r\n" + kSpot + "\r\n");
    ASSERT_TRUE(ProcessEventsUntil([&] { return rig.StoredSpots().size() >= 3 && !rig.Notices.isEmpty(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.Received().contains("SKIMMER/STATUS"); }));
    EXPECT_TRUE(cluster.Received().endsWith("SKIMMER/STATUS XX9XXX 455000.1 KAVRO\r\n"));
    const QStringList expected = {"DL1ABC W3LPL 14025000 src1 sk1", "DL1ABC W3LPL 14025000 src1 sk1", "DL1ABC W3LPL 14025000 src1 sk1"};
    EXPECT_EQ(SpotRecordRows(rig.StoredSpots()), expected);
    EXPECT_EQ(SpotRecordRows(rig.Stored(rig.Files.MyCallSpotsFile())), expected);
    EXPECT_EQ(rig.Notices, QStringList{"1:DL1ABC:14025200"});
    {
        // The text file holds what came, the probe included, as it came.
        QFile f(rig.Files.TelnetFile(1));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains(kSpot.left(30)));
        EXPECT_TRUE(text.contains(kProbe + "\r\n"));
        EXPECT_TRUE(text.contains("login: "));
    }
    rig.Telnet.Disconnect();
    EXPECT_EQ(rig.Telnet.TelnetState(), tsClosed);
    EXPECT_TRUE(rig.TextNow().contains("Disconnected from server [127.0.0.1]\n"));
}

// Any cluster user can send a skimmer-like line: a connection not marked
// Skimmer never reports it.
TEST(TelnetCluster, SkimmerNoticeOnlyOnSkimmerConnection)
{
    TScriptedCluster cluster;
    TTelnetRig rig(2);
    rig.Servers({{"127.0.0.1", cluster.Port(), true}});
    rig.Telnet.Connect();
    ASSERT_TRUE(ProcessEventsUntil([&] { return rig.Telnet.TelnetState() == tsConnected; }));
    cluster.Send("To ALL de SKIMMER <1234Z> : Clicked on \"DL1ABC\" at 14025.2\r\n" + kSpot + "\r\n");
    ASSERT_TRUE(rig.WaitSpots(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.Notices.isEmpty());
    EXPECT_EQ(SpotRecordRows(rig.StoredSpots()), QStringList{"DL1ABC W3LPL 14025000 src2 sk0"});
}

// Server 1 refuses: server 2 gets its turn at once, without the 1 s
// reconnect that would start the list again.
TEST(TelnetCluster, RefusedServerGoesOnToTheNext)
{
    TScriptedCluster cluster;
    TTelnetRig rig;
    const quint16 refusing = TScriptedCluster::RefusingPort();
    rig.Servers({{"127.0.0.1", refusing, true}, {"127.0.0.1", 1, false}, {"127.0.0.1", cluster.Port(), true}});
    rig.Telnet.Connect();
    ASSERT_TRUE(ProcessEventsUntil([&] { return rig.Telnet.TelnetState() == tsConnected; }));
    const QByteArray text = rig.TextNow();
    const qsizetype first = text.indexOf(QStringLiteral("Try connect to [127.0.0.1:%1]").arg(refusing).toLatin1());
    const qsizetype second = text.indexOf(QStringLiteral("Try connect to [127.0.0.1:%1]").arg(cluster.Port()).toLatin1());
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    EXPECT_TRUE(text.contains("Error code: 10061\n"));
    EXPECT_TRUE(text.contains("Error connect to 127.0.0.1\n"));
    EXPECT_FALSE(text.contains("Try connect to [127.0.0.1:1]"));  // not marked Use
    EXPECT_FALSE(text.contains("Try reconnect"));
    EXPECT_EQ(text.count("Try connect to"), 2);
    EXPECT_EQ(cluster.Connections(), 1);
}

// The list exhausted: the status lines, then a new attempt after the
// (injected) long interval, which finds the server added meanwhile.
TEST(TelnetCluster, ExhaustedListRetriesAfterTheLongInterval)
{
    TScriptedCluster cluster;
    TTelnetRig rig;
    rig.Servers({{"127.0.0.1", TScriptedCluster::RefusingPort(), true}});
    rig.Telnet.Connect();
    ASSERT_TRUE(rig.WaitText("Try reconnect telnet 1 after 60 sec!\n"));
    EXPECT_TRUE(rig.TextNow().contains("Can not find working server!\nTry reconnect telnet 1 after 60 sec!\n"));
    EXPECT_TRUE(rig.Telnet.ReconnectPending());
    EXPECT_EQ(rig.Telnet.ReconnectInterval(), 150);
    rig.Servers({{"127.0.0.1", cluster.Port(), true}});
    ASSERT_TRUE(ProcessEventsUntil([&] { return rig.Telnet.TelnetState() == tsConnected; }));
    EXPECT_FALSE(rig.Telnet.ReconnectPending());

    // Without a list, and with a list whose entries are all off.
    TTelnetRig none;
    none.Telnet.Connect();
    ASSERT_TRUE(none.WaitText("Telnet: Can not find Telnet servers list!\n"));
    TTelnetRig off;
    off.Servers({{"127.0.0.1", cluster.Port(), false}});
    off.Telnet.Connect();
    ASSERT_TRUE(off.WaitText("Try reconnect telnet 1 after 60 sec!\n"));
    EXPECT_FALSE(off.TextNow().contains("Try connect"));
}

// Disconnect while the server loop runs: it stops, and no retry follows.
TEST(TelnetCluster, DisconnectDuringAttemptsStopsWithoutRetry)
{
    TTelnetRig rig;
    std::vector<TTestServer> list;
    for (int i = 0; i < 50; ++i)
        list.push_back({"127.0.0.1", TScriptedCluster::RefusingPort(), true});
    rig.Servers(list);
    rig.Telnet.Connect();
    ASSERT_TRUE(rig.WaitText("Try connect to"));
    rig.Telnet.Disconnect();
    EXPECT_EQ(rig.Telnet.TelnetState(), tsClosed);
    EXPECT_FALSE(rig.Telnet.ReconnectPending());
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.TextNow().contains("Try reconnect"));
    EXPECT_FALSE(rig.Telnet.ReconnectPending());
    // Connect while an attempt runs is no "allready" case: it starts again.
    rig.Telnet.Connect();
    rig.Telnet.Connect();
    EXPECT_FALSE(rig.TextNow().contains("allready"));
    rig.Telnet.Disconnect();
}

// A live connection that drops reconnects after the short interval and
// logs in again.
TEST(TelnetCluster, DropThenReconnectAndLogin)
{
    TScriptedCluster cluster;
    TTelnetRig rig;
    rig.Servers({{"127.0.0.1", cluster.Port(), true}});
    rig.Telnet.AutoLogin = true;
    rig.Telnet.ConnectCall = "CALL";
    rig.Telnet.Connect();
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.ReceivedLines().size() == 1; }));
    rig.Telnet.Connect();
    EXPECT_TRUE(rig.TextNow().contains("Telnet1 allready try Connected!\n"));
    cluster.Drop();
    ASSERT_TRUE(rig.WaitText("Disconnected from server [127.0.0.1]\nTry reconnect telnet 1\n"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.ReceivedLines().size() == 2; }));
    EXPECT_EQ(cluster.Connections(), 2);
    EXPECT_EQ(cluster.ReceivedLines(), (QList<QByteArray>{"CALL", "CALL"}));
    EXPECT_EQ(rig.Telnet.TelnetState(), tsConnected);
}

// 64 MiB without a line end, then binary junk, then a valid spot: the spot
// is still stored, and the resident size stays far below the flood.
TEST(TelnetCluster, FloodAndJunkThenValidSpot)
{
    TScriptedCluster cluster;
    TTelnetRig rig;
    rig.Servers({{"127.0.0.1", cluster.Port(), true}});
    rig.Telnet.Connect();
    ASSERT_TRUE(ProcessEventsUntil([&] { return rig.Telnet.TelnetState() == tsConnected; }));
    const int64_t before = ResidentKiB();
    int64_t peak = before;
    bool sent = false;
    cluster.Flood(
        64ll << 20, [](qint64, qint64 size) { return QByteArray(int(size), '1'); }, [&] { sent = true; });
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            peak = std::max(peak, ResidentKiB());
            return sent;
        },
        60000));
    QByteArray junk(200000, '\0');
    QRandomGenerator gen(29);
    for (char& c : junk)
        c = char(gen.bounded(256));
    cluster.Send(junk + "&#0;&#x110000;&&\r\n" + kSpot + "\r\n");
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            peak = std::max(peak, ResidentKiB());
            return !rig.StoredSpots().empty();
        },
        60000));
    {
        QMutexLocker lock(&rig.Lock);
        EXPECT_GT(rig.TextBytes, (64ll << 20) + qint64(junk.size()));
    }
    // The flood's head and the junk parse as nothing: the spot alone is stored.
    EXPECT_EQ(SpotRecordRows(rig.StoredSpots()), QStringList{"DL1ABC W3LPL 14025000 src1 sk0"});
    // Nobody drained: the text file stopped at its cap.
    EXPECT_LE(QFileInfo(rig.Files.TelnetFile(1)).size(), rig.Files.CapBytes());
    EXPECT_LT(peak - before, 48 * 1024) << "resident KiB grew from " << before << " to " << peak;
}

// Silence for the receive time-out ends the connection, which then
// reconnects like a drop.
TEST(TelnetCluster, ReceiveTimeoutReconnects)
{
    TScriptedCluster cluster;
    TTelnetRig rig;
    rig.Telnet.Intervals.RecvTimeout = 100;
    rig.Servers({{"127.0.0.1", cluster.Port(), true}});
    rig.Telnet.Connect();
    ASSERT_TRUE(rig.WaitText("Timeout get gata from server [127.0.0.1]\n"));
    ASSERT_TRUE(rig.WaitText("Disconnected from server [127.0.0.1]\nTry reconnect telnet 1\n"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.Connections() >= 2; }));
}

// A script file that is no table is deleted quietly; one whose rows lack
// the script fields is deleted with a message. Either way the connection
// goes on without a script.
TEST(TelnetCluster, BrokenScriptFiles)
{
    TScriptedCluster cluster;
    {
        TTelnetRig rig(3);
        rig.Servers({{"127.0.0.1", cluster.Port(), true}});
        const QString script = rig.Telnet.DataFolder + "DATA/TelnetScripts3.zr";
        ASSERT_TRUE(WriteTestFile(script, "not a table"));
        ClearRecordedMessages();
        rig.Telnet.Connect();
        EXPECT_FALSE(QFile::exists(script));
        EXPECT_TRUE(RecordedMessages().empty());
        ASSERT_TRUE(ProcessEventsUntil([&] { return rig.Telnet.TelnetState() == tsConnected; }));
    }
    {
        TTelnetRig rig(3);
        rig.Servers({{"127.0.0.1", cluster.Port(), true}});
        const QString script = rig.Telnet.DataFolder + "DATA/TelnetScripts3.zr";
        WriteServerList(rig.Telnet.DataFolder, 3, {{"127.0.0.1", cluster.Port(), true}});
        ASSERT_TRUE(QFile::copy(rig.Telnet.DataFolder + "DATA/TelnetServers3.zr", script));  // a table, other fields
        ClearRecordedMessages();
        rig.Telnet.Connect();
        EXPECT_FALSE(QFile::exists(script));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Error read script for Telnet3"));
        EXPECT_EQ(RecordedMessages()[0].Caption, "Spot server error!");
        ASSERT_TRUE(ProcessEventsUntil([&] { return rig.Telnet.TelnetState() == tsConnected; }));
    }
}

// A connection the main thread never confirms (hand-offs held back by the
// program state) times out in the server loop and the next server is tried.
TEST(TelnetCluster, UnconfirmedConnectionTimesOut)
{
    TScriptedCluster cluster;
    TTelnetRig rig;
    rig.Telnet.Intervals.ConnectTimeout = 200;
    rig.Servers({{"127.0.0.1", cluster.Port(), true}, {"127.0.0.1", cluster.Port(), true}});
    SetProgramState(psBusy);
    rig.Telnet.Connect();
    const bool ended = rig.WaitText("Can not find working server!\n");
    SetProgramState(psWorking);
    ASSERT_TRUE(ended);
    const QByteArray timeout = QStringLiteral("Timeout connect to :127.0.0.1:%1\n").arg(cluster.Port()).toLatin1();
    EXPECT_EQ(rig.TextNow().count(timeout), 2);
    EXPECT_EQ(rig.Telnet.TelnetState(), tsClosed);
}
