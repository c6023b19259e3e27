// WebSocket receive speed: 4 KiB binary frames from a loopback server to
// TWebSocketClient, and the frame parser alone on large and split input.
#include "Utils/net/WebSocketClient.h"
#include <QCoreApplication>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
// Measures WebSocket receiving in two ways: through a real loopback connection and by feeding
// bytes directly to the parser. In the first, TBlastServer runs on its own thread, answers one
// handshake and sends a prepared block per request, while the benchmark thread waits until the
// client's callback has counted every frame of it. The other two benchmarks skip sockets and push
// slices of a prepared stream into TParserProbe. ServerFrames supplies the bytes for all three.
constexpr int FrameSize = 4096;
constexpr int FramesPerBlock = 1024;  // 4 MiB per benchmark iteration

QByteArray ServerFrames(int count, int size)
{
    QByteArray payload(size, 'k');
    QByteArray one = TWebSocketFrame::Create(2, payload, payload, false, true).ToBuffer();
    QByteArray all;
    all.reserve(one.size() * count);
    for (int i = 0; i < count; ++i)
        all += one;
    return all;
}

// A blocking loopback server: answers the handshake, then writes one block
// of frames each time it is asked to.
class TBlastServer {
public:
    TBlastServer()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(FListen, 1);
        // The address was bound with port 0, so the system picked a free port, and getsockname is
        // the way to learn it. Listening starts before the thread does, so a client may connect
        // before accept is reached and simply waits in the queue.
        socklen_t len = sizeof addr;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    ~TBlastServer()
    {
        {
            // Setting the flag under the lock keeps the wake-up from falling between the server
            // thread's check of its condition and its going to sleep.
            std::lock_guard l(FLock);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }
    void SendBlock()
    {
        {
            std::lock_guard l(FLock);
            // A count, not a flag: two requests made while a block is still being written give two
            // more blocks.
            ++FRequests;
        }
        FWake.notify_all();
    }

private:
    void Run()
    {
        int peer = ::accept(FListen, nullptr, nullptr);
        QByteArray request;
        char buf[4096];
        // A read may return only part of the request, so bytes are gathered until the blank line
        // that ends the HTTP header.
        while (!request.contains("\r\n\r\n")) {
            ssize_t n = ::read(peer, buf, sizeof buf);
            if (n <= 0)
                return;
            request.append(buf, n);
        }
        QByteArray key;
        for (const QByteArray& line : request.split('\n'))
            if (line.startsWith("Sec-WebSocket-Key:"))
                key = line.mid(18).trimmed();
        // The key was taken from position 18, the length of "Sec-WebSocket-Key:", and trimmed of
        // the leading space and the carriage return that splitting at line feeds leaves behind.
        WriteAll(peer, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: " + WebSocketAcceptKey(key) + "\r\n\r\n");
        const QByteArray block = ServerFrames(FramesPerBlock, FrameSize);
        for (;;) {
            std::unique_lock l(FLock);
            FWake.wait(l, [&] { return FStop || FRequests > 0; });
            if (FStop)
                break;
            --FRequests;
            // The lock is given up before the long write, so SendBlock can post a request
            // meanwhile.
            l.unlock();
            WriteAll(peer, block);
        }
        ::close(peer);
    }
    static void WriteAll(int fd, const QByteArray& data)
    {
        qsizetype off = 0;
        // A write may accept fewer bytes than offered, so it continues from off until the whole
        // block is out.
        while (off < data.size()) {
            ssize_t n = ::write(fd, data.constData() + off, data.size() - off);
            if (n <= 0)
                return;
            off += n;
        }
    }

    int FListen = -1;
    int FPort = 0;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FWake;
    int FRequests = 0;
    bool FStop = false;
};

// Makes DoRecvBuffer callable from outside. The benchmarks never start this client, so the host
// and port are only there to satisfy the constructor.
class TParserProbe : public TWebSocketClient {
public:
    TParserProbe() : TWebSocketClient("127.0.0.1", "1") {}
    using TWebSocketClient::DoRecvBuffer;
};
}

static void BM_WebSocketReceive4KiBFrames(benchmark::State& state)
{
    TBlastServer server;
    TWebSocketClient client("127.0.0.1", QString::number(server.Port()));
    std::atomic<int64_t> messages{0};
    // The callback is set before start(), so it is in place when the first frame arrives. Frames
    // of another size are not counted.
    client.OnRecvBinary = [&](TWebSocketClient*, const QByteArray& b) {
        if (b.size() == FrameSize)
            messages.fetch_add(1, std::memory_order_relaxed);
    };
    client.start();
    // Also ends when the client thread finishes, so a failed connection is reported below instead
    // of spinning forever.
    while (!client.Connected() && !client.isFinished())
        std::this_thread::yield();
    if (!client.Connected()) {
        state.SkipWithError("no connection");
        return;
    }
    int64_t expected = 0;
    for (auto _ : state) {
        expected += FramesPerBlock;
        server.SendBlock();
        // The message count is never reset, so the target is cumulative: 1024 after the first
        // pass, 2048 after the second. Waiting here keeps one block at most under way.
        while (messages.load(std::memory_order_relaxed) < expected)
            std::this_thread::yield();
    }
    state.SetBytesProcessed(expected * FrameSize);
    state.SetItemsProcessed(expected);
}
BENCHMARK(BM_WebSocketReceive4KiBFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

// The parser alone: 4 KiB frames arriving in chunks of the given size.
static void BM_WebSocketParseChunks(benchmark::State& state)
{
    const int chunk = static_cast<int>(state.range(0));
    const QByteArray stream = ServerFrames(FramesPerBlock, FrameSize);
    TParserProbe parser;
    int64_t messages = 0;
    parser.OnRecvBinary = [&](TWebSocketClient*, const QByteArray&) { ++messages; };
    // The same parser serves all passes, which works because the stream ends on a frame boundary.
    // A chunk of 1000 bytes spreads each frame over at least five calls; the 4 MiB chunk needs
    // two, as the frame headers push the stream just past 4 MiB.
    for (auto _ : state)
        for (qsizetype off = 0; off < stream.size(); off += chunk)
            parser.DoRecvBuffer(stream.mid(off, chunk));
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_WebSocketParseChunks)->Arg(1000)->Arg(65536)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// One large frame split into 64 KiB receives: the time grows with the
// size, not with its square.
static void BM_WebSocketParseLargeFrame(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const QByteArray stream = ServerFrames(1, size);
    TParserProbe parser;
    for (auto _ : state)
        for (qsizetype off = 0; off < stream.size(); off += 65536)
            parser.DoRecvBuffer(stream.mid(off, 65536));
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_WebSocketParseLargeFrame)->Arg(1 << 20)->Arg(4 << 20)->Arg(16 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
