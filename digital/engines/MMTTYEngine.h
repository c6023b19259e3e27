#pragma once
// Engine 1: MMTTY, an outside RTTY program driven by the registered window
// message "MMTTY" (wParam the command, lParam its value). MMTTY is a
// Windows program: starting the engine says so, and the engine then waits
// for an MMTTY to announce itself over the message layer (one started by
// hand, or a stand-in), which from then on is driven as the real one.
#include "digital/window/DigitalEngine.h"
#include <cstdint>
#include <memory>

class TZrMessageEvent;
class TZrMessageWindow;
class TSendMMTTYThread;

// MMTTY's window handle while it has not announced itself. It was the
// platform's broadcast handle; here it is never posted to.
constexpr uint32_t MMTTYHandleUnknown = 0xFFFF;

class TMMTTYEngine : public TDigitalEngine {
public:
    explicit TMMTTYEngine(TDigitalEngineHost& host);
    ~TMMTTYEngine() override;

    TEngineType Type() const override { return etMMTTY; }
    // Shows that MMTTY cannot run here and returns false; the engine waits
    // for an announcement until Stop.
    bool Start(QString& why) override;
    void Stop() override;
    // Without an announced MMTTY these do nothing (no PTT over silence);
    // when MMTTY has gone, TX and RX_Now leave the radio unkeyed.
    void TX() override;
    void RX() override;
    void RX_Now() override;
    void TX_Tone(int timeMs) override { (void)timeMs; }
    int Carrier() override { return 0; }

    // A window message: true when it was the "MMTTY" message and this
    // engine runs. An announcement ($8000) counts only while a start waits;
    // before one, every other message is ignored.
    bool MessageFromMMTTY(TZrMessageEvent& message);

    // The handle MMTTY is told to answer (the application window's part).
    uint32_t ApplicationHandle();
    uint32_t MMTTYHandle() const { return FMMTTYHandle; }
    bool SendThreadRuns() const { return FSendThread != nullptr; }

private:
    bool Post(intptr_t wParam, intptr_t lParam);
    void FreeSendThread();

    TDigitalEngineHost& FHost;
    std::unique_ptr<TZrMessageWindow> FAppWindow;
    std::unique_ptr<TSendMMTTYThread> FSendThread;
    uint32_t FMMTTYHandle = MMTTYHandleUnknown;
    bool FStarted = false;
    bool FStartWaits = false;
    bool FPortsClosed = false;
    int FTxStateCount = 0;  // $8004 messages taken
};

// The running MMTTY engine's handler, for the application's message hook;
// false when no MMTTY engine exists or the message is not "MMTTY".
bool MessageFromMMTTY(TZrMessageEvent& message);
