/*
 * Drives TTCPClient, which works on its own thread, against a real QTcpServer that lives on the
 * test thread. Handlers and timeouts are set before start(); the test then accepts the connection,
 * exchanges bytes and checks the received data, error ids and terminate count. Waits go through
 * ProcessEventsUntil because the server side makes progress only while the test thread handles
 * events. What the client receives crosses back to the test thread through a buffer guarded by a
 * lock.
 */
#include "Utils/net/TCPClient.h"
#include "SocketTestSupport.h"
#include "Utils/net/Utils_Socket.h"
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {
// What a client's events report (they run on the client thread).
struct TClientEvents : TSocketEvents {
    QByteArray received;
    std::function<void()> onChunk;  // runs on the client thread before the chunk is noted

    // The handler captures this, so the events object must outlive the client. The tests declare
    // it before the client, which makes it the later one to be destroyed.
    void Attach(TTCPClient& client)
    {
        TSocketEvents::Attach(client);
        client.OnRecvBuffer = [this](TTCPClient*, const QByteArray& b) {
            // The hook runs before the lock is taken, so a hook that blocks does not also block
            // Received(). If it throws, the chunk is not added.
            if (onChunk)
                onChunk();
            QMutexLocker l(&lock);
            received += b;
        };
    }
    QByteArray Received() const
    {
        QMutexLocker l(&lock);
        return received;
    }
};

// A loopback server on a free port and the one connection it accepts.
struct TLoopbackServer {
    QTcpServer server;
    // Null until Accept() succeeds. The server owns the socket, so it must not be deleted here or
    // used after the server is gone.
    QTcpSocket* peer = nullptr;
    QByteArray got;

    // Port 0 lets the system pick a free port; Port() then gives the one it chose.
    TLoopbackServer() { EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }
    QString Port() const { return QString::number(server.serverPort()); }
    bool Accept()
    {
        if (!ProcessEventsUntil([&] { return server.hasPendingConnections(); }))
            return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
    // The size is the total collected in got since the connection began, not the number of new
    // bytes: ReadUntil(1) followed by ReadUntil(3) waits for two more at most. Accept() must have
    // succeeded first, as peer is used unchecked.
    bool ReadUntil(qsizetype size, int timeoutMs = 5000)
    {
        return ProcessEventsUntil(
            [&] {
                got += peer->readAll();
                return got.size() >= size;
            },
            timeoutMs);
    }
};

// A port nobody listens on.
QString ClosedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    // Read before close(), since a server that no longer listens reports port 0.
    QString port = QString::number(s.serverPort());
    s.close();
    return port;
}
}

TEST(TCPClient, SendsQueuedCommandsInOrderAndPausesOnlyTheOnesBehind)
{
    TLoopbackServer srv;
    TClientEvents ev;
    TTCPClient client("localhost", srv.Port());  // a name is looked up
    ev.Attach(client);
    EXPECT_FALSE(client.SendStr("early"));  // not started: nothing queued
    client.start();
    ASSERT_TRUE(srv.Accept());
    // The server can see the connection before the client thread has marked itself connected, so
    // both sides are waited for.
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.Connected(); }));

    client.SendStr("A");
    // An empty command with a time is a pause that takes its place in the queue: A leaves at once,
    // B and C wait behind it.
    client.SendStr(QByteArray(), 500);
    client.SendStr("B");
    client.SendStr("C");
    ASSERT_TRUE(srv.ReadUntil(1));
    QElapsedTimer sinceA;
    sinceA.start();
    ASSERT_TRUE(srv.ReadUntil(3));
    // The clock starts only when the test has seen A, a little after the pause may have begun, so
    // 400 is asked for instead of the full 500.
    EXPECT_GE(sinceA.elapsed(), 400);
    EXPECT_EQ(srv.got, QByteArray("ABC"));

    srv.peer->write("reply");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Received() == "reply"; }));
    EXPECT_EQ(ev.Timeouts(), 0);  // RecvTimeout 0: never
    EXPECT_TRUE(ev.Errors().empty());
}

