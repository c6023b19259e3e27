#include "FldigiEngine.h"
#include "FldigiWindow.h"
#include "Utils/core/ThreadsafeString.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>

namespace {
const QString kFldigiSection = QStringLiteral("Fldigi");
const QString kTx = QStringLiteral("tx");
const QString kTune = QStringLiteral("tune");
const QString kRx = QStringLiteral("rx");
const QString kErrorCaption = QStringLiteral("Error!");

TZrIniFile* fldigiMainIni()
{
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

// Sleeps in short steps, so that a thread told to end ends soon.
void fldigiNap(const TZrThread& thread, int ms)
{
    for (int left = ms; left > 0 && !thread.Terminated(); left -= 10)
        QThread::msleep(unsigned(std::min(left, 10)));
}
}  // namespace

// A thread of the engine. Freeing it ends it first, in the class that
// runs (hand-offs it waits for keep running meanwhile).
class TFldigiEngineThread : public TZrThread {
protected:
    void EndAndWait()
    {
        Terminate();
        if (isRunning())
            WaitForHandle(this, INFINITE_WAIT);
        wait();
    }
};

// --- Threads -------------------------------------------------------------------------

// Polls fldigi: the text it received (or sent, while transmitting), its
// modem, its carrier and its transmit status.
class TGetFldigiThread : public TFldigiEngineThread {
public:
    TGetFldigiThread(TFldigiEngine& engine, TDigitalEngineHost& host, int port, std::function<bool()> running)
        : FEngine(engine), FHost(host), FPort(port), FRunning(std::move(running))
    {
    }
    ~TGetFldigiThread() override { EndAndWait(); }

