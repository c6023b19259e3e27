// Entity decoding of broadcast datagrams: ordinary text with a few entities,
// and a hostile datagram that is one run of "&". Both should grow linearly
// with the size of the text.
#include "Utils/core/Utils_String.h"
#include <benchmark/benchmark.h>

static void BM_DecodeAmpersandRun(benchmark::State& state)
{
    const QString text(static_cast<qsizetype>(state.range(0)), QLatin1Char('&'));
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeHtmlEntities(text));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeAmpersandRun)->RangeMultiplier(4)->Range(1024, 64 * 1024)->Complexity();

static void BM_DecodeContactInfo(benchmark::State& state)
{
    QString text;
    while (text.size() < state.range(0))
        text += QStringLiteral("<comment>up 5 &amp; QRZ &lt;5 W&gt; &#x41;&#66; &unknown; a & b</comment>");
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeHtmlEntities(text));
    state.SetComplexityN(text.size());
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_DecodeContactInfo)->RangeMultiplier(4)->Range(1024, 64 * 1024)->Complexity();

BENCHMARK_MAIN();
