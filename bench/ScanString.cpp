// Parsing rate of the mask scanner on cluster spot lines, the text the spot
// server reads most.
#include "Utils/settings/Utils_ScanString.h"
#include <benchmark/benchmark.h>

static void BM_ScanDXdeLine(benchmark::State& state)
{
    const QString line = QStringLiteral("DX de W3LPL:     14025.0  DL1ABC       CQ CQ TEST up 2                1234Z FN20");
    const QString mask = QStringLiteral("DX de %s:%p%f%p%w*%2d%2dZ*");
    QString spotter, dx, comment;
    double freq;
    int32_t hh, mm;
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanStringZr(line, mask, {&spotter, &freq, &dx, &comment, &hh, &mm}, '.', ssfStoreStars));
}
BENCHMARK(BM_ScanDXdeLine);

BENCHMARK_MAIN();
