/*
 * Tests the WebSocket client at three levels: frames written and read back as bytes, the parser
 * fed through DoRecvBuffer on clients that are never started, and live connections over loopback.
 * In the live tests the client runs on its own thread while the test thread plays the server,
 * either Qt's WebSocket server or a raw TCP peer that can send what a well-behaved server would
 * not. ProcessEventsUntil keeps that server side going between checks, so a plain blocking wait on
 * the test thread would stall it. Probe clients record what they receive under a lock, and live
 * tests read the records back as copies.
 */
#include "SocketTestSupport.h"
#include "Utils/net/Utils_Socket.h"
#include "Utils/net/WebSocketClient.h"
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <memory>

namespace {
// Frames from a server are not masked, hence the false below. With fin false the result is a
// fragment that frames of opcode 0 have to continue. ServerFrame(1, "Hi") gives 81 02 48 69.
QByteArray ServerFrame(int8_t opcode, const QByteArray& payload, bool fin = true)
{
    return TWebSocketFrame::Create(opcode, payload, payload, false, fin).ToBuffer();
}

QByteArray Pattern(qsizetype size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    // 31 is odd, so 256 neighbouring bytes hold each value once. A lost or moved piece shows up
    // unless it shifts the data by a multiple of 256. Seed 1 starts 1, 32, 63.
    for (qsizetype i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return b;
}

// A client whose hooks record what they see; the parser can be fed bytes
// directly. Records are locked: live clients call the hooks on their thread.
class TProbeClient : public TWebSocketClient {
public:
    TProbeClient(const QString& ip = "127.0.0.1", const QString& port = "1") : TWebSocketClient(ip, port)
    {
        OnRecvText = [this](TWebSocketClient*, const QString& t) {
            QMutexLocker l(&lock);
            events.push_back("text:" + t.toUtf8());
        };
        OnRecvBinary = [this](TWebSocketClient*, const QByteArray& b) {
            QMutexLocker l(&lock);
            events.push_back("bin:" + b);
        };
        ev.Attach(*this);
    }
    // The thread has to stop here, while the members of this class still exist: the hooks and
    // overrides it calls use the lock and the lists, which are gone when the base destructor runs.
    ~TProbeClient() override { StopThread(); }
    using TWebSocketClient::DoRecvBuffer;

    mutable QMutex lock;
    std::vector<QByteArray> events;
    std::vector<QByteArray> pongsSent;
    std::vector<QByteArray> pongsReceived;
    std::vector<std::pair<int, QString>> closes;
    TSocketEvents ev;
    bool recordPongs = false;  // true: pongs are recorded, not sent

    template <class T>
    T Get(const T& member) const
    {
        // The return value is copied before l is destroyed, so the copy is made under the lock.
        // The member passed in must belong to this same client.
        QMutexLocker l(&lock);
        return member;
    }

protected:
    bool DoSendPong(const QByteArray& AData, int8_t ACode) override
    {
        {
            // The inner scope frees the lock before the base class sends. QMutex is not recursive,
            // so a recording hook reached from that send would otherwise block for good.
            QMutexLocker l(&lock);
            pongsSent.push_back(AData);
        }
        // Parser tests have no connection to send a pong on, so recordPongs reports success and
        // leaves only the payload to check.
        return recordPongs ? true : TWebSocketClient::DoSendPong(AData, ACode);
    }
    void DoPong(const QByteArray& AData) override
    {
        QMutexLocker l(&lock);
        pongsReceived.push_back(AData);
    }
    void DoClose(uint16_t ACode, const QString& AReason) override
    {
        QMutexLocker l(&lock);
        closes.emplace_back(ACode, AReason);
    }
};

// Qt's own WebSocket server on a free loopback port, with its one client.
struct TQtServer {
    QWebSocketServer server{"test", QWebSocketServer::NonSecureMode};
    // Taken over in Accept. The destructor body deletes it while the lists and the server still
    // exist, so a signal raised on the way out finds valid members.
    QWebSocket* peer = nullptr;
    QStringList texts;
    QList<QByteArray> binaries;
    QList<QByteArray> pongs;
    bool disconnected = false;

    TQtServer() { EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }
    // The server leaves its connections to whoever took them.
    ~TQtServer() { delete peer; }
    QString Port() const { return QString::number(server.serverPort()); }
    bool Accept()
    {
        if (!ProcessEventsUntil([&] { return server.hasPendingConnections(); }))
            return false;
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::textMessageReceived, [this](const QString& t) { texts << t; });
        QObject::connect(peer, &QWebSocket::binaryMessageReceived, [this](const QByteArray& b) { binaries << b; });
        QObject::connect(peer, &QWebSocket::pong, [this](quint64, const QByteArray& p) { pongs << p; });
        QObject::connect(peer, &QWebSocket::disconnected, [this] { disconnected = true; });
        return true;
    }
    // Starts the client and waits until it is through the handshake.
    bool Connect(TWebSocketClient& client)
    {
        client.start();
        // Two waits, because the server has its connection once it has answered, while the client
        // still has to read and check that answer. Tests that send at once need the second.
        return Accept() && ProcessEventsUntil([&] { return client.Connected(); });
    }
};

// A raw TCP peer that answers the handshake as the test says, then reads
// the client's frames (unmasked) and writes raw bytes.
struct TRawPeer {
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    // Bytes received but not yet used. Handshake takes only the request off the front, so a frame
    // that came in right behind it stays for ReadFrame.
    QByteArray in;

