// The fldigi engine of the digital-mode window under load.
//
// FldigiEngineThreads: the engine's polling thread against the scripted
// fldigi of ScriptedFldigi.h (receiving: status "rx", two characters per
// rx.get_data), while the main thread drains ReceivedStr ten times a
// second as the window does. A copy of sleep(1) named "fldigi" runs, so the
// engine sees fldigi running and every round makes its process check. The
// time is the CPU time of the threads the engine (argument 0) or the engine
// and the fldigi link (argument 1) started, per second of wall time;
// cpu_pct is that share of one core. Aim: under 5 % alone, under 8 % with
// the link polling too.
//
// Optimised build (RelWithDebInfo), 6 cores shared with other builds: at
// load 6-7, /0 3.8 % of a core, about 116 calls a second (five calls a
// round: status, text, modem, carrier, status), /1 5.8-6.4 %, about 213
// calls a second; at load 12-14, /0 4.4-4.9 % and /1 7.0-7.8 %. The main
// thread's share 0.05-0.3 %.
#include "digital/links/FldigiExtProg.h"
#include "digital/engines/FldigiEngine.h"
#include "digital/tests/DigitalTestHost.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "QtBenchmarkMain.h"
#include "BenchStation.h"
#include "ScriptedFldigi.h"
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

TBenchStation* GStation = nullptr;

void Setup()
{
    GStation = InstallBenchStation();
    // No X11 display: the engine does not look for fldigi's window.
    qunsetenv("DISPLAY");
}

void FldigiEngineThreads(benchmark::State& state)
{
    const bool withLink = state.range(0) == 1;
    QProcess fldigi;
    const QString config = StartStandInFldigi(GStation->Dir.path(), fldigi);
    if (config.isEmpty()) {
        state.SkipWithError("the stand-in fldigi process did not start");
        return;
    }
    TScriptedFldigi server(config);
    TDigitalTestHost host;
    const QSet<QString> before = ThreadIds();
    TFldigiEngine engine(host);
    engine.Port = server.Port;
    QString why;
    if (!engine.Start(why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    TFldigi_ExtProg* link = nullptr;
    if (withLink) {
        auto owned = std::make_unique<TFldigi_ExtProg>();
        link = owned.get();
        link->Port = server.Port;
        SetActiveExtProg(std::move(owned));
        link->RunExtProg();
        link->Start();
    }
    // The window's receive tick.
    QTimer rxTimer;
    QObject::connect(&rxTimer, &QTimer::timeout, [&host] { host.ReceivedStr().GetStrAndClear(); });
    rxTimer.start(100);
    RunUntil([] { return false; }, 300);
    const QSet<QString> added = ThreadIds() - before;
    if (added.size() != (withLink ? 2 : 1)) {
        state.SkipWithError("the polling threads were not found");
        FreeActiveExtProg();
        return;
    }
    auto cpuNs = [&added] {
        int64_t sum = 0;
        for (const QString& tid : added)
            sum += ThreadCpuNs(tid);
        return sum;
    };
    double pctSum = 0, callsSum = 0, mainPctSum = 0;
    int rounds = 0;
    for (auto _ : state) {
        const int64_t cpu0 = cpuNs();
        const int64_t calls0 = server.Calls;
        timespec m0 {}, m1 {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m0);
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m1);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = double(cpuNs() - cpu0) / 1e9;
        state.SetIterationTime(cpu / seconds);
        pctSum += 100.0 * cpu / seconds;
        callsSum += double(server.Calls - calls0) / seconds;
        mainPctSum += 100.0 * (double(m1.tv_sec - m0.tv_sec) + double(m1.tv_nsec - m0.tv_nsec) / 1e9) / seconds;
        ++rounds;
    }
    state.counters["cpu_pct"] = pctSum / rounds;
    state.counters["calls_per_s"] = callsSum / rounds;
    state.counters["main_thread_pct"] = mainPctSum / rounds;
    FreeActiveExtProg();
    engine.Stop();
    fldigi.kill();
    fldigi.waitForFinished(5000);
}
BENCHMARK(FldigiEngineThreads)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(argc, argv, Setup, [] {
        FreeActiveExtProg();
        FreeBenchStation();
    });
}
