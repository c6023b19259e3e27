// Opening a log of a million QSOs as the program opens it, through the log
// data module on the real log table: the database file (upgrade check,
// Bands and Modes), the log (statistic rows, fields, count, position index,
// the last QSO of the ascending order) and the page the grid shows first.
// Also the reopen that keeps the current QSO, and a filter by call. The log
// is made once per run, through the module's data set between
// DisableLogFunction(true) and EnableLogFunction, with the table's five
// indexes live; that making is reported too.
#include "GeneratedLog.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/MyData.h"
#include "log/LogDataModule.h"
#include "log/LogTableModel.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int LogSize = 1000000;

QTemporaryDir* GDir = nullptr;
QString GFile;
std::vector<QString> GCalls;
bool GCallsFromMasterScp = false;
double GAppendSeconds = 0;

std::unique_ptr<TLogDataModule> NewModule()
{
    auto m = std::make_unique<TLogDataModule>();
    m->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    return m;
}

void Setup()
{
    GDir = new QTemporaryDir;
    StationHooks().DataFolder = [] { return GDir->path() + u'/'; };
    GCalls = LoadBenchCalls(&GCallsFromMasterScp);
    GFile = GDir->filePath(QStringLiteral("Log.kvr2"));
    QString error;
    CreateAccessDatabase(GFile, error);
    auto module = NewModule();
    module->LogBase.OpenDataBase(GFile);
    module->CreateTable(QStringLiteral("Main"));
    module->SetLogName(QStringLiteral("Main"));
    QElapsedTimer timer;
    timer.start();
    AppendGeneratedQSOsToModule(*module, GCalls, LogSize);
    GAppendSeconds = timer.nsecsElapsed() / 1e9;
    module->CloseForShutDown();
}

void BM_BulkAppendMillionThroughModule(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(GAppendSeconds);
    state.counters["us_per_row"] = GAppendSeconds * 1e6 / LogSize;
    state.counters["masterscp_calls"] = GCallsFromMasterScp ? double(GCalls.size()) : 0;
}
BENCHMARK(BM_BulkAppendMillionThroughModule)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A new module each time: the file, the log, the grid's first page.
void BM_OpenThroughModule(benchmark::State& state)
{
    double fileMs = 0, logMs = 0, pageMs = 0;
    int64_t count = 0;
    for (auto _ : state) {
        auto module = NewModule();
        QElapsedTimer timer;
        timer.start();
        module->LogBase.OpenDataBase(GFile);
        const qint64 file = timer.nsecsElapsed();
        module->SetLogName(QStringLiteral("Main"));
        const qint64 log = timer.nsecsElapsed();
        TZrDataSet& ds = *module->LogDataSet;
        TLogTableModel model(ds);
        count = ds.RecordCount();
        const int current = model.CurrentRow();
        for (int row = std::max(0, current - 49); row <= current; ++row)
            benchmark::DoNotOptimize(model.data(model.index(row, 1)));
        const qint64 all = timer.nsecsElapsed();
        state.SetIterationTime(all / 1e9);
        fileMs = file / 1e6;
        logMs = (log - file) / 1e6;
        pageMs = (all - log) / 1e6;
        state.PauseTiming();
        module->CloseForShutDown();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(count);
    state.counters["file_ms"] = fileMs;
    state.counters["log_ms"] = logMs;
    state.counters["page_ms"] = pageMs;
}
BENCHMARK(BM_OpenThroughModule)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

struct TOpenModule {
    std::unique_ptr<TLogDataModule> Module = NewModule();
    TOpenModule()
    {
        Module->LogBase.OpenDataBase(GFile);
        Module->SetLogName(QStringLiteral("Main"));
    }
    ~TOpenModule() { Module->CloseForShutDown(); }
};

// The grid's refresh: the data set opened again on the same QSO.
void BM_ReopenKeepingTheQSO(benchmark::State& state)
{
    TOpenModule open;
    TZrDataSet& ds = *open.Module->LogDataSet;
    ds.SetRecNo(LogSize / 2);
    for (auto _ : state)
        open.Module->LogDataSetOpenAndSort(true);
    state.counters["recno"] = double(ds.RecNo());
}
BENCHMARK(BM_ReopenKeepingTheQSO)->Unit(benchmark::kMillisecond)->Iterations(5);

// A filter by call: the data set opened on it, its count and first page.
void BM_FilterByCallThroughModule(benchmark::State& state)
{
    TOpenModule open;
    TLogDataModule& m = *open.Module;
    m.Filter.MainFilter.FilterStr = QStringLiteral("Call LIKE :Call");
    m.Filter.MainFilter.Params = {{QStringLiteral("Call"), TFieldType::ftWideString, QStringLiteral("UA3%")}};
    int64_t count = 0;
    for (auto _ : state) {
        m.LogDataSetOpenAndSort(false);
        count = m.LogDataSet->RecordCount();
        benchmark::DoNotOptimize(m.LogDataSet->ReadRecords(0, 50));
    }
    state.counters["rows"] = double(count);
}
BENCHMARK(BM_FilterByCallThroughModule)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete GDir;
    return 0;
}
