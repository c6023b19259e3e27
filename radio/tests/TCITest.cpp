/*
 * Exercises a radio's TCI back end at two levels: parsing, command text and pacing are called
 * directly, while the complete driver talks over real loopback connections. Two fakes play the
 * server: one speaks proper WebSocket and logs messages, times and close codes, the other writes
 * its handshake and frames by hand so that it can break the protocol. The fakes live on the test's
 * event loop, so a test has to run events until a condition holds before it checks results.
 * Settings that name the fake's port are prepared before the back end is created.
 */
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/net/WebSocketClient.h"
#include "Utils/tests/SocketTestSupport.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/TCI.h"
#include "radio/TrxData.h"
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <atomic>
#include <memory>
#include "radio/cw/CWForm.h"
#include "Utils/station/MyData.h"
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// A TCI server on 127.0.0.1 (port 0): it records what each client sends,
// with the time it arrived, and how the client closed.
struct TTciScriptedServer {
    TTciScriptedServer() : Server(QStringLiteral("tci"), QWebSocketServer::NonSecureMode)
    {
        // Started before listening, so that the times taken in the handlers below are valid from
        // the first connection on.
        Clock.start();
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(Server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&Server, &QWebSocketServer::newConnection, [this] {
            // One signal may stand for several waiting clients, so the queue is emptied.
            while (QWebSocket* s = Server.nextPendingConnection()) {
                ++Connections;
                ConnectedAt = Clock.elapsed();
                Socket = s;
                QObject::connect(s, &QWebSocket::textMessageReceived, [this](const QString& text) {
                    Received << text;
                    ReceivedAt.push_back(Clock.elapsed());
                });
                QObject::connect(s, &QWebSocket::disconnected, [this, s] {
                    CloseCodes.push_back(int(s->closeCode()));
                    // After a quick reconnect Socket may already be the new client; the late end
                    // of the old one must not clear it.
                    if (Socket == s)
                        Socket = nullptr;
                    // The socket is still emitting this signal, so it cannot be deleted directly
                    // here.
                    s->deleteLater();
                });
            }
        });
    }
    ~TTciScriptedServer() { Server.close(); }
    uint16_t Port() const { return Server.serverPort(); }
    // Sends to the newest client. Without one, the ASSERT ends just this function and the test
    // goes on with a recorded failure.
    void Say(const QString& text)
    {
        ASSERT_TRUE(Socket);
        Socket->sendTextMessage(text);
    }
    // The count runs from the server's start, not from the previous wait: a test that has seen two
    // messages and expects two more waits for 4.
    bool WaitReceived(int count) { return ProcessEventsUntil([&] { return Received.size() >= count; }, 5000); }

    QWebSocketServer Server;
    QWebSocket* Socket = nullptr;
    QElapsedTimer Clock;
    int Connections = 0;
    qint64 ConnectedAt = 0;
    QStringList Received;
    // Runs parallel to Received: the same index gives a message and its arrival in ms on Clock.
    std::vector<qint64> ReceivedAt;
    std::vector<int> CloseCodes;
};

