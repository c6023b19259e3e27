// Three band review windows (ALL/ALL, 20M/CW, 40M/ALL), shown offscreen,
// refreshed from a general store of 500 spots as the spot reader's refresh
// event does it: every listener of the control object, each window its
// table from the store under its filters, sorted, the model reset and the
// grid scrolled to its newest end. Target: at most 10 ms a window.
//
// Optimised build, one pinned core of a shared 8-core machine under load
// (load average 10 to 12): 2.0 to 3.0 ms a window for the three (ALL/ALL
// 3.3 to 5.0 ms with its 500 rows, the others 1.2 to 1.8 ms). Before the
// spot table's fields were found once per refill and the table's Append
// stopped reading the local time for every row: ALL/ALL 11.5 to 18.5 ms.
#include "BenchFiles.h"
#include "BenchSpots.h"
#include "QtBenchmarkMain.h"
#include "spots/window/BandReviewForm.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/window/SpotGridModel.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

struct TReviewBench {
    QTemporaryDir Dir;
    TZrIniFile Main, View;
    std::unique_ptr<TZrNamedMutex> Mutex;
    std::unique_ptr<TNorwickForm> Norwick;
    std::vector<TBandReviewForm*> Windows;
};
std::unique_ptr<TReviewBench> GReview;

void PrepareReviewBench()
{
    GReview = std::make_unique<TReviewBench>();
    TReviewBench& b = *GReview;
    const QString d = b.Dir.path() + "/";
    QDir().mkpath(d + "DATA");
    QDir().mkpath(d + "Temp");
    TZrConnection c;
    MakeShippedBandsLog(d + "bm.kvr2", c);
    LoadBandModeTables(c, nullptr, nullptr);
    b.Mutex = std::make_unique<TZrNamedMutex>("_kavro_bench_review_" + QString::number(QCoreApplication::applicationPid()));
    TNorwickOptions o;
    o.DataFolder = d;
    o.MainIni = &b.Main;
    o.SpotMutex = b.Mutex.get();
    o.SendCommand = [](const QString&) {};
    b.Norwick = std::make_unique<TNorwickForm>(o);
    for (const TSpot& s : MakeBenchClusterSpots(500, UTCNow()))
        b.Norwick->SpotsData.Append(s, true);
    const char* filters[3][2] = {{"ALL", "ALL"}, {"20M", "CW"}, {"40M", "ALL"}};
    for (const auto& f : filters) {
        auto* w = new TBandReviewForm(*b.Norwick, nullptr, &b.Main, &b.View);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->BandComboBox->setCurrentText(QString::fromLatin1(f[0]));
        w->ModeComboBox->setCurrentText(QString::fromLatin1(f[1]));
        w->resize(560, 400);
        w->show();
        b.Windows.push_back(w);
    }
    QCoreApplication::processEvents();
}

void FinishReviewBench()
{
    for (TBandReviewForm* w : GReview->Windows)
        delete w;
    BandReviewWindows().clear();
    GReview.reset();
}

// The refresh event's fan-out to the three windows; the counter gives the
// time per window.
void BandReviewRefreshThreeWindows(benchmark::State& state)
{
    TReviewBench& b = *GReview;
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        b.Norwick->ForEachListener([](const TNorwickListener& l) {
            if (l.RefreshSpots)
                l.RefreshSpots(false);
        });
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_window"] = state.iterations() ? totalMs / double(state.iterations() * b.Windows.size()) : 0;
    int rows = 0;
    for (TBandReviewForm* w : b.Windows)
        rows += w->Model->rowCount();
    state.counters["rows"] = rows;
}
BENCHMARK(BandReviewRefreshThreeWindows)->Unit(benchmark::kMillisecond);

// One window alone: 0 ALL/ALL (500 rows), 1 20M/CW (125), 2 40M/ALL (125).
void BandReviewRefreshOneWindow(benchmark::State& state)
{
    TBandReviewForm& w = *GReview->Windows.at(size_t(state.range(0)));
    for (auto _ : state)
        w.RefreshSpotTable(false, w.SortField, false);
    state.counters["rows"] = w.Model->rowCount();
}
BENCHMARK(BandReviewRefreshOneWindow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtWidgetBenchmarks(argc, argv, PrepareReviewBench, FinishReviewBench); }
