// Norwick under load: a scripted cluster on 127.0.0.1 sends 1,000 spots/s
// into the real program (build-run/bin/Norwick), driven over the channel as
// Kavro3 drives it, and a reader drains the spot files once a second as
// Kavro3 does (read and delete under the spot mutex). Every spot must come
// back exactly once, and Norwick's resident size must stay flat. The
// argument is the run time in seconds (60 is the figure to report).
#include "ProcessCpu.h"
#include "QtBenchmarkMain.h"
#include "spotserver/tests/support/ScriptedCluster.h"
#include "tables/VolgaCursor.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Spot.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Sets both the sender's pace and, times the run time, the number of spots: 10 seconds make
// 10,000.
constexpr int SpotsPerSecond = 1000;

// Creates the missing parent folders and reports success only if every byte was accepted.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The data folder Kavro3 leaves: the main settings naming the log, a log
// with an HF band plan and modes, the real country file, one server.
bool MakeDataFolder(const QString& d, quint16 port)
{
    // The settings name the log file created below, and the bands cover each frequency SpotLine
    // uses: 7074.1, for one, lies in the FT8 segment. The first failed write ends the chain.
    if (!WriteFile(d + "/INI/kavro.ini", "[MainSetup]\r\nDataBaseName=log.kvr2\r\n") ||
        !WriteFile(d + "/DATA/BandPlan.txt",
                   "1.8;160M;1800;1840;CW;CW\r\n1.8;160M;1840;2000;SSB;LSB\r\n"
                   "3.5;80M;3500;3570;CW;CW\r\n3.5;80M;3570;3600;RTTY;DIG_U\r\n3.5;80M;3600;3800;SSB;LSB\r\n"
                   "7;40M;7000;7040;CW;CW\r\n7;40M;7040;7070;RTTY;DIG_U\r\n7;40M;7070;7080;FT8;DIG_U\r\n"
                   "7;40M;7080;7200;SSB;LSB\r\n10.1;30M;10100;10150;CW;CW\r\n"
                   "14;20M;14000;14070;CW;CW\r\n14;20M;14070;14099;RTTY;DIG_U\r\n14;20M;14099;14350;SSB;USB\r\n"
                   "21;15M;21000;21070;CW;CW\r\n21;15M;21070;21450;SSB;USB\r\n"
                   "28;10M;28000;28070;CW;CW\r\n28;10M;28070;29700;SSB;USB\r\n") ||
        !WriteFile(d + "/DATA/Modes.txt", "CW;CW;599\r\nSSB;PHONE;59\r\nRTTY;RTTY;599\r\nFT8;DIGITAL;-10\r\n"))
        return false;
    QDir().mkpath(d + "/Log");
    QString error;
    CreateAccessDatabase(d + "/Log/log.kvr2", error);
    {
        // The inner block destroys this connection before the function returns, so it is gone by
        // the time Norwick starts. The band and mode tables are built from the two text files
        // written above, which must therefore exist already.
        TZrConnection log;
        if (!error.isEmpty() || !OpenADOConnection(log, d + "/Log/log.kvr2") || !RebuildBandsTableFromBandPlan(d, log) ||
            !RebuildModesTableFromFile(d, log))
            return false;
    }
    if (!InstallDefaultCountryFiles(d + "/CountryData"))
        return false;
    Volga::TVolgaCursor servers;
    servers.AddField("Name", Volga::vftSmallStr, 20);
    servers.AddField("Address", Volga::vftString, 255);
    servers.AddField("Port", Volga::vftInteger);
    servers.AddField("Use", Volga::vftBoolean);
    // The buffer is made after the fields are added, and the indexes 0 to 3 below follow the order
    // in which they were added.
    Volga::TVolgaRecBuf b = servers.NewBuf();
    servers.SetBytes(*servers.GetFieldInfo(0), b, "Bench");
    servers.SetBytes(*servers.GetFieldInfo(1), b, "127.0.0.1");
    servers.SetInt(*servers.GetFieldInfo(2), b, port);
    servers.SetInt(*servers.GetFieldInfo(3), b, 1);
    QString msg;
    servers.SaveRecord(b, nullptr, msg);
    QDir().mkpath(d + "/DATA");
    servers.SaveToFile(d + "/DATA/TelnetServers.zr", {});
    return true;
}

