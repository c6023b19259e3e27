// One QSO saved from the QSO entry window, on a log of 1,000 and of
// 1,000,000 generated QSOs on disk: the call typed (call change with its
// dupe check and status colour), then SaveQSO: checks, insert, the lines
// copied, the post with the log data set's whole follow-up (country data,
// both worked stores, the "contactinfo" and ADIF datagrams to a loopback
// socket), the commit with its sync (synchronous=FULL), and the call edit
// emptied.
//
// Optimised build, 8-core machine shared with other builds (load 10 to 13):
// 1,000 QSOs 4.2 to 6.4 ms wall, 2.0 to 2.4 ms CPU (three runs); 1,000,000
// QSOs 3.0 and 6.0 ms wall, 2.0 and 2.6 ms CPU (two runs). The CPU time
// does not grow with the log; the rest is the commit's fsync on a shared
// disk, which varies from run to run and takes either size above 5 ms at
// times.
#include "BenchFloors.h"
#include "QtBenchmarkMain.h"
#include "GeneratedLog.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "app/links/log/LogEventsLink.h"
#include "log/LogFields.h"
#include "log/LogHost.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "exchange/adif/ADIFWriter.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/save/QSOEntrySave.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::vector<QString> GCalls;
std::unique_ptr<TZrIniFile> GView;
std::unique_ptr<TTrx> GTrx;
std::unique_ptr<QUdpSocket> GListener;

// The program's answers: the radio side of a new row and a stored QSO as ADIF.
struct TBenchLogHost : TLogHost {
    TLogDataModule* Module = nullptr;
    bool NewQSORadioData(TNewQSORadioData& r) override
    {
        r.TxHz = Trx()->Active().TrxFreqTx();
        r.RxHz = Trx()->Active().TrxFreqRx();
        r.Mode = Trx()->Active().TrxModeName();
        return true;
    }
    QString GetQSOAsADIF(int64_t key) override
    {
        return Module ? ::GetQSOAsADIF(Module->LogConnection(), Module->LogName(), key, ADIFDestInternal) : QString();
    }
};
TBenchLogHost GHost;

void Setup()
{
    bool fromMasterScp = false;
    GCalls = LoadBenchCalls(&fromMasterScp);
    LoadCountryFiles(QStringLiteral("/usr/share/hamradio-files"));
    InitLogFieldTable();
    GTrx = std::make_unique<TTrx>();
    TTrxData& radio = GTrx->TrxData(1);
    radio.OpenRadio(catNoRadio);
    radio.SetModeFrom(TModeFrom::mfManual);
    radio.SetTrxFreqRx(14025000);
    radio.SetTrxFreqTx(14025000);
    radio.SetModeName(QStringLiteral("CW"), 14025000);
    SetTrx(GTrx.get());
    SetLogHost(&GHost);
    MyData().HomeCoordinate = {52.5, 13.4};
    MyData().FCallsign = QStringLiteral("DL9XX");
    GListener = std::make_unique<QUdpSocket>();
    GListener->bind(QHostAddress::LocalHost, 0);
    TBroadcastDataSetup& b = BroadcastDataSetup();
    b.Contact_Send_N1MM = b.Contact_Send_ADIF = true;
    b.ContactAddress_Send_N1MM = b.ContactAddress_Send_ADIF = QStringLiteral("127.0.0.1");
    b.ContactPort_Send_N1MM = b.ContactPort_Send_ADIF = GListener->localPort();
    CreateStatistics(nullptr);
    CreateActiveCall();
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
}

