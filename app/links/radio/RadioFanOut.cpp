/*
 * Turns a radio's change mask into calls on the window slots, and brings a spot's call into the
 * entry field, with a retune when asked. GlobalCatProc is the entry: for the active radio it first
 * lets the worked call follow the frequency and sends RadioInfo, then runs the transmit, mode and
 * band fan-outs, then the general slots. InsertSpot is reached from outside or from the call
 * following. Its retune can lead back into GlobalCatProc, so flags in RadioFanOutState stop the
 * inner pass from clearing the call or inserting a second spot.
 */
#include "RadioFanOut.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/UDPServer.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "controls/WaitForm.h"
#include "qso/call/ActiveCall.h"
#include "radio/FreqText.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "spots/norwick/SpotDatagram.h"

namespace {

// Hertz; stands in when there is no radio pair or no spot store has filled TuneValue.
constexpr uint64_t kDefaultTuneValue = 300;
constexpr int kLogFieldInfo = 13, kLogFieldVia = 14, kLogFieldIOTA = 20;

bool isActive(const TTrxData* radio)
{
    // Compares addresses, so it is false for both radios while no pair exists.
    return Trx() && radio == &Trx()->Active();
}

// 1 or 2 of a fan-out's radio number; 0 is the active radio.
bool concernsActive(int numberRadio)
{
    // Without a radio pair the answer is false even for 0, so the callers can skip their own Trx()
    // test.
    return Trx() && (numberRadio == 0 || numberRadio == Trx()->ActiveNumber());
}

void call(const std::function<void()>& slot)
{
    // Invoking an empty std::function throws std::bad_function_call, and an empty slot is the
    // normal state of a closed window.
    if (slot)
        slot();
}

void waitMs(uint32_t ms)
{
    if (RadioFanOutHooks().Wait)
        RadioFanOutHooks().Wait(ms);
    else
        WaitMilliseconds(ms);
}

std::optional<TCallFollowOptions> options(const std::function<std::optional<TCallFollowOptions>()>& slot)
{
    // An empty slot and a slot that returns nullopt give the same answer: the window does not
    // exist.
    return slot ? slot() : std::nullopt;
}

bool contestExists()
{
    return options(RadioWindowSlots().ContestOptions).has_value();
}

bool hookOn(const std::function<bool()>& h)
{
    return h && h();
}

// Step 2 of GlobalCatProc: the worked call and the spot under the radio.
void followCall(TTrxData& radio)
{
    TActiveCall* active = ActiveCall();
    if (!active)
        return;
    TRadioWindowSlots& windows = RadioWindowSlots();
    TRadioFanOutState& state = RadioFanOutState();
    const std::optional<TCallFollowOptions> contestWindow = options(windows.ContestOptions);
    const std::optional<TCallFollowOptions> entryWindow = options(windows.QSOEntryOptions);
    const bool contestOn = contestWindow.has_value(), entryOn = entryWindow.has_value();
    const TCallFollowOptions contest = contestWindow.value_or(TCallFollowOptions{});
    const TCallFollowOptions entry = entryWindow.value_or(TCallFollowOptions{});
    const uint64_t rx = radio.TrxFreqRx();

    uint64_t tolerance = ActiveTuneValue();
    if (!active->GetQSOEntryCall().isEmpty()) {
        const uint64_t away = FreqDistance(active->QSOEntryCallFreq(), rx);
        // With a tolerance of 300 Hz, a distance of 301 still counts as near and 302 is far.
        const bool far = away > tolerance + 1;
        // Stored before the clearing below, which would wipe the call and its frequency. The spot
        // gets the frequency the call was entered on, not the one the radio has moved to. A call
        // that came from a spot is not stored again.
        if (((contestOn && contest.AutoInsertCallToSpot) || (entryOn && entry.AutoInsertCallToSpot)) && far &&
            !active->QSOEntryCallFromSpot() && FanOutSpotStore().InsertToSpot)
            FanOutSpotStore().InsertToSpot(active->GetQSOEntryCall(), radio.TrxModeName(), 5, QString(),
                                           QStringLiteral("Local spot"), active->QSOEntryCallFreq());
        // While InsertSpot retunes, the field is left alone, because InsertSpot writes the new
        // call itself once the tuning is done.
        if (!state.BeforeInsertSpotChangeFreq &&
            ((contestOn && contest.AutoClearCallField) || (entryOn && entry.AutoClearCallField)) && far)
            active->SetQSOEntryCallData(QString(), 0, false, true);
    }
    // The call is read again here, so a field cleared just above can take the spot on the new
    // frequency in the same pass. An existing contest window is enough by itself; the QSO entry
    // window needs its menu item on.
    if (!state.BeforeInsertSpotChangeFreq && active->GetQSOEntryCall().isEmpty() &&
        ((entryOn && entry.AutoInsertSpot) || contestOn) && FanOutSpotStore().FindSpotsFromFreq) {
        tolerance = ActiveTuneValue();
        const TSpot spot = FanOutSpotStore().FindSpotsFromFreq(rx, tolerance);
        const QString spotCall = spot.GetDXCall();
        // The distance test is strict: at 300 Hz tolerance a spot 299 Hz away is taken and one 300
        // Hz away is not. The last argument is false, so following a spot does not pull the radio
        // onto its exact frequency.
        if (!spotCall.isEmpty() && active->GetQSOEntryCall().isEmpty() && FreqDistance(rx, spot.Freq) < tolerance)
            InsertSpot(spotCall, spot.GetInfo(), spot.Freq, spot.GetMode(), false);
    }
}

// Step 2.4: "RadioInfo" to the configured receiver. A failure is shown
// once, without waiting, until a send works again; the notification goes on.
void sendRadioInfo(TTrxData& radio)
{
    const TBroadcastDataSetup& setup = BroadcastDataSetup();
    TActiveCall* active = ActiveCall();
    if (!setup.Radio_Send_N1MM || !active || !active->Form())
        return;
    TRadioInfo info;
    info.StationName = RadioFanOutHooks().StationName ? RadioFanOutHooks().StationName() : GetLocalHostName();
    // Trx() is used without a test because GlobalCatProc, the caller, has already returned when
    // there is no pair.
    info.RadioNr = Trx()->ActiveNumber();
    info.FreqHz = radio.TrxFreqRx();
    info.TxFreqHz = radio.TrxFreqTx();
    info.Mode = radio.TrxModeName();
    info.OpCall = MyData().GetCallsign();
    info.Antenna = MyData().GetAntenna();
    info.Rotors = RadioFanOutHooks().ActiveRotorName ? RadioFanOutHooks().ActiveRotorName() : QString();
    TRadioFanOutState& state = RadioFanOutState();
    try {
        SendUDPString(setup.RadioAddress_Send_N1MM, uint16_t(setup.RadioPort_Send_N1MM), RadioInfoDatagram(info));
        state.RadioInfoFailed = false;
    } catch (const std::exception& e) {
        // The flag is set by the first failure and reset only by a send that works, so a run of
        // failures gives one message and a later run gives a new one.
        if (state.RadioInfoFailed)
            return;
        state.RadioInfoFailed = true;
        const QString text = QStringLiteral("RadioInfo to %1:%2: %3")
                                 .arg(setup.RadioAddress_Send_N1MM)
                                 .arg(setup.RadioPort_Send_N1MM)
                                 .arg(ExceptionMessage(e));
        if (RadioFanOutHooks().ReportSendError)
            RadioFanOutHooks().ReportSendError(text);
        else
            MSG(text, QStringLiteral("UDP Error!"), MB_ICONERROR, false);
    }
}

void setFrequency(TTrxData& radio, uint64_t freqHz)
{
    // Released before the comparison, so the lock goes even if the radio is already on the wanted
    // frequency.
    LockedFreq().SetLocked(false);
    if (radio.TrxFreqRx() == freqHz)
        return;
    TRadioFanOutState& state = RadioFanOutState();
    state.BeforeInsertSpotChangeFreq = true;
    // The destructor drops the flag on every way out, an exception included. It runs after the 10
    // ms wait, so changes reported during that wait still count as part of the retune.
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{state.BeforeInsertSpotChangeFreq};
    radio.SetTrxFreqRx(freqHz);
    waitMs(10);
}

void setMode(TTrxData& radio, const QString& mode, uint64_t freqHz)
{
    // With this setting a spot leaves the radio's mode untouched, even when the spot names one.
    if (radio.ModeFrom() == TModeFrom::mfBandMap)
        return;
    // A mode named by the spot wins; the band plan is asked only when the name is empty.
    if (!mode.isEmpty()) {
        radio.SetModeName(mode, freqHz);
        return;
    }
    QString planMode;
    uint32_t rigMode = pmNone;
    // The open contest's modes narrow the band plan's choice (empty: none open).
    const QStringList contestModes = RadioHooks().ContestModes ? RadioHooks().ContestModes() : QStringList();
    // The plan takes megahertz: 14025000 Hz goes in as 14.025. If it gives no mode, pmNone stays
    // and the radio keeps its present mode.
    GetModeDataFromFreq(planMode, rigMode, contestModes.isEmpty() ? nullptr : &contestModes, freqHz / 1000000.0);
    if (rigMode != pmNone)
        radio.SetTrxMode(rigMode);
}

void tuneToSpot(TTrxData& radio, uint64_t freqHz, const QString& mode)
{
    // The radio's own setting picks the order of mode and frequency; the two pause variants put
    // 250 ms between the steps. scFreq does not touch the mode.
    switch (radio.OnSpotClick) {
    case TOnSpotClick::scFreq:
        setFrequency(radio, freqHz);
        break;
    case TOnSpotClick::scModeFreq:
        setMode(radio, mode, freqHz);
        setFrequency(radio, freqHz);
        break;
    case TOnSpotClick::scFreqMode:
        setFrequency(radio, freqHz);
        setMode(radio, mode, freqHz);
        break;
    case TOnSpotClick::scModePauseFreq:
        setMode(radio, mode, freqHz);
        waitMs(250);
        setFrequency(radio, freqHz);
        break;
    case TOnSpotClick::scFreqPauseMode:
        setFrequency(radio, freqHz);
        waitMs(250);
        setMode(radio, mode, freqHz);
        break;
    }
    // Done after the tuning, whichever order was chosen.
    if (hookOn(RadioFanOutHooks().ClearSplitOnSpot)) {
        radio.SetSplitOn(false);
        radio.SetRitOn(false);
        radio.SetXitOn(false);
    }
}

} // namespace

