// The statistics over the generated 1,000,000-QSO log (GeneratedLog.h)
// with the log's own layout and indexes. A
// worked/confirmed frame for a value with about 10,000 QSOs and for the
// country with the most; the six call frames of a call read together; the
// main-thread time of 200 hints over calls of
// different countries; the unique calls, the band/mode statistic and the
// worked calls of a 10,000-call list.
#include "BenchFloors.h"
#include "GeneratedLog.h"
#include "awards/statistic/DXCCHintForm.h"
#include "awards/statistic/StatisticCounts.h"
#include "awards/statistic/WkdCfmFrame.h"
#include "awards/statistic/WkdCfmQuery.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <algorithm>
#include <map>
#include <thread>

namespace {

constexpr int QsoCount = 1000000;
QTemporaryDir* GDir = nullptr;
QString GLogFile;
std::vector<QString> GCalls;
QString GTopCountry, GTenThousandCountry, GTopCall;
QStringList GHintCalls;  // calls of 200 different countries
std::unique_ptr<TLogDataModule> GModule;

void MakeLog()
{
    InitLogFieldTable();
    StationHooks().DataFolder = [] { return GDir->path() + "/"; };
    QDir().mkpath(GDir->path() + "/Log");
    GLogFile = GDir->path() + "/Log/Bench.kvr2";
    QString error;
    CreateAccessDatabase(GLogFile, error);
    GModule = std::make_unique<TLogDataModule>();
    GModule->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    GModule->LogBase.OpenDataBase(GLogFile);
    GModule->CreateTable(QStringLiteral("Main"));  // the log's indexes
    TZrConnection c;
    c.Open(GLogFile);
    InsertGeneratedLog(c, QStringLiteral("Main"), GCalls, QsoCount);
    c.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    std::map<QString, int> perCountry;
    {
        TSqliteStatement q(c.Handle(), QStringLiteral("SELECT Country, count(*), min(Call) FROM Main GROUP BY Country"));
        while (q.Step()) {
            const QString country = q.Value(0).toString();
            perCountry[country] = q.Int(1);
            if (!country.isEmpty() && GHintCalls.size() < 200)
                GHintCalls << q.Value(2).toString();
        }
    }
    int best = 0, near = 1 << 30;
    for (const auto& [country, n] : perCountry) {
        if (country.isEmpty())
            continue;
        if (n > best) {
            best = n;
            GTopCountry = country;
        }
        if (std::abs(n - 10000) < near) {
            near = std::abs(n - 10000);
            GTenThousandCountry = country;
        }
    }
    // The call of the top country worked most.
    GTopCall = c.ExecuteScalar(QStringLiteral("SELECT Call FROM Main WHERE Country = '") + GTopCountry +
                               QStringLiteral("' GROUP BY Call ORDER BY count(*) DESC, Call LIMIT 1"))
                   .toString();
    GModule->SetLogName(QStringLiteral("Main"));
    SetLogModule(GModule.get());
    fprintf(stderr, "%s log: %d QSOs; most QSOs %s (%d); about 10,000 %s (%d); hint calls %d\n", BenchLogName(), QsoCount, qPrintable(GTopCountry),
            best, qPrintable(GTenThousandCountry), perCountry[GTenThousandCountry], int(GHintCalls.size()));
}

TWkdCfmQueryInput FrameInput(const char* statistic, const QString& value)
{
    TWkdCfmQueryInput in;
    in.LogDatabaseFile = GLogFile;
    in.SelectedLogs = {"Main"};
    in.Statistic = FindWkdCfmStatistic(QLatin1String(statistic));
    in.Values = {value};
    FillADIFBandList(in.Bands, true);
    FillModeList(in.Modes, true);
    return in;
}

// The floor of a frame: one pass of SQLite over the rows of the value(s),
// reading the band, the mode and the received flags of Statistic_ind
// (QSLR, LoTWR, eQSLR, ClublogR, HamlogR, QSOVerified), on one connection
// to the log file. Run as often as the benchmark ran, at most 20 times;
// "floor_ratio" is its time over the benchmark's.
void ReportFloor(benchmark::State& state, double seconds, const QString& where, const QVariantList& values = {})
{
    TZrConnection c;
    c.Open(GLogFile);
    const QString sql = QStringLiteral("SELECT BandADIF, Mode, QSLR, LoTWR, eQSLR, ClublogR, HamlogR, QSOVerified FROM Main WHERE ") + where;
    const int64_t runs = std::min<int64_t>(std::max<int64_t>(state.iterations(), 1), 20);
    int64_t rows = 0;
    const double floor = BenchSeconds([&] {
        for (int64_t r = 0; r < runs; ++r) {
            TSqliteStatement q(c.Handle(), sql);
            for (int k = 0; k < values.size(); ++k)
                q.BindAt(k + 1, values[k]);
            rows = 0;
            while (q.Step()) {
                ++rows;
                for (int k = 0; k < 8; ++k)
                    benchmark::DoNotOptimize(q.Utf8(k));
            }
        }
    }) / double(runs);
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["floor_rows"] = double(rows);
    state.counters["floor_ratio"] = floor / (seconds / double(state.iterations()));
}

void BM_FrameValue10k(benchmark::State& state)
{
    const TWkdCfmQueryInput in = FrameInput("DXCC", GTenThousandCountry);
    const double seconds = BenchSeconds([&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(RunWkdCfmQuery(in).Any);
    });
    ReportFloor(state, seconds, QStringLiteral("Country = ?"), {GTenThousandCountry});
}
BENCHMARK(BM_FrameValue10k)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);

