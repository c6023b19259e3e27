// The log grid's operations on a generated log of a million QSOs
// (offscreen): a search keystroke to its first page (plain and "*Call*"),
// the filter window's band + mode + period filter and its "Only ONE QSO to
// Call on Band", a group edit of a text field over 1,000 and over all
// QSOs, the delete of 100,000 selected QSOs to the next first page, and a
// bookmark go-to. The log is made once per run; the delete runs last.
#include "BenchFloors.h"
#include "QtBenchmarkMain.h"
#include "GeneratedLog.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "qso/grid/DeleteQSOForm.h"
#include "qso/grid/FindForm.h"
#include "qso/grid/GridForm.h"
#include "qso/grid/GridSearchPanel.h"
#include "qso/grid/LogGridSql.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>

namespace {

constexpr int OpsLogSize = 1000000;
QTemporaryDir* GOpsDir = nullptr;
std::unique_ptr<TLogDataModule> GOpsModule;
std::unique_ptr<TZrIniFile> GOpsMainIni;

void MakeOpsLog()
{
    GOpsDir = new QTemporaryDir;
    StationHooks().DataFolder = [] { return GOpsDir->path() + u'/'; };
    GOpsMainIni = std::make_unique<TZrIniFile>(GOpsDir->path() + QStringLiteral("/kavro.ini"));
    StationHooks().MainIni = [] { return GOpsMainIni.get(); };
    // Boxes answer with their default button (the delete's "Recalculate?" Yes).
    SetMsgUnattended([](const QString&, const QString&) {});
    QDir().mkpath(GOpsDir->path() + QStringLiteral("/Log"));
    const QString path = GOpsDir->path() + QStringLiteral("/Log/Big.kvr2");
    QString error;
    CreateAccessDatabase(path, error);
    GOpsModule = std::make_unique<TLogDataModule>();
    GOpsModule->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    GOpsModule->LogBase.OpenDataBase(path);
    GOpsModule->CreateTable(QStringLiteral("Big"));
    bool fromMasterScp = false;
    static std::vector<QString> calls = LoadBenchCalls(&fromMasterScp);
    FillGeneratedModuleLog(*GOpsModule, QStringLiteral("Big"), calls, OpsLogSize);
    GOpsModule->SetLogName(QStringLiteral("Big"));
}

std::unique_ptr<TGridForm> OpenGrid()
{
    auto form = std::make_unique<TGridForm>(*GOpsModule);
    form->resize(1200, 700);
    form->show();
    QCoreApplication::processEvents();
    return form;
}

void FirstPage(TGridForm& form) { benchmark::DoNotOptimize(form.GridLog()->viewport()->grab()); }

void Select(const QString& condition)
{
    TZrConnection& c = GOpsModule->LogConnection();
    c.Execute(QStringLiteral("UPDATE Big SET SelectField = False WHERE SelectField = True"));
    c.Execute(QStringLiteral("UPDATE Big SET SelectField = True WHERE ") + condition);
}

// A keystroke of the search panel: the call so far searched, its first
// page shown. Kind 0 the whole call, 1 "Call at begin", 2 "Use *Call* mask".
void BM_SearchKeystrokeFirstPage(benchmark::State& state)
{
    const int kind = int(state.range(0));
    auto form = OpenGrid();
    form->ShowSearchPanel();
    TGridSearchPanel& panel = *form->SearchPanel();
    panel.CallAtBeginCheckBox->setChecked(kind == 1);
    panel.UseMaskCheckBox->setChecked(kind == 2);
    // Whole calls of the log for kind 0, what is typed so far otherwise.
    QStringList typed;
    if (kind == 0) {
        TZrQuery q(GOpsModule->LogConnection());
        q.SetSQL(QStringLiteral("SELECT Call FROM Big WHERE KeyField IN (17, 4711, 99999, 250000, 512345, 777777, 900001, 999999)"));
        q.Exec();
        while (q.Next())
            typed << q.Value(0).toString();
    } else {
        typed = {QStringLiteral("U"), QStringLiteral("UA"), QStringLiteral("UA3"), QStringLiteral("UA3D"),
                 QStringLiteral("R"), QStringLiteral("RA"), QStringLiteral("RA9"), QStringLiteral("DL")};
    }
    int i = 0;
    const double seconds = BenchSeconds([&] {
        for (auto _ : state) {
            panel.SearchCallEdit->setText(typed[i++ % typed.size()]);
            panel.Search(true);
            FirstPage(*form);
            state.counters["rows"] = double(GOpsModule->LogDataSet->RecordCount());
        }
    });
    panel.Escape();
    panel.Escape();
    // The floor: the rows of each typed text counted in one pass of SQLite
    // (the whole call or its beginning: a range of the call index; a part
    // of it: a LIKE over the call index).
    TSqliteStatement count(GOpsModule->LogConnection().Handle(),
                           kind == 2 ? QStringLiteral("SELECT count(*) FROM Big WHERE Call LIKE '%' || ?1 || '%'")
                           : kind == 1 ? QStringLiteral("SELECT count(*) FROM Big WHERE Call >= ?1 AND Call < ?1 || char(65535)")
                                       : QStringLiteral("SELECT count(*) FROM Big WHERE Call = ?1"));
    const double floor = BenchSeconds([&] {
        for (int k = 0; k < i; ++k) {
            count.BindAt(1, typed[k % typed.size()]);
            count.Step();
            benchmark::DoNotOptimize(count.Int64(0));
            count.Rewind();
        }
    });
    state.counters["floor_ms"] = floor / double(std::max(i, 1)) * 1e3;
    state.counters["floor_ratio"] = floor / seconds;
}
BENCHMARK(BM_SearchKeystrokeFirstPage)->DenseRange(0, 2)->ArgName("kind")->Unit(benchmark::kMillisecond)->Iterations(8);

// "Set filter" of the filter window to the grid's first page.
void BM_FilterWindow(benchmark::State& state)
{
    const int dupes = int(state.range(0));
    auto grid = OpenGrid();
    TFindForm find(*GOpsModule);
    TFindFilterState s;
    s.FromDate = 35000 + 5 * 365;
    s.ToDate = 35000 + 15 * 365;
    if (dupes == 0) {
        s.Bands = {QStringLiteral("20M"), QStringLiteral("40M")};
        s.Modes = {QStringLiteral("CW")};
        s.Checks[QStringLiteral("FromDateCheckBox")] = s.Checks[QStringLiteral("ToDateCheckBox")] = true;
    } else {
        s.DupesIndex = dupes;
    }
    find.SetState(s, false);
    double seconds = 0;
    for (auto _ : state) {
        seconds += BenchSeconds([&] {
            if (!find.FilterButtonClick())
                state.SkipWithError("the filter was not set");
            FirstPage(*grid);
        });
        state.counters["rows"] = double(GOpsModule->LogDataSet->RecordCount());
        state.PauseTiming();
        GOpsModule->Filter.ClearMainFilter();
        GOpsModule->LogDataSetOpenAndSort(false);
        state.ResumeTiming();
    }
    // The floor: the filter's rows counted in one pass of SQLite over the
    // statistic index, which holds band, mode and date; for "Only ONE QSO
    // to Call on Band" one pass over the table reading the call, band, date
    // and time of every row (the groups are the filter's own work).
    const QString sql =
        dupes == 0 ? QStringLiteral("SELECT count(*) FROM Big INDEXED BY \"Big.Statistic_ind\" WHERE BandADIF IN ('20M', '40M') AND "
                                    "Mode = 'CW' AND DateQSO >= %1 AND DateQSO <= %2")
                         .arg(s.FromDate)
                         .arg(s.ToDate)
                   : QStringLiteral("SELECT Call, BandADIF, DateQSO, TimeQSO FROM Big");
    double floor = 0;
    for (int64_t r = 0; r < state.iterations(); ++r)
        floor += BenchSeconds([&] { BenchStepAll(GOpsModule->LogConnection().Handle(), sql); });
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["floor_ratio"] = floor / seconds;
}
BENCHMARK(BM_FilterWindow)->Arg(0)->Arg(2)->ArgName("dupes")->Unit(benchmark::kMillisecond)->Iterations(1);

// A text field over the selected QSOs through the grid's bulk update.
void BM_GroupEditTextField(benchmark::State& state)
{
    const int64_t selected = state.range(0);
    auto grid = OpenGrid();
    Select(QStringLiteral("KeyField <= %1").arg(selected));
    int i = 0;
    for (auto _ : state) {
        if (!grid->UpdateSelectedField(QStringLiteral("QTH"), QStringLiteral("Edited %1").arg(i++), false, true))
            state.SkipWithError("the update failed");
        FirstPage(*grid);
    }
    state.counters["selected"] = double(selected);
}
BENCHMARK(BM_GroupEditTextField)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GroupEditTextField)->Arg(OpsLogSize)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BookmarkGoTo(benchmark::State& state)
{
    auto grid = OpenGrid();
    TZrDataSet& ds = *GOpsModule->LogDataSet;
    ds.First();
    grid->SetBookMark(1);
    ds.Last();
    grid->SetBookMark(2);
    int n = 1;
    for (auto _ : state) {
        if (!grid->GoToBookMark(n))
            state.SkipWithError("no bookmark");
        FirstPage(*grid);
        n = 3 - n;
    }
}
BENCHMARK(BM_BookmarkGoTo)->Unit(benchmark::kMillisecond)->Iterations(20);

