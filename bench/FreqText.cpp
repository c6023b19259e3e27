// The frequency text of every grid cell: FromFreqToVisibleStr in each unit
// of the "Set freq format" menu, as the program's format gives it (target:
// under 1 µs per call).
#include "radio/FreqText.h"
#include <benchmark/benchmark.h>
#include <array>

namespace {

// Frequencies of a log: HF to VHF, odd hertz included.
std::array<double, 8> benchFrequencies()
{
    return {1.8305, 3.573, 7.074, 14.2501, 14.025305, 21.0741, 50.313, 144.174};
}

void BM_FromFreqToVisibleStr(benchmark::State& state)
{
    const int32_t mult = int32_t(state.range(0));
    SetProgramFreqFormat(mult, 4);
    const auto freqs = benchFrequencies();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FromFreqToVisibleStr(freqs[i]));
        i = (i + 1) % freqs.size();
    }
    state.SetLabel(GetFreqMhzKhzHzStr().toStdString() + (mult == kFreqFormatDotted ? " dotted" : ""));
    SetProgramFreqFormat(kFreqFormatMhz, 4);
}
BENCHMARK(BM_FromFreqToVisibleStr)->Arg(kFreqFormatMhz)->Arg(kFreqFormatKhz)->Arg(kFreqFormatHz)->Arg(kFreqFormatDotted);

// With digit groups, as a grid with a thousand separator shows them.
void BM_FromFreqToVisibleStrGrouped(benchmark::State& state)
{
    TFreqFormat format;
    format.Mult = int32_t(state.range(0));
    format.DecimalSeparator = QLatin1Char(',');
    format.ThousandSeparator = QStringLiteral(" ");
    const auto freqs = benchFrequencies();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FromFreqToVisibleStr(freqs[i], format));
        i = (i + 1) % freqs.size();
    }
}
BENCHMARK(BM_FromFreqToVisibleStrGrouped)->Arg(kFreqFormatMhz)->Arg(kFreqFormatKhz)->Arg(kFreqFormatHz);

}  // namespace

BENCHMARK_MAIN();
