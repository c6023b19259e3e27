// The worked/confirmed stores on a generated log of a million QSOs (calls
// from MASTER.SCP when hamradio-files is installed, 30 years of dates, the
// real cty.dat): both stores rebuilt in one pass (100k and 1M rows), saved
// to and loaded from their stream, and the status of a call from one and
// from four threads. The store's size is reported as a counter.
//
// Status of a call, optimised build, 8-core machine shared with other jobs:
// 5.4 us (1 thread) and 6.8 us (4 threads) while every call took the local
// date from the zone files and a mutex over the band and mode tables;
// 0.8 us and 0.6 us with the date worked out once a minute and the exact
// band, mode and country look-ups read through per-thread snapshots.
// Saving both stores of 1M QSOs (18 MB): 554 ms through one UTF-16 text,
// 89 ms written straight as ANSI bytes. DeleteDupeQSO over the 1M log:
// 4.1 s (read in dupe order, merges in one transaction).
#include "GeneratedLog.h"
#include "log/CallStatus.h"
#include "log/LogFields.h"
#include "log/QSORecordOps.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "QtBenchmarkMain.h"
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

QTemporaryDir* GDir = nullptr;
std::unique_ptr<TZrConnection> GConnection;
std::vector<QString> GCalls;

long RssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void MakeLog(const QString& table, int count)
{
    TZrConnection& c = *GConnection;
    CreateTableWithCounterKeyOn(c, table, "KeyField", QString("CREATE INDEX %1_Call ON %1 (Call)\nCREATE INDEX %1_Country ON %1 (Country)").arg(table),
                                "Call VARCHAR (50), DateQSO DATE, TimeQSO TIME, BandADIF VARCHAR (10), Mode VARCHAR (20), "
                                "Country VARCHAR (10), P150C VARCHAR (10), QSLR YESNO, LoTWR YESNO, Address MEMO");
    InsertGeneratedLog(c, table, GCalls, count);
}

void Setup()
{
    GDir = new QTemporaryDir;
    QFile f("/usr/share/hamradio-files/MASTER.SCP");
    if (f.open(QIODevice::ReadOnly))
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (!line.isEmpty() && !line.startsWith('#'))
                GCalls.push_back(QString::fromLatin1(line));
        }
    if (GCalls.empty())
        for (int i = 0; i < 80000; ++i)
            GCalls.push_back(QString("DL%1X%2").arg(i % 10).arg(i));
    LoadCountryFiles("/usr/share/hamradio-files");
    const QString file = GDir->filePath("Log.kvr2");
    QString error;
    CreateAccessDatabase(file, error);
    GConnection = std::make_unique<TZrConnection>();
    GConnection->Open(file);
    RebuildBandsTableFromBandPlan(KAVRO_SOURCE_DIR "/data", *GConnection);
    RebuildModesTableFromFile(KAVRO_SOURCE_DIR "/data", *GConnection);
    LoadBandModeTables(*GConnection, nullptr, nullptr);
    MakeLog("Log100k", 100000);
    MakeLog("Log", 1000000);
    CreateStatistics(nullptr);
}

void BM_RebuildBothStores(benchmark::State& state)
{
    const QString log = state.range(0) == 100000 ? "Log100k" : "Log";
    for (auto _ : state) {
        const long before = RssKb();
        RebuildStatistics(*GConnection, {{CountryStatistic(), {log}}, {DupeQSOStatistic(), {log}}});
        state.counters["calls_store_MB_rss"] = (RssKb() - before) / 1024.0;
        state.counters["calls"] = DupeQSOStatistic()->Count();
        state.counters["countries"] = CountryStatistic()->Count();
    }
}
BENCHMARK(BM_RebuildBothStores)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SaveBothStores(benchmark::State& state)
{
    QByteArray a, b;
    for (auto _ : state) {
        CountryStatistic()->SaveToStream(a);
        DupeQSOStatistic()->SaveToStream(b);
    }
    state.counters["bytes"] = double(a.size() + b.size());
}
BENCHMARK(BM_SaveBothStores)->Unit(benchmark::kMillisecond);

void BM_LoadBothStores(benchmark::State& state)
{
    QByteArray a, b;
    CountryStatistic()->SaveToStream(a);
    DupeQSOStatistic()->SaveToStream(b);
    auto c = CountryStatistic()->NewEmptyLike(), d = DupeQSOStatistic()->NewEmptyLike();
    for (auto _ : state) {
        c->LoadFromStream(a);
        d->LoadFromStream(b);
    }
}
BENCHMARK(BM_LoadBothStores)->Unit(benchmark::kMillisecond);

void BM_GetCallCountryStatus(benchmark::State& state)
{
    const int n = int(GCalls.size());
    int i = int(state.thread_index()) * 7919;
    static const QString bands[] = {"20M", "40M", "15M"}, modes[] = {"CW", "SSB", "FT8"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetCallCountryStatus(GCalls[size_t(i % n)], bands[i % 3], modes[i % 3]));
        ++i;
    }
}
BENCHMARK(BM_GetCallCountryStatus)->Threads(1)->Threads(4)->UseRealTime();

// Last: it deletes the duplicates of the million-QSO log.
void BM_DeleteDupeQSO(benchmark::State& state)
{
    InitLogFieldTable();
    for (auto _ : state)
        state.counters["deleted"] = DeleteDupeQSO(*GConnection, "Log", 2).Deleted;
}
BENCHMARK(BM_DeleteDupeQSO)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, Setup, [] {
        GConnection.reset();
        delete GDir;
    });
}
