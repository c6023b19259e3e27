// The fldigi engine against the real fldigi in its waterfall-only mode, on
// a private Xvfb display (its window is placed there), with its own config
// folder and a free XML-RPC port. fldigi transmits without a sound card.
#include "digital/engines/FldigiEngine.h"
#include "FldigiTestSupport.h"
#include "DigitalTestHost.h"
#include "digital/ExtProgData.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/net/Utils_XmlRpc.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Process.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QMutex>
#include <future>
#include <thread>
#include <QTemporaryDir>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <memory>
#include <signal.h>
#undef Status  // Xlib's macro; the test host has a member of that name

namespace {
// What the X server knows of fldigi's top-level windows (no window manager
// runs on the test display, so they are children of the root).
struct TFldigiXWindow {
    QString Title;
    QRect Rect;
};
std::vector<TFldigiXWindow> fldigiXWindows()
{
    std::vector<TFldigiXWindow> found;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XClassHint hint {};
            if (!XGetClassHint(d, children[i], &hint))
                continue;
            const bool fldigi = hint.res_name && QByteArray(hint.res_name) == "fldigi";
            XFree(hint.res_name);
            XFree(hint.res_class);
            char* name = nullptr;
            XWindowAttributes a {};
            if (fldigi && XFetchName(d, children[i], &name) && name && XGetWindowAttributes(d, children[i], &a))
                found.push_back({QString::fromLocal8Bit(name), QRect(a.x, a.y, a.width, a.height)});
            if (name)
                XFree(name);
        }
        XFree(children);
    }
    XCloseDisplay(d);
    return found;
}
QString waterfallTitle()
{
    for (const TFldigiXWindow& w : fldigiXWindows())
        if (w.Title.contains(QLatin1String("waterfall")))
            return w.Title;
    return {};
}

class TEngineTestHost : public TDigitalTestHost {
public:
    TFldigiEngine* Engine = nullptr;
    TEngineTestHost()
    {
        OnRX = [this] {
            if (Engine)
                Engine->RX();
        };
    }
};

struct FldigiEngineFixture : ::testing::Test {
    TFldigiOnXvfb Program;
    QTemporaryDir& Dir = Program.Dir;
    QProcess& Fldigi = Program.Fldigi;
    int& Port = Program.Port;
    std::unique_ptr<TZrIniFile> Main;
    TEngineTestHost Host;
    std::unique_ptr<TFldigiEngine> Engine;

    void SetUp() override
    {
        ASSERT_TRUE(Program.StartDisplay());
        Main = std::make_unique<TZrIniFile>(Dir.filePath("kavro.ini"));
        StationHooks().MainIni = [this] { return Main.get(); };
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // An fldigi the engine started (detached, so not ended with the
        // test) that was still starting when its start gave up.
        const int64_t started = Engine ? Engine->StartedPid() : 0;
        Engine.reset();
        if (started != 0 && ProcessAlive(started) &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(started)).symLinkTarget().endsWith(QLatin1String("/fldigi")))
            ::kill(pid_t(started), SIGKILL);
        StationHooks().MainIni = nullptr;
        Program.Stop();
    }
    void StartOwnFldigi() { ASSERT_TRUE(Program.StartFldigi()); }
    void MakeEngine()
    {
        Engine = std::make_unique<TFldigiEngine>(Host);
        Engine->Port = Port;
        Host.Engine = Engine.get();
    }
    void StartEngine()
    {
        MakeEngine();
        QString why;
        ASSERT_TRUE(Engine->Start(why)) << why.toStdString();
    }
    QString TrxStatus() { return main_get_trx_status(Port); }
};
}  // namespace

