// The spot server's line path without the socket: received packets are
// split into lines (BEL and CR removed, HTML entities decoded, the
// unfinished line carried), parsed, completed against the band plan and
// the real cty.dat, filtered and stored as records, one mutex hold and one
// append per packet. Target: at least 200,000 lines/s on one core. A junk
// line costs time linear in its length.
#include "BenchFiles.h"
#include "QtBenchmarkMain.h"
#include "spotserver/SpotFiles.h"
#include "spotserver/SpotFilter.h"
#include "spotserver/SpotLine.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Spot.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

// A data folder with the band plan and modes in a log database, the real
// country file loaded, and the filter of connection 1 set as an operator
// might: some bands, European and North American spotters, a hidden call.
struct TBenchWorld {
    QTemporaryDir Dir;
    TSpotFilters Filters;
    std::unique_ptr<TSpotFiles> Files;
    TSpotModes Modes{{"CW", "SSB", "RTTY", "FT8", "FT4", "PSK31"}, {}};

    TBenchWorld()
    {
        const QString d = Dir.path();
        WriteBenchFile(d + "/DATA/BandPlan.txt",
                  "1.8;160M;1800;1840;CW;CW\r\n1.8;160M;1840;2000;SSB;LSB\r\n"
                  "3.5;80M;3500;3570;CW;CW\r\n3.5;80M;3570;3600;RTTY;DIG_U\r\n3.5;80M;3600;3800;SSB;LSB\r\n"
                  "7;40M;7000;7040;CW;CW\r\n7;40M;7040;7070;RTTY;DIG_U\r\n7;40M;7070;7080;FT8;DIG_U\r\n"
                  "7;40M;7080;7200;SSB;LSB\r\n10.1;30M;10100;10150;CW;CW\r\n"
                  "14;20M;14000;14070;CW;CW\r\n14;20M;14070;14099;RTTY;DIG_U\r\n14;20M;14099;14350;SSB;USB\r\n"
                  "18;17M;18068;18110;CW;CW\r\n18;17M;18110;18168;SSB;USB\r\n"
                  "21;15M;21000;21070;CW;CW\r\n21;15M;21070;21450;SSB;USB\r\n"
                  "24;12M;24890;24930;CW;CW\r\n24;12M;24930;24990;SSB;USB\r\n"
                  "28;10M;28000;28070;CW;CW\r\n28;10M;28070;29700;SSB;USB\r\n");
        WriteBenchFile(d + "/DATA/Modes.txt",
                  "CW;CW;599\r\nSSB;PHONE;59\r\nRTTY;RTTY;599\r\nFT8;DIGITAL;-10\r\nFT4;DIGITAL;-10\r\nPSK31;DIGITAL;599\r\n");
        QDir().mkpath(d + "/Log");
        QDir().mkpath(d + "/Temp");
        QString error;
        CreateAccessDatabase(d + "/Log/log.kvr2", error);
        TZrConnection log;
        if (!error.isEmpty() || !OpenADOConnection(log, d + "/Log/log.kvr2") || !RebuildBandsTableFromBandPlan(d, log) ||
            !RebuildModesTableFromFile(d, log)) {
            std::fprintf(stderr, "cannot make the log database\n");
            std::exit(1);
        }
        LoadBandModeTables(log, nullptr, nullptr);
        if (!InstallDefaultCountryFiles(d + "/CountryData") || !LoadCountryFiles(d + "/CountryData")) {
            std::fprintf(stderr, "no cty.dat in %s\n", qPrintable(SystemCountryFilesFolder()));
            std::exit(1);
        }
        WriteBenchFile(d + "/INI/SpotServer/TelnetSpots.ini",
                  "[Bands]\r\nBand=7\r\nBand0=160M\r\nBand1=80M\r\nBand2=40M\r\nBand3=30M\r\nBand4=20M\r\nBand5=17M\r\n"
                  "Band6=15M\r\n[Continents]\r\nSpotter=9\r\n[HideCalls]\r\nCalls=1\r\nCalls0=*/B\r\n");
        Filters.ReloadSpotFilters(d + "/INI/SpotServer");
        Files = std::make_unique<TSpotFiles>(d, "_kavro_bench_" + QString::number(QCoreApplication::applicationPid()) + ".Mutex",
                                             &Filters);
        Files->SetMyCall("R3A");
    }
    // Drains as the main program does, so the file stays small.
    void Drain() { QFile::remove(Files->SpotsFile()); }
};

