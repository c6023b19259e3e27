// The cluster window's spots grid refilled from a store of 500 spots: the
// store's table (SpotsToTable under its filters), sorted by the order text,
// and the model reset from it, with a table view on the model (offscreen).
// Sorted by time (the default) and by spotter descending (two keys).
//
// Optimised build, one core of a shared 6-core machine under load: 4.2 ms
// per refill sorted by time, 4.2 ms by spotter descending (aim 10 ms). The
// table is filled unsorted and sorted once; filling it in index order
// placed each row on its own and took 7 ms. Later, on a shared 8-core
// machine under load: 6 to 10 ms, then 2.6 to 3.3 ms once the table's
// fields were found once per refill instead of once per row and the
// table's Append read the clock only for records with time defaults (it
// read the local time, and so the zone file, for every row).
#include "BenchSpots.h"
#include "spots/window/SpotGridModel.h"
#include "spots/window/SpotGridRules.h"
#include "spots/store/SpotSettings.h"
#include "spots/store/SpotStore.h"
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
    for (const TSpot& s : MakeBenchClusterSpots(500, UTCNow()))
        b.Store.Append(s, true);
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