    TRawPeer() { EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }
    QString Port() const { return QString::number(server.serverPort()); }
    // `reply` builds the answer from the client's key; empty: the right one.
    bool Handshake(const std::function<QByteArray(const QByteArray& key)>& reply = {})
    {
        if (!ProcessEventsUntil([&] { return server.hasPendingConnections(); }))
            return false;
        peer = server.nextPendingConnection();
        if (!ProcessEventsUntil([&] {
                in += peer->readAll();
                return in.contains("\r\n\r\n");
            }))
            return false;
        const qsizetype end = in.indexOf("\r\n\r\n") + 4;
        const QByteArray request = in.left(end);
        in.remove(0, end);
        QByteArray key;
        // Lines end in \r\n but are split at \n, so trimmed() drops the space after the colon and
        // the \r at the end. 18 is the length of the header name with its colon. The key must be
        // exact, as the accept value is computed from it.
        for (const QByteArray& line : request.split('\n'))
            if (line.startsWith("Sec-WebSocket-Key:"))
                key = line.mid(18).trimmed();
        EXPECT_TRUE(request.startsWith("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + Port().toUtf8() + "\r\n"));
        EXPECT_EQ(QByteArray::fromBase64(key).size(), 16);
        peer->write(reply ? reply(key)
                          : "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " + WebSocketAcceptKey(key) + "\r\n\r\n");
        return true;
    }
    bool ReadFrame(TWebSocketFrame& frame)
    {
        // LoadFromBuffer leaves an incomplete frame in place, so it can be tried again after each
        // read. A whole frame is taken off the front, and the next call finds the one behind it.
        return ProcessEventsUntil([&] {
            in += peer->readAll();
            return frame.LoadFromBuffer(in);
        });
    }
};
}

// --- Frames on the wire ----------------------------------------------------

TEST(WebSocketFrame, LengthFormsAndHeaderBits)
{
    struct Case {
        qsizetype size;
        QByteArray header;
    };
    // The sizes lie on both sides of each change of form: up to 125 the second byte is the length
    // itself, 126 there announces two length bytes and 127 eight. 0x82 is the final bit 0x80 with
    // opcode 2. So 126 bytes give 82 7e 00 7e, while 65536 no longer fits two bytes and needs the
    // ten-byte header.
    const Case cases[] = {
        {0, QByteArray::fromHex("8200")},
        {125, QByteArray::fromHex("827d")},
        {126, QByteArray::fromHex("827e007e")},
        {65535, QByteArray::fromHex("827effff")},
        {65536, QByteArray::fromHex("827f0000000000010000")},
    };
    for (const Case& c : cases) {
        const QByteArray payload = Pattern(c.size, 1);
        QByteArray wire = TWebSocketFrame::Create(2, payload, payload, false, true).ToBuffer();
        EXPECT_EQ(wire.left(c.header.size()).toHex(), c.header.toHex()) << c.size;
        EXPECT_EQ(wire.size(), c.header.size() + c.size);
        EXPECT_EQ(wire.mid(c.header.size()), payload);
    }
    TWebSocketFrame text = TWebSocketFrame::Create(1, "Hi", "Hi", false, false);
    EXPECT_EQ(text.ToBuffer().toHex(), QByteArray("01024869"));  // not final
    TWebSocketFrame bad = TWebSocketFrame::Create(1, "Hi", "Hi", false, true);
    // Two bytes of data against a stated length of 3: on the wire, the reader would take the first
    // byte of the next frame as payload.
    bad.PayloadLen = 3;
    EXPECT_TRUE(bad.ToBuffer().isEmpty());  // an invalid frame gives nothing
}

TEST(WebSocketFrame, MaskedFrameCarriesItsKeyAndParsesBack)
{
    TWebSocketFrame f = TWebSocketFrame::Create(1, "abcde", "abcde", true, true);
    // Set by hand to make the bytes predictable. 81 is final text, 85 the mask bit 0x80 with
    // length 5, then comes the key, high byte first, so the payload starts at byte 6.
    f.MaskingKey = 0x01020304;
    QByteArray wire = f.ToBuffer();
    EXPECT_EQ(wire.left(6).toHex(), QByteArray("818501020304"));
    EXPECT_EQ(wire.mid(6).toHex(), QByteArray("6060606064"));  // 'a'^1 'b'^2 'c'^3 'd'^4 'e'^1
    TWebSocketFrame back;
    QByteArray buffer = wire + "rest";
    ASSERT_TRUE(back.LoadFromBuffer(buffer));
    EXPECT_EQ(back.DecodedData, QByteArray("abcde"));
    EXPECT_EQ(back.MaskingKey, 0x01020304u);
    EXPECT_EQ(buffer, QByteArray("rest"));

    // A zero key is replaced by a random one; each frame gets its own.
    TWebSocketFrame a = TWebSocketFrame::Create(2, "x", "x", true, true);
    TWebSocketFrame b = TWebSocketFrame::Create(2, "x", "x", true, true);
    QByteArray wa = a.ToBuffer(), wb = b.ToBuffer();
    EXPECT_NE(a.MaskingKey, 0u);
    // With a one-byte payload the key lies in bytes 2 to 5.
    EXPECT_NE(wa.mid(2, 4), wb.mid(2, 4));
}

TEST(WebSocketFrame, IncompleteFramesStayInTheBuffer)
{
    const QByteArray wire = ServerFrame(2, Pattern(300, 7));
    // 300 bytes need the two-byte length, so the header has 4 bytes and the frame 304. The cuts
    // fall in the first two bytes, before and within the length, right behind the header and one
    // byte short of the end.
    for (qsizetype cut : {0, 1, 2, 3, 4, 303}) {
        QByteArray part = wire.left(cut);
        TWebSocketFrame f;
        EXPECT_FALSE(f.LoadFromBuffer(part)) << cut;
        EXPECT_EQ(part.size(), cut);
    }
    // A hostile length is compared, never added or allocated.
    QByteArray huge = QByteArray::fromHex("827fffffffffffffffff") + "abc";
    TWebSocketFrame f;
    // 0 means no whole frame yet. PayloadLen is filled in all the same, which lets a size limit
    // act on the header alone.
    EXPECT_EQ(f.LoadFromBufferAt(huge, 0), 0);
    EXPECT_EQ(f.PayloadLen, 0xFFFFFFFFFFFFFFFFull);
}

// --- The parser ------------------------------------------------------------

TEST(WebSocketParser, FrameFedByteByByteIsDeliveredOnItsLastByte)
{
    TProbeClient c;
    const QByteArray big = Pattern(70000, 3);
    const QByteArray wire = ServerFrame(1, "first") + ServerFrame(2, big);
    for (qsizetype i = 0; i < wire.size(); ++i) {
        c.DoRecvBuffer(wire.mid(i, 1));
        // The first frame has 2 header bytes and 5 of payload, so its event is due with the 7th
        // byte. The second has a ten-byte header and is due with the very last byte; an event that
        // comes early fails as well as a late one.
        const size_t expected = i + 1 < 7 ? 0 : (i + 1 < wire.size() ? 1 : 2);
        ASSERT_EQ(c.events.size(), expected) << "after byte " << i;
    }
    EXPECT_EQ(c.events[0], QByteArray("text:first"));
    EXPECT_EQ(c.events[1], "bin:" + big);
}

TEST(WebSocketParser, TwoFramesInOneChunkRaiseTwoEventsInOrder)
{
    TProbeClient c;
    // One call has to go on until no whole frame is left, as more bytes may be long in coming.
    c.DoRecvBuffer(ServerFrame(1, "one") + ServerFrame(2, "two") + ServerFrame(1, "thr"));
    ASSERT_EQ(c.events.size(), 3u);
    EXPECT_EQ(c.events[0], QByteArray("text:one"));
    EXPECT_EQ(c.events[1], QByteArray("bin:two"));
    EXPECT_EQ(c.events[2], QByteArray("text:thr"));
}

TEST(WebSocketParser, FragmentsJoinAndAPingBetweenThemIsAnswered)
{
    TProbeClient c;
    c.recordPongs = true;
    // Only the first fragment carries the type, opcode 1; the others have opcode 0, and the last
    // one has the final bit. A ping between them must leave the collected text alone.
    c.DoRecvBuffer(ServerFrame(1, "Hel", false) + ServerFrame(0, "lo, ", false));
    c.DoRecvBuffer(ServerFrame(9, "abc"));
    EXPECT_TRUE(c.events.empty());
    c.DoRecvBuffer(ServerFrame(0, QString("wörld").toUtf8(), true));
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0], QString("text:Hello, wörld").toUtf8());
    ASSERT_EQ(c.pongsSent.size(), 1u);
    EXPECT_EQ(c.pongsSent[0], QByteArray("abc"));