// The accessors here each hold one function-local static, built on first use, so slots can be
// filled at any point of the start-up without depending on the order of global constructors.
TRadioWindowSlots& RadioWindowSlots()
{
    static TRadioWindowSlots windows;
    return windows;
}

TFanOutSpotStore& FanOutSpotStore()
{
    static TFanOutSpotStore store;
    return store;
}

TRadioFanOutHooks& RadioFanOutHooks()
{
    static TRadioFanOutHooks hooks;
    return hooks;
}

TRadioFanOutState& RadioFanOutState()
{
    static TRadioFanOutState state;
    return state;
}

TFocusTargets& FocusTargets()
{
    static TFocusTargets targets;
    return targets;
}

uint64_t ActiveTuneValue()
{
    if (!Trx() || !FanOutSpotStore().TuneValue)
        return kDefaultTuneValue;
    return FanOutSpotStore().TuneValue(Trx()->Active().TrxDXCCMode());
}

QByteArray RadioInfoDatagram(const TRadioInfo& info)
{
    const QString crlf = QStringLiteral("\r\n");
    auto element = [&crlf](const char* tag, const QString& value) {
        const QString name = QLatin1String(tag);
        // The two-argument arg() fills both places in one pass, so a "%1" inside a value is sent
        // as it stands. Values are escaped here; the tags are fixed literals that need none.
        return QStringLiteral("     <%1>%2</%1>").arg(name, SpotXmlText(value)) + crlf;
    };
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + crlf + QStringLiteral("<RadioInfo>") +
                   crlf;
    text += element("StationName", info.StationName);
    text += element("RadioNr", QString::number(info.RadioNr));
    // Both frequencies go out in tens of hertz: 14025000 Hz becomes 1402500.
    text += element("Freq", QString::number(HzToTensRoundEven(info.FreqHz)));
    text += element("TXFreq", QString::number(HzToTensRoundEven(info.TxFreqHz)));
    text += element("Mode", info.Mode);
    text += element("OpCall", info.OpCall);
    text += element("Antenna", info.Antenna);
    text += element("Rotors", info.Rotors);
    text += QStringLiteral("</RadioInfo>");
    return text.toUtf8();
}

