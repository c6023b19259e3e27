// The digital-mode window's receive side on a generated log of a million
// QSOs (calls from MASTER.SCP when hamradio-files is installed, 30 years of
// dates, the real cty.dat, the worked/confirmed statistics of that log):
// text arriving at 40 characters a second, a call in every line, so every
// 100 ms tick of the window hands over 4 characters and the last line
// changes; the tick moves them into the receive window and colours the
// calls of the changed line by their status (dupe, new call, new band, new
// country), with the repaint that follows.
//
// Target: at most 1 ms per changed line.
//
// Optimised build (build-run/bench/bench_DigitalWindow), 8-core machine
// shared with other jobs (load about 14): the window's work for one changed
// line (move, trim, colour) 33 to 46 us, 4.5 characters of it painted by a
// status; with the receive window's repaint that follows 2.8 to 2.9 ms, nearly all
// of it TEditZr drawing each visible character of the pane.
#include "QtBenchmarkMain.h"
#include "StatusLogBench.h"
#include "controls/EditZr.h"
#include "digital/window/DigitalForm.h"
#include "log/CallStatus.h"
#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int LogSize = 1000000;
constexpr int CharsPerTick = 4;  // 40 characters a second, a tick every 100 ms

TStatusLogBench GBench;

// RTTY: a digital log mode, as the active window gives the radio.
void Setup() { GBench.Setup(LogSize, QStringLiteral("RTTY"), 14070000); }

void Finish()
{
    FreeStatistics();
    GBench.Finish();
}

// One receive tick: 4 characters of "CQ DE <call> <call> PSE K" lines into
// the buffer, the tick (move, trim, colour the changed line), and with
// argument 0 the repaint that follows (argument 1: the window's work alone).
// Counter: characters of the changed line painted by a status of the log.
void BM_ReceiveTick(benchmark::State& state)
{
    TDigitalForm form(nullptr, GBench.View.get());
    form.resize(980, 664);
    form.show();
    QCoreApplication::processEvents();
    form.RXTimer->stop();  // the benchmark ticks itself
    QString stream;
    size_t line = 0, at = 0;
    int64_t coloured = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (at + CharsPerTick > size_t(stream.size())) {
            const QString& call = GBench.Calls[(line++ * 7919) % GBench.Calls.size()];
            stream = stream.mid(qsizetype(at)) + QStringLiteral("CQ DE ") + call + u' ' + call + QStringLiteral(" PSE K\n");
            at = 0;
        }
        const QString piece = stream.mid(qsizetype(at), CharsPerTick);
        at += CharsPerTick;
        state.ResumeTiming();
        form.ReceivedStr().Add(piece);
        form.RXTimerTimer();
        if (state.range(0) == 0)
            QCoreApplication::processEvents();
        state.PauseTiming();
        const TEditZr& rx = *form.RXWindowMain;
        const int last = rx.LineCount() - 1;
        for (const TCharAttr& c : rx.Strings().FArray[size_t(last)].FItems)
            coloured += c.FontColor != rx.NewFontColor() || c.BkColor != rx.BackgroundColor() ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["coloured_chars_per_tick"] = benchmark::Counter(double(coloured), benchmark::Counter::kAvgIterations);
    state.counters["log_qsos"] = LogSize;
}
BENCHMARK(BM_ReceiveTick)->ArgName("no_repaint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(argc, argv, Setup, Finish);
}