    // A new message start drops an unfinished one; a stray continuation is ignored.
    c.events.clear();
    // The second frame is itself a fragment, so it replaces the first. A final data frame in the
    // same place is a protocol error instead, as a later test shows.
    c.DoRecvBuffer(ServerFrame(2, "lost", false) + ServerFrame(2, "new", false) + ServerFrame(0, "er", true));
    c.DoRecvBuffer(ServerFrame(0, "stray", true));
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0], QByteArray("bin:newer"));
}

TEST(WebSocketParser, CloseFramesReportTheirCode)
{
    struct Case {
        QByteArray payload;
        int code;
        QString reason;
    };
    // The first two payload bytes are the code, high byte first, and the rest is the reason: 0f a1
    // is 15 * 256 + 161 = 4001. With fewer than two bytes there is no code, and 1000 is reported.
    const Case cases[] = {
        {QByteArray::fromHex("03e8"), 1000, ""},
        {QByteArray::fromHex("0fa1") + "bye", 4001, "bye"},
        {QByteArray::fromHex("03"), 1000, ""},  // one byte: no code
        {QByteArray(), 1000, ""},
    };
    for (const Case& k : cases) {
        TProbeClient c;
        c.DoRecvBuffer(ServerFrame(8, k.payload));
        ASSERT_EQ(c.closes.size(), 1u);
        EXPECT_EQ(c.closes[0].first, k.code);
        EXPECT_EQ(c.closes[0].second, k.reason);
    }
}