TEST(TCPClient, FullQueueKeepsTheLastTenAndReportsTheDrop)
{
    TLoopbackServer srv;
    TClientEvents ev;
    TTCPClient client("127.0.0.1", srv.Port());
    QSemaphore entered, release;
    ev.onChunk = [&] {
        entered.release();
        release.acquire();  // holds the client thread while the queue fills
    };
    ev.Attach(client);
    client.start();
    ASSERT_TRUE(srv.Accept());
    // One byte is enough to bring the client thread into onChunk, where it stays until release is
    // signalled.
    srv.peer->write("x");
    ASSERT_TRUE(ProcessEventsUntil([&] { return entered.tryAcquire(); }));

    QByteArray expected;
    for (int i = 0; i < 12; ++i) {
        QByteArray cmd = "c" + QByteArray::number(i) + ";";
        EXPECT_TRUE(client.SendStr(cmd));
        // Twelve commands go into a queue that keeps ten, so c0 and c1 are pushed out and the peer
        // should get "c2;" to "c11;", 8 * 3 + 2 * 4 = 32 bytes. SendStr still returns true for
        // each, as it is the oldest that goes, not the new one.
        if (i >= 2)
            expected += cmd;
    }
    EXPECT_EQ(client.DroppedCommands(), 2);
    release.release();
    ASSERT_TRUE(srv.ReadUntil(expected.size()));
    EXPECT_EQ(srv.got, expected);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !ev.Errors().empty(); }));
    auto errors = ev.Errors();
    // Two drops give a single report, which carries the count in its text.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, SOCKET_ERROR_COMMANDS_DROPPED);
    EXPECT_TRUE(errors[0].second.contains("2")) << errors[0].second.toStdString();
    EXPECT_TRUE(client.Connected());  // a drop does not end the connection
}

TEST(TCPClient, RefusedConnectionGivesOneErrorAndOneTerminate)
{
    TClientEvents ev;
    TTCPClient client("127.0.0.1", ClosedPort());
    ev.Attach(client);
    // Short enough to fire if the receive timeout also ran without a connection; the check for
    // zero timeouts below relies on it.
    client.RecvTimeout = 50;
    client.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.isFinished(); }));
    auto errors = ev.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, SOCKET_ERROR_CONNREFUSED);
    EXPECT_FALSE(errors[0].second.isEmpty());
    EXPECT_EQ(ev.Terminates(), 1);
    EXPECT_EQ(ev.Timeouts(), 0);
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.SendStr("late"));
}

TEST(TCPClient, BadPortIsReportedWithoutConnecting)
{
    TClientEvents ev;
    TTCPClient client("127.0.0.1", "port");
    ev.Attach(client);
    client.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.isFinished(); }));
    ASSERT_EQ(ev.Errors().size(), 1u);
    EXPECT_EQ(ev.Errors()[0].first, SOCKET_ERROR_BAD_ADDRESS);
    EXPECT_EQ(ev.Terminates(), 1);
}

TEST(TCPClient, PeerClosingEndsTheConnection)
{
    TLoopbackServer srv;
    TClientEvents ev;
    TTCPClient client("127.0.0.1", srv.Port());
    ev.Attach(client);
    client.start();
    ASSERT_TRUE(srv.Accept());
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.Connected(); }));
    srv.peer->write("last words");
    srv.peer->flush();
    srv.peer->close();
    // The terminate event is awaited first, so the data and the error are checked only once the
    // connection is over.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Terminates() == 1; }));
    EXPECT_EQ(ev.Received(), QByteArray("last words"));  // data before the end is delivered
    ASSERT_EQ(ev.Errors().size(), 1u);
    EXPECT_EQ(ev.Errors()[0].first, SOCKET_ERROR_CONNRESET);
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.SendStr("after"));
}

TEST(TCPClient, ReceiveTimeoutRepeatsUntilDataArrives)
{
    TLoopbackServer srv;
    TClientEvents ev;
    TTCPClient client("127.0.0.1", srv.Port());
    ev.Attach(client);
    client.RecvTimeout = 300;
    client.start();
    ASSERT_TRUE(srv.Accept());
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Timeouts() >= 3; }));
    EXPECT_GE(ev.firstTimeoutAt, 280);
    srv.peer->write("data");
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Received() == "data"; }));
    // Taken after the data was seen, so the wait below needs a timeout event that came later.
    const int afterData = ev.Timeouts();
    // The time of the last receipt moved: the next event waits its full time again.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Timeouts() > afterData; }));
    // The clock starts some time after the client received the data, so the bound lies below the
    // 300 of RecvTimeout.
    EXPECT_GE(t.elapsed(), 200);
    EXPECT_TRUE(client.Connected());
}