// A TCI server that writes raw frames, for what a well-behaved server never
// sends: it answers each client's handshake, then the test writes bytes.
// The close codes clients send are recorded (hex, as on the wire).
struct TTciRawPeer {
    TTciRawPeer()
    {
        EXPECT_TRUE(Server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                // Each connection has its own buffer, shared with the handler below, because a
                // handshake or a frame may arrive in several pieces.
                auto in = std::make_shared<QByteArray>();
                // Taken at accept, before any handshake. Refused clients therefore appear here but
                // not in Connections, and the reconnect test relies on that difference.
                AcceptedAt.push_back(Clock.elapsed());
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, in] {
                    *in += s->readAll();
                    // A socket that is not yet Peer still owes its handshake. Once it is Peer, the
                    // bytes it sends are read as frames.
                    if (Peer != s) {
                        const qsizetype end = in->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        if (!HandshakeReply.isEmpty()) {
                            s->write(HandshakeReply);
                            s->disconnectFromHost();
                            return;
                        }
                        QByteArray key;
                        // The header name with its colon is 18 characters long; trimmed() removes
                        // the space after it and the '\r' left by splitting at '\n'.
                        for (const QByteArray& line : in->left(end).split('\n'))
                            if (line.startsWith("Sec-WebSocket-Key:"))
                                key = line.mid(18).trimmed();
                        // Just the request is removed; bytes after the blank line may already
                        // belong to the client's first frame.
                        in->remove(0, end + 4);
                        s->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Accept: " + WebSocketAcceptKey(key) + "\r\n\r\n");
                        // Set after the reply is written, so a test that waits for Peer can write
                        // frames at once and they follow the handshake on the wire.
                        Peer = s;
                        ++Connections;
                    }
                    TWebSocketFrame frame;
                    // Takes complete frames off the buffer until none is left; an incomplete one
                    // stays for the next readyRead. Opcode 8 is a close frame, whose payload
                    // begins with the code in two big-endian bytes, so 1002 is recorded as "03ea".
                    while (frame.LoadFromBuffer(*in))
                        if (frame.Opcode == 8)
                            CloseCodes << frame.DecodedData.left(2).toHex();
                });
            }
        });
    }
    uint16_t Port() const { return Server.serverPort(); }
    // Makes a text frame (opcode 1). With fin false the message stays open, and the protocol then
    // demands continuation frames before another text message.
    static QByteArray Frame(const QByteArray& payload, bool fin = true)
    {
        return TWebSocketFrame::Create(1, payload, payload, false, fin).ToBuffer();
    }
    QTcpServer Server;
    // Turns null by itself when the socket is deleted after a disconnect, so waiting for non-null
    // after a reconnect finds the new client.
    QPointer<QTcpSocket> Peer;  // the latest client, through its handshake
    int Connections = 0;
    QList<QByteArray> CloseCodes;
    // When set, the answer to every handshake, then the connection is closed.
    QByteArray HandshakeReply;
    QElapsedTimer Clock = [] { QElapsedTimer t; t.start(); return t; }();
    std::vector<qint64> AcceptedAt;  // every connection taken, ms since the start
};

// Has to run before the radio is opened on TCI, as the port is known only once the fake server
// listens.
void tciWriteSettings(const QString& path, uint16_t port, int radioNumber = 1)
{
    TZrIniFile f(path);
    f.WriteString(QString(), "Address", "127.0.0.1");
    f.WriteInteger(QString(), "Port", port);
    f.WriteInteger(QString(), "RadioNumber", radioNumber);
    f.SaveAnyWay();
}

struct TTciFixture {
    explicit TTciFixture(int radioNumber = 1)
    {
        tciWriteSettings(Env.IniFolder() + "CAT/TCI1.ini", Server.Port(), radioNumber);
        Trx = std::make_unique<TTrxData>(1);
        Trx->OpenRadio(catTCI);
    }
    // Null when the radio has no driver or one of another kind, so waits test it before use.
    TTCI* Tci() const { return dynamic_cast<TTCI*>(Trx->Driver()); }
    // True once the client side is up. The server may not have handled its newConnection yet, so
    // tests that call Say also wait for Server.Socket.
    bool WaitConnected() { return ProcessEventsUntil([&] { return Tci() && Tci()->Connected(); }, 5000); }

    TRadioTestEnv Env;
    TTciScriptedServer Server;
    // Declared last and so destroyed first: the radio closes while its server and settings folder
    // still exist.
    std::unique_ptr<TTrxData> Trx;
};