TEST_F(FldigiEngineFixture, AdoptsARunningFldigiPlacesItsWindowAndLeavesItRunning)
{
    StartOwnFldigi();
    Main->WriteRect("Fldigi", "WindowRect", QRect(40, 30, 640, 200));
    // The window's factory makes this engine for engine number 2.
    const std::unique_ptr<TDigitalEngine> made = MakeDigitalEngine(etFldigi, Host);
    ASSERT_NE(dynamic_cast<TFldigiEngine*>(made.get()), nullptr);
    StartEngine();
    EXPECT_EQ(Engine->StartedPid(), 0);
    QString mode, sub;
    Engine->ModeSubMode(mode, sub);
    EXPECT_EQ(mode, "PSK");
    EXPECT_EQ(sub, "PSK250");
    EXPECT_GE(Host.ModeHandOvers, 1);
    EXPECT_EQ(Engine->Carrier(), 1500);
    EXPECT_TRUE(Engine->Polling());
    // The poller hands the carrier to the radio.
    EXPECT_TRUE(ProcessEventsUntil([this] { return Host.CarrierLog.contains(1500); }, 5000));
    // "fldigi ver4.1.23 - waterfall-only mode" as fldigi's own title showed it.
    EXPECT_TRUE(waterfallTitle().startsWith("Kavro fldigi")) << waterfallTitle().toStdString();
    bool placed = false;
    for (const TFldigiXWindow& w : fldigiXWindows())
        placed = placed || (w.Title.startsWith("Kavro ") && w.Rect == QRect(40, 30, 640, 200));
    EXPECT_TRUE(placed);
    EXPECT_TRUE(Host.Status.value(FldigiPlacementPanel).isEmpty());

    // fldigi applies the sideband on its own main thread, a moment later.
    const auto sideband = [this] { return AnsiToString(XmlRpcCall(Port, "main.get_wf_sideband")); };
    Engine->SidebandChanged(true);
    EXPECT_TRUE(ProcessEventsUntil([&] { return sideband() == "LSB"; }, 5000));
    Engine->SidebandChanged(false);
    EXPECT_TRUE(ProcessEventsUntil([&] { return sideband() == "USB"; }, 5000));

    // The operator moves fldigi's window; the engine keeps where it went.
    {
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        for (unsigned int i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(d, children[i], &name) && name && QByteArray(name).startsWith("Kavro "))
                XMoveResizeWindow(d, children[i], 100, 120, 500, 150);
            if (name)
                XFree(name);
        }
        XFree(children);
        XSync(d, False);
        XCloseDisplay(d);
    }
    Engine->Stop();
    EXPECT_FALSE(Engine->Polling());
    EXPECT_EQ(Main->ReadRect("Fldigi", "WindowRect", QRect()), QRect(100, 120, 500, 150));
    // Adopted, so it runs on; placing again does not retitle it twice.
    EXPECT_FALSE(fldigi_version(Port).isEmpty());
    EXPECT_EQ(Fldigi.state(), QProcess::Running);

    // Without an X11 display the status line says so.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    QString why;
    EXPECT_TRUE(Engine->Start(why));
    qputenv("DISPLAY", display);
    EXPECT_EQ(Host.Status.value(FldigiPlacementPanel), "fldigi's window cannot be placed without X11");
    Engine->Stop();
    ASSERT_TRUE(Engine->Start(why));
    EXPECT_FALSE(waterfallTitle().startsWith("Kavro Kavro")) << waterfallTitle().toStdString();
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(FldigiEngineFixture, SendsTheTextAndReturnsToReceiveAfterRX)
{
    StartOwnFldigi();
    StartEngine();
    // The text comes back through tx.get_data, UTF-8 decoded (a letter of
    // the ANSI code page beyond ASCII is two bytes there).
    Host.TxText = QStringLiteral("CQ TEST DE DL1XYZ 73 \u0416[RX]");
    Engine->TX();
    EXPECT_EQ(Host.TxDelayWaits, 1);
    EXPECT_TRUE(Engine->Sending());
    ASSERT_TRUE(ProcessEventsUntil([this] { return Host.AfterRXCount == 1; }, 30000)) << TrxStatus().toStdString();
    EXPECT_EQ(TrxStatus(), "rx");
    EXPECT_FALSE(Host.Transmits);
    EXPECT_EQ(Host.TxOnLog, QStringList({"on", "off"}));
    EXPECT_EQ(Host.TxPos, Host.TxText.size());
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Engine->Sending(); }, 5000));
    // Sent text is shown: what remains in ReceivedStr is collected by the poller.
    QString shown;
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            shown += Host.ReceivedStr().GetStrAndClear();
            return shown.contains(QStringLiteral("CQ TEST DE DL1XYZ 73 \u0416"));
        },
        5000))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
}

