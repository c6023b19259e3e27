// The ADIF import as the import window runs it: a generated file of
// 100,000 QSOs into a log already holding 100,000, with "Check dupes", the
// country of each call from the real cty.dat, the country statistic, the
// new-area check of every box and the window's throttled refresh. Then the
// same file again, where every record is a dupe. Each iteration starts
// from a fresh copy of the 100,000-QSO log. KAVRO_IMPORT_BENCH_QSOS sets
// another size of both (for a profiler run or the growth with the log).
// Each benchmark measures its floor in the same round (see BenchFloors.h).
#include "BenchFloors.h"
#include "GeneratedLog.h"
#include "QtBenchmarkMain.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "exchange/imports/ImportNewAreas.h"
#include "exchange/imports/ImportRecord.h"
#include "exchange/imports/ImportRun.h"
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace {

const int LogSize = qEnvironmentVariableIntValue("KAVRO_IMPORT_BENCH_QSOS") > 0
                        ? qEnvironmentVariableIntValue("KAVRO_IMPORT_BENCH_QSOS")
                        : 100000;
const int FileSize = LogSize;
// KAVRO_IMPORT_BENCH_ITERATIONS: fewer rounds of a large size.
const int Rounds = qEnvironmentVariableIntValue("KAVRO_IMPORT_BENCH_ITERATIONS") > 0
                       ? qEnvironmentVariableIntValue("KAVRO_IMPORT_BENCH_ITERATIONS")
                       : 3;

QTemporaryDir* GDir = nullptr;
QString GLogFile, GAdifFile;
std::vector<QString> GCalls;
bool GCountries = false;
qint64 GLogKeys = 0;  // the template log's last key

std::unique_ptr<TLogDataModule> NewImportBenchModule()
{
    auto m = std::make_unique<TLogDataModule>();
    m->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    return m;
}

QByteArray AdifTag(const char* name, const QByteArray& value)
{
    return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value;
}

// Other QSOs than the log's: another seed, whole minutes, TIME_ON HHMMSS;
// on the realistic log with their submodes, locators, states and counties
// as a real log's export has them.
void WriteImportFile()
{
    QByteArray out = "Generated for the import benchmark\r\n<ADIF_VER:5>3.1.4<EOH>\r\n";
    TBenchLogGenerator log(GCalls, FileSize, 2024);
    const bool real = BenchLogKind() == TBenchLogKind::Realistic;
    auto optional = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            out += AdifTag(name, value.toUtf8());
    };
    for (int i = 0; i < FileSize; ++i) {
        const TGeneratedQSO& q = log.Next(i);
        const int minute = int(std::lround(q.Time * 1440));
        const QByteArray freq = QByteArray::number(q.Freq, 'f', real ? 6 : 3);
        out += AdifTag("CALL", q.Call.toLatin1()) +
               AdifTag("QSO_DATE", QDate(1899, 12, 30).addDays(qint64(q.Day)).toString(QStringLiteral("yyyyMMdd")).toLatin1()) +
               AdifTag("TIME_ON", QByteArray::number(minute / 60).rightJustified(2, '0') +
                                      QByteArray::number(minute % 60).rightJustified(2, '0') + "00") +
               AdifTag("BAND", q.Band.toLatin1()) + AdifTag("FREQ", freq) + AdifTag("MODE", q.Mode.toLatin1());
        optional("SUBMODE", q.SubMode);
        out += AdifTag("RST_SENT", real ? q.RstS.toLatin1() : QByteArray("599")) +
               AdifTag("RST_RCVD", real ? q.RstR.toLatin1() : QByteArray("579"));
        optional("NAME", q.Name);
        optional("QTH", q.Qth);
        out += AdifTag("QSL_RCVD", (real ? q.QslR : i % 3 == 0) ? "Y" : "N");
        if (real) {
            out += AdifTag("LOTW_QSL_RCVD", q.LotwR ? "Y" : "N");
            optional("GRIDSQUARE", q.WWLoc);
            optional("STATE", q.State);
            optional("CNTY", q.County.isEmpty() ? QString() : q.State + u',' + q.County);
        }
        out += "<EOR>\r\n";
    }
    QFile f(GAdifFile);
    if (f.open(QIODevice::WriteOnly))
        f.write(out);
}

// What the import sets for its run (ImportRun.cpp): the floors run with
// it, the page cache as the import had it (64 MiB when not seen).
QByteArray FloorPragmas(qint64 cacheSize)
{
    return "PRAGMA temp_store=MEMORY; PRAGMA cache_size=" + QByteArray::number(cacheSize ? cacheSize : -65536);
}

