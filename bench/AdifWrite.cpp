// An ADIF export of the generated 100,000-QSO log (GeneratedLog.h: every
// column of the log field table, about 25 of them filled) through the
// export loop and its wait window, from a forward-only query to the file.
#include "BenchFloors.h"
#include "GeneratedLog.h"
#include "log/LogFields.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/ExportLoop.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int QsoCount = 100000;

void MakeLog(TZrConnection& c)
{
    QStringList columns;
    const TFieldTag* t = LogFieldTable();
    for (int i = 1; i < LogFieldCountConst; ++i)
        columns << t[i].FieldName + LogFieldJetType(t[i]);
    // With the index the log module gives every log table for its order.
    CreateTableWithCounterKeyOn(c, QStringLiteral("Log"), QStringLiteral("KeyField"),
                                QStringLiteral("CREATE INDEX DateTimeQSO_ind ON Log (DateQSO, TimeQSO)"), columns.join(u','));
    bool fromMasterScp = false;
    InsertGeneratedLog(c, QStringLiteral("Log"), LoadBenchCalls(&fromMasterScp), QsoCount);
}

// The log in a temporary data folder.
struct TBenchLog {
    QTemporaryDir Dir;
    TZrConnection Connection;
    TBenchLog()
    {
        StationHooks().DataFolder = [this] { return Dir.path() + QStringLiteral("/"); };
        InitLogFieldTable();
        const QString file = Dir.filePath(QStringLiteral("Log.kvr2"));
        QString error;
        CreateAccessDatabase(file, error);
        Connection.Open(file);
        MakeLog(Connection);
    }
    QString FilePath(const QString& name) const { return Dir.filePath(name); }
};

void BM_ExportLogToADIF100k(benchmark::State& state)
{
    TBenchLog log;
    TZrConnection& c = log.Connection;
    const QString out = log.FilePath(QStringLiteral("export.adi"));
    const double seconds = BenchSeconds([&] {
        for (auto _ : state) {
            TQueryExportCursor rows(c, QStringLiteral("SELECT * FROM Log ORDER BY DateQSO, TimeQSO, KeyField"), {});
            if (!ExportLogToADIF(out, rows, false, ADIFDestFile, true))
                state.SkipWithError("export failed");
        }
    });
    state.counters["qsos"] = QsoCount;
    state.counters["file_MB"] = double(QFile(out).size()) / 1e6;
    // The floor: the same rows read, every column as text, and the file's
    // bytes written with one buffered write.
    double floor = 0;
    for (int64_t r = 0; r < state.iterations(); ++r)
        floor += BenchExportFloor(c.Handle(), QStringLiteral("SELECT * FROM Log ORDER BY DateQSO, TimeQSO, KeyField"),
                                  log.FilePath(QStringLiteral("floor.adi")), QFile(out).size());
    state.counters["floor_ms"] = floor / double(state.iterations()) * 1e3;
    state.counters["floor_ratio"] = floor / seconds;
}

// The floor under the export: the same rows read, every column of the
// field table taken once, nothing written.
void BM_ReadRowsOnly100k(benchmark::State& state)
{
    TBenchLog log;
    TZrConnection& c = log.Connection;
    for (auto _ : state) {
        TQueryExportCursor rows(c, QStringLiteral("SELECT * FROM Log ORDER BY DateQSO, TimeQSO, KeyField"), {});
        std::vector<int> columns;
        for (int i = 1; i < LogFieldCountConst; ++i)
            columns.push_back(rows.ColumnIndex(LogFieldTable()[i].FieldName));
        int64_t filled = 0;
        for (bool on = rows.First(); on; on = rows.Next())
            for (int col : columns)
                filled += rows.Value(col).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(filled);
    }
}

}  // namespace

BENCHMARK(BM_ReadRowsOnly100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportLogToADIF100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetProgramState(1);
    SetProgramState(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