TEST(TCIParse, AnnouncementTable)
{
    // The rows run in order on one shared data object, and the checks after the loop depend on it:
    // Vfo1 is still 14025000 although rows with zero, an overlong number and "14x" came later. A
    // refused row must leave the stored value alone.
    struct {
        const char* Message;
        bool Taken;
        bool Notify;
        bool FreqChange;
    } const cases[] = {
        {"vfo:0,0,14025000;", true, true, true},
        {"vfo:1,0,7000000;", false, false, false},   // another receiver
        {"vfo:0,1,14030000;", true, true, true},
        {"vfo:0,2,14000000;", true, true, true},     // another channel: nothing stored
        {"vfo:0,0,0;", false, false, false},         // no radio's frequency: skipped
        {"vfo:0,1,1000000000000;", false, false, false},
        {"vfo:0,0,18446744073709551615;", false, false, false},
        {"dds:0,0;", false, false, false},
        {"clicked_on_spot:DL1ABC,0;", false, false, false},
        {"rx_clicked_on_spot:0,0,DL1ABC,2000000000000;", false, false, false},
        {"clicked_on_spot:DL1ABC,14025000;", true, false, false},
        {"vfo:0,0,14x;", false, false, false},       // unreadable number: skipped
        {"vfo:0,0;", false, false, false},           // wrong count
        {"dds:0,14100000;", true, true, true},
        {"if:0,0,-1500;", true, true, true},
        {"if:0,1,2500;", true, true, true},
        {"modulation:0,usb;", true, true, true},
        {"trx:0,true;", true, true, false},
        {"split_enable:0,true;", true, true, false},
        {"rit_enable:0,true;", true, true, false},
        {"rit_offset:0,120;", true, true, false},
        {"xit_offset:0,zz;", false, false, false},
        {"protocol:esdr,1.5;", true, false, false},
        {"app_focus:true;", false, false, false},
        {"if_limits:-24000,24000;", true, true, false},
        {"cw_macros_speed:24;", true, true, false},
    };
    TTCIData d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const TTciEffects fx = ParseTciMessage(c.Message, "0", d);
        EXPECT_EQ(fx.Taken, c.Taken);
        EXPECT_EQ(fx.Notify, c.Notify);
        EXPECT_EQ(fx.FreqChange, c.FreqChange);
    }
    EXPECT_EQ(d.Vfo1, 14025000u);
    EXPECT_EQ(d.Vfo2, 14030000u);
    EXPECT_EQ(d.DDS, 14100000u);
    EXPECT_EQ(d.IFOffset0, -1500);
    EXPECT_EQ(d.IFOffset1, 2500);
    EXPECT_EQ(d.Mode, "USB");
    EXPECT_EQ(d.ModeInt, pmSSB_U);
    EXPECT_EQ(d.Tx, pmTx);
    EXPECT_EQ(d.Split, pmSplitOn);
    // Split and VFO choice move together: split on selects AB, and split off, below, goes back to
    // AA.
    EXPECT_EQ(d.Vfo, pmVfoAB);
    EXPECT_EQ(d.Rit, pmRitOn);
    EXPECT_EQ(d.RitOffset, 120);
    // The unreadable "zz" was refused, so the offset keeps its initial zero.
    EXPECT_EQ(d.XitOffset, 0);
    EXPECT_EQ(d.MajorVersion, 1);
    EXPECT_EQ(d.MinorVersion, 5);
    EXPECT_EQ(d.IFLimit_Low, -24000);
    EXPECT_EQ(d.CWMacrosSpeed, 24);

    // The closing semicolon is optional for the parser.
    ParseTciMessage("split_enable:0,false", "0", d);
    EXPECT_EQ(d.Split, pmSplitOff);
    EXPECT_EQ(d.Vfo, pmVfoAA);
    // A version without a dot sets the minor part to 0; the 5 from the earlier "1.5" must not
    // remain.
    ParseTciMessage("protocol:x,2", "0", d);
    EXPECT_EQ(d.MajorVersion, 2);
    EXPECT_EQ(d.MinorVersion, 0);

    // The call is trimmed and put in upper case. The same click for receiver 1 is ignored, as the
    // parser was asked for receiver "0".
    const TTciEffects click = ParseTciMessage("rx_clicked_on_spot:0,0, dl1abc ,14025500;", "0", d);
    EXPECT_TRUE(click.SpotClicked);
    EXPECT_EQ(click.SpotCall, "DL1ABC");
    EXPECT_EQ(click.SpotHz, 14025500u);
    EXPECT_FALSE(ParseTciMessage("rx_clicked_on_spot:1,0,DL1ABC,14025500;", "0", d).SpotClicked);
}

// Numbers and sizes from the server are range-checked where they are read:
// a CW speed whose letters per minute do not fit, an announcement longer
// than any TCI announcement or with more arguments than any has, is
// refused (oversized ones flagged, so the back end counts them).
TEST(TCIParse, OutOfRangeAndOversizedAnnouncementsAreRefused)
{
    // The base text has 3 arguments, so MaxTciArguments - 3 more commas reach exactly the limit:
    // refused for its wrong count but not flagged. One comma more is over the limit and flagged.
    // The 11-entry modulations_list shows that a long but legitimate list is not counted as
    // oversized.
    const struct {
        QString Message;
        bool Taken;
        bool Oversized;
    } cases[] = {
        {"cw_macros_speed:2147483647;", false, false},
        {"cw_macros_speed:161;", false, false},
        {"cw_macros_speed:0;", false, false},
        {"cw_macros_speed:-5;", false, false},
        {"cw_macros_speed:160;", true, false},
        {"vfo:0,0,14074000" + QString(MaxTciArguments - 3, ',') + ";", false, false},
        {"vfo:0,0,14074000" + QString(MaxTciArguments - 2, ',') + ";", false, true},
        {"vfo:0,0," + QString(MaxTciMessageLength, '1') + ";", false, true},
        {"modulations_list:AM,SAM,DSB,LSB,USB,CW,NFM,DIGL,DIGU,WFM,DRM;", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message.left(40).toStdString());
        TTCIData d;
        // A known start value, so that a refused speed that was stored anyway would show up as
        // something other than 24.
        d.CWMacrosSpeed = 24;
        const TTciEffects fx = ParseTciMessage(c.Message, "0", d);
        EXPECT_EQ(fx.Taken, c.Taken);
        EXPECT_EQ(fx.Oversized, c.Oversized);
        // A refused message must not raise the speed effect either, or the caller would act on a
        // speed that was not stored.
        EXPECT_FALSE(fx.CWSpeed && !c.Taken);
        EXPECT_EQ(d.CWMacrosSpeed, c.Taken ? 160 : 24);
    }
}

