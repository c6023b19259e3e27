// The ADIF import as the import window runs it: a generated file of
// 100,000 QSOs into a log already holding 100,000, with "Check dupes", the
// country of each call from the real cty.dat, the country statistic, the
// new-area check of every box and the window's throttled refresh. Then the
// same file again, where every record is a dupe. Each iteration starts
// from a fresh copy of the 100,000-QSO log. KAVRO_IMPORT_BENCH_QSOS sets
// another size of both (for a profiler run).
#include "GeneratedLog.h"
#include "QtBenchmarkMain.h"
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
#include <memory>

namespace {

const int LogSize = qEnvironmentVariableIntValue("KAVRO_IMPORT_BENCH_QSOS") > 0
                        ? qEnvironmentVariableIntValue("KAVRO_IMPORT_BENCH_QSOS")
                        : 100000;
const int FileSize = LogSize;

QTemporaryDir* GDir = nullptr;
QString GLogFile, GAdifFile;
std::vector<QString> GCalls;
bool GCountries = false;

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

// Other QSOs than the log's: another seed, whole minutes, TIME_ON HHMMSS.
void WriteImportFile()
{
    static const char* const bands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
    static const char* const freqs[] = {"1.830", "3.550", "7.020", "10.120", "14.020", "18.080", "21.020", "24.900", "28.020", "50.100"};
    static const char* const modes[] = {"CW", "SSB", "FT8", "RTTY", "FT4"};
    QRandomGenerator random(2024);
    QByteArray out = "Generated for the import benchmark\r\n<ADIF_VER:5>3.1.4<EOH>\r\n";
    for (int i = 0; i < FileSize; ++i) {
        const int b = int(random.bounded(10u));
        const QDate day = QDate(1995, 10, 28).addDays(random.bounded(30 * 365));
        const int minute = int(random.bounded(1440u));
        const QByteArray call = GCalls[random.bounded(quint32(GCalls.size()))].toLatin1();
        out += AdifTag("CALL", call) + AdifTag("QSO_DATE", day.toString(QStringLiteral("yyyyMMdd")).toLatin1()) +
               AdifTag("TIME_ON", QByteArray::number(minute / 60).rightJustified(2, '0') +
                                      QByteArray::number(minute % 60).rightJustified(2, '0') + "00") +
               AdifTag("BAND", bands[b]) + AdifTag("FREQ", freqs[b]) + AdifTag("MODE", modes[i % 5]) +
               AdifTag("RST_SENT", "599") + AdifTag("RST_RCVD", "579") + AdifTag("NAME", "Alex") +
               AdifTag("QTH", "Moscow") + AdifTag("QSL_RCVD", i % 3 == 0 ? "Y" : "N") + "<EOR>\r\n";
    }
    QFile f(GAdifFile);
    if (f.open(QIODevice::WriteOnly))
        f.write(out);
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
}

// The window's part: dupe check on, every new-area box ticked, the refresh
// throttled to 500 ms as the window does it.
struct TImportBenchRun {
    std::unique_ptr<TLogDataModule> Module = NewImportBenchModule();
    TImportWindowState State;
    std::unique_ptr<TNewAreaCheck> Areas;
    QElapsedTimer LastRefresh;
    int Refreshes = 0;
    explicit TImportBenchRun(const QString& file)
    {
        Module->LogBase.OpenDataBase(file);
        Module->SetLogName(QStringLiteral("Main"));
        State.CheckDupes = true;
        State.AddInfoForDupeQSO = false;
        TNewAreaBoxes boxes;
        for (int i = 0; i < 3; ++i)
            boxes.Country[i] = boxes.State[i] = boxes.County[i] = true;
        Areas = std::make_unique<TNewAreaCheck>(Module->LogConnection(), QStringLiteral("Main"), boxes);
        State.CheckForNew = [this](const TNewAreaQSO& q) { Areas->CheckForNew(q); };
        State.Inserted = [this](const TNewAreaQSO& q) { Areas->Inserted(q); };
        LastRefresh.start();
        State.Refresh = [this](int) {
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
    double seconds = 0;
    size_t areaRows = 0;
    for (auto _ : state) {
        const QString file = FreshLogCopy();
        TImportBenchRun run(file);
        const double one = run.Import();
        seconds += one;
        state.SetIterationTime(one);
        last = run.State;
        areaRows = run.Areas->Rows.size();
    }
    state.counters["qso_per_s"] = FileSize * double(state.iterations()) / seconds;
    state.counters["added"] = last.AddRecords;
    state.counters["dupes"] = last.DupeRecords;
    state.counters["bad"] = last.BadRecords;
    state.counters["new_area_rows"] = double(areaRows);
}
BENCHMARK(BM_ImportIntoLogOf100k)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

// The same file a second time: every record is found by the dupe query.
void BM_ImportAllDupesSecondRun(benchmark::State& state)
{
    if (!GCountries)
        state.SkipWithError("no /usr/share/hamradio-files/cty.dat");
    TImportWindowState last;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = FreshLogCopy();
        TImportBenchRun run(file);
        run.Import();
        state.ResumeTiming();
        const double one = run.Import();
        seconds += one;
        state.SetIterationTime(one);
        last = run.State;
    }
    state.counters["qso_per_s"] = FileSize * double(state.iterations()) / seconds;
    state.counters["added"] = last.AddRecords;
    state.counters["dupes"] = last.DupeRecords;
}
BENCHMARK(BM_ImportAllDupesSecondRun)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, Setup, [] { delete GDir; });
}
