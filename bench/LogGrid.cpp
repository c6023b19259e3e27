// The log grid window on a generated log of a million QSOs (offscreen):
// open and first paint, a thumb drag to any position and its repaint, a
// title click on another column, the quick search's first match, and the
// close after a screen reader walked the cells. The log is made once per
// run through the log data module.
#include "BenchFloors.h"
#include "QtBenchmarkMain.h"
#include "GeneratedLog.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/LogTableModel.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridForm.h"
#include "qso/grid/LogGridSql.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/MyData.h"
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Serves both as the number of QSOs generated and as the bound of the random thumb positions: 1 +
// bounded(1000000) gives 1 to 1000000, so the drags keep covering the whole log if the size is
// changed here.
constexpr int GridLogSize = 1000000;
// A plain pointer, so that the folder is removed by the explicit delete in main, after the module
// is gone, and not at static destruction.
QTemporaryDir* GGridDir = nullptr;
// One module is shared by the benchmarks of this file, so its log name and Sort outlast each of
// them. That is why they name the log at their start, and why those that change the order clear
// Sort at their end.
std::unique_ptr<TLogDataModule> GGridModule;

void MakeGridLog()
{
    GGridDir = new QTemporaryDir;
    // The lambda reads GGridDir at each call, so it is valid only while the folder object lives.
    // It is set before the module is created and the log is filled.
    StationHooks().DataFolder = [] { return GGridDir->path() + u'/'; };
    QDir().mkpath(GGridDir->path() + QStringLiteral("/Log"));
    const QString path = GGridDir->path() + QStringLiteral("/Log/Big.kvr2");
    QString error;
    CreateAccessDatabase(path, error);
    GGridModule = std::make_unique<TLogDataModule>();
    GGridModule->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    GGridModule->LogBase.OpenDataBase(path);
    GGridModule->CreateTable(QStringLiteral("Big"));
    bool fromMasterScp = false;
    static std::vector<QString> calls = LoadBenchCalls(&fromMasterScp);
    FillGeneratedModuleLog(*GGridModule, QStringLiteral("Big"), calls, GridLogSize);
}