TEST_F(FldigiEngineFixture, FldigiTransmittingPutsTheWindowIntoTxAndAbortStopsIt)
{
    StartOwnFldigi();
    StartEngine();
    ASSERT_TRUE(ProcessEventsUntil([this] { return Host.CarrierLog.contains(1500); }, 5000));
    // Text fldigi was given itself: its echo tells the transmission runs
    // (an abort before that is lost by fldigi).
    text_add_tx(Port, "ABCDEFGH ABCDEFGH ABCDEFGH ABCDEFGH");
    main_tx(Port);
    ASSERT_TRUE(ProcessEventsUntil([this] { return Host.Transmits; }, 5000));
    EXPECT_TRUE(Engine->Sending());
    ASSERT_TRUE(ProcessEventsUntil([this] { return Host.ReceivedStr().GetStr().contains("ABC"); }, 10000));
    main_abort(Port);
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Host.Transmits; }, 5000));
    EXPECT_EQ(Host.TxOnLog, QStringList({"on", "off"}));
    EXPECT_EQ(Host.AfterRXCount, 0);  // stopped at once: no after-receive actions
    EXPECT_TRUE(ProcessEventsUntil([this] { return !Engine->Sending(); }, 5000));

    // Tuning from fldigi transmits as well; RX_Now stops it.
    main_tune(Port);
    ASSERT_TRUE(ProcessEventsUntil([this] { return Host.Transmits; }, 5000));
    Engine->RX_Now();
    EXPECT_FALSE(Host.Transmits);
    EXPECT_TRUE(ProcessEventsUntil([this] { return TrxStatus() == "rx"; }, 5000));
}

TEST_F(FldigiEngineFixture, TuneKeysTheRadioAndRxNowStops)
{
    StartOwnFldigi();
    StartEngine();
    Engine->TX_Tone(200);
    EXPECT_TRUE(Host.Transmits);
    EXPECT_TRUE(ProcessEventsUntil([this] { return TrxStatus() == "tune"; }, 5000));
    Engine->RX_Now();
    EXPECT_FALSE(Host.Transmits);
    EXPECT_TRUE(ProcessEventsUntil([this] { return TrxStatus() == "rx"; }, 5000));
    // The poller saw the radio keyed already: it did not key it again.
    EXPECT_EQ(Host.TxOnLog, QStringList({"on", "off"}));

    // Stopped right after the start, when fldigi would lose the abort.
    Engine->TX();
    Engine->RX_Now();
    EXPECT_TRUE(ProcessEventsUntil([this] { return TrxStatus() == "rx"; }, 5000));
    EXPECT_FALSE(Host.Transmits);
}

TEST_F(FldigiEngineFixture, StartsFldigiOnItsPortAndEndsOnlyThatOne)
{
    // A wrapper keeps fldigi's settings in the test's folder; it becomes
    // fldigi itself (exec), with the engine's arguments.
    const QString wrapper = Dir.filePath("bin/fldigi");
    ASSERT_TRUE(WriteTestFile(wrapper, "#!/bin/sh\nexec " + QStandardPaths::findExecutable("fldigi").toUtf8() +
                                           " --config-dir '" + Dir.filePath("fldigi").toUtf8() + "/' \"$@\"\n"));
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Main->WriteString("Fldigi", "ExePath", wrapper);
    ASSERT_NE(Port, FldigiDefaultPort);
    StartEngine();
    const int64_t pid = Engine->StartedPid();
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(ProcessAlive(pid));
    EXPECT_FALSE(fldigi_version(Port).isEmpty());   // --xmlrpc-server-port was passed
    EXPECT_FALSE(waterfallTitle().isEmpty());       // --wo was passed
    Engine->Stop();
    EXPECT_TRUE(ProcessEventsUntil([pid] { return !ProcessAlive(pid); }, 10000));
}

