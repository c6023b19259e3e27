#pragma once
// Topics: the TCI protocol (command texts, pacing, announcement parsing,
//         mode names) and the TCI back end `TTCI` on the WebSocket client.
#include "RadioDriver.h"
#include "ReconnectBackOff.h"
#include "TciSpot.h"
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QTimer;
class TWebSocketClient;
class TZrIniFile;

// The radio state a TCI server announces.
struct TTCIData {
    uint64_t Vfo1 = 0, Vfo2 = 0;  // VFO A and B of our receiver, Hz
    uint64_t DDS = 0;             // panorama centre, Hz
    int32_t IFOffset0 = 0, IFOffset1 = 0;
    QString Mode;  // announced modulation, upper case
    uint32_t ModeInt = pmNone;
    uint32_t Tx = pmNone, Split = pmNone, Vfo = pmNone, Rit = pmNone, Xit = pmNone;
    int32_t RitOffset = 0, XitOffset = 0;
    int MajorVersion = 1, MinorVersion = 0;
    int32_t IFLimit_Low = 0, IFLimit_Up = 0, CWMacrosDelay = 0, CWMacrosSpeed = 0;
};

// The longest announcement taken and the most arguments it may have: TCI
// announcements are a few dozen characters; a longer one is skipped (and
// counted) before it is split.
constexpr qsizetype MaxTciMessageLength = 4096;
constexpr qsizetype MaxTciArguments = 64;
// The CW speeds in words per minute an announcement may give: the CW
// window's speed box ends at 800 letters (160 words) per minute.
constexpr int32_t MaxTciCWSpeed = 160;

// What one announcement asks of the back end beyond the stored values.
struct TTciEffects {
    bool Oversized = false;   // beyond MaxTciMessageLength or MaxTciArguments: skipped
    bool Taken = false;       // the message was for us and readable
    bool Notify = false;      // post the change message
    bool FreqChange = false;  // a frequency-type announcement (pacing)
    bool Ready = false;       // "READY"
    bool CWSpeed = false;     // CW speed announced (in TTCIData)
    bool SpotClicked = false;
    QString SpotCall;
    uint64_t SpotHz = 0;
};

// One command as sent: "NAME:rx,args;" with arguments, else the command
// with ";" appended unless it has one. The arguments of "CW_MACROS" are
// lower-cased.
QString TciCommandText(const QString& command, const QString& radioNumber, const QString& args);
// Parses one text message into `data`. A message for another receiver, an
// unknown one, one with the wrong argument count, a number field that
// cannot be read or is out of its range, or an oversized one changes
// nothing (Taken false).
TTciEffects ParseTciMessage(const QString& message, const QString& radioNumber, TTCIData& data);
// "CW", "USB", "LSB", "DIGU", "DIGL", "AM", "NFM"; anything else "???".
QString TciIntToMode(uint32_t bit);
// The reverse for exactly those upper-case names; pmNone otherwise.
uint32_t TciModeToInt(const QString& name);
// True above protocol `major`.`minor`.
inline bool TciProtocolAbove(const TTCIData& d, int major, int minor)
{
    return d.MajorVersion > major || (d.MajorVersion == major && d.MinorVersion > minor);
}

// The 250 ms rule between a frequency-type command or announcement and the
// next command. Ticks are milliseconds of a monotonic clock (injectable).
class TTciPacer {
public:
    using TTick = std::function<int64_t()>;
    explicit TTciPacer(TTick tick = {});
    // The delay in ms for a command about to be handed over; marks the
    // frequency change after it when its name is IF, DDS, VFO or MODULATION.
    uint32_t DelayFor(const QString& commandName);
    void MarkFreqChange() { FLastFreqChange = Now(); }
    int64_t Now() const;

private:
    TTick FTick;
    std::atomic<int64_t> FLastFreqChange{0};  // 0: none
};

// What the TCI back end needs on the main thread; each member may stay
// empty. Called only in program state 2.
struct TTCIHooks {
    // Ticks "TCIRadio1Menu" or "TCIRadio2Menu".
    std::function<void(int trxNumber)> ConnectedMenuTick;
    // The CW window's speed box gets `lettersPerMinute` without its change
    // handler (only for the active radio without its own CW port open).
    std::function<void(int trxNumber, int lettersPerMinute)> SetCWSpeedBox;
    // A spot clicked on the panorama: into QSO entry as a spot.
    std::function<void(int trxNumber, const QString& call, uint64_t hz)> SpotClicked;
    // Whether the main window is inserting a spot (the frequency then may
    // centre the panorama).
    std::function<bool()> InsertingSpot;
};
TTCIHooks& TCIHooks();