void BM_FrameCountryMostQSOs(benchmark::State& state)
{
    const TWkdCfmQueryInput in = FrameInput("DXCC", GTopCountry);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunWkdCfmQuery(in).Any);
}
BENCHMARK(BM_FrameCountryMostQSOs)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);

// The six frames a typed call starts, read together on one worker thread,
// as the window runs them.
void BM_SixCallFramesTogether(benchmark::State& state)
{
    TCountryData d;
    GetCountryDataForCall(GTopCall, TodayDayNumber(), d);
    const std::vector<TWkdCfmQueryInput> inputs = {FrameInput("DXCC", d.MainPref), FrameInput("P150C", d.P150C),
                                                   FrameInput("WAZ", QString::number(d.WAZ)), FrameInput("ITU", QString::number(d.ITU)),
                                                   FrameInput("Call Worked", GTopCall), FrameInput("WPX", d.Prefix)};
    const double seconds = BenchSeconds([&] {
        for (auto _ : state) {
            std::thread worker([&inputs] { benchmark::DoNotOptimize(RunWkdCfmQueries(inputs).size()); });
            worker.join();
        }
    });
    // The floor: the six values' rows found by SQLite, one pass over each
    // value's index (its entries alone, counted), on one connection.
    TZrConnection c;
    c.Open(GLogFile);
    const QString columns[] = {QStringLiteral("Country"), QStringLiteral("P150C"), QStringLiteral("WAZ"),
                               QStringLiteral("ITU"), QStringLiteral("Call"), QStringLiteral("Prefix")};
    const QVariant values[] = {d.MainPref, d.P150C, d.WAZ, d.ITU, GTopCall, d.Prefix};
    const int64_t runs = std::min<int64_t>(state.iterations(), 20);
    int64_t rows = 0;
    const double floor = BenchSeconds([&] {
                             for (int64_t r = 0; r < runs; ++r) {
                                 rows = 0;
                                 for (int k = 0; k < 6; ++k) {
                                     TSqliteStatement q(c.Handle(), QStringLiteral("SELECT count(*) FROM Main WHERE ") + columns[k] +
                                                                        QStringLiteral(" = ?"));
                                     q.BindAt(1, values[k]);
                                     q.Step();
                                     rows += q.Int64(0);
                                 }
                             }
                         }) /
                         double(runs);
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["floor_rows"] = double(rows);
    state.counters["floor_ratio"] = floor / (seconds / double(state.iterations()));
}
BENCHMARK(BM_SixCallFramesTogether)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1);

// Main-thread time of one hand-over: a frame's result put into its grid.
void BM_FrameHandOver(benchmark::State& state)
{
    TWkdCfmFrame frame(nullptr, nullptr);
    frame.setObjectName("StatisticFrame_DXCC");
    frame.InitAwardData("DXCC");
    frame.RestoreView();
    frame.resize(400, 120);
    TWkdCfmQueryInput in = FrameInput("DXCC", GTopCountry);
    in.Bands = frame.BandList;
    in.Modes = frame.ModeList;
    const TWkdCfmQueryResult result = RunWkdCfmQuery(in);
    for (auto _ : state)
        frame.ApplyResult(0, result);
}
BENCHMARK(BM_FrameHandOver)->Unit(benchmark::kMicrosecond);