// Spot number `n`: a live line whose comment carries the number.
QByteArray SpotLine(int n, const QByteArray& hhmm)
{
    static const char* const calls[] = {"DL1ABC", "JA1XYZ", "VK2DEF", "PY2AA", "ZS6BK", "K1ABC", "UA9CDC", "F5IN", "EA8/DL1X", "OH0X"};
    static const char* const spotters[] = {"W3LPL", "DL8WAA-#", "OH2BH", "K1TTT-@", "VE7CC", "SM6FKF-2"};
    static const char* const freqs[] = {"1822.5", "3525.0", "7004.5", "7074.1", "10104.0", "14025.0", "14195.0", "21030.5", "28490.0"};
    QByteArray head = QByteArray("DX de ") + spotters[n % 6] + ":";
    const QByteArray f = freqs[n % 9];
    // The padding ends the frequency at column 24: "DX de W3LPL:" has 12 characters and "1822.5"
    // has 6, so 6 spaces go between. At least one space is kept whatever the lengths.
    head += QByteArray(std::max<qsizetype>(1, 24 - head.size() - f.size()), ' ') + f;
    head += "  " + QByteArray(calls[n % 10]).leftJustified(13) + "CW NR " + QByteArray::number(n);
    // Padding to 70 puts the time at a fixed column; the text before it is shorter than that even
    // with a five-digit number.
    return head.leftJustified(70) + hhmm + "Z\r\n";
}

// The key is passed with its colon, as in "VmRSS:", since its length is what gets cut off before
// the number is read. A process that has gone gives 0.
int64_t ResidentKiB(qint64 pid, const char* key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(key))
            return l.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    return 0;
}

