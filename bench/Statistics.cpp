// The statistics over a generated 1,000,000-QSO log with the log's own
// layout and indexes: MASTER.SCP calls resolved with the real cty.dat to
// their countries, zones and prefixes, locators and US states. A
// worked/confirmed frame for a value with about 10,000 QSOs and for the
// country with the most; the six call frames of a call read together; the
// main-thread time of 200 hints over calls of
// different countries; the unique calls, the band/mode statistic and the
// worked calls of a 10,000-call list.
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
#include <map>
#include <random>
#include <sqlite3.h>
#include <thread>

namespace {

constexpr int QsoCount = 1000000;
QTemporaryDir* GDir = nullptr;
QString GLogFile;
std::vector<QString> GCalls;
QString GTopCountry, GTenThousandCountry, GTopCall;
QStringList GHintCalls;  // calls of 200 different countries
std::unique_ptr<TLogDataModule> GModule;

const QStringList& Bands()
{
    static const QStringList b = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
    return b;
}
const QStringList& Modes()
{
    static const QStringList m = {"CW", "SSB", "FT8", "FT4", "RTTY"};
    return m;
}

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
    sqlite3* db = c.Handle();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Main (Call, DateQSO, TimeQSO, BandADIF, Mode, Country, P150C, WAZ, ITU, Prefix, WWLoc, State, "
                       "QSLS, QSLR, LoTWS, LoTWR, eQSLR) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    std::mt19937 rng(7);
    static const char* states[] = {"MA", "NY", "CA", "TX", "OH", "FL", "WA", "IA"};
    std::vector<TCountryData> data(GCalls.size());
    for (size_t i = 0; i < GCalls.size(); ++i)
        GetCountryDataForCall(GCalls[i], TodayDayNumber(), data[i]);
    std::map<QString, int> perCountry;
    auto text = [&](int index, const QString& value) {
        const QByteArray b = value.toUtf8();
        sqlite3_bind_text(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    for (int i = 0; i < QsoCount; ++i) {
        const size_t call = size_t(rng() % GCalls.size());
        const TCountryData& d = data[call];
        int k = 1;
        text(k++, GCalls[call]);
        sqlite3_bind_double(st, k++, 36000 + i / 90);
        sqlite3_bind_double(st, k++, (i % 86400) / 86400.0);
        text(k++, Bands()[int(rng() % Bands().size())]);
        text(k++, Modes()[int(rng() % Modes().size())]);
        text(k++, d.MainPref);
        text(k++, d.P150C);
        sqlite3_bind_int(st, k++, d.WAZ);
        sqlite3_bind_int(st, k++, d.ITU);
        text(k++, d.Prefix);
        text(k++, QString("%1%2%3%4AB").arg(QChar('A' + int(rng() % 18))).arg(QChar('A' + int(rng() % 18))).arg(rng() % 10).arg(rng() % 10));
        text(k++, d.MainPref == "K" ? QString::fromLatin1(states[rng() % 8]) : QString());
        for (int f = 0; f < 5; ++f)
            sqlite3_bind_int(st, k++, rng() % 4 == 0 ? -1 : 0);
        sqlite3_step(st);
        sqlite3_reset(st);
        ++perCountry[d.MainPref];
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    c.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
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
    std::map<QString, QString> oneCallPerCountry;
    for (size_t i = 0; i < GCalls.size(); ++i) {
        if (data[i].MainPref == GTopCountry && GTopCall.isEmpty())
            GTopCall = GCalls[i];
        if (!data[i].MainPref.isEmpty())
            oneCallPerCountry.try_emplace(data[i].MainPref, GCalls[i]);
    }
    for (const auto& [country, call] : oneCallPerCountry)
        if (GHintCalls.size() < 200)
            GHintCalls << call;
    GModule->SetLogName(QStringLiteral("Main"));
    SetLogModule(GModule.get());
    fprintf(stderr, "log: %d QSOs; most QSOs %s (%d); about 10,000 %s (%d); hint calls %d\n", QsoCount, qPrintable(GTopCountry),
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

void BM_FrameValue10k(benchmark::State& state)
{
    const TWkdCfmQueryInput in = FrameInput("DXCC", GTenThousandCountry);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunWkdCfmQuery(in).Any);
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
    for (auto _ : state) {
        std::thread worker([&inputs] { benchmark::DoNotOptimize(RunWkdCfmQueries(inputs).size()); });
        worker.join();
    }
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
    for (auto _ : state)
        benchmark::DoNotOptimize(RunStatisticCounts(in).Rows.size());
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
