// The log tools on the generated log: Cabrillo, EDI, text, QSL request
// list and Excel exports of 100,000 QSOs through the export loop, and the
// QSL flag copy of a 100,000-QSO log into a 1,000,000-QSO one. The
// resident memory before and after each run shows it stays flat.
#include "BenchFloors.h"
#include "GeneratedLog.h"
#include "exchange/exports/ContestLogWriters.h"
#include "exchange/ExportLoop.h"
#include "exchange/exports/TextExports.h"
#include "qso/logtools/SynhForm.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>

namespace {

// Times the log exports and the QSL flag copy on generated logs kept in real database files, and
// sets each result beside a floor of bare reading and writing. This struct owns the temporary
// folder, the call list and the open log, and makes further logs in the same folder. The export
// benchmarks share one instance through ExportLog, and RunExport hands each of them a newly opened
// file and cursor per iteration. The flag copy changes its log, so it builds its own. The logs are
// made inside the benchmarks, so main sets up the application and program state before running
// them.
struct TBenchLogs {
    // Declared before Module so that it is destroyed after it: the log is released before its
    // folder is deleted.
    QTemporaryDir Dir;
    std::unique_ptr<TLogDataModule> Module;
    std::vector<QString> Calls;

    explicit TBenchLogs(int count)
    {
        StationHooks().DataFolder = [this] { return Dir.path() + QStringLiteral("/"); };
        InitLogFieldTable();
        bool scp = false;
        Calls = LoadBenchCalls(&scp);
        // Open draws on Calls and Dir, so the calls must be loaded first.
        Module = Open(QStringLiteral("Log.kvr2"), count);
    }
    // `spread`: the size of the log whose dates the QSOs take (0: count).
    std::unique_ptr<TLogDataModule> Open(const QString& name, int count, int spread = 0)
    {
        auto m = std::make_unique<TLogDataModule>();
        m->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
        const QString file = Dir.filePath(name);
        QString error;
        CreateAccessDatabase(file, error);
        m->LogBase.OpenDataBase(file);
        m->CreateTable(QStringLiteral("Main"));
        FillGeneratedModuleLog(*m, QStringLiteral("Main"), Calls, count, spread);
        return m;
    }
};

TBenchLogs& ExportLog()
{
    // Made on the first call and kept for the later exports. RunExport makes that call before its
    // timed loop, so building the log is not counted in an export's time.
    static TBenchLogs logs(100000);
    return logs;
}

// Runs one export per iteration: write gets the open output file and a cursor over the whole log
// in time order, and everything it does is timed. The floor is measured afterwards, because it
// needs the size of what was written.
template <class Write>
void RunExport(benchmark::State& state, const QString& name, Write write)
{
    TBenchLogs& logs = ExportLog();
    const QString out = logs.Dir.filePath(name);
    int64_t before = 0, after = 0;
    const double seconds = BenchSeconds([&] {
        for (auto _ : state) {
            // Both readings are overwritten on each pass, so the growth reported is that of the
            // last iteration alone.
            before = BenchResidentKb();
            // Opening with WriteOnly empties the file left by the previous iteration, so the size
            // taken below is that of one export, not of three.
            QFile file(out);
            file.open(QIODevice::WriteOnly);
            TQueryExportCursor rows(logs.Module->LogConnection(), QStringLiteral("SELECT * FROM Main ORDER BY DateQSO, TimeQSO"), {});
            write(file, rows);
            // Closing flushes what is still buffered, which the size below depends on. QFile gives
            // size 0 for a file that does not exist, so the larger of the two sizes is the one
            // really written.
            file.close();
            after = BenchResidentKb();
        }
    });
    // What the export wrote: its file, or the workbook made beside it.
    const qint64 size = std::max(QFile(out).size(), QFile(out + QStringLiteral(".xlsx")).size());
    state.counters["qsos"] = 100000;
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["rss_growth_MB"] = double(after - before) / 1024.0;
    // The floor: the same rows read, every column as text, and as many
    // bytes written with one buffered write.
    double floor = 0;
    // One floor run for each export iteration, so both sums cover the same number of passes.
    for (int64_t r = 0; r < state.iterations(); ++r)
        floor += BenchExportFloor(logs.Module->LogConnection().Handle(), QStringLiteral("SELECT * FROM Main ORDER BY DateQSO, TimeQSO"),
                                  logs.Dir.filePath(QStringLiteral("floor.out")), size);
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    // Both are totals, so no division by iterations is needed. With floors of 0.2 s three times
    // and 1.2 s of exports, floor_ms is 200 and the ratio 0.5: the export took twice the floor's
    // time.
    state.counters["floor_ratio"] = floor / seconds;
}

// The floor under the exports: the loop and the rows, nothing written.
void BM_ExportLoopFloor100k(benchmark::State& state)
{
    RunExport(state, QStringLiteral("floor.txt"), [](QFile& f, TExportCursor& rows) {
        int64_t n = 0;
        // Reads one value of each row and writes nothing. DoNotOptimize below keeps the compiler
        // from dropping the count.
        ExportDataSetRecords(f.fileName(), rows, [&](TExportCursor& r) { n += r.Value(1).isNull() ? 0 : 1; }, false, {});
        benchmark::DoNotOptimize(n);
    });
}

void BM_Cabrillo100k(benchmark::State& state)
{
    RunExport(state, QStringLiteral("log.cbr"), [](QFile& f, TExportCursor& rows) {
        TCabrilloWriter w(f, QStringLiteral("UA3DX"));
        w.WriteHeader(TCabrilloHeader{});
        ExportDataSetRecords(f.fileName(), rows, [&](TExportCursor& r) { w.WriteQSO(r); }, false, {});
        w.WriteEnd();
    });
}

void BM_EDI100k(benchmark::State& state)
{
    RunExport(state, QStringLiteral("log.edi"), [](QFile& f, TExportCursor& rows) {
        TEDIWriter w(f, QStringLiteral("KO85UR"));
        w.WriteHead({QStringLiteral("PCall")}, {QStringLiteral("UA3DX")}, {});
        // The count line takes its number from the cursor, so it is written by the last callback,
        // which the other exports leave empty.
        ExportDataSetRecords(
            f.fileName(), rows, [&](TExportCursor& r) { w.WriteQSO(r); }, false, [&](TExportCursor& r) { w.WriteCount(r.RecordCount()); });
    });
}

void BM_Text100k(benchmark::State& state)
{
    const TExportFields fields = {{"DateQSO", "Date", 1}, {"TimeQSO", "Time", 11}, {"Call", "Call", 17}, {"BandADIF", "Band", 30},
                                  {"Mode", "Mode", 36}, {"RSTS", "RST", 44},       {"Name", "Name", 49}};
    RunExport(state, QStringLiteral("log.txt"), [&](QFile& f, TExportCursor& rows) {
        TTextExportWriter w(f, fields, QStringLiteral("dd-MMM-yy"), GetLogFieldSize);
        w.WriteTitles();
        ExportDataSetRecords(f.fileName(), rows, [&](TExportCursor& r) { w.WriteQSO(r); }, false, {});
    });
}

void BM_QSLRequest100k(benchmark::State& state)
{
    RunExport(state, QStringLiteral("request.txt"), [](QFile& f, TExportCursor& rows) {
        TQSLRequestWriter w(f);
        w.WriteHead(QStringLiteral("UA3DX"));
        ExportDataSetRecords(f.fileName(), rows, [&](TExportCursor& r) { w.WriteQSO(r); }, false, {});
    });
}

void BM_Excel100k(benchmark::State& state)
{
    const TExportFields fields = {{"Call", "Call", 0}, {"DateQSO", "Date", 0}, {"TimeQSO", "Time", 0}, {"Freq", "Freq", 0},
                                  {"BandADIF", "Band", 0}, {"Mode", "Mode", 0}, {"RSTS", "RST sent", 0}, {"Name", "Name", 0},
                                  {"QSLR", "QSL", 0}};
    RunExport(state, QStringLiteral("unused.xlsx.tmp"), [&](QFile& f, TExportCursor& rows) {
        // Fields not named here, such as Call and Mode, become text cells.
        TExcelExportWriter w(fields, [](const QString& n) {
            return n == "DateQSO" ? TExcelCellKind::Date : n == "TimeQSO" ? TExcelCellKind::Time : n == "Freq" ? TExcelCellKind::Number
                   : n == "QSLR" ? TExcelCellKind::Boolean : TExcelCellKind::Text;
        });
        w.WriteTitles();
        ExportDataSetRecords(f.fileName(), rows, [&](TExportCursor& r) { w.WriteQSO(r); }, false, {});
        // The file RunExport opened lends only its name. The workbook goes to that name with .xlsx
        // added, which is where RunExport looks for its size.
        w.Finish(f.fileName() + QStringLiteral(".xlsx"));
    });
}

// Both logs come from the same generator, so the 100,000 QSOs of the
// other log are the first of ours: every one matches, a third with a new flag.
void BM_FlagCopy100kInto1M(benchmark::State& state)
{
    TBenchLogs logs(1000000);
    // With the spread left at 0 the dates would be laid out for a log of 100,000, and the QSOs
    // would no longer match the first ones of ours.
    auto other = logs.Open(QStringLiteral("Other.kvr2"), 100000, 1000000);
    other->LogConnection().Execute(QStringLiteral("UPDATE Main SET LoTWR = True WHERE KeyField % 3 = 0"));
    // The name is taken while the module still exists; the module is then let go before the copy
    // opens the same file by its path.
    const QString otherFile = other->LogConnection().FileName();
    other.reset();
    TSynhResult r;
    int64_t before = 0, after = 0;
    const double seconds = BenchSeconds([&] {
        for (auto _ : state) {
            before = BenchResidentKb();
            r = SynchronizeLogs(logs.Module->LogConnection(), QStringLiteral("Main"), otherFile, QStringLiteral("Main"));
            after = BenchResidentKb();
        }
    });
    // The floor: the other log's rows read, each looked up in ours by its
    // call, date, band, mode and time, and the flagged ones updated, in one
    // durable transaction through prepared statements.
    TZrConnection& own = logs.Module->LogConnection();
    const double floor = BenchSeconds([&] {
        TZrConnection source;
        source.Open(otherFile);
        TSqliteStatement read(source.Handle(), QStringLiteral("SELECT Call, DateQSO, BandADIF, Mode, TimeQSO, LoTWR FROM Main"));
        TSqliteStatement find(own.Handle(), QStringLiteral("SELECT KeyField, LoTWR FROM Main WHERE Call = ?1 AND DateQSO = ?2 AND "
                                                           "BandADIF = ?3 AND Mode = ?4 AND TimeQSO = ?5"));
        TSqliteStatement update(own.Handle(), QStringLiteral("UPDATE Main SET LoTWR = -1 WHERE KeyField = ?"));
        // Without one transaction around the loop, SQLite would commit each update separately, and
        // those commits would swamp the floor.
        own.BeginTrans();
        while (read.Step()) {
            // Columns 0 to 4 of the read go to parameters 1 to 5 of the lookup, so the two
            // statements must keep the same column order. Column 5 is the flag.
            for (int k = 0; k < 5; ++k)
                find.BindAt(k + 1, read.Value(k));
            // Only the other log's flag is tested, so the update is issued even where the copy
            // timed above has already set ours.
            if (find.Step() && read.Int(5) != 0) {
                update.BindInt64(1, find.Int64(0));
                update.Step();
                update.Rewind();
            }
            // Done whether or not a row was found: SQLite refuses new bindings on a statement that
            // has been stepped and not reset.
            find.Rewind();
        }
        own.CommitTrans();
    });
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["floor_ratio"] = floor / seconds;
    // Marks the run as failed in the report, so the time of a broken copy is not taken for a
    // result.
    if (!r.Error.isEmpty())
        state.SkipWithError(r.Error.toUtf8().constData());
    state.counters["updated"] = double(r.Updated);
    state.counters["added"] = double(r.Added);
    state.counters["rss_growth_MB"] = double(after - before) / 1024.0;
}

}  // namespace

BENCHMARK(BM_ExportLoopFloor100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Cabrillo100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_EDI100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Text100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QSLRequest100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Excel100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// One iteration, because a second would start from a log already synchronised. The floor runs once
// too, and its ratio relies on that.
BENCHMARK(BM_FlagCopy100kInto1M)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    // Qt reads this when the application object is constructed, so it must come first. It lets the
    // run do without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetProgramState(1);
    SetProgramState(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