// CAT type 3. The WebSocket client's thread parses the announcements into
// `TTCIData` (under a lock) and publishes the radio's snapshot; commands are
// queued from the main thread through the client's send queue. A refused
// or lost connection is tried again after 500 ms; one that ended before
// the server announced anything readable waits longer each time (the
// back-off, up to 10 s), until an announcement is taken again.
class TTCI : public TRadioDriver {
public:
    // `mainIni` keeps "MainSetup"/"SavedDDS" (may be null).
    TTCI(TZrIniFile& catSetupFile, int trxNumber, QObject* target, TZrIniFile* mainIni,
         TTciPacer::TTick tick = {});
    ~TTCI() override;

    // The back end is started: the radio opens and reconnects by itself.
    bool Active() const override { return true; }
    // The WebSocket connection is up.
    bool Connected() const { return FConnected.load(); }
    // Announcements skipped for their size since the start.
    uint64_t SkippedMessages() const { return FSkipped.load(); }
    TTCIData Data() const;
    QString TCIRadioNumber() const { return FTCIRadioNumber; }

    // Nothing is sent while not connected; false then.
    bool AddCommandToTCI(const QString& command, const QString& args);
    void CWMacros(const QString& macros) { AddCommandToTCI(QStringLiteral("cw_macros"), macros); }
    void CWSpeed(int lettersPerMinute);
    void CWStop() { AddCommandToTCI(QStringLiteral("CW_MACROS_STOP"), QString()); }
    // Refuses (false, reported through OnRefusedSpot, else through the
    // failure event: "TCI spot refused (command characters): " + the spot,
    // refused) a text holding ";" or a control character.
    bool SendSpot(const QString& spot);
    void Align(uint64_t hz);

    bool ShowSpots = true;
    bool SetCenterPanorama = false;
    TTciSpotColours SpotColours;
    bool AutoStart = false, AutoStop = false;
    // Called with the refused spot text (empty: the failure event).
    std::function<void(const QString& spot)> OnRefusedSpot;
    // Every text handed to the client with its delay (tests, the CAT log).
    std::function<void(const QString& text, uint32_t delay)> OnHandOver;

    // --- Driver commands --------------------------------------------------
    uint32_t ReadableFreqs() const override { return pmFreq | pmFreqA | pmFreqB; }
    uint32_t WriteableFreqs() const override { return pmFreq | pmFreqA | pmFreqB; }
    bool CanReadTx() const override { return true; }
    void SetFrequency(uint32_t param, uint64_t hz) override;
    void SetMode(uint32_t modeBit) override;
    void SetTx(bool on) override;
    void SetSplit(bool on) override;
    void SetRit(bool on) override;
    void SetXit(bool on) override;
    bool SetSplitFreq(int64_t offset) override;
    void SendCustomCommand(const QByteArray& command) override;
    bool SetTuneCarrier(bool on) override;
    // The lock's new value goes out as "DDS" (frequency window).
    void SetDDS(uint64_t hz) { AddCommandToTCI(QStringLiteral("DDS"), QString::number(hz)); }

private:
    void Connect();
    void Received(const QString& text);
    void PublishData();

    TZrIniFile& FCATSetupFile;
    TZrIniFile* FMainIni;
    QString FAddress, FPort, FTCIRadioNumber;
    TTciPacer FPacer;
    std::unique_ptr<TWebSocketClient> FClient;
    std::unique_ptr<QTimer> FReconnectTimer;
    std::atomic<bool> FConnected{false};
    std::atomic<bool> FDestroying{false};
    std::atomic<uint64_t> FSkipped{0};
    // Of the current connection, for the wait before the next one.
    std::atomic<bool> FMadeConnection{false}, FAnsweredWell{false};
    TReconnectBackOff FBackOff;  // the client threads', one after another
    mutable std::mutex FDataLock;
    TTCIData FData;
};
