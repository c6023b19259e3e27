// The outside-program links under load.
//
// WsjtDecodeBurst: a burst of 80 FT8 decodes in 2 s (one every 25 ms), each
// a Decode datagram sent on loopback to the real WSJT-X link (its UDP
// receiver thread, the hand-over to the main thread, the message parse, the
// country and worked status against the real cty.dat, the filters) and
// listed in a shown TJTActiveCallsForm that holds 500 rows. The time is the
// mean from writing the datagram to the row being in the table; max_ms is
// the slowest decode of the burst. Aim: at most 1 ms per decode. Argument 1
// hands the same datagrams to the link on the main thread (no UDP, no thread
// hops), which shows what the link and the window take on their own.
//
// FldigiPolling: the fldigi link's 10 Hz polling thread against a scripted
// XML-RPC server on loopback that answers the link's calls as fldigi 4.1
// does (XmlRpc++ headers, string, double and i4 values); a copy of sleep(1)
// named "fldigi" runs meanwhile, so the link sees fldigi running and the
// thread does its whole round (the process look-ups included). The time is
// the polling thread's own CPU time (schedstat) per second of wall time;
// cpu_pct is that share of one core. Aim: under 5 %.
//
// Optimised build, 6 cores shared with other builds (load 5-6):
// WsjtDecodeBurst/0 0.50-0.79 ms per decode on average, the slowest 5-15 ms
// (thread wake-ups on a loaded machine); /1 0.15 ms, the slowest 0.3-1.4 ms.
// FldigiPolling 2.3-3.1 % of a core, about 95 calls a second, 0.24-0.33 ms of
// CPU per call; the main thread's hand-over 0.4 %. Before the link kept the
// fldigi it had found, every call's running check scanned all processes:
// 15 % of a core, 1.95 ms per call.
#include "digital/links/FldigiExtProg.h"
#include "digital/links/JTActiveCalls.h"
#include "digital/links/WSJTExtProg.h"
#include "digital/links/WSJTMessages.h"
#include "log/CallStatus.h"
#include "log/LogFields.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/net/Utils_QtDataStream.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "GeneratedLog.h"
#include "BenchStation.h"
#include "ScriptedFldigi.h"
#include "QtBenchmarkMain.h"
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TBenchStation* GStation = nullptr;
bool GReady = false;

bool ProcessUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void Setup()
{
    GStation = InstallBenchStation();
    MyData().SetCallsign(QStringLiteral("DL1XYZ"));
    InitLogFieldTable();
    // Band plan and modes from the shipped data, the system's cty.dat.
    const QString bm = GStation->Dir.filePath(QStringLiteral("bm.kvr2"));
    QString error;
    CreateAccessDatabase(bm, error);
    {
        TZrConnection c;
        c.Open(bm);
        if (!RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c) ||
            !RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c))
            return;
        LoadBandModeTables(c, nullptr, nullptr);
    }
    const QString folder = GStation->Dir.filePath(QStringLiteral("CountryData"));
    QDir().mkpath(folder);
    GReady = QFile::copy(QStringLiteral("/usr/share/hamradio-files/cty.dat"), folder + QStringLiteral("/cty.dat")) &&
             LoadCountryFiles(folder);
    CreateStatistics(nullptr);
}

// --- WSJT-X decodes ----------------------------------------------------------------

QByteArray DecodeDatagram(const QString& call, int i)
{
    QByteArray b;
    WriteQtUInt32(b, WSJTMagic);
    WriteQtUInt32(b, 3);
    WriteQtUInt32(b, wsjtDecode);
    WriteQtByteArray(b, "WSJT-X");
    WriteQtBool(b, true);
    WriteQtUInt32(b, 12 * 3600000 + 15000 * uint32_t(i % 240));
    WriteQtInt32(b, -24 + i % 30);
    WriteQtDouble(b, 0.1);
    WriteQtUInt32(b, 200 + uint32_t(i * 37 % 2600));
    WriteQtByteArray(b, "~");
    WriteQtByteArray(b, "CQ " + call.toLatin1() + " FN42");
    WriteQtBool(b, false);
    WriteQtBool(b, false);
    return b;
}

