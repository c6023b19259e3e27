// A new QSO posted through the log data set of a million-QSO log with its
// whole follow-up (country data, distance, both worked stores, the
// "contactinfo" and ADIF datagrams to loopback, the ADIF text of the row),
// an edit whose band change re-derives its country (100,000 QSOs of DL in
// the log), and that re-derive alone.
//
// Optimised build, 8-core machine shared with other builds: a new QSO with
// its whole follow-up 1.49 ms on average (1000 posts); the edit of a DL
// QSO's band 223 ms and the re-derive of DL (100,071 QSOs) 223-241 ms,
// above the 100 ms aimed at. The rows of one country lie scattered over
// the table: the bare SELECT of DL's rows through the Country index alone
// takes 220 ms (145 ms with a 2 GB mmap, 125 ms with a 400 MB page cache),
// so the aim needs an index that covers the columns the stores count.
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "app/links/log/LogEventsLink.h"
#include "log/LogHost.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "exchange/adif/ADIFWriter.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "GeneratedLog.h"
#include "QtBenchmarkMain.h"
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

QTemporaryDir* GDir = nullptr;
std::unique_ptr<TLogDataModule> GModule;
std::unique_ptr<QUdpSocket> GListener;
std::vector<QString> GCalls;

// The generated log, then every tenth QSO made one with a DL station:
// 100,000 of them.
void FillLog(TLogDataModule& module, int count)
{
    AppendGeneratedQSOsToModule(module, GCalls, count);
    module.LogConnection().Execute(
        "UPDATE Main SET Country = 'DL', Call = 'DL' || (KeyField % 9) || 'A' || (KeyField % 2000) WHERE KeyField % 10 = 0");
    module.LogDataSetOpenAndSort(false);
}

// The stored QSO as ADIF, as the program's host gives it.
struct TBenchLogHost : TLogHost {
    QString GetQSOAsADIF(int64_t key) override
    {
        return ::GetQSOAsADIF(GModule->LogConnection(), GModule->LogName(), key, ADIFDestInternal);
    }
};

void Setup()
{
    GDir = new QTemporaryDir;
    const QString folder = GDir->path() + "/";
    StationHooks().DataFolder = [folder] { return folder; };
    QDir().mkpath(folder + "Log");
    bool fromMasterScp = false;
    GCalls = LoadBenchCalls(&fromMasterScp);
    LoadCountryFiles("/usr/share/hamradio-files");
    const QString file = folder + "Log/Main.kvr2";
    QString error;
    CreateAccessDatabase(file, error);
    GModule = std::make_unique<TLogDataModule>();
    GModule->BandPlanFolder = KAVRO_SOURCE_DIR "/data";
    GModule->LogBase.OpenDataBase(file);
    GModule->CreateTable("Main");
    CreateStatistics(nullptr);
    InstallWorkedStatisticHooks(GModule.get());
    SetProgramState(psWorking);
    GModule->SetLogName("Main");
    FillLog(*GModule, 1000000);
    RebuildStatistics(GModule->LogConnection(), {{CountryStatistic(), {"Main"}}, {DupeQSOStatistic(), {"Main"}}});
    InstallLogDataSetEvents(*GModule);
    InstallLogFollowUp(nullptr);  // the program's steps: here the datagrams
    MyData().HomeCoordinate = {52.5, 13.4};
    MyData().FCallsign = "DL9XX";
    GListener = std::make_unique<QUdpSocket>();
    GListener->bind(QHostAddress::LocalHost, 0);
    TBroadcastDataSetup& b = BroadcastDataSetup();
    b.Contact_Send_N1MM = b.Contact_Send_ADIF = true;
    b.ContactAddress_Send_N1MM = b.ContactAddress_Send_ADIF = "127.0.0.1";
    b.ContactPort_Send_N1MM = b.ContactPort_Send_ADIF = GListener->localPort();
    static TBenchLogHost host;
    SetLogHost(&host);
}

void Drain()
{
    while (GListener->hasPendingDatagrams())
        GListener->receiveDatagram();
}

void BM_PostNewQSO(benchmark::State& state)
{
    TZrDataSet& ds = *GModule->LogDataSet;
    QRandomGenerator random(7);
    for (auto _ : state) {
        ds.Insert();
        ds.SetValue("Call", GCalls[random.bounded(quint32(GCalls.size()))]);
        ds.SetValue("Freq", 14.025);
        ds.SetValue("Mode", "CW");
        ds.SetValue("RSTS", "599");
        ds.SetValue("RSTR", "579");
        ds.SetValue("WWLoc", "JO62QM");
        ds.Post();
        state.PauseTiming();
        Drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PostNewQSO)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_EditBandOfADLQSO(benchmark::State& state)
{
    TZrDataSet& ds = *GModule->LogDataSet;
    ds.Insert();
    ds.SetValue("Call", "DL1ABC");
    ds.SetValue("BandADIF", "20M");
    ds.SetValue("Mode", "CW");
    ds.Post();
    bool flip = false;
    for (auto _ : state) {
        ds.Edit();
        ds.SetValue("BandADIF", (flip = !flip) ? "40M" : "20M");
        ds.Post();
    }
}
BENCHMARK(BM_EditBandOfADLQSO)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RederiveCountryOf100k(benchmark::State& state)
{
    int64_t rows = GModule->LogConnection().ExecuteScalar("SELECT count(*) FROM Main WHERE Country = 'DL'").toLongLong();
    for (auto _ : state)
        RederiveStatisticKey(GModule->LogConnection(), {"Main"}, *CountryStatistic(), "DL");
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RederiveCountryOf100k)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, Setup, [] {
        UninstallLogFollowUp();
        UninstallLogDataSetEvents(*GModule);
        InstallWorkedStatisticHooks(nullptr);
        GModule.reset();
        GListener.reset();
        delete GDir;
    });
}
