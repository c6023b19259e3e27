// The cluster window's spots grid refilled from a store of 500 spots: the
// store's table (SpotsToTable under its filters), sorted by the order text,
// and the model reset from it, with a table view on the model (offscreen).
// Sorted by time (the default) and by spotter descending (two keys).
//
// Optimised build, one core of a shared 6-core machine under load: 4.2 ms
// per refill sorted by time, 4.2 ms by spotter descending (aim 10 ms). The
// table is filled unsorted and sorted once; filling it in index order
// placed each row on its own and took 7 ms.
#include "spots/SpotGridModel.h"
#include "spots/SpotGridRules.h"
#include "spots/SpotSettings.h"
#include "spots/SpotStore.h"
#include "QtBenchmarkMain.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Utils_TimeZone.h"
#include "tables/VolgaDataset.h"
#include <QTableView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct TClusterBench {
    TZrIniFile Ini;
    TGlobalThreadSaveVariable Settings{[this] { return &Ini; }};
    TSpotsCall Store{500, &Settings};
    Volga::TVolgaTable Table;
    std::unique_ptr<TSpotGridModel> Model;
    std::unique_ptr<QTableView> View;
};
std::unique_ptr<TClusterBench> GBench;

void PrepareClusterBench()
{
    GBench = std::make_unique<TClusterBench>();
    TClusterBench& b = *GBench;
    const TDateTime now = UTCNow();
    const char* bands[] = {"40M", "20M", "15M", "10M"};
    const uint64_t lows[] = {7000000, 14000000, 21000000, 28000000};
    for (int i = 0; i < 500; ++i) {
        TSpot s;
        s.ClearData();
        s.SetDXCall(qPrintable(QStringLiteral("K%1ABC").arg(i)));
        s.Freq = lows[i % 4] + uint64_t(i) * 100 + 1000;
        s.SetBandADIF(bands[i % 4]);
        s.SetMode("CW");
        s.SetSpotterCall(qPrintable(QStringLiteral("DL%1AA").arg(i % 37)));
        s.SetInfo("CQ up 5 TNX QSO");
        s.DateTimeOfGet = now - double(500 - i) / 86400.0;
        s.DateTimeSpot = s.DateTimeOfGet;
        s.BandName = double(lows[i % 4] / 1000000);
        s.CountryStatus = (i % 3) ? 0x2001 : 0x4001;
        s.SpotSource = 1;
        b.Store.Append(s, true);
    }
    DesignClusterSpotTable(b.Table, true);
    b.Table.Open();
    b.Model = std::make_unique<TSpotGridModel>(ClusterGridColumns());
    b.View = std::make_unique<QTableView>();
    b.View->setModel(b.Model.get());
    b.View->resize(900, 500);
}

void Refill(benchmark::State& state, const QString& field, bool ascending)
{
    TClusterBench& b = *GBench;
    TSpotTableFilter filter;
    filter.TimeLifeSpot = 1.0;
    for (auto _ : state) {
        UnsortSpotTable(b.Table);
        b.Store.SpotsToTable(b.Table, filter);
        SortSpotTable(b.Table, field, ascending);
        b.Model->ResetFromTable(b.Table, false);
        ScrollSpotGridToEnd(*b.View, ascending, 0, false);
    }
    state.counters["rows"] = double(b.Model->rowCount());
}

void ClusterGridRefillByTime(benchmark::State& state) { Refill(state, QStringLiteral("DateTimeOfGet"), true); }
void ClusterGridRefillBySpotterDesc(benchmark::State& state) { Refill(state, QStringLiteral("SpotterCall"), false); }
BENCHMARK(ClusterGridRefillByTime)->Unit(benchmark::kMillisecond);
BENCHMARK(ClusterGridRefillBySpotterDesc)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return RunBenchmarksInApp<QApplication>(argc, argv, PrepareClusterBench, [] { GBench.reset(); });
}
