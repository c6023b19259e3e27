#pragma once
// Topics: the own CAT engine (CAT type 1, "CatZr"): TRig, a driver with
// its worker thread over a serial port and a rig description file; the
// judging of a reply; the mode names of ModeStr.
#include "RadioDriver.h"
#include "RigDescription.h"
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class TZrIniFile;
class TRigThread;
class TComPort;

// Results of a reply exchange.
enum TReplyResult { rrBad = 0, rrTimeOut = 1, rrIncomplete = 2, rrDone = 3, rrChanged = 4 };

// What a status reply has set: the engine's own state.
struct TRigState {
    TRadioSnapshot Radio;  // Freq, FreqA, FreqB, Vfo, Split, Rit, Xit, Tx, Mode, offsets
    int32_t Pitch = 0;
};
// The field of `radio` that a flag bit's group sets (Xit, Tx, Mode, Rit,
// Split, Vfo); null for other bits.
uint32_t* RigFlagGroup(uint32_t bit, TRadioSnapshot& radio);
// The state after a reset: all 0, Vfo and Mode 0x1, split, RIT, XIT off, Rx.
TRigState ResetRigState();

// Judges the reply collected so far for `command`; with `decode` (status
// commands) a complete reply is decoded into `state` (values first; only
// when no value changed, the flags) and gives rrChanged when it changed
// anything. A ReplyEnd completes a reply that ends with it, whatever its
// length. A frequency value that no radio is on (IsRadioFrequencyHz) is
// not taken.
TReplyResult JudgeReply(const TRigCommand& command, const TZrByteArray& reply, bool decode, TRigState& state);
// The command bytes of a set command with the value put in (64 bits).
TZrByteArray SetCommandBytes(const TRigCommand& command, int64_t value);

// The CAT test log's pieces: a status reply that changed the state (the
// values, "*** Params changed! ***" first, 29 asterisks last) and a queued
// set command ("Set <parameter> = <value>" between lines of asterisks).
QByteArray CATTestChangeBlock(const TRadioSnapshot& radio);
QByteArray CATTestSetBlock(uint32_t param, int64_t value);

// "CW" pmCW_U, "CW R" pmCW_L, "USB", "LSB", "Digi" pmDIG_U, "Digi L", "AM",
// "FM"; anything else "???". Back: an unknown name gives 0x1.
QString RigModeStr(uint32_t modeBit);
uint32_t RigModeOfStr(const QString& name);

// The radio's settings ("RIGSetup" of CAT/Rig<N>.ini).
struct TRigSettings {
    QString Radio = "None";
    QString COMPort;
    int BaudRate = 6, ByteSize = 3, Parity = 0, StopBits = 0;
    QString DTRControl = "Disable", RTSControl = "Disable";
    int Timeout = 4000;
    int SetCommandPollInterval = 500, StatusCommandPollInterval = 500;
    bool YaesuIcomOldMode = false, NoStatusCommands = false, CheckSetAnswer = true;
    static TRigSettings Read(const TZrIniFile& catSetupFile);
};

// What the engine tells its owner, given to the constructor (so in place
// before the engine's thread runs); called on that thread or the main one.
struct TRigEvents {
    TBackEndFailureEvent OnFailure;
    // The CAT test's pieces: each command written and reply read (the time,
    // the marker, the hex dump), each status reply that changed the state
    // and each queued set command (CATTestChangeBlock, CATTestSetBlock).
    // CATTestOpen tells whether anyone takes them now; no piece is built
    // otherwise. Either empty: no pieces.
    std::function<bool()> CATTestOpen;
    std::function<void(const QByteArray& piece)> OnCATTestPiece;
};

