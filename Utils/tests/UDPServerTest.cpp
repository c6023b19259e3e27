/*
 * Runs the UDP receiver, the sending function and the delivery queue over real sockets. A datagram
 * enters on the receiver, whose OnRecvBuffer hands it to a TOnRecvBufferSynch; the queue calls
 * OnProcessMessages on the main thread while ProcessEventsUntil runs the event loop. Tests
 * therefore wait on a condition and never read a result straight after a send. Handlers are
 * attached before start(), and a receiver has to be gone before the queue it feeds. The program
 * state is shared by the whole process, so tests that change it hold a TStateGuard.
 */
#include "SocketTestSupport.h"
#include "Utils/net/UDPServer.h"
#include "Utils/net/Utils_Socket.h"
#include "Utils/core/ZrException.h"
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {
// The handler side: what reached the main thread, one entry per call.
struct TDelivered {
    QList<QByteArray> calls;
    // One call off the main thread turns this false for good, so a single check at the end covers
    // all calls.
    bool allOnMain = true;
    void Attach(TOnRecvBufferSynch& synch)
    {
        // The handler keeps this pointer, so the object must stay in place for as long as the
        // queue can deliver.
        synch.OnProcessMessages = [this](const QByteArray& d) {
            allOnMain = allOnMain && IsMainThread();
            calls << d;
        };
    }
};

// A receiver on a free port feeding a delivery queue.
struct TReceiver {
    // Declared before the queue, and so destroyed after it: the queue's handler points here.
    TDelivered delivered;
    TSocketEvents events;
    TOnRecvBufferSynch synch;
    std::unique_ptr<TUDPServer> server;

    // Port "0" lets the system pick a free port, which is then read back through BoundPort, so
    // tests running side by side do not collide.
    explicit TReceiver(TListenInterface li = liLocalhost, const QString& port = "0")
        : server(std::make_unique<TUDPServer>(port, li))
    {
        delivered.Attach(synch);
        events.Attach(*server);
        server->OnRecvBuffer = synch.Receiver();
    }
    ~TReceiver() { server.reset(); }  // the receiver goes before the queue it feeds
    // Gives true once the receiver's thread has bound its socket, which shows as a port other than
    // 0. Without this wait a test could send to a port nobody listens on yet.
    bool Start()
    {
        server->start();
        return ProcessEventsUntil([&] { return server->BoundPort() != 0; });
    }
    uint16_t Port() const { return server->BoundPort(); }
};

// Puts the program state back on each way out of a test, the early return of a failed ASSERT
// included; otherwise later tests would wait for deliveries that are held back.
struct TStateGuard {
    ~TStateGuard()
    {
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
};
}

TEST(UDPServer, DatagramsReachTheMainThreadOneCallEachInOrder)
{
    TReceiver r;
    ASSERT_TRUE(r.Start());
    SendUDPString("127.0.0.1", r.Port(), "one");
    QThread::msleep(1);
    SendUDPString("127.0.0.1", r.Port(), "two");
    ASSERT_TRUE(ProcessEventsUntil([&] { return r.delivered.calls.size() == 2; }));
    EXPECT_EQ(r.delivered.calls, (QList<QByteArray>{"one", "two"}));
    EXPECT_TRUE(r.delivered.allOnMain);

    QList<QByteArray> burst;
    // No events are processed in this loop, so the queue has to hold what arrives until the wait
    // below.
    for (int i = 0; i < 200; ++i) {
        burst << "datagram " + QByteArray::number(i);
        SendUDPString("localhost", r.Port(), burst.last());
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return r.delivered.calls.size() == 202; }));
    // The first two entries are "one" and "two" from above, hence 2 + 200 = 202 calls and a
    // comparison from index 2.
    EXPECT_EQ(r.delivered.calls.mid(2), burst);
    EXPECT_EQ(r.synch.DroppedCount(), 0u);
}

TEST(UDPServer, TakenPortIsReportedAndEndsTheReceiver)
{
    QUdpSocket holder;
    // DontShareAddress keeps the port exclusive, so the receiver's own bind to it must fail. The
    // holder stays open until the test ends.
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    TReceiver r(liLocalhost, QString::number(holder.localPort()));
    // Not r.Start(): that waits for a bound port, which never comes here.
    r.server->start();
    EXPECT_EQ(r.events.ErrorIdsAtEnd(), std::vector<int>{SOCKET_ERROR_ADDRINUSE});
    EXPECT_EQ(r.events.Terminates(), 1);
    EXPECT_FALSE(r.events.Errors()[0].second.isEmpty());
    EXPECT_EQ(r.server->BoundPort(), 0);
}