void BM_GridOpenAndFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        // Going through the empty name makes each pass start without the log. Otherwise the second
        // and third pass would start with Big already set by the one before. Both calls count in
        // the measured time.
        GGridModule->SetLogName(QString());
        GGridModule->SetLogName(QStringLiteral("Big"));
        TGridForm form(*GGridModule);
        form.resize(1200, 700);
        form.show();
        // grab() renders the window into a pixmap at once, so the paint falls inside the timed
        // pass instead of waiting for the event loop.
        benchmark::DoNotOptimize(form.grab());
        state.counters["rows"] = double(GGridModule->LogDataSet->RecordCount());
    }
}
BENCHMARK(BM_GridOpenAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

// Declared ahead because the drag benchmark below uses it before its definition. The default
// timeout may stand in one place only, so the definition does not repeat it.
bool WaitGridIndexReady(TZrDataSet& ds, int timeoutMs = 30000);

void BM_GridThumbDragRepaint(benchmark::State& state)
{
    GGridModule->SetLogName(QStringLiteral("Big"));
    TGridForm form(*GGridModule);
    form.resize(1200, 700);
    form.show();
    // Keeps the building of the index out of the timed drags, and out of the memory growth counted
    // from here on.
    WaitGridIndexReady(*GGridModule->LogDataSet);
    // The fixed seed gives the same positions at each run; the 200 drags of the shorter run are
    // the first 200 of the longer one.
    QRandomGenerator random(7);
    const int64_t before = BenchResidentKb();
    std::vector<int> positions;
    const double seconds = BenchSeconds([&] {
        for (auto _ : state) {
            positions.push_back(1 + int(random.bounded(GridLogSize)));
            form.GridLogVScrollBar()->setSliderPosition(positions.back());
            // On a bar with tracking off, setSliderPosition alone leaves value() unchanged. The
            // SliderMove action emits actionTriggered and then takes the slider position over as
            // the value.
            form.GridLogVScrollBar()->triggerAction(QAbstractSlider::SliderMove);
            benchmark::DoNotOptimize(form.GridLog()->viewport()->grab());
        }
    });
    state.counters["rss_growth_kb"] = double(BenchResidentKb() - before);
    // The floor: a keyset read of the same rows' shown columns, the page's
    // rows from each position's key in the log order (DateQSO, TimeQSO,
    // KeyField), through one prepared statement.
    QTableView& grid = *form.GridLog();
    // These names go straight into the SELECT on table Big, so columns marked Calculated are left
    // out along with the hidden ones.
    QStringList shown;
    for (const TGridColumn& column : form.Columns()->Columns())
        if (column.Listed && !column.Calculated && !grid.isColumnHidden(ColumnOfField(grid, column.FieldName)))
            shown << column.FieldName;
    // Both ends count: first row 0 and last row 27 give 28. rowAt() returns -1 where no row lies,
    // so a page that does not reach the bottom gives -1 - 0 + 1 = 0, which is raised to 1 for the
    // LIMIT.
    const int pageRows = std::max(1, grid.rowAt(grid.viewport()->height() - 1) - grid.rowAt(0) + 1);
    struct TKey {
        double Day, Time;
        int64_t Key;
    };
    // Holds the key of each row in log order, so that position p finds its row at index p - 1. It
    // is filled outside the timed floor.
    std::vector<TKey> keys;
    sqlite3* db = GGridModule->LogConnection().Handle();
    {
        TSqliteStatement q(db, QStringLiteral("SELECT DateQSO, TimeQSO, KeyField FROM Big ORDER BY DateQSO, TimeQSO, KeyField"));
        while (q.Step())
            keys.push_back({q.Double(0), q.Double(1), q.Int64(2)});
    }
    // The row comparison finds the first row of the wanted day and time, and the NOT term drops
    // rows of that same moment with a smaller key. For the key (45000, 0.5, 7), a row (45000, 0.5,
    // 6) passes the first test but fails the second, so the page begins at key 7.
    TSqliteStatement page(db, QStringLiteral("SELECT ") + shown.join(u',') +
                                  QStringLiteral(" FROM Big WHERE (DateQSO, TimeQSO) >= (?1, ?2) AND NOT (DateQSO = ?1 AND "
                                                 "TimeQSO = ?2 AND KeyField < ?3) ORDER BY DateQSO, TimeQSO, KeyField LIMIT ") +
                                  QString::number(pageRows));
    const double floor = BenchSeconds([&] {
        for (int p : positions) {
            // Positions count from 1: position 1 reads keys[0] and 1000000 reads keys[999999]. The
            // min() keeps a position beyond the rows actually read on the last key.
            const TKey& k = keys[size_t(std::min<int64_t>(p, int64_t(keys.size())) - 1)];
            page.BindDouble(1, k.Day);
            page.BindDouble(2, k.Time);
            page.BindInt64(3, k.Key);
            while (page.Step())
                for (int c = 0; c < shown.size(); ++c)
                    benchmark::DoNotOptimize(page.Value(c));
            // The same statement serves the next position, and SQLite takes new bindings only
            // after a reset.
            page.Rewind();
        }
    });
    state.counters["floor_ms"] = floor / double(positions.size()) * 1e3;
    state.counters["floor_columns"] = double(shown.size());
    // Both times are totals over the same positions, so they divide directly: a floor of 0.1 s
    // against 2 s of drags gives 0.05. floor_ms above is per position, here 0.5 ms for 200 drags.
    state.counters["floor_ratio"] = floor / seconds;
}
BENCHMARK(BM_GridThumbDragRepaint)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GridThumbDragRepaint)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_GridTitleClickOtherColumn(benchmark::State& state)
{
    GGridModule->SetLogName(QStringLiteral("Big"));
    TGridForm form(*GGridModule);
    form.resize(1200, 700);
    form.show();
    const int call = ColumnOfField(*form.GridLog(), QStringLiteral("Call"));
    const int date = ColumnOfField(*form.GridLog(), QStringLiteral("DateQSO"));
    // Alternates the titles, so that no two clicks in a row hit the same column: the four passes
    // click Call, DateQSO, Call, DateQSO.
    bool byCall = true;
    for (auto _ : state) {
        form.TitleClick(byCall ? call : date);
        benchmark::DoNotOptimize(form.GridLog()->viewport()->grab());
        byCall = !byCall;
    }
    GGridModule->Sort.Clear();
}
BENCHMARK(BM_GridTitleClickOtherColumn)->Unit(benchmark::kMillisecond)->Iterations(4);

