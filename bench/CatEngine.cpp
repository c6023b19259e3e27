// The own CAT engine: the process CPU time of polling a radio at the
// default rates (500 ms) for 30 s, the time from a reply's last byte to the
// change notification on the main thread, parsing every shipped rig file,
// and the byte search over growing buffers.
#include "QtBenchmarkMain.h"
#include "Utils/core/Utils_Messages.h"
#include "radio/drivers/CatEngine.h"
#include "radio/drivers/RigDescription.h"
#include "radio/TrxData.h"
#include "radio/drivers/ZrByteArray.h"
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TBenchClock = std::chrono::steady_clock;

// One status command: "IF;" answered by 38 bytes with the frequency.
const QByteArray BenchRigFile = "[STATUS1]\r\nCommand=(IF;)\r\nReplyLength=38\r\nValidate=(IF" +
                                QByteArray(35, '.') + ";)\r\nValue1=2|11|vfText|1|0|pmFreq\r\n";

// The radio on the master side of a pseudo-terminal: answers every "IF;"
// with its current frequency and notes when the reply's last byte went out.
class TBenchRadio {
public:
    TBenchRadio()
    {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&FMaster, &FSlave, name, &raw, nullptr) != 0)
            return;
        SlavePath = QString::fromLatin1(name);
        FThread = std::thread([this] { Run(); });
    }
    ~TBenchRadio()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        if (FMaster >= 0)
            ::close(FMaster);
        if (FSlave >= 0)
            ::close(FSlave);
    }
    QString SlavePath;
    std::atomic<uint64_t> Freq{14074000};
    std::atomic<TBenchClock::rep> LastByteAt{0};
    std::atomic<uint64_t> LastSentFreq{0};
    std::atomic<int> Replies{0};

private:
    void Run()
    {
        QByteArray input;
        while (!FStop) {
            pollfd p{FMaster, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            input.append(buffer, n);
            for (qsizetype end = input.indexOf(';'); end >= 0; end = input.indexOf(';')) {
                const QByteArray command = input.left(end);
                input.remove(0, end + 1);
                if (command != "IF")
                    continue;
                const uint64_t f = Freq;
                const QByteArray reply = "IF" + QByteArray::number(qulonglong(f)).rightJustified(11, '0') +
                                         QByteArray(24, '0') + ";";
                if (::write(FMaster, reply.constData(), size_t(reply.size())) == reply.size()) {
                    LastSentFreq = f;
                    LastByteAt = TBenchClock::now().time_since_epoch().count();
                    ++Replies;
                }
            }
        }
    }
    int FMaster = -1, FSlave = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

struct TBenchEngine {
    QTemporaryDir Rigs;
    TBenchRadio Radio;
    TZrMessageWindow Window;
    std::unique_ptr<TRig> Rig;
    std::atomic<uint64_t> SeenFreq{0};
    TBenchClock::time_point SeenAt;
    int Messages = 0;
    explicit TBenchEngine(int statusPollInterval)
    {
        QFile file(Rigs.path() + "/Bench.ini");
        if (!file.open(QIODevice::WriteOnly) || file.write(BenchRigFile) != BenchRigFile.size())
            return;
        file.close();
        TRigSettings s;
        s.Radio = "Bench";
        s.COMPort = Radio.SlavePath;
        s.StatusCommandPollInterval = statusPollInterval;
        Window.OnMessage = [this](uint32_t msg, intptr_t, intptr_t) -> intptr_t {
            if (msg == WM_CATZR_DATA && Rig) {
                SeenFreq = Rig->Snapshot().Freq;
                SeenAt = TBenchClock::now();
                ++Messages;
                if (Waiting)
                    Waiting();
            }
            return 0;
        };
        Rig = std::make_unique<TRig>(s, 1, &Window, true, Rigs.path());
    }
    bool Ok() const { return Rig && Rig->Active(); }
    // Runs the event loop (sleeping in it) until `done` holds after a
    // notification, or `ms` passed.
    bool RunUntil(const std::function<bool()>& done, int ms)
    {
        if (done())
            return true;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        Waiting = [&] {
            if (done())
                loop.quit();
        };
        loop.exec();
        Waiting = nullptr;
        return done();
    }
    std::function<void()> Waiting;
};

double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The default rates: a status command every 500 ms, nothing changing. The
// figure includes the fake radio's thread.
void BM_CatEnginePolling30s(benchmark::State& state)
{
    for (auto _ : state) {
        TBenchEngine e(500);
        if (!e.Ok()) {
            state.SkipWithError("engine did not start");
            return;
        }
        e.RunUntil([&] { return e.SeenFreq == 14074000; }, 5000);
        const int repliesBefore = e.Radio.Replies;
        const double cpuBefore = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        e.RunUntil([] { return false; }, 30000);
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / (double(wall.elapsed()) / 1000.0);
        state.counters["cpu_ms"] = cpu * 1000.0;
        state.counters["polls"] = e.Radio.Replies - repliesBefore;
    }
}
BENCHMARK(BM_CatEnginePolling30s)->Iterations(1)->Unit(benchmark::kSecond);

// A changed frequency in a reply: from the reply's last byte leaving the
// radio until the main thread holds the new value.
void BM_CatReplyToNotification(benchmark::State& state)
{
    TBenchEngine e(20);
    if (!e.Ok()) {
        state.SkipWithError("engine did not start");
        return;
    }
    e.RunUntil([&] { return e.SeenFreq == 14074000; }, 5000);
    std::vector<double> latenciesUs;
    uint64_t freq = 14074000;
    int late = 0;
    for (auto _ : state) {
        freq += 10;
        e.Radio.Freq = freq;
        if (!e.RunUntil([&] { return e.SeenFreq == freq; }, 5000)) {
            ++late;
            continue;
        }
        const auto sent = TBenchClock::time_point(TBenchClock::duration(e.Radio.LastByteAt.load()));
        latenciesUs.push_back(std::chrono::duration<double, std::micro>(e.SeenAt - sent).count());
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    if (!latenciesUs.empty()) {
        state.counters["median_us"] = latenciesUs[latenciesUs.size() / 2];
        state.counters["p99_us"] = latenciesUs[latenciesUs.size() * 99 / 100];
        state.counters["max_us"] = latenciesUs.back();
    }
    state.counters["late"] = late;
}
BENCHMARK(BM_CatReplyToNotification)->Iterations(300)->Unit(benchmark::kMillisecond);

// Every rig file the program ships, through the one parser.
void BM_ParseShippedRigFiles(benchmark::State& state)
{
    std::vector<QByteArray> files;
    const QDir dir(QStringLiteral(KAVRO_SOURCE_DIR "/data/Rigs"));
    for (const QString& name : dir.entryList({"*.ini"}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.push_back(f.readAll());
    }
    if (files.empty()) {
        state.SkipWithError("no rig files");
        return;
    }
    for (auto _ : state)
        for (const QByteArray& bytes : files)
            benchmark::DoNotOptimize(ParseRigDescription(bytes, true, false));
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_ParseShippedRigFiles)->Unit(benchmark::kMillisecond);

// A pattern that almost matches everywhere: the search stays linear.
void BM_IndexAtLinear(benchmark::State& state)
{
    const int size = int(state.range(0));
    TZrByteArray buffer(QByteArray(size, 'a') + "b");
    const QByteArray pattern = QByteArray(63, 'a') + "b";
    for (auto _ : state)
        benchmark::DoNotOptimize(buffer.IndexAt(pattern));
    state.SetComplexityN(size);
}
BENCHMARK(BM_IndexAtLinear)->RangeMultiplier(8)->Range(1 << 10, 1 << 22)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv);
}
