// The contest status of a call (GetCountryStatusContest) against a generated
// log of a million QSOs with Pelbrook loaded through the contest window: on
// the main thread and on a worker thread (as the spot reader asks it), each
// with the dupe rule's kept connection of its thread; the re-rating of a
// store of 500 spots by the contest; one keystroke in the contest window's
// call field until the status is shown.
//
// Optimised build, 8-core machine shared with other jobs (load about 11):
// main thread 0.12-0.28 ms per status (0.11-0.18 ms CPU), worker thread
// 0.18-0.20 ms (two runs). A later run (load about 12, 3 repetitions,
// medians): main thread 0.25 ms (0.17 ms CPU), worker 0.20 ms; re-rating
// 500 stored spots 76 ms (aim 0.5 s); one keystroke in the call field to
// the status shown 0.73 ms (aim 10 ms).
#include "GeneratedLog.h"
#include "QtBenchmarkMain.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "contest/ContestMainForm.h"
#include "spots/store/SpotSettings.h"
#include "spots/store/SpotStatus.h"
#include "spots/store/SpotStore.h"
#include "Utils/station/Spot.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int ContestBenchLogSize = 1000000;

QTemporaryDir* GContestDir = nullptr;
std::unique_ptr<TLogDataModule> GContestModule;
std::unique_ptr<TZrIniFile> GContestMainIni;
std::unique_ptr<TContestMainForm> GContestWindow;
std::vector<QString> GContestCalls;

void ContestBenchSetup()
{
    // A box would wait for nobody: boxes go to standard error.
    SetMsgPresenter([](const QString& text, const QString& caption, uint32_t) {
        fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return 1;
    });
    GContestDir = new QTemporaryDir;
    bool fromMasterScp = false;
    GContestCalls = LoadBenchCalls(&fromMasterScp);
    LoadCountryFiles(QStringLiteral("/usr/share/hamradio-files"));
    InitLogFieldTable();
    const QString root = GContestDir->path() + "/";
    StationHooks().DataFolder = [root] { return root; };
    QDir().mkpath(root + "Log");
    QDir().mkpath(root + "INI");
    const QString path = root + "Log/Main.kvr2";
    QString error;
    CreateAccessDatabase(path, error);
    GContestModule = std::make_unique<TLogDataModule>();
    GContestModule->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    GContestModule->LogBase.OpenDataBase(path);
    GContestModule->CreateTable(QStringLiteral("Main"));
    TZrConnection& c = GContestModule->LogConnection();
    FillGeneratedLog(c, QStringLiteral("Main"), GContestCalls, ContestBenchLogSize);
    c.Execute(QStringLiteral("ANALYZE"));
    GContestModule->SetLogName(QStringLiteral("Main"));
    GContestModule->LogDataSetOpenAndSort(false);

    GContestMainIni = std::make_unique<TZrIniFile>(root + "INI/kavro.ini");
    StationHooks().MainIni = [] { return GContestMainIni.get(); };
    QDir().mkpath(root + "Contests/CQWW");
    TZrIniFile ini(root + "Contests/CQWW/Contest.ini");
    ini.WriteString("ContestSetup", "ContestDLL", "Pelbrook");
    ini.SaveAnyWay();
    GContestMainIni->WriteString("ContestModule", "LastContest", "CQWW");
    SetLogModule(GContestModule.get());
    ContestWindowHooks().ProgramFolder = [] { return QCoreApplication::applicationDirPath() + "/../bin"; };
    ContestWindowHooks().SpotServerCommand = [](const QString&) {};
    InstallContestWindowHooks();
    GContestWindow = std::make_unique<TContestMainForm>();
    GContestWindow->show();
    // No radio here: the window's band and mode are set as the radio would.
    GContestWindow->BandBoxContest->setCurrentIndex(GContestWindow->BandBoxContest->findText("20M"));
    GContestWindow->ModeBoxContest->setCurrentIndex(GContestWindow->ModeBoxContest->findText("SSB"));
}

void ContestBenchFinish()
{
    GContestWindow.reset();
    SpotContestHooks() = TSpotContestHooks();
    SetLogModule(nullptr);
    GContestModule.reset();
    StationHooks().MainIni = nullptr;
    delete GContestDir;
}

void BM_ContestStatusMainThread(benchmark::State& state)
{
    if (!IsContestOpen()) {
        state.SkipWithError("no contest open (Pelbrook not found?)");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        QString expected;
        int points = 0;
        QStringList mults;
        benchmark::DoNotOptimize(
            GetCountryStatusContest(GContestCalls[(i++ * 7919) % GContestCalls.size()], "20M", "SSB", expected, points, mults));
    }
}
BENCHMARK(BM_ContestStatusMainThread)->Unit(benchmark::kMicrosecond);