// The import's floor: SQLite storing the same rows into a fresh copy of the
// same log (its schema and indexes, WAL, synchronous=FULL), through one
// prepared statement in one transaction with the page cache and temporary
// store the import runs with, committed durably. The seconds.
double InsertFloor(const TStoredRows& rows, const QString& file, qint64 cacheSize)
{
    TZrConnection c;
    c.Open(file);
    QElapsedTimer timer;
    timer.start();
    SqliteExecute(c.Handle(), FloorPragmas(cacheSize).constData());
    QStringList marks;
    for (int k = 0; k < rows.Columns.size(); ++k)
        marks << QStringLiteral("?");
    TSqliteStatement insert(c.Handle(), QStringLiteral("INSERT INTO Main (") + rows.Columns.join(u',') +
                                            QStringLiteral(") VALUES (") + marks.join(u',') + u')');
    c.BeginTrans();
    rows.ForEach(insert, {}, [&] {
        insert.Step();
        insert.Rewind();
    });
    c.CommitTrans();
    return timer.nsecsElapsed() / 1e9;
}

// The floor of an import of dupes: the dupe query of each stored row
// through one prepared statement in one read transaction on the log. The
// seconds.
double DupeLookupFloor(const TStoredRows& rows, const QString& file, qint64 cacheSize)
{
    TZrConnection c;
    c.Open(file);
    QElapsedTimer timer;
    timer.start();
    SqliteExecute(c.Handle(), FloorPragmas(cacheSize).constData());
    TSqliteStatement q(c.Handle(), QStringLiteral("SELECT KeyField FROM Main WHERE Call=?1 AND BandADIF=?2 AND Mode=?3 AND "
                                                  "DateQSO=?4 AND TimeQSO>=?5 - 0.0000000058 AND TimeQSO<?5 + 0.0006944"));
    std::vector<int> params(size_t(rows.Columns.size()), 0);
    const char* names[] = {"Call", "BandADIF", "Mode", "DateQSO", "TimeQSO"};
    for (int n = 0; n < 5; ++n)
        params[size_t(rows.Columns.indexOf(QLatin1String(names[n])))] = n + 1;
    int64_t found = 0;
    c.BeginTrans();
    rows.ForEach(q, params, [&] {
        found += q.Step();
        q.Rewind();
    });
    c.CommitTrans();
    benchmark::DoNotOptimize(found);
    return timer.nsecsElapsed() / 1e9;
}

qint64 MaxKey(const QString& file)
{
    TZrConnection c;
    c.Open(file);
    return c.ExecuteScalar(QStringLiteral("SELECT max(KeyField) FROM Main")).toLongLong();
}

void Setup()
{
    GDir = new QTemporaryDir;
    StationHooks().DataFolder = [] { return GDir->path() + u'/'; };
    GCalls = LoadBenchCalls(&GCountries);
    {
        const QString folder = GDir->filePath(QStringLiteral("CountryData"));
        QDir().mkpath(folder);
        GCountries = QFile::copy(QStringLiteral("/usr/share/hamradio-files/cty.dat"), folder + QStringLiteral("/cty.dat")) &&
                     LoadCountryFiles(folder);
    }
    CreateStatistics(nullptr);
    GLogFile = GDir->filePath(QStringLiteral("Template.kvr2"));
    GAdifFile = GDir->filePath(QStringLiteral("import.adi"));
    QString error;
    CreateAccessDatabase(GLogFile, error);
    auto module = NewImportBenchModule();
    module->LogBase.OpenDataBase(GLogFile);
    module->CreateTable(QStringLiteral("Main"));
    module->SetLogName(QStringLiteral("Main"));
    AppendGeneratedQSOsToModule(*module, GCalls, LogSize);
    module->CloseForShutDown();
    WriteImportFile();
    GLogKeys = MaxKey(GLogFile);
    fprintf(stderr, "%s log of %d QSOs, file of %d\n", BenchLogName(), LogSize, FileSize);
}

// The window's part: dupe check on, every new-area box ticked, the refresh
// throttled to 500 ms as the window does it.
struct TImportBenchRun {
    std::unique_ptr<TLogDataModule> Module = NewImportBenchModule();
    TImportWindowState State;
    std::unique_ptr<TNewAreaCheck> Areas;
    QElapsedTimer LastRefresh;
    int Refreshes = 0;
    qint64 ImportCacheSize = 0;
    explicit TImportBenchRun(const QString& file)
    {
        Module->LogBase.OpenDataBase(file);
        Module->SetLogName(QStringLiteral("Main"));
        // KAVRO_IMPORT_BENCH_WITHOUT=dupes,areas leaves the dupe check or the
        // new-area check out (to see their share against the floor).
        const QString without = qEnvironmentVariable("KAVRO_IMPORT_BENCH_WITHOUT");
        State.CheckDupes = !without.contains(QLatin1String("dupes"));
        State.AddInfoForDupeQSO = false;
        TNewAreaBoxes boxes;
        for (int i = 0; i < 3; ++i)
            boxes.Country[i] = boxes.State[i] = boxes.County[i] = !without.contains(QLatin1String("areas"));
        Areas = std::make_unique<TNewAreaCheck>(Module->LogConnection(), QStringLiteral("Main"), boxes);
        State.CheckForNew = [this](const TNewAreaQSO& q) { Areas->CheckForNew(q); };
        State.Inserted = [this](const TNewAreaQSO& q) { Areas->Inserted(q); };
        State.Changed = [this](qint64 key) { Areas->Changed(key); };
        LastRefresh.start();
        State.Refresh = [this](int) {
            if (ImportCacheSize == 0)  // the page cache the import runs with, for its floor
                ImportCacheSize = Module->LogConnection().ExecuteScalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
            if (LastRefresh.elapsed() > 500) {
                ++Refreshes;
                LastRefresh.restart();
            }
        };
    }
    ~TImportBenchRun() { Module->CloseForShutDown(); }
    double Import()
    {
        QElapsedTimer timer;
        timer.start();
        ImportFromADIF(*Module, GAdifFile, State);
        return timer.nsecsElapsed() / 1e9;
    }
};