TEST(UDPServer, LocalhostReceiverIgnoresOtherAddresses)
{
    // Ends up as the last IPv4 address that is not loopback. On a machine without one it stays
    // null, and only the marker is sent.
    QHostAddress outside;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            outside = a;
    TReceiver r(liLocalhost);
    ASSERT_TRUE(r.Start());
    if (!outside.isNull())
        SendUDPString(outside.toString(), r.Port(), "from outside");
    // Sent second, so its arrival shows that the receiver was working when the first datagram was
    // left out.
    SendUDPString("127.0.0.1", r.Port(), "marker");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !r.delivered.calls.isEmpty(); }));
    ProcessEventsUntil([] { return false; }, 100);  // room for a stray datagram to show up
    EXPECT_EQ(r.delivered.calls, QList<QByteArray>{"marker"});
}

TEST(UDPServer, ReceiveTimeoutRepeatsWhileNothingArrives)
{
    TReceiver r;
    // Set before the thread starts. Waiting for three timeouts shows that one neither ends the
    // receiver nor is reported just once.
    r.server->RecvTimeout = 150;
    ASSERT_TRUE(r.Start());
    ASSERT_TRUE(ProcessEventsUntil([&] { return r.events.Timeouts() >= 3; }));
}

TEST(UDPServer, BroadcastAndMulticast)
{
    TReceiver any(liAny);
    ASSERT_TRUE(any.Start());
    // Without a broadcast route the send throws. GTEST_SKIP returns from the test, so the
    // multicast half is skipped as well.
    try {
        SendUDPString("", any.Port(), "to all");
    } catch (const EZrException& e) {
        GTEST_SKIP() << "no broadcast route: " << e.what();
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return !any.delivered.calls.isEmpty(); }));
    EXPECT_EQ(any.delivered.calls[0], QByteArray("to all"));

    TDelivered delivered;
    TSocketEvents events;
    TOnRecvBufferSynch synch;
    delivered.Attach(synch);
    auto group = std::make_unique<TUDPServer>("0", liAny, true, "239.255.42.99");
    events.Attach(*group);
    group->OnRecvBuffer = synch.Receiver();
    group->start();
    // A receiver that fails to join ends without a port; watching for that too makes the next line
    // fail at once instead of after the full wait.
    ASSERT_TRUE(ProcessEventsUntil([&] { return group->BoundPort() != 0 || events.Terminates() > 0; }));
    ASSERT_NE(group->BoundPort(), 0) << "joining the group failed";
    SendUDPString("239.255.42.99", group->BoundPort(), "group");
    EXPECT_TRUE(ProcessEventsUntil([&] { return delivered.calls == QList<QByteArray>{"group"}; }));
    // The receiver goes before the queue. On the early returns above, the reverse destruction of
    // the locals gives the same order.
    group.reset();
}

// Datagrams to each address family in turn, one too big for UDP between
// them (it throws and the next still goes), and from a thread of its own.
TEST(UDPServer, SendsReachBothFamiliesFromAnyThreadAfterAFailure)
{
    struct TCase {
        const char* host;
        QHostAddress bind;
    };
    // The families alternate and each comes twice, so a send is also tried after one to the other
    // family.
    const TCase cases[] = {{"127.0.0.1", QHostAddress::LocalHost}, {"::1", QHostAddress::LocalHostIPv6},
                           {"127.0.0.1", QHostAddress::LocalHost}, {"::1", QHostAddress::LocalHostIPv6}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.host);
        QUdpSocket peer;
        ASSERT_TRUE(peer.bind(c.bind, 0));
        const uint16_t port = peer.localPort();
        // A UDP length field has 16 bits, so 65535 bytes is its ceiling and 70000 cannot be sent.
        EXPECT_THROW(SendUDPString(c.host, port, QByteArray(70000, 'x')), EZrException);
        SendUDPString(c.host, port, "after");
        // Joined before the wait, which fixes the order "after", "worker" and keeps the captured
        // references valid.
        std::thread worker([&] { SendUDPString(c.host, port, "worker"); });
        worker.join();
        QList<QByteArray> got;
        ASSERT_TRUE(ProcessEventsUntil([&] {
            // Takes everything pending, since both datagrams may be there at the first check.
            while (peer.hasPendingDatagrams())
                got << peer.receiveDatagram().data();
            return got.size() >= 2;
        }));
        EXPECT_EQ(got, (QList<QByteArray>{"after", "worker"}));
    }
}

TEST(UDPServer, SendToAnUnknownHostThrows)
{
    // The top-level domain .invalid is reserved and never resolves.
    EXPECT_THROW(SendUDPString("no-such-host.invalid", 9, "x"), EZrException);
}