QByteArray StatusDatagram()
{
    QByteArray b;
    WriteQtUInt32(b, WSJTMagic);
    WriteQtUInt32(b, 3);
    WriteQtUInt32(b, wsjtStatus);
    WriteQtByteArray(b, "WSJT-X");
    WriteQtUInt64(b, 14074000);
    WriteQtByteArray(b, "FT8");
    WriteQtByteArray(b, "");
    WriteQtByteArray(b, "-10");
    WriteQtByteArray(b, "FT8");
    WriteQtBool(b, false);
    WriteQtBool(b, false);
    WriteQtBool(b, true);
    WriteQtUInt32(b, 1200);
    WriteQtUInt32(b, 1500);
    WriteQtByteArray(b, "DL1XYZ");
    WriteQtByteArray(b, "JO62");
    WriteQtByteArray(b, "");
    WriteQtBool(b, false);
    WriteQtByteArray(b, "");
    WriteQtBool(b, false);
    b.append('\0');                  // special operation mode
    WriteQtUInt32(b, 0xFFFFFFFFu);   // frequency tolerance
    WriteQtUInt32(b, 15);            // T/R period
    WriteQtByteArray(b, "Default");  // configuration name
    WriteQtByteArray(b, "CQ DL1XYZ JO62");
    return b;
}

