/*
 * Tests a channel that carries text commands between a server end and a client end, both within
 * one process and with a separate peer program. The tests build the server first, from a channel
 * name, and a client on that name then announces itself, which gives the server a remote handle to
 * answer to. Delivery runs through the event loop, so the checks come after ProcessEventsUntil has
 * seen a condition come true or run out of time. Texts are gathered by a read handler, and error
 * boxes are looked up in the recorded messages. The last test covers the message windows and their
 * handles alone.
 */
#include "Utils/net/IPCServerZr.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/ZrException.h"
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Each test runs its own copy of the peer program, so that its channel
// (named after the program's path) is its own.
QString copyPeer(const QTemporaryDir& dir)
{
    const QString target = dir.filePath(QStringLiteral("peer"));
    // A failed copy gives an empty path, which Start() later turns into false.
    if (!QFile::copy(QStringLiteral(KAVRO_IPC_PEER), target))
        return {};
    // The owner's execute bit is needed to start the copy as a program.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Links in the temporary folder's path are resolved, so that the channel name is made from the
    // real path of the program.
    return QFileInfo(target).canonicalFilePath();
}

// Keeps empty texts apart from commands, because the reply to a client's announcement arrives as
// an empty text. Counting it as a command would upset the comparisons of whole lists.
struct TReceived {
    QStringList Texts;
    int Empty = 0;
    void Attach(TIPCCustomZr& end)
    {
        // The handler holds this object's address, so the object must stay in place while events
        // are processed.
        end.OnReadEvent = [this](TIPCCustomZr*, const QString& s) {
            if (s.isEmpty())
                ++Empty;
            else
                Texts << s;
        };
    }
};

// A server end and the peer program as its client, started.
struct TPeerLink {
    // Members are initialised in the order they are declared: Peer is copied into Dir, and Server
    // takes its name from Peer. Reordering them would use a member before it is built.
    QTemporaryDir Dir;
    QString Peer = copyPeer(Dir);
    TIPCServerZr Server{IPCChannelName(Peer)};
    TReceived Got;
    QProcess Process;
    TPeerLink() { Got.Attach(Server); }
    bool Start()
    {
        Process.start(Peer, {});
        // With no copy to run, the empty path ends the test at once, without waiting for a start.
        return !Peer.isEmpty() && Process.waitForStarted();
    }
    // Runs the event loop while waiting, so the server end can go on serving the peer until it
    // exits. Gives false after 10 s.
    bool Ended() { return ProcessEventsUntil([&] { return Process.state() == QProcess::NotRunning; }, 10000); }
};

// Texts of 1, 255 and 300 bytes in turn, each telling its place.
QString commandText(int i)
{
    // For example 0 gives "A", 1 gives "1" and 254 dots, 2 gives "2:" and 298 hyphens. The letters
    // wrap round: 27 gives "B", since 27 % 26 is 1.
    switch (i % 3) {
    case 0:
        return QString(QChar(u'A' + i % 26));
    case 1:
        return QString::number(i).leftJustified(255, QLatin1Char('.'));
    default:
        return (QString::number(i) + QLatin1Char(':')).leftJustified(300, QLatin1Char('-'));
    }
}
}

TEST(IPCChannel, ThousandCommandsBothWaysInOrderWithAnotherProcess)
{
    TPeerLink link;
    TIPCServerZr& server = link.Server;
    TReceived& got = link.Got;
    bool closed = false;
    server.OnCloseOwnerApp = [&](TIPCCustomZr*) { closed = true; };
    // Written before the client exists: delivered after its announcement.
    server.WriteString(QStringLiteral("EARLY"));
    ASSERT_TRUE(link.Start());
    // The first echo shows that the peer is up; if it stays away, the peer's error output is shown
    // with the failure.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !got.Texts.isEmpty(); }, 10000)) << link.Process.readAllStandardError().toStdString();
    EXPECT_EQ(got.Texts.value(0), QStringLiteral("ECHO:EARLY"));
    EXPECT_NE(server.RemoteHandle(), 0u);

    QStringList expected{QStringLiteral("ECHO:EARLY")};
    // This loop processes no events itself, so the texts pile up and the channel has to keep their
    // order.
    for (int i = 0; i < 1000; ++i) {
        server.WriteString(commandText(i));
        expected << QStringLiteral("ECHO:") + commandText(i);
    }
    // Waits for 1001 texts, the early one included. Using >= ends the wait on a surplus text too,
    // which the exact comparison then reports.
    ASSERT_TRUE(ProcessEventsUntil([&] { return got.Texts.size() >= expected.size(); }, 120000)) << got.Texts.size();
    EXPECT_EQ(got.Texts, expected);

    // The client asks the server's program to close.
    server.WriteString(QStringLiteral("QUIT"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return closed; }, 10000));
    EXPECT_TRUE(link.Ended());
    EXPECT_EQ(link.Process.exitCode(), 0);
}

