// The log data set and its windowed model on a generated log of a million
// QSOs (calls from MASTER.SCP when hamradio-files is installed, 30 years of
// dates): bulk append in one transaction, open, a page anywhere, RecNo,
// Locate, and a filter by call. The log is made once per run in a temporary
// folder; the bulk append figures are of that making.
#include "GeneratedLog.h"
#include "Utils/db/Utils_Access.h"
#include "log/LogTableModel.h"
#include "log/dataset/ZrDataSet.h"
#include "QtBenchmarkMain.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int LogSize = 1000000;

QTemporaryDir* GDir = nullptr;
std::unique_ptr<TZrConnection> GConnection;
std::vector<QString> GCalls;
bool GCallsFromMasterScp = false;
double GRowsSeconds = 0, GIndexSeconds = 0;

const char* const Fields =
    "Call VARCHAR (50), DateQSO DATE, TimeQSO TIME, Freq FLOAT, BandADIF VARCHAR (10), BandType FLOAT, Mode VARCHAR (20), "
    "SubMode VARCHAR (50), RSTR VARCHAR (15), RSTS VARCHAR (15), Name VARCHAR (255), QTH VARCHAR (255), Info VARCHAR (255), "
    "Via VARCHAR (100), Address MEMO, WWLoc VARCHAR (10), QSLR YESNO, QSLS YESNO, LoTWR YESNO, LoTWS YESNO, Prefix VARCHAR (10), "
    "Distance FLOAT, Country VARCHAR (10), WAZ INTEGER, ITU INTEGER, State VARCHAR (100), County VARCHAR (255), Photo MEMO, "
    "DateQSO_Off DATE, TimeQSO_Off TIME, Continent VARCHAR (2), StationCallsign VARCHAR (50), Operator VARCHAR (50)";
const char* const Indexes =
    "CREATE INDEX Call_ind ON Log (Call)\nCREATE INDEX Country_ind ON Log (Country)\nCREATE INDEX State_ind ON Log (State)\n"
    "CREATE INDEX County_ind ON Log (County)\nCREATE INDEX DateTime_ind ON Log (DateQSO, TimeQSO)";
const char* const Select =
    "SELECT KeyField, Call, DateQSO, TimeQSO, Freq, BandADIF, BandType, Mode, SubMode, RSTR, RSTS, Name, QTH, Info, Via, Address, "
    "WWLoc, QSLR, QSLS, LoTWR, LoTWS, Prefix, Distance, Country, WAZ, ITU, State, County, Photo, DateQSO_Off, TimeQSO_Off, "
    "Continent, StationCallsign, Operator FROM Log";

TZrDataSetParts Parts(const QString& where = {}, std::vector<TZrParam> params = {}, bool ascending = true)
{
    TZrDataSetParts p;
    p.SelectText = QString::fromLatin1(Select);
    p.Where = where;
    p.Params = std::move(params);
    p.OrderKeys = {{QStringLiteral("DateQSO"), ascending}, {QStringLiteral("TimeQSO"), ascending}};
    p.BlobFields = {QStringLiteral("Address"), QStringLiteral("Photo")};
    return p;
}

// Appends `count` generated QSOs through a data set in one transaction, the
// indexes made afterwards; the seconds of each part.
void MakeLog(TZrConnection& c, int count, double& rowsSeconds, double& indexSeconds)
{
    CreateTableWithCounterKeyOn(c, QStringLiteral("Log"), QStringLiteral("KeyField"), {}, QString::fromLatin1(Fields));
    QElapsedTimer timer;
    timer.start();
    TZrDataSet dataSet(c);
    dataSet.Open(Parts());
    TGeneratedQSOs qsos(dataSet, GCalls);
    dataSet.DisableControls();
    c.BeginTrans();
    for (int i = 0; i < count; ++i)
        qsos.Append(dataSet, i);
    c.CommitTrans();
    rowsSeconds = timer.nsecsElapsed() / 1e9;
    dataSet.Close();
    timer.restart();
    c.BeginTrans();
    for (const QString& line : QString::fromLatin1(Indexes).split(u'\n'))
        c.Execute(line);
    c.CommitTrans();
    indexSeconds = timer.nsecsElapsed() / 1e9;
}

void Setup()
{
    GDir = new QTemporaryDir;
    GCalls = LoadBenchCalls(&GCallsFromMasterScp);
    const QString file = GDir->filePath(QStringLiteral("Log.kvr2"));
    QString error;
    CreateAccessDatabase(file, error);
    GConnection = std::make_unique<TZrConnection>();
    GConnection->Open(file);
    MakeLog(*GConnection, LogSize, GRowsSeconds, GIndexSeconds);
}