TEST(WebSocketParser, OversizedFrameFailsBeforeItsPayloadArrives)
{
    TProbeClient c;
    // No payload is fed at all, so the announced length alone has to trip the limit.
    c.MaxMessageSize = 1000;
    c.DoRecvBuffer(QByteArray::fromHex("827e07d0"));  // 2000 bytes announced
    EXPECT_EQ(c.LastError(), SOCKET_ERROR_TOO_LARGE);

    TProbeClient m;  // fragments together beyond the limit
    m.MaxMessageSize = 1000;
    m.DoRecvBuffer(ServerFrame(2, Pattern(600, 1), false));
    EXPECT_EQ(m.LastError(), 0);
    // Each frame has 600 bytes and passes alone; their sum of 1200 is over the limit. Checking
    // frames singly would let a message of many fragments grow without end.
    m.DoRecvBuffer(ServerFrame(0, Pattern(600, 2), true));
    EXPECT_EQ(m.LastError(), SOCKET_ERROR_TOO_LARGE);
    EXPECT_TRUE(m.events.empty());
}

// A whole data frame while a fragmented message is unfinished breaks the
// protocol: it is never glued onto the stray fragment (and so lost) but
// fails the connection, which the owner then makes anew.
TEST(WebSocketParser, AWholeMessageInsideAnUnfinishedOneIsAProtocolError)
{
    for (const int8_t opcode : {int8_t(1), int8_t(2)}) {
        TProbeClient c;
        c.DoRecvBuffer(ServerFrame(1, "vfo:0,0,", false) + ServerFrame(opcode, "vfo:0,0,14074000;"));
        EXPECT_EQ(c.LastError(), SOCKET_ERROR_PROTOCOL) << int(opcode);
        EXPECT_TRUE(c.events.empty());
    }
}