// CAT type 1. The constructor opens the port on the engine's thread (which
// owns it from then on) and loads the rig file Rigs/<Radio>.ini of the
// program folder (`rigsFolder` in tests); either failing leaves Active
// false with the design's messages: "Error start Radio № N:" LF CR and
// "Tranceiver not selected!" (not set up), "CAT: Error open com port: " and
// the port (cannot open) then "Error open COM-port!" (cannot start), both
// only with `showErrors`; the rig file's own error (bad setup) then "Error
// initial rig data file!" (cannot start). The init commands and their
// replies run on that thread, so a silent radio never holds the main
// thread. State reaches the radio through the snapshot; each change posts
// WM_CATZR_DATA once (see TRadioDriver).
class TRig : public TRadioDriver {
public:
    TRig(const TRigSettings& settings, int trxNumber, QObject* target, bool showErrors,
         const QString& rigsFolder = QString(), TRigEvents events = {});
    ~TRig() override;

    bool Active() const override { return FActive; }
    uint32_t ReadableParams() const { return FRig ? FRig->ReadableParams() : 0; }
    uint32_t WriteableParams() const { return FRig ? FRig->WriteableParams() : 0; }
    uint32_t ReadableFreqs() const override { return ReadableParams() & (pmFreq | pmFreqA | pmFreqB); }
    uint32_t WriteableFreqs() const override { return WriteableParams() & (pmFreq | pmFreqA | pmFreqB); }
    bool CanReadTx() const override { return ReadableParams() & (pmTx | pmRx); }
    const QString& TranceiverName() const { return FSettings.Radio; }
    // The serial port the engine opened, for keying on its lines (CW and PTT
    // on the radio port): its name and descriptor, -1 while it is not open.
    // The engine keeps owning it.
    const QString& PortName() const { return FSettings.COMPort; }
    int PortHandle() const { return FPortHandle; }

    // --- Commands (main thread; each only queues) ------------------------
    void SetFrequency(uint32_t param, uint64_t hz) override;
    void SetMode(uint32_t modeBit) override { QueueBit(modeBit); }
    void SetTx(bool on) override { QueueBit(on ? pmTx : pmRx); }
    void SetVfo(uint32_t vfo) override { QueueBit(vfo); }
    void SetSplit(bool on) override { QueueBit(on ? pmSplitOn : pmSplitOff); }
    void SetRit(bool on) override { QueueBit(on ? pmRitOn : pmRitOff); }
    void SetXit(bool on) override { QueueBit(on ? pmXitOn : pmXitOff); }
    void SendCustomCommand(const QByteArray& command) override { CustomCommandToCOMPort(command, 0, QByteArray()); }

    void SetFreq(int64_t hz);
    void SetFreqA(int64_t hz);
    void SetFreqB(int64_t hz);
    void SetPitch(int64_t value) { QueueIfInUse(pmPitch, value); }
    void SetRitOffset(int64_t value) { QueueIfInUse(pmRitOffset, value); }
    void SetRit0(bool value);
    void SetModeStr(const QString& name) { QueueBit(RigModeOfStr(name)); }
    // "$" + hex (dots and blanks ignored) or the text's 8-bit characters;
    // empty does nothing. Hex that is not hex is refused ("Error Send
    // Command: " + command + " to COM port!").
    void CustomCommandToCOMPort(const QByteArray& command, int replyLength, const QByteArray& replyEnd);
    bool IsSendQueueEmpty() const { return FQueue.GetCount() == 0; }

private:
    friend class TRigThread;
    void QueueBit(uint32_t bit);
    bool QueueIfInUse(uint32_t bit, int64_t value);
    void Queue(const TRigCommand& command, int64_t value);
    // A CAT test piece, built only when someone takes it.
    template <class F>
    void TestPiece(F&& build) const
    {
        if (FEvents.OnCATTestPiece && FEvents.CATTestOpen && FEvents.CATTestOpen())
            FEvents.OnCATTestPiece(build());
    }

    TRigEvents FEvents;
    TRigSettings FSettings;
    bool FShowErrors;
    bool FActive = false;
    std::unique_ptr<TRigCommands> FRig;
    TSafeSetCommandArray FQueue;
    std::mutex FWakeLock;
    std::condition_variable FWake;  // a set command queued, or the end
    std::unique_ptr<TRigThread> FThread;
    std::atomic<int> FPortHandle{-1};
};
