// Engine 0 of the digital-mode window on the sound-card FFT source fed from
// memory (a tone in noise at 11025 Hz, in 20 ms blocks), its strip shown
// with four channel windows open, every panel at waterfall speed 7 (6 ms
// frames):
// - EngineWithFourChannelsCpu: the main thread's CPU time over 10 s
//   against one core; target at most 25 %. ffts_per_frame: FFTs computed
//   per frame of a panel; target at most 1 (the five panels share one FFT
//   a block of sound).
// Offscreen by default; under Xvfb with QT_QPA_PLATFORM=xcb xvfb-run -a.
//
// Measured (optimised build, offscreen, machine loaded to 14 on 8 cores):
// 18.5 % of one core, 163 frames a second a panel, 0.30 FFTs a frame (one
// a 20 ms block of sound). Before the spectrum view drew only the frame
// shown, 30.6 %.
#include "digital/engines/MMVariEngine.h"
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/spectrum/SoundFFTModem.h"
#include "digital/tests/DigitalTestHost.h"
#include "QtBenchmarkMain.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kEngineRate = 11025.0;

const std::vector<int16_t>& engineSound()
{
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> s(size_t(kEngineRate) * 4);
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0.0, 0.01);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = int16_t(
                std::lround(32767 * (0.1 * std::sin(2 * std::numbers::pi * 1200 * double(i) / kEngineRate) + noise(random))));
        return s;
    }();
    return samples;
}

double engineThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The FFT source, counting the panels' reads.
class TCountingFFTModem : public TSoundFFTModem {
public:
    int64_t Reads = 0;
    int ReadFFT(int32_t* values, int count) override
    {
        ++Reads;
        return TSoundFFTModem::ReadFFT(values, count);
    }
};

void EngineWithFourChannelsCpu(benchmark::State& state)
{
    SetMsgPresenter([](const QString&, const QString&, uint32_t) { return IDOK; });
    for (auto _ : state) {
        QTemporaryDir dir;
        TZrIniFile mainIni(dir.filePath(QStringLiteral("kavro.ini")));
        TZrIniFile viewIni(dir.filePath(QStringLiteral("kavro_view.ini")));
        viewIni.WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("WaterfallSpeed"), 7);
        TDigitalTestHost host;
        auto owned = std::make_unique<TCountingFFTModem>();
        TCountingFFTModem* modem = owned.get();
        modem->OpenMemorySource(kEngineRate, 1);
        TMMVariEngine engine(host, std::move(owned), dir.filePath(QStringLiteral("MMVARI_Kavro.ini")), &mainIni, &viewIni);
        QWidget* window = host.Window();
        window->resize(980, 130);
        QWidget* strip = engine.SpectrumStrip(window);
        strip->setGeometry(0, 0, 980, 121);
        QString why;
        engine.Start(why);
        window->show();
        for (int n = 1; n <= 4; ++n)
            engine.OpenChannelWindow(n);
        QCoreApplication::processEvents();

        size_t at = 0;
        QTimer sound;
        sound.setTimerType(Qt::PreciseTimer);
        sound.setInterval(20);
        QObject::connect(&sound, &QTimer::timeout, [&] {
            const std::vector<int16_t>& s = engineSound();
            if (at + 220 > s.size())
                at = 0;
            modem->FeedSamples(s.data() + at, 220);
            at += 220;
        });
        sound.start();
        const int64_t ffts = modem->FFTCount(), reads = modem->Reads;
        const double cpu = engineThreadCpu();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = double(wall.elapsed()) / 1000.0;
        const double frames = double(modem->Reads - reads) / 5.0;  // five panels read the source
        state.counters["cpu_percent_of_core"] = 100.0 * (engineThreadCpu() - cpu) / seconds;
        state.counters["frames_per_s"] = frames / seconds;
        state.counters["ffts_per_frame"] = frames > 0 ? double(modem->FFTCount() - ffts) / frames : 0.0;
        state.counters["interval_ms"] = engine.FFTPanel()->FFTReadTimer().interval();
        sound.stop();
        engine.Stop();
    }
    SetMsgPresenter({});
}
BENCHMARK(EngineWithFourChannelsCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(argc, argv);
}