// Polls IndexReady while keeping the event loop turning, so that what the worker hands to this
// thread can be delivered. The state is read once more at the end, so an index that arrives just
// at the deadline still counts as ready.
bool WaitGridIndexReady(TZrDataSet& ds, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ds.IndexReady() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return ds.IndexReady();
}

// A title click on Call: the time until the worker's index of the new
// order is taken over (the first page is shown before, see above).
void BM_GridTitleClickIndexReady(benchmark::State& state)
{
    GGridModule->SetLogName(QStringLiteral("Big"));
    TGridForm form(*GGridModule);
    form.resize(1200, 700);
    form.show();
    WaitGridIndexReady(*GGridModule->LogDataSet);
    const int call = ColumnOfField(*form.GridLog(), QStringLiteral("Call"));
    const int date = ColumnOfField(*form.GridLog(), QStringLiteral("DateQSO"));
    for (auto _ : state) {
        form.TitleClick(call);
        benchmark::DoNotOptimize(form.GridLog()->viewport()->grab());
        if (!WaitGridIndexReady(*GGridModule->LogDataSet))
            state.SkipWithError("the index was not ready within 30 s");
        state.PauseTiming();
        // Returns to the date order and waits for its index outside the timing, so that the next
        // click on Call again starts from another order with no build still running.
        form.TitleClick(date);
        WaitGridIndexReady(*GGridModule->LogDataSet);
        state.ResumeTiming();
    }
    GGridModule->Sort.Clear();
}
BENCHMARK(BM_GridTitleClickIndexReady)->Unit(benchmark::kMillisecond)->Iterations(3);

// Thumb drags in the Call order: before its index is ready (provisional
// queries) and once it is.
void BM_GridThumbDragCallOrder(benchmark::State& state)
{
    const bool ready = state.range(0) != 0;
    GGridModule->SetLogName(QStringLiteral("Big"));
    TGridForm form(*GGridModule);
    form.resize(1200, 700);
    form.show();
    form.TitleClick(ColumnOfField(*form.GridLog(), QStringLiteral("Call")));
    if (ready)
        WaitGridIndexReady(*GGridModule->LogDataSet);
    QRandomGenerator random(11);
    for (auto _ : state) {
        form.GridLogVScrollBar()->setSliderPosition(1 + int(random.bounded(GridLogSize)));
        form.GridLogVScrollBar()->triggerAction(QAbstractSlider::SliderMove);
        benchmark::DoNotOptimize(form.GridLog()->viewport()->grab());
    }
    // Read after the drags: with argument 0, a value of 0 tells that the index was still missing
    // at the end, so the figures belong to the provisional queries.
    state.counters["index_ready"] = GGridModule->LogDataSet->IndexReady() ? 1 : 0;
    GGridModule->Sort.Clear();
}
BENCHMARK(BM_GridThumbDragCallOrder)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridThumbDragCallOrder)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