TBenchWorld& World()
{
    static TBenchWorld world;
    return world;
}

// A realistic mix: about four live spots in five lines, a listing line,
// WWV/announcement/talk lines, entities, BEL, CR LF line ends.
QByteArray MakeTraffic(int lines)
{
    static const char* const calls[] = {"DL1ABC", "JA1XYZ",  "VK2DEF",   "PY2AA",  "ZS6BK",   "VP8LP",  "K1ABC",
                                        "UA9CDC", "F5IN",    "EA8/DL1X", "JW/LA1K", "9M2XYZ", "VU2ABC", "4X1AB",
                                        "OH0X",   "KH6ABC/P", "CE0Y",   "3B8XY",  "A65BX",   "R3A"};
    static const char* const spotters[] = {"W3LPL",   "DL8WAA-#", "OH2BH", "K1TTT-@", "G4ABC",  "VE7CC",
                                           "SM6FKF-2", "IK4VET",  "N9ADG", "EA5WU-#", "JA3XXX", "PY1NB"};
    static const char* const comments[] = {"CW 24 dB 25 WPM CQ", "FT8 -12 dB 1234 Hz", "up 2", "tnx qso 73",
                                           "SSB 59 EU-005", "RTTY CQ contest", "", "QSL via EB7DX &amp; LoTW"};
    static const double freqs[] = {1822.5, 3525.0, 3790.1, 7004.5, 7074.05, 7155.0, 10104.0, 14025.0, 14074.0,
                                   14195.0, 18075.0, 21030.5, 21295.0, 24915.0, 28490.0};
    QRandomGenerator rng(29);
    QByteArray out;
    for (int i = 0; i < lines; ++i) {
        const int kind = int(rng.bounded(100));
        QByteArray line;
        if (kind < 80) {
            QByteArray head = QByteArray("DX de ") + spotters[rng.bounded(12)] + ":";
            const QByteArray f = QByteArray::number(freqs[rng.bounded(15)], 'f', rng.bounded(2) ? 1 : 2);
            head += QByteArray(qMax<qsizetype>(1, 24 - head.size() - f.size()), ' ') + f;
            head += "  " + QByteArray(calls[rng.bounded(20)]).leftJustified(13) + comments[rng.bounded(8)];
            line = head.leftJustified(70) + QByteArray::number(1000 + rng.bounded(1300)).right(4) + "Z";
            if (rng.bounded(10) == 0)
                line += " \x07\x07";
        } else if (kind < 88) {
            line = "  " + QByteArray::number(freqs[rng.bounded(15)], 'f', 1) + "  " +
                   QByteArray(calls[rng.bounded(20)]).leftJustified(12) + "15-Jan-2026 1234Z  CQ TEST                  <" +
                   spotters[rng.bounded(12)] + ">";
        } else if (kind < 93) {
            line = "WWV de W0MU <18>:   SFI=150, A=5, K=1, No Storms -> No Storms";
        } else if (kind < 97) {
            line = "To ALL de G4ABC: contest this weekend, pse QSY &lt;up&gt;";
        } else {
            line = "W3LPL de DL1ABC 15-Jan-2026 1234Z dxspider >";
        }
        out += line + "\r\n";
    }
    return out;
}

