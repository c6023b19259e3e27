// The spectrum panel as a waterfall, 1000 x 100 px of signal area, on the
// sound-card FFT source fed from memory (a tone in noise at 11025 Hz):
// - WaterfallFrame: one frame (FFT, row, markers and the copy to the
//   window) in milliseconds; target at most 0.5 ms.
// - WaterfallCpu/<speed>: the panel running on its own frame timer for 10 s
//   with the sound arriving in 20 ms blocks, the main thread's CPU time
//   against one core; targets at most 10 % at speed 7 (6 ms), 1 % at speed 1.
// - FivePanelsOneSource: five panels reading one source compute one FFT a
//   frame.
// Offscreen by default; under Xvfb with QT_QPA_PLATFORM=xcb xvfb-run -a.
//
// Measured (optimised build, 2 loaded cores of the shared machine):
// see docs/architecture.md, digital/spectrum.
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/spectrum/SoundFFTModem.h"
#include "QtBenchmarkMain.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kRate = 11025.0;

// A 1000 Hz tone 20 dB below full scale in noise, long enough to loop.
const std::vector<int16_t>& sound()
{
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> s(size_t(kRate) * 4);
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 0.01);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = int16_t(std::lround(32767 * (0.1 * std::sin(2 * std::numbers::pi * 1000 * double(i) / kRate) + noise(random))));
        return s;
    }();
    return samples;
}

// Feeds the next `frames` samples, looping.
struct TFeeder {
    size_t At = 0;
    void Feed(TSoundFFTModem& modem, size_t frames)
    {
        const std::vector<int16_t>& s = sound();
        if (At + frames > s.size())
            At = 0;
        modem.FeedSamples(s.data() + At, int64_t(frames));
        At += frames;
    }
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct TWaterfallBench {
    QWidget Host;
    TFFTPanelZr* Panel;
    TSoundFFTModem Modem;
    explicit TWaterfallBench(int speed)
    {
        Host.resize(1000, 120);
        Panel = new TFFTPanelZr(&Host);
        Panel->resize(1000, 100 + TFFTPanelZr::ScaleHeight);
        Modem.OpenMemorySource(kRate, 1);
        Modem.SetwRxCarrier(0, 1000);
        Modem.SetwTxCarrier(1500);
        Panel->SetViewType(vtWATER);
        Panel->SetMMVARI(&Modem);
        Panel->SetWaterfallSpeed(speed);
        Panel->AddNoteFreq(0, QStringLiteral("note"));
        Host.show();
        QCoreApplication::processEvents();
    }
};

void WaterfallFrame(benchmark::State& state)
{
    TWaterfallBench b(7);
    b.Panel->FFTReadTimer().stop();
    TFeeder feeder;
    for (auto _ : state) {
        feeder.Feed(b.Modem, 66);  // 6 ms of sound
        b.Panel->ReadFFTTick();
        b.Panel->repaint();
    }
    state.counters["frame_ms"] = benchmark::Counter(double(state.iterations()) / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(WaterfallFrame)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// The FFT alone: a block of new sound and one read.
void SoundFFT(benchmark::State& state)
{
    TSoundFFTModem modem;
    modem.OpenMemorySource(kRate, 1);
    TFeeder feeder;
    std::vector<int32_t> bins(TFFTPanelZr::FFTArrayLength);
    for (auto _ : state) {
        feeder.Feed(modem, 66);
        benchmark::DoNotOptimize(modem.ReadFFT(bins.data(), int(bins.size())));
    }
}
BENCHMARK(SoundFFT)->Unit(benchmark::kMicrosecond);

// The part of a frame before the paint: the FFT and the new row.
void WaterfallRow(benchmark::State& state)
{
    TWaterfallBench b(7);
    b.Panel->FFTReadTimer().stop();
    TFeeder feeder;
    for (auto _ : state) {
        feeder.Feed(b.Modem, 66);
        b.Panel->ReadFFTTick();
    }
}
BENCHMARK(WaterfallRow)->Unit(benchmark::kMicrosecond);

// The paint alone: scale, markers, notes and the copy to the window.
void WaterfallPaint(benchmark::State& state)
{
    TWaterfallBench b(7);
    b.Panel->FFTReadTimer().stop();
    for (auto _ : state)
        b.Panel->repaint();
}
BENCHMARK(WaterfallPaint)->Unit(benchmark::kMicrosecond);

void WaterfallCpu(benchmark::State& state)
{
    const int speed = int(state.range(0));
    for (auto _ : state) {
        TWaterfallBench b(speed);
        TFeeder feeder;
        QTimer sound;
        sound.setTimerType(Qt::PreciseTimer);
        sound.setInterval(20);
        QObject::connect(&sound, &QTimer::timeout, [&] { feeder.Feed(b.Modem, 220); });
        sound.start();
        const int64_t ffts = b.Modem.FFTCount();
        const double cpu = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = double(wall.elapsed()) / 1000.0;
        state.counters["cpu_percent_of_core"] = 100.0 * (threadCpuSeconds() - cpu) / seconds;
        state.counters["ffts_per_s"] = double(b.Modem.FFTCount() - ffts) / seconds;
        state.counters["interval_ms"] = b.Panel->FFTReadTimer().interval();
    }
}
BENCHMARK(WaterfallCpu)->Arg(7)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void FivePanelsOneSource(benchmark::State& state)
{
    TSoundFFTModem modem;
    modem.OpenMemorySource(kRate, 1);
    QWidget host;
    host.resize(1000, 600);
    std::vector<TFFTPanelZr*> panels;
    for (int i = 0; i < 5; ++i) {
        auto* p = new TFFTPanelZr(&host);
        p->setGeometry(0, i * 120, 1000, 120);
        p->SetViewType(i % 2 ? vtFFT : vtWATER);
        p->SetMMVARI(&modem);
        p->FFTReadTimer().stop();
        panels.push_back(p);
    }
    host.show();
    TFeeder feeder;
    int64_t frames = 0;
    const int64_t ffts = modem.FFTCount();
    for (auto _ : state) {
        feeder.Feed(modem, 66);
        for (TFFTPanelZr* p : panels)
            p->ReadFFTTick();
        ++frames;
    }
    state.counters["ffts_per_frame"] = double(modem.FFTCount() - ffts) / double(frames);
}
BENCHMARK(FivePanelsOneSource)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(argc, argv);
}