TEST(IPCChannel, CloseRemoteAppEndsTheClientProgram)
{
    TPeerLink link;
    ASSERT_TRUE(link.Start());
    // The server has nobody to ask to close until the client has announced itself.
    ASSERT_TRUE(ProcessEventsUntil([&] { return link.Server.RemoteHandle() != 0; }, 10000));
    link.Server.CloseRemoteApp();
    ASSERT_TRUE(link.Ended());
    // Exit code 3 tells this ending from the one after QUIT, which gives 0.
    EXPECT_EQ(link.Process.exitCode(), 3);
    EXPECT_EQ(link.Process.readAllStandardOutput().trimmed(), QByteArray("CLOSED"));
}

TEST(IPCChannel, ClientOfAnotherPathDoesNotReachTheServer)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first"));
    TIPCServerZr server(IPCChannelName(first));
    TReceived got;
    got.Attach(server);
    // Messages left by an earlier test would otherwise satisfy the checks below.
    ClearRecordedMessages();
    {
        const QString other = dir.filePath(QStringLiteral("other"));
        TIPCClientZr client(IPCChannelName(other));  // no server of its own: waits about 3 s
        EXPECT_EQ(client.RemoteHandle(), 0u);
        client.WriteString(QStringLiteral("HELLO"));
        // The condition never holds, so this just runs events for 300 ms, time enough for a text
        // on the wrong channel to show up.
        ProcessEventsUntil([] { return false; }, 300);
        // Calling back() on an empty list is undefined, hence the assertion first.
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_TRUE(RecordedMessages().back().Text.endsWith(QStringLiteral("Server Handle = 0!")));
        EXPECT_EQ(RecordedMessages().back().Caption, QStringLiteral("Error ") + IPCChannelName(other));
    }
    EXPECT_EQ(server.RemoteHandle(), 0u);
    EXPECT_TRUE(got.Texts.isEmpty());
}

TEST(IPCChannel, SecondClientReplacesFirstAndAnnouncementReplyIsEmpty)
{
    QTemporaryDir dir;
    const QString name = IPCChannelName(dir.filePath(QStringLiteral("prog")));
    TIPCServerZr server(name);
    TReceived toServer;
    toServer.Attach(server);
    TIPCClientZr a(name);
    TReceived toA;
    toA.Attach(a);
    // Both halves of the greeting are awaited: the server has taken the handle of a, and a has had
    // its empty reply.
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.RemoteHandle() == a.Handle() && toA.Empty > 0; }));
    TIPCClientZr b(name);
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.RemoteHandle() == b.Handle(); }));
    // The server now answers b, yet a can still write to it.
    a.WriteString(QStringLiteral("from a"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !toServer.Texts.isEmpty(); }));
    EXPECT_EQ(toServer.Texts, QStringList{QStringLiteral("from a")});
}