// Text beyond MaxTextMessageSize is passed over as it comes, whole or in
// fragments, even byte by byte; the next message is taken as usual, a
// ping inside a passed-over message is answered, binary is not limited.
TEST(WebSocketParser, OversizedTextIsPassedOverAndTheNextMessageTaken)
{
    TProbeClient c;
    c.recordPongs = true;
    c.MaxTextMessageSize = 16;
    int skipped = 0;
    c.OnSkippedText = [&](TWebSocketClient*) { ++skipped; };
    c.DoRecvBuffer(ServerFrame(1, QByteArray(100, ',')) + ServerFrame(1, "ok"));
    // The first 10 bytes fit, 10 more make 20 and tip the message over. Its rest is skipped up to
    // the final frame "c" in the next call, and the text of exactly 16 bytes behind it is still
    // taken.
    c.DoRecvBuffer(ServerFrame(1, QByteArray(10, 'a'), false) + ServerFrame(0, QByteArray(10, 'b'), false));
    c.DoRecvBuffer(ServerFrame(9, "p") + ServerFrame(0, "c", true) + ServerFrame(1, QByteArray(16, 'x')));
    const QByteArray wire = ServerFrame(1, QByteArray(70000, ',')) + ServerFrame(2, QByteArray(40, 'B'));
    // Steps of 7 also cut through the ten-byte header of the 70000-byte frame, and one step holds
    // the end of the skipped text with the start of the binary frame.
    for (qsizetype i = 0; i < wire.size(); i += 7)
        c.DoRecvBuffer(wire.mid(i, 7));
    c.DoRecvBuffer(ServerFrame(1, "next"));
    // Counted once per message, not per fragment or chunk.
    EXPECT_EQ(skipped, 3);
    EXPECT_EQ(c.LastError(), 0);
    EXPECT_EQ(c.events, (std::vector<QByteArray>{"text:ok", "text:" + QByteArray(16, 'x'),
                                                  "bin:" + QByteArray(40, 'B'), "text:next"}));
    EXPECT_EQ(c.pongsSent, std::vector<QByteArray>{"p"});
}

// --- Against Qt's WebSocket server -------------------------------------------

TEST(WebSocketClient, TextAndBinaryMessagesBothWaysIncludingLargeOnes)
{
    TQtServer srv;
    TProbeClient client("127.0.0.1", srv.Port());
    // Before start() there is no connection: the call fails, and the text is not kept for later,
    // as srv.texts shows below.
    EXPECT_FALSE(client.SendText("too early"));
    ASSERT_TRUE(srv.Connect(client));

    const QByteArray big = Pattern(200000, 5);
    EXPECT_TRUE(client.SendText(QString("Grüße")));
    EXPECT_TRUE(client.Send("\x01\x02", 2));
    EXPECT_TRUE(client.Send(big, 2));
    // TCP keeps the order, so once both binaries are there, the text sent before them is too and
    // needs no wait of its own.
    ASSERT_TRUE(ProcessEventsUntil([&] { return srv.binaries.size() == 2; }));
    EXPECT_EQ(srv.texts, QStringList{QString("Grüße")});
    EXPECT_EQ(srv.binaries[0], QByteArray("\x01\x02"));
    EXPECT_EQ(srv.binaries[1], big);

    const QByteArray bigBack = Pattern(70000, 9);
    srv.peer->sendTextMessage("ПРИВЕТ");
    srv.peer->sendBinaryMessage(bigBack);
    srv.peer->sendTextMessage(QString(100000, QChar('x')));
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.Get(client.events).size() == 3; }));
    auto events = client.Get(client.events);
    EXPECT_EQ(events[0], QString("text:ПРИВЕТ").toUtf8());
    EXPECT_EQ(events[1], "bin:" + bigBack);
    EXPECT_EQ(events[2], "text:" + QByteArray(100000, 'x'));
    EXPECT_TRUE(client.ev.Errors().empty());
}