void GlobalCatProc(TTrxData* sender, uint32_t changedData)
{
    if (!IsProgramWorking() || !sender || !Trx())
        return;
    TRadioWindowSlots& windows = RadioWindowSlots();
    const bool active = isActive(sender);
    const bool contest = contestExists();
    // The call is not followed while transmitting, nor on a change that also carries the transmit
    // bit, so a frequency reported together with a transmit switch does not clear the worked call.
    if (active && !sender->TxOn() && !(changedData & cdTx) && (changedData & cdFreqRx)) {
        followCall(*sender);
        sendRadioInfo(*sender);
        if (!RadioFanOutState().BeforeInsertSpotChangeFreq && RadioFanOutState().IsGrabFocusOnChangeFreq)
            call(RadioFanOutHooks().RestartGrabFocusTimer);
    }
    // The narrower fan-outs run for either radio's changes and sort out by number what concerns
    // the active one. They come before the general slots below.
    if (changedData & cdTx)
        GlobalTxOnChangeProc(sender->NumberRadio());
    if (changedData & cdModeName)
        GlobalModeChangeProc(sender->NumberRadio());
    if (changedData & (cdBandTx | cdBandRx))
        GlobalBandChangeProc(sender->NumberRadio());
    if (active) {
        // Set before the general slots are called, so windows that read the profile there find the
        // one for the present transmit frequency.
        MyData().BandProfileIndex = GetProfileIndexForFreq(sender->TrxFreqTx() / 1000000.0);
        SaveLastFreqForBand(sender->TrxModeName(), sender->TrxFreqTx());
        call(windows.FreqForm);
        call(windows.ClusterForm);
        call(windows.BandReview);
        call(windows.MySpots);
        call(windows.Beacons);
        call(windows.Spectrum);
        if (contest)
            call(windows.ContestCatProc);
        else
            call(windows.QSOEntryCatProc);
    }
    if ((changedData & cdFreqRx) && active) {
        call(windows.DigitalRxFreqChange);
        if (windows.SendSpotFreqKhz)
            windows.SendSpotFreqKhz(sender->TrxFreqRx() / 1000.0);
    }
    // Outside the active test on purpose of the slots' layout: each band map belongs to one radio
    // and follows it even when the other radio is active. Index 0 is radio 1, index 1 radio 2.
    if (changedData & (cdFreqRx | cdFreqTx | cdSplit)) {
        const size_t i = sender->NumberRadio() == 2 ? 1 : 0;
        call(windows.BandMapCatProc[i]);
        call(windows.HorizontalBandMapCatProc[i]);
    }
}

