/*
 * Keeps one targets object and at most one receiver, and passes what the receiver gets on to the
 * log module or to the OnXxx functions. InstallBroadcastReceiver makes the targets and fills the
 * hooks; Start then replaces the receiver as the settings say, and Free ends it. The receiver is
 * given a plain pointer to the targets, so it has to be destroyed before them.
 */
#include "BroadcastTargets.h"
#include "controls/ShowMessagesForm.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "exchange/imports/ImportRecord.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <cmath>

namespace {
// A static inside the function is made at the first call, so the start-up order of other files
// does not matter.
std::unique_ptr<TLogBroadcastTargets>& targetsObject()
{
    static std::unique_ptr<TLogBroadcastTargets> targets;
    return targets;
}

std::unique_ptr<TBroadcastDataServer>& receiverObject()
{
    static std::unique_ptr<TBroadcastDataServer> receiver;
    return receiver;
}
}  // namespace

int64_t TLogBroadcastTargets::ActiveTrxTxFreq()
{
    if (OnActiveTrxTxFreq)
        return OnActiveTrxTxFreq();
    const auto& mhz = StationHooks().ActiveTxFreqMHz;
    const double hz = mhz ? mhz() * 1000000.0 : 0.0;
    // MHz become whole Hz: 14.025 gives 14025000. NaN, infinity, zero, negative values and 1e15 Hz
    // or more give 0, which also keeps llround within int64_t.
    return std::isfinite(hz) && hz > 0 && hz < 1e15 ? static_cast<int64_t>(std::llround(hz)) : 0;
}

void TLogBroadcastTargets::SetActiveTrxTxFreq(int64_t hz)
{
    if (OnSetActiveTrxTxFreq)
        OnSetActiveTrxTxFreq(hz);
}

void TLogBroadcastTargets::SetActiveTrxMode(const QString& mode, int64_t atFreqHz)
{
    if (OnSetActiveTrxMode)
        OnSetActiveTrxMode(mode, atFreqHz);
}

bool TLogBroadcastTargets::QSOEntryExists() { return OnQSOEntryExists && OnQSOEntryExists(); }

void TLogBroadcastTargets::SetQSOEntryCall(const QString& call)
{
    // The call is tested before the callback, so OnSetQSOEntryCall gets only calls that passed.
    if (const QString fault = ReceivedCallFault(call); !fault.isEmpty()) {
        AddMessageLine(QStringLiteral("Received call not looked up: ") + fault, true);
        return;
    }
    if (OnSetQSOEntryCall)
        OnSetQSOEntryCall(call);
}

void TLogBroadcastTargets::AppendQSO(const TQSOValues& values)
{
    TLogDataModule* module = LogModule();
    if (!module)
        throw EZrException(QStringLiteral("No log is open."));
    TAppendQSOSteps steps;
    steps.Received = true;
    // A sender's bad value is told as the other received QSOs' are, not
    // by a box each datagram.
    try {
        // Only EReceivedQSORefused becomes a message line; any other exception goes on to the
        // caller, as does the one above for a missing log module.
        module->AppendQSO(values, steps);
    } catch (const EReceivedQSORefused& e) {
        AddMessageLine(e.Message(), true);
    }
}

void TLogBroadcastTargets::InsertToSpot(const QString& call, const QString& mode, uint64_t freqHz,
                                        const QString& spotterCall, const QString& info, uint8_t source)
{
    if (OnInsertToSpot)
        OnInsertToSpot(call, mode, freqHz, spotterCall, info, source);
}

int TLogBroadcastTargets::ImportADIFBuffer(const QByteArray& buffer)
{
    return OnImportADIFBuffer ? OnImportADIFBuffer(buffer) : 0;
}

void TLogBroadcastTargets::RefreshGridForm()
{
    TLogDataModule* module = LogModule();
    if (module && module->LogDataSet && module->LogDataSet->Active())
        module->RefreshGridForm(false);
}

// Call this with no receiver running: the old targets are destroyed here, and a receiver still
// alive would keep a pointer to them.
void InstallBroadcastReceiver()
{
    targetsObject() = std::make_unique<TLogBroadcastTargets>();
    // ADIF records of other programs go into the active log, each once.
    targetsObject()->OnImportADIFBuffer = [](const QByteArray& buffer) {
        // The module is looked up for each buffer, so the log current at that moment gets the
        // records. Without a module the count of stored QSOs is 0.
        TLogDataModule* module = LogModule();
        return module ? StoreReceivedADIF(*module, buffer) : 0;
    };
    TBroadcastReceiverHooks& h = BroadcastReceiverHooks();
    h.Start = [](const TBroadcastDataSetup&) {
        // The old receiver goes before the settings are read, so two never run at once, and a
        // missing settings file or Accept switched off leaves none running.
        receiverObject().reset();
        const auto& mainIni = StationHooks().MainIni;
        const TZrIniFile* ini = mainIni ? mainIni() : nullptr;
        if (!ini)
            return;
        // The same section, read with the allowed senders and the checked
        // port and interface.
        const TBroadcastReceiveSettings s = ReadBroadcastReceiveSettings(*ini);
        if (s.Accept)
            receiverObject() = std::make_unique<TBroadcastDataServer>(s.Accept, s.Port, s.ListenInterface,
                                                                      targetsObject().get(), s.AllowedHosts);
    };
    h.Free = [] { receiverObject().reset(); };
}

void UninstallBroadcastReceiver()
{
    // The receiver must go first, because it works on the targets until it is destroyed.
    receiverObject().reset();
    targetsObject().reset();
    BroadcastReceiverHooks() = TBroadcastReceiverHooks();
}

TLogBroadcastTargets* BroadcastTargets() { return targetsObject().get(); }

TBroadcastDataServer* BroadcastReceiver() { return receiverObject().get(); }
