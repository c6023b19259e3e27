/*
 * Tests the collection of spots from web pages at three depths. Plain calls check how a page is
 * cut into lines, how lines become spots by column and which addresses and setup names are
 * accepted. A fixture then drives a collector inside a started spot server: commands go in through
 * HandleCommand, a local web server supplies the page, and results are read from status lines,
 * request counts and the spot record file. The last test runs the real program and repeats the
 * fetch over the IPC channel. Setup files must be written before the server reloads its general
 * setup, and CONNECT_WWW comes after that.
 */
#include "SpotTestSupport.h"
#include "spotserver/SpotServer.h"
#include "spotserver/WebCluster.h"
#include "spotserver/tests/support/NorwickTestData.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/station/FndCall.h"
#include "Utils/tests/support/TestHTTPServer.h"
#include "Utils/tests/support/TestSupport.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <memory>

namespace {

QByteArray WebClusterPage() { return TTestHTTPServer::ReadFixture(QStringLiteral(KAVRO_TEST_DATA "/WebClusterPage.html")); }

// A spot line whose columns end at 59 (hour 56-57, minute 58-59), padded
// with blanks to `length`.
QString ShortColumnsLine(int length) { return QString("W3LPL 7025.0   K1ABC      CQ").leftJustified(55) + "1234Z" + QString(length - 60, ' '); }

// Columns count from 1 and include both ends. In the line built above, "W3LPL" fills 1 to 5,
// "7025.0" starts at 7, "K1ABC" at 16 and "CQ" at 27, while "1234Z" follows 55 padded characters
// and so puts the hour at 56. Changing the text or padding there means changing these numbers too.
TWWWClusterColumns ShortColumns()
{
    TWWWClusterColumns c;
    c.SpotterBegin = 1, c.SpotterEnd = 5, c.FreqBegin = 7, c.FreqEnd = 14, c.DXCallBegin = 16, c.DXCallEnd = 25;
    c.InfoBegin = 27, c.InfoEnd = 50, c.HourBegin = 56, c.MinBegin = 58;
    return c;
}

// Writes the address alone, with no markers or columns. The ASSERT inside a void helper leaves
// just the helper on failure; the calling test runs on.
void WriteClusterFile(const QString& dataFolder, const QString& name, const QString& address)
{
    ASSERT_TRUE(WriteTestFile(WWWClusterFolder(dataFolder) + name + ".ini", "Address=" + address.toLatin1() + "\r\n"));
}

// A running server takes up a changed cluster name through ReloadGeneralSetupFile, so the tests
// that rewrite this file call it straight afterwards.
void WriteMainIni(const QString& dataFolder, const QString& clusterName)
{
    ASSERT_TRUE(WriteTestFile(dataFolder + "INI/kavro.ini", "[MainSetup]\r\nDataBaseName=log.kvr2\r\n[WWWClusterSetup]\r\nClusterName=" +
                                                                clusterName.toLatin1() + "\r\n"));
}

// A started spot server (no channel) on a Norwick data folder, its collector
// with short intervals, and a web server.
class WebClusterCollector : public ::testing::Test {
protected:
    // The data folder and the main ini are complete before the server starts on them, and the web
    // server listens first so that its port is known when a test asks for a URL.
    void SetUp() override
    {
        Folder = Dir.path() + "/";
        MakeNorwickDataFolder(Folder);
        AddSystemCountryFile(Folder);
        WriteMainIni(Folder, "DXW");
        ASSERT_TRUE(Http.Listen());
        Server = std::make_unique<TSpotServer>(Dir.path() + "/bin/Norwick", Dir.path());
        Server->Start(false);
        Server->ReloadGeneralSetupFile();
    }
    // The server must let go of its collector pointer before the collector is destroyed, and the
    // collector, built on a reference to the server, goes before the server. Server is still null
    // if an ASSERT ended SetUp early.
    void TearDown() override
    {
        if (Server)
            Server->SetWebCluster(nullptr);
        Collector.reset();
        Server.reset();
    }
    // May be called again within a test. The assignment destroys the earlier collector, so
    // SetWebCluster has to follow at once to replace the pointer the server was given before.
    void MakeCollector(TWebClusterIntervals intervals)
    {
        Collector = std::make_unique<TWebClusterCollector>(*Server, intervals);
        Collector->OnStatusLine = [this](const QString& line) { Lines << line; };
        Server->SetWebCluster(Collector.get());
    }
    // A "minute" lasts 50 ms here, so a set interval of 2 minutes becomes a timer of 2 * 50 = 100
    // ms.
    static TWebClusterIntervals Quick()
    {
        TWebClusterIntervals i;
        i.FirstPollMs = 10;
        i.PollMs = 5;
        i.MinuteMs = 50;
        return i;
    }
    // Reading deletes the file, so a second call returns just what was stored since the first; a
    // missing file gives an empty list. Keep the result in a variable if it is checked more than
    // once.
    std::vector<TSpot> StoredSpots() { return ReadSpotRecordFile(Folder + "Temp/SpotsDataList.zr", true); }