TEST(TCIParse, CommandSyntaxAndModes)
{
    EXPECT_EQ(TciCommandText("VFO", "0", "0,14025000"), "VFO:0,0,14025000;");
    // The text of cw_macros is put in lower case, while the argument of MODULATION keeps its case.
    EXPECT_EQ(TciCommandText("cw_macros", "1", "CQ DE K1ABC"), "cw_macros:1,cq de k1abc;");
    EXPECT_EQ(TciCommandText("MODULATION", "0", "USB"), "MODULATION:0,USB;");
    // An empty argument drops the receiver number and the colon too. A name that already ends in a
    // semicolon, as in the next check, passes through unchanged.
    EXPECT_EQ(TciCommandText("START", "0", ""), "START;");
    EXPECT_EQ(TciCommandText("SPOT:K1ABC,CW,1,2,x;", "0", ""), "SPOT:K1ABC,CW,1,2,x;");
    for (uint32_t bit : {pmCW_U, pmSSB_U, pmSSB_L, pmDIG_U, pmDIG_L, pmAM, pmFM})
        EXPECT_EQ(TciModeToInt(TciIntToMode(bit)), bit);
    EXPECT_EQ(TciIntToMode(pmCW_L), "???");
    EXPECT_EQ(TciModeToInt("usb"), pmNone);
}

// Frequency commands keep 250 ms apart: 100 ms after the first DDS, 150 ms remain. An announced
// change starts the same interval, so 50 ms after it MODULATION waits 200 ms.
TEST(TCIParse, PacingWithAFakeClock)
{
    int64_t now = 100000;
    TTciPacer pacer([&] { return now; });
    EXPECT_EQ(pacer.DelayFor("DDS"), 0u);
    now += 100;
    EXPECT_EQ(pacer.DelayFor("DDS"), 150u);  // leaves 150 ms later than asked
    now += 300;
    EXPECT_EQ(pacer.DelayFor("trx"), 0u);
    now += 10;
    // Had trx been paced, this second one, 10 ms after the first, would have to wait 240 ms.
    EXPECT_EQ(pacer.DelayFor("trx"), 0u);    // trx is no frequency command
    pacer.MarkFreqChange();                  // an announcement
    now += 50;
    EXPECT_EQ(pacer.DelayFor("MODULATION"), 200u);
    // The interval does not start at the moment the delayed MODULATION leaves, 200 ms after it was
    // asked; otherwise VFO would still have to wait here.
    now += 251;
    EXPECT_EQ(pacer.DelayFor("VFO"), 0u);
}

TEST(TCIServer, AnnouncementsReachTheRadio)
{
    TTciFixture f;
    ASSERT_TRUE(f.WaitConnected());
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Server.Socket != nullptr; }));
    // Attached before the first message, so that a notice with the other receiver's frequency
    // could not slip by unseen.
    TNoticeLog log(*f.Trx);
    f.Server.Say("vfo:1,0,7074000;");  // other receiver: ignored
    // Sent before the frequency on purpose: messages keep their order, so when 14074000 has
    // arrived the mode is set and can be checked without another wait.
    f.Server.Say("modulation:0,usb;");
    f.Server.Say("vfo:0,0,14074000;");
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Trx->TrxFreqRx() == 14074000u; }));
    EXPECT_EQ(f.Trx->TrxMode(), pmSSB_U);
    f.Server.Say("trx:0,true;");
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Trx->TxOn(); }));
    f.Server.Say("split_enable:0,true;");
    f.Server.Say("vfo:0,1,14076000;");
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Trx->SplitOn(); }));
    EXPECT_EQ(f.Tci()->Data().Vfo2, 14076000u);
    f.Server.Say("if:0,0,-1500;");
    f.Server.Say("vfo:0,0,abc;");  // skipped; the connection goes on
    // Follows the unreadable vfo; its arrival proves that the parser got past the bad message.
    f.Server.Say("dds:0,14050000;");
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Tci()->Data().DDS == 14050000u; }));
    EXPECT_EQ(f.Tci()->Data().IFOffset0, -1500);
    EXPECT_TRUE(f.Tci()->Connected());
    for (const TNotice& n : log.Notices)
        EXPECT_NE(n.FreqRx, 7074000u);
}

