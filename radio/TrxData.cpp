/*
 * Turns back-end reports into radio state and user commands into back-end calls, for two radios of
 * which one is active. A report reaches FHandle as a message; the handler pulls the driver's
 * snapshot, and LogDataChange compares it with the stored fields and notifies OnTrxDataChange with
 * a bit mask of what changed. Commands go the other way through FDriver, with SetFreq undoing the
 * shifts that DisplayedFreq applies. OpenRadio has to run before OpenCwPtt, which reads the
 * settings files that OpenRadio opens. Both radios share the tune state, and the view and main ini
 * files are borrowed through StationHooks().
 */
#include "TrxData.h"
#include "radio/drivers/Flrig.h"
#include "radio/drivers/Hamlib.h"
#include "RadioBackEnds.h"
#include "radio/drivers/RadioDriver.h"
#include "RadioFailure.h"
#include "RadioHooks.h"
#include "RadioLogCat.h"
#include "radio/window/CATTestWindow.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QFileInfo>

namespace {
// The mode a tune restores; shared by both radios.
uint32_t GTuneRestoreMode = pmNone;
// Whether any tune was started since the program started: only then does
// opening the ports send the tune-stop actions.
bool GTuneStarted = false;

// The band lookup takes MHz, so 14025000 Hz is passed as 14.025.
QString BandOfHz(uint64_t hz)
{
    return GetADIFBandFromFreq(double(hz) / 1e6);
}

// Null when the hook is not installed, so callers test the result and fall back to their defaults.
TZrIniFile* MainIniFile()
{
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}
}  // namespace

TTrxData::TTrxData(int numberRadio) : FNumberRadio(numberRadio), FHandle(std::make_unique<TZrMessageWindow>())
{
    // Starting gates both messages: one still queued while the radio is closed or being opened is
    // dropped instead of acting on a half-built state.
    FHandle->OnMessage = [this](uint32_t msg, intptr_t wParam, intptr_t) -> intptr_t {
        if (msg == WM_SET_TRX_MODE) {
            if (Starting)
                SetTrxMode(uint32_t(wParam));
            return 0;
        }
        // Comparing with the current driver's own message drops a late report from a former back
        // end of another kind.
        if (msg >= WM_CATZR_DATA && msg <= WM_FLRIG_DATA && FDriver && FDriver->Message() == msg && Starting)
            ReGetDataFromCAT();
        return 0;
    };
}

// The driver was given the window and the settings file when it was made, so CloseRadio frees it
// before they go. The CW and PTT ports are not closed here; that is the work of CloseCwPtt.
TTrxData::~TTrxData()
{
    CloseRadio();
    FCATSetupFile.reset();
    FOwnTrxViewSetupFile.reset();
    FHandle.reset();
}

QString TTrxData::CATSection() const
{
    // Radio 1 uses "CATSetup" without a number and radio 2 uses "CATSetup2". Stored settings are
    // found by these names, so changing them loses the settings.
    return FNumberRadio == 1 ? QStringLiteral("CATSetup") : QStringLiteral("CATSetup") + QString::number(FNumberRadio);
}