// The main thread's time of 200 hints over calls of 200 countries: each
// only starts its query (the one before cancelled).
void BM_HintOver200Countries(benchmark::State& state)
{
    CreateDXCCHintForm();
    TDXCCHintForm* hint = DXCCHintForm();
    QWidget grid;
    grid.resize(300, 200);
    hint->WidgetUnderPointer = [&grid] { return &grid; };
    double longest = 0;
    for (auto _ : state) {
        for (const QString& call : GHintCalls) {
            const auto t0 = std::chrono::steady_clock::now();
            hint->ShowDXCCHint(&grid, QRect(100, 100, 60, 18), call, false);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        hint->DXCCFrame->LastDXCCStat.clear();
    }
    state.counters["longest_call_ms"] = longest;
    while (hint->DXCCFrame->QueryRunning())
        QCoreApplication::processEvents();
    FreeDXCCHintForm();
}
BENCHMARK(BM_HintOver200Countries)->Unit(benchmark::kMillisecond)->Iterations(3);

TStatisticCountsInput CountsInput()
{
    TStatisticCountsInput in;
    in.LogDatabaseFile = GLogFile;
    in.LogTable = "Main";
    FillADIFBandList(in.Bands, true);
    FillModeList(in.Modes, true);
    in.ReceivedFlags = 0x3;
    return in;
}

void BM_UniqueCalls(benchmark::State& state)
{
    TStatisticCountsInput in = CountsInput();
    in.RowsByCall = true;
    const double seconds = BenchSeconds([&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(RunStatisticCounts(in).Rows.size());
    });
    // The floor: one pass over the table reading the call, band, mode and
    // the two received flags counted.
    TZrConnection c;
    c.Open(GLogFile);
    const int64_t runs = std::min<int64_t>(state.iterations(), 20);
    const double floor =
        BenchSeconds([&] {
            for (int64_t r = 0; r < runs; ++r)
                BenchStepAll(c.Handle(), QStringLiteral("SELECT Call, BandADIF, Mode, QSLR, LoTWR FROM Main"), true);
        }) /
        double(runs);
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["floor_ratio"] = floor / (seconds / double(state.iterations()));
}
BENCHMARK(BM_UniqueCalls)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);

void BM_BandModeStatistic(benchmark::State& state)
{
    TStatisticCountsInput in = CountsInput();
    in.ColumnsByMode = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(RunStatisticCounts(in).Entries.size());
}
BENCHMARK(BM_BandModeStatistic)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);

void BM_WorkedCallsOf10000(benchmark::State& state)
{
    TStatisticCountsInput in = CountsInput();
    in.RowsByCall = true;
    in.ColumnsByMode = true;
    for (size_t i = 0; i < GCalls.size() && in.OnlyCalls.size() < 10000; i += 3)
        in.OnlyCalls << GCalls[i];
    for (auto _ : state)
        benchmark::DoNotOptimize(RunStatisticCounts(in).Entries.size());
}
BENCHMARK(BM_WorkedCallsOf10000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    QTemporaryDir dir;
    GDir = &dir;
    bool fromMasterScp = false;
    GCalls = LoadBenchCalls(&fromMasterScp);
    {
        QTemporaryDir cty;
        QFile::copy(QStringLiteral("/usr/share/hamradio-files/cty.dat"), cty.filePath("cty.dat"));
        TCountryLoadMessages messages;
        if (!LoadCountryFiles(cty.path(), &messages))
            fprintf(stderr, "no cty.dat: countries stay empty\n");
    }
    {
        // The band plan and modes the program ships.
        const QString file = dir.filePath(QStringLiteral("bm.kvr2"));
        QString error;
        CreateAccessDatabase(file, error);
        TZrConnection c;
        c.Open(file);
        RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c);
        RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c);
        LoadBandModeTables(c, nullptr, nullptr);
    }
    MakeLog();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetLogModule(nullptr);
    GModule.reset();
    return 0;
}
