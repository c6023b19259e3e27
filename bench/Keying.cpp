// CW keying under a long text at 200 cpm ("PARIS " for the argument's
// seconds; 60 is the figure to report).
// - BM_KeyerEdges: Brantor's keying thread on a line that records when it
//   switched, against the ideal schedule of the same text (anchored at the
//   first key-down's deadline), at CWPriority 0 and 3 (the second argument;
//   3 needs the right to raise the nice value). Counters: p50, p99 and the
//   largest lateness behind each edge's own deadline in microseconds, p99
//   of the drift behind the ideal schedule, and the edges that came early
//   (must be 0).
// - BM_TransmissionCpu: the real Brantor (bin/Brantor beside bench/)
//   started through the CW server link, a pseudo-terminal handed over as its
//   CW port, the CW sender feeding it the text character by character from
//   a stand-in CW window, as Kavro3 does. Counters: CPU of both processes
//   together as percent of one core during the transmission (and of each),
//   and Brantor's CPU while it waits idle for as long afterwards.
#include "ProcessCpu.h"
#include "QtBenchmarkMain.h"
#include "brantor/Keyer.h"
#include "brantor/MorseSequencer.h"
#include "radio/cwserver/CWServerLink.h"
#include "cwkey/CWServerCommands.h"
#include "radio/keying/GetCharThread.h"
#include "cwkey/SerialDescriptor.h"
#include "radio/tests/FakeCWWindow.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/ExternalProgramChannel.h"
#include "Utils/net/IPCServerZr.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {
using TClock = std::chrono::steady_clock;

constexpr int KeySpeedCpm = 200;

// "PARIS " is 50 dots of 6000/cpm ms: 1.5 s at 200 cpm.
QString ParisText(int seconds)
{
    const int words = std::max(1, seconds * KeySpeedCpm / 300);
    return QStringLiteral("PARIS ").repeated(words);
}

class TRecordingLine : public TKeyLine {
public:
    bool Key(bool, QString&) override
    {
        const TClock::time_point now = TClock::now();
        std::lock_guard<std::mutex> lock(FLock);
        Edges.push_back(now);
        return true;
    }
    std::vector<TClock::time_point> Edges;

private:
    std::mutex FLock;
};

