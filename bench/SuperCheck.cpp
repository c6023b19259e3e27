// The super check partial over the real MASTER.SCP (about 85,000 calls)
// and the calls of a generated 100,000-QSO log (calls from MASTER.SCP and
// made-up ones, ten bands, five modes, the real cty.dat): the answer to a
// 3-character partial with the status of every entry shown, outside a
// contest and with a contest status hook that makes 20 dupe checks, and
// the import of the real file into an empty MasterDat.
//
// Optimised build, 8-core machine shared with other jobs (load 16): a
// whole-text scan of both lists took 1.4 to 2.2 ms per partial; with the
// index of 3-byte runs 0.7 us ("/MM") to 121 us ("VE3", 719 + log
// matches), 100 us in a contest with 20 dupe checks. Renewing the log's
// copy (80,000 calls) 67 ms and loading the MasterDat calls 69 ms, both off
// the typing path. Importing the real file into an empty MasterDat 317 ms.
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "contest/SuperCheckCalls.h"
#include "contest/SuperCheckForm.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "QtBenchmarkMain.h"
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

const QString ScpFile = QStringLiteral("/usr/share/hamradio-files/MASTER.SCP");
QTemporaryDir* GDir = nullptr;
std::unique_ptr<TZrConnection> GBandModes;
std::unique_ptr<TZrConnection> GMasterDat;

std::unique_ptr<TZrConnection> NewMasterDat(const QString& name)
{
    const QString path = GDir->filePath(name);
    QFile::remove(path);
    QString error;
    CreateAccessDatabase(path, error);
    TDataBaseModule::CreateMasterDatTables(path);
    auto c = std::make_unique<TZrConnection>();
    c->Open(path);
    return c;
}

void Setup()
{
    GDir = new QTemporaryDir;
    LoadCountryFiles("/usr/share/hamradio-files");
    const QString bandModes = GDir->filePath("BandModes.kvr2");
    QString error;
    CreateAccessDatabase(bandModes, error);
    GBandModes = std::make_unique<TZrConnection>();
    GBandModes->Open(bandModes);
    RebuildBandsTableFromBandPlan(KAVRO_SOURCE_DIR "/data", *GBandModes);
    RebuildModesTableFromFile(KAVRO_SOURCE_DIR "/data", *GBandModes);
    LoadBandModeTables(*GBandModes, nullptr, nullptr);
    CreateStatistics(nullptr);

    GMasterDat = NewMasterDat("MasterDat.mdb");
    InsertCallsIntoMasterDat(*GMasterDat, ScpFile, false);
    MasterDatCalls().Reload(*GMasterDat);

    // 100,000 QSOs: two of three calls from the list, the others made up.
    std::vector<QString> calls;
    QFile f(ScpFile);
    if (f.open(QIODevice::ReadOnly))
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (!line.isEmpty() && !line.startsWith('#'))
                calls.push_back(QString::fromLatin1(line));
        }
    if (calls.empty())
        calls.push_back(QStringLiteral("W3LPL"));
    static const char* const bands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
    static const char* const modes[] = {"CW", "SSB", "FT8", "RTTY", "FT4"};
    QRandomGenerator random(2033);
    TStatistic* store = DupeQSOStatistic();
    for (int i = 0; i < 100000; ++i) {
        const QString call = i % 3 == 2 ? QStringLiteral("K%1Z%2").arg(i % 10).arg(i) : calls[random.bounded(quint32(calls.size()))];
        store->Add(call, QString::fromLatin1(bands[random.bounded(10u)]), QString::fromLatin1(modes[i % 5]), i % 4 == 0, 0);
    }
}

const char* const Partials[] = {"LPL", "VE3", "D0M", "K1A", "DL1", "3LP", "/MM", "ZZZ"};

void BM_PartialOutsideContest(benchmark::State& state)
{
    SuperCheckHooks().ContestCallStatus = nullptr;
    const QString partial = QString::fromLatin1(Partials[state.range(0)]);
    int entries = 0;
    for (auto _ : state) {
        const TCallsArray a = SearchMasterDatCalls(partial, false, QStringLiteral("20M"), QStringLiteral("CW"));
        entries = int(a.size());
        benchmark::DoNotOptimize(a.data());
    }
    state.SetLabel(partial.toStdString());
    state.counters["entries"] = entries;
    state.counters["log_calls"] = DupeQSOStatistic()->Count();
    state.counters["master_calls"] = MasterDatCalls().Snapshot()->Count();
}
BENCHMARK(BM_PartialOutsideContest)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

// A contest window's status: a dupe check on the log store per entry.
void BM_PartialInContest(benchmark::State& state)
{
    int checks = 0;
    SuperCheckHooks().ContestCallStatus = [&checks](const QString& call) {
        ++checks;
        return DupeQSOStatistic()->GetStatus(call, QStringLiteral("20M"), QStringLiteral("CW")) & 0x4000 ? 0x4000u : 4u;
    };
    const QString partial = QString::fromLatin1(Partials[state.range(0)]);
    for (auto _ : state) {
        checks = 0;
        const TCallsArray a = SearchMasterDatCalls(partial, true, QStringLiteral("20M"), QStringLiteral("CW"));
        benchmark::DoNotOptimize(a.data());
    }
    SuperCheckHooks().ContestCallStatus = nullptr;
    state.SetLabel(partial.toStdString());
    state.counters["dupe_checks"] = checks;
}
BENCHMARK(BM_PartialInContest)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Off the typing path: the log's copy renewed after an answer, and the
// MasterDat calls loaded after an import.
void BM_RenewLogCalls(benchmark::State& state)
{
    TLogCallsCache cache;
    for (auto _ : state)
        cache.RenewIfOlder(DupeQSOStatistic(), 0);
}
BENCHMARK(BM_RenewLogCalls)->Unit(benchmark::kMillisecond);

void BM_ReloadMasterDatCalls(benchmark::State& state)
{
    TMasterDatCalls calls;
    for (auto _ : state)
        calls.Reload(*GMasterDat);
}
BENCHMARK(BM_ReloadMasterDatCalls)->Unit(benchmark::kMillisecond);

void BM_ImportRealFileIntoEmptyMasterDat(benchmark::State& state)
{
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TZrConnection> c = NewMasterDat("Import.mdb");
        state.ResumeTiming();
        added = InsertCallsIntoMasterDat(*c, ScpFile, false).CallsAdded;
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    state.counters["added"] = added;
}
BENCHMARK(BM_ImportRealFileIntoEmptyMasterDat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, Setup, [] {
        GMasterDat.reset();
        GBandModes.reset();
        FreeStatistics();
        delete GDir;
    });
}
