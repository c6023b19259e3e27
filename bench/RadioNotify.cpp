// The radio's change path: a frequency written into a driver's snapshot on
// a worker thread until OnTrxDataChange runs on the main thread, a burst of
// 1,000 changes, and the process CPU time of polling the rigctld dummy at
// the default rates (500 ms) for 60 s.
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/MyData.h"
#include "radio/drivers/Hamlib.h"
#include "radio/drivers/RadioDriver.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// A back end whose thread is the benchmark's worker.
class TBenchDriver : public TRadioDriver {
public:
    // The setters below do nothing: these benchmarks feed values in through Publish and never
    // command a radio.
    explicit TBenchDriver(QObject* target) : TRadioDriver(target, WM_CATZR_DATA, 1) {}
    bool Active() const override { return true; }
    void SetFrequency(uint32_t, uint64_t) override {}
    void SetMode(uint32_t) override {}
    void SetTx(bool) override {}
};

// A TTrxData wired to a TBenchDriver through the process-wide hooks, so only one may exist at a
// time. Driver is a borrowed pointer, usable only while the driver handed out by the CreateDriver
// hook lives.
struct TBenchRadio {
    QTemporaryDir Dir;
    TBenchDriver* Driver = nullptr;
    std::unique_ptr<TTrxData> Trx;
    TBenchRadio()
    {
        const QString root = Dir.path() + "/";
        StationHooks().DataFolder = [root] { return root; };
        // Both hooks are set before the TTrxData exists. This one captures this, so the object
        // must stay where it is until its destructor clears the hook.
        RadioHooks().CreateDriver = [this](int, TTrxData& trx, TZrIniFile&) {
            auto d = std::make_unique<TBenchDriver>(trx.Handle());
            // The pointer is taken before the move below, which leaves d empty.
            Driver = d.get();
            return std::unique_ptr<TRadioDriver>(std::move(d));
        };
        Trx = std::make_unique<TTrxData>(1);
        Trx->OpenRadio(catCatZr);
        Trx->SetModeFrom(TModeFrom::mfManual);
    }
    ~TBenchRadio()
    {
        // Trx goes first, while the hooks and the folder are still there; left to member
        // destruction it would outlive the hooks.
        Trx.reset();
        RadioHooks().CreateDriver = nullptr;
        StationHooks().DataFolder = nullptr;
    }
};

using TClock = std::chrono::steady_clock;

