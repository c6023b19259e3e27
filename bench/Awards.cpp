// The award crosstab over a generated 1,000,000-QSO log of the full log
// layout: a free DXCC award by bands (kind 2 with Paper, LoTW and eQSL),
// the same per method (all 22 flags), and the 32,400-row WWLoc award; and
// how soon a cancel ends a running query. Then the same through the award
// window (offscreen): a click to its table, the longest stretch the main
// thread was busy meanwhile, how soon a superseded query ends, and the two
// exports of the WWLoc award.
#include "GeneratedLog.h"
#include "log/LogFields.h"
#include "awards/AwardQuery.h"
#include "awards/AwardsBase.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/station/MyData.h"
#include "awards/window/ShowAwardForm.h"
#include "log/LogDataModule.h"
#include "QtBenchmarkMain.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>
#include <sqlite3.h>
#include <thread>

namespace {

// Two databases are built in a temporary folder: a log of a million contacts and a base with two
// award definitions. The first benchmarks pass an input straight to OpenAwardQuery. The later ones
// share one log module and one award window, both made on first use by Window(), and follow its
// progress by running the event loop until GReady has risen and no query is running. Check box
// states and the selected award therefore carry over from one window benchmark to the next.
constexpr int QsoCount = 1000000;
QTemporaryDir* GDir = nullptr;
QString GLogFile, GAwardsFile;

const QStringList& Bands()
{
    static const QStringList b = {"160M", "80M", "60M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M", "2M"};
    return b;
}

const QStringList& Modes()
{
    static const QStringList m = {"CW", "SSB", "FT8", "FT4", "RTTY", "AM", "FM", "PSK"};
    return m;
}

void MakeLog()
{
    InitLogFieldTable();
    QString error;
    CreateAccessDatabase(GLogFile, error);
    TZrConnection c;
    c.Open(GLogFile);
    QStringList columns;
    const TFieldTag* t = LogFieldTable();
    // The loop starts at 1 because the key column is declared separately in the CREATE TABLE
    // statement.
    for (int i = 1; i < LogFieldCountConst; ++i)
        columns << t[i].FieldName + LogFieldJetType(t[i]);
    c.Execute("CREATE TABLE Main (KeyField COUNTER PRIMARY KEY, " + columns.join(", ") + ")");
    c.Execute("CREATE INDEX Call_ind ON Main (Call)");
    c.Execute("CREATE INDEX Country_ind ON Main (Country)");
    c.Execute("CREATE INDEX DateTimeQSO_ind ON Main (DateQSO, TimeQSO)");

    // The generated log (GeneratedLog.h), QSL flags of every kind on some.
    bool fromMasterScp = false;
    InsertGeneratedLog(c, QStringLiteral("Main"), LoadBenchCalls(&fromMasterScp), QsoCount);
    // SQLite yields 1 or 0 for a comparison, so the minus sign stores true as -1 and false as 0.
    // The divisors make the flags overlap: key 20 gets LoTWS and eQSLS, key 60 gets eQSLR as well.
    SqliteExecute(c.Handle(), "UPDATE Main SET LoTWS = -(KeyField % 4 = 0), eQSLS = -(KeyField % 5 = 0), eQSLR = -(KeyField % 6 = 0), "
                              "ClublogR = -(KeyField % 7 = 0), QSOVerified = -(KeyField % 9 = 0)");
    // Moves what the write-ahead log holds into the database file and empties that log, so the
    // measured queries don't have to read through the bulk insert.
    c.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// FreeDXCC is stored with an empty row list, while Squares gets one row for each candidate value
// of its field, which makes it the large case.
void MakeAwards()
{
    TAwardsBase base(GAwardsFile);
    TAwardDef free;
    free.AwardName = "FreeDXCC";
    free.FirstField = "Country";
    base.StoreAward(free, {});
    TAwardDef squares;
    squares.AwardName = "Squares";
    squares.FirstField = "WWLoc";
    std::vector<TAwardRow> rows;
    for (const QString& s : AwardFirstCandidates("WWLoc", nullptr))
        rows.push_back({s, QString(), QString()});
    base.StoreAward(squares, rows);
}

// The common starting point of the direct queries. Callers change only what they measure, such as
// ShowCfmWkdMethod or Cancel, so the results stay comparable.
TAwardQueryInput Input(const QString& award)
{
    TAwardQueryInput in;
    in.AwardsBaseFile = GAwardsFile;
    in.LogDatabaseFile = GLogFile;
    in.AwardName = award;
    in.SelectedLogs = {"Main"};
    in.BandItems = Bands();
    in.ModeItems = Modes();
    in.ConfirmationBoxes = 0x7;  // Paper, LoTW, eQSL
    return in;
}

// Times the complete OpenAwardQuery call. The item rate counts contacts in the log, not rows of
// the result, so awards of different sizes can be compared by log throughput.
void Run(benchmark::State& state, const TAwardQueryInput& in)
{
    size_t rows = 0;
    for (auto _ : state) {
        const TAwardQueryResult r = OpenAwardQuery(in);
        rows = r.Rows.size();
        benchmark::DoNotOptimize(r.Rows.data());
    }
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * QsoCount);
}

void BM_FreeDXCCByBandsKind2(benchmark::State& state) { Run(state, Input("FreeDXCC")); }
BENCHMARK(BM_FreeDXCCByBandsKind2)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);

