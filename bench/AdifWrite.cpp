// An ADIF export of a 100,000-QSO log of realistic width (every column of
// the log field table, about 25 of them filled) through the export loop and
// its wait window, from a forward-only query to the file.
#include "log/LogFields.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/exports/ExportLoop.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int QsoCount = 100000;

const char* const Names[] = {"John", "Сергей", "Hans", "Pierre", "Акира", "María", "Jan", "Luis", "Ольга"};
const char* const Prefixes[] = {"DL", "UA", "K", "W", "JA", "G", "F", "I", "EA", "SP", "OK", "VK"};
const char* const Modes[] = {"CW", "SSB", "FT8", "RTTY", "FT4"};
const char* const Bands[] = {"80M", "40M", "20M", "15M", "10M"};

template <size_t N>
QString Pick(QRandomGenerator& rnd, const char* const (&list)[N])
{
    return QString::fromUtf8(list[rnd.bounded(int(N))]);
}

void MakeLog(TZrConnection& c)
{
    QStringList columns;
    const TFieldTag* t = LogFieldTable();
    for (int i = 1; i < LogFieldCountConst; ++i)
        columns << t[i].FieldName + LogFieldJetType(t[i]);
    // With the index the log module gives every log table for its order.
    CreateTableWithCounterKeyOn(c, QStringLiteral("Log"), QStringLiteral("KeyField"),
                                QStringLiteral("CREATE INDEX DateTimeQSO_ind ON Log (DateQSO, TimeQSO)"), columns.join(u','));
    QRandomGenerator rnd(35);
    c.BeginTrans();
    TZrQuery q(c);
    q.SetSQL(QStringLiteral(
        "INSERT INTO Log (Call, DateQSO, TimeQSO, Freq, BandADIF, Mode, RSTR, RSTS, Name, QTH, Info, WWLoc, Operator, "
        "QSLS, QSLR, LoTWS, LoTWR, eQSLS, QSLRequest, Country, WAZ, ITU, State, County, Continent, Distance, "
        "StationCallsign, QSLS_Date, Color) VALUES (:Call, :DateQSO, :TimeQSO, :Freq, :BandADIF, :Mode, '599', "
        "'579', :Name, 'Some town', :Info, 'JO62QM', 'K1XYZ', :QSLS, :QSLR, :LoTWS, 0, 0, :QSLRequest, :Country, 14, "
        "28, 'WA', 'Spokane', 'EU', :Distance, 'K1XYZ', :QSLS_Date, 16777215)"));
    for (int i = 0; i < QsoCount; ++i) {
        const QString prefix = Pick(rnd, Prefixes);
        q.Bind(QStringLiteral("Call"), prefix + QString::number(rnd.bounded(10)) + QStringLiteral("ABC"));
        q.Bind(QStringLiteral("DateQSO"), EncodeDate(2000, 1, 1) + rnd.bounded(9000));
        q.Bind(QStringLiteral("TimeQSO"), rnd.bounded(86400) / 86400.0);
        q.Bind(QStringLiteral("Freq"), 1.8 + rnd.bounded(500000) / 10000.0);
        q.Bind(QStringLiteral("BandADIF"), Pick(rnd, Bands));
        q.Bind(QStringLiteral("Mode"), Pick(rnd, Modes));
        q.Bind(QStringLiteral("Name"), Pick(rnd, Names));
        q.Bind(QStringLiteral("Info"), QStringLiteral("good signal <59+> on dipole"));
        q.Bind(QStringLiteral("QSLS"), rnd.bounded(2) == 1);
        q.Bind(QStringLiteral("QSLR"), rnd.bounded(2) == 1);
        q.Bind(QStringLiteral("LoTWS"), true);
        q.Bind(QStringLiteral("QSLRequest"), rnd.bounded(2) == 1);
        q.Bind(QStringLiteral("Country"), prefix.left(2));
        q.Bind(QStringLiteral("Distance"), rnd.bounded(20000) + 0.5);
        q.Bind(QStringLiteral("QSLS_Date"), EncodeDate(2020, 1, 1) + rnd.bounded(1000));
        q.Exec();
    }
    c.CommitTrans();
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
    for (auto _ : state) {
        TQueryExportCursor rows(c, QStringLiteral("SELECT * FROM Log ORDER BY DateQSO, TimeQSO, KeyField"), {});
        if (!ExportLogToADIF(out, rows, false, ADIFDestFile, true))
            state.SkipWithError("export failed");
    }
    state.counters["qsos"] = QsoCount;
    state.counters["file_MB"] = double(QFile(out).size()) / 1e6;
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