void GlobalTxOnChangeProc(int numberRadio)
{
    if (!IsProgramWorking() || !concernsActive(numberRadio))
        return;
    call(RadioWindowSlots().CWTxOnChange);
}

void GlobalModeChangeProc(int numberRadio)
{
    if (!IsProgramWorking() || !concernsActive(numberRadio))
        return;
    TRadioWindowSlots& windows = RadioWindowSlots();
    call(windows.FreqFormMode);
    call(windows.WorkedConfirmedBandMode);
    call(windows.DigitalMode);
    if (contestExists())
        call(windows.ContestMode);
    else
        call(windows.QSOEntryMode);
    call(windows.JTActiveCallsMode);
}

void GlobalBandChangeProc(int numberRadio)
{
    if (!IsProgramWorking())
        return;
    TRadioWindowSlots& windows = RadioWindowSlots();
    // Only this block depends on the active radio. With radio 1 active, a call with 2 skips it,
    // then reaches the second pair of band maps and HamCAP; a call with 0 reaches both pairs.
    if (concernsActive(numberRadio)) {
        if (contestExists())
            call(windows.ContestBand);
        else
            call(windows.QSOEntryBand);
        call(windows.WorkedConfirmedBandMode);
        call(windows.ClusterBand);
        call(windows.JTActiveCallsBand);
    }
    if (numberRadio == 0 || numberRadio == 1) {
        call(windows.BandMapBand[0]);
        call(windows.HorizontalBandMapBand[0]);
    }
    if (numberRadio == 0 || numberRadio == 2) {
        call(windows.BandMapBand[1]);
        call(windows.HorizontalBandMapBand[1]);
    }
    call(windows.HamCAPChangeBand);
}