TEST(WebSocketClient, FragmentedMessagesFromTheServerArriveWhole)
{
    TQtServer srv;
    TProbeClient client("127.0.0.1", srv.Port());
    client.start();
    ASSERT_TRUE(srv.Accept());
    srv.peer->setOutgoingFrameSize(1000);
    // At 1000 payload bytes a frame, these 5500 bytes travel in six frames and the 6666 bytes of
    // text in seven. Only Accept was awaited, so they may be sent before the client reports itself
    // connected.
    const QByteArray bin = Pattern(5500, 2);
    srv.peer->sendTextMessage(QString(3333, QChar(0x416)));  // two UTF-8 bytes each
    srv.peer->sendBinaryMessage(bin);
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.Get(client.events).size() == 2; }));
    auto events = client.Get(client.events);
    EXPECT_EQ(events[0], "text:" + QString(3333, QChar(0x416)).toUtf8());
    EXPECT_EQ(events[1], "bin:" + bin);
}

TEST(WebSocketClient, PingsAreAnsweredAndPongsSeen)
{
    TQtServer srv;
    TProbeClient client("127.0.0.1", srv.Port());
    ASSERT_TRUE(srv.Connect(client));
    srv.peer->ping("abc");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !srv.pongs.isEmpty(); }));
    EXPECT_EQ(srv.pongs[0], QByteArray("abc"));
    // A pong returns the payload of its ping; this ping has none, so the pong seen is empty.
    EXPECT_TRUE(client.SendPing());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !client.Get(client.pongsReceived).empty(); }));
    EXPECT_EQ(client.Get(client.pongsReceived)[0], QByteArray());
}

TEST(WebSocketClient, ServerCloseIsAnsweredAndEndsTheConnectionCleanly)
{
    TQtServer srv;
    TProbeClient client("127.0.0.1", srv.Port());
    ASSERT_TRUE(srv.Connect(client));
    // 4001 lies in the range left to applications and must be passed on unchanged. An orderly
    // close is not an error, hence the empty error list below.
    srv.peer->close(QWebSocketProtocol::CloseCode(4001), "going away now");
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.ev.Terminates() == 1; }));
    auto closes = client.Get(client.closes);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].first, 4001);
    EXPECT_EQ(closes[0].second, QString("going away now"));
    EXPECT_TRUE(client.ev.Errors().empty());
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.SendText("after"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return srv.disconnected; }));
}

TEST(WebSocketClient, ClientCloseCarriesItsCode)
{
    TQtServer srv;
    TProbeClient client("127.0.0.1", srv.Port());
    ASSERT_TRUE(srv.Connect(client));
    EXPECT_TRUE(client.SendClose(4002, "done"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return srv.disconnected; }));
    EXPECT_EQ(static_cast<int>(srv.peer->closeCode()), 4002);
    EXPECT_EQ(srv.peer->closeReason(), QString("done"));
    // The two ends finish on their own threads, so the server's disconnect does not yet mean that
    // the client has ended.
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.ev.Terminates() == 1; }));
    EXPECT_TRUE(client.ev.Errors().empty());
}

// --- Against a raw peer --------------------------------------------------------

