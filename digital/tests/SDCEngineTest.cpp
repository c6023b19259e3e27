// The SDC engine against a loopback QTcpServer playing SDC on a free port.
#include "digital/engines/SDCEngine.h"
#include "DigitalTestHost.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The delay of 150 ms comes back in the SET_TXDELAY:150 record when a transmission starts.
struct TSDCTestHost : TDigitalTestHost {
    int TxDelayMs() const override { return 150; }
};

// SDC's end: takes one connection at a time and keeps what it read.
class TSDCServer {
public:
    // Port 0 takes any free port. A test that restarts the server passes the old number, since the
    // engine goes on trying that one.
    bool Listen(uint16_t port = 0)
    {
        if (!FServer.listen(QHostAddress::LocalHost, port))
            return false;
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                // The newest connection becomes the peer that Send writes to.
                FPeer = s;
                ++Connections;
                // The socket is the context object, so the handler goes away with it. Read gathers
                // the bytes of successive connections in one buffer.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Read += s->readAll(); });
            }
        });
        return true;
    }
    uint16_t Port() const { return FServer.serverPort(); }
    // n is the total since the server object was made: Close does not reset it, so a reconnect is
    // awaited with 2.
    bool WaitConnections(int n)
    {
        return ProcessEventsUntil([&] { return Connections >= n; });
    }
    void Send(const QByteArray& bytes)
    {
        ASSERT_TRUE(FPeer);
        FPeer->write(bytes);
        // Pushes the bytes out at once, without waiting for the event loop.
        FPeer->flush();
    }
    // Waits until `text` has been read and takes it away.
    bool Expect(const QByteArray& text)
    {
        // Compares from the start of Read, so stray or misordered bytes before the text make it
        // fail. What follows the text stays for the next Expect.
        const bool ok = ProcessEventsUntil([&] { return Read.startsWith(text); });
        if (ok)
            Read.remove(0, text.size());
        return ok;
    }
    void Close()
    {
        // abort drops the connection without waiting for unsent data, and close then stops
        // listening. To the engine this looks like SDC going away.
        if (FPeer)
            FPeer->abort();
        FServer.close();
    }
    int Connections = 0;
    QByteArray Read;

private:
    QTcpServer FServer;
    // Turns null when the socket is deleted, which Send and Close check before using it.
    QPointer<QTcpSocket> FPeer;
};

// Runs the engine against the server above. Engine is declared last because it is built with Host,
// and so it is also destroyed first, while host and server still exist.
class SDCEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Listen());
        UsePort(Server.Port());
    }
    // The engine learns its port from the view file, so this has to come before Start. The file is
    // in a temporary directory that goes with the test.
    void UsePort(uint16_t port)
    {
        Host.ViewFile = Dir.filePath("view.ini");
        TZrIniFile ini(Host.ViewFile);
        ini.WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("SDCPort"), port);
        ini.SaveAnyWay();
    }
    void StartConnected()
    {
        QString why;
        ASSERT_TRUE(Engine.Start(why));
        ASSERT_TRUE(Server.WaitConnections(1));
        // The server can see the connection before the engine has heard of it, so both ends are
        // awaited.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Engine.Connected(); }));
    }
    QTemporaryDir Dir;
    TSDCServer Server;
    TSDCTestHost Host;
    TSDCEngine Engine{Host};
};
}  // namespace

TEST(DigitalEngineFactory, MakesMMTTYAndSDC)
{
    TSDCTestHost host;
    for (TEngineType type : {etMMTTY, etSDC}) {
        const auto engine = MakeDigitalEngine(type, host);
        ASSERT_TRUE(engine) << type;
        EXPECT_EQ(engine->Type(), type);
        EXPECT_FALSE(engine->ShowsSpectrum());
        // The comparison gives true for MMTTY and false for SDC.
        EXPECT_EQ(engine->UsesMixers(), type != etSDC);  // SDC: no mixers, no level bars
        EXPECT_EQ(engine->Carrier(), 0);
    }
}

