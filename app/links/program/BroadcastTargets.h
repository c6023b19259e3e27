#pragma once
// Kavro3's broadcast receiver: BroadcastReceiverHooks() make and free one
// TBroadcastDataServer over TLogBroadcastTargets, which stores contacts in
// the active log. What belongs to windows and modules not built
// yet (the active radio, the QSO entry window, the spot store, the ADIF
// import) are OnXxx members that their owners fill.
#include "Utils/station/BroadcastDataServer.h"
#include <functional>

class TLogBroadcastTargets : public TBroadcastDataTargets {
public:

    // The active radio. Empty: StationHooks().ActiveTxFreqMHz (else 0 Hz);
    // frequency and mode are not set.
    std::function<int64_t()> OnActiveTrxTxFreq;
    std::function<void(int64_t hz)> OnSetActiveTrxTxFreq;
    std::function<void(const QString& mode, int64_t atFreqHz)> OnSetActiveTrxMode;
    // The QSO entry window. Empty: it does not exist, so no call is looked
    // up (contacts are stored all the same).
    std::function<bool()> OnQSOEntryExists;
    std::function<void(const QString& call)> OnSetQSOEntryCall;
    // The spot store's InsertToSpot. Empty: the spot is dropped.
    std::function<void(const QString& call, const QString& mode, uint64_t freqHz, const QString& spotterCall,
                       const QString& info, uint8_t source)>
        OnInsertToSpot;
    // The ADIF import of one record; the QSOs stored. Empty: the record is
    // not stored.
    std::function<int(const QByteArray& buffer)> OnImportADIFBuffer;

    int64_t ActiveTrxTxFreq() override;
    void SetActiveTrxTxFreq(int64_t hz) override;
    void SetActiveTrxMode(const QString& mode, int64_t atFreqHz) override;
    bool QSOEntryExists() override;
    void SetQSOEntryCall(const QString& call) override;
    // LogModule()'s AppendQSO of received values; without a log module the
    // contact fails ("No log is open."). A contact the received-value rules
    // refuse stores nothing and is told in the messages window ("Received
    // QSO not stored: ..."); so is a looked-up call they refuse ("Received
    // call not looked up: ...").
    void AppendQSO(const TQSOValues& values) override;
    void InsertToSpot(const QString& call, const QString& mode, uint64_t freqHz, const QString& spotterCall,
                      const QString& info, uint8_t source) override;
    int ImportADIFBuffer(const QByteArray& buffer) override;
    // The log module's RefreshGridForm(false) while a log is open.
    void RefreshGridForm() override;
};

// Fills BroadcastReceiverHooks(): Start makes the receiver from the
// BroadcastData section of StationHooks().MainIni (the allowed senders
// too), Free ends it. The targets are made once and kept.
void InstallBroadcastReceiver();
// Ends the receiver and empties BroadcastReceiverHooks().
void UninstallBroadcastReceiver();
// The targets the receiver drives; null before InstallBroadcastReceiver.
TLogBroadcastTargets* BroadcastTargets();
// The running receiver; null when none runs.
TBroadcastDataServer* BroadcastReceiver();
