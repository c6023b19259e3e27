/*
 * Passes a radio's state from its driver to the target window and provides a driver that works
 * without a device. FLock guards the snapshot, and FPending keeps notifications from piling up
 * until Snapshot is called. TNoRadioDriver stores what it is told directly in the snapshot and
 * posts nothing.
 */
#include "RadioDriver.h"
#include "Utils/core/Utils_Messages.h"

TRadioDriver::TRadioDriver(QObject* target, uint32_t message, int trxNumber, TBackEndFailureEvent onFailure)
    : TBackEnd(std::move(onFailure)), FTarget(target), FMessage(message), FTrxNumber(trxNumber)
{
}

TRadioDriver::~TRadioDriver() = default;

TRadioSnapshot TRadioDriver::Snapshot()
{
    // Cleared before the copy: a change arriving after it posts a new message. Clearing afterwards
    // could lose a change made in between.
    FPending.store(false);
    std::lock_guard<std::mutex> lock(FLock);
    return FSnapshot;
}

void TRadioDriver::NotifyChanged()
{
    // Three changes before the next Snapshot post one message, and the reader gets the latest
    // state. Update the snapshot before calling this.
    if (FPending.exchange(true))
        return;
    // The pointer is read on the driver's thread; the window lives as long
    // as the radio, which frees its driver (and its thread) first.
    if (!PostMessageZr(FTarget, FMessage, FTrxNumber, 0))
        FPending.store(false);
}

void TRadioDriver::ResetToServerDefaults()
{
    // Replaces the whole snapshot in one locked step, but sends no notification.
    std::lock_guard<std::mutex> lock(FLock);
    FSnapshot = TRadioSnapshot();
    FSnapshot.Freq = FSnapshot.FreqA = FSnapshot.FreqB = 14000000;
    FSnapshot.TxOn = pmNone;
    FSnapshot.RitOn = FSnapshot.XitOn = 0;
    FSnapshot.Vfo = pmVfoA;
}

TNoRadioDriver::TNoRadioDriver(QObject* target, int trxNumber, uint64_t savedFreq)
    : TRadioDriver(target, 0, trxNumber)
{
    // No lock is needed while the object is still being constructed.
    FSnapshot.Freq = FSnapshot.FreqA = FSnapshot.FreqB = savedFreq;
    FSnapshot.ModeTrx = pmNone;
    FSnapshot.Vfo = pmNone;
}

void TNoRadioDriver::SetFrequency(uint32_t, uint64_t hz)
{
    // The param is ignored: all three frequencies stay equal.
    std::lock_guard<std::mutex> lock(FLock);
    FSnapshot.Freq = FSnapshot.FreqA = FSnapshot.FreqB = hz;
}

void TNoRadioDriver::SetMode(uint32_t modeBit)
{
    std::lock_guard<std::mutex> lock(FLock);
    FSnapshot.ModeTrx = modeBit;
}

void TNoRadioDriver::SetTx(bool on)
{
    std::lock_guard<std::mutex> lock(FLock);
    FSnapshot.TxOn = on ? pmTx : pmRx;
}

void TNoRadioDriver::SetVfo(uint32_t vfo)
{
    std::lock_guard<std::mutex> lock(FLock);
    FSnapshot.Vfo = vfo;
}

void TNoRadioDriver::SetSplit(bool on)
{
    std::lock_guard<std::mutex> lock(FLock);
    FSnapshot.SplitOn = on ? pmSplitOn : pmSplitOff;
}

void TNoRadioDriver::SetRit(bool on)
{
    std::lock_guard<std::mutex> lock(FLock);
    FSnapshot.RitOn = on ? pmRitOn : pmRitOff;
}

void TNoRadioDriver::SetXit(bool on)
{
    std::lock_guard<std::mutex> lock(FLock);
    FSnapshot.XitOn = on ? pmXitOn : pmXitOff;
}