TEST(SDCRecords, ReadAcrossBlocksAndWritten)
{
    const auto rec = [](const char* key, const char* arg) { return TSDCRecord{key, QString::fromLatin1(arg)}; };
    struct Case {
        QList<QByteArray> blocks;
        QList<TSDCRecord> records;
    } cases[] = {
        {{"RX_CHAR:72;RX_CH", "AR:73;RX_CHAR:13;"}, {rec("RX_CHAR", "72"), rec("RX_CHAR", "73"), rec("RX_CHAR", "13")}},
        {{"tx_empty;", "Tx_Empty", ";"}, {rec("TX_EMPTY", ""), rec("TX_EMPTY", "")}},
        // A line end ends a record too; empty ones are none.
        {{"AFC:1\r\n;;NET:0;\n"}, {rec("AFC", "1"), rec("NET", "0")}},
        // Only the first argument counts; it is taken as sent.
        {{"DIGI_MODE:bpsk31,x;OFFSET:;"}, {rec("DIGI_MODE", "bpsk31"), rec("OFFSET", "")}},
        {{"RX_CH", "AR", ":6", "5;"}, {rec("RX_CHAR", "65")}},
    };
    for (const Case& c : cases) {
        TSDCRecordReader reader;
        QList<TSDCRecord> got;
        // One reader serves all blocks of a case, as the unfinished rest lives in it; a fresh one
        // per case keeps the cases apart.
        for (const QByteArray& b : c.blocks)
            got += reader.Feed(b);
        EXPECT_EQ(got, c.records) << c.blocks.join('|').toStdString();
    }
    // A rest that never ends is dropped, not kept growing.
    TSDCRecordReader reader;
    // One byte over the limit with no record end. The next record must then read as RX_CHAR, with
    // none of the x characters in front of its key.
    EXPECT_TRUE(reader.Feed(QByteArray(TSDCRecordReader::MaxRecord + 1, 'x')).isEmpty());
    EXPECT_EQ(reader.Feed("RX_CHAR:66;"), QList<TSDCRecord>{rec("RX_CHAR", "66")});

    EXPECT_EQ(SDCRecordBytes("TERMINAL", "1"), "TERMINAL:1;");
    // An empty argument leaves out the colon too.
    EXPECT_EQ(SDCRecordBytes("TX_STOP", ""), "TX_STOP;");
}

TEST_F(SDCEngine, RecordsSplitAcrossReadsAreJoined)
{
    EXPECT_FALSE(Engine.UsesMixers());
    StartConnected();
    Server.Send("RX_CHAR:72;RX_CH");
    // Waiting for H makes sure the first part was handled by itself. Sent back to back, the two
    // parts could arrive in one read and nothing would need joining.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Host.ReceivedStr().GetStr() == "H"; }));
    Server.Send("AR:73;RX_CHAR:13;");
    // The arguments are character codes: 72 is H, 73 is I, and 13 comes out as a line feed.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Host.ReceivedStr().GetStr() == "H" "I\n"; }));
    // Echoed characters, DX_TX and line ends between records.
    Host.ReceivedStr().Clear();
    // 79 is O and 75 is K, the latter under a key in small letters. The two DX_TX records together
    // give one line feed, and RX_SN and UNKNOWN leave no text.
    Server.Send("TX_CHAR:79;\r\nDX_TX:1;DX_TX:0;tx_char:75;RX_SN:12;UNKNOWN:1;");
    EXPECT_TRUE(ProcessEventsUntil([&] { return Host.ReceivedStr().GetStr() == "O\nK"; }))
        << Host.ReceivedStr().GetStr().toStdString();
}

TEST_F(SDCEngine, TransmitFeedsOneCharacterPerRequest)
{
    StartConnected();
    Host.TxText = QStringLiteral("OK");
    Engine.TX();
    EXPECT_TRUE(Server.Expect("SET_TXDELAY:150;TERMINAL:1;"));
    // Keys are compared without regard to case.
    Server.Send("tx_empty;");
    EXPECT_TRUE(Server.Expect("DIGI_MSG:O;"));
    Server.Send("TX_EMPTY;");
    EXPECT_TRUE(Server.Expect("DIGI_MSG:K;"));
    Server.Send("Tx_Empty;");
    EXPECT_TRUE(Server.Expect("TERMINAL:0;"));
    // RX and RX_Now send different records, TX_STATUS:0 and TX_STOP.
    Engine.RX();
    EXPECT_TRUE(Server.Expect("TX_STATUS:0;"));
    Engine.RX_Now();
    EXPECT_TRUE(Server.Expect("TX_STOP;"));
    EXPECT_EQ(Host.TxOnLog, QStringList{"off"});
    EXPECT_TRUE(Host.AddedTx.isEmpty());
}