// Keeps one change in flight: the main thread raises request, the worker publishes 7000000 +
// request, and the main thread pumps events until the callback has stored that value in seen. The
// benchmark's own time therefore includes waking the worker, while the median and p99 counters run
// only from just before Publish to the callback.
void BM_WorkerToNotification(benchmark::State& state)
{
    TBenchRadio radio;
    std::atomic<int64_t> publishedAt{0};
    std::atomic<uint64_t> seen{0};
    std::vector<double> latenciesUs;
    radio.Trx->OnTrxDataChange = [&](TTrxData* t, uint32_t) {
        const auto now = TClock::now().time_since_epoch().count();
        // The division gives microseconds for a clock that ticks in nanoseconds: 25,000 ticks
        // become 25.
        latenciesUs.push_back(double(now - publishedAt.load()) / 1000.0);
        seen = t->TrxFreqRx();
    };
    std::mutex lock;
    std::condition_variable wake;
    uint64_t request = 0;
    bool stop = false;
    std::thread worker([&] {
        uint64_t done = 0;
        for (;;) {
            std::unique_lock<std::mutex> l(lock);
            // The predicate covers spurious wake-ups and a request raised before the worker began
            // to wait.
            wake.wait(l, [&] { return stop || request != done; });
            if (stop)
                return;
            // The request is copied under the lock, which is then released so that publishing does
            // not hold up the main thread.
            done = request;
            l.unlock();
            // Stamped before Publish; afterwards, the callback could run first and read the
            // previous change's time.
            publishedAt = TClock::now().time_since_epoch().count();
            radio.Driver->Publish([done](TRadioSnapshot& s) { s.Freq = s.FreqA = s.FreqB = 7000000 + done; });
        }
    });
    uint64_t n = 0;
    for (auto _ : state) {
        ++n;
        {
            std::lock_guard<std::mutex> l(lock);
            request = n;
        }
        wake.notify_one();
        // AllEvents returns at once when nothing is pending, so this loop spins and adds no sleep
        // to the latency. Each round waits for a new value, 7000001 first, so an older notice
        // cannot end it.
        while (seen.load() != 7000000 + n)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    {
        // Setting stop under the lock keeps the worker from missing it between its check and its
        // sleep. The join must come before the locals it uses by reference are destroyed.
        std::lock_guard<std::mutex> l(lock);
        stop = true;
    }
    wake.notify_one();
    worker.join();
    std::sort(latenciesUs.begin(), latenciesUs.end());
    if (!latenciesUs.empty()) {
        // With 2,000 samples these are the sorted entries 1000 and 1980; the check above keeps an
        // empty list from being indexed.
        state.counters["median_us"] = latenciesUs[latenciesUs.size() / 2];
        state.counters["p99_us"] = latenciesUs[latenciesUs.size() * 99 / 100];
    }
}
BENCHMARK(BM_WorkerToNotification)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The worker publishes without pausing while the main thread pumps events, so the notices per
// burst show how many callbacks 1,000 changes lead to. Only the last value has to arrive.
void BM_Burst1000(benchmark::State& state)
{
    TBenchRadio radio;
    int notices = 0;
    radio.Trx->OnTrxDataChange = [&](TTrxData*, uint32_t) { ++notices; };
    uint64_t base = 7000000;
    int64_t lost = 0;
    for (auto _ : state) {
        // The step is wider than a burst, so values never repeat: 7010001 to 7011000, then 7020001
        // to 7021000. The end of one burst cannot be taken for the end of the next.
        base += 10000;
        std::thread worker([&radio, base] {
            for (uint64_t i = 1; i <= 1000; ++i)
                radio.Driver->Publish([base, i](TRadioSnapshot& s) { s.Freq = s.FreqA = s.FreqB = base + i; });
        });
        QElapsedTimer t;
        t.start();
        // The five-second limit lets a burst whose last value never arrives end and be counted as
        // lost.
        while (radio.Trx->TrxFreqRx() != base + 1000 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        worker.join();
        // One more pass after the join delivers what is still queued, before the value is judged
        // and the next burst starts.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (radio.Trx->TrxFreqRx() != base + 1000)
            ++lost;
    }
    state.counters["notices_per_burst"] = double(notices) / double(state.iterations());
    state.counters["final_value_lost"] = double(lost);
    if (lost)
        state.SkipWithError("a burst lost its final value");
}
BENCHMARK(BM_Burst1000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// User plus system time of all threads of this process; the rigctld child is not included. For
// example, 1.25 s user and 0.5 s system give 1.75.
double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_RigctldPolling60s(benchmark::State& state)
{
    // Listening on port 0 makes the system choose a free port; the server is closed again so that
    // rigctld can bind it.
    QTcpServer free;
    free.listen(QHostAddress::LocalHost, 0);
    const uint16_t port = free.serverPort();
    free.close();
    QProcess rigctld;
    rigctld.start(QStandardPaths::findExecutable("rigctld"),
                  {"-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", QString::number(port)});
    // A started process may not be listening yet, so a connection is tried until one succeeds or
    // five seconds pass.
    if (!rigctld.waitForStarted(5000) || !WaitForCondition(5000, [port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(100);
        })) {
        state.SkipWithError("rigctld did not start");
        return;
    }
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    StationHooks().DataFolder = [root] { return root; };
    // The settings file carries the chosen port and has to be complete before OpenRadio is called.
    QDir().mkpath(root + "INI/CAT");
    QFile cat(root + "INI/CAT/Hamlib1.ini");
    cat.open(QIODevice::WriteOnly);
    cat.write("[RIGSetup]\r\nNetworkRadio=1\r\nNetAddress=127.0.0.1\r\nNetPort=" + QByteArray::number(port) + "\r\n");
    cat.close();
    int notices = 0;
    for (auto _ : state) {
        TTrxData trx(1);
        trx.OnTrxDataChange = [&notices](TTrxData*, uint32_t) { ++notices; };
        trx.OpenRadio(catHamlib);
        // Taken after OpenRadio, so the cost of opening is left out.
        const double cpuBefore = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // The condition never holds, so the wait lasts the full 60 s.
        WaitForCondition(60000, [] { return false; });
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        // CPU seconds over wall seconds: 0.3 s in 60 s is 0.5 percent.
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / (double(wall.elapsed()) / 1000.0);
        state.counters["cpu_ms"] = cpu * 1000.0;
        trx.CloseRadio();
    }
    state.counters["notices"] = notices;
    StationHooks().DataFolder = nullptr;
    rigctld.kill();
    rigctld.waitForFinished(5000);
}
BENCHMARK(BM_RigctldPolling60s)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
