#pragma once
// The main of a benchmark program that needs a Qt application object;
// `prepare` runs once before the benchmarks, `finish` once after them.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>

// Runs the event loop until `done` (checked at least every 10 ms), without
// spinning; false when `ms` passed first.
inline bool RunUntil(const std::function<bool()>& done, int64_t ms)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

template <class TQtApp>
int RunBenchmarksInApp(int argc, char** argv, const std::function<void()>& prepare,
                       const std::function<void()>& finish)
{
    TQtApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish)
        finish();
    return 0;
}

inline int RunQtBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {},
                           const std::function<void()>& finish = {})
{
    return RunBenchmarksInApp<QCoreApplication>(argc, argv, prepare, finish);
}

// For benchmarks that show windows: offscreen unless a platform is set.
inline int RunQtWidgetBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {},
                                 const std::function<void()>& finish = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return RunBenchmarksInApp<QApplication>(argc, argv, prepare, finish);
}