TEST(TCIServer, OutgoingSyntaxPerCommand)
{
    // Settings count radios from 1 and TCI counts receivers from 0, so radio 2 must appear as 1 in
    // the commands below.
    TTciFixture f(2);  // receiver index 1
    ASSERT_TRUE(f.WaitConnected());
    TTCI& t = *f.Tci();
    t.SetMode(pmCW_U);
    t.SetTx(true);
    t.SetSplit(false);
    t.SetRit(true);
    t.SetXit(false);
    t.CWMacros("CQ TEST");
    // Given in letters per minute and sent in words per minute, at five letters a word: 120
    // becomes 24.
    t.CWSpeed(120);
    t.CWStop();
    t.SendCustomCommand("START");
    ASSERT_TRUE(f.Server.WaitReceived(9));
    EXPECT_EQ(f.Server.Received.mid(0, 9),
              QStringList({"MODULATION:1,CW;", "trx:1,true;", "SPLIT_ENABLE:1,false;", "RIT_ENABLE:1,true;",
                           "XIT_ENABLE:1,false;", "cw_macros:1,cq test;", "CW_MACROS_SPEED:24;",
                           "CW_MACROS_STOP;", "START;"}));
}

TEST(TCIServer, AlignFollowsTheProtocol)
{
    TTciFixture f;
    ASSERT_TRUE(f.WaitConnected());
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Server.Socket != nullptr; }));
    f.Server.Say("if:0,0,-2000;");
    f.Server.Say("protocol:esdr,1.4;");
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Tci()->Data().IFOffset0 == -2000; }));
    // Under protocol 1.4 the announced IF offset is taken off the DDS: 14100000 - (-2000) =
    // 14102000.
    f.Tci()->Align(14100000);
    ASSERT_TRUE(f.Server.WaitReceived(2));
    EXPECT_EQ(f.Server.Received[0], "IF:0,0,1;");
    EXPECT_EQ(f.Server.Received[1], "DDS:0,14102000;");
    f.Server.Say("protocol:esdr,1.5;");
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Tci()->Data().MinorVersion == 5; }));
    // From 1.5 on, the IF is set to 0 and the DDS goes straight to the wanted frequency, with no
    // offset in it.
    f.Tci()->Align(14100000);
    ASSERT_TRUE(f.Server.WaitReceived(4));
    EXPECT_EQ(f.Server.Received[2], "IF:0,0,0;");
    EXPECT_EQ(f.Server.Received[3], "DDS:0,14100000;");
}

TEST(TCIServer, SecondDDSWaitsOutThePacing)
{
    // The pacer runs on a clock of the test's own: the delay handed over
    // does not depend on how long the steps between the two commands take
    // on a busy machine. The client then holds the command back that long
    // in real time.
    TTciScriptedServer server;
    TZrIniFile settings;
    settings.WriteString(QString(), "Address", "127.0.0.1");
    settings.WriteInteger(QString(), "Port", server.Port());
    std::atomic<int64_t> now{100000};
    // The back end is built without a radio around it, so that the clock can be passed in.
    TTCI tci(settings, 1, nullptr, nullptr, [&now] { return now.load(); });
    ASSERT_TRUE(ProcessEventsUntil([&] { return tci.Connected(); }));
    std::vector<uint32_t> delays;
    tci.OnHandOver = [&](const QString&, uint32_t delay) { delays.push_back(delay); };
    tci.SetDDS(14000000);
    ASSERT_TRUE(server.WaitReceived(1));
    // Moves just the pacer's clock: 100 of the 250 ms have passed for it, which leaves 150.
    now += 100;
    const qint64 askedAt = server.Clock.elapsed();
    tci.SetDDS(14001000);
    ASSERT_TRUE(server.WaitReceived(2));
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_EQ(delays[0], 0u);
    EXPECT_EQ(delays[1], 150u);
    // A lower bound only, since a busy machine can make the command later but not earlier. The 5
    // ms allow for the timer's and clock's rounding.
    EXPECT_GE(server.ReceivedAt[1] - askedAt, qint64(delays[1]) - 5);
    EXPECT_EQ(server.Received.mid(0, 2), QStringList({"DDS:0,14000000;", "DDS:0,14001000;"}));
}