    // Declared first and therefore destroyed last, so the folder outlives the server and the
    // collector that work in it.
    QTemporaryDir Dir;
    QString Folder;
    TTestHTTPServer Http;
    std::unique_ptr<TSpotServer> Server;
    std::unique_ptr<TWebClusterCollector> Collector;
    QStringList Lines;
};

}  // namespace

TEST(WebClusterPage, CutsBetweenTheFirstMarkers)
{
    struct TCase {
        const char* Page;
        // The expected return value. It tells whether the start marker was found, not whether
        // there are lines: a page with the start but no end marker gives true and an empty list.
        bool Found;
        QStringList Lines;
    } cases[] = {
        {"head<pre><br>L1\r\nL2\nL3</pre>tail", true, {"L1", "L2", "L3"}},
        // The first ParseEnd of the page counts, even before ParseBegin.
        {"<pre>x</pre><pre><br>L1</pre>", true, {}},
        {"L1</pre>", false, {}},
        {"<pre><br>L1 without an end", true, {}},
        {"<pre><br><b>L1</b> &amp; &lt;x&gt;</pre>", true, {"L1 & <x>"}},
        // A tag left open removes the rest of the body.
        {"<pre><br>L1\r\nL2<a href\r\nL3</pre>", true, {"L1", "L2"}},
    };
    for (const TCase& c : cases) {
        // The stale entry shows that the list is replaced rather than appended to, also when the
        // function returns false.
        QStringList lines{"old"};
        EXPECT_EQ(CutWWWClusterPage(c.Page, "<pre><br>", "</pre>", lines), c.Found) << c.Page;
        EXPECT_EQ(lines, c.Lines) << c.Page;
    }
}

TEST(WebClusterPage, LinesLongerThanSixtyAndAddresses)
{
    LoadSpotTestTablesOnce();
    // Must stand before TSpotClock::Read, which is to see the test's fixed time instead of the
    // real one.
    TSpotTestClock testClock;
    const TSpotClock clock = TSpotClock::Read();
    TSpotModes modes;
    const QString l60 = ShortColumnsLine(60), l61 = ShortColumnsLine(61);
    ASSERT_EQ(l60.size(), 60);
    ASSERT_EQ(l61.size(), 61);
    EXPECT_TRUE(ParseWWWClusterLines({l60}, ShortColumns(), modes, clock).empty());
    // The third line is 57 + 4 = 61 characters long, so it passes the length check and fails on
    // its minutes, "xx" in columns 58 and 59. One spot out of three lines shows that a bad line is
    // skipped without ending the parse.
    const std::vector<TSpot> spots = ParseWWWClusterLines({l61, "junk", l61.left(57) + "xx  "}, ShortColumns(), modes, clock);
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(SpotRecordRows(spots), QStringList{"K1ABC W3LPL 7025000 src4 sk0"});

    for (const char* good : {"http://127.0.0.1:8080/spots", "https://example.org/dx?x=1", " HTTP://host/ "})
        EXPECT_TRUE(IsWebClusterAddress(good)) << good;
    for (const char* bad : {"", "file:///etc/passwd", "ftp://host/x", "javascript:alert(1)", "http://", "/local/path"})
        EXPECT_FALSE(IsWebClusterAddress(bad)) << bad;

    const TWWWClusterSetup d = DefaultWWWClusterSetup();
    EXPECT_EQ(d.Address, "");
    EXPECT_EQ(d.ParseBegin, "<pre><br>");
    EXPECT_EQ(d.Columns.InfoEnd, 70);
    EXPECT_EQ(d.Columns.MinBegin, 74);
    EXPECT_EQ(WWWClusterSetupPath("/d/", "DXW"), "/d/DATA/WWWClusterSetup/DXW.ini");
    // An empty path means the name was refused. "a/../../x" begins inside the cluster folder but
    // resolves to /d/DATA/x, one level above it.
    for (const char* outside : {"../x", "/etc/passwd", "a/../../x", ""})
        EXPECT_TRUE(WWWClusterSetupPath("/d/", outside).isEmpty()) << outside;
}

