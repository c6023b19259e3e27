// Sorting 100,000 records of a data set on two fields, and a filtered Locate over them.
#include "tables/VolgaDataset.h"
#include <benchmark/benchmark.h>

namespace {

constexpr int RecordCount = 100000;

void Fill(Volga::TVolgaTable& t)
{
    using enum Volga::TFieldType;
    t.FieldDefs = {{"Call", ftString, 12}, {"Freq", ftFloat, 0}, {"Mode", ftString, 8}, {"Use", ftBoolean, 0}, {"Nr", ftInteger, 0}};
    // The fields come from FieldDefs, so these must be set first. The field pointers are fetched
    // once and then serve each appended record.
    t.Open();
    Volga::TZrField* call = t.FieldByName("Call");
    Volga::TZrField* freq = t.FieldByName("Freq");
    Volga::TZrField* mode = t.FieldByName("Mode");
    Volga::TZrField* use = t.FieldByName("Use");
    Volga::TZrField* nr = t.FieldByName("Nr");
    static const char* const modes[] = {"CW", "SSB", "FT8", "RTTY"};
    for (int i = 0; i < RecordCount; ++i) {
        // 7919 shares no factor with 100,000, so k takes each value from 0 to 99,999 once: record
        // 1 gets 7919, record 13 gets 2947.
        const int k = int((int64_t(i) * 7919) % RecordCount);  // not in store order
        t.Append();
        call->SetAsString(QStringLiteral("DL%1ABC").arg(k));
        // Only 350 different values, 14000.0 to 14034.9, so some 286 records share each and a sort
        // on Freq needs its second field.
        freq->SetAsFloat(14000.0 + (k % 350) * 0.1);
        mode->SetAsString(QLatin1String(modes[k % 4]));
        use->SetAsBoolean(k % 3 == 0);
        nr->SetAsInteger(k);
        t.Post();
    }
}

void BM_SortTwoFields(benchmark::State& state)
{
    Volga::TVolgaTable t;
    Fill(t);
    // Set after Fill, so the records are appended without a sort order.
    t.IndexFieldNames = "Mode;Call";
    for (auto _ : state)
        t.SortRecords(true);
    state.SetItemsProcessed(state.iterations() * RecordCount);
}

void BM_SortTwoFieldsCaseInsensitive(benchmark::State& state)
{
    Volga::TVolgaTable t;
    Fill(t);
    // The data has no lower-case letters: ignoring case leaves the order as it is and changes only
    // the cost of comparing.
    t.SortOptions = Volga::TVolgaSortOption::vsoCaseInsensitive;
    t.IndexFieldNames = "Mode;Call";
    for (auto _ : state)
        t.SortRecords(true);
    state.SetItemsProcessed(state.iterations() * RecordCount);
}

void BM_FilterAndSort(benchmark::State& state)
{
    Volga::TVolgaTable t;
    Fill(t);
    t.IndexFieldNames = "Freq;Call";
    // Keeps 25,000 records: of each 12 values of k, 0, 6 and 9 pass. The items counted below are
    // still all 100,000.
    t.SetFilter("Use = 1 AND Mode <> 'RTTY'");
    t.Filtered = true;
    for (auto _ : state)
        t.SortRecords(true);
    state.SetItemsProcessed(state.iterations() * RecordCount);
}

// Locate in a filtered data set sorted on the key: a binary search.
void BM_FilteredLocate(benchmark::State& state)
{
    Volga::TVolgaTable t;
    Fill(t);
    t.IndexFieldNames = "Call";
    t.SetFilter("Use = 1");
    t.SetFiltered(true);
    int k = 0;
    for (auto _ : state) {
        // Subtracting k % 3 gives a number whose record has Use set and so passes the filter. The
        // seventh pass, for example, has k = 4979 and looks for DL4977ABC.
        k = (k + 3 * 4999) % RecordCount;
        benchmark::DoNotOptimize(t.Locate("Call", QStringLiteral("DL%1ABC").arg(k - k % 3)));
    }
}

// Locate with options: a scan of the whole filtered list (the worst case: not found).
void BM_FilteredLocateCaseInsensitiveScan(benchmark::State& state)
{
    Volga::TVolgaTable t;
    Fill(t);
    t.SetFilter("Use = 1");
    t.SetFiltered(true);
    // Cannot match: the record with DL1ABC has mode SSB, and its Use is false, so the filter drops
    // it as well.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            t.Locate("Call;Mode", QVariantList{"dl1abc", "cw"}, Volga::TLocateOption::loCaseInsensitive));
}

}  // namespace

BENCHMARK(BM_SortTwoFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTwoFieldsCaseInsensitive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilteredLocate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilteredLocateCaseInsensitiveScan)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
