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
    static const char* const bands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
    static const char* const modes[] = {"CW", "SSB", "FT8", "RTTY", "FT4"};
    QRandomGenerator random(1999);
    sqlite3* db = c.Handle();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QString("INSERT INTO %1 (Call, DateQSO, TimeQSO, BandADIF, Mode, Country, QSLR, LoTWR) VALUES (?,?,?,?,?,?,?,?)")
                               .arg(table).toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (int i = 0; i < count; ++i) {
        const QString& call = GCalls[random.bounded(quint32(GCalls.size()))];
        TCountryData d;
        GetCountryDataForCall(call, 45000, d);
        const QByteArray cu = call.toUtf8(), co = d.MainPref.toUtf8();
        sqlite3_bind_text(st, 1, cu.constData(), int(cu.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 2, 35000 + random.bounded(30 * 365));
        sqlite3_bind_double(st, 3, random.bounded(1440) / 1440.0);
        sqlite3_bind_text(st, 4, bands[random.bounded(10u)], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, modes[i % 5], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 6, co.constData(), int(co.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 7, i % 3 == 0 ? -1 : 0);
        sqlite3_bind_int(st, 8, i % 7 == 0 ? -1 : 0);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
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
