#pragma once
// Topics: the back-end driver interface, its snapshot with the queued
//         change event, and the no-radio driver.
#include "radio/drivers/BackEnd.h"
#include "RigParam.h"
#include <QByteArray>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <mutex>

class QObject;

// One back end of a radio. The driver's thread (if it has one) writes the
// snapshot under the driver's lock through Publish; the main thread copies
// it with Snapshot after the change message arrives. The message is posted
// to the radio's window only when none is pending, and the pending mark is
// cleared before the copy: a burst of changes is one event, and a change
// made after the copy posts again, so no final value is lost.
//
// Commands are called on the main thread; a driver queues them for its
// thread. The command texts are each back end's own.
// Seam. Empty: the built-in drivers.
class TRadioDriver : public TBackEnd {
public:
    TRadioDriver(QObject* target, uint32_t message, int trxNumber, TBackEndFailureEvent onFailure = {});
    virtual ~TRadioDriver();
    TRadioDriver(const TRadioDriver&) = delete;
    TRadioDriver& operator=(const TRadioDriver&) = delete;

    // Whether the back end started (the radio is opened only then).
    virtual bool Active() const = 0;
    // The message the driver posts (WM_USER+501 ... WM_USER+505).
    uint32_t Message() const { return FMessage; }
    int TrxNumber() const { return FTrxNumber; }

    // Clears the pending mark, then copies the snapshot.
    TRadioSnapshot Snapshot();
    // Changes the snapshot under the lock; posts the message when the
    // values changed and no message is pending.
    template <class F>
    void Publish(F&& change)
    {
        bool changed;
        {
            std::lock_guard<std::mutex> lock(FLock);
            const TRadioSnapshot before = FSnapshot;
            change(FSnapshot);
            changed = !(before == FSnapshot);
        }
        if (changed)
            NotifyChanged();
    }
    // Posts the message unless one is pending.
    void NotifyChanged();
    // Which frequency parameters the back end reads and writes.
    virtual uint32_t ReadableFreqs() const { return pmFreq; }
    virtual uint32_t WriteableFreqs() const { return pmFreq; }
    // False when the back end cannot read the transmit state.
    virtual bool CanReadTx() const { return true; }

    // --- Commands ---------------------------------------------------------
    // `param` is pmFreq, pmFreqA or pmFreqB.
    virtual void SetFrequency(uint32_t param, uint64_t hz) = 0;
    virtual void SetMode(uint32_t modeBit) = 0;
    virtual void SetTx(bool on) = 0;
    virtual void SetVfo(uint32_t) {}
    virtual void SetSplit(bool) {}
    virtual void SetRit(bool) {}
    virtual void SetXit(bool) {}
    // False when the back end sends nothing for an offset split.
    virtual bool SetSplitFreq(int64_t) { return false; }
    // One piece of a custom command; back ends without them send nothing.
    virtual void SendCustomCommand(const QByteArray&) {}
    // True when the back end keys its own tune carrier (TCI above 1.7); tune
    // type 0 then sends nothing else.
    virtual bool SetTuneCarrier(bool) { return false; }
    // True when the driver itself pulls the radio back to the frequency lock.
    virtual bool HandleFreqLock() { return false; }

protected:
    // The start of a rig-server back end (rigctld, flrig): 14 MHz on VFO A,
    // mode and transmit state unknown, no RIT, XIT or split.
    void ResetToServerDefaults();
    std::mutex FLock;
    TRadioSnapshot FSnapshot;

private:
    QObject* FTarget;  // the radio's window; outlives the driver
    uint32_t FMessage;
    int FTrxNumber;
    std::atomic<bool> FPending{false};
};

// CATType 0: the simulated radio. A command stores its value in the
// snapshot (NoRadioData); the radio re-reads it at once.
class TNoRadioDriver : public TRadioDriver {
public:
    TNoRadioDriver(QObject* target, int trxNumber, uint64_t savedFreq);
    bool Active() const override { return true; }
    bool CanReadTx() const override { return false; }
    void SetFrequency(uint32_t param, uint64_t hz) override;
    void SetMode(uint32_t modeBit) override;
    void SetTx(bool on) override;
    void SetVfo(uint32_t vfo) override;
    void SetSplit(bool on) override;
    void SetRit(bool on) override;
    void SetXit(bool on) override;
};