// One worker thread that answers one status per request, as the spot reader
// does; the time is that of the status on the worker.
void BM_ContestStatusWorkerThread(benchmark::State& state)
{
    if (!IsContestOpen()) {
        state.SkipWithError("no contest open (Pelbrook not found?)");
        return;
    }
    std::mutex lock;
    std::condition_variable wake;
    QString request;
    bool pending = false, done = false, stop = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            wake.wait(l, [&] { return pending || stop; });
            if (stop)
                break;
            const QString call = request;
            l.unlock();
            QString expected;
            int points = 0;
            QStringList mults;
            benchmark::DoNotOptimize(GetCountryStatusContest(call, "20M", "SSB", expected, points, mults));
            l.lock();
            pending = false;
            done = true;
            wake.notify_all();
        }
        CloseDupeConnectionOfThread();
    });
    size_t i = 0;
    for (auto _ : state) {
        std::unique_lock<std::mutex> l(lock);
        request = GContestCalls[(i++ * 7919) % GContestCalls.size()];
        pending = true;
        done = false;
        wake.notify_all();
        wake.wait(l, [&] { return done; });
    }
    {
        std::lock_guard<std::mutex> l(lock);
        stop = true;
    }
    wake.notify_all();
    worker.join();
}
BENCHMARK(BM_ContestStatusWorkerThread)->Unit(benchmark::kMicrosecond);

// A full store of 500 spots re-rated by the open contest, as the opening
// and every stored QSO do: contest bands in SSB and CW (CW is not Pelbrook's
// mode, so those are not assessable), calls of the log.
void BM_ContestRateStoredSpots(benchmark::State& state)
{
    if (!IsContestOpen()) {
        state.SkipWithError("no contest open (Pelbrook not found?)");
        return;
    }
    const struct {
        const char* Band;
        uint64_t LowHz;
    } bands[] = {{"80M", 3600000}, {"40M", 7100000}, {"20M", 14150000}, {"15M", 21200000}, {"10M", 28400000}};
    TGlobalThreadSaveVariable settings([] { return GContestMainIni.get(); });
    TSpotsCall store(500, &settings);
    const TDateTime now = UTCNow();
    for (size_t i = 0; store.Count() < 500 && i < GContestCalls.size(); ++i) {
        TSpot s;
        s.ClearData();
        s.SetDXCall(GContestCalls[(i * 7919) % GContestCalls.size()]);
        const auto& b = bands[i % 5];
        s.SetBandADIF(QString::fromLatin1(b.Band));
        s.SetMode(i % 4 == 3 ? QStringLiteral("CW") : QStringLiteral("SSB"));
        s.Freq = b.LowHz + (i % 500) * 100;
        s.DateTimeOfGet = now - 1.0 / 1440 + double(i) * 1e-7;
        s.DateTimeSpot = s.DateTimeOfGet;
        s.SetSpotterCall("DL1AAA");
        store.Append(s, false);
    }
    for (auto _ : state)
        store.RecalculateCountryStatus(QString());
    state.counters["stored"] = store.Count();
}
BENCHMARK(BM_ContestRateStoredSpots)->Unit(benchmark::kMillisecond);

// The last key of a call typed into the call field, through the field's
// change handler, to the status panel's text and the repaint that shows it.
void BM_ContestCallKeystroke(benchmark::State& state)
{
    if (!IsContestOpen()) {
        state.SkipWithError("no contest open (Pelbrook not found?)");
        return;
    }
    TContestMainForm& w = *GContestWindow;
    w.CallContestEdit->setFocus();
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString call = GContestCalls[(i++ * 7919) % GContestCalls.size()];
        {
            const QSignalBlocker b(w.CallContestEdit);
            w.CallContestEdit->setText(call.left(call.size() - 1));
            w.CallContestEdit->end(false);
        }
        QApplication::processEvents();
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, call.right(1));
        QApplication::sendEvent(w.CallContestEdit, &press);
        QApplication::processEvents();
        benchmark::DoNotOptimize(w.StatusPanels[0]->text());
    }
    state.counters["shown"] = w.StatusPanels[0]->text().isEmpty() && w.CallContestLabel->text().isEmpty() ? 0 : 1;
}
BENCHMARK(BM_ContestCallKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    return RunBenchmarksInApp<QApplication>(argc, argv, ContestBenchSetup, ContestBenchFinish);
}
