// The spot side's figures: rating a batch of 10,000 spots (calls, bands
// and modes as the clusters send them) against the statistics of a
// million-QSO log, one append into a full general store, and a recolour
// of the whole full store outside a contest. One core each.
//
// Optimised build, one pinned core of a shared 8-core machine: rating
// 10,000 spots 10.6 ms (85k calls in the store; aim below 100 ms), an
// append into a full store 17.5 us (aim 50 us), a recolour of 500 spots
// 0.39 ms (aim 20 ms).
#include "spots/store/SpotSettings.h"
#include "spots/store/SpotStatus.h"
#include "spots/store/SpotStore.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "GeneratedLog.h"
#include "QtBenchmarkMain.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

struct TBenchBand {
    const char* Band;
    uint64_t LowHz;
};
const TBenchBand BenchBands[] = {{"160M", 1810000}, {"80M", 3500000}, {"40M", 7000000}, {"30M", 10100000},
                                 {"20M", 14000000}, {"17M", 18068000}, {"15M", 21000000}, {"12M", 24890000},
                                 {"10M", 28000000}, {"6M", 50000000}};
const char* const BenchModes[] = {"CW", "SSB", "FT8", "RTTY", "FT4"};

std::vector<QString> GSpotCalls;
std::vector<TSpot> GSpots;  // 10,000 spots, about a third of their calls in the log
TZrIniFile GSpotIni;
std::unique_ptr<TGlobalThreadSaveVariable> GSpotSettings;

void FillStatistics()
{
    QRandomGenerator random(1999);
    TStatistic* countries = CountryStatistic();
    TStatistic* calls = DupeQSOStatistic();
    for (int i = 0; i < 1000000; ++i) {
        const QString& call = GSpotCalls[random.bounded(quint32(GSpotCalls.size()))];
        TCountryData d;
        GetCountryDataForCall(call, 45000, d);
        const TBenchBand& b = BenchBands[random.bounded(10u)];
        const QString band = QString::fromLatin1(b.Band), mode = QString::fromLatin1(BenchModes[i % 5]);
        const TDateTime date = 35000 + random.bounded(30 * 365);
        const bool cfm = i % 3 == 0;
        if (!d.MainPref.isEmpty())
            countries->Add(d.MainPref, band, mode, cfm, date);
        calls->Add(call, band, mode, cfm, date);
    }
}

TSpot BenchSpot(QRandomGenerator& random, int i)
{
    TSpot s;
    s.ClearData();
    const QString& call = GSpotCalls[random.bounded(quint32(GSpotCalls.size()))];
    const TBenchBand& b = BenchBands[random.bounded(10u)];
    s.SetDXCall(call);
    s.SetBandADIF(QString::fromLatin1(b.Band));
    s.SetMode(QString::fromLatin1(BenchModes[random.bounded(5u)]));
    s.Freq = b.LowHz + random.bounded(60000u) / 100 * 100;
    s.DateTimeOfGet = UTCNow() - 1.0 / 1440 + i * 1e-7;
    s.DateTimeSpot = s.DateTimeOfGet;
    s.SetSpotterCall("DL1AAA");
    s.SetInfo("CQ UP 2");
    TCountryData d;
    GetCountryDataForCall(call, 45000, d);
    s.SetCountry(d.MainPref);
    return s;
}

void Setup()
{
    static QTemporaryDir dir;
    bool fromMasterScp = false;
    GSpotCalls = LoadBenchCalls(&fromMasterScp);
    LoadCountryFiles("/usr/share/hamradio-files");
    const QString file = dir.filePath("bm.kvr2");
    QString error;
    CreateAccessDatabase(file, error);
    TZrConnection c;
    c.Open(file);
    RebuildBandsTableFromBandPlan(KAVRO_SOURCE_DIR "/data", c);
    RebuildModesTableFromFile(KAVRO_SOURCE_DIR "/data", c);
    LoadBandModeTables(c, nullptr, nullptr);
    CreateStatistics(nullptr);
    FillStatistics();
    GSpotSettings = std::make_unique<TGlobalThreadSaveVariable>([] { return &GSpotIni; });
    QRandomGenerator random(7);
    for (int i = 0; i < 10000; ++i)
        GSpots.push_back(BenchSpot(random, i));
}

void BM_RateSpots(benchmark::State& state)
{
    for (auto _ : state)
        for (TSpot& s : GSpots)
            s.CountryStatus = GetSpotCountryStatus(s);
    state.counters["spots"] = double(GSpots.size());
    state.counters["calls_in_log"] = double(DupeQSOStatistic()->Count());
}
BENCHMARK(BM_RateSpots)->Unit(benchmark::kMillisecond);

std::unique_ptr<TSpotsCall> FullStore()
{
    auto store = std::make_unique<TSpotsCall>(500, GSpotSettings.get());
    for (size_t i = 0; store->Count() < 500 && i < GSpots.size(); ++i)
        store->Append(GSpots[i], false);
    return store;
}

void BM_AppendIntoFullStore(benchmark::State& state)
{
    auto store = FullStore();
    size_t next = 600;
    TSpot s;
    for (auto _ : state) {
        s = GSpots[next++ % GSpots.size()];
        s.DateTimeOfGet = UTCNow();  // always the newest: it goes in and the earliest goes out
        benchmark::DoNotOptimize(store->Append(s, false));
    }
    state.counters["stored"] = store->Count();
}
BENCHMARK(BM_AppendIntoFullStore)->Unit(benchmark::kMicrosecond);

void BM_RecolourFullStore(benchmark::State& state)
{
    auto store = FullStore();
    for (auto _ : state)
        store->RecalculateCountryStatus(QString());
    state.counters["stored"] = store->Count();
}
BENCHMARK(BM_RecolourFullStore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, Setup, [] {
        GSpotSettings.reset();
        FreeStatistics();
    });
}