// The line path of one packet (the connection's part, as its telnet client
// does it): returns the number of lines handled.
int HandlePacket(const QByteArray& packet, QString& carry, std::vector<TSpot>& spots, const TSpotModes& modes,
                 TSpotFiles& files)
{
    QString text = AnsiToString(packet);
    text.remove(QChar(7));
    text.remove(QChar(13));
    text = DecodeHtmlEntities(text);
    if (text.isEmpty())
        return 0;
    QStringList lines = text.split(u'\n');
    if (!carry.isEmpty())
        lines.first().prepend(carry);
    carry = text.endsWith(u'\n') ? QString() : lines.last();
    lines.removeLast();  // the unfinished line, or the empty piece after the last LF
    spots.clear();
    TSpot spot;
    const TSpotClock clock = TSpotClock::Read();
    for (const QString& line : lines) {
        if (ParseTelnetLine(line, spot, modes, clock) == TTelnetLineKind::Spot) {
            spot.SpotSource = 1;
            spots.push_back(spot);
        }
    }
    files.StoreAcceptedSpots(spots, &clock);
    return int(lines.size());
}

void BM_SpotLinePath(benchmark::State& state)
{
    TBenchWorld& world = World();
    const QByteArray traffic = MakeTraffic(20000);
    // Packets of about 1.4 KiB cut anywhere, as TCP delivers them.
    std::vector<QByteArray> packets;
    for (qsizetype at = 0; at < traffic.size(); at += 1400)
        packets.push_back(traffic.mid(at, 1400));
    std::vector<TSpot> spots;
    int64_t lines = 0;
    for (auto _ : state) {
        QString carry;
        for (const QByteArray& p : packets)
            lines += HandlePacket(p, carry, spots, world.Modes, *world.Files);
        state.PauseTiming();
        world.Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(lines);
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpotLinePath)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Parsing and completion alone.
void BM_ParseTelnetLine(benchmark::State& state)
{
    TBenchWorld& world = World();
    const QList<QByteArray> raw = MakeTraffic(5000).split('\n');
    QStringList lines;
    for (const QByteArray& l : raw)
        lines << QString::fromLatin1(l).remove(QChar(13)).remove(QChar(7));
    TSpot spot;
    int64_t n = 0;
    const TSpotClock clock = TSpotClock::Read();
    for (auto _ : state) {
        for (const QString& l : lines)
            benchmark::DoNotOptimize(ParseTelnetLine(l, spot, world.Modes, clock));
        n += lines.size();
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_ParseTelnetLine)->Unit(benchmark::kMillisecond);

// Junk lines that look like spot lines as far as they can: the time must
// grow with the length, not with its square.
QString JunkLine(int kind, int length)
{
    QString s;
    switch (kind) {
    case 0:  // a live spot line whose comment never reaches a time field
        s = "DX de W3LPL:     14025.0  DL1ABC       ";
        while (s.size() < length)
            s += "12Z3 ";
        break;
    case 1:  // a listing line full of "<" before its ">"
        s = "  14025.0  DL1ABC      15-Jan-2026 1234Z  ";
        while (s.size() < length)
            s += "<x";
        s = s.left(length - 1) + ">";
        break;
    default:  // binary-looking junk after a digit
        s = "1";
        QRandomGenerator rng(7);
        while (s.size() < length)
            s += QChar(char16_t(33 + rng.bounded(94)));
        break;
    }
    return s.left(length);
}

void BM_JunkLine(benchmark::State& state)
{
    TBenchWorld& world = World();
    const QString line = JunkLine(int(state.range(0)), int(state.range(1)));
    TSpot spot;
    const TSpotClock clock = TSpotClock::Read();
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseTelnetLine(line, spot, world.Modes, clock));
    state.SetComplexityN(state.range(1));
}
BENCHMARK(BM_JunkLine)
    ->ArgsProduct({{0, 1, 2}, {1024, 2048, 4096, 8192}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv, [] { World(); }); }