TEST_F(FldigiEngineFixture, StartFailuresAreReported)
{
    struct Case {
        const char* exePath;  // none: an fldigi runs, on another port
        const char* why;
    } cases[] = {
        {"/nonexistent/fldigi", "Can not run /nonexistent/fldigi"},
        {"", "Can not run "},
        {nullptr, "While waiting for the start of Fldigi expired"},
    };
    for (const Case& c : cases) {
        ClearRecordedMessages();
        if (c.exePath) {
            Main->WriteString("Fldigi", "ExePath", c.exePath);
        } else {
            StartOwnFldigi();
        }
        MakeEngine();
        if (!c.exePath)
            Engine->Port = FldigiFreePort();
        QString why;
        EXPECT_FALSE(Engine->Start(why)) << c.why;
        EXPECT_EQ(why, c.why);
        EXPECT_FALSE(Engine->Polling());
        ASSERT_EQ(RecordedMessages().size(), 1u) << c.why;
        EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
        EXPECT_TRUE(RecordedMessages()[0].Text.contains(c.why));
    }
    // The fldigi that ran is left alone by the failed start.
    EXPECT_FALSE(fldigi_version(Port).isEmpty());
}

namespace {
// Answers XML-RPC calls on loopback from the test's script, as fldigi
// would (one connection per call), on a thread of its own: the engine's
// start calls from the main thread and waits for the answer.
class TScriptedFldigiServer {
public:
    // Called on the server's thread, under Lock.
    std::function<QByteArray(const QByteArray& method)> Answer;
    QMutex Lock;
    int Port = 0;

    TScriptedFldigiServer()
    {
        std::promise<int> port;
        std::future<int> ready = port.get_future();
        FThread = std::thread([this, &port] { Serve(port); });
        Port = ready.get();
    }
    ~TScriptedFldigiServer()
    {
        FStop = true;
        FThread.join();
    }

private:
    void Serve(std::promise<int>& port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        while (!FStop) {
            // Connections that came together wait in the server's list.
            if (!server.hasPendingConnections() && !server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            // What arrived with the connection is read before waiting for more.
            QByteArray request = socket->readAll();
            while (!request.contains("</methodCall>") && socket->waitForReadyRead(2000))
                request += socket->readAll();
            const qsizetype a = request.indexOf("<methodName>"), b = request.indexOf("</methodName>");
            QByteArray value;
            {
                QMutexLocker lock(&Lock);
                value = Answer(a >= 0 && b > a ? request.mid(a + 12, b - a - 12) : QByteArray());
            }
            const QByteArray body = "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value>" + value +
                                    "</value>\r\n</param></params></methodResponse>\r\n";
            socket->write("HTTP/1.1 200 OK\r\nServer: XMLRPC++ 0.8\r\nContent-Type: text/xml\r\nContent-length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->waitForBytesWritten(2000);
            socket->disconnectFromHost();
        }
    }
    std::atomic<bool> FStop {false};
    std::thread FThread;
};

// The engine on a scripted fldigi's port, started (fldigi taken as running).
::testing::AssertionResult StartOnScripted(TFldigiEngine& engine, TEngineTestHost& host, int port)
{
    host.Engine = &engine;
    engine.Port = port;
    engine.FldigiRunning = [] { return true; };
    QString why;
    if (!engine.Start(why))
        return ::testing::AssertionFailure() << why.toStdString();
    return ::testing::AssertionSuccess();
}
}  // namespace

// The poller against a scripted fldigi: a character split between two
// answers, the sent text while fldigi reports "tx", a new modem.
TEST(FldigiEngineScripted, SplitCharactersTransmitStatusAndModem)
{
    TScriptedFldigiServer fldigi;
    QList<QByteArray> rx = {"CQ \xD0", "\x96 DE", "\xE2\x82", "\xAC K"};  // "Ж", "€" split
    QList<QByteArray> tx = {"TX \xD0", "\x96"};
    QByteArray status = "rx", modem = "BPSK31";
    fldigi.Answer = [&](const QByteArray& method) -> QByteArray {
        auto next = [](QList<QByteArray>& chunks) {
            return "<base64>" + (chunks.isEmpty() ? QByteArray() : chunks.takeFirst()).toBase64() + "</base64>";
        };
        if (method == "fldigi.version")
            return "4.1.23";
        if (method == "main.get_trx_status")
            return status;
        if (method == "modem.get_name")
            return modem;
        if (method == "modem.get_carrier")
            return "<i4>1000</i4>";
        if (method == "rx.get_data")
            return next(rx);
        if (method == "tx.get_data")
            return next(tx);
        return {};
    };
    TEngineTestHost host;
    TFldigiEngine engine(host);
    ASSERT_TRUE(StartOnScripted(engine, host, fldigi.Port));
    QString shown;
    auto collect = [&](const QString& want) {
        return ProcessEventsUntil(
            [&] {
                shown += host.ReceivedStr().GetStrAndClear();
                return shown.contains(want);
            },
            5000);
    };
    EXPECT_TRUE(collect(QStringLiteral("CQ \u0416 DE\u20ac K"))) << shown.toStdString();
    EXPECT_TRUE(host.CarrierLog.contains(1000));
    // fldigi transmits on its own: the window is put into TX, the sent text shown.
    {
        QMutexLocker lock(&fldigi.Lock);
        status = "tx";
    }
    EXPECT_TRUE(collect(QStringLiteral("TX \u0416"))) << shown.toStdString();
    EXPECT_TRUE(host.Transmits);
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
    // A new modem is handed to the radios.
    const int handOvers = host.ModeHandOvers;
    {
        QMutexLocker lock(&fldigi.Lock);
        modem = "MFSK64L";
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return host.ModeHandOvers > handOvers; }, 5000));
    QString mode, sub;
    engine.ModeSubMode(mode, sub);
    EXPECT_EQ(mode, "MFSK");
    EXPECT_EQ(sub, "MFSK64");
    // Back to receive: stopped at once.
    {
        QMutexLocker lock(&fldigi.Lock);
        status = "rx";
    }
    EXPECT_TRUE(ProcessEventsUntil([&] { return !host.Transmits; }, 5000));
    engine.Stop();
}