// The key-down and key-up times of the text, in ns from the first key-down,
// as the sequencer's marks and spaces give them without any lateness.
std::vector<int64_t> IdealEdges(const QString& text, const TKeyTiming& timing)
{
    TMorseSequencer sequencer;
    sequencer.SetTiming(timing);
    sequencer.Feed(text + QChar(cwEndOfText));
    std::vector<int64_t> edges;
    int64_t at = 0;
    for (;;) {
        const TMorseSequencer::TStep step = sequencer.Next();
        if (step.Kind != TMorseSequencer::TStep::Key)
            break;
        if (step.MarkNs > 0) {
            edges.push_back(at);
            at += step.MarkNs;
            edges.push_back(at);
        }
        at += step.SpaceNs;
    }
    return edges;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

void BM_KeyerEdges(benchmark::State& state)
{
    const QString text = ParisText(int(state.range(0)));
    TKeyTiming timing;
    timing.Speed = KeySpeedCpm;
    const std::vector<int64_t> ideal = IdealEdges(text, timing);
    for (auto _ : state) {
        auto line = std::make_shared<TRecordingLine>();
        line->Edges.reserve(ideal.size() + 4);
        TKeyer keyer;
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        std::vector<TClock::time_point> dues;  // each edge's own deadline (keying thread only)
        dues.reserve(ideal.size() + 4);
        keyer.OnEdge = [&](bool, TClock::time_point due) { dues.push_back(due); };
        keyer.OnFinished = [&](uint64_t) {
            std::lock_guard<std::mutex> l(lock);
            done = true;
            finished.notify_all();
        };
        const auto started = TClock::now();
        keyer.Start(line, timing, int(state.range(1)));
        keyer.Feed(text + QChar(cwEndOfText));
        {
            std::unique_lock<std::mutex> l(lock);
            finished.wait_for(l, std::chrono::seconds(state.range(0) * 2 + 30), [&] { return done; });
        }
        state.SetIterationTime(std::chrono::duration<double>(TClock::now() - started).count());
        if (!done || line->Edges.size() != ideal.size() || dues.size() != ideal.size()) {
            state.SkipWithError("the keyer did not key the whole text");
            return;
        }
        // Late: behind the edge's own deadline (a wake-up more than 200 us
        // late moves the rest of the schedule on, so no element is cut
        // short). Drift: behind the ideal schedule from the first edge on.
        std::vector<double> lateUs, driftUs;
        int early = 0;
        for (size_t i = 0; i < ideal.size(); ++i) {
            const double late = std::chrono::duration<double, std::micro>(line->Edges[i] - dues[i]).count();
            const auto ideally = dues[0] + std::chrono::nanoseconds(ideal[i]);
            driftUs.push_back(std::chrono::duration<double, std::micro>(line->Edges[i] - ideally).count());
            early += late < 0 ? 1 : 0;
            lateUs.push_back(late);
        }
        state.counters["edges"] = double(ideal.size());
        state.counters["late_p50_us"] = Percentile(lateUs, 0.50);
        state.counters["late_p99_us"] = Percentile(lateUs, 0.99);
        state.counters["late_max_us"] = *std::max_element(lateUs.begin(), lateUs.end());
        state.counters["drift_p99_us"] = Percentile(driftUs, 0.99);
        state.counters["early"] = early;
    }
}

double OwnCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_TransmissionCpu(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const QString folder = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo::exists(folder + QStringLiteral("/Brantor"))) {
        state.SkipWithError("no bin/Brantor beside bench/");
        return;
    }
    for (auto _ : state) {
        if (!LoadCWServer(folder).isEmpty() ||
            !RunUntil([] { return CWServerChannel() && CWServerChannel()->RemoteHandle() != 0; }, 10000)) {
            DeinitCwServer();
            state.SkipWithError("Brantor did not start");
            return;
        }
        const int64_t brantor = GetProcessIdByExeName(CWServerProgramPath(), true);
        // The CW port: a pseudo-terminal (its lines cannot be set; Brantor
        // tells that once and keys the timing all the same).
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QString error;
        const int fd = master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0
                           ? OpenSerialDescriptor(QString::fromLocal8Bit(::ptsname(master)), 9600, error)
                           : -1;
        const int remote = fd >= 0 ? CWServer_DuplicateHandle(fd, true) : -1;
        if (remote < 0) {
            if (fd >= 0)
                ::close(fd);
            ::close(master);
            DeinitCwServer();
            state.SkipWithError("the CW port was not handed over");
            return;
        }
        SendCommandToCWServer(CWServerSetupComPortCommand(1, remote, 0));

        TFakeCWWindow window;
        window.Text = ParisText(seconds);
        window.Auto = true;
        window.SpeedBox = KeySpeedCpm;
        bool ended = false;
        auto sender = std::make_shared<TGetCharThread>(window, 1, BrantorServerEnd(), nullptr, 0);
        sender->OnEnded = [&] { ended = true; };
        QElapsedTimer clock;
        clock.start();
        const double ownBefore = OwnCpuSeconds(), brantorBefore = CpuSeconds(brantor);
        sender->start();
        const bool whole = RunUntil([&] { return ended; }, int64_t(seconds) * 2000 + 30000);
        const double wall = double(clock.elapsed()) / 1000.0;
        const double senderCpu = OwnCpuSeconds() - ownBefore, brantorCpu = CpuSeconds(brantor) - brantorBefore;
        state.SetIterationTime(wall);
        if (!whole) {
            sender->Stop();
            state.SkipWithError("the transmission did not end");
        } else {
            sender->wait();
            // As long again with nothing to key.
            const double idleBefore = CpuSeconds(brantor);
            RunUntil([] { return false; }, int64_t(wall * 1000));
            state.counters["cpu_pct"] = 100.0 * (senderCpu + brantorCpu) / wall;
            state.counters["sender_pct"] = 100.0 * senderCpu / wall;
            state.counters["brantor_pct"] = 100.0 * brantorCpu / wall;
            state.counters["idle_brantor_pct"] = 100.0 * (CpuSeconds(brantor) - idleBefore) / wall;
            state.counters["sent"] = window.Sent;
        }
        ::close(master);
        DeinitCwServer();
    }
}
}  // namespace

// Arguments: seconds, CWPriority (0 normal, 3 the highest nice value).
BENCHMARK(BM_KeyerEdges)->Args({10, 0})->Args({60, 0})->Args({60, 3})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TransmissionCpu)->Arg(10)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, [] { SetHandOffGatedByState(false); });
}