TEST(WebSocketClient, RefusedUpgradeFailsTheConnection)
{
    // The first answer has the wrong status, the second the right status with a fixed accept value
    // that does not belong to this client's key, the third the right value under status 403. So
    // neither status nor accept value is enough alone.
    const std::vector<std::function<QByteArray(const QByteArray&)>> replies = {
        [](const QByteArray&) { return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); },
        [](const QByteArray&) {
            return QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
        },
        [](const QByteArray& key) {
            return "HTTP/1.1 403 Forbidden\r\nSec-WebSocket-Accept: " + WebSocketAcceptKey(key) + "\r\n\r\n";
        },
    };
    for (const auto& reply : replies) {
        TRawPeer raw;
        // Declared after the peer and so destroyed first: the client's thread has ended before the
        // server goes away.
        TProbeClient client("127.0.0.1", raw.Port());
        client.start();
        ASSERT_TRUE(raw.Handshake(reply));
        EXPECT_EQ(client.ev.ErrorIdsAtEnd(), std::vector<int>{SOCKET_ERROR_HANDSHAKE});
        EXPECT_FALSE(client.Connected());
    }
}

TEST(WebSocketClient, NoHandshakeAnswerTimesOut)
{
    TRawPeer raw;
    TProbeClient client("127.0.0.1", raw.Port());
    // Handshake is not called, but the system completes the TCP connection for a listening socket
    // by itself. Connecting thus succeeds and only the answer is missing, which this limit of 300
    // ms covers.
    client.HandshakeTimeout = 300;
    client.start();
    EXPECT_EQ(client.ev.ErrorIdsAtEnd(), std::vector<int>{SOCKET_ERROR_TIMEDOUT});
}

TEST(WebSocketClient, WireBytesOfCloseAndFramesRightBehindTheHandshake)
{
    TRawPeer raw;
    TProbeClient client("127.0.0.1", raw.Port());
    client.start();
    // The server's first frame comes in the same segment as its answer.
    ASSERT_TRUE(raw.Handshake([](const QByteArray& key) {
        // The header name is in lower case because HTTP compares names without case. What follows
        // the blank line is already WebSocket data and has to reach the parser, as the server will
        // not send it again.
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "sec-websocket-accept: " + WebSocketAcceptKey(key) + "\r\n\r\n" + ServerFrame(1, "hello");
    }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.Get(client.events).size() == 1; }));
    EXPECT_EQ(client.Get(client.events)[0], QByteArray("text:hello"));

    EXPECT_TRUE(client.SendClose(1000, ""));
    TWebSocketFrame f;
    ASSERT_TRUE(raw.ReadFrame(f));
    EXPECT_TRUE(f.FIN);
    EXPECT_TRUE(f.Mask);  // client frames are always masked
    EXPECT_EQ(f.Opcode, 8);
    EXPECT_EQ(f.DecodedData.toHex(), QByteArray("03e8"));
}

TEST(WebSocketClient, HostileLengthEndsTheConnectionWithCode1009)
{
    TRawPeer raw;
    TProbeClient client("127.0.0.1", raw.Port());
    client.start();
    ASSERT_TRUE(raw.Handshake());
    // Nothing follows the header, so a client that waited for the payload would hang here.
    raw.peer->write(QByteArray::fromHex("827f0000010000000000"));  // 2^40 bytes announced
    TWebSocketFrame f;
    ASSERT_TRUE(raw.ReadFrame(f));
    EXPECT_EQ(f.Opcode, 8);
    EXPECT_EQ(f.DecodedData.toHex(), QByteArray("03f1"));  // 1009 message too big
    EXPECT_EQ(client.ev.ErrorIdsAtEnd(), std::vector<int>{SOCKET_ERROR_TOO_LARGE});
}

TEST(WebSocketClient, StrayFragmentClosesWith1002)
{
    TRawPeer raw;
    TProbeClient client("127.0.0.1", raw.Port());
    client.start();
    ASSERT_TRUE(raw.Handshake());
    // Same bytes as in the parser test, now to see that the server is told with a close code
    // before the connection ends.
    raw.peer->write(ServerFrame(1, "vfo:0,0,", false) + ServerFrame(1, "vfo:0,0,14074000;"));
    TWebSocketFrame f;
    ASSERT_TRUE(raw.ReadFrame(f));
    EXPECT_EQ(f.Opcode, 8);
    EXPECT_EQ(f.DecodedData.toHex(), QByteArray("03ea"));  // 1002 protocol error
    EXPECT_EQ(client.ev.ErrorIdsAtEnd(), std::vector<int>{SOCKET_ERROR_PROTOCOL});
    EXPECT_TRUE(client.Get(client.events).empty());
}

// --- Against a hostile peer ----------------------------------------------------

