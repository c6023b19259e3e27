// Playing and recording a 30 s WAV file on the private sound server: the
// process CPU time against one core, and how often position and level are
// reported (at most 20 times a second).
#include "Utils/media/WavePlayer.h"
#include "Utils/media/WaveRecorder.h"
#include "Utils/tests/support/TestSoundServer.h"
#include "QtBenchmarkMain.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <exception>
#include <sys/resource.h>

namespace {

constexpr int kSeconds = 30;

// Adds user and system time of the whole process, so the work of every thread counts, not just the
// caller's. The result has no meaning alone: the benchmarks take one reading before and one after
// and subtract.
double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts the stream's reports and the shortest gap between two of them.
struct TMeterCount {
    int Reports = 0;
    QElapsedTimer Since;
    // Stays -1 until a second report arrives, so a counter of -1 means that no gap was ever
    // measured.
    int64_t ShortestGapMs = -1;

    // The handler keeps a pointer to this meter, so the meter must not be copied or moved once it
    // is bound.
    void Bind(TSoundStream& stream)
    {
        stream.OnLevel = [this](int64_t, double) {
            // The first report only starts the clock. Reports at 0, 60 and 110 ms give gaps of 60
            // and 50, and 50 is kept.
            if (Reports > 0) {
                const int64_t gap = Since.restart();
                ShortestGapMs = ShortestGapMs < 0 ? gap : std::min(ShortestGapMs, gap);
            } else {
                Since.start();
            }
            ++Reports;
        };
    }
    void Report(benchmark::State& state, double cpu, double wallSeconds) const
    {
        // 1.5 CPU seconds over 30 wall seconds give 5. Work on several cores at once can push the
        // figure above 100.
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wallSeconds;
        state.counters["reports_per_s"] = Reports / wallSeconds;
        state.counters["shortest_gap_ms"] = double(ShortestGapMs);
        state.counters["wall_s"] = wallSeconds;
    }
};

// On false the benchmark is already marked as skipped with the server's error, and the caller must
// return before its timing loop.
bool serverRuns(benchmark::State& state)
{
    if (TTestSoundServer::Instance().Started())
        return true;
    state.SkipWithError(TTestSoundServer::Instance().Error().toLocal8Bit().constData());
    return false;
}

void BM_Play30s(benchmark::State& state)
{
    if (!serverRuns(state))
        return;
    QTemporaryDir folder;
    const QString tone = folder.filePath("tone.wav");
    if (!TTestSoundServer::WriteTone(tone, 1000, kSeconds * 1000, 0.5)) {
        state.SkipWithError("cannot write the tone");
        return;
    }
    for (auto _ : state) {
        TWavePlayer player;
        player.SetDeviceByName(TTestSoundServer::SinkBDescription);
        TMeterCount meter;
        meter.Bind(player);
        QEventLoop loop;
        player.OnStop = [&loop] { loop.quit(); };
        // A backstop ten seconds beyond the tone's length, in case OnStop never comes. With the
        // loop as context object, the timer cannot fire into a loop that is already destroyed.
        QTimer::singleShot((kSeconds + 10) * 1000, &loop, &QEventLoop::quit);
        // Both clocks start before Play, so the cost of opening the file and the device is part of
        // the figures.
        const double cpu = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        try {
            player.Play(tone);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        loop.exec();
        meter.Report(state, processCpuSeconds() - cpu, double(wall.elapsed()) / 1000.0);
        if (player.Playing())
            state.SkipWithError("the file did not end in time");
    }
}
// One fixed pass: the counters are assigned, not summed, so a second pass would overwrite the
// first one's figures.
BENCHMARK(BM_Play30s)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Record30s(benchmark::State& state)
{
    if (!serverRuns(state))
        return;
    QTemporaryDir folder;
    for (auto _ : state) {
        TWaveRecorder recorder;
        recorder.SetDeviceByName(TTestSoundServer::MicDescription);
        TMeterCount meter;
        meter.Bind(recorder);
        QEventLoop loop;
        // Here the timer is the normal end, since nothing else quits the loop. It starts before
        // Record, so time spent in that call counts towards the 30 seconds.
        QTimer::singleShot(kSeconds * 1000, &loop, &QEventLoop::quit);
        const double cpu = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        try {
            recorder.Record(folder.filePath("rec.wav"));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        loop.exec();
        // Stop comes before the readings, so its cost is measured too, and before the file's
        // length is read back below.
        recorder.Stop();
        meter.Report(state, processCpuSeconds() - cpu, double(wall.elapsed()) / 1000.0);
        state.counters["recorded_ms"] = double(ReadWaveInfo(folder.filePath("rec.wav")).LengthMs());
    }
}
BENCHMARK(BM_Record30s)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    // The server starts before the first Qt Multimedia call.
    return RunQtBenchmarks(argc, argv, [] {
        // A failed start is only printed here; each benchmark then skips itself through
        // serverRuns.
        if (!TTestSoundServer::Instance().Started())
            std::fprintf(stderr, "the private sound server did not start: %s\n",
                         qPrintable(TTestSoundServer::Instance().Error()));
    });
}
