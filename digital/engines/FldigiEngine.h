#pragma once
// Engine 2 of the digital-mode window: fldigi, started in its waterfall-only
// mode, is the modem; the window stays the terminal. Everything goes through
// fldigi's XML-RPC calls. Two threads talk to fldigi: the polling thread
// (received and sent text into ReceivedStr, modem, carrier, transmit state)
// and, while transmitting, the sending thread (the window's text runs).
// Both reach the window only through ReceivedStr and main-thread calls.
#include "digital/links/FldigiExtProg.h"
#include "digital/window/DigitalEngine.h"
#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <memory>

class TGetFldigiThread;
class TSendFldigiThread;

// Status panel of the window that tells where fldigi's window is.
constexpr int FldigiPlacementPanel = 11;

class TFldigiEngine : public TDigitalEngine {
public:
    explicit TFldigiEngine(TDigitalEngineHost& host);
    ~TFldigiEngine() override;

    TEngineType Type() const override { return etFldigi; }
    // Starts fldigi ([Fldigi] ExePath of the main settings file, "--wo") when
    // none runs, else adopts the running one; waits up to 10 s until it
    // answers, takes the rig, places its window and starts polling.
    bool Start(QString& why) override;
    // Ends both threads, keeps the window's rectangle and releases the rig;
    // only an fldigi this engine started is asked to end.
    void Stop() override;

    void TX() override;
    void RX() override;
    void RX_Now() override;
    void TX_Tone(int timeMs) override;
    int Carrier() override;
    void ModeSubMode(QString& mode, QString& subMode) const override;
    void SidebandChanged(bool lsb) override;

    // fldigi's XML-RPC port; another than 7362 is passed at its start.
    int Port = FldigiDefaultPort;
    // Whether fldigi runs (any thread); by default a process named fldigi.
    std::function<bool()> FldigiRunning;

    // The fldigi this engine started; 0 when it adopted a running one.
    int64_t StartedPid() const { return FStartedPid; }
    bool Polling() const;
    bool Sending() const;

private:
    friend class TGetFldigiThread;
    // The poller saw a new modem: stored and handed to the radios.
    void ModemChanged(const QString& mode, const QString& subMode);
    // The poller saw a new transmit status.
    void TrxStatusChanged(const QString& status);
    void StartSending();

    TDigitalEngineHost& FHost;
    std::unique_ptr<TGetFldigiThread> FPolling;
    std::unique_ptr<TSendFldigiThread> FSending;
    QString FMode, FSubMode;
    int64_t FStartedPid = 0;
    bool FStarted = false;
    bool FInRX = false;    // RX waits for fldigi to finish sending
    bool FKeying = false;  // TX or TX_Tone waits the transmit delay
    // TX or TX_Tone asked fldigi to send and fldigi has not been seen
    // sending since.
    bool FSendAsked = false;
    // Since an RX_Now that came while FSendAsked: a transmission fldigi
    // starts within moments of it is the one its abort came too early for.
    QElapsedTimer FRxNowAt;
    // Cleared when the engine goes: a wait that processed events checks it
    // before it touches the engine again.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::atomic<int64_t> FFoundPID {0};
};