    int CarrierFreq = 0;  // last carrier seen
    QString TrxStatus;    // last transmit status seen

protected:
    void Execute() override
    {
        QStringDecoder rxText(QStringDecoder::Utf8), txText(QStringDecoder::Utf8);
        QString mode, subMode;
        FEngine.ModeSubMode(mode, subMode);
        try {
            while (!Terminated()) {
                if (!FRunning()) {
                    fldigiNap(*this, 500);
                    continue;
                }
                // Sent text is shown in the receive window too. A character
                // split between two answers waits in its decoder.
                if (main_get_trx_status(FPort) == kTx)
                    Received(txText(tx_get_data(FPort)));
                else
                    Received(rxText(rx_get_data(FPort)));
                fldigiNap(*this, 10);

                QString newMode, newSubMode;
                FldigiModemToLogMode(modem_get_name(FPort), newMode, newSubMode);
                if (!Terminated() && (newMode != mode || newSubMode != subMode)) {
                    mode = newMode;
                    subMode = newSubMode;
                    Synchronize([this, newMode, newSubMode] { FEngine.ModemChanged(newMode, newSubMode); });
                }
                fldigiNap(*this, 10);

                const int carrier = int(modem_get_carrier(FPort));
                if (!Terminated() && carrier != CarrierFreq) {
                    CarrierFreq = carrier;
                    Synchronize([this, carrier] { FHost.SetRadioCarrierFreq(carrier); });
                }
                fldigiNap(*this, 10);

                // An unanswered call gives an empty status: a change too.
                const QString status = main_get_trx_status(FPort);
                if (!Terminated() && status != TrxStatus) {
                    TrxStatus = status;
                    Synchronize([this, status] { FEngine.TrxStatusChanged(status); });
                }
                fldigiNap(*this, 10);
            }
        } catch (...) {
            MSG(QStringLiteral("When working with fldigi error has occurred!\nWork stopped!"), kErrorCaption,
                MB_OK | MB_ICONERROR, false);
        }
    }

private:
    void Received(const QString& text)
    {
        if (!text.isEmpty())
            FHost.ReceivedStr().Add(text);
    }
    TFldigiEngine& FEngine;
    TDigitalEngineHost& FHost;
    int FPort;
    std::function<bool()> FRunning;
};

// While fldigi transmits: the window's next run of text goes to fldigi,
// then the command words at the sending position run.
class TSendFldigiThread : public TFldigiEngineThread {
public:
    TSendFldigiThread(TDigitalEngineHost& host, int port, std::function<bool()> running)
        : FHost(host), FPort(port), FRunning(std::move(running))
    {
    }
    ~TSendFldigiThread() override { EndAndWait(); }
protected:
    void Execute() override
    {
        // fldigi may answer "rx" for a moment after main.tx: leaving then
        // would lose the text and leave fldigi sending idle.
        for (int waited = 0; waited < 5000 && !Terminated() && FRunning() && main_get_trx_status(FPort) != kTx;
             waited += 10)
            fldigiNap(*this, 10);
        while (!Terminated() && FRunning() && main_get_trx_status(FPort) == kTx) {
            Synchronize([this] {
                const QString text = FHost.GetNextTxText();
                if (!text.isEmpty())
                    text_add_tx(FPort, text);
                FHost.ProcessTxCommands();
            });
            fldigiNap(*this, 10);
        }
    }

private:
    TDigitalEngineHost& FHost;
    int FPort;
    std::function<bool()> FRunning;
};

// --- TFldigiEngine ---------------------------------------------------------------------

TFldigiEngine::TFldigiEngine(TDigitalEngineHost& host) : FHost(host)
{
    FldigiRunning = [this] { return FldigiProcessRunning(FFoundPID); };
}

TFldigiEngine::~TFldigiEngine()
{
    *FAlive = false;
    if (FStarted)
        Stop();
    FSending.reset();
    FPolling.reset();
}

bool TFldigiEngine::Polling() const { return FPolling && FPolling->isRunning(); }
bool TFldigiEngine::Sending() const { return FSending && FSending->isRunning(); }

bool TFldigiEngine::Start(QString& why)
{
    FPolling.reset();
    FStartedPid = 0;
    TZrIniFile* ini = fldigiMainIni();
    if (!FldigiRunning()) {
        const QString exePath = ini ? ini->ReadString(kFldigiSection, QStringLiteral("ExePath"), QString()) : QString();
        // A bare name is looked up on PATH, as a shell would.
        QString program = exePath;
        if (!program.isEmpty() && !program.contains(u'/'))
            program = QStandardPaths::findExecutable(program);
        QStringList args {QStringLiteral("--wo")};
        if (Port != FldigiDefaultPort)
            args << QStringLiteral("--xmlrpc-server-port") << QString::number(Port);
        qint64 pid = 0;
        if (program.isEmpty() || !QFileInfo(program).isFile() ||
            !QProcess::startDetached(program, args, QFileInfo(program).absolutePath(), &pid)) {
            why = QStringLiteral("Can not run ") + exePath;
            MSG(why, kErrorCaption, MB_OK | MB_ICONERROR);
            return false;
        }
        FStartedPid = pid;
    }
    // Up to 10 s for the process; fldigi listens some seconds after its
    // process appears (a call made before would be lost), longer on a busy
    // machine: up to 20 s more for its first answer.
    const int port = Port;
    std::function<bool()> running = FldigiRunning;
    bool answered = false;
    if (WaitForCondition(10000, [&] { return running(); }))
        WaitForCondition(20000, [&] { return !running() || (answered = !fldigi_version(port, 250).isEmpty()); });
    if (!answered) {
        why = QStringLiteral("While waiting for the start of Fldigi expired");
        MSG(why, kErrorCaption, MB_OK | MB_ICONERROR);
        return false;
    }
    rig_take_control(Port);
    main_set_reverse(Port, false);

    const QRect rect = ini ? ini->ReadRect(kFldigiSection, QStringLiteral("WindowRect"), QRect(0, 0, 300, 100))
                           : QRect(0, 0, 300, 100);
    switch (PlaceFldigiWindow(rect)) {
    case TFldigiWindowResult::Done:
        FHost.SetStatusText(FldigiPlacementPanel, QString());
        break;
    case TFldigiWindowResult::NotFound:
        FHost.SetStatusText(FldigiPlacementPanel, QStringLiteral("fldigi's window was not found"));
        break;
    case TFldigiWindowResult::NoDisplay:
        FHost.SetStatusText(FldigiPlacementPanel, QStringLiteral("fldigi's window cannot be placed without X11"));
        break;
    }

    FldigiModemToLogMode(modem_get_name(Port), FMode, FSubMode);
    FHost.SetTrxDigitalMode();
    FPolling = std::make_unique<TGetFldigiThread>(*this, FHost, Port, FldigiRunning);
    FPolling->start();
    FStarted = true;
    return true;
}

void TFldigiEngine::Stop()
{
    FSending.reset();
    FPolling.reset();
    if (!FStarted)
        return;
    FStarted = false;
    if (!FldigiRunning())
        return;
    QRect rect;
    if (ReadFldigiWindowRect(rect) == TFldigiWindowResult::Done)
        if (TZrIniFile* ini = fldigiMainIni())
            ini->WriteRect(kFldigiSection, QStringLiteral("WindowRect"), rect);
    rig_release_control(Port);
    // An fldigi that ran before the engine keeps running.
    if (FStartedPid != 0)
        fldigi_terminate(Port);
}

void TFldigiEngine::StartSending()
{
    // TX from a command word runs inside the sending thread's call: that
    // thread goes on while fldigi transmits.
    if (FSending && !FSending->isFinished())
        return;
    FSending = std::make_unique<TSendFldigiThread>(FHost, Port, FldigiRunning);
    FSending->start();
}

void TFldigiEngine::TX()
{
    FRxNowAt.invalidate();
    const std::shared_ptr<bool> alive = FAlive;
    FHost.SetTxOn(true);
    FKeying = true;
    FHost.WaitTxDelay();
    if (!*alive)
        return;
    main_tx(Port);
    FSendAsked = true;
    FKeying = false;
    StartSending();
}

void TFldigiEngine::RX()
{
    const std::shared_ptr<bool> alive = FAlive;
    const int port = Port;
    text_add_tx(port, QStringLiteral("^R"));
    FInRX = true;
    while (*alive && main_get_trx_status(port) == kTx)
        WaitMilliseconds(50);
    if (!*alive)
        return;
    FInRX = false;
    FHost.SetTxOn(false);
    FHost.DoAfterRX();
}

void TFldigiEngine::RX_Now()
{
    text_clear_tx(Port);
    main_abort(Port);
    // An abort in the first moments of a transmission is lost (fldigi 4.1
    // then sends idle on and on); receive ends it, unless fldigi, slow to
    // start the transmission, only starts it after this (TrxStatusChanged).
    main_rx(Port);
    FHost.SetTxOn(false);
    if (FSendAsked)
        FRxNowAt.start();
    else
        FRxNowAt.invalidate();
    FSendAsked = false;
}

void TFldigiEngine::TX_Tone(int timeMs)
{
    (void)timeMs;  // the tone lasts until RX_Now
    FRxNowAt.invalidate();
    const std::shared_ptr<bool> alive = FAlive;
    FHost.SetTxOn(true);
    FKeying = true;
    FHost.WaitTxDelay();
    if (!*alive)
        return;
    main_tune(Port);
    FSendAsked = true;
    FKeying = false;
}

int TFldigiEngine::Carrier() { return int(modem_get_carrier(Port)); }

void TFldigiEngine::ModeSubMode(QString& mode, QString& subMode) const
{
    mode = FMode;
    subMode = FSubMode;
}

void TFldigiEngine::SidebandChanged(bool lsb)
{
    const QString sideband = lsb ? QStringLiteral("LSB") : QStringLiteral("USB");
    rig_set_mode(Port, sideband);
    main_set_wf_sideband(Port, sideband);
}

void TFldigiEngine::ModemChanged(const QString& mode, const QString& subMode)
{
    FMode = mode;
    FSubMode = subMode;
    FHost.SetTrxDigitalMode();
}

void TFldigiEngine::TrxStatusChanged(const QString& status)
{
    const bool transmits = FHost.RadioTransmits();
    const bool sends = status == kTx || status == kTune;
    // fldigi starting to send within moments of RX_Now is the transmission
    // that RX_Now ended before it began: ended again, not followed.
    constexpr qint64 kLateStartMs = 2000;
    if (sends && FRxNowAt.isValid() && FRxNowAt.elapsed() < kLateStartMs) {
        main_abort(Port);
        main_rx(Port);
        return;
    }
    if (sends) {
        if (!transmits)
            TX();
        FSendAsked = false;  // fldigi sends: nothing asked is still to begin
    } else if (status == kRx && transmits && !FInRX && !FKeying) {
        // RX ends the transmission itself; during the transmit delay the
        // radio is keyed ahead of fldigi.
        RX_Now();
    }
}