// RX_Now before a slow fldigi has begun the transmission asked for: fldigi
// starts it after the abort. That start is ended again, not followed (the
// radio stays unkeyed); fldigi's own transmission later on is followed.
TEST(FldigiEngineScripted, ATransmissionStartedAfterRxNowIsEndedAgain)
{
    TScriptedFldigiServer fldigi;
    QByteArray status = "rx";
    QList<QByteArray> calls;
    bool lateStart = true;
    fldigi.Answer = [&](const QByteArray& method) -> QByteArray {
        if (method != "main.get_trx_status" && method != "rx.get_data" && method != "modem.get_name" &&
            method != "modem.get_carrier")
            calls << method;
        if (method == "fldigi.version")
            return "4.1.23";
        if (method == "main.get_trx_status")
            return status;
        if (method == "modem.get_name")
            return "BPSK31";
        if (method == "modem.get_carrier")
            return "<i4>1000</i4>";
        if (method == "rx.get_data" || method == "tx.get_data")
            return "<base64></base64>";
        if (method == "main.rx") {
            // The first receive comes before the transmission has begun.
            status = lateStart ? "tx" : "rx";
            lateStart = false;
        }
        return {};
    };
    TEngineTestHost host;
    TFldigiEngine engine(host);
    ASSERT_TRUE(StartOnScripted(engine, host, fldigi.Port));
    engine.TX();
    engine.RX_Now();
    const auto aborts = [&] {
        QMutexLocker lock(&fldigi.Lock);
        return calls.count("main.abort");
    };
    ASSERT_TRUE(ProcessEventsUntil([&] { return aborts() == 2; }, 5000)) << aborts();
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(host.Transmits);
    {
        QMutexLocker lock(&fldigi.Lock);
        EXPECT_EQ(status, "rx");
    }
    // Long after: fldigi transmitting on its own is followed.
    ProcessEventsUntil([] { return false; }, 2100);
    {
        QMutexLocker lock(&fldigi.Lock);
        status = "tx";
    }
    EXPECT_TRUE(ProcessEventsUntil([&] { return host.Transmits; }, 5000));
    engine.Stop();
}