TEST(WebSocketClient, PingFloodFromAPeerThatNeverReadsKeepsTheClientSmall)
{
    TRawPeer raw;
    TSocketEvents ev;
    TBufferedPeak buffered;
    TWebSocketClient client("127.0.0.1", raw.Port());  // records nothing itself
    ev.Attach(client);
    // Hooks are set before start(), since the client's thread calls them from then on. What they
    // use is declared before the client and so outlives it.
    client.OnAfterConnect = [&](TTCPClient* c) { buffered.Attach(c->Socket()); };
    client.start();
    ASSERT_TRUE(raw.Handshake());
    // Only after the handshake, for which the peer has to read.
    StopReading(raw.peer);  // the client's pongs back up until it waits to write
    QByteArray pings;
    // 125 bytes are the most a control frame may carry. Each ping takes 127 bytes on the wire and
    // calls for a masked pong of 131, so a client that answered without waiting for room would
    // buffer more than it receives.
    for (int i = 0; i < 512; ++i)
        pings += ServerFrame(9, Pattern(125, i));

    constexpr qint64 Ceiling = 64 << 20;
    const qint64 grown = FloodAndWatch(raw.peer, pings, buffered, Ceiling, 2500);
    EXPECT_LE(buffered.Peak(), 4 << 20);
    EXPECT_LT(grown, Ceiling);
}

TEST(WebSocketClient, EndlessFragmentsCloseWith1009NearTheLimit)
{
    constexpr qint64 Limit = 1 << 20;
    TRawPeer raw;
    TBufferedPeak buffered;
    // Halfway the client stops taking in once, as a busy client would, until
    // the flood has piled up behind it in the kernel.
    std::atomic<qint64> taken{0};
    std::atomic<bool> piledUp{false};
    TProbeClient client("127.0.0.1", raw.Port());
    client.MaxMessageSize = Limit;
    client.OnAfterConnect = [&](TTCPClient* c) { buffered.Attach(c->Socket()); };
    client.OnRecvBuffer = [&](TTCPClient*, const QByteArray& chunk) {
        // fetch_add returns the count before this chunk, so the condition holds only for the chunk
        // that crosses half the limit. The client's thread then sleeps in this hook and takes
        // nothing in. The deadline lets it go on after 2 seconds even if piledUp is not set.
        const qint64 before = taken.fetch_add(chunk.size());
        if (before < Limit / 2 && before + chunk.size() >= Limit / 2) {
            QDeadlineTimer deadline(2000);
            while (!piledUp && !deadline.hasExpired())
                QThread::msleep(1);
        }
    };
    client.start();
    ASSERT_TRUE(raw.Handshake());
    const QByteArray piece = Pattern(16384, 4);
    // Opens a binary message that no later frame ends. At 16384 bytes each, 64 pieces fill the
    // limit of 1 MiB and the next one exceeds it, though each alone is far below.
    qint64 queued = raw.peer->write(ServerFrame(2, piece, false));
    QByteArray more;
    for (int i = 0; i < 16; ++i)
        more += ServerFrame(0, piece, false);

    // The client's 1009 close is not checked on the wire here: it closes
    // with the flood unread, so the kernel resets the line and the peer may
    // lose the frame. Its error tells the decision.
    const qint64 rssBefore = ResidentBytes();
    qint64 rssPeak = rssBefore;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            queued += Flood(raw.peer, more);
            // Bytes given to write, less those still in Qt's buffer and those the client took, are
            // the ones waiting in the kernel. Twice the limit must lie there before the client
            // goes on, more than it may still accept.
            if (queued - raw.peer->bytesToWrite() - taken >= 2 * Limit)
                piledUp = true;
            rssPeak = std::max(rssPeak, ResidentBytes());
            return client.ev.Terminates() > 0;
        },
        10000));
    EXPECT_EQ(client.ev.ErrorIdsAtEnd(), std::vector<int>{SOCKET_ERROR_TOO_LARGE});
    // Beside the message being assembled (at most the limit) the client
    // holds little: the flood waits in the kernel, not in the client.
    EXPECT_LE(buffered.Peak(), Limit / 2);
    EXPECT_LT(rssPeak - rssBefore, 8 * Limit);
}
