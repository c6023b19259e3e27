// From the start of the main window's creation to the shown main window,
// on a data folder whose log holds 1,000,000 QSOs of the generated log
// (made once and reused from $TMPDIR/kavro-bench-startup-<kind of log>). The main
// window's start-up makes the worked stores and loads them from the rows
// the previous shut-down stored (the first start rebuilds them; the
// shut-down, not timed, writes them back). The stores are read on a worker
// while the start goes on: `stores_read_ms` (not in the time) is when both
// are read, from the start. The counters (last start) split the time at
// the log database's open.
#include "BenchFloors.h"
#include "GeneratedLog.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/Statistic.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/MyData.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <cstdio>
#include <map>
#include <memory>

namespace {
constexpr int kQSOs = 1000000;

TStartOptions benchOptions()
{
    TStartOptions o;
    // One folder per generated log, so that a log of the other kind is not taken.
    o.DataFolder = QDir::tempPath() + QStringLiteral("/kavro-bench-startup-") + QLatin1String(BenchLogName()) + u'/';
    o.DataFolderGiven = true;
    o.Base = QStringLiteral("Main.kvr2");
    o.Table = QStringLiteral("Log");
    o.ProgramFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data/");
    return o;
}

// The band plan and modes the log module reads from the program folder.
void placeBandPlan()
{
    const QString to = QCoreApplication::applicationDirPath() + QStringLiteral("/DATA/");
    QDir().mkpath(to);
    for (const char* f : {"BandPlan.txt", "Modes.txt", "SubModes.txt"})
        if (!QFileInfo::exists(to + QLatin1String(f)))
            QFile::copy(QStringLiteral(KAVRO_SOURCE_DIR "/data/DATA/") + QLatin1String(f), to + QLatin1String(f));
}

void makeLog(const TStartOptions& o)
{
    const QString file = o.DataFolder + QStringLiteral("Log/Main.kvr2");
    if (QFileInfo::exists(o.DataFolder + QStringLiteral("Log/complete")))
        return;
    QDir(o.DataFolder).removeRecursively();
    delete new TMainForm(o);  // the folder tree, the settings and the empty log table
    TLogDataModule module;
    module.LogBase.OpenDataBase(file);
    module.SetLogName(o.Table);
    bool fromMasterScp = false;
    const std::vector<QString> calls = LoadBenchCalls(&fromMasterScp);
    AppendGeneratedQSOsToModule(module, calls, kQSOs);
    QFile(o.DataFolder + QStringLiteral("Log/complete")).open(QIODevice::WriteOnly);
    module.CloseForShutDown();
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
}
}  // namespace

// The floor of a start: the log database opened, the first page of the
// log (60 rows of every column, in the log order through its date index)
// read, and a window of the main window's size shown. The seconds.
static double StartFloor(const TStartOptions& o)
{
    return BenchSeconds([&] {
        TZrConnection c;
        c.Open(o.DataFolder + QStringLiteral("Log/Main.kvr2"));
        BenchStepAll(c.Handle(), QStringLiteral("SELECT * FROM Log ORDER BY DateQSO, TimeQSO, KeyField LIMIT 60"));
        QMainWindow window;
        window.resize(1200, 800);
        window.show();
        QCoreApplication::processEvents();
    });
}

static void BM_StartToShownMainWindow(benchmark::State& state)
{
    const TStartOptions o = benchOptions();
    makeLog(o);
    // The time at which each step began, from the start-up's own trace.
    QElapsedTimer timer;
    std::map<QString, double> at;
    MainFormHooks().Trace = [&](const QString& step) {
        if (!at.count(step))
            at[step] = timer.nsecsElapsed() / 1e6;
    };
    int64_t rows = 0;
    bool shown = false;
    double seconds = 0, floor = 0;
    for (auto _ : state) {
        at.clear();
        timer.start();
        auto* form = new TMainForm(o);
        const double total = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(total / 1e3);
        seconds += total / 1e3;
        state.PauseTiming();
        shown = form->isVisible() && !form->Terminated();
        rows = form->LogDataModule->LogDataSet && form->LogDataModule->LogDataSet->Active()
                   ? form->LogDataModule->LogDataSet->RecordCount()
                   : 0;
        // Up to the log database's open, then the log with its view.
        state.counters["before_log_ms"] = at[QStringLiteral("OpenLogDataBase")];
        state.counters["log_and_view_ms"] = total - at[QStringLiteral("OpenLogDataBase")];
        for (TStatistic* s : {CountryStatistic(), DupeQSOStatistic()})
            if (s)
                s->WaitUntilRead();
        state.counters["stores_read_ms"] = timer.nsecsElapsed() / 1e6;
        delete form;
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
        floor += StartFloor(o);
        state.ResumeTiming();
    }
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["floor_ratio"] = floor / seconds;
    MainFormHooks().Trace = nullptr;
    state.counters["rows"] = double(rows);
    state.counters["shown"] = shown ? 1 : 0;
}
BENCHMARK(BM_StartToShownMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMsgPresenter([](const QString& text, const QString& caption, uint32_t) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return IDOK;
    });
    placeBandPlan();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