// Thumb drags in orders without an index of their own (Mode, Freq, and
// Mode then Freq, each then by date and time), once the background index of
// the order is built.
void BM_GridThumbDragUnindexedOrder(benchmark::State& state)
{
    // The benchmark's argument is the index into this table, so DenseRange(0, 2) below must follow
    // any change in the number of entries.
    static const QStringList orders[] = {{QStringLiteral("Mode")}, {QStringLiteral("Freq")}, {QStringLiteral("Mode"), QStringLiteral("Freq")}};
    const QStringList& fields = orders[state.range(0)];
    GGridModule->SetLogName(QStringLiteral("Big"));
    TGridForm form(*GGridModule);
    form.resize(1200, 700);
    form.show();
    GGridModule->Sort.Clear();
    // Fields are added in order of precedence: argument 2 gives Mode, Freq, DateQSO, TimeQSO. Sort
    // is cleared first so that nothing left over leads the order.
    for (const QString& field : fields + QStringList{QStringLiteral("DateQSO"), QStringLiteral("TimeQSO")})
        GGridModule->Sort.AddSortField(field);
    // Started before the data set is reopened, so index_ready_s covers the opening as well as the
    // building of the index.
    QElapsedTimer build;
    build.start();
    GGridModule->LogDataSetOpenAndSort(false);
    if (!WaitGridIndexReady(*GGridModule->LogDataSet, 120000))
        state.SkipWithError("the index was not ready within 120 s");
    state.counters["index_ready_s"] = double(build.elapsed()) / 1000.0;
    QRandomGenerator random(13);
    for (auto _ : state) {
        form.GridLogVScrollBar()->setSliderPosition(1 + int(random.bounded(GridLogSize)));
        form.GridLogVScrollBar()->triggerAction(QAbstractSlider::SliderMove);
        benchmark::DoNotOptimize(form.GridLog()->viewport()->grab());
    }
    state.SetLabel(fields.join(QStringLiteral(", ")).toStdString());
    GGridModule->Sort.Clear();
}
BENCHMARK(BM_GridThumbDragUnindexedOrder)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GridQuickSearchFirstMatch(benchmark::State& state)
{
    GGridModule->SetLogName(QStringLiteral("Big"));
    TZrDataSet& ds = *GGridModule->LogDataSet;
    const char* const prefixes[] = {"DL", "JA", "ZS", "VK"};
    int i = 0;
    // The prefixes are taken in turn, so the eight passes search each of the four twice and the
    // reported time is their mean.
    for (auto _ : state)
        benchmark::DoNotOptimize(FindFirstByFilter(ds, QStringLiteral("Call"), QString::fromLatin1(prefixes[i++ % 4]), true));
}
BENCHMARK(BM_GridQuickSearchFirstMatch)->Unit(benchmark::kMillisecond)->Iterations(8);

// Closing the Log window after a screen reader has walked the cells of the
// first `rows` rows (every column): the time to free the window and the
// accessibility interfaces of the cells seen.
void BM_GridCloseAfterScreenReaderWalk(benchmark::State& state)
{
    GGridModule->SetLogName(QStringLiteral("Big"));
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<TGridForm>(*GGridModule);
        form->resize(1200, 700);
        form->show();
        QAccessible::setActive(true);
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(form->GridLog())->tableInterface();
        int cells = 0;
        // Asking for a cell makes its accessibility interface, and these are what the close has to
        // free. The count of cells obtained is reported beside the time.
        for (int r = 0; r < int(state.range(0)); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                cells += table->cellAt(r, c) ? 1 : 0;
        state.counters["cells"] = cells;
        state.ResumeTiming();
        // The one timed step: building the window, the walk and switching accessibility off again
        // lie in paused stretches.
        form.reset();
        state.PauseTiming();
        QAccessible::setActive(false);
        state.ResumeTiming();
    }
}
// Each argument doubles the rows, so a cost in proportion to the cells shows as a doubled time,
// and anything steeper stands out.
BENCHMARK(BM_GridCloseAfterScreenReaderWalk)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(
        argc, argv,
        [] {
            InitLogFieldTable();
            MakeGridLog();
        },
        [] {
            // The module goes first because its database file lies in the folder that the next
            // line removes.
            GGridModule.reset();
            delete GGridDir;
        });
}