TEST(TCIServer, InjectedCommentIsOneSpotCommand)
{
    TTciFixture f;
    ASSERT_TRUE(f.WaitConnected());
    QStringList refused;
    f.Tci()->OnRefusedSpot = [&](const QString& s) { refused << s; };
    // Separators are taken out of the comment, so "x;trx:0,true" becomes "xtrx0true" and cannot
    // end the command early. The colour 0xFF0000 is sent in decimal, 16711680.
    const QString spot = TciSpotArgument("K1ABC", "CW", 14025300, 0xFF0000, "x;trx:0,true");
    EXPECT_TRUE(f.Tci()->SendSpot(spot));
    // A ready-made argument that contains a command separator or a line break is not repaired but
    // refused, and reported through OnRefusedSpot.
    EXPECT_FALSE(f.Tci()->SendSpot("K1ABC,CW,14025300,0,x;trx:0,true"));
    EXPECT_FALSE(f.Tci()->SendSpot(QString("K1ABC,CW,1,0,a\nb")));
    // If a refused spot had been sent after all, it would arrive before this marker and take its
    // place as the second message.
    f.Tci()->CWStop();  // a marker after the spots
    ASSERT_TRUE(f.Server.WaitReceived(2));
    EXPECT_EQ(f.Server.Received[0], "SPOT:K1ABC,CW,14025300,16711680,xtrx0true;");
    EXPECT_EQ(f.Server.Received[1], "CW_MACROS_STOP;");
    EXPECT_EQ(refused.size(), 2);
    for (const QString& text : f.Server.Received)
        EXPECT_FALSE(text.contains("trx:", Qt::CaseInsensitive)) << text.toStdString();
}

TEST(TCIServer, ReconnectsAfterTheServerCloses)
{
    TTciFixture f;
    ASSERT_TRUE(f.WaitConnected());
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Server.Socket != nullptr; }));
    // Read before the close, so the measured time covers the whole gap as the server sees it.
    const qint64 closedAt = f.Server.Clock.elapsed();
    f.Server.Socket->close();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !f.Tci()->Connected(); }));
    // A false return means the command is not kept for later: sending an old frequency after the
    // reconnect would move the radio unasked.
    EXPECT_FALSE(f.Tci()->AddCommandToTCI("VFO", "0,1"));  // dropped while inactive
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Server.Connections == 2 && f.Tci()->Connected(); }));
    // The reconnect timer's 500 ms, and the connect itself on a busy machine.
    EXPECT_LT(f.Server.ConnectedAt - closedAt, 1500);
}

TEST(TCIServer, DestroySendsOneCloseFrame)
{
    TTciFixture f;
    ASSERT_TRUE(f.WaitConnected());
    ASSERT_TRUE(ProcessEventsUntil([&] { return f.Server.Socket != nullptr; }));
    QByteArray stray;
    QObject::connect(f.Server.Socket, &QWebSocket::binaryMessageReceived,
                     [&](const QByteArray& b) { stray += b; });
    f.Trx->CloseRadio();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !f.Server.CloseCodes.empty(); }));
    EXPECT_EQ(f.Server.CloseCodes[0], 1000);  // stray bytes before it would be a protocol error (1002)
    EXPECT_TRUE(stray.isEmpty());
    // The default of 0 shows that closing really wrote the value. The server announced no DDS
    // here, so what is saved is the back end's starting value.
    EXPECT_EQ(f.Env.MainIni->ReadUInt64("MainSetup", "SavedDDS", 0, false), 14000000u);
}