void InsertSpot(const QString& call, const QString& info, uint64_t freqHz, const QString& mode, bool goToFreq)
{
    TRadioFanOutState& state = RadioFanOutState();
    // A spot that arrives during transmit or while another is being inserted is dropped, not
    // queued. The waits in the tuning keep messages flowing, so a second click can get here before
    // the first is finished.
    if (!IsProgramWorking() || !Trx() || Trx()->Active().TxOn() || state.SpotInsertBusy)
        return;
    state.SpotInsertBusy = true;
    // Locals are destroyed in reverse order, so the windows take input again before the busy flag
    // falls; both happen on an exception too.
    struct TDone {
        bool& Busy;
        ~TDone() { Busy = false; }
    } done{state.SpotInsertBusy};
    // The other windows take no input meanwhile (the busy windows' state).
    struct TModal {
        TModalLikeState State;
        TModal() { State.Enter(nullptr); }
        ~TModal() { State.Leave(nullptr); }
    } modal;
    TTrxData& radio = Trx()->Active();
    // A radio already on the spot's frequency skips the whole tuning step, so its mode and split
    // stay as they are.
    if (goToFreq && radio.TrxFreqRx() == freqHz)
        goToFreq = false;
    if (goToFreq)
        tuneToSpot(radio, freqHz, mode);
    // Follows the tuning, so the call and its frequency are stored when the radio has already been
    // sent there.
    if (ActiveCall())
        ActiveCall()->SetQSOEntryCallData(call, freqHz, true, true);
    TRadioWindowSlots& windows = RadioWindowSlots();
    if (!contestExists() && options(windows.QSOEntryOptions) && windows.QSOEntrySetLogField) {
        QString iota;
        // IOTA is written only when the text holds one, while Via is written each time and so
        // replaces what an earlier spot left.
        if (FindIOTAInText(info, iota))
            windows.QSOEntrySetLogField(kLogFieldIOTA, iota);
        windows.QSOEntrySetLogField(kLogFieldVia, GetQSLViaCall(info));
        if (hookOn(RadioFanOutHooks().InsertInfoFromSpot))
            windows.QSOEntrySetLogField(kLogFieldInfo, info);
    }
}

void SetFocusToQSOEntryForm()
{
    TFocusTargets& t = FocusTargets();
    // A true result means the contest window took the caret; otherwise the QSO entry window is
    // tried.
    if (t.ContestCallEditFocus && t.ContestCallEditFocus())
        return;
    if (t.QSOEntryCallEditFocus)
        t.QSOEntryCallEditFocus();
}

void ActiveRadioChanging(bool before)
{
    const TRadioWindowSlots& windows = RadioWindowSlots();
    // The braced list copies the three slots first, so a window that empties or refills its slot
    // during the round does not disturb the calls still to come.
    for (const auto& slot : {windows.DigitalActiveChanging, windows.SpectrumActiveChanging, windows.CWActiveChanging})
        if (slot)
            slot(before);
}