void BM_FreeDXCCPerMethod(benchmark::State& state)
{
    TAwardQueryInput in = Input("FreeDXCC");
    in.ShowCfmWkdMethod = true;
    Run(state, in);
}
BENCHMARK(BM_FreeDXCCPerMethod)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);

void BM_WWLoc32400Rows(benchmark::State& state) { Run(state, Input("Squares")); }
BENCHMARK(BM_WWLoc32400Rows)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);

// From setting the flag to the query's return, on a worker thread.
void BM_CancelLatency(benchmark::State& state)
{
    double worstMs = 0;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        TAwardQueryInput in = Input("FreeDXCC");
        in.ShowCfmWkdMethod = true;
        in.Cancel = &cancel;
        std::chrono::steady_clock::time_point ended;
        bool cancelled = false;
        std::thread worker([&] {
            cancelled = OpenAwardQuery(in).Cancelled;
            ended = std::chrono::steady_clock::now();
        });
        // Gives the worker time to get into the query before the flag is set.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto set = std::chrono::steady_clock::now();
        cancel = true;
        // The worker writes `ended` and `cancelled` without a lock, so they may be read only after
        // the join. The join also keeps `in` and `cancel` alive for as long as the thread uses
        // them.
        worker.join();
        const double ms = std::chrono::duration<double, std::milli>(ended - set).count();
        // A query that finished before the flag took effect counts as -1 and can't raise the
        // maximum. If no query was cancelled, worst_ms stays 0.
        worstMs = std::max(worstMs, cancelled ? ms : -1.0);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worstMs;
}
// With manual time only the value given to SetIterationTime is reported, so the 200 ms lead is
// left out.
BENCHMARK(BM_CancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// --- Through the award window -----------------------------------------------------------

std::unique_ptr<TLogDataModule> GModule;
// Built on a reference to *GModule, so it has to be created after the module and destroyed before
// it.
std::unique_ptr<TShowAwardForm> GForm;
// A running count of finished tables, not a flag: a waiter notes the value before its click and
// waits for a higher one, so an earlier table can't satisfy it.
int GReady = 0;

// Signals are blocked while the list is refilled, so the list's own change signals don't reach the
// window for each item. Every entry ends up checkable and unchecked.
void SetList(QListWidget* list, const QStringList& items)
{
    const QSignalBlocker block(list);
    list->clear();
    for (const QString& item : items) {
        auto* entry = new QListWidgetItem(item, list);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
}

// The window on `award` with the bands, modes and boxes of Input().
TShowAwardForm& Window(const QString& award)
{
    if (!GModule) {
        GModule = std::make_unique<TLogDataModule>();
        GModule->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
        GModule->LogBase.OpenDataBase(GLogFile);
        GModule->SetLogName(QStringLiteral("Main"));
    }
    if (!GForm) {
        GForm = std::make_unique<TShowAwardForm>(*GModule, nullptr, nullptr);
        GForm->OnTableReady = [] { ++GReady; };
        SetList(GForm->BandCheckList, Bands());
        SetList(GForm->ModeCheckList, Modes());
        GForm->QSLBoxes[1]->setChecked(true);
        GForm->QSLBoxes[2]->setChecked(true);
        GForm->show();
        RunUntil([] { return GReady > 0 && !GForm->QueryRunning(); }, 60000);
    }
    // A wait for a new table makes sense only when the award changes. With the award already
    // selected, the window is returned as it stands.
    if (GForm->AwardComboBox->currentText() != award) {
        const int before = GReady;
        GForm->SelectAward(award);
        RunUntil([before] { return GReady > before && !GForm->QueryRunning(); }, 60000);
    }
    return *GForm;
}

// The longest gap between two runs of the event loop from `start` until `done`.
double LongestMainThreadStall(const std::function<void()>& start, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    // A 1 ms timer serves as the probe: it can fire only when the main thread returns to the event
    // loop. Ticks at 1, 2 and 45 ms mean a stall of 43 ms, and an idle loop still shows about 1
    // ms.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    // Restarted just before start(), so the time spent in start() itself falls into the first gap.
    last = clock.nsecsElapsed();
    start();
    RunUntil(done, 60000);
    // Counts the stretch after the last tick too, which would be lost if the condition came true
    // before the timer fired again.
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return double(longest) / 1e6;
}

// A click on the Hamlog box to the table shown.
void RunWindow(benchmark::State& state, const QString& award)
{
    TShowAwardForm& form = Window(award);
    double stall = 0;
    for (auto _ : state) {
        const int before = GReady;
        // Each click toggles the box, so iterations alternate between two queries, and an odd
        // number of them leaves the box changed for the next benchmark.
        stall = std::max(stall, LongestMainThreadStall([&] { form.QSLBoxes[4]->click(); },
                                                       [before] { return GReady > before && !GForm->QueryRunning(); }));
    }
    state.counters["rows"] = double(form.Table().Rows.size());
    state.counters["main_stall_ms"] = stall;
}

void BM_WindowFreeDXCCByBands(benchmark::State& state) { RunWindow(state, "FreeDXCC"); }
BENCHMARK(BM_WindowFreeDXCCByBands)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WindowWWLoc32400Rows(benchmark::State& state) { RunWindow(state, "Squares"); }
BENCHMARK(BM_WindowWWLoc32400Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

// A click 200 ms into a running query: from it to the end of the superseded one.
void BM_WindowSupersededQueryEnds(benchmark::State& state)
{
    TShowAwardForm& form = Window("FreeDXCC");
    double worst = 0;
    for (auto _ : state) {
        const int before = GReady;
        form.QSLBoxes[4]->click();
        QElapsedTimer wait;
        wait.start();
        // Runs the event loop instead of sleeping, so the window goes on working as it would for a
        // user.
        RunUntil([&] { return wait.elapsed() >= 200; }, 1000);
        // Started before the second click, so the time of the click handler is included.
        QElapsedTimer t;
        t.start();
        form.QSLBoxes[4]->click();
        RunUntil([&] { return form.SupersededRunning() == 0; }, 10000);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        // Lets the replacing query finish outside the measured time, so that the next iteration
        // starts idle. The first query may already have raised GReady, hence the check that none
        // is running.
        RunUntil([before] { return GReady > before && !GForm->QueryRunning(); }, 60000);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_WindowSupersededQueryEnds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void RunExport(benchmark::State& state, bool workbook)
{
    TShowAwardForm& form = Window("Squares");
    const QString file = GDir->filePath(workbook ? "Squares.xlsx" : "Squares.csv");
    for (auto _ : state)
        benchmark::DoNotOptimize(workbook ? form.ExportWorkbook(file) : form.ExportCsv(file));
    state.counters["bytes"] = double(QFile(file).size());
}

void BM_WindowCsvWWLoc(benchmark::State& state) { RunExport(state, false); }
BENCHMARK(BM_WindowCsvWWLoc)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowWorkbookWWLoc(benchmark::State& state) { RunExport(state, true); }
BENCHMARK(BM_WindowWorkbookWWLoc)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(
        argc, argv,
        [] {
            GDir = new QTemporaryDir;
            StationHooks().DataFolder = [] { return GDir->path() + u'/'; };
            QDir().mkpath(GDir->filePath("Awards"));
            GLogFile = GDir->filePath("Bench.kvr2");
            GAwardsFile = GDir->filePath("Awards/AwardsBase.mdb");
            MakeLog();
            MakeAwards();
        },
        [] {
            // The order matters: the window refers to the module, and the module has the log open
            // inside the folder, which is removed last.
            GForm.reset();
            GModule.reset();
            delete GDir;
        });
}
