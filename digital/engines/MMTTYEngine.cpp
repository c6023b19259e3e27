#include "MMTTYEngine.h"
#include "Utils/core/ThreadsafeString.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Thread.h"

namespace {
// wParam of MMTTY's messages to us.
constexpr intptr_t kMMTTYAnnounce = 0x8000, kMMTTYAskAgain = 0x8001, kMMTTYReady = 0x8002, kMMTTYChar = 0x8003,
                   kMMTTYTxState = 0x8004, kMMTTYSpeed = 0x8006, kMMTTYPanel5 = 0x8007, kMMTTYPanel3 = 0x8008,
                   kMMTTYFlags = 0x8009;
// wParam of ours to MMTTY.
constexpr intptr_t kToMMTTYAnswer = 0, kToMMTTYClose = 2, kToMMTTYTx = 3, kToMMTTYChar = 4;
constexpr intptr_t kTxOn = 2, kTxRxWhenSent = 1, kTxRxNow = 0;

uint32_t mmttyMessage()
{
    static const uint32_t id = RegisterWindowMessageZr(QStringLiteral("MMTTY"));
    return id;
}

// One MMTTY engine exists at a time (the one digital-mode window's).
TMMTTYEngine* gMMTTYEngine = nullptr;
}  // namespace

// Runs while MMTTY transmits: hands the TX window's text to MMTTY a run at
// a time, each character as its low 8 bits, and runs the command words
// between the runs. The host is reached on the main thread only.
class TSendMMTTYThread : public TZrThread {
public:
    TSendMMTTYThread(TDigitalEngineHost& host, uint32_t target) : FHost(host), FTarget(target) {}

protected:
    void Execute() override
    {
        while (!Terminated()) {
            bool transmits = false;
            if (!Synchronize([&] { transmits = FHost.RadioTransmits(); }) || !transmits) {
                QThread::msleep(10);
                continue;
            }
            QString run;
            if (!Synchronize([&] { run = FHost.GetNextTxText(); }))
                continue;
            for (QChar c : run)
                PostMessageToHandle(FTarget, mmttyMessage(), kToMMTTYChar, c.unicode() & 0xFF);
            QThread::msleep(10);
            Synchronize([&] { FHost.ProcessTxCommands(); });
        }
    }

private:
    TDigitalEngineHost& FHost;
    const uint32_t FTarget;
};

TMMTTYEngine::TMMTTYEngine(TDigitalEngineHost& host) : FHost(host), FAppWindow(std::make_unique<TZrMessageWindow>())
{
    gMMTTYEngine = this;
}

TMMTTYEngine::~TMMTTYEngine()
{
    Stop();
    if (gMMTTYEngine == this)
        gMMTTYEngine = nullptr;
}

uint32_t TMMTTYEngine::ApplicationHandle() { return FAppWindow->Handle(); }

bool TMMTTYEngine::Post(intptr_t wParam, intptr_t lParam)
{
    if (FMMTTYHandle == MMTTYHandleUnknown || FMMTTYHandle == 0)
        return false;
    return PostMessageToHandle(FMMTTYHandle, mmttyMessage(), wParam, lParam);
}

void TMMTTYEngine::FreeSendThread()
{
    // Taken out first: the wait below runs other events, which may come
    // back here.
    std::unique_ptr<TSendMMTTYThread> thread = std::move(FSendThread);
    if (!thread)
        return;
    thread->Terminate();
    // The thread may be waiting for the main thread: keep hand-offs flowing.
    WaitForHandle(thread.get(), INFINITE_WAIT);
    thread->wait();
}