TEST_F(WebClusterCollector, PageStoredOnceWithUseOffAndAgainWithUseOn)
{
    Http.Route("/spots", TTestHTTPServer::TAnswer{"200 OK", WebClusterPage(), "text/html"});
    WriteClusterFile(Folder, "DXW", Http.Url("/spots"));
    MakeCollector(Quick());
    // The three values are Use, LoadOnce and the interval in minutes, with -1 for on. With Use
    // off, CONNECT_WWW still fetches the page once and leaves the timer stopped.
    Server->HandleCommand("SETUP_WWWCLUSTER=0\r\n0\r\n1");
    Server->HandleCommand("CONNECT_WWW");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Lines.contains("WWWSpotCount:End get spots [DXW]"); })) << Lines.join("|").toStdString();
    EXPECT_EQ(Lines, (QStringList{"WWWSpotCount:Begin get spots [DXW]", "WWWSpotCount:Parse spot 1 [DXW]",
                                  "WWWSpotCount:Parse spot 2 [DXW]", "WWWSpotCount:End get spots [DXW]"}));
    const std::vector<TSpot> stored = StoredSpots();
    EXPECT_EQ(SpotRecordRows(stored), (QStringList{"K1ABC W3LPL 7025000 src4 sk0", "JA1ABC DL1XX 3525500 src4 sk0"}));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].GetInfo(), "CQ TEST & UP 1");
    EXPECT_EQ(stored[0].GetBandADIF(), "40M");
    EXPECT_FALSE(Collector->TimerActive());
    EXPECT_EQ(Http.CountRequests("/spots"), 1);

    // Use on, LoadOnce off: the timer re-arms for the interval, and fetches again.
    Lines.clear();
    Server->HandleCommand("SETUP_WWWCLUSTER=-1\r\n0\r\n2");
    Server->HandleCommand("CONNECT_WWW");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Lines.contains("WWWSpotCount:End get spots [DXW]"); }));
    EXPECT_TRUE(Collector->TimerActive());
    EXPECT_EQ(Collector->TimerInterval(), 100);
    // Request 1 came from the first half of the test and request 2 from the second CONNECT_WWW, so
    // the third can come from the timer alone.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Http.CountRequests("/spots") == 3; }));
    // LoadOnce stops it after the next page.
    Server->HandleCommand("SETUP_WWWCLUSTER=-1\r\n-1\r\n2");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Collector->TimerActive(); }));
    EXPECT_FALSE(Collector->Fetching());
    // Counted since Lines was cleared, so this covers the fetch by command and at least one by
    // timer.
    EXPECT_GE(Lines.count("WWWSpotCount:End get spots [DXW]"), 2);
}

TEST_F(WebClusterCollector, SilenceGivesUpAndDisconnectBreaksTheFetch)
{
    TTestHTTPServer::TAnswer silent;
    silent.Silent = true;
    Http.Route("/spots", silent);
    WriteClusterFile(Folder, "DXW", Http.Url("/spots"));
    MakeCollector(Quick());
    Server->HandleCommand("CONNECT_WWW");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Lines.isEmpty(); }));
    EXPECT_EQ(Lines, QStringList{"WWWSpotCount:Nothing received! [DXW]"});
    EXPECT_FALSE(Collector->Fetching());  // the silent fetch was broken off
    EXPECT_EQ(Collector->PollCounter(), 0);

    // DISCONNECT_WWW while a fetch hangs: back at once; the next CONNECT_WWW
    // fetches again without a word about the stopped one.
    TWebClusterIntervals slow = Quick();
    // Slower polling keeps the collector from giving up by itself, so the fetch is still hanging
    // when DISCONNECT_WWW arrives.
    slow.PollMs = 200;
    MakeCollector(slow);
    Lines.clear();
    Server->HandleCommand("CONNECT_WWW");
    // Waits until the request has reached the web server; otherwise the disconnect might hit a
    // fetch that had not really begun.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Http.CountRequests("/spots") == 2; }));
    ASSERT_TRUE(Collector->Fetching());
    QElapsedTimer t;
    t.start();
    Server->HandleCommand("DISCONNECT_WWW");
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_FALSE(Collector->Fetching());
    EXPECT_FALSE(Collector->TimerActive());
    Server->HandleCommand("CONNECT_WWW");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Http.CountRequests("/spots") == 3; }));
    // Neither the broken fetch nor the new one, which is still waiting, may have reported "Nothing
    // received!".
    EXPECT_TRUE(Lines.isEmpty()) << Lines.join("|").toStdString();
}