void WsjtDecodeBurst(benchmark::State& state)
{
    if (!GReady) {
        state.SkipWithError("no cty.dat or band plan");
        return;
    }
    GStation->Main.WriteInteger("WSJT", "Port", 0);
    auto owned = std::make_unique<TWSJT_ExtProg>(epWSJT);
    TWSJT_ExtProg* link = owned.get();
    SetActiveExtProg(std::move(owned));
    link->BeforeRunExtProg();
    link->RunExtProg();
    link->Start();
    QUdpSocket peer;
    peer.bind(QHostAddress::LocalHost, 0);
    if (!ProcessUntil([link] { return link->BoundPort() != 0; }, 5000)) {
        state.SkipWithError("the link's receiver did not open");
        FreeActiveExtProg();
        return;
    }
    const uint16_t port = link->BoundPort();
    peer.writeDatagram(StatusDatagram(), QHostAddress::LocalHost, port);
    ProcessUntil([link] { return link->Freq() == 14074000u; }, 5000);
    TJTActiveCallsForm* form = CreateJTActiveCallsForm();
    form->resize(700, 500);
    form->show();
    ProcessUntil([] { return false; }, 100);

    // The calls that the window lists (a known country, not filtered out).
    bool fromMasterScp = false;
    const std::vector<QString> calls = LoadBenchCalls(&fromMasterScp);
    std::vector<QString> listed;
    for (size_t i = 0; i < calls.size() && listed.size() < 2000; ++i) {
        TJTCallRow row;
        row.Message = QStringLiteral("CQ ") + calls[i] + QStringLiteral(" FN42");
        row.DB = -10;
        const int before = form->Model->rowCount();
        form->AddDecode(row, link->MyCall, QString(), link->Mode(), link->Freq());
        if (form->Model->rowCount() > before)
            listed.push_back(calls[i]);
    }
    if (listed.size() < 600) {
        state.SkipWithError("too few calls listed");
        delete form;
        FreeActiveExtProg();
        return;
    }
    double refillMs = 0;
    auto refill = [&] {
        QElapsedTimer rc; rc.start();
        form->ClearTable();
        for (int i = 0; i < 500; ++i) {
            TJTCallRow row;
            row.Message = QStringLiteral("CQ ") + listed[size_t(i)] + QStringLiteral(" FN42");
            row.DB = -24 + i % 30;
            form->AddDecode(row, link->MyCall, QString(), link->Mode(), link->Freq());
        }
        refillMs = double(rc.nsecsElapsed()) / 1e6;
        ProcessUntil([] { return false; }, 50);
    };

    double worst = 0, total = 0;
    int64_t decodes = 0, lost = 0;
    size_t next = 500;
    for (auto _ : state) {
        refill();
        double burst = 0;
        QElapsedTimer slot;
        slot.start();
        for (int i = 0; i < 80; ++i) {
            const QByteArray datagram = DecodeDatagram(listed[next], int(next));
            next = next + 1 < listed.size() ? next + 1 : 500;
            // The main thread waits in its event loop, as in the program;
            // the row's insertion ends the wait.
            QEventLoop loop;
            QElapsedTimer clock;
            double ms = -1;
            const auto inserted = QObject::connect(form->Model, &QAbstractItemModel::rowsInserted, &loop, [&] {
                ms = double(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            });
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            clock.start();
            if (state.range(0) == 0)
                peer.writeDatagram(datagram, QHostAddress::LocalHost, port);
            else
                link->HandleDatagram(datagram, QHostAddress(QHostAddress::LocalHost), peer.localPort());
            if (ms < 0)
                loop.exec();
            QObject::disconnect(inserted);
            if (ms < 0) {
                ++lost;
                continue;
            }
            burst += ms;
            worst = std::max(worst, ms);
            ++decodes;
            // The rest of the 25 ms slot: the window repaints meanwhile.
            const qint64 rest = 25 * (i + 1) - slot.elapsed();
            if (rest > 0) {
                QEventLoop idle;
                QTimer::singleShot(int(rest), &idle, &QEventLoop::quit);
                idle.exec();
            }
        }
        state.SetIterationTime(burst / 80 / 1000);
        total += burst;
    }
    state.counters["max_ms"] = worst;
    state.counters["mean_ms"] = decodes ? total / double(decodes) : 0;
    state.counters["rows"] = 500;
    state.counters["refill_ms"] = refillMs;
    state.counters["lost"] = double(lost);
    delete form;
    FreeActiveExtProg();
}
BENCHMARK(WsjtDecodeBurst)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// --- fldigi polling ------------------------------------------------------------------

void FldigiPolling(benchmark::State& state)
{
    QProcess fldigi;
    const QString config = StartStandInFldigi(GStation->Dir.path(), fldigi);
    if (config.isEmpty()) {
        state.SkipWithError("the stand-in fldigi process did not start");
        return;
    }
    TScriptedFldigi server(config);
    auto owned = std::make_unique<TFldigi_ExtProg>();
    TFldigi_ExtProg* link = owned.get();
    link->Port = server.Port;
    SetActiveExtProg(std::move(owned));
    link->RunExtProg();
    const QSet<QString> before = ThreadIds();
    link->Start();
    ProcessUntil([] { return false; }, 300);
    QSet<QString> added = ThreadIds() - before;
    if (added.size() != 1) {
        state.SkipWithError("the polling thread was not found");
        FreeActiveExtProg();
        return;
    }
    const QString tid = *added.begin();
    double pctSum = 0, callsSum = 0, mainPctSum = 0;
    int rounds = 0;
    for (auto _ : state) {
        const int64_t cpu0 = ThreadCpuNs(tid);
        const int64_t calls0 = server.Calls;
        timespec m0 {}, m1 {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m0);
        QElapsedTimer wall;
        wall.start();
        // The main thread idles in its event loop, as in the program.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m1);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = double(ThreadCpuNs(tid) - cpu0) / 1e9;
        state.SetIterationTime(cpu / seconds);
        pctSum += 100.0 * cpu / seconds;
        callsSum += double(server.Calls - calls0) / seconds;
        mainPctSum += 100.0 * (double(m1.tv_sec - m0.tv_sec) + double(m1.tv_nsec - m0.tv_nsec) / 1e9) / seconds;
        ++rounds;
    }
    state.counters["cpu_pct"] = pctSum / rounds;
    state.counters["calls_per_s"] = callsSum / rounds;
    state.counters["ms_cpu_per_call"] = callsSum > 0 ? 10.0 * pctSum / callsSum : 0;
    state.counters["main_thread_pct"] = mainPctSum / rounds;
    FreeActiveExtProg();
    fldigi.kill();
    fldigi.waitForFinished(5000);
}
BENCHMARK(FldigiPolling)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtWidgetBenchmarks(argc, argv, Setup, [] {
        FreeActiveExtProg();
        FreeBenchStation();
    });
}