TEST(OnRecvBufferSynch, DatagramsWaitWhileTheProgramIsNotRunning)
{
    // Declared before the receiver, so the state is restored only after the receiver and its queue
    // are gone.
    TStateGuard guard;
    TReceiver r;
    ASSERT_TRUE(r.Start());
    SetProgramState(psBusy);
    SendUDPString("127.0.0.1", r.Port(), "a");
    SendUDPString("127.0.0.1", r.Port(), "b");
    // Both datagrams are seen waiting in the queue first; the events run after that would deliver
    // them if the state did not hold them back.
    ASSERT_TRUE(ProcessEventsUntil([&] { return r.synch.Count() == 2; }));
    ProcessEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(r.delivered.calls.isEmpty());
    SetProgramState(psWorking);
    ASSERT_TRUE(ProcessEventsUntil([&] { return r.delivered.calls.size() == 2; }));
    EXPECT_EQ(r.delivered.calls, (QList<QByteArray>{"a", "b"}));
}

TEST(OnRecvBufferSynch, BoundedQueueDropsTheOldestAndCounts)
{
    TOnRecvBufferSynch synch;
    synch.MaxCount = 5;
    // Adds 0 to 7 to a queue of 5: 0, 1 and 2 are pushed out, 3 to 7 stay. That gives a count of
    // 5, 3 dropped, and "3" as the oldest left.
    for (int i = 0; i < 8; ++i)
        synch.Add(QByteArray::number(i));
    EXPECT_EQ(synch.Count(), 5);
    EXPECT_EQ(synch.DroppedCount(), 3u);
    EXPECT_EQ(synch.Get(), QByteArray("3"));
    EXPECT_EQ(synch.Count(), 4);
    while (synch.Count())
        synch.Get();
    EXPECT_EQ(synch.Get(), QByteArray());  // none waits
}

TEST(OnRecvBufferSynch, FreeingTheQueueDropsWaitingDatagrams)
{
    TStateGuard guard;
    int calls = 0;
    {
        TOnRecvBufferSynch synch;
        synch.OnProcessMessages = [&](const QByteArray&) { ++calls; };
        SetProgramState(psBusy);
        // Called directly, with no server and no socket behind it.
        synch.OnRecvBuffer(nullptr, "x");
        synch.OnRecvBuffer(nullptr, "y");
        ProcessEventsUntil([] { return false; }, 30);
    }
    // The state now allows delivery, but the queue is destroyed, so a delivery still pending must
    // not reach the handler.
    SetProgramState(psWorking);
    ProcessEventsUntil([] { return false; }, 30);
    EXPECT_EQ(calls, 0);
}

TEST(OnRecvBufferSynch, FailingHandlerIsReportedAndDeliveryGoesOn)
{
    TOnRecvBufferSynch synch;
    QList<QByteArray> seen;
    QStringList failures;
    synch.OnProcessMessages = [&](const QByteArray& d) {
        // Noted before the throw, so a datagram whose handler fails is counted in seen too.
        seen << d;
        if (d == "bad")
            throw EZrException("malformed datagram");
    };
    synch.OnProcessError = [&](const QString& m) { failures << m; };
    synch.OnRecvBuffer(nullptr, "bad");
    synch.OnRecvBuffer(nullptr, "good");
    ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QList<QByteArray>{"bad", "good"}));
    EXPECT_EQ(failures, QStringList{"malformed datagram"});

    // Not every failure is a std::exception: delivery still goes on.
    seen.clear();
    failures.clear();
    synch.OnProcessMessages = [&](const QByteArray& d) {
        seen << d;
        if (d == "odd")
            throw 42;
    };
    synch.OnRecvBuffer(nullptr, "odd");
    synch.OnRecvBuffer(nullptr, "next");
    ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QList<QByteArray>{"odd", "next"}));
    // An int carries no message, so only the number of reports is checked.
    EXPECT_EQ(failures.size(), 1);
}

TEST(UDPServer, HandlerExceptionStillEndsTheReceiver)
{
    TSocketEvents events;
    TUDPServer server("0", liLocalhost);
    events.Attach(server);
    // Set on the server itself with no queue between, so the exception is raised inside the
    // receiver and not in a delivery on the main thread.
    server.OnRecvBuffer = [](TUDPServer*, const QByteArray&) { throw std::runtime_error("handler failed"); };
    server.OnFatalError = [](TZrThread*, const QString&) {};
    server.start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.BoundPort() != 0; }));
    SendUDPString("127.0.0.1", server.BoundPort(), "x");
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.isFinished(); }));
    EXPECT_EQ(server.FatalError(), QStringLiteral("handler failed"));
    EXPECT_EQ(events.Terminates(), 1);
    // The port returns to 0 when the receiver ends, so a value other than 0 stands for a socket
    // that is open.
    EXPECT_EQ(server.BoundPort(), 0);
}
