// The spot reader's pass: 100 spots of a realistic mix (calls, bands,
// modes, a few skimmer spots, some dupes) drained from the spot file,
// rated against the worked statistics and filed into the stores. The
// figure is how long the pass holds the spot-file mutex, which Norwick's
// appends wait for.
#include "QtBenchmarkMain.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/norwick/ReadSpotThread.h"
#include "spots/store/SpotSettings.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Spot.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

namespace {

struct TBand {
    const char* Band;
    uint64_t Low;
    const char* Mode;
};
const TBand kBands[] = {{"20M", 14000000, "CW"}, {"20M", 14150000, "SSB"}, {"40M", 7000000, "CW"},
                        {"15M", 21000000, "CW"}, {"15M", 21200000, "SSB"}, {"10M", 28074000, "FT8"}};
const char* const kPrefixes[] = {"K", "W", "DL", "G", "JA", "UA", "VK", "PY", "F", "I", "EA", "ZS", "VE", "OH"};

// Builds a repeatable call from the index: 37 gives I7LBF. The letters and the prefix with its
// digit repeat on different cycles, so the first 23,660 indexes all give different calls. The
// worked log and the spots share this function, which is what makes a spot's call match a logged
// one.
QString BenchCall(int i)
{
    return QString::fromLatin1(kPrefixes[i % 14]) + QString::number(i % 10) + QChar(u'A' + i % 26) +
           QChar(u'A' + (i / 26) % 26) + QChar(u'A' + (i / 7) % 26);
}

QByteArray HundredSpots(int round)
{
    QByteArray bytes;
    const TDateTime now = NowUTCDateTime();
    for (int i = 0; i < 100; ++i) {
        const TBand& b = kBands[i % 6];
        TSpot s;
        // Must come before the setters, or it would wipe what they stored.
        s.ClearData();
        // Call index 37 * i + round falls on log entry (i + round) % 6 of kBands, while the spot
        // uses entry i % 6. In rounds 0 and 6 the spot therefore repeats the logged band and mode
        // exactly; in the other rounds a worked call turns up on another entry.
        s.SetDXCall(BenchCall(i * 37 + round));
        s.SetSpotterCall(QStringLiteral("W3LPL"));
        s.SetInfo(QStringLiteral("CQ up 2 <599>"));
        s.SetBandADIF(QString::fromLatin1(b.Band));
        s.SetMode(QString::fromLatin1(b.Mode));
        // The step per spot spreads a batch over its band and the round shifts it a little: spot 1
        // of round 0 is 14150000 + 1700 = 14151700 Hz.
        s.Freq = b.Low + uint64_t(1000 + 700 * i + round * 31);
        s.SpotSource = uint8_t(1 + i % 3);
        s.Skimmer = i % 10 == 0;
        s.DateTimeSpot = now;
        s.DateTimeOfGet = now;
        AppendSpotRecord(bytes, s);
    }
    return bytes;
}

std::unique_ptr<QTemporaryDir> BenchDir;
std::unique_ptr<TZrNamedMutex> BenchMutex;

void PrepareSpotReader()
{
    SetHandOffGatedByState(true);
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    BenchDir = std::make_unique<QTemporaryDir>();
    const QString file = BenchDir->filePath(QStringLiteral("bm.kvr2"));
    QString error;
    CreateAccessDatabase(file, error);
    TZrConnection c;
    c.Open(file);
    // The band and mode tables must be filled in the new database before LoadBandModeTables reads
    // them from it.
    RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c);
    RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c);
    LoadBandModeTables(c, nullptr, nullptr);
    TCountryLoadMessages messages;
    LoadCountryFiles(QStringLiteral("/usr/share/hamradio-files"), &messages);
    CreateStatistics(nullptr);
    // A worked log of 20,000 contacts: every country, many of the calls.
    for (int i = 0; i < 20000; ++i) {
        const TBand& b = kBands[i % 6];
        const QString call = BenchCall(i);
        TCountryData country;
        GetCountryDataForCall(call, TodayDayNumber(), country);
        CountryStatistic()->Add(country.MainPref, QString::fromLatin1(b.Band), QString::fromLatin1(b.Mode), i % 3 == 0, 45000);
        DupeQSOStatistic()->Add(call, QString::fromLatin1(b.Band), QString::fromLatin1(b.Mode), false, 45000);
    }
    CreateGlobalThreadSaveVariable();
    // The random name keeps two runs at the same time from sharing one system-wide mutex.
    BenchMutex = std::make_unique<TZrNamedMutex>(QStringLiteral("bench-reader-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void BM_ReaderPassMutexHold(benchmark::State& state)
{
    // The trailing slash matters, because the paths below are made by plain concatenation.
    const QString folder = BenchDir->path() + QStringLiteral("/data/");
    QDir().mkpath(folder + QStringLiteral("Temp"));
    QDir().mkpath(folder + QStringLiteral("DATA"));
    TNorwickOptions o;
    o.DataFolder = folder;
    // The form gets a bare pointer to the mutex the benchmark itself writes under, so BenchMutex
    // must outlive the form.
    o.SpotMutex = BenchMutex.get();
    o.SendCommand = [](const QString&) {};
    TNorwickForm form(o);
    form.RequestToConnect();
    form.ConnectTimerTimer();
    const QString spotFile = folder + QStringLiteral("Temp/SpotsDataList.zr");
    int round = 0;
    for (auto _ : state) {
        const QByteArray bytes = HundredSpots(round++);
        // The append is done under the mutex so the reader cannot take a half-written batch. It
        // has to be released before the wait below, or the reader could not get in.
        BenchMutex->Acquire(INFINITE_WAIT);
        QFile f(spotFile);
        f.open(QIODevice::WriteOnly | QIODevice::Append);
        f.write(bytes);
        f.close();
        BenchMutex->Release();
        QElapsedTimer wait;
        wait.start();
        // The spot file disappearing shows that the batch was taken. Events are pumped meanwhile,
        // and the wait gives up after 5 seconds.
        while (QFile::exists(spotFile) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Reports the reader's own hold time, not the time of this loop: 2500 microseconds become
        // 0.0025 s.
        state.SetIterationTime(double(form.Reader()->LastMutexHoldMicroseconds()) / 1e6);
    }
    form.CloseConnect();
    state.counters["stored"] = form.SpotsData.Count();
}
// Manual time makes the library use the value set above. Twelve rounds keep the highest call index
// at 99 * 37 + 11 = 3674, well inside the 20,000 logged calls.
BENCHMARK(BM_ReaderPassMutexHold)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The second callback frees what PrepareSpotReader made. The form that pointed at the mutex is
    // local to the benchmark and already gone by then.
    return RunQtBenchmarks(argc, argv, PrepareSpotReader, [] {
        FreeGlobalThreadSaveVariable();
        FreeStatistics();
        BenchMutex.reset();
        BenchDir.reset();
    });
}