void BM_NorwickFlow(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    // canonicalFilePath returns an empty string for a file that does not exist, which the next
    // test uses. The resolved path also names the channel and the mutex below.
    const QString program =
        QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Norwick")).canonicalFilePath();
    if (program.isEmpty()) {
        state.SkipWithError("no bin/Norwick beside bench/");
        return;
    }
    QTemporaryDir dir;
    const QString d = dir.path();
    // Created before the data folder, because its port number is written into the server list.
    TScriptedCluster cluster;
    cluster.Greeting = "Welcome to the bench cluster\r\n";
    if (!MakeDataFolder(d, cluster.Port())) {
        state.SkipWithError("cannot make the data folder");
        return;
    }

    const int total = seconds * SpotsPerSecond;
    // One arrival counter per spot number, from which both doubled and missing spots are found.
    std::vector<uint8_t> seen(size_t(total), 0);
    // Received includes repeats, so it cannot show losses alone: one spot lost and one doubled
    // still give the full total. Foreign counts records without a valid number of this run.
    int64_t received = 0, doubled = 0, foreign = 0;
    std::vector<int64_t> rss;  // Norwick's resident KiB, once a second
    int64_t hwm = 0;
    double cpu = 0;

    for (auto _ : state) {
        // The channel exists before the process starts, so Norwick finds it when it connects.
        auto server = std::make_unique<TIPCServerZr>(IPCChannelName(program));
        auto mutex = CreateGlobalMutex(IPCChannelName(program) + ".Mutex", false);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these two variables the child does not pick up the desktop session's display
        // from its environment.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        QProcess norwick;
        norwick.setProcessEnvironment(env);
        norwick.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        norwick.start(program, {d});
        // Two waits: up to 5 s for the process to start, then up to 10 s for it to appear on the
        // channel. On an early return the QProcess destructor kills a child that is still running.
        if (!norwick.waitForStarted(5000) || !RunUntil([&] { return server->RemoteHandle() != 0; }, 10000)) {
            state.SkipWithError("Norwick did not start");
            return;
        }
        // Settings and call are sent first, the connect command last.
        server->WriteString("RELOAD_GENERAL_SETUP_FILE");
        server->WriteString("INIPATH=");
        server->WriteString("MYCALL=R3A");
        server->WriteString("CONNECT_TELNET=1\r\nN0CALL");
        // The clock starts only after the cluster has its client, so start-up and connecting are
        // not part of the measured time.
        if (!RunUntil([&] { return cluster.HasClient(); }, 10000)) {
            state.SkipWithError("Norwick did not connect");
            return;
        }

        // The reader: whole records, read and deleted under the mutex; the
        // text file goes the same way.
        auto drain = [&] {
            // When the mutex is not obtained within a second this round is skipped: the file stays
            // for the next one, and no memory sample is taken.
            if (!mutex->Acquire(1000))
                return;
            QFile f(d + "/Temp/SpotsDataList.zr");
            QByteArray bytes;
            // A missing file leaves the bytes empty and simply yields no spots. Reading and
            // removing happen under one hold of the mutex; a release between them would let spots
            // written meanwhile be deleted unread.
            if (f.open(QIODevice::ReadOnly)) {
                bytes = f.readAll();
                f.close();
                f.remove();
            }
            QFile::remove(d + "/Temp/Telnet1Str.tmp");
            // Released before decoding, so the writer is not held up by the reader's own work.
            mutex->Release();
            std::vector<TSpot> spots;
            DecodeSpotRecords(bytes.constData(), bytes.size(), spots);
            for (const TSpot& s : spots) {
                const QString info = s.GetInfo();
                bool ok = false;
                // "CW NR 123" gives 123. A missing prefix leaves ok false, and text after the
                // number makes toInt fail, so both count as foreign.
                const int n = info.startsWith(QLatin1String("CW NR ")) ? info.mid(6).toInt(&ok) : -1;
                if (!ok || n < 0 || n >= total) {
                    ++foreign;
                    continue;
                }
                ++received;
                // The old value is tested: 0 at the first arrival, more at each repeat.
                if (seen[size_t(n)]++)
                    ++doubled;
            }
            rss.push_back(ResidentKiB(norwick.processId(), "VmRSS:"));
        };

        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        QTimer sender;
        sender.setInterval(20);
        QObject::connect(&sender, &QTimer::timeout, [&] {
            // The count follows the clock, not the number of ticks: at 1,234 ms, 1,234 spots are
            // due. A late tick sends the backlog in one larger packet, so the average rate holds.
            const int due = std::min<int>(total, int(clock.elapsed() * SpotsPerSecond / 1000));
            if (due <= sent)
                return;
            const QByteArray hhmm = QDateTime::currentDateTimeUtc().toString("HHmm").toLatin1();
            QByteArray packet;
            for (; sent < due; ++sent)
                packet += SpotLine(sent, hhmm);
            cluster.Send(packet);
        });
        QTimer reader;
        reader.setInterval(1000);
        // Both timers fire on this thread from its event loop, so sending and draining never
        // overlap and the counters need no lock.
        QObject::connect(&reader, &QTimer::timeout, drain);
        sender.start();
        reader.start();
        // The planned time plus 10 s of slack, 70,000 ms for the 60 s run, so a stall ends the
        // wait instead of hanging it.
        RunUntil([&] { return sent >= total; }, seconds * 1000 + 10000);
        sender.stop();
        // The reader's timer is still running here and collects the last spots. The drain after it
        // has stopped takes whatever arrived since, repeats included.
        RunUntil([&] { return received >= total; }, 10000);
        reader.stop();
        drain();
        // Peak memory and CPU time must be read before Norwick is closed, as its /proc entry
        // disappears with it.
        hwm = ResidentKiB(norwick.processId(), "VmHWM:");
        cpu = CpuSeconds(norwick.processId());
        // With manual timing this is the reported time: from the first sending to the last drain,
        // without start-up and shutdown.
        state.SetIterationTime(double(clock.elapsed()) / 1000.0);

        server->CloseRemoteApp();
        RunUntil([&] { return norwick.state() == QProcess::NotRunning; }, 15000);
        // The channel is kept until Norwick has ended or the 15 s have passed.
        server.reset();
    }

    int64_t lost = 0;
    for (uint8_t s : seen)
        lost += s == 0 ? 1 : 0;
    // Flat: the resident size after the first ten seconds against the end.
    const size_t warm = std::min<size_t>(rss.size() - 1, 10);
    state.counters["spots"] = double(total);
    state.counters["received"] = double(received);
    state.counters["lost"] = double(lost);
    state.counters["doubled"] = double(doubled);
    state.counters["foreign"] = double(foreign);
    state.counters["rss_10s_KiB"] = rss.empty() ? 0 : double(rss[warm]);
    state.counters["rss_end_KiB"] = rss.empty() ? 0 : double(rss.back());
    // The maximum is taken from the warm sample on, so a peak during the first seconds does not
    // count against flatness.
    state.counters["rss_max_KiB"] = rss.empty() ? 0 : double(*std::max_element(rss.begin() + qsizetype(warm), rss.end()));
    state.counters["peak_KiB"] = double(hwm);
    state.counters["norwick_cpu_s"] = cpu;
    // Any mismatch turns the result into an error, so a fast run that lost spots cannot pass as a
    // good figure.
    if (lost || doubled || foreign)
        state.SkipWithError("spots lost, doubled or unknown");
}
// One iteration only: the arrival counters and samples are set up outside the loop, and a second
// pass would count each spot as doubled.
BENCHMARK(BM_NorwickFlow)->Arg(10)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