TEST(IPCChannel, BusyReadMutexNeitherFreezesNorStallsTheChannel)
{
    QTemporaryDir dir;
    const QString name = IPCChannelName(dir.filePath(QStringLiteral("prog")));
    TIPCServerZr server(name);
    TIPCClientZr client(name);
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.RemoteHandle() == client.Handle(); }));
    // Without a handler the server leaves the text in its block.
    client.WriteString(QStringLiteral("first"));
    // A first byte other than zero shows that the block still holds a text.
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.FileRead()[0] != 0; }));
    client.WriteString(QStringLiteral("second"));
    ProcessEventsUntil([] { return false; }, 100);
    // The second text waits in the client, because the first still fills the block.
    EXPECT_EQ(client.PendingCount(), 1);

    // A second object of the same name as the channel's read mutex plays the part of another
    // reader holding it.
    TZrNamedMutex blocker(QStringLiteral("Global\\") + name + QStringLiteral(".ZrMutexRead"));
    ASSERT_TRUE(blocker.Acquire(0));
    TReceived got;
    got.Attach(server);
    // The client announces the waiting text again; the read finds the mutex
    // busy and waits from the event loop, which goes on.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    // 75 ticks of 20 ms take about 1.5 s of the 3 s allowed; a read that blocked the loop for long
    // would leave too few.
    EXPECT_TRUE(ProcessEventsUntil([&] { return ticks >= 75; }, 3000));
    EXPECT_TRUE(got.Texts.isEmpty());
    blocker.Release();
    ASSERT_TRUE(ProcessEventsUntil([&] { return got.Texts.size() == 2; }, 5000));
    EXPECT_EQ(got.Texts, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST(IPCChannel, BlocksAreTheUsersOwnAndNeverOverrun)
{
    QTemporaryDir dir;
    const QString name = IPCChannelName(dir.filePath(QStringLiteral("prog")));
    TIPCServerZr server(name);
    TIPCClientZr client(name);
    TReceived got;
    got.Attach(server);
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.RemoteHandle() == client.Handle(); }));
    // The last letter takes two bytes in UTF-8, so the counts of characters and bytes differ.
    const QString long1 = QString(1000, QLatin1Char('x')) + QStringLiteral("ü");
    client.WriteString(long1);
    client.WriteString(QString(255, QLatin1Char('y')));
    ASSERT_TRUE(ProcessEventsUntil([&] { return got.Texts.size() == 2; }));
    EXPECT_EQ(got.Texts.value(0), long1);
    EXPECT_EQ(got.Texts.value(1), QString(255, QLatin1Char('y')));
    // No command is a mebibyte long: none of such a text arrives as a command.
    got.Texts.clear();
    client.WriteString(QString(1024 * 1024 + 1000, QLatin1Char('z')));
    client.WriteString(QStringLiteral("next"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !got.Texts.isEmpty(); }, 120000));
    EXPECT_EQ(got.Texts, QStringList{QStringLiteral("next")});
    for (const char* suffix : {".ZrReadMapFile", ".ZrWriteMapFile", ".ZrServerHandle"}) {
        QFileInfo f(RuntimeFolder() + QLatin1Char('/') + SafeObjectName(name + QLatin1String(suffix)) + QStringLiteral(".map"));
        ASSERT_TRUE(f.exists()) << suffix;
        EXPECT_EQ(f.size(), IPC_BLOCK_SIZE);
        // Masks out the owner's bits; what remains must be empty, so group and others can neither
        // read nor write the block.
        EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    }
}

TEST(IPCChannel, HandlerExceptionIsReportedAndTheChannelGoesOn)
{
    QTemporaryDir dir;
    const QString name = IPCChannelName(dir.filePath(QStringLiteral("prog")));
    TIPCServerZr server(name);
    TIPCClientZr client(name);
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.RemoteHandle() == client.Handle(); }));
    QStringList got;
    server.OnReadEvent = [&](TIPCCustomZr*, const QString& s) {
        if (s == QLatin1String("boom"))
            throw EZrException(QStringLiteral("bad command"));
        if (!s.isEmpty())
            got << s;
    };
    int closes = 0;
    server.OnCloseOwnerApp = [&](TIPCCustomZr*) {
        // Counted before the throw, so the wait below can see that the handler ran.
        ++closes;
        throw EZrException(QStringLiteral("close failed"));
    };
    ClearRecordedMessages();
    client.WriteString(QStringLiteral("boom"));
    client.WriteString(QStringLiteral("after"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got, QStringList{QStringLiteral("after")});
    client.CloseRemoteApp();
    // The box is recorded after the handler has thrown, so the call count alone would not be
    // enough to wait for.
    ASSERT_TRUE(ProcessEventsUntil([&] { return closes == 1 && RecordedMessages().size() >= 2; }));
    const auto boxes = RecordedMessages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Exception error!"));
    EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("bad command")));
    EXPECT_TRUE(boxes[1].Text.contains(QStringLiteral("close failed")));
}

TEST(WindowHandles, PostReachesTheWindowUntilItsHandleIsReleased)
{
    TZrMessageWindow w;
    QList<intptr_t> got;
    w.OnMessage = [&](uint32_t msg, intptr_t wParam, intptr_t lParam) {
        // One message adds three entries, so a size of 3 below means exactly one delivery.
        got << msg << wParam << lParam;
        return 0;
    };
    const HWNDZr h = w.Handle();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(w.Handle(), h);
    EXPECT_TRUE(IsWindowZr(h));
    const uint32_t msg = RegisterWindowMessageZr(QStringLiteral("WindowHandles.Test"));
    EXPECT_EQ(RegisteredMessageName(msg), QStringLiteral("WindowHandles.Test"));
    EXPECT_TRUE(PostMessageToHandle(h, msg, 7, -1));
    ASSERT_TRUE(ProcessEventsUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (QList<intptr_t>{msg, 7, -1}));
    w.ReleaseHandle();
    EXPECT_FALSE(IsWindowZr(h));
    // Posting to a released handle, or to 0, reports failure through the result.
    EXPECT_FALSE(PostMessageToHandle(h, msg));
    EXPECT_FALSE(PostMessageToHandle(0, msg));
}