TZrIniFile* TTrxData::ViewIni() const
{
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

QString TTrxData::TrxModeName() const
{
    // Reverse CW, kept internally as "CW R", is given to callers as plain "CW"; CWReverse() still
    // tells the two apart.
    return CWReverse() ? QStringLiteral("CW") : FModeName;
}

QString TTrxData::TrxDXCCMode() const
{
    // An active digital window overrides the group that the mode name would give.
    return IsDigWinActive() ? QStringLiteral("DIGITAL") : GetModeGroup(FModeName);
}

bool TTrxData::IsDigWinActive() const
{
    return RadioHooks().IsDigWinActive && RadioHooks().IsDigWinActive();
}

bool TTrxData::DigitalCarrier() const
{
    // Chooses between the two shift formulas in DisplayedFreq and SetFreq. Both must ask this same
    // question, or a frequency that was set would read back shifted.
    return IsDigWinActive() ||
           (RadioHooks().GetExtProgMode && RadioHooks().GetExtProgMode() == QLatin1String("DIGITAL"));
}

THamlib* TTrxData::Hamlib() const
{
    // The cast gives null both for another kind of back end and when there is no driver at all, so
    // callers need one test.
    return dynamic_cast<THamlib*>(FDriver.get());
}

TFlrig* TTrxData::Flrig() const
{
    return dynamic_cast<TFlrig*>(FDriver.get());
}

// --- Read path ------------------------------------------------------------

void TTrxData::ReGetDataFromCAT()
{
    // Passes the driver's latest snapshot through the normal comparison, so nothing is notified
    // when nothing changed.
    if (FDriver)
        LogDataChange(FDriver->Snapshot(), false);
}

// FBandTx must be up to date before this runs, because the choice depends on it. Without the hook
// the rotor becomes null.
void TTrxData::ChooseRotor() { FRotor = RadioHooks().RotorFor ? RadioHooks().RotorFor(FNumberRadio, FBandTx) : nullptr; }

void TTrxData::RefreshWindows()
{
    // Sends the stored state with all change bits set and asks the radio for nothing.
    if (ProgramState() == psWorking && OnTrxDataChange)
        OnTrxDataChange(this, cdAll);
}

void TTrxData::LogDataChange(const TRadioSnapshot& s, bool doItAnyway)
{
    LogDataChange(s.Freq, s.FreqA, s.FreqB, s.ModeTrx, s.TxOn, s.RitOn, s.XitOn, s.SplitOn, s.Vfo, s.RitOffset,
                  s.XitOffset, doItAnyway);
}

// Converts the radio's frequency to the one shown. With a 700 Hz carrier shift, a raw 7030000
// gives 7029300 on a lower-sideband mode and 7030700 on others. LSB() reads FModeTrx, so the mode
// of a report must be stored before this is called.
uint64_t TTrxData::DisplayedFreq(uint64_t raw) const
{
    const int64_t f = int64_t(raw);
    // A raw value smaller than either shift gives 0 at once, before the transverter offset is
    // added, so a radio reporting 0 under a shift is not shown at the transverter frequency.
    if (f < int64_t(FCarrierFreq) || f < int64_t(FDigitalFreqOffset))
        return 0;
    int64_t shown;
    if (DigitalCarrier())
        shown = LSB() ? f - FCarrierFreq + FDigitalFreqOffset : f + FCarrierFreq - FDigitalFreqOffset;
    else
        shown = LSB() ? f - FCarrierFreq : f + FCarrierFreq;
    // TransverterFreq is in kHz and may be negative: 28000000 Hz with 116000 kHz shows as
    // 144000000.
    shown += int64_t(TransverterFreq) * 1000;
    return shown < 0 ? 0 : uint64_t(shown);
}

void TTrxData::LogDataChange(uint64_t inFreq, uint64_t inFreqA, uint64_t inFreqB, uint32_t inModeTrx,
                             uint32_t inTxOn, uint32_t inRitOn, uint32_t inXitOn, uint32_t inSplitOn, uint32_t inVfo,
                             int32_t inRitOffset, int32_t inXitOffset, bool doItAnyway)
{
    // OpenBackEnd has to set CATType before the first read, because a radio still marked as not
    // opened ignores its reports.
    if (CATType == catNotOpened || ProgramState() == psClosing)
        return;
    uint32_t mask = 0;
    // Stores a value and sets its change bit only when it differs, so the mask ends up naming just
    // the fields that moved.
    auto take = [&mask](auto& field, auto value, uint32_t bit) {
        if (field != value) {
            field = value;
            mask |= bit;
        }
    };
    take(FVfo, inVfo, cdVfo);
    take(FRitOn, inRitOn, cdRit);
    take(FXitOn, inXitOn, cdXit);
    take(FSplitOn, inSplitOn, cdSplit);
    take(FRitOffset, inRitOffset, cdRitOffset);
    take(FXitOffset, inXitOffset, cdXitOffset);
    // Only a reported Tx or Rx changes the stored state and notifies: a back
    // end that reports neither would otherwise notify on every poll.
    if ((inTxOn == pmTx || inTxOn == pmRx) && inTxOn != FTxOn) {
        FTxOn = inTxOn;
        mask |= cdTx;
    }
    // The reported mode decides the sideband of the carrier shift below: the
    // frequency shown for a report is that of its own mode, even when the
    // back end reports nothing more until the next change.
    FModeTrx = inModeTrx;

    // Frequencies.
    uint64_t rawRx = 0, rawTx = 0;
    // A fixed UsedFREQ overrides split and VFO: both receive and transmit then follow that one
    // frequency.
    if (UsedFREQ == pmFreqA) {
        rawRx = rawTx = inFreqA;
    } else if (UsedFREQ == pmFreqB) {
        rawRx = rawTx = inFreqB;
    } else if (FSplitOn == pmSplitOff) {
        // Without split, the frequency of the reported VFO is preferred, then the general one,
        // then A. If no readable flag is set, the first nonzero of general, A and B is taken.
        if (FFreqA_Readable && (FVfo == pmVfoA || FVfo == pmVfoAA))
            rawRx = inFreqA;
        else if (FFreqB_Readable && (FVfo == pmVfoB || FVfo == pmVfoBB))
            rawRx = inFreqB;
        else if (FFreq_Readable)
            rawRx = inFreq;
        else if (FFreqA_Readable)
            rawRx = inFreqA;
        else
            rawRx = inFreq ? inFreq : inFreqA ? inFreqA : inFreqB;
        rawTx = rawRx;
    } else {
        // In split, pmVfoAB means receive on A and transmit on B, pmVfoBA the reverse, and an
        // unknown VFO counts as AB. With A at 14025000, B at 14030000, both readable, and RIT on
        // at +200, receive is 14025200 and transmit 14030000.
        if (FFreqA_Readable && (FVfo == pmVfoA || FVfo == pmVfoAB || FVfo == pmNone))
            rawRx = inFreqA;
        else if (FFreqB_Readable && (FVfo == pmVfoB || FVfo == pmVfoBA))
            rawRx = inFreqB;
        else if (FFreq_Readable)
            rawRx = inFreq;
        else if (FFreqA_Readable)
            rawRx = inFreqA;
        // RIT and XIT are added in the split case only; without split the raw frequency is used as
        // reported.
        if (FRitOn == pmRitOn)
            rawRx = uint64_t(int64_t(rawRx) + FRitOffset);
        if (FFreqA_Readable && (FVfo == pmVfoA || FVfo == pmVfoBA))
            rawTx = inFreqA;
        else if (FFreqB_Readable && (FVfo == pmVfoB || FVfo == pmVfoAB || FVfo == pmNone))
            rawTx = inFreqB;
        else if (FFreq_Readable)
            rawTx = inFreq;
        else if (FFreqA_Readable)
            rawTx = inFreqA;
        if (FXitOn == pmXitOn)
            rawTx = uint64_t(int64_t(rawTx) + FXitOffset);
    }
    const uint64_t rx = DisplayedFreq(rawRx), tx = DisplayedFreq(rawTx);
    if (rx != FFreqRx) {
        FFreqRx = rx;
        mask |= cdFreqRx;
        // The band is looked up only after its frequency has changed, and gets its own bit, so a
        // move inside a band does not look like a band change.
        take(FBandRx, BandOfHz(rx), cdBandRx);
    }
    if (tx != FFreqTx) {
        FFreqTx = tx;
        mask |= cdFreqTx;
        take(FBandTx, BandOfHz(tx), cdBandTx);
    }
    // While the lock is on, a moved receive frequency is sent back, unless the driver handles the
    // lock itself. The inequality test ends the cycle: the report of the restored frequency
    // matches and sends no further command.
    if ((mask & cdFreqRx) && LockedFreq().Locked && !(FDriver && FDriver->HandleFreqLock())) {
        if (FFreqRx != LockedFreq().RigFreq)
            SetTrxFreqRx(LockedFreq().RigFreq);
    }

    // Mode.
    QString text;
    // text is the mode name to show and wanted the mode to ask the radio for; either may stay
    // empty. The first matching source wins: tune, digital window, linked program, then the
    // ModeFrom setting.
    uint32_t wanted = pmNone;
    TLinkedProgramMode linked;
    if (FTune) {
        text = QStringLiteral("TUNE");
    } else if (IsDigWinActive()) {
        text = ModeNameDigitalWindow;
        wanted = ModeTrxDigitalWindow;
    } else if (FWorkWithExtProg && RadioHooks().LinkedProgramMode && RadioHooks().LinkedProgramMode(linked)) {
        if (linked.SuppliesMode)
            text = linked.ModeName;
        // The value 0x90000000 makes name and mode come from the receive frequency. The values 0,
        // 1 and 0x80000000 ask for no mode change, and others are taken as the mode to set.
        if (linked.RigMode == 0x90000000u)
            GetModeDataFromFreq(text, wanted, nullptr, double(FFreqRx) / 1e6);
        else if (linked.RigMode > 1 && linked.RigMode != 0x80000000u)
            wanted = linked.RigMode;
    } else if (FModeFrom == TModeFrom::mfBandMap) {
        const QStringList contestModes = RadioHooks().ContestModes ? RadioHooks().ContestModes() : QStringList();
        GetModeDataFromFreq(text, wanted, contestModes.isEmpty() ? nullptr : &contestModes, double(FFreqRx) / 1e6);
    } else if (FModeFrom == TModeFrom::mfRadio) {
        text = MainModeNameOfBit(inModeTrx);
    } else {
        text = FModeName;
    }
    if (!text.isEmpty() && text != FModeName) {
        FModeName = text;
        mask |= cdModeName;
    }
    // The switch comes after this notification has finished.
    if (wanted != pmNone && wanted != inModeTrx)
        PostMessageZr(FHandle.get(), WM_SET_TRX_MODE, intptr_t(wanted), 0);

    LogCatRadioChanged(*this);  // the emulation port answers from this state
    if (mask == 0 && !doItAnyway)
        return;
    // The rotor is chosen before the notification, so handlers reading Rotor() get the one for the
    // new transmit band.
    if (doItAnyway || (mask & cdBandTx))
        ChooseRotor();
    if (ProgramState() == psWorking && OnTrxDataChange)
        OnTrxDataChange(this, mask);
    if (TTestCATForm* test = TestCATForm())  // the raw values, before the offsets
        test->GlobalCATProc(FNumberRadio, inFreq, inFreqA, inFreqB, inModeTrx, inTxOn, inRitOn, inXitOn, inSplitOn,
                            inVfo, inRitOffset, inXitOffset);
}

// --- Commands -------------------------------------------------------------

void TTrxData::AfterSimulatedCommand()
{
    // Without a real radio the command has already changed the simulated state, so it is read back
    // at once. Other back ends report later through their message.
    if (CATType == catNoRadio)
        ReGetDataFromCAT();
}

// Turns a shown frequency back into the radio's and picks where to write it. With a 700 Hz shift
// on a lower-sideband mode, 7030000 is sent as 7030700, which DisplayedFreq shows as 7030000
// again. A change to either formula needs the matching change in the other.
void TTrxData::SetFreq(uint64_t hz, bool transmit)
{
    if (!FDriver)
        return;
    const int64_t step1 = int64_t(hz) - int64_t(TransverterFreq) * 1000;
    int64_t value;
    if (!DigitalCarrier())
        value = LSB() ? step1 + FCarrierFreq : step1 - FCarrierFreq;
    else
        value = LSB() ? step1 + (int64_t(FCarrierFreq) - FDigitalFreqOffset)
                      : step1 + (int64_t(FDigitalFreqOffset) - FCarrierFreq);
    if (value < 0) {
        MSG(QStringLiteral("Freq = %1\r\nTransverterFreq = %2\r\nFCarrierFreq = %3\r\nFDigitalFreqOffset = %4\r\n"
                           "Frequency out of range")
                .arg(hz)
                .arg(TransverterFreq)
                .arg(FCarrierFreq)
                .arg(FDigitalFreqOffset),
            QStringLiteral("Error ConvertSetFreq!"), MB_OK | MB_ICONERROR);
        // After the box the command still goes out, with only the transverter offset removed and
        // never below 0. Setting 500 Hz with a 700 Hz shift on an upper sideband gives -200, so
        // 500 is sent.
        value = step1 < 0 ? 0 : step1;
    }
    uint32_t param;
    if (UsedFREQ == pmFreqA)
        param = pmFreqA;
    else if (UsedFREQ == pmFreqB)
        param = pmFreqB;
    else if (!transmit || FSplitOn != pmSplitOn) {
        // Without split a transmit frequency is written to the same place as a receive one. An
        // unknown VFO counts as A here, and pmFreq serves when the matching VFO cannot be written.
        if (FFreqA_Writeable && (FVfo == pmVfoA || FVfo == pmVfoAA || FVfo == pmVfoAB || FVfo == pmNone))
            param = pmFreqA;
        else if (FFreqB_Writeable && (FVfo == pmVfoB || FVfo == pmVfoBB || FVfo == pmVfoBA))
            param = pmFreqB;
        else
            param = pmFreq;
    } else {
        // The transmit side of a split: pmVfoAB and an unknown VFO write to B, pmVfoBA writes to
        // A, in line with how LogDataChange reads them.
        if (FFreqA_Writeable && (FVfo == pmVfoA || FVfo == pmVfoBA))
            param = pmFreqA;
        else if (FFreqB_Writeable && (FVfo == pmVfoB || FVfo == pmVfoAB || FVfo == pmNone))
            param = pmFreqB;
        else
            param = pmFreq;
    }
    FDriver->SetFrequency(param, uint64_t(value));
    AfterSimulatedCommand();
}

void TTrxData::SetTrxMode(uint32_t modeBit)
{
    if (modeBit == pmNone || !FDriver)
        return;
    // This also runs from the window's message handler, so a driver exception ends in a box here
    // and does not reach the message loop.
    try {
        FDriver->SetMode(modeBit);
    } catch (const std::exception& e) {
        MSG(QStringLiteral("ModeTrx = %1\r\n").arg(modeBit) + ExceptionMessage(e), QStringLiteral("Error SetMode"),
            MB_OK | MB_ICONERROR);
        return;
    }
    AfterSimulatedCommand();
}

void TTrxData::SetVfo(uint32_t vfo)
{
    if (!FDriver)
        return;
    FDriver->SetVfo(vfo);
    AfterSimulatedCommand();
}

void TTrxData::SetSplitOn(bool on)
{
    if (!FDriver)
        return;
    FDriver->SetSplit(on);
    AfterSimulatedCommand();
}

void TTrxData::SetRitOn(bool on)
{
    if (!FDriver)
        return;
    FDriver->SetRit(on);
    AfterSimulatedCommand();
}

void TTrxData::SetXitOn(bool on)
{
    if (!FDriver)
        return;
    FDriver->SetXit(on);
    AfterSimulatedCommand();
}

void TTrxData::SetSplitFreq(int64_t freqSplit)
{
    if (!FDriver)
        return;
    FDriver->SetSplitFreq(freqSplit);
    // Selecting AB makes A the receive and B the transmit VFO. SetVfo also does the read-back for
    // a simulated radio.
    SetVfo(pmVfoAB);
}

void TTrxData::SetTxOn(bool on)
{
    if (PTTviaCAT()) {
        if (!FDriver)
            return;
        // A back end that cannot report transmit would leave FTxOn unchanged, so the requested
        // state is fed through the read path in a local copy of the snapshot. The simulated radio
        // is left out because it is read back after the command.
        if (CATType != catNoRadio && FNotCheckRxTX) {
            TRadioSnapshot s = FDriver->Snapshot();
            s.TxOn = on ? pmTx : pmRx;
            LogDataChange(s, false);
        }
        FDriver->SetTx(on);
        AfterSimulatedCommand();
    } else if (FPTTPortType != cwpttNone && RadioHooks().KeyPortLine) {
        RadioHooks().KeyPortLine(*this, true, on);
    }
}

// Sends the parts between delimiters as separate commands: "A|B" with "|" sends "A" and "B". A
// trailing delimiter adds nothing, but a leading or doubled one sends an empty command. An empty
// delimiter sends the whole text at once.
void TTrxData::SendCustomCommand(const QByteArray& command, const QByteArray& deliver)
{
    if (command.isEmpty() || !FDriver)
        return;
    if (deliver.isEmpty()) {
        FDriver->SendCustomCommand(command);
        return;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = command.indexOf(deliver, from);
        if (at < 0)
            break;
        FDriver->SendCustomCommand(command.mid(from, at - from));
        from = at + deliver.size();
    }
    if (from < command.size())
        FDriver->SendCustomCommand(command.mid(from));
}

void TTrxData::SetModeName(const QString& mode, uint64_t inFreq)
{
    try {
        uint32_t bit;
        // Plain names have a fixed mode; "SSB" depends on inFreq in Hz, so 7100000 gives the lower
        // and 14200000 the upper sideband. Any other name is looked up by name and frequency.
        if (mode == QLatin1String("CW"))
            bit = pmCW_U;
        else if (mode == QLatin1String("CWR"))
            bit = pmCW_L;
        else if (mode == QLatin1String("USB"))
            bit = pmSSB_U;
        else if (mode == QLatin1String("LSB"))
            bit = pmSSB_L;
        else if (mode == QLatin1String("SSB"))
            bit = inFreq >= 10000000 ? pmSSB_U : pmSSB_L;
        else if (mode == QLatin1String("RTTY"))
            bit = pmDIG_U;
        else if (mode == QLatin1String("RTTYL"))
            bit = pmDIG_L;
        else if (mode == QLatin1String("AM"))
            bit = pmAM;
        else if (mode == QLatin1String("FM"))
            bit = pmFM;
        else
            bit = GetTrxModeFromFreq(mode, double(inFreq) / 1e6);
        SetTrxMode(bit);
        // In manual mode LogDataChange keeps the existing name instead of deriving one, so the new
        // name has to be stored here. In the other modes the next report decides it.
        if (FModeFrom == TModeFrom::mfManual && mode != FModeName) {
            FModeName = mode;
            if (ProgramState() == psWorking && RadioHooks().GlobalModeChangeProc)
                RadioHooks().GlobalModeChangeProc(FNumberRadio);
        }
    } catch (const std::exception& e) {
        MSG(QStringLiteral("Mode = %1\r\ninFreq = %2\r\n").arg(mode).arg(inFreq) + ExceptionMessage(e),
            QStringLiteral("Error SetModeName!"), MB_OK | MB_ICONERROR);
    }
}

void TTrxData::SetModeFrom(TModeFrom value)
{
    if (value == FModeFrom)
        return;
    FModeFrom = value;
    if (TZrIniFile* view = ViewIni())
        view->WriteInteger(CATSection(), QStringLiteral("ModeFrom"), int(value));
}

void TTrxData::SetCarrierFreq(uint32_t value)
{
    if (value == FCarrierFreq)
        return;
    FCarrierFreq = value;
    // The raw frequency has not moved, but the shown one has, so the last snapshot is converted
    // again with the new shift.
    if (ProgramState() == psWorking)
        ReGetDataFromCAT();
}

// Compares mode names, not bits, so a radio answering with another bit of the same main mode
// counts as done. FModeTrx changes through reports, and a wait that times out is ignored: the tune
// goes on in whatever mode the radio has.
void TTrxData::SetModeAndWait(uint32_t modeBit)
{
    SetTrxMode(modeBit);
    const QString want = MainModeNameOfBit(modeBit);
    WaitForCondition(3000, [this, &want] { return MainModeNameOfBit(FModeTrx) == want; });
}

// Starts or stops a tuning carrier. Type 1 uses FM and transmit, type 2 sends the configured
// command strings, and any other type tries the driver's own carrier first, then a way that suits
// the CW port.
void TTrxData::SetTune(bool on)
{
    // A tune start waits for the mode; a second tune meanwhile does nothing.
    if (FTuneBusy)
        return;
    FTuneBusy = true;
    const int type = FCATSetupFile ? FCATSetupFile->ReadInteger(QStringLiteral("Tune"), QStringLiteral("Type"), 0) : 0;
    // Reads FCATSetupFile without a test. That holds because it is called for type 2 only, and
    // type stays 0 when there is no file.
    auto customCommand = [this](const char* key) {
        SendCustomCommand(FCATSetupFile->ReadString(QStringLiteral("Tune"), QLatin1String(key), QString()).toLatin1(),
                          "|");
    };
    if (on) {
        // From here LogDataChange names the mode "TUNE" and asks for no mode change, so a ModeFrom
        // rule cannot undo the mode set for tuning.
        FTune = true;
        GTuneStarted = true;
        // Must be taken before SetModeAndWait, or the tuning mode itself would be restored at the
        // stop.
        GTuneRestoreMode = FModeTrx;
        if (type == 1) {
            SetModeAndWait(pmFM);
            SetTxOn(true);
        } else if (type == 2) {
            customCommand("StartCommandCAT");
        } else if (!FDriver || !FDriver->SetTuneCarrier(true)) {
            switch (FCWPortType) {
            case cwpttCOMPort: case cwpttLPTPort: case cwpttLPTAlt: case cwpttRadioPort: case cwpttOmniRig:
            case cwpttOmniRig_v2:
                // The mode is set and awaited before transmit goes on, and the key goes down last,
                // after a pause that lets the radio switch over.
                SetModeAndWait(pmCW_U);
                SetTxOn(true);
                WaitMilliseconds(250);
                if (RadioHooks().TuneKeying)
                    RadioHooks().TuneKeying(*this, FCWPortType, true);
                break;
            case cwpttWinKey2:
                SetModeAndWait(pmCW_U);
                SetTxOn(true);
                if (RadioHooks().TuneKeying)
                    RadioHooks().TuneKeying(*this, FCWPortType, true);
                break;
            default:
                SetModeAndWait(pmFM);
                SetTxOn(true);
            }
        }
    } else {
        // Cleared before the stop commands, so the reports they cause can give the mode its normal
        // name again.
        FTune = false;
        if (type == 2) {
            customCommand("StopCommandCAT");
        } else if (!FDriver || !FDriver->SetTuneCarrier(false)) {
            // The key is released before transmit is dropped, the reverse of the start.
            if (FCWPortType != cwpttNone && RadioHooks().TuneKeying)
                RadioHooks().TuneKeying(*this, FCWPortType, false);
            SetTxOn(false);
        }
        // If no mode was saved the value is pmNone, and SetTrxMode then does nothing.
        SetTrxMode(GTuneRestoreMode);
    }
    FTuneBusy = false;
}

// --- Opening and closing --------------------------------------------------

QString TTrxData::SettingsFolder() const
{
    const TZrIniFile* mainIni = MainIniFile();
    const bool linkToViews =
        mainIni && mainIni->ReadBool(QStringLiteral("Radio%1 Setup").arg(FNumberRadio), QStringLiteral("LinkToViews"), false);
    return CurrentView().PathUseView(linkToViews, QString());
}

// FTrxViewSetupFile never owns its file: it points either to the view's shared object or to
// FOwnTrxViewSetupFile. It is cleared first because the reset above it may have freed its target.
void TTrxData::OpenSettingsFiles()
{
    FCATSetupFile.reset();
    FOwnTrxViewSetupFile.reset();
    FTrxViewSetupFile = nullptr;
    const QString file = SettingsFolder() + QStringLiteral("kavro_view.ini");
    TZrIniFile* view = ViewIni();
    // Compares absolute paths, so when both names mean the same file one object serves it and its
    // writes are seen by all its users.
    if (view && QFileInfo(view->FileName()).absoluteFilePath() == QFileInfo(file).absoluteFilePath()) {
        FTrxViewSetupFile = view;
    } else {
        FOwnTrxViewSetupFile = std::make_unique<TZrIniFile>(file);
        FTrxViewSetupFile = FOwnTrxViewSetupFile.get();
    }
    // Read again on each opening attempt, which undoes a true that OpenBackEnd set for a back end
    // that then failed.
    FNotCheckRxTX = FTrxViewSetupFile->ReadBool(CATSection(), QStringLiteral("NotCheckRxTX"), false);
}

void TTrxData::SetFlagsFrom(uint32_t readable, uint32_t writeable)
{
    FFreq_Readable = readable & pmFreq;
    FFreqA_Readable = readable & pmFreqA;
    FFreqB_Readable = readable & pmFreqB;
    FFreq_Writeable = writeable & pmFreq;
    FFreqA_Writeable = writeable & pmFreqA;
    FFreqB_Writeable = writeable & pmFreqB;
}

// Makes the driver for one kind and sets the frequency flags. False means the back end is not
// active; the unfinished driver is freed with its local pointer, and FDriver and CATType stay as
// they were.
bool TTrxData::OpenBackEnd(uint8_t catType)
{
    FCATSetupFile = std::make_unique<TZrIniFile>(SettingsFolder() + QStringLiteral("CAT/") + CATTypeFileKind(catType) +
                                                 QString::number(FNumberRadio) + QStringLiteral(".ini"));
    // Kinds that do not call this keep the pmFreq that OpenRadio set.
    auto readUsedFreq = [this] {
        UsedFREQ = uint32_t(FCATSetupFile->ReadInteger(QStringLiteral("FreqSetup"), QStringLiteral("UsedFreq"), 2));
    };
    switch (catType) {
    case catNoRadio:
        // The simulated radio starts on the frequency OpenRadio has just loaded, so it resumes
        // where the view was saved.
        FDriver = std::make_unique<TNoRadioDriver>(FHandle.get(), FNumberRadio, FFreqRx);
        FNotCheckRxTX = true;
        SetFlagsFrom(pmFreq, pmFreq);
        // CATType has to be set before the read below, or LogDataChange would drop the first
        // report of a radio not opened before.
        CATType = catType;
        Starting = true;
        ReGetDataFromCAT();
        return true;
    case catHamlib: {
        SetFlagsFrom(pmFreq, pmFreq);
        const uint16_t port = HamlibLocalPort ? HamlibLocalPort : uint16_t(4532 + FNumberRadio - 1);
        auto hamlib = std::make_unique<THamlib>(*FCATSetupFile, FNumberRadio, FHandle.get(), port,
                                                ShowingRadioFailures(catType, FNumberRadio));
        if (!hamlib->Active())
            return false;
        FDriver = std::move(hamlib);
        break;
    }
    case catFlrig: {
        auto flrig = std::make_unique<TFlrig>(*FCATSetupFile, FNumberRadio, FHandle.get(),
                                              ShowingRadioFailures(catType, FNumberRadio));
        SetFlagsFrom(pmFreq, pmFreq);
        if (!flrig->Active())
            return false;
        readUsedFreq();
        FDriver = std::move(flrig);
        break;
    }
    default: {
        // The hook's driver, if any; else the built-in one of the type.
        std::unique_ptr<TRadioDriver> driver;
        if (RadioHooks().CreateDriver)
            driver = RadioHooks().CreateDriver(catType, *this, *FCATSetupFile);
        if (!driver)
            driver = CreateBuiltInDriver(catType, *this, *FCATSetupFile);
        if (!driver || !driver->Active())
            return false;
        SetFlagsFrom(catType == catTCI ? pmFreq | pmFreqA | pmFreqB : driver->ReadableFreqs(),
                     catType == catTCI ? pmFreq | pmFreqA | pmFreqB : driver->WriteableFreqs());
        if (catType != catTCI)
            readUsedFreq();
        // Without transmit reports from the driver, SetTxOn must supply the state itself, whatever
        // the setting says.
        if (!driver->CanReadTx())
            FNotCheckRxTX = true;
        FDriver = std::move(driver);
    }
    }
    // Set last: Starting lets the window act on the driver's messages, which need FDriver in
    // place.
    CATType = catType;
    Starting = true;
    return true;
}

// Puts the fields back to their start values, loads the saved mode and frequency, then opens the
// back end. An open radio has to be closed first, since the settings file its driver was given is
// replaced here.
void TTrxData::OpenRadio(uint8_t catType)
{
    Starting = false;
    TZrIniFile* view = ViewIni();
    const QString section = CATSection();
    FModeName = view ? view->ReadString(section, QStringLiteral("SavedModeName"), QStringLiteral("CW"))
                     : QStringLiteral("CW");
    // One saved frequency serves both directions, 14000000 Hz if none is stored.
    FFreqRx = FFreqTx = view ? view->ReadUInt64(section, QStringLiteral("SavedFreq"), 14000000, false) : 14000000;
    FBandRx = FBandTx = BandOfHz(FFreqRx);
    SetFlagsFrom(0, 0);
    FModeTrx = pmNone;
    FVfo = pmNone;
    FRitOffset = FXitOffset = 0;
    FRitOn = pmRitOff;
    FXitOn = pmXitOff;
    FSplitOn = pmSplitOff;
    FTxOn = pmRx;
    FTune = false;
    UsedFREQ = pmFreq;
    TransverterFreq =
        view ? view->ReadInteger(section, QStringLiteral("TransverterFreq") + QString::number(FNumberRadio), 0, false) : 0;
    FDigitalFreqOffset = view ? view->ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalOffset"), 0, false) : 0;
    FCarrierFreq = 0;
    CheckWorkWithExtProg();

    bool firstTry = true;
    // Runs at most twice: a failed first attempt is followed by catNoRadio, which leaves the loop
    // whether or not it opened.
    for (;;) {
        OpenSettingsFiles();
        uint8_t type;
        // After a failed attempt the radio runs without a back end; the stored
        // choice stays, so the next start tries it again.
        if (!firstTry) {
            type = catNoRadio;
        } else if (catType != catNotOpened) {
            type = catType;
            FTrxViewSetupFile->WriteInteger(section, QStringLiteral("CATType"), catType);
        } else {
            const int stored = FTrxViewSetupFile->ReadInteger(section, QStringLiteral("CATType"), 0, false);
            // A stored number outside 0 to 5, such as 7, opens no radio instead of indexing an
            // unknown kind.
            type = stored < 0 || stored > 5 ? catNoRadio : uint8_t(stored);
        }
        bool opened = false;
        try {
            opened = OpenBackEnd(type);
        } catch (const std::exception& e) {
            // An exception can come after OpenBackEnd has set Starting, as the simulated radio's
            // first read follows it.
            Starting = false;
            MSG(ExceptionMessage(e), QStringLiteral("Exception while open Radio%1").arg(FNumberRadio),
                MB_OK | MB_ICONERROR);
        }
        if (opened || type == catNoRadio)
            break;
        MSG(QStringLiteral("Radio%1: Can not open %2!").arg(FNumberRadio).arg(CATTypeToName(type)),
            QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        CloseRadio();
        firstTry = false;
    }
    if (ProgramState() == psWorking) {
        RefreshWindows();
        if (RadioHooks().SetRadioMenu)
            RadioHooks().SetRadioMenu();
    }
}

void TTrxData::CloseRadio()
{
    // Cleared first, so reports already queued are ignored while the driver goes away.
    Starting = false;
    if (TestCATForm())
        FreeTestCATForm();
    if (FDriver) {
        static const char* const texts[] = {"", "Waiting close Radio", "Waiting close OmniRig", "Waiting close TCI",
                                            "Waiting close Hamlib", "Waiting close Flrig"};
        // The range test keeps 255, a radio not opened yet, from indexing past the texts.
        if (CATType >= 1 && CATType <= 5 && RadioHooks().LoadingText)
            RadioHooks().LoadingText(QLatin1String(texts[CATType]));
        FDriver.reset();
    }
    // The result is catNoRadio, not catNotOpened, so a closed radio can be told from one never
    // opened. Commands do nothing until a driver is made, since they test FDriver.
    CATType = catNoRadio;
}

void TTrxData::CheckWorkWithExtProg()
{
    const TZrIniFile* mainIni = MainIniFile();
    const int use = mainIni ? mainIni->ReadInteger(QStringLiteral("ExternalPrograms"), QStringLiteral("UseRadio"), 0, false) : 0;
    // 0 lets both radios work with the external program, while 1 or 2 picks that radio alone. A
    // missing main ini counts as 0.
    FWorkWithExtProg = use == 0 || use == FNumberRadio;
}

void TTrxData::OpenCwPtt()
{
    if (RadioHooks().LoadingText)
        RadioHooks().LoadingText(QStringLiteral("Setup CWServer!"));
    FCWPortType = FPTTPortType = cwpttNone;
    FCWPortOpened = FPTTPortOpened = false;
    // Without the files from OpenRadio both ports stay at none.
    if (!FTrxViewSetupFile || !FCATSetupFile)
        return;
    OnePortCW_PTT = FTrxViewSetupFile->ReadBool(CATSection(), QStringLiteral("OnePortCWPTT"), true);
    auto openOne = [this](bool isPTT) {
        const QString section = OnePortCW_PTT ? QStringLiteral("CWPTTSetup")
                                              : isPTT ? QStringLiteral("PTTSetup") : QStringLiteral("CWSetup");
        TCWPTTPortType kind =
            NameToCWPTTPortType(FCATSetupFile->ReadString(section, QStringLiteral("PortType"), QStringLiteral("None")));
        // Hamlib's own CW setting overrides the stored port type, for PTT as well as for CW.
        const THamlib* hamlib = Hamlib();
        if (hamlib && hamlib->CWviaHamlib())
            kind = cwpttHamlib;
        // A port shared with the radio is possible with these two back ends only; with any other
        // the choice falls back to none.
        if (kind == cwpttRadioPort && CATType != catCatZr && CATType != catOmniRig)
            kind = cwpttNone;
        // With TCI an unset CW port means CW through TCI, while an unset PTT port stays none.
        if (!isPTT && kind == cwpttNone && CATType == catTCI)
            kind = cwpttTCI;
        bool opened = false;
        // These kinds need no port of their own: the kind is kept while opened stays false, so
        // CloseCwPtt has no port to close for them. For the rest a failed opening resets the kind
        // to none.
        if (kind != cwpttNone && kind != cwpttPTTviaCAT && kind != cwpttTCI && kind != cwpttHamlib) {
            opened = RadioHooks().OpenPort && RadioHooks().OpenPort(*this, isPTT, kind, *FCATSetupFile, section);
            if (!opened)
                kind = cwpttNone;
        }
        (isPTT ? FPTTPortType : FCWPortType) = kind;
        (isPTT ? FPTTPortOpened : FCWPortOpened) = opened;
    };
    openOne(true);
    openOne(false);
    // Puts the line to receive at once, whatever state opening the port left it in.
    if (FPTTPortOpened && RadioHooks().KeyPortLine)
        RadioHooks().KeyPortLine(*this, true, false);
    // Has to follow both openings, because the stop uses the port types to release key and
    // transmit.
    if (GTuneStarted)
        SetTune(false);
}

void TTrxData::StartTXThread()
{
    if (RadioHooks().StartTXThread)
        RadioHooks().StartTXThread(*this);
}

void TTrxData::StopTXThread()
{
    if (RadioHooks().StopTXThread)
        RadioHooks().StopTXThread(*this);
}

void TTrxData::PauseTXThread()
{
    if (RadioHooks().PauseTXThread)
        RadioHooks().PauseTXThread(*this);
}

void TTrxData::CloseCwPtt()
{
    // The sender keys through these ports, so it is stopped before they close.
    StopTXThread();
    if ((FCWPortOpened || FPTTPortOpened) && RadioHooks().ClosePorts)
        RadioHooks().ClosePorts(*this);
    FCWPortType = FPTTPortType = cwpttNone;
    FCWPortOpened = FPTTPortOpened = false;
}

void TTrxData::RestoreData()
{
    // Cleared even without a view, so a digital window's mode from the former view cannot be
    // applied in the next one.
    ModeNameDigitalWindow.clear();
    SubModeNameDigitalWindow.clear();
    ModeTrxDigitalWindow = pmNone;
    TZrIniFile* view = ViewIni();
    if (!view)
        return;
    // Bounded before the cast, so a damaged setting still gives a valid choice: a stored 9 becomes
    // 2 here and 4 for OnSpotClick below.
    FModeFrom = TModeFrom(qBound(0, view->ReadInteger(CATSection(), QStringLiteral("ModeFrom"), 2, false), 2));
    OnSpotClick = TOnSpotClick(qBound(0, view->ReadInteger(CATSection(), QStringLiteral("OnSpotClick"), 1, false), 4));
    FDigitalFreqOffset = view->ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalOffset"), 0, false);
}

void TTrxData::SaveData()
{
    TZrIniFile* view = ViewIni();
    if (!view)
        return;
    // Saves the shown receive frequency, shifts included; the transmit frequency of a split is not
    // kept.
    view->WriteUInt64(CATSection(), QStringLiteral("SavedFreq"), FFreqRx);
    view->WriteString(CATSection(), QStringLiteral("SavedModeName"), FModeName);
    view->WriteInteger(CATSection(), QStringLiteral("ModeFrom"), int(FModeFrom));
    view->WriteInteger(CATSection(), QStringLiteral("OnSpotClick"), int(OnSpotClick));
}

// --- The pair -------------------------------------------------------------

TTrx::TTrx()
{
    FData[0] = std::make_unique<TTrxData>(1);
    FData[1] = std::make_unique<TTrxData>(2);
}

TTrx::~TTrx() = default;

TTrxData& TTrx::TrxData(int index) const
{
    // The index is the radio number, not the array position: 2 gives FData[1], and anything else,
    // 0 included, gives FData[0].
    return *FData[index == 2 ? 1 : 0];
}

void TTrx::SetOnTrxDataChange(const TOnTrxDataChange& handler)
{
    // Both radios get the same handler, which tells them apart by the sender pointer.
    FData[0]->OnTrxDataChange = handler;
    FData[1]->OnTrxDataChange = handler;
}

// Setting the number that is already active still calls both hooks and refreshes the windows; only
// the carrier handover is skipped.
void TTrx::SetActive(int number)
{
    const int index = number == 2 ? 1 : 0;
    if (OnActiveChanging)
        OnActiveChanging(true);
    if (index != FActive && UseExternalProgram && UseExternalProgram()) {
        // The carrier shift moves with the active radio: 700 on radio 1 becomes 700 on radio 2 and
        // 0 on radio 1. The copy must come before the zero. Reports caused here still see the
        // former radio as active.
        FData[index]->SetCarrierFreq(FData[FActive]->CarrierFreq());
        FData[FActive]->SetCarrierFreq(0);
    }
    // Set before the refreshes, so handlers that ask for the active radio get the new one; both
    // radios refresh because both changed role.
    FActive = index;
    FData[0]->RefreshWindows();
    FData[1]->RefreshWindows();
    if (OnActiveChanging)
        OnActiveChanging(false);
}

namespace {
TTrx* GTrx = nullptr;
}

void ResetTuneState()
{
    GTuneStarted = false;
    GTuneRestoreMode = pmNone;
}

TTrx* Trx()
{
    return GTrx;
}

// Only stores the pointer: a former pair is not freed, and the caller must empty this before it
// destroys the pair.
void SetTrx(TTrx* trx)
{
    GTrx = trx;
}
