// The previous-QSO search of a frame on a generated log of a million QSOs
// (calls from MASTER.SCP when hamradio-files is installed, the real
// cty.dat): the work of TLogDataThread on a worker thread, its own
// connection opened, the query of a rule run to the keys of the QSOs found.
// Prefix rule 3 with a whole call and with its first three characters,
// "contains" rule 4 with a whole call.
//
// Optimised build, 6-core machine shared with other jobs (load about 6 to
// 8): rule 3 with a whole call 0.83 ms (14 QSOs found on average), with a
// three-character prefix 0.87 ms (1,007 QSOs), rule 4 106 ms (a scan of
// the Call index; 14 QSOs).
#include "GeneratedLog.h"
#include "QtBenchmarkMain.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "qso/grid/LogGridSql.h"
#include "qso/prevqso/PrevQSOForm.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int PrevQSOLogSize = 1000000;

QTemporaryDir* GPrevDir = nullptr;
std::unique_ptr<TLogDataModule> GPrevModule;
std::vector<QString> GPrevCalls;
QString GPrevPath;

void PrevQSOSetup()
{
    GPrevDir = new QTemporaryDir;
    bool fromMasterScp = false;
    GPrevCalls = LoadBenchCalls(&fromMasterScp);
    LoadCountryFiles(QStringLiteral("/usr/share/hamradio-files"));
    InitLogFieldTable();
    TStationHooks& h = StationHooks();
    h.DataFolder = [] { return GPrevDir->path() + "/"; };
    QDir().mkpath(GPrevDir->path() + "/Log");
    GPrevPath = GPrevDir->path() + "/Log/Main.kvr2";
    QString error;
    CreateAccessDatabase(GPrevPath, error);
    GPrevModule = std::make_unique<TLogDataModule>();
    GPrevModule->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    GPrevModule->LogBase.OpenDataBase(GPrevPath);
    GPrevModule->CreateTable(QStringLiteral("Main"));
    TZrConnection& c = GPrevModule->LogConnection();
    FillGeneratedLog(c, QStringLiteral("Main"), GPrevCalls, PrevQSOLogSize);
    c.Execute(QStringLiteral("ANALYZE"));
    GPrevModule->SetLogName(QStringLiteral("Main"));
}

void PrevQSOFinish()
{
    GPrevModule.reset();
    delete GPrevDir;
}

// One search as the frame's thread runs it: its own connection, the keys.
void BM_PrevQSOSearch(benchmark::State& state)
{
    const uint8_t rule = uint8_t(state.range(0));
    const bool prefixOnly = state.range(1) != 0;
    size_t i = 0, found = 0, searches = 0;
    for (auto _ : state) {
        QString call = GPrevCalls[(i++ * 7919) % GPrevCalls.size()];
        if (prefixOnly)
            call = call.left(3);
        const TLogQueryText query = OpenLogQuery(GPrevModule.get(), QStringLiteral("Main"), call, rule, nullptr, false, QString());
        std::vector<int64_t> keys;
        QThread* worker = QThread::create([&] {
            TZrConnection connection;
            connection.Open(GPrevPath);
            keys = SearchPrevQSOKeys(connection, query, [] { return false; });
        });
        worker->start();
        worker->wait();
        delete worker;
        found += keys.size();
        ++searches;
    }
    state.counters["QSOs found"] = double(found) / double(std::max<size_t>(searches, 1));
}
BENCHMARK(BM_PrevQSOSearch)->Args({3, 0})->Args({3, 1})->Args({4, 0})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv, PrevQSOSetup, PrevQSOFinish); }