// A log of `size` generated QSOs in its own data folder, opened with the
// follow-up installed and both stores rebuilt from it.
struct TBenchSaveLog {
    explicit TBenchSaveLog(int size)
    {
        const QString folder = Dir.path() + "/";
        StationHooks().DataFolder = [folder] { return folder; };
        QDir().mkpath(folder + "Log");
        Path = folder + "Log/Main.kvr2";
        QString error;
        CreateAccessDatabase(Path, error);
        Module = std::make_unique<TLogDataModule>();
        Module->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
        Module->LogBase.OpenDataBase(Path);
        Module->CreateTable(QStringLiteral("Main"));
        Module->SetLogName(QStringLiteral("Main"));
        AppendGeneratedQSOsToModule(*Module, GCalls, size);
        Module->LogDataSetOpenAndSort(false);
        CountryStatistic()->Clear();
        DupeQSOStatistic()->Clear();
        RebuildStatistics(Module->LogConnection(),
                          {{CountryStatistic(), {QStringLiteral("Main")}}, {DupeQSOStatistic(), {QStringLiteral("Main")}}});
        InstallLogDataSetEvents(*Module);
        InstallLogFollowUp(nullptr);  // the program's steps: here the datagrams
        TLogDataModule* m = Module.get();
        GHost.Module = m;
        SetLogModule(m);
        InstallQSOEntrySave();
        View = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("kavro_view.ini")));
        TZrIniFile* view = View.get();
        StationHooks().ViewIni = [view] { return view; };
    }
    ~TBenchSaveLog()
    {
        UninstallQSOEntrySave();
        SetLogModule(nullptr);
        GHost.Module = nullptr;
        UninstallLogFollowUp();
        UninstallLogDataSetEvents(*Module);
        StationHooks().ViewIni = nullptr;
        Module.reset();
    }
    QTemporaryDir Dir;
    QString Path;
    std::unique_ptr<TLogDataModule> Module;
    std::unique_ptr<TZrIniFile> View;
};

void BM_SaveQSOFromEntryWindow(benchmark::State& state)
{
    TBenchSaveLog log(int(state.range(0)));
    TQSOEntryForm form;
    form.EnterSaveQSOMenu->setChecked(true);
    form.AutoInsertCallToSpotMenu->setChecked(false);
    form.SaveToInternalCallbookWhenSaveMenu->setChecked(false);
    form.SetDateTimeQSOMenu->setChecked(false);
    form.CheckStateCountyMenu->setChecked(true);
    QRandomGenerator random(11);
    int64_t dupes = 0, failed = 0;
    sqlite3* db = log.Module->LogConnection().Handle();
    const qint64 keyBefore = log.Module->LogConnection().ExecuteScalar(QStringLiteral("SELECT max(KeyField) FROM Main")).toLongLong();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = BenchThreadCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const QString& call = GCalls[random.bounded(quint32(GCalls.size()))];
        form.CallEdit->SetText(call);
        dupes += (GetCallCountryStatus(call, QStringLiteral("20M"), QStringLiteral("CW")) & sbDupeQSO) != 0;
        failed += QSOEntrySaveQSO(form, *log.Module) == -1;
        wall += timer.nsecsElapsed() / 1e9;
        cpu += BenchThreadCpuSeconds() - cpu0;
        state.PauseTiming();
        form.SearchInLocalBaseTimer->stop();
        while (GListener->hasPendingDatagrams())
            GListener->receiveDatagram();
        state.ResumeTiming();
    }
    state.counters["dupes"] = double(dupes);
    state.counters["failed"] = double(failed);
    // The floor: the saved rows stored again on the log's connection, one
    // durable insert each (its own transaction, WAL, synchronous=FULL: one
    // fsync), through one prepared statement.
    TStoredRows rows;
    rows.Read(db, QStringLiteral("Main"), keyBefore);
    TSqliteStatement insert(db, rows.InsertText(QStringLiteral("Main")));
    const double floorCpu0 = BenchThreadCpuSeconds();
    const double floorWall = BenchSeconds([&] {
        rows.ForEach(insert, {}, [&] {
            insert.Step();
            insert.Rewind();
        });
    });
    const double floorCpu = BenchThreadCpuSeconds() - floorCpu0;
    const double n = std::max(1, rows.Rows), saves = double(state.iterations());
    state.counters["floor_cpu_ms"] = floorCpu / n * 1e3;
    state.counters["floor_real_ms"] = floorWall / n * 1e3;
    state.counters["floor_ratio_cpu"] = (floorCpu / n) / (cpu / saves);
    state.counters["floor_ratio"] = (floorWall / n) / (wall / saves);
}
BENCHMARK(BM_SaveQSOFromEntryWindow)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(argc, argv, Setup, [] {
        FreeActiveCall();
        SetLogHost(nullptr);
        SetTrx(nullptr);
        GTrx.reset();
        GListener.reset();
    });
}
