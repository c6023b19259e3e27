// Decoding and encoding the shared spot files: 10,000 records each way.
#include "Utils/station/Spot.h"
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kRecords = 10000;

// Builds the same records on every call, so decoding and encoding are measured on equal data. Only
// ten different DX calls occur, DL0ABC to DL9ABC.
QByteArray MakeFile()
{
    QByteArray file;
    file.reserve(kRecords * TSpot::RecordSize);
    for (int i = 0; i < kRecords; ++i) {
        TSpot s;
        s.SetDXCall(QStringLiteral("DL%1ABC").arg(i % 10));
        s.SetCountry("Germany");
        s.SetInfo("CQ up 2 tnx fer spot");
        s.SetSpotterCall("OK1XYZ-#");
        s.SetBandADIF("20m");
        s.SetMode("CW");
        // Times count in days: 46000.5 is noon, and each step of 1e-5 is 0.864 s, so the file
        // spans about 2.4 hours.
        s.DateTimeSpot = 46000.5 + i * 1e-5;
        s.Freq = 14000000 + uint64_t(i) * 100;
        s.BandName = 14.0;
        s.SpotSource = 1;
        AppendSpotRecord(file, s);
    }
    return file;
}

void BM_DecodeSpotRecords(benchmark::State& state)
{
    const QByteArray file = MakeFile();
    std::vector<TSpot> spots;
    for (auto _ : state) {
        // Clearing a vector keeps its capacity, so only the first pass can pay for growth.
        spots.clear();
        benchmark::DoNotOptimize(DecodeSpotRecords(file.constData(), file.size(), spots));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DecodeSpotRecords)->Unit(benchmark::kMillisecond);

void BM_EncodeSpotRecords(benchmark::State& state)
{
    const QByteArray file = MakeFile();
    std::vector<TSpot> spots;
    // Decoded once outside the loop, so only the encoding is timed.
    DecodeSpotRecords(file.constData(), file.size(), spots);
    QByteArray out;
    for (auto _ : state) {
        out.clear();
        // Clearing a QByteArray gives up its memory, so each pass includes one full allocation but
        // no regrowth while appending.
        out.reserve(kRecords * TSpot::RecordSize);
        for (const TSpot& s : spots)
            AppendSpotRecord(out, s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_EncodeSpotRecords)->Unit(benchmark::kMillisecond);

// Decoding with the texts read, as the spot reader does for each record.
void BM_DecodeAndReadTexts(benchmark::State& state)
{
    const QByteArray file = MakeFile();
    std::vector<TSpot> spots;
    for (auto _ : state) {
        spots.clear();
        DecodeSpotRecords(file.constData(), file.size(), spots);
        int length = 0;
        // The summed lengths give the getters a used result. The difference from
        // BM_DecodeSpotRecords is roughly the cost of reading the three texts.
        for (const TSpot& s : spots)
            length += int(s.GetDXCall().size() + s.GetInfo().size() + s.GetSpotterCall().size());
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DecodeAndReadTexts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
