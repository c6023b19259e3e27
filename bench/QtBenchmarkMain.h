#pragma once
// The main of a benchmark program that needs a Qt application object;
// `prepare` runs once before the benchmarks, `finish` once after them.
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <functional>

inline int RunQtBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {},
                           const std::function<void()>& finish = {})
{
    QCoreApplication app(argc, argv);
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
