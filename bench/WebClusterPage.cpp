// Norwick's web cluster, one page of 1,000 spot lines in the default
// columns, as the collector's timer handles a fetched page: cut between
// the markers (tags removed, entities decoded), parsed and completed
// against the shipped band plan and the real cty.dat, then filtered and
// appended to the spot file by `StoreWWWClusterSpots` under one hold of
// the spot mutex. Targets: the page in at most 20 ms, the mutex held at
// most 5 ms (the hold is timed as the whole `StoreWWWClusterSpots` call,
// which also takes and gives back the lock). The status lines the
// collector sends afterwards go nowhere here (no channel).
//
// Optimised build, one pinned core of a shared 8-core machine under load
// (load average 12): 8.9 to 15 ms a page (CPU 8.7 to 13.6 ms); the hold
// 1.0 to 2.1 ms on average, its longest 1.6 ms in a quiet run and up to
// 9 ms in runs where the wall time exceeded the CPU time (the process was
// preempted while holding it).
#include "BenchFiles.h"
#include "QtBenchmarkMain.h"
#include "spotserver/SpotFiles.h"
#include "spotserver/SpotServer.h"
#include "spotserver/WebCluster.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Spot.h"
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// A Norwick data folder: the log the settings name (shipped band plan and
// modes), the real country file, a web-cluster filter an operator might
// set (HF bands, a hidden call pattern); the spot server started on it
// without its channel and its tables loaded as "RELOAD_GENERAL_SETUP_FILE"
// loads them.
struct TPageBench {
    QTemporaryDir Dir;
    std::unique_ptr<TSpotServer> Server;
    QString Page;

    TPageBench()
    {
        const QString d = Dir.path() + "/";
        WriteBenchFile(d + "INI/kavro.ini", "[MainSetup]\r\nDataBaseName=log.kvr2\r\n");
        TZrConnection log;
        MakeShippedBandsLog(d + "Log/log.kvr2", log);
        log.Close();
        if (!InstallDefaultCountryFiles(d + "CountryData")) {
            std::fprintf(stderr, "no cty.dat in %s\n", qPrintable(SystemCountryFilesFolder()));
            std::exit(1);
        }
        WriteBenchFile(d + "INI/SpotServer/WWWSpots.ini",
                       "[Bands]\r\nBand=6\r\nBand0=80M\r\nBand1=40M\r\nBand2=20M\r\nBand3=17M\r\nBand4=15M\r\nBand5=10M\r\n"
                       "[HideCalls]\r\nCalls=1\r\nCalls0=*/B\r\n");
        Server = std::make_unique<TSpotServer>(d + "bin/Norwick", d);
        Server->Start(false);
        Server->ReloadGeneralSetupFile();
        Server->ReloadSpotFilters();
        Page = MakePage(1000);
    }

    // The default columns of the shown text: spotter 1-10, frequency 12-22, call 24-36, info
    // 37-70, hour 72, minute 74.
    static QString MakePage(int lines)
    {
        static const char* const calls[] = {"DL1ABC", "JA1XYZ", "VK2DEF", "PY2AA",  "ZS6BK",   "VP8LP",  "K1ABC",
                                            "UA9CDC", "F5IN",   "EA8/DL1X", "JW/LA1K", "9M2XYZ", "VU2ABC", "4X1AB",
                                            "OH0X",   "KH6ABC/P", "CE0Y", "3B8XY",  "A65BX",   "W1AW/B"};
        static const char* const spotters[] = {"W3LPL", "DL8WAA", "OH2BH", "K1TTT", "G4ABC", "VE7CC",
                                               "SM6FKF", "IK4VET", "N9ADG", "EA5WU", "JA3XXX", "PY1NB"};
        static const char* const infos[] = {"CW 24 dB 25 WPM CQ", "FT8 -12 dB 1234 Hz", "up 2", "tnx qso 73",
                                            "SSB 59 EU-005", "RTTY CQ contest", "", "QSL via EB7DX & LoTW"};
        static const double freqs[] = {1822.5, 3525.0, 3790.1, 7004.5, 7074.0, 7155.0, 10104.0, 14025.0,
                                       14074.0, 14195.0, 18075.0, 21030.5, 21295.0, 24915.0, 28490.0};
        QRandomGenerator rng(31);
        QString page = QStringLiteral("<html><head><title>Spots</title></head><body><h1>Last spots</h1>\n<pre><br>");
        for (int i = 0; i < lines; ++i) {
            QString line = QString::fromLatin1(spotters[rng.bounded(12)]).leftJustified(11);
            line += QString::number(freqs[rng.bounded(15)], 'f', 1).rightJustified(11) + u' ';
            line += QString::fromLatin1(calls[rng.bounded(20)]).leftJustified(13);
            // Columns count in the shown text: the entity is written after the padding.
            line += QString::fromLatin1(infos[rng.bounded(8)]).leftJustified(34).replace(u'&', QStringLiteral("&amp;")) + u' ';
            line += QStringLiteral("%1%2Z").arg(rng.bounded(24), 2, 10, QLatin1Char('0')).arg(rng.bounded(60), 2, 10, QLatin1Char('0'));
            if (i % 10 == 0)
                line = QStringLiteral("<b></b>") + line;
            page += line + u'\n';
        }
        return page + QStringLiteral("</pre>\n</body></html>\n");
    }
    void Drain() { QFile::remove(Server->SpotFiles().SpotsFile()); }
};
std::unique_ptr<TPageBench> GPageBench;

void WebClusterPageParsedAndStored(benchmark::State& state)
{
    TPageBench& b = *GPageBench;
    const TWWWClusterSetup setup = DefaultWWWClusterSetup();
    double longestHoldMs = 0, holdMsTotal = 0;
    size_t spotCount = 0;
    for (auto _ : state) {
        QStringList lines;
        if (!CutWWWClusterPage(b.Page, setup.ParseBegin, setup.ParseEnd, lines)) {
            state.SkipWithError("the page has no markers");
            break;
        }
        const TSpotClock clock = TSpotClock::Read();
        std::vector<TSpot> spots = ParseWWWClusterLines(lines, setup.Columns, *b.Server->SpotModes().Snapshot(), clock);
        const auto start = std::chrono::steady_clock::now();
        b.Server->StoreWWWClusterSpots(spots, clock);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        longestHoldMs = std::max(longestHoldMs, ms);
        holdMsTotal += ms;
        spotCount = spots.size();
        state.PauseTiming();
        b.Drain();
        state.ResumeTiming();
    }
    state.counters["spots"] = double(spotCount);
    state.counters["hold_ms_mean"] = state.iterations() ? holdMsTotal / double(state.iterations()) : 0;
    state.counters["hold_ms_max"] = longestHoldMs;
}
BENCHMARK(WebClusterPageParsedAndStored)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, [] { GPageBench = std::make_unique<TPageBench>(); }, [] { GPageBench.reset(); });
}