bool TMMTTYEngine::Start(QString& why)
{
    Stop();
    FMMTTYHandle = MMTTYHandleUnknown;
    FStarted = true;
    FStartWaits = true;
    ApplicationHandle();  // listening before anyone can announce
    FHost.SetStatusText(1, QStringLiteral("RTTY"));
    MSG(QStringLiteral("MMTTY is a Windows program and cannot run on this system. Use fldigi for RTTY."),
        QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    why = QStringLiteral("MMTTY cannot run on this system");
    return false;
}

void TMMTTYEngine::Stop()
{
    const bool started = FStarted;
    FStarted = false;  // from here on MMTTY's messages are not taken
    FStartWaits = false;
    FreeSendThread();
    if (started)
        Post(kToMMTTYClose, 0);
    // The ports released for MMTTY go back to the radio.
    if (FPortsClosed) {
        FPortsClosed = false;
        FHost.OpenCwPtt();
    }
}

void TMMTTYEngine::TX()
{
    if (!FStarted || FMMTTYHandle == MMTTYHandleUnknown)
        return;
    FHost.SetTxOn(true);
    FHost.WaitTxDelay();
    // An MMTTY that has gone would never report receive: the radio is not left keyed.
    if (!Post(kToMMTTYTx, kTxOn))
        FHost.SetTxOn(false);
}

void TMMTTYEngine::RX()
{
    if (FStarted)
        Post(kToMMTTYTx, kTxRxWhenSent);
}

void TMMTTYEngine::RX_Now()
{
    if (FStarted && !Post(kToMMTTYTx, kTxRxNow) && FHost.RadioTransmits())
        FHost.SetTxOn(false);
}

bool TMMTTYEngine::MessageFromMMTTY(TZrMessageEvent& message)
{
    if (message.Msg != mmttyMessage() || !FStarted)
        return false;
    message.Result = 0;
    const intptr_t lParam = message.LParam;
    if (message.WParam == kMMTTYAnnounce) {
        const auto handle = static_cast<uint32_t>(lParam);
        if (!FStartWaits || handle == 0 || handle == MMTTYHandleUnknown)
            return true;
        FStartWaits = false;
        FMMTTYHandle = handle;
        // MMTTY keys the radio itself while it runs.
        FHost.CloseCwPtt();
        FPortsClosed = true;
        Post(kToMMTTYAnswer, static_cast<intptr_t>(ApplicationHandle()));
        return true;
    }
    if (FMMTTYHandle == MMTTYHandleUnknown)
        return true;
    switch (message.WParam) {
    case kMMTTYAskAgain:
        Post(kToMMTTYAnswer, static_cast<intptr_t>(ApplicationHandle()));
        break;
    case kMMTTYReady:
        break;
    case kMMTTYChar:
        FHost.ReceivedStr().Add(QString(QChar(static_cast<char16_t>(lParam & 0xFFFF))));
        break;
    case kMMTTYTxState: {
        // A later state that came while the old thread ended wins.
        const int state = ++FTxStateCount;
        FreeSendThread();
        if (state != FTxStateCount || !FStarted)
            break;
        if (lParam != 0) {
            FHost.SetStatusText(6, QStringLiteral("TX"));
            FSendThread = std::make_unique<TSendMMTTYThread>(FHost, FMMTTYHandle);
            FSendThread->start();
        } else {
            FHost.SetStatusText(6, QStringLiteral("RX"));
            if (FHost.RadioTransmits()) {
                FHost.SetTxOn(false);
                FHost.DoAfterRX();
            }
        }
        break;
    }
    case kMMTTYSpeed: {
        QString speed = QString::number(double(lParam) / 100.0, 'f', 2);
        speed.replace(QLatin1Char('.'), ProgramDecimalSeparator());
        FHost.SetStatusText(2, speed);
        break;
    }
    case kMMTTYPanel5:
        FHost.SetStatusText(5, QString::number(static_cast<int32_t>(lParam)));
        break;
    case kMMTTYPanel3:
        FHost.SetStatusText(3, QString::number(static_cast<int32_t>(lParam)));
        break;
    case kMMTTYFlags: {
        const auto flag = [&](int bit, const char* name) {
            return (lParam & bit ? QStringLiteral("*") : QString()) + QLatin1String(name);
        };
        FHost.SetStatusText(7, flag(4, "AFC"));
        FHost.SetStatusText(8, flag(8, "NET"));
        FHost.SetStatusText(9, flag(16, "ATC"));
        break;
    }
    default:
        break;
    }
    return true;
}

bool MessageFromMMTTY(TZrMessageEvent& message)
{
    return gMMTTYEngine && gMMTTYEngine->MessageFromMMTTY(message);
}