// The delete dialog on 100,000 selected QSOs: the DELETE, the statistics
// and the grid's next first page. Once: the QSOs are gone after it.
void BM_DeleteSelected(benchmark::State& state)
{
    auto grid = OpenGrid();
    Select(QStringLiteral("KeyField MOD 10 = 3"));
    // The floor, on a copy of the log: the same DELETE in one durable
    // transaction with the delete's 64 MiB page cache, then one pass over
    // the statistic index for the worked stores' rows.
    const QString copy = GOpsDir->path() + QStringLiteral("/Log/Floor.kvr2");
    GOpsModule->LogConnection().Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    QFile::remove(copy);
    QFile::copy(GOpsModule->LogConnection().FileName(), copy);
    double floor = 0;
    {
        TZrConnection c;
        c.Open(copy);
        floor = BenchSeconds([&] {
            SqliteExecute(c.Handle(), "PRAGMA cache_size=-65536");
            c.BeginTrans();
            c.Execute(QStringLiteral("DELETE FROM Big WHERE SelectField = True"));
            c.CommitTrans();
            BenchStepAll(c.Handle(), QStringLiteral("SELECT Country, BandADIF, Mode, DateQSO, Call, P150C, QSLR, LoTWR, eQSLR "
                                                    "FROM Big INDEXED BY \"Big.Statistic_ind\""));
        });
    }
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-wal"));
    QFile::remove(copy + QStringLiteral("-shm"));
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TDeleteQSOForm form(*GOpsModule, *grid);
        form.DeleteButtonClick();
        FirstPage(*grid);
        seconds += timer.nsecsElapsed() / 1e9;
        state.counters["rows_left"] = double(GOpsModule->LogDataSet->RecordCount());
    }
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["floor_ratio"] = floor / seconds;
}
BENCHMARK(BM_DeleteSelected)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(
        argc, argv,
        [] {
            InitLogFieldTable();
            MakeOpsLog();
        },
        [] {
            SetMsgUnattended({});
            GOpsModule.reset();
            GOpsMainIni.reset();
            delete GOpsDir;
        });
}