TEST(TCPClient, DestroyingARunningClientStopsItPromptly)
{
    TLoopbackServer srv;
    TClientEvents ev;
    auto client = std::make_unique<TTCPClient>("127.0.0.1", srv.Port());
    ev.Attach(*client);
    client->start();
    ASSERT_TRUE(srv.Accept());
    client->SendStr(QByteArray(), 10000);  // a long pause must not hold the owner
    QElapsedTimer t;
    t.start();
    // Destroys the client while the 10000 ms pause is queued. The limit of 2000 ms below can hold
    // only if the destructor cuts that pause short.
    client.reset();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(ev.Terminates(), 1);
    EXPECT_TRUE(ev.Errors().empty());
}

TEST(TCPClient, HandlerExceptionStillEndsTheConnection)
{
    TLoopbackServer srv;
    TClientEvents ev;
    TTCPClient client("127.0.0.1", srv.Port());
    ev.onChunk = [] { throw std::runtime_error("handler failed"); };
    ev.Attach(client);
    // An empty handler takes the report that would otherwise be shown as a message box.
    client.OnFatalError = [](TZrThread*, const QString&) {};
    client.start();
    ASSERT_TRUE(srv.Accept());
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.Connected(); }));
    srv.peer->write("x");
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.isFinished(); }));
    EXPECT_EQ(client.FatalError(), QStringLiteral("handler failed"));  // reported as before
    EXPECT_EQ(ev.Terminates(), 1);  // the owner learns of the end
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.SendStr("late"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return srv.peer->state() != QAbstractSocket::ConnectedState; }));
}

TEST(TCPClient, FloodWhileItWaitsToWriteKeepsTheClientSmall)
{
    TLoopbackServer srv;
    TSocketEvents ev;
    TBufferedPeak buffered;
    TTCPClient client("127.0.0.1", srv.Port());
    ev.Attach(client);
    client.OnAfterConnect = [&](TTCPClient* c) { buffered.Attach(c->Socket()); };
    client.start();
    ASSERT_TRUE(srv.Accept());
    // With the peer not reading, the 16 MiB command below cannot be fully sent, and the client has
    // to cope with incoming data while it is stuck writing.
    StopReading(srv.peer);
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.Connected(); }));
    // More than the kernel buffers take: the client waits on this write.
    ASSERT_TRUE(client.SendStr(QByteArray(16 << 20, 'c')));
    const QByteArray chunk(64 * 1024, 's');

    constexpr qint64 Ceiling = 64 << 20;
    const qint64 grown = FloodAndWatch(srv.peer, chunk, buffered, Ceiling, 2500);
    // At most 4 MiB may pile up in the client, a sixteenth of the 64 MiB ceiling given to the
    // flood.
    EXPECT_LE(buffered.Peak(), 4 << 20);
    EXPECT_LT(grown, Ceiling);
    EXPECT_TRUE(client.Connected());
}

TEST(TCPClient, SendThePeerNeverTakesEndsAfterTheWriteTimeout)
{
    TLoopbackServer srv;
    TSocketEvents ev;
    TTCPClient client("127.0.0.1", srv.Port());
    ev.Attach(client);
    client.WriteTimeout = 300;
    client.start();
    ASSERT_TRUE(srv.Accept());
    StopReading(srv.peer);
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.Connected(); }));
    // True means only that the command was queued. The failure comes later, as one timeout error
    // and one terminate event.
    ASSERT_TRUE(client.SendStr(QByteArray(16 << 20, 'c')));
    EXPECT_EQ(ev.ErrorIdsAtEnd(), std::vector<int>{SOCKET_ERROR_TIMEDOUT});
    EXPECT_EQ(ev.Terminates(), 1);
    EXPECT_FALSE(client.Connected());
}