// A stray unfinished fragment, then a whole announcement: a protocol error.
// The client closes with 1002 and the back end connects anew, where the
// server's next announcement is taken; nothing was glued and lost unseen.
TEST(TCIServer, StrayFragmentIsAProtocolErrorAndTheRadioReconnects)
{
    TRadioTestEnv env;
    TTciRawPeer peer;
    tciWriteSettings(env.IniFolder() + "CAT/TCI1.ini", peer.Port());
    TTrxData trx(1);
    trx.OpenRadio(catTCI);
    ASSERT_TRUE(ProcessEventsUntil([&] { return peer.Peer != nullptr; }));
    // Both frames go out in one write. The second opens a new text message while the first is
    // unfinished, which WebSocket forbids.
    peer.Peer->write(TTciRawPeer::Frame("vfo:0,0,7074", false) + TTciRawPeer::Frame("vfo:0,0,14074000;"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return peer.Connections == 2 && peer.Peer != nullptr; }, 5000))
        << peer.Connections;
    // Exactly one close code is expected, 0x03ea = 1002.
    EXPECT_EQ(peer.CloseCodes, QList<QByteArray>{"03ea"});
    peer.Peer->write(TTciRawPeer::Frame("vfo:0,0,14074000;"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14074000u; }));
}

// One 16 MB announcement of commas is passed over as it arrives: resident
// memory stays within a few MiB, the connection stays, the skip is
// counted, and the next announcement is taken within a second.
TEST(TCIServer, OversizedAnnouncementIsSkippedWithoutHoldingIt)
{
    TRadioTestEnv env;
    TTciRawPeer peer;
    tciWriteSettings(env.IniFolder() + "CAT/TCI1.ini", peer.Port());
    TTrxData trx(1);
    trx.OpenRadio(catTCI);
    TTCI* tci = dynamic_cast<TTCI*>(trx.Driver());
    ASSERT_NE(tci, nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return peer.Peer != nullptr && tci->Connected(); }));
    constexpr qint64 Size = 16 << 20;
    // 0x81 is a final text frame; 0x7f says that the length follows in 8 bytes, highest byte
    // first, which the loop below appends.
    QByteArray header = QByteArray::fromHex("817f");
    for (int i = 7; i >= 0; --i)
        header += char((Size >> (8 * i)) & 0xFF);
    const QByteArray commas(64 * 1024, ',');
    const qint64 before = ResidentBytes();
    qint64 peak = before, sent = 0;
    peer.Peer->write(header + "vfo:0,0,");
    // The 8 bytes of "vfo:0,0," belong to the announced length. Without counting them the commas
    // would run past the frame's end and spoil the next frame.
    sent = 8;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            // The peer lives in the same process, so its own send queue counts as resident memory.
            // Holding the queue to about 1 MiB keeps the test from using up the 4 MiB it allows
            // the client.
            while (sent < Size && peer.Peer && peer.Peer->bytesToWrite() < (1 << 20)) {
                const qint64 n = std::min<qint64>(commas.size(), Size - sent);
                peer.Peer->write(commas.left(n));
                sent += n;
            }
            // Sampled on each round, because a short peak would be gone by the end.
            peak = std::max(peak, ResidentBytes());
            return sent == Size && peer.Peer && peer.Peer->bytesToWrite() == 0;
        },
        30000));
    peer.Peer->write(TTciRawPeer::Frame("vfo:0,0,14074000;"));
    QElapsedTimer sinceFlood;
    sinceFlood.start();
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            peak = std::max(peak, ResidentBytes());
            return trx.TrxFreqRx() == 14074000u;
        },
        30000));
    EXPECT_LT(sinceFlood.elapsed(), 1000);
    EXPECT_LT(peak - before, 4 << 20);
    // One for the whole message, however many pieces it arrived in.
    EXPECT_EQ(tci->SkippedMessages(), 1u);
    EXPECT_EQ(peer.Connections, 1);
    EXPECT_TRUE(tci->Connected());
}