// The making of the shared log, reported once.
void BM_BulkAppendMillion(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(GRowsSeconds + GIndexSeconds);
    state.counters["rows_s"] = GRowsSeconds;
    state.counters["indexes_s"] = GIndexSeconds;
    state.counters["us_per_row"] = GRowsSeconds * 1e6 / LogSize;
    state.counters["masterscp_calls"] = GCallsFromMasterScp ? double(GCalls.size()) : 0;
}
BENCHMARK(BM_BulkAppendMillion)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A smaller append into its own file: the time per row stays the same.
void BM_BulkAppendQuarter(benchmark::State& state)
{
    double rows = 0, indexes = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quarter.kvr2"));
        QString error;
        CreateAccessDatabase(file, error);
        TZrConnection c;
        c.Open(file);
        MakeLog(c, LogSize / 4, rows, indexes);
        state.SetIterationTime(rows + indexes);
    }
    state.counters["rows_s"] = rows;
    state.counters["indexes_s"] = indexes;
    state.counters["us_per_row"] = rows * 1e6 / (LogSize / 4);
}
BENCHMARK(BM_BulkAppendQuarter)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Open as the log module does: count and position index, then the last page
// (an ascending log opens on its last QSO).
void BM_Open(benchmark::State& state)
{
    int64_t count = 0;
    for (auto _ : state) {
        TZrDataSet dataSet(*GConnection);
        TLogTableModel model(dataSet);
        dataSet.Open(Parts());
        dataSet.Last();
        count = dataSet.RecordCount();
        benchmark::DoNotOptimize(model.data(model.index(int(count) - 1, 1)));
        benchmark::DoNotOptimize(dataSet.ReadRecords(count - 50, 50));
    }
    state.counters["rows"] = double(count);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(5);

struct TOpenLog {
    TZrDataSet DataSet{*GConnection};
    QRandomGenerator Random{7};
    TOpenLog() { DataSet.Open(Parts()); }
};

void BM_PageOf50AnyPosition(benchmark::State& state)
{
    TOpenLog log;
    const int64_t count = log.DataSet.RecordCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(log.DataSet.ReadRecords(int64_t(log.Random.bounded(quint32(count - 50))), 50));
}
BENCHMARK(BM_PageOf50AnyPosition)->Unit(benchmark::kMillisecond);

// The same in the descending order the view file may choose.
void BM_PageOf50AnyPositionDescending(benchmark::State& state)
{
    TZrDataSet dataSet(*GConnection);
    dataSet.Open(Parts({}, {}, false));
    QRandomGenerator random(7);
    const int64_t count = dataSet.RecordCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(dataSet.ReadRecords(int64_t(random.bounded(quint32(count - 50))), 50));
}
BENCHMARK(BM_PageOf50AnyPositionDescending)->Unit(benchmark::kMillisecond);

void BM_RecNoOfKey(benchmark::State& state)
{
    TOpenLog log;
    for (auto _ : state)
        benchmark::DoNotOptimize(log.DataSet.RecNoOfKey(qint64(1 + log.Random.bounded(quint32(LogSize)))));
}
BENCHMARK(BM_RecNoOfKey)->Unit(benchmark::kMillisecond);

void BM_Locate(benchmark::State& state)
{
    TOpenLog log;
    for (auto _ : state)
        benchmark::DoNotOptimize(log.DataSet.Locate(qint64(1 + log.Random.bounded(quint32(LogSize)))));
}
BENCHMARK(BM_Locate)->Unit(benchmark::kMillisecond);

void BM_SetRecNo(benchmark::State& state)
{
    TOpenLog log;
    for (auto _ : state)
        log.DataSet.SetRecNo(1 + int64_t(log.Random.bounded(quint32(LogSize))));
}
BENCHMARK(BM_SetRecNo)->Unit(benchmark::kMillisecond);

// A sort by a column no index serves (Mode): the order is SQLite's sort of
// the whole log, for the index pass and again for every page.
void BM_SortByModeOpenAndPage(benchmark::State& state)
{
    QRandomGenerator random(5);
    for (auto _ : state) {
        TZrDataSetParts parts = Parts();
        parts.OrderKeys = {{QStringLiteral("Mode"), true}};
        TZrDataSet dataSet(*GConnection);
        dataSet.Open(parts);
        benchmark::DoNotOptimize(dataSet.ReadRecords(int64_t(random.bounded(quint32(LogSize - 50))), 50));
    }
}
BENCHMARK(BM_SortByModeOpenAndPage)->Unit(benchmark::kMillisecond)->Iterations(3);

// A filter by call: open (count and index of the matching QSOs) and the
// first page.
void BM_FilterByCall(benchmark::State& state)
{
    int64_t count = 0;
    for (auto _ : state) {
        TZrDataSet dataSet(*GConnection);
        dataSet.Open(Parts(QStringLiteral("Call LIKE :Call"), {{QStringLiteral("Call"), TFieldType::ftWideString, QStringLiteral("UA3%")}}));
        count = dataSet.RecordCount();
        benchmark::DoNotOptimize(dataSet.ReadRecords(0, 50));
    }
    state.counters["rows"] = double(count);
}
BENCHMARK(BM_FilterByCall)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, Setup, [] {
        GConnection.reset();
        delete GDir;
    });
}