QString FreshLogCopy()
{
    const QString file = GDir->filePath(QStringLiteral("Log.kvr2"));
    QFile::remove(file);
    QFile::copy(GLogFile, file);
    return file;
}

void BM_ImportIntoLogOf100k(benchmark::State& state)
{
    if (!GCountries)
        state.SkipWithError("no /usr/share/hamradio-files/cty.dat");
    TImportWindowState last;
    double seconds = 0, floor = 0;
    size_t areaRows = 0;
    TStoredRows rows;
    qint64 cacheSize = 0;
    for (auto _ : state) {
        const QString file = FreshLogCopy();
        double one;
        {
            TImportBenchRun run(file);
            one = run.Import();
            last = run.State;
            areaRows = run.Areas->Rows.size();
            if (!qEnvironmentVariable("KAVRO_IMPORT_BENCH_DUMP").isEmpty()) {
                QFile d(qEnvironmentVariable("KAVRO_IMPORT_BENCH_DUMP"));
                d.open(QIODevice::WriteOnly);
                for (const TNewAreaRow& r : run.Areas->Rows)
                    d.write((QString::number(r.ADIFCode) + '|' + r.Call + '|' + QString::number(r.Date) + '|' + QString::number(r.Time) + '|' + r.Band + '|' + r.Mode + '|' + r.NewAreaIdent + '|' + r.NewAreaName + '|' + QString::number(r.NewOne) + QString::number(r.NewBand) + QString::number(r.NewMode) + '\n').toUtf8());
            }
            cacheSize = run.ImportCacheSize;
        }
        seconds += one;
        state.SetIterationTime(one);
        state.PauseTiming();
        rows.Read(file, QStringLiteral("Main"), GLogKeys);
        floor += InsertFloor(rows, FreshLogCopy(), cacheSize);
        state.ResumeTiming();
    }
    state.counters["qso_per_s"] = FileSize * double(state.iterations()) / seconds;
    state.counters["floor_rows_per_s"] = rows.Rows * double(state.iterations()) / floor;
    state.counters["floor_s"] = floor / double(state.iterations());
    // The import's rate against its floor's (added rows over the floor's
    // rate, dupes and refused records included in the import's time).
    state.counters["floor_ratio"] = floor / seconds;
    state.counters["cache_kib"] = double(cacheSize < 0 ? -cacheSize : cacheSize * 4);
    state.counters["added"] = last.AddRecords;
    state.counters["dupes"] = last.DupeRecords;
    state.counters["bad"] = last.BadRecords;
    state.counters["new_area_rows"] = double(areaRows);
}
BENCHMARK(BM_ImportIntoLogOf100k)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(Rounds);

// The same file a second time: every record is found by the dupe query.
void BM_ImportAllDupesSecondRun(benchmark::State& state)
{
    if (!GCountries)
        state.SkipWithError("no /usr/share/hamradio-files/cty.dat");
    TImportWindowState last;
    double seconds = 0, floor = 0;
    TStoredRows rows;
    qint64 cacheSize = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = FreshLogCopy();
        double one;
        {
            TImportBenchRun run(file);
            run.Import();
            state.ResumeTiming();
            one = run.Import();
            state.PauseTiming();
            last = run.State;
            cacheSize = run.ImportCacheSize;
        }
        seconds += one;
        state.SetIterationTime(one);
        rows.Read(file, QStringLiteral("Main"), GLogKeys);
        floor += DupeLookupFloor(rows, file, cacheSize);
        state.ResumeTiming();
    }
    state.counters["qso_per_s"] = FileSize * double(state.iterations()) / seconds;
    state.counters["floor_s"] = floor / double(state.iterations());
    state.counters["floor_ratio"] = floor / seconds;
    state.counters["added"] = last.AddRecords;
    state.counters["dupes"] = last.DupeRecords;
}
BENCHMARK(BM_ImportAllDupesSecondRun)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(Rounds);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, Setup, [] { delete GDir; });
}
