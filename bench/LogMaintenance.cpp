// The bulk log corrections on a generated log of a million QSOs: "Recalc
// data for calls" over the whole log (time, resident memory before and
// after), and how long a pass takes to stop once Break is pressed. The log
// is made once per run; cty.dat of hamradio-files gives the countries.
#include "GeneratedLog.h"
#include "QtBenchmarkMain.h"
#include "app/commands/LogMaintenance.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "controls/WaitForm.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// KAVRO_BENCH_QSOS sets another size (profiling runs).
int MaintenanceLogSize()
{
    const int n = qEnvironmentVariableIntValue("KAVRO_BENCH_QSOS");
    return n > 0 ? n : 1000000;
}
QTemporaryDir* GMaintDir = nullptr;
std::unique_ptr<TLogDataModule> GMaintModule;

void MakeMaintenanceLog()
{
    GMaintDir = new QTemporaryDir;
    StationHooks().DataFolder = [] { return GMaintDir->path() + u'/'; };
    TCountryLoadMessages messages;
    LoadCountryFiles(QStringLiteral("/usr/share/hamradio-files"), &messages);
    QDir().mkpath(GMaintDir->path() + QStringLiteral("/Log"));
    const QString path = GMaintDir->path() + QStringLiteral("/Log/Big.kvr2");
    QString error;
    CreateAccessDatabase(path, error);
    InitLogFieldTable();
    GMaintModule = std::make_unique<TLogDataModule>();
    GMaintModule->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    GMaintModule->LogBase.OpenDataBase(path);
    GMaintModule->CreateTable(QStringLiteral("Big"));
    bool fromMasterScp = false;
    const std::vector<QString> calls = LoadBenchCalls(&fromMasterScp);
    FillGeneratedModuleLog(*GMaintModule, QStringLiteral("Big"), calls, MaintenanceLogSize());
    GMaintModule->SetLogName(QStringLiteral("Big"));
    MyData().HomeCoordinate = {55.75, 37.62};
}

// The fields command 11 writes made stale again, so each pass writes every row.
void StaleMaintenanceLog()
{
    GMaintModule->LogConnection().Execute(
        QStringLiteral("UPDATE [Big] SET Spec = False, Country = 'X', DateQSO_Off = NULL, TimeQSO_Off = NULL, Freq_Rx = 0"));
}

void BM_RecalcDataForCalls(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        StaleMaintenanceLog();
        const int64_t before = BenchResidentKb();
        state.ResumeTiming();
        const TBulkLogResult r = RecalcDataForCalls(*GMaintModule, false);
        state.PauseTiming();
        state.counters["rows"] = double(r.Visited);
        state.counters["changed"] = double(r.Changed);
        state.counters["rss_growth_kb"] = double(BenchResidentKb() - before);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecalcDataForCalls)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same pass over a log it has corrected already: every row read and
// worked out, none written (a second run, or a log kept in order).
void BM_RecalcDataForCallsNothingToChange(benchmark::State& state)
{
    for (auto _ : state) {
        const TBulkLogResult r = RecalcDataForCalls(*GMaintModule, false);
        state.counters["rows"] = double(r.Visited);
        state.counters["changed"] = double(r.Changed);
    }
}
BENCHMARK(BM_RecalcDataForCallsNothingToChange)->Unit(benchmark::kMillisecond)->Iterations(2);

// Break pressed 2 s into a pass (the flag the wait window's button sets):
// the time from the press to the pass's return, with the command's counted
// wait; the grid refresh that follows every pass is left out.
void BM_RecalcBreakLatency(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        StaleMaintenanceLog();
        std::atomic<int64_t> pressedNs{0};
        std::atomic<int64_t> stoppedNs{0};
        TBulkLogJob job;
        job.Table = QStringLiteral("Big");
        job.Read = RecalcQSODataFields();
        job.Write = RecalcQSODataFields();
        const TCoordinate home = MyData().HomeCoordinate;
        job.Change = [home](std::vector<QVariant>& v) { RecalcQSOData(v, home); };
        WaitFormBreak = false;
        std::thread presser([&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            pressedNs = std::chrono::steady_clock::now().time_since_epoch().count();
            WaitFormBreak = true;
        });
        state.ResumeTiming();
        const TBulkLogResult r = RunBulkLogUpdate(
            GMaintModule->LogConnection(), job, [](int64_t total) { StartWaitProgress(int32_t(total)); },
            [] {
                StepWaitProgress(QStringLiteral("Record "), true);
                return !WaitFormBreak.load();
            });
        stoppedNs = std::chrono::steady_clock::now().time_since_epoch().count();
        state.PauseTiming();
        presser.join();
        CloseWaitForm();
        WaitFormBreak = false;
        state.counters["break_to_return_ms"] = double(stoppedNs.load() - pressedNs.load()) / 1e6;
        state.counters["rows_done"] = double(r.Visited);
        state.counters["broken"] = r.Broken ? 1 : 0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecalcBreakLatency)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(argc, argv, MakeMaintenanceLog, [] {
        GMaintModule.reset();
        delete GMaintDir;
    });
}