TEST_F(SDCEngine, StateRecordsReachTheWindowAndTheRadio)
{
    StartConnected();
    struct Case {
        const char* record;
        int panel;
        const char* text;
    } panels[] = {{"AFC:1;", 7, "*AFC"}, {"AFC:0;", 7, "AFC"},  {"NET:1;", 8, "*NET"},
                  {"NET:x;", 8, "NET"},  {"TX_STATUS:1;", 6, "TX"}, {"TX_STATUS:0;", 6, "RX"}};
    for (const Case& c : panels) {
        // Two cases share each panel. Without removing the old text the wait would end at once on
        // the result of the case before.
        Host.Status.remove(c.panel);
        Server.Send(c.record);
        EXPECT_TRUE(ProcessEventsUntil([&] { return Host.Status.contains(c.panel); })) << c.record;
        EXPECT_EQ(Host.Status.value(c.panel), QString::fromLatin1(c.text)) << c.record;
    }
    // The handover after receiving starts must happen once, although six records were sent.
    EXPECT_EQ(Host.AfterRXCount, 1);  // only TX_STATUS:0
    EXPECT_EQ(Host.ReceivedStr().GetStr(), "\n\n");

    struct ModeCase {
        // The argument becomes the sub-mode unchanged, and the mode is derived from it: "RTTY 45"
        // gives RTTY, BPSK31 gives PSK.
        const char *record, *mode, *sub;
    } modes[] = {{"DIGI_MODE:RTTY 45;", "RTTY", "RTTY 45"}, {"DIGI_MODE:BPSK31;", "PSK", "BPSK31"}};
    // The host's count keeps growing, so the expected number grows with each case.
    int handOvers = 0;
    for (const ModeCase& c : modes) {
        Server.Send(c.record);
        ++handOvers;
        EXPECT_TRUE(ProcessEventsUntil([&] { return Host.ModeHandOvers == handOvers; })) << c.record;
        QString mode, sub;
        Engine.ModeSubMode(mode, sub);
        EXPECT_EQ(mode, QString::fromLatin1(c.mode));
        EXPECT_EQ(sub, QString::fromLatin1(c.sub));
    }

    // OFFSET sets the radio's carrier at once; not a number stores 0.
    Server.Send("OFFSET:1500;");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Host.CarrierLog.size() == 1; }));
    EXPECT_EQ(Host.CarrierLog, QList<int>{1500});
    EXPECT_EQ(Engine.Carrier(), 1500);
    // A number followed by a letter is not read as 12 but counts as no number. The 0 goes to the
    // radio as well as to Carrier.
    Server.Send("OFFSET:12x;");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Host.CarrierLog.size() == 2; }));
    EXPECT_EQ(Host.CarrierLog.last(), 0);
    EXPECT_EQ(Engine.Carrier(), 0);

    // A restart forgets mode and offset.
    QString why;
    ASSERT_TRUE(Engine.Start(why));
    QString mode, sub;
    Engine.ModeSubMode(mode, sub);
    EXPECT_TRUE(mode.isEmpty() && sub.isEmpty());
    EXPECT_EQ(Engine.Carrier(), 0);
}

TEST_F(SDCEngine, RetriesUntilSDCServesAndReconnectsToARestartedServer)
{
    // Read before Close, because a server that no longer listens reports port 0.
    const uint16_t port = Server.Port();
    Server.Close();
    QString why;
    ASSERT_TRUE(Engine.Start(why));
    EXPECT_EQ(Host.Status.value(1), "SDC: not connected");
    // Nothing to send to while not connected.
    Engine.TX();

    ASSERT_TRUE(Server.Listen(port));
    // No server was there at the start, so this first connection comes from a retry of the engine.
    ASSERT_TRUE(Server.WaitConnections(1));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Host.Status.value(1).isEmpty(); }));
    // A whole record and the start of another. Once the mode has arrived, the connection is cut
    // with RX_CH left unfinished.
    Server.Send("DIGI_MODE:RTTY;RX_CH");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Host.ModeHandOvers == 1; }));

    // SDC goes away and comes back: the engine says so and connects again.
    Server.Close();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Host.Status.value(1) == "SDC: not connected"; }));
    ASSERT_TRUE(Server.Listen(port));
    ASSERT_TRUE(Server.WaitConnections(2));
    // The mode survives a lost connection and is shown again, unlike after a new Start, which
    // clears it.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Host.Status.value(1) == "RTTY"; }));
    // The record cut off by the lost connection is not joined with the new one's.
    Server.Send("AR:66;RX_CHAR:65;");
    EXPECT_TRUE(ProcessEventsUntil([&] { return Host.ReceivedStr().GetStr() == "A"; }))
        << Host.ReceivedStr().GetStr().toStdString();
    Engine.Stop();
    EXPECT_FALSE(Engine.Connected());
}
