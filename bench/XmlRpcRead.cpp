// Reading an XML-RPC answer near the reader's 16 MiB cap from a loopback
// peer that writes it in 16 KiB pieces, without a Content-Length, so that
// only the end tag closes it: the reader's cost per byte as the answer grows.
#include "Utils/net/Utils_XmlRpc.h"
#include "QtBenchmarkMain.h"
#include <QTcpSocket>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Times ReadXmlRpcResponse on answers of three sizes. The answer is built once and sent whole in
// each pass by a short-lived peer thread, while the benchmark thread connects, reads and then
// compares the length received. The listening socket is shared by all passes, but connecting and
// starting the thread are part of the measured time.
QByteArray Answer(qsizetype size)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<methodResponse><params><param><value>";
    const QByteArray tail = "</value></param></params></methodResponse>\r\n";
    // The filler takes up what head and tail leave, so the result is exactly size bytes long; size
    // must not be smaller than the two together.
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

void BM_ReadLongAnswer(benchmark::State& state)
{
    const QByteArray answer = Answer(state.range(0));
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const quint16 port = ntohs(addr.sin_port);
    for (auto _ : state) {
        std::thread peer([&] {
            const int s = ::accept(listener, nullptr, nullptr);
            for (qsizetype at = 0; at < answer.size(); at += 16384)
                if (::send(s, answer.constData() + at, size_t(std::min<qsizetype>(16384, answer.size() - at)), MSG_NOSIGNAL) < 0)
                    break;
            ::close(s);
        });
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket.waitForConnected(5000);
        const QByteArray got = ReadXmlRpcResponse(socket, 60000);
        // The peer must be joined in each pass, as destroying a joinable std::thread ends the
        // program.
        peer.join();
        if (got.size() != answer.size())
            state.SkipWithError("the answer was not read whole");
    }
    ::close(listener);
    state.SetBytesProcessed(state.iterations() * answer.size());
}
// The last size is 16773120 bytes, 4 KiB short of 16 MiB.
BENCHMARK(BM_ReadLongAnswer)->Arg(1 << 20)->Arg(4 << 20)->Arg((16 << 20) - 4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv);
}