// A peer that answers the WebSocket handshake with junk (a fixture) and
// closes is met again after 0.5 s, then 1 s, 2 s ..., not every 500 ms. Once
// a connection brings an announcement, the wait is back at its base.
TEST(TCIServer, FaultyPeerIsMetAgainAfterAGrowingWait)
{
    QFile fixture(QStringLiteral(KAVRO_TEST_DATA "/tci/handshake_junk.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    TRadioTestEnv env;
    TTciRawPeer peer;
    peer.HandshakeReply = fixture.readAll();
    tciWriteSettings(env.IniFolder() + "CAT/TCI1.ini", peer.Port());
    TTrxData trx(1);
    trx.OpenRadio(catTCI);
    // The condition is never true, so events run for the full 3.2 s.
    ProcessEventsUntil([] { return false; }, 3200);
    const std::vector<qint64> at = peer.AcceptedAt;
    // At about 0, 0.5 and 1.5 s (the next at 3.5 s); every 500 ms would be 7.
    ASSERT_GE(at.size(), 2u);
    EXPECT_LE(at.size(), 4u);
    // Waits should double; a factor of 1.5 leaves room for late timers. After a gap of 500 ms the
    // next must be at least 750 ms, which a fixed interval would not reach.
    for (size_t i = 2; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], (at[i - 1] - at[i - 2]) * 3 / 2) << i;
    // Connections counts finished handshakes, and the junk reply finishes none.
    EXPECT_EQ(peer.Connections, 0);

    // From now on the peer answers properly. The client may still be sitting out a grown wait,
    // hence the long limit.
    peer.HandshakeReply.clear();
    ASSERT_TRUE(ProcessEventsUntil([&] { return peer.Peer != nullptr; }, 10000));
    peer.Peer->write(TTciRawPeer::Frame("vfo:0,0,14074000;"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14074000u; }));
    const size_t before = peer.AcceptedAt.size();
    const qint64 closedAt = peer.Clock.elapsed();
    // Drops the connection without a close frame. Had the wait not gone back to its base, the next
    // attempt would come seconds later and miss the 1.5 s limit below.
    peer.Peer->abort();
    ASSERT_TRUE(ProcessEventsUntil([&] { return peer.AcceptedAt.size() > before; }, 5000));
    EXPECT_LT(peer.AcceptedAt.back() - closedAt, 1500);
}

TEST(TCIServer, NoServerKeepsTryingQuietly)
{
    TRadioTestEnv env;
    tciWriteSettings(env.IniFolder() + "CAT/TCI1.ini", FreeLocalPort());
    // Messages recorded by earlier tests would otherwise fail the check at the end.
    ClearRecordedMessages();
    TTrxData trx(1);
    trx.OpenRadio(catTCI);
    ASSERT_NE(dynamic_cast<TTCI*>(trx.Driver()), nullptr);
    EXPECT_EQ(trx.CATType, catTCI);
    EXPECT_FALSE(dynamic_cast<TTCI*>(trx.Driver())->Connected());
    // A server that is not running is an ordinary state: the radio stays a TCI radio and the
    // operator gets no message.
    EXPECT_TRUE(RecordedMessages().empty());
}

}  // namespace

namespace {

// The CW window on a TCI radio: the macro is made ready here (the "<" and
// ">" swapped, the fields filled, nothing from "[RX]" on) and handed whole
// to the server, whose own sending ESC stops.
TEST(TCIServer, CWWindowHandsTheMacroWholeAndEscStopsIt)
{
    // This call replaces [MYCALL] in the macro below.
    MyData().SetCallsign("N0CALL");
    TRadioTestEnv env;
    TTciScriptedServer server;
    tciWriteSettings(env.IniFolder() + "CAT/TCI1.ini", server.Port());
    TTrx pair;
    // The CW window finds its radio through this global, so it is set before the form is built and
    // reset at the end, before the local pair goes away.
    SetTrx(&pair);
    pair.Active().OpenRadio(catTCI);
    pair.Active().OpenCwPtt();
    ASSERT_EQ(pair.Active().CWPortType(), cwpttTCI);
    auto* tci = dynamic_cast<TTCI*>(pair.Active().Driver());
    ASSERT_TRUE(ProcessEventsUntil([&] { return tci && tci->Connected(); }, 5000));
    {
        // The inner scope destroys the form before the radio it works with is closed.
        TCWForm form(nullptr, nullptr);
        EXPECT_EQ(form.PortLabel->text(), "CW: TCI");
        // [TX] is dropped, the angle brackets change places, [MYCALL] is filled in and the text is
        // cut at [RX], which leaves ">QRS< CQ N0CALL".
        form.SendText("[TX]<QRS> CQ [MYCALL][RX] never");
        EXPECT_EQ(form.TxText(), ">QRS< CQ N0CALL");
        EXPECT_EQ(form.SentPos(), form.TxText().size());  // marked sent at once
        // The server receives the macro in lower case, although the window shows it as typed.
        // Receiver 0 belongs to radio 1.
        ASSERT_TRUE(ProcessEventsUntil([&] { return server.Received.contains("cw_macros:0,>qrs< cq n0call;"); }));
        // ESC must do two things: empty the window's text and tell the server to stop, since the
        // whole macro is already there.
        form.EscClick(false);
        EXPECT_TRUE(form.TxText().isEmpty());
        ASSERT_TRUE(ProcessEventsUntil([&] { return server.Received.contains("CW_MACROS_STOP;"); }));
    }
    pair.Active().CloseRadio();
    SetTrx(nullptr);
}

}  // namespace