TEST_F(WebClusterCollector, OversizedPagesOutsideNamesAndOtherSchemesStoreNothing)
{
    QByteArray big = WebClusterPage();
    // The blanks go in before the end marker, so the page keeps its markers and spots and is
    // refused for its size: over 5000 bytes against a limit of 1000.
    big.insert(big.indexOf("</pre>"), QByteArray(5000, ' '));
    Http.Route("/spots", TTestHTTPServer::TAnswer{"200 OK", big, "text/html"});
    WriteClusterFile(Folder, "DXW", Http.Url("/spots"));
    TWebClusterIntervals capped = Quick();
    capped.MaxDownload = 1000;
    MakeCollector(capped);
    Server->HandleCommand("CONNECT_WWW");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Lines.isEmpty(); }));
    EXPECT_EQ(Lines, QStringList{"WWWSpotCount:Nothing received! [DXW]"});
    EXPECT_TRUE(StoredSpots().empty());

    // A name that climbs out of the cluster folder reads no file there.
    ASSERT_TRUE(WriteTestFile(Folder + "DATA/x.ini", "Address=" + Http.Url("/spots").toLatin1() + "\r\n"));
    WriteMainIni(Folder, "../x");
    Server->ReloadGeneralSetupFile();
    Lines.clear();
    Server->HandleCommand("CONNECT_WWW");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Lines.isEmpty(); }));
    EXPECT_EQ(Lines, QStringList{"WWWSpotCount:Nothing received! [../x]"});
    // Only http and https are fetched.
    WriteClusterFile(Folder, "Local", "file://" + Folder + "DATA/x.ini");
    WriteMainIni(Folder, "Local");
    Server->ReloadGeneralSetupFile();
    Lines.clear();
    Server->HandleCommand("CONNECT_WWW");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Lines.isEmpty(); }));
    EXPECT_EQ(Lines, QStringList{"WWWSpotCount:Nothing received! [Local]"});
    // The default name ships no file: nothing to fetch.
    WriteMainIni(Folder, DefaultWWWClusterName());
    Server->ReloadGeneralSetupFile();
    Lines.clear();
    Server->HandleCommand("CONNECT_WWW");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Lines.isEmpty(); }));
    EXPECT_EQ(Lines, QStringList{"WWWSpotCount:Nothing received! [" + DefaultWWWClusterName() + "]"});
    // The decisive check for the later names. The capped collector would report "Nothing
    // received!" for a fetched page as well, so the status line alone can't show that no request
    // was made; the one counted is the oversized page.
    EXPECT_EQ(Http.CountRequests("/spots"), 1);
    EXPECT_TRUE(StoredSpots().empty());
}

// The real program: the page's replies and records as Kavro3 sees them.
TEST(NorwickProgram, WebClusterPageThroughTheChannel)
{
    // canonicalFilePath returns an empty string if the program does not exist, which ends the test
    // here. The channel and mutex names below are both derived from this path.
    const QString program = QFileInfo(QStringLiteral(KAVRO_PROGRAM_DIR "/Norwick")).canonicalFilePath();
    ASSERT_FALSE(program.isEmpty());
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    MakeNorwickDataFolder(folder);
    TTestHTTPServer http;
    ASSERT_TRUE(http.Listen());
    http.Route("/spots", TTestHTTPServer::TAnswer{"200 OK", WebClusterPage(), "text/html"});
    WriteClusterFile(folder, "DXW", http.Url("/spots"));
    WriteMainIni(folder, "DXW");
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
    // A remote handle other than 0 shows that the program has connected to the channel; the
    // commands are written after that.
    ASSERT_TRUE(ProcessEventsUntil([&] { return server->RemoteHandle() != 0; }, 10000));
    server->WriteString("RELOAD_GENERAL_SETUP_FILE");
    server->WriteString("SETUP_WWWCLUSTER=0\r\n0\r\n5");
    server->WriteString("CONNECT_WWW");
    ASSERT_TRUE(ProcessEventsUntil([&] { return received.contains("WWWSpotCount:End get spots [DXW]"); }, 10000))
        << received.join("|").toStdString() << norwick.readAllStandardError().toStdString();
    EXPECT_EQ(received, (QStringList{"WWWSpotCount:Begin get spots [DXW]", "WWWSpotCount:Parse spot 1 [DXW]",
                                     "WWWSpotCount:Parse spot 2 [DXW]", "WWWSpotCount:End get spots [DXW]"}));
    // Another process writes this file, so it is drained with the shared spot mutex.
    const std::vector<TSpot> stored = DrainSpotRecordFile(*spotMutex, folder + "Temp/SpotsDataList.zr");
    EXPECT_EQ(SpotRecordRows(stored), (QStringList{"K1ABC W3LPL 7025000 src4 sk0", "JA1ABC DL1XX 3525500 src4 sk0"}));
    // Use off: one fetch. A round trip through the program shows it is idle.
    received.clear();
    // Malformed on purpose: the complaint on standard error is the sign that the program has got
    // as far as this command.
    server->WriteString("TELNETCMD=1\r\nx");
    ASSERT_TRUE(ProcessEventsUntil([&] { return norwick.readAllStandardError().contains("Wrong TELNETCMD"); }, 10000));
    EXPECT_EQ(http.CountRequests("/spots"), 1);
    EXPECT_TRUE(received.isEmpty());
    server->CloseRemoteApp();
    // The exit code is meaningful once the process has ended, so the wait comes before the check.
    ASSERT_TRUE(ProcessEventsUntil([&] { return norwick.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(norwick.exitCode(), 0);
}
