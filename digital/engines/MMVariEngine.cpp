/*
 * Runs a sound-card modem as an engine of the digital-mode window. Start creates the spectrum
 * strip and loads the saved settings into the modem; Stop switches it off and writes them back.
 * Between the two, the modem's events carry received characters, carriers, modes and transmit
 * states to the host, the strip and the channel windows, while clicks on the strip change the
 * modem and then refresh the display. Channel 0 is the main receiver; higher channels have windows
 * of their own. A transmission keys either the modem's own port or the host's radio, and ends when
 * the modem reports state 0.
 */
#include "MMVariEngine.h"
#include "ChanelForm.h"
#include "MMVariStrip.h"
#include "Utils/core/ThreadsafeString.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/ColorButtonZr.h"
#include "controls/EditZr.h"
#include "digital/spectrum/FFTColors.h"
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/spectrum/SelectSoundCardForm.h"
#include "digital/spectrum/SetupMMVARIForm.h"
#include "digital/spectrum/SoundFFTModem.h"
#include "qso/dialogs/ValueInput.h"
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>

namespace {

// The section of the engine's settings file that Start, Stop and ApplySetupKeys share.
const QString kMMVARI = QStringLiteral("MMVARI");

// The NET state remembered while a transmit offset is applied; one for the program.
bool gMMVariSavedNET = false;

QString hzText(int hz)
{
    return QString::number(hz) + QStringLiteral("Hz");
}

QString snText(int sn)
{
    return QStringLiteral("S/N=") + QString::number(sn) + QStringLiteral("dB");
}

}

// --- Rules ----------------------------------------------------------------

void GetMMVARIModeNames(const QString& modemMode, double speed, QString& mode, QString& subMode)
{
    // Round half to even (the default rounding mode).
    const auto even = [](double v) { return QString::number(qint64(std::nearbyint(v))); };
    const QString& m = modemMode;
    if (m == QLatin1String("FSK") || m == QLatin1String("FSK-W")) {
        mode = QStringLiteral("PSK");
        // The added 0.1 lifts halves over the half-to-even rounding: 62.5 becomes 62.6 and gives
        // FSK63, where plain rounding would give 62. 31.25 still gives 31 and 125 gives 125.
        subMode = QStringLiteral("FSK") + even(speed + 0.1);
    } else if (m == QLatin1String("BPSK") || m == QLatin1String("bpsk")) {
        mode = QStringLiteral("PSK");
        subMode = QStringLiteral("PSK") + even(speed + 0.1);
    } else if (m == QLatin1String("qpsk-L") || m == QLatin1String("qpsk-U")) {
        mode = QStringLiteral("PSK");
        subMode = QStringLiteral("QPSK") + even(speed + 0.1);
    } else if (m == QLatin1String("rtty-L") || m == QLatin1String("rtty-U")) {
        mode = QStringLiteral("RTTY");
        // Cleared, so that a submode the caller's string held before does not stay.
        subMode.clear();
    } else if (m == QLatin1String("mfsk-L") || m == QLatin1String("mfsk-U")) {
        mode = QStringLiteral("MFSK");
        // MFSK speeds are rounded as they are: 15.625 gives MFSK16 and 7.8125 gives MFSK8. 62.5
        // would round to 62, so speeds from 60 up are named MFSK64 outright.
        subMode = speed < 60 ? QStringLiteral("MFSK") + even(speed) : QStringLiteral("MFSK64");
    } else {
        // A mode without a rule here passes under the modem's own name, with no submode.
        mode = m;
        subMode.clear();
    }
}

std::vector<double> MMVARISpeedsForMode(const QString& modemMode)
{
    // The order of each list matters: MMVARIDefaultSpeedIndex and the strip's speed list address
    // the entries by position. Each list needs at least three entries as long as a default index
    // can be 2.
    const QString upper = modemMode.toUpper();
    if (upper.startsWith(QLatin1String("RTTY")))
        return {45.45, 75, 110};
    if (upper.startsWith(QLatin1String("MFSK")))
        return {3.9063, 7.8125, 10.767, 15.625, 21.533, 31.25, 32, 62.5};
    return {15.625, 20, 31.25, 62.5, 93.75, 125, 250};
}

int MMVARIDefaultSpeedIndex(const QString& modemMode)
{
    // The control names its PSK modes in either case ("BPSK", "bpsk").
    return modemMode.toUpper().contains(QLatin1String("PSK")) ? 2 : 0;
}

int SoundIDPart(const QString& soundID, bool send)
{
    // The text is "receive,send": "2,5" gives 2 for receiving and 5 for sending. A single number
    // serves both directions, and a part that is no number gives 0.
    const int comma = soundID.indexOf(QLatin1Char(','));
    if (comma < 0)
        return soundID.trimmed().toInt();
    return (send ? soundID.mid(comma + 1) : soundID.left(comma)).trimmed().toInt();
}

int MMVARIFilterHalfWidth(int button)
{
    // The width is to each side of the centre, so button 1 passes a band of 1000 Hz. Zero means no
    // filter and is the answer for button 0.
    switch (button) {
    case 1:
        return 500;
    case 2:
        return 300;
    case 3:
        return 100;
    default:
        return 0;
    }
}

// --- The engine -------------------------------------------------------------

TMMVariEngine::TMMVariEngine(TDigitalEngineHost& host, std::unique_ptr<TModemControl> modem, QString iniFile,
                             TZrIniFile* mainIni, TZrIniFile* viewIni)
    : FHost(host), FModem(modem ? std::move(modem) : std::make_unique<TSoundFFTModem>()), FIniFile(std::move(iniFile)),
      FMainIni(mainIni), FViewIni(viewIni)
{
    // From here on events may arrive, before Start and before the strip exists; this is why the
    // handlers test FStrip before they use it.
    HookModem();
}

TMMVariEngine::~TMMVariEngine()
{
    // The forms' OnGone is emptied before each is deleted, since it would call ChannelWindowGone
    // on an engine that is being destroyed. The slots are cleared here instead.
    for (TChanelForm*& form : FChannels) {
        if (form) {
            form->OnGone = {};
            delete form;
            form = nullptr;
        }
    }
    if (FStrip) {
        // The panel lets go of the modem before the strip is deleted, while the modem still
        // exists.
        FStrip->FFTPanelZr->SetMMVARI(nullptr);
        delete FStrip.data();
    }
    // The modem is destroyed with the members, after this body; until then no block of samples may
    // call back into the engine.
    FModem->OnDrawFFT = {};
}

bool& TMMVariEngine::NoModemBoxShown()
{
    static bool shown = false;
    return shown;
}

bool TMMVariEngine::HasModem() const
{
    // A modem that lists no modes counts as none. Sending, the PTT port and the mode and speed
    // displays all depend on this answer.
    return FModem->wModeMax() > 0;
}

TZrIniFile* TMMVariEngine::MainIni() const
{
    // A file given to the constructor wins over the program's own. The result can be null, so
    // callers bring their defaults.
    if (FMainIni)
        return FMainIni;
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

TZrIniFile* TMMVariEngine::ViewIni() const
{
    // Three sources in turn: the file given to the constructor, the station's view file, and last
    // a file opened here under the host's view name.
    if (FViewIni)
        return FViewIni;
    if (StationHooks().ViewIni)
        if (TZrIniFile* view = StationHooks().ViewIni())
            return view;
    const QString file = FHost.ViewFileName();
    if (file.isEmpty())
        return nullptr;
    auto* self = const_cast<TMMVariEngine*>(this);
    // The own file is opened on first need and again when the host names another view. A pointer
    // got earlier from here is then no longer valid, so callers ask each time.
    if (!self->FOwnViewIni || self->FOwnViewIni->FileName() != file)
        self->FOwnViewIni = std::make_unique<TZrIniFile>(file);
    return self->FOwnViewIni.get();
}

int TMMVariEngine::GetRXSoundID() const
{
    return SoundIDPart(FModem->strSoundID(), false);
}

int TMMVariEngine::GetTXSoundID() const
{
    return SoundIDPart(FModem->strSoundID(), true);
}

TFFTPanelZr* TMMVariEngine::FFTPanel() const
{
    return FStrip ? FStrip->FFTPanelZr : nullptr;
}

QMenu* TMMVariEngine::SpectrumMenu() const
{
    return FStrip ? FStrip->FFTMenu : nullptr;
}

TChanelForm* TMMVariEngine::ChannelWindow(int channel) const
{
    // Channels count from 1 and slots from 0. Channel 0 has no window, and it or any number out of
    // range gives null.
    return channel >= 1 && channel <= MaxChannelWindows ? FChannels[size_t(channel - 1)] : nullptr;
}

void TMMVariEngine::HookModem()
{
    // Each handler holds this engine's address. Where an event carries n, it is the channel it
    // belongs to.
    TModemControl& m = *FModem;
    m.OnDrawFFT = [this] { OnDrawFFTEvent(); };
    m.OnGetTxChar = [this](int& ch) { OnGetTxCharEvent(ch); };
    m.OnTxState = [this](int state) { OnTxStateEvent(state); };
    m.OnSpeed = [this](int n, double baud) { OnSpeedEvent(n, baud); };
    m.OnTiming = [this](int n, int timing) { OnTimingEvent(n, timing); };
    m.OnTxCarrier = [this](int hz) { OnTxCarrierEvent(hz); };
    m.OnRxCarrier = [this](int n, int hz) { OnRxCarrierEvent(n, hz); };
    m.OnNET = [this](bool on) { OnNETEvent(on); };
    m.OnMode = [this](int n, int mode) { OnModeEvent(n, mode); };
    m.OnRxChar = [this](int n, int ch) { OnRxCharEvent(n, ch); };
}

// --- Start and stop ---------------------------------------------------------

QWidget* TMMVariEngine::SpectrumStrip(QWidget* parent)
{
    // The strip is made on first demand and then kept; a later call with another parent only moves
    // it, and a null parent leaves it where it is.
    if (!FStrip)
        MakeStrip(parent);
    else if (parent && FStrip->parentWidget() != parent)
        FStrip->setParent(parent);
    return FStrip;
}

bool TMMVariEngine::Start(QString& why)
{
    why.clear();
    // Set first, because CreateMMVARIFilter does nothing before it.
    FStarted = true;
    TModemControl& m = *FModem;
    if (!FStrip)
        MakeStrip(FHost.Window());
    FStrip->show();
    // The modes are listed before the saved mode is applied, so that OnModeEvent has an entry to
    // select.
    FillModeList();
    // The BPF buttons' down state is kept per view with the window.
    for (int i = 0; i < 4; ++i)
        if (FStrip->BPFButtons[size_t(i)]->Down())
            FBPF = i;
    CreateMMVARIFilter();

    const QString iniFile = IniFileName();
    TZrIniFile ini(iniFile);
    // The PTT port is settled before the modem becomes active.
    SetupMMVariPort();
    if (HasModem()) {
        m.SetbCOMFSK(ini.ReadBool(kMMVARI, QStringLiteral("bCOMFSK"), false));
        m.SetbCOMFSKINV(ini.ReadBool(kMMVARI, QStringLiteral("bCOMFSKINV"), false));
    }
    TZrIniFile* mainIni = MainIni();
    // One text holds the receive and the send device, as SoundIDPart splits it. It is set before
    // the modem is activated and opens its device.
    m.SetstrSoundID(mainIni ? mainIni->ReadString(QStringLiteral("RTTYSetup"), QStringLiteral("SoundCards"), QStringLiteral("0,0"))
                            : QStringLiteral("0,0"));
    ApplyViewIndex(ini.ReadInteger(kMMVARI, QStringLiteral("ViewIndex"), 0));
    // Keys without a default of their own keep the modem's value. The sample
    // rate is set before the modem opens its device, which opens at it.
    m.SetdblSampleFreq(ini.ReadFloat(kMMVARI, QStringLiteral("SampleBase"), 11025));
    m.SetbActive(true);
    // Two settings with similar keys: this one goes to the modem as its dblTxOffset, while
    // "TxOffset" below fills FTxOffset, which TX adds to the carrier. RunSetupMMVARI reads this
    // key in the same spelling.
    m.SetdblTxOffset(ini.ReadFloat(kMMVARI, QStringLiteral("TxOffest"), 0.0));
    // The mode comes before the speed: OnModeEvent sets the new mode's default speed, which would
    // otherwise overwrite the saved one. Without a modem the event is run by hand to fill the
    // speed list.
    if (HasModem())
        m.SetwMode(0, ini.ReadInteger(kMMVARI, QStringLiteral("Mode"), m.wMode(0)));
    else
        OnModeEvent(0, 0);
    m.SetdblSpeed(0, ini.ReadFloat(kMMVARI, QStringLiteral("Speed"), m.dblSpeed(0)));
    m.SetbAFC(0, ini.ReadBool(kMMVARI, QStringLiteral("AFC"), m.bAFC(0)));
    m.SetwRxCarrier(0, ini.ReadInteger(kMMVARI, QStringLiteral("RXCarrier"), m.wRxCarrier(0)));
    m.SetwTxCarrier(ini.ReadInteger(kMMVARI, QStringLiteral("TXCarrier"), m.wTxCarrier()));
    m.SetbNET(ini.ReadBool(kMMVARI, QStringLiteral("NET"), m.bNET()));
    m.SetbATC(ini.ReadBool(kMMVARI, QStringLiteral("ATC"), m.bATC()));
    ApplySetupKeys(ini);
    // Read after ApplySetupKeys, so the engine's own level wins. When the key is missing, the
    // level just taken from SQLevel stays.
    m.SetwSQLevel(0, ini.ReadInteger(kMMVARI, QStringLiteral("wSQLevel"), m.wSQLevel(0)));
    FStrip->XMMVLvl->Draw(&m, 0);
    FTxOffset = ini.ReadInteger(kMMVARI, QStringLiteral("TxOffset"), 0);

    FStrip->ArrangeSetupPanels();
    TFFTPanelZr* panel = FStrip->FFTPanelZr;
    panel->SetMMVARI(&m);
    TZrIniFile* view = ViewIni();
    ApplyFFTColors(panel, view);
    // Stop takes the panel out of the registry again.
    JoinFFTPanelRegistry(panel);
    panel->SetWaterfallSpeed(view ? view->ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("WaterfallSpeed"), 7) : 7);
    // The menu's ticks decide the view; linear is used when neither of the two others is ticked.
    panel->SetFFTViewType(FStrip->LogarifmicViewMenu->isChecked()  ? fftLogarifmic
                          : FStrip->MaxSignalViewMenu->isChecked() ? fftMaxSignal
                                                                   : fftLinear);
    // Limited before the narrowing cast: a stored 0 becomes 1 and 250 becomes 100.
    panel->MouseWheelFreqStep =
        uint16_t(std::clamp(view ? view->ReadInteger(QStringLiteral("DigitalForm"), QStringLiteral("StepFreq"), 1) : 1, 1, 100));
    panel->SetWidthFreq(view ? view->ReadInteger(QStringLiteral("DigitalForm"), QStringLiteral("WidthFreq"), 3000) : 3000);
    // The handlers are run by hand so that the radio, the filter and the strip match the modem,
    // whether or not its setters raised events.
    OnRxCarrierEvent(0, m.wRxCarrier(0));
    OnTxCarrierEvent(m.wTxCarrier());
    OnNETEvent(m.bNET());
    OnSpeedEvent(0, m.dblSpeed(0));
    ShowEngineState();

    // Without a modem there are no modes and no speeds to choose.
    FStrip->ModeComboBox->setEnabled(HasModem());
    FStrip->SpeedComboBox->setEnabled(HasModem());
    if (!HasModem()) {
        FHost.SetStatusText(1, QStringLiteral("No modem"));
        FHost.AddStartNote(QStringLiteral("No MMVARI modem on this system: nothing is decoded or sent, use fldigi for PSK, RTTY "
                                          "and MFSK."));
    }
    // A sound card that does not open leaves the window working: the
    // spectrum panel shows why over its signal area.
    return true;
}

void TMMVariEngine::Stop()
{
    TModemControl& m = *FModem;
    // The modem is switched off before the windows and the panel that show its data are taken
    // away.
    m.SetbActive(false);
    for (int n = 1; n <= MaxChannelWindows; ++n)
        if (TChanelForm* form = ChannelWindow(n))
            delete form;  // its OnGone forgets it
    if (FStrip) {
        LeaveFFTPanelRegistry(FStrip->FFTPanelZr);
        FStrip->FFTPanelZr->SetMMVARI(nullptr);
    }
    // The part above runs at each call, but settings are saved only after a Start. Otherwise a
    // modem that was never loaded would overwrite the saved values with its initial ones.
    if (!FStarted)
        return;
    FStarted = false;
    const QString iniFile = IniFileName();
    TZrIniFile ini(iniFile);
    ini.WriteInteger(kMMVARI, QStringLiteral("ViewIndex"), FViewIndex);
    ini.WriteInteger(kMMVARI, QStringLiteral("Mode"), m.wMode(0));
    ini.WriteFloat(kMMVARI, QStringLiteral("Speed"), m.dblSpeed(0));
    // Written as 1 or 0; Start reads it back as a boolean.
    ini.WriteInteger(kMMVARI, QStringLiteral("AFC"), m.bAFC(0) ? 1 : 0);
    ini.WriteBool(kMMVARI, QStringLiteral("ATC"), m.bATC());
    ini.WriteBool(kMMVARI, QStringLiteral("NET"), m.bNET());
    ini.WriteInteger(kMMVARI, QStringLiteral("RXCarrier"), m.wRxCarrier(0));
    ini.WriteInteger(kMMVARI, QStringLiteral("TXCarrier"), m.wTxCarrier());
    ini.WriteInteger(kMMVARI, QStringLiteral("wSQLevel"), m.wSQLevel(0));
    ini.WriteInteger(kMMVARI, QStringLiteral("TxOffset"), FTxOffset);
    if (!ini.SaveAnyWay())
        MSG(QStringLiteral("Error writing ") + iniFile, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    if (TZrIniFile* view = ViewIni(); view && FStrip) {
        view->WriteInteger(QStringLiteral("DigitalForm"), QStringLiteral("StepFreq"), FStrip->FFTPanelZr->MouseWheelFreqStep);
        view->WriteInteger(QStringLiteral("DigitalForm"), QStringLiteral("WidthFreq"), FStrip->FFTPanelZr->WidthFreq());
        // Only the view file opened by this engine is saved here. In one that came from elsewhere
        // the values are just set.
        if (view == FOwnViewIni.get())
            view->SaveIfChanged();
    }
}

QString TMMVariEngine::IniFileName() const
{
    // A file name given to the constructor is used as it stands; otherwise the file lies in the
    // INI folder below the station's data folder, or below the default one when no station
    // supplies it.
    return !FIniFile.isEmpty()
               ? FIniFile
               : (StationHooks().DataFolder ? StationHooks().DataFolder() : GetDataFolderPath()) + QStringLiteral("INI/MMVARI_Kavro.ini");
}

// The keys "Setup MMVARI" writes; the sense level is the dialog's SQLevel
// (the engine keeps its own wSQLevel, read after this at start).
void TMMVariEngine::ApplySetupKeys(const TZrIniFile& ini)
{
    // Each key's default is the modem's present value, so a missing key changes nothing.
    TModemControl& m = *FModem;
    m.SetwSQLevel(0, ini.ReadInteger(kMMVARI, QStringLiteral("SQLevel"), m.wSQLevel(0)));
    m.SetdwATC(ini.ReadInteger(kMMVARI, QStringLiteral("ATCMaxRange"), m.dwATC()));
    m.SetwAFCLevel(ini.ReadInteger(kMMVARI, QStringLiteral("AFCLevel"), m.wAFCLevel()));
    m.SetwAFCWidth(ini.ReadInteger(kMMVARI, QStringLiteral("AFCWidth"), m.wAFCWidth()));
    m.SetwSoundRxFIFO(ini.ReadInteger(kMMVARI, QStringLiteral("SoundRxFIFO"), m.wSoundRxFIFO()));
    m.SetwSoundTxFIFO(ini.ReadInteger(kMMVARI, QStringLiteral("SoundTxFIFO"), m.wSoundTxFIFO()));
    m.SetwSoundCH(ini.ReadInteger(kMMVARI, QStringLiteral("SoundCH"), m.wSoundCH()));
    m.SetbHPF(ini.ReadBool(kMMVARI, QStringLiteral("HPF"), m.bHPF()));
    m.SetbTreatCenterMFSK(ini.ReadBool(kMMVARI, QStringLiteral("TreatCenterMFSK"), m.bTreatCenterMFSK()));
    m.SetbMetricSqMFSK(ini.ReadBool(kMMVARI, QStringLiteral("MetricSqMFSK"), m.bMetricSqMFSK()));
    m.SetwModGain(ini.ReadInteger(kMMVARI, QStringLiteral("ModGain"), m.wModGain()));
    m.SetbLoopExternal(ini.ReadBool(kMMVARI, QStringLiteral("LoopExternal"), m.bLoopExternal()));
}

// "Setup MMVARI": on OK the written settings go to the running modem (the
// sample rate at the next start, when the device opens at it) and the
// PTT port is taken or given back.
void TMMVariEngine::RunSetupMMVARI()
{
    // The dialog gets the file's name and not an open file: it writes the settings there, and they
    // are read afresh after OK. After Cancel the modem is left as it was.
    TSetupMMVARIForm dialog(FHost.Window(), IniFileName(), ViewIni());
    dialog.LoadFromModem(*FModem);
    // RunDialog, when set, takes the place of the modal exec.
    const int result = RunDialog ? RunDialog(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    const TZrIniFile ini(IniFileName());
    ApplySetupKeys(ini);
    FModem->SetdblTxOffset(ini.ReadFloat(kMMVARI, QStringLiteral("TxOffest"), FModem->dblTxOffset()));
    // Only a change from the modem's port to none gives the ports back to the radio. The other
    // direction needs nothing here, as SetupMMVariPort closes them itself.
    const bool hadPort = FUseMMVariPort;
    SetupMMVariPort();
    if (hadPort && !FUseMMVariPort)
        FHost.OpenCwPtt();
    FHost.RefreshEngineState();
}

void TMMVariEngine::SetupMMVariPort()
{
    TModemControl& m = *FModem;
    TZrIniFile* view = ViewIni();
    // Any text containing "PTT", such as the default "PTT via log", means that the host keys the
    // radio. Any other text that is not empty, for example "COM3", is a port for the modem.
    const QString port =
        view ? view->ReadString(QStringLiteral("MMVariSetup"), QStringLiteral("MMVariPort"), QStringLiteral("PTT via log"))
             : QStringLiteral("PTT via log");
    // Without a modem that sends, no port of the radio is taken from it.
    FUseMMVariPort = HasModem() && !port.isEmpty() && !port.contains(QLatin1String("PTT"));
    if (!FUseMMVariPort) {
        m.SetstrPTTPort(QStringLiteral("NONE"));
        return;
    }
    // The radio lets go of its ports before the modem is given one.
    FHost.CloseCwPtt();
    m.SetstrPTTPort(port);
    // The PTT line is kept beside the port, where the setup dialog writes it.
    const int line = view ? view->ReadInteger(QStringLiteral("MMVariSetup"), QStringLiteral("MMVariPTTLine"), 0) : 0;
    // 0 uses the first line, 1 the second and 2 both. Any other number leaves the lines as the
    // modem has them.
    switch (line) {
    case 0:
        m.SetbPTTLines(0, true);
        m.SetbPTTLines(1, false);
        break;
    case 1:
        m.SetbPTTLines(0, false);
        m.SetbPTTLines(1, true);
        break;
    case 2:
        m.SetbPTTLines(0, true);
        m.SetbPTTLines(1, true);
        break;
    default:
        break;
    }
}

// --- Transmit and receive ---------------------------------------------------

bool TMMVariEngine::CanSend()
{
    // TX and TX_Tone ask this before they key anything or move the carrier.
    if (HasModem() && FModem->bActive())
        return true;
    // Nothing to send with: no PTT over silence, and automatic CQ ends.
    FHost.SwitchAutoCQOff();
    return false;
}

void TMMVariEngine::SetPTT(bool on)
{
    // With a port of its own the modem does the keying; otherwise the host does.
    if (FUseMMVariPort)
        FModem->SetTX(on ? 1 : 0);
    else
        FHost.SetTxOn(on);
}

void TMMVariEngine::TX()
{
    if (!CanSend())
        return;
    TModemControl& m = *FModem;
    // The offset is added once per transmission: with a carrier of 1000 and an offset of 50,
    // sending is at 1050 until UndoTxOffset. FOffsetApplied keeps a second TX from reaching 1100
    // and from remembering the NET state that was already switched off.
    if (FTxOffset != 0 && !FOffsetApplied) {
        gMMVariSavedNET = m.bNET();
        m.SetbNET(false);
        m.SetwTxCarrier(m.wTxCarrier() + FTxOffset);
        // Kept apart from FTxOffset, which the menu can change during the transmission; exactly
        // what was added must be subtracted.
        FAppliedOffset = FTxOffset;
        FOffsetApplied = true;
    }
    // With its own port the modem keys the radio, so it is started first and the delay follows.
    // Otherwise the radio is keyed first and the modem starts after the delay, so that the first
    // text does not go out before the radio sends.
    if (FUseMMVariPort) {
        m.SetTX(1);
        FHost.WaitTxDelay();
    } else {
        FHost.SetTxOn(true);
        FHost.WaitTxDelay();
        if (!m.SetTX(1)) {  // the modem refused: release the radio at once
            FHost.SetTxOn(false);
            UndoTxOffset();
            FHost.SwitchAutoCQOff();
        }
    }
}

void TMMVariEngine::RX()
{
    TModemControl& m = *FModem;
    // Nothing to end when the modem is not sending.
    if (!HasModem() || !m.bTX())
        return;
    // For MFSK the modem is asked to return to receive; other modes are stopped from here after
    // half a second. In neither case is the radio released here: OnTxStateEvent does that once the
    // modem reports state 0.
    if (m.strMode(0).toUpper().contains(QLatin1String("MFSK"))) {
        m.SetbReqRX(true);
        return;
    }
    WaitMilliseconds(500);
    m.SetTX(0);
}

void TMMVariEngine::RX_Now()
{
    if (HasModem()) {
        // Stops at once, without the wait of RX. The host's PTT is released here and does not wait
        // for the modem's report; with its own port the modem has just been told to stop.
        FModem->SetTX(0);
        if (!FUseMMVariPort)
            FHost.SetTxOn(false);
        UndoTxOffset();
    } else if (FHost.RadioTransmits()) {
        FHost.SetTxOn(false);
    }
}

void TMMVariEngine::TX_Tone(int timeMs)
{
    (void)timeMs;  // the tone lasts until RX_Now
    if (!CanSend())
        return;
    TModemControl& m = *FModem;
    if (FUseMMVariPort) {
        m.SetTX(1);
    } else {
        FHost.SetTxOn(true);
        FHost.WaitTxDelay();
    }
    // State 4 is the tone, which OnTxStateEvent shows as "Tone". If the modem refuses it, RX_Now
    // unkeys whatever has been keyed above.
    if (!m.SetTX(4))
        RX_Now();
}

void TMMVariEngine::UndoTxOffset()
{
    // Once per transmission: RX_Now and the modem's return to receive both
    // undo it, and the carrier must not shrink twice.
    if (!FOffsetApplied)
        return;
    // Cleared before the modem is touched, so that an event raised by the calls below cannot undo
    // the offset again.
    FOffsetApplied = false;
    TModemControl& m = *FModem;
    // NET goes back first, because its state decides the rest: only with NET off is the offset
    // subtracted, 1050 going back to 1000.
    m.SetbNET(gMMVariSavedNET);
    if (!m.bNET())
        m.SetwTxCarrier(m.wTxCarrier() - FAppliedOffset);
    // Shown from the modem's values, since both may have changed above.
    OnNETEvent(m.bNET());
    OnTxCarrierEvent(m.wTxCarrier());
}

void TMMVariEngine::OnGetTxCharEvent(int& ch)
{
    // One character is taken from the transmit window per request and handed over through
    // SendText; a zero character means there is nothing to send now.
    const QChar c = FHost.GetNextTxChar();
    if (c.unicode() != 0)
        FModem->SendText(QString(c));
    // Set in both cases: a character that was there has already gone by SendText and is not
    // returned a second time.
    ch = -1;
}

void TMMVariEngine::OnTxStateEvent(int state)
{
    static const QStringList names{QStringLiteral("RX"), QStringLiteral("TX"), QStringLiteral("ReqRX"), QStringLiteral("Wait")};
    // States 0 to 3 have names; any other, such as the 4 set by TX_Tone, is shown as "Tone".
    const QString text = state >= 0 && state < names.size() ? names[state] : QStringLiteral("Tone");
    FHost.SetStatusText(6, text);
    if (FStrip) {
        FStrip->TXButton->setText(state == 0 ? QStringLiteral("TX") : text);
        FStrip->TXButton->setChecked(state != 0);
    }
    // Only state 0 ends a transmission. "ReqRX" and "Wait" still belong to it, so the radio stays
    // keyed.
    if (state != 0)
        return;
    // The carrier is put back and the radio released before the host starts what follows a
    // transmission, which may be the next one.
    UndoTxOffset();
    SetPTT(false);
    FHost.DoAfterRX();
}

// --- Receiving ----------------------------------------------------------------

void TMMVariEngine::OnRxCharEvent(int n, int ch)
{
    // Zero and negative codes are no characters, and one above 0xFFFF does not fit a single QChar.
    // The channel is checked because it is used as an index.
    if (ch <= 0 || ch > 0xFFFF || n < 0 || n >= TModemControl::MaxChannels)
        return;
    const QString text = QString(QChar(char16_t(ch)));
    if (n == 0) {
        FHost.ReceivedStr().Add(text);
        return;
    }
    TChanelForm* form = ChannelWindow(n);
    // Text on a channel without a window opens one. OpenChannelWindow refuses numbers above
    // MaxChannelWindows, so the window is tested again before text is added.
    if (!form) {
        OpenChannelWindow(n);
        form = ChannelWindow(n);
    }
    if (form)
        form->ReceivedStr.Add(text);
}

void TMMVariEngine::PollCarriers()
{
    // The modem reports its carriers through events; carriers moved by the
    // spectrum panels' mouse are found here.
    TModemControl& m = *FModem;
    // Each carrier is compared with the one last shown; the event handlers store the new value, so
    // a change is reported once.
    for (int n = 0; n < TModemControl::MaxChannels; ++n)
        if (m.wRxCarrier(n) != FShownRx[size_t(n)])
            OnRxCarrierEvent(n, m.wRxCarrier(n));
    if (m.wTxCarrier() != FShownTx)
        OnTxCarrierEvent(m.wTxCarrier());
}

void TMMVariEngine::OnDrawFFTEvent()
{
    // Comes with every block of samples; meters and texts at most 20 times a second.
    if (FDrawTimer.isValid() && FDrawTimer.elapsed() < 50)
        return;
    // Restarted only when a drawing is done, so skipped blocks do not push the next one further
    // away.
    FDrawTimer.start();
    TModemControl& m = *FModem;
    if (FStrip) {
        FStrip->XMMVLvl->Draw(&m, 0);
        FStrip->AFCLvl->Draw(&m, 0);
    }
    FHost.SetStatusText(3, snText(m.wSN(0)));
    for (int n = 1; n <= MaxChannelWindows; ++n)
        if (TChanelForm* form = ChannelWindow(n)) {
            form->LevelIndicator->Draw(&m, n);
            form->StatusBar->SetText(1, snText(m.wSN(n)));
        }
    PollCarriers();
}

void TMMVariEngine::RxTick()
{
    // Unlike OnDrawFFTEvent this does not depend on samples: carriers are followed even when no
    // sound arrives.
    PollCarriers();
}

void TMMVariEngine::OnRxCarrierEvent(int n, int hz)
{
    if (n < 0 || n >= TModemControl::MaxChannels)
        return;
    // Stored before anything is shown, and for channels without a window too; otherwise
    // PollCarriers would report the same carrier at every pass.
    FShownRx[size_t(n)] = hz;
    if (n > 0) {
        if (TChanelForm* form = ChannelWindow(n))
            form->StatusBar->SetText(2, hzText(hz));
        return;
    }
    // The radio gets the modem's carrier, while the texts show the value that came with the event.
    FHost.SetRadioCarrierFreq(FModem->wRxCarrier(0));
    FHost.SetStatusText(5, hzText(hz));
    if (FStrip) {
        // Without the blockers, setting the spin box would raise valueChanged, and StepCarrier
        // would change the carrier again from inside its own display.
        const QSignalBlocker b1(FStrip->RXCarrierComboBox), b2(FStrip->RXUpDown);
        FStrip->RXCarrierComboBox->setEditText(QString::number(hz));
        FStrip->RXUpDown->setValue(hz);
    }
    // The filter is built around the receive centre and has to move along with it.
    CreateMMVARIFilter();
}

void TMMVariEngine::OnTxCarrierEvent(int hz)
{
    // Stored even without a strip, so that PollCarriers does not find the same change again.
    FShownTx = hz;
    if (!FStrip)
        return;
    const QSignalBlocker b1(FStrip->TXCarrierComboBox), b2(FStrip->TXUpDown);
    FStrip->TXCarrierComboBox->setEditText(QString::number(hz));
    FStrip->TXUpDown->setValue(hz);
}

void TMMVariEngine::OnNETEvent(bool on)
{
    if (!FStrip)
        return;
    // While NET is on, the transmit carrier cannot be set by hand.
    FStrip->TXCarrierComboBox->setEnabled(!on);
    FStrip->TXUpDown->setEnabled(!on);
}

void TMMVariEngine::OnTimingEvent(int n, int timing)
{
    (void)n;
    if (!FStrip)
        return;
    // A change of this field sets the modem's dwATC, so showing a value must not raise the field's
    // signal.
    const QSignalBlocker block(FStrip->TimingEdit);
    FStrip->TimingEdit->setValue(timing);
}

void TMMVariEngine::OnModeEvent(int n, int mIndex)
{
    TModemControl& m = *FModem;
    // A channel window shows just its mode's name. The speed lists and the radio's mode follow
    // channel 0 alone.
    if (n > 0) {
        if (TChanelForm* form = ChannelWindow(n))
            form->StatusBar->SetText(0, m.strMode(n));
        return;
    }
    if (n != 0)
        return;
    const QString mode = m.strMode(0);
    if (HasModem())
        FHost.SetStatusText(1, QStringLiteral("Mode : ") + mode);
    // Replaced before the lists are filled: the menu entries and SelectSpeed use positions in this
    // vector.
    FCurrentSpeeds = MMVARISpeedsForMode(mode);
    const int index = MMVARIDefaultSpeedIndex(mode);
    if (FStrip) {
        const QSignalBlocker b1(FStrip->ModeComboBox), b2(FStrip->SpeedComboBox);
        FStrip->ModeComboBox->setCurrentIndex(mIndex);
        FStrip->SpeedComboBox->clear();
        // Clearing the menu also removes the entries of the former mode, whose stored positions no
        // longer fit the new speeds.
        FStrip->SpeedMenu->clear();
        for (size_t i = 0; i < FCurrentSpeeds.size(); ++i) {
            const QString text = QString::number(FCurrentSpeeds[i]);
            FStrip->SpeedComboBox->addItem(text);
            QAction* item = FStrip->SpeedMenu->addAction(text);
            item->setCheckable(true);
            QObject::connect(item, &QAction::triggered, FStrip.data(), [this, i] {
                SelectSpeed(int(i));
                ShowEngineState();
            });
        }
        FStrip->SpeedComboBox->setCurrentIndex(index);
    }
    if (HasModem()) {
        // A new mode starts at its default speed, 31.25 for PSK. Whoever wants another speed has
        // to set it after the mode, as Start does.
        m.SetdblSpeed(0, FCurrentSpeeds[size_t(index)]);
        OnSpeedEvent(0, m.dblSpeed(0));
        FHost.SetTrxDigitalMode();
    }
}

void TMMVariEngine::OnSpeedEvent(int n, double baud)
{
    (void)baud;
    if (n != 0)
        return;
    // The speed is read back from the modem; the value delivered with the event is not used.
    const double speed = FModem->dblSpeed(0);
    if (HasModem())
        FHost.SetStatusText(2, QStringLiteral("Speed : ") + QString::number(speed, 'g', 10));
    int found = -1;
    // Compared with a tolerance, as the list holds rounded values: a modem speed of 3.90625 still
    // matches the 3.9063 in the list.
    for (size_t i = 0; i < FCurrentSpeeds.size(); ++i)
        if (std::abs(FCurrentSpeeds[i] - speed) < 0.0001) {
            found = int(i);
            break;
        }
    if (!FStrip)
        return;
    // A speed outside the list leaves the box on its former entry, while the loop below removes
    // all ticks from the menu.
    if (found >= 0) {
        const QSignalBlocker block(FStrip->SpeedComboBox);
        FStrip->SpeedComboBox->setCurrentIndex(found);
    }
    const QList<QAction*> items = FStrip->SpeedMenu->actions();
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == found);
}

// --- Operator choices ---------------------------------------------------------

void TMMVariEngine::FillModeList()
{
    if (!FStrip)
        return;
    const QSignalBlocker block(FStrip->ModeComboBox);
    FStrip->ModeComboBox->clear();
    FStrip->ModeMenu->clear();
    // An entry's position is the modem's mode number, in the box and in the menu alike. Without a
    // modem both stay empty.
    for (int i = 0; i < FModem->wModeMax(); ++i) {
        const QString mode = FModem->strModeList(i);
        FStrip->ModeComboBox->addItem(mode);
        QAction* item = FStrip->ModeMenu->addAction(mode);
        item->setCheckable(true);
        // StatusPanelClick reads the number back to tick the mode in use.
        item->setData(i);
        QObject::connect(item, &QAction::triggered, FStrip.data(), [this, i] {
            SelectMode(i);
            ShowEngineState();
        });
    }
}

void TMMVariEngine::SelectMode(int index)
{
    if (index < 0 || index >= FModem->wModeMax())
        return;
    FModem->SetwMode(0, index);
    FHost.SetTrxDigitalMode();
}

void TMMVariEngine::SelectSpeed(int index)
{
    // The box can report no selection as -1, and without a mode event the list is still empty.
    if (index < 0 || index >= int(FCurrentSpeeds.size()))
        return;
    FModem->SetdblSpeed(0, FCurrentSpeeds[size_t(index)]);
    // Run by hand, so that the display shows the speed the modem has actually taken.
    OnSpeedEvent(0, FModem->dblSpeed(0));
    FHost.SetTrxDigitalMode();
}

void TMMVariEngine::SetCarrierText(bool rx, const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) {  // not a number: the list shows the current value again
        if (rx)
            OnRxCarrierEvent(0, FModem->wRxCarrier(0));
        else
            OnTxCarrierEvent(FModem->wTxCarrier());
        return;
    }
    if (rx)
        FModem->SetwRxCarrier(0, value);
    else
        FModem->SetwTxCarrier(value);
    // Shows what the modem has made of the value; an unchanged carrier causes no event.
    PollCarriers();
}

void TMMVariEngine::StepCarrier(bool rx, int delta)
{
    // The step is added to the modem's present carrier and not to the shown one. A carrier of 1000
    // with a step of 10 asks for 1010.
    if (rx)
        FModem->SetwRxCarrier(0, FModem->wRxCarrier(0) + delta);
    else
        FModem->SetwTxCarrier(FModem->wTxCarrier() + delta);
    PollCarriers();
}

void TMMVariEngine::ToggleAFC()
{
    FModem->SetbAFC(0, !FModem->bAFC(0));
}

void TMMVariEngine::ToggleNET()
{
    // Not during a transmission: with an offset applied, UndoTxOffset would put back the
    // remembered NET state and lose the change.
    if (FHost.RadioTransmits())
        return;
    FModem->SetbNET(!FModem->bNET());
    OnNETEvent(FModem->bNET());
    PollCarriers();
}

void TMMVariEngine::ToggleATC()
{
    FModem->SetbATC(!FModem->bATC());
}

void TMMVariEngine::PressBPF(int button)
{
    if (button < 0 || button > 3)
        return;
    // Kept even without a strip or before Start; the filter is then built from it when Start calls
    // CreateMMVARIFilter.
    FBPF = button;
    if (FStrip)
        for (int i = 0; i < 4; ++i)
            FStrip->BPFButtons[size_t(i)]->SetDown(i == button);
    CreateMMVARIFilter();
}

void TMMVariEngine::CreateMMVARIFilter()
{
    if (!FStarted)
        return;
    TModemControl& m = *FModem;
    const int w = MMVARIFilterHalfWidth(FBPF);
    // The former filter is removed in any case, so button 0 leaves none and the others do not add
    // a second one.
    if (m.bCustomFilter())
        m.DeleteCustomFilter();
    if (w > 0) {
        // With a centre of 1500, button 2 gives the band from 1200 to 1800.
        const int centre = m.wRxCenter(0);
        m.CreateCustomFilterByKW(2, 256, centre - w, centre + w, 80);
    }
}

void TMMVariEngine::AlignClick()
{
    if (!FStrip)
        return;
    const int align = FStrip->AlignEdit->value();
    // 0 means that the radio's frequency is not known; then just the carrier moves.
    const uint64_t rx = FHost.RadioRxFreq();
    const int carrier = FModem->wRxCarrier(0);
    if (rx != 0) {
        // The radio moves so that the received signal stays the same. At 14070000 with carrier
        // 1500 and align 1000, upper sideband gives 14070500, and 14070500 + 1000 is again
        // 14071500. In LSB the shift is -500, as there the signal lies below the radio's
        // frequency.
        const int64_t shift = FHost.RadioLSB() ? int64_t(align) - carrier : int64_t(carrier) - align;
        FHost.SetRadioRxFreq(uint64_t(int64_t(rx) + shift));
    }
    FModem->SetwRxCarrier(0, align);
    PollCarriers();
}

void TMMVariEngine::ApplyViewIndex(int index)
{
    // The number comes from the settings file and is cast to TViewType, so it is held within 0 to
    // 2.
    FViewIndex = std::clamp(index, 0, 2);
    if (FStrip)
        FStrip->FFTPanelZr->SetViewType(TViewType(FViewIndex));
    FModem->SetwCollectType(0);
}

void TMMVariEngine::SetWidthFreq(int hz)
{
    if (FStrip)
        FStrip->FFTPanelZr->SetWidthFreq(hz);
}

void TMMVariEngine::SetTXFreqHere()
{
    // Not while sending: an offset applied by TX would later be subtracted from the newly chosen
    // carrier.
    if (FModem->bTX() || !FStrip)
        return;
    // NET is switched off first, so that the transmit carrier can stand apart from the receive
    // carrier, and the strip's transmit fields are opened to match.
    FModem->SetbNET(false);
    FModem->SetwTxCarrier(int(FStrip->FFTPanelZr->MouseFreqCarrier()));
    OnNETEvent(false);
    PollCarriers();
}

void TMMVariEngine::SetNotchHere()
{
    if (!FStrip)
        return;
    FModem->AddNotchFreq(int(FStrip->FFTPanelZr->MouseFreqCarrier()));
    // The entry for removing notches is shown once there is one to remove; ClearAllNotches hides
    // it again.
    FStrip->ClearAllNotchMenu->setVisible(true);
}

void TMMVariEngine::ClearAllNotches()
{
    FModem->DeleteNotch(-1);
    if (FStrip)
        FStrip->ClearAllNotchMenu->setVisible(false);
}

// --- State display and status bar ---------------------------------------------

bool TMMVariEngine::StatePanelOn(int panel) const
{
    // The same panel numbers are used by ShowEngineState for the texts and by StatusPanelClick for
    // the toggles; the three have to agree.
    switch (panel) {
    case 7:
        return FModem->bAFC(0);
    case 8:
        return FModem->bNET();
    case 9:
        return FModem->bATC();
    default:
        return false;
    }
}

bool TMMVariEngine::StatusPanelClick(int panel, const QPoint& globalPos)
{
    switch (panel) {
    case 1:
        if (FStrip && !FStrip->ModeMenu->isEmpty()) {
            // The ticks are set just before the menu opens, because the mode may have changed
            // since by other ways. The speed menu needs no such step: OnSpeedEvent keeps its
            // ticks.
            for (QAction* item : FStrip->ModeMenu->actions())
                item->setChecked(item->data().toInt() == FModem->wMode(0));
            FStrip->ModeMenu->popup(globalPos);
        }
        break;
    case 2:
        if (FStrip && !FStrip->SpeedMenu->isEmpty())
            FStrip->SpeedMenu->popup(globalPos);
        break;
    case 7:
        ToggleAFC();
        break;
    case 8:
        ToggleNET();
        break;
    case 9:
        ToggleATC();
        break;
    default:
        // False tells the caller that the panel is not one of this engine's; nothing has been
        // changed or redrawn.
        return false;
    }
    ShowEngineState();
    return true;
}

void TMMVariEngine::ShowEngineState()
{
    TModemControl& m = *FModem;
    const auto state = [](bool on, const char* name) {
        return (on ? QStringLiteral("*") : QString()) + QString::fromLatin1(name);
    };
    // A leading star marks a function that is on: "*AFC" against "AFC".
    FHost.SetStatusText(7, state(m.bAFC(0), "AFC"));
    FHost.SetStatusText(8, state(m.bNET(), "NET"));
    FHost.SetStatusText(9, state(m.bATC(), "ATC"));
    if (FStrip) {
        // There are buttons for views 0 and 1; with view 2 both are up.
        FStrip->BtnFFT0->SetDown(FViewIndex == 0);
        FStrip->BtnFFT1->SetDown(FViewIndex == 1);
        const int width = FStrip->FFTPanelZr->WidthFreq();
        // Each width button carries its width in Hz as the property "Tag", which MakeStrip reads
        // for the click as well.
        for (TColorButtonZr* button : FStrip->WidthButtons)
            button->SetDown(button->property("Tag").toInt() == width);
        for (int i = 0; i < 4; ++i)
            FStrip->BPFButtons[size_t(i)]->SetDown(i == FBPF);
        FStrip->AFCButton->SetDown(m.bAFC(0));
        FStrip->NETButton->SetDown(m.bNET());
        FStrip->ATCButton->SetDown(m.bATC());
        {
            const QSignalBlocker b1(FStrip->RXCarrierComboBox), b2(FStrip->TXCarrierComboBox);
            FStrip->RXCarrierComboBox->setEditText(QString::number(m.wRxCarrier(0)));
            FStrip->TXCarrierComboBox->setEditText(QString::number(m.wTxCarrier()));
        }
        // The field can be edited only while ATC is off; its handler in MakeStrip relies on this
        // state.
        FStrip->TimingEdit->setEnabled(!m.bATC());
    }
    FHost.RefreshEngineState();
}

void TMMVariEngine::RxFreqChanged(uint64_t rxHz)
{
    // Kept even when there is no strip, so that the strip's own menu entries can repeat the
    // calculation later.
    FRxHz = rxHz;
    if (!FStrip)
        return;
    // A negative carrier would turn into a huge unsigned number, so it counts as 0.
    const uint64_t carrier = uint64_t(std::max(0, FModem->wRxCarrier(0)));
    uint64_t freq = 0;
    // In upper sideband the carrier is subtracted: 14071500 with carrier 1500 gives 14070000; in
    // LSB it is added. A frequency not above the carrier gives 0 instead of wrapping round, and 0
    // also stands for a hidden or unknown frequency.
    if (!FStrip->NotShowFreqMenu->isChecked() && rxHz != 0)
        freq = FHost.RadioLSB() ? rxHz + carrier : (rxHz > carrier ? rxHz - carrier : 0);
    FStrip->FFTPanelZr->SetFreqHz(freq);
}

void TMMVariEngine::SidebandChanged(bool lsb)
{
    if (FStrip)
        FStrip->FFTPanelZr->SetLSB(lsb);
}

int TMMVariEngine::Carrier()
{
    return FModem->wRxCarrier(0);
}

void TMMVariEngine::ModeSubMode(QString& mode, QString& subMode) const
{
    if (!HasModem()) {  // nothing is decoded: the window's default
        TDigitalEngine::ModeSubMode(mode, subMode);
        return;
    }
    GetMMVARIModeNames(FModem->strMode(0), FModem->dblSpeed(0), mode, subMode);
}

// --- Channel windows ------------------------------------------------------------

TEditZr* TMMVariEngine::ChannelRxWindow(int channel)
{
    TChanelForm* form = ChannelWindow(channel);
    return form ? form->RxWindow : nullptr;
}

void TMMVariEngine::OpenChannelWindow(int channel)
{
    if (channel < 1 || channel > MaxChannelWindows)
        return;
    // A reference to the slot, so that the window created below is entered in FChannels at once.
    // For a window that already exists only the carrier and the display are renewed.
    TChanelForm*& form = FChannels[size_t(channel - 1)];
    if (!form) {
        form = new TChanelForm(FHost.Window(), channel, *FModem, FHost);
        // The window reports its own end, whoever closes it, and the engine then forgets the
        // pointer.
        form->OnGone = [this](int n) { ChannelWindowGone(n); };
        ApplyFFTColors(form->FFTPanelZr, ViewIni());
        if (FStrip)
            form->FFTPanelZr->SetWaterfallSpeed(FStrip->FFTPanelZr->WaterfallSpeed());
        JoinFFTPanelRegistry(form->FFTPanelZr);
    }
    // The channel starts where the mouse stands in the spectrum; without a strip it takes the main
    // receive carrier.
    const int carrier = FStrip ? int(FStrip->FFTPanelZr->MouseFreqCarrier()) : FModem->wRxCarrier(0);
    form->ShowChannel(carrier);
    // Run by hand to fill the new window's status bar with its mode and carrier.
    OnModeEvent(channel, FModem->wMode(channel));
    OnRxCarrierEvent(channel, FModem->wRxCarrier(channel));
    if (FStrip)
        FStrip->ChanelMenus[size_t(channel - 1)]->setChecked(true);
}

void TMMVariEngine::CloseChannelWindows()
{
    for (int n = 1; n <= MaxChannelWindows; ++n)
        if (TChanelForm* form = ChannelWindow(n)) {
            // Reception is switched off before the window goes; otherwise the next character of
            // the channel would open it again through OnRxCharEvent.
            FModem->SetbRxEnabled(n, false);
            delete form;
        }
}

void TMMVariEngine::ChannelWindowGone(int channel)
{
    if (channel < 1 || channel > MaxChannelWindows)
        return;
    // Only the pointer is dropped, as the window is already on its way out. FChannels counts from
    // channel 1, while FShownRx has channel 0 in front, hence the different indexes.
    FChannels[size_t(channel - 1)] = nullptr;
    FShownRx[size_t(channel)] = -1;
    if (FStrip)
        FStrip->ChanelMenus[size_t(channel - 1)]->setChecked(false);
}

// --- The strip's wiring -----------------------------------------------------------

void TMMVariEngine::MakeStrip(QWidget* parent)
{
    // The window's own "No-show the Rig frequency..." and "Not use Carrier
    // freq" items (kept per view, they re-run its frequency display) serve
    // the spectrum menu when it has them.
    QWidget* window = FHost.Window();
    QAction* windowNotShow = window ? window->findChild<QAction*>(QStringLiteral("NotShowFreqMenu")) : nullptr;
    QAction* windowNotUse = window ? window->findChild<QAction*>(QStringLiteral("NotUseCarrierFreqMenu")) : nullptr;
    // Assigned before the wiring below, because the handlers and the connections' context use
    // FStrip.
    FStrip = new TMMVariStrip(parent);
    TMMVariStrip* s = FStrip.data();
    // Puts the window's action in the place of the strip's own and returns true. The own one marks
    // the position, so it is deleted only after the insertion. When the window has no such action,
    // the strip keeps its own.
    const auto adopt = [s](QAction*& own, QAction* windows) {
        if (!windows)
            return false;
        s->SetupMenu->insertAction(own, windows);
        delete own;
        own = windows;
        return true;
    };
    const bool notShowFromWindow = adopt(s->NotShowFreqMenu, windowNotShow);
    const bool notUseFromWindow = adopt(s->NotUseCarrierFreqMenu, windowNotUse);
    // Every button wired here runs its action and then ShowEngineState, so its down state follows
    // the modem and not the click. With the strip as context the connections end together with it.
    const auto click = [this](QAbstractButton* button, std::function<void()> action) {
        QObject::connect(button, &QAbstractButton::clicked, FStrip.data(), [this, action] {
            action();
            ShowEngineState();
        });
    };
    click(s->AlignButton, [this] { AlignClick(); });
    // The window answers these as its status panels when it can (its TX
    // also ends the automatic-CQ countdown).
    click(s->TXOFFButton, [this] {
        // The host is asked first with the number of a status panel, or -1 for this button. The
        // engine acts itself only when the answer is false.
        if (!FHost.StripButtonClick(-1))
            RX_Now();
    });
    click(s->TXButton, [this] {
        if (!FHost.StripButtonClick(6)) {
            // Either sign of sending, the radio's or the modem's, makes the click end the
            // transmission.
            if (FHost.RadioTransmits() || FModem->bTX())
                RX();
            else
                TX();
        }
        // The button may have toggled by the click itself; it is set to the modem's real state,
        // for example when TX was refused.
        FStrip->TXButton->setChecked(FModem->bTX());
    });
    for (int i = 0; i < 4; ++i)
        click(s->BPFButtons[size_t(i)], [this, i] { PressBPF(i); });
    click(s->AFCButton, [this] {
        if (!FHost.StripButtonClick(7))
            ToggleAFC();
    });
    click(s->NETButton, [this] {
        if (!FHost.StripButtonClick(8))
            ToggleNET();
    });
    click(s->ATCButton, [this] {
        if (!FHost.StripButtonClick(9))
            ToggleATC();
    });
    for (TColorButtonZr* button : s->WidthButtons) {
        const int hz = button->property("Tag").toInt();
        click(button, [this, hz] { SetWidthFreq(hz); });
    }
    click(s->BtnFFT0, [this] { ApplyViewIndex(0); });
    click(s->BtnFFT1, [this] { ApplyViewIndex(1); });
    // This signal comes from a choice by the operator and not from setCurrentIndex, so showing a
    // mode does not select it again.
    QObject::connect(s->ModeComboBox, &QComboBox::activated, s, [this](int i) {
        SelectMode(i);
        ShowEngineState();
    });
    QObject::connect(s->SpeedComboBox, &QComboBox::activated, s, [this](int i) {
        SelectSpeed(i);
        ShowEngineState();
    });
    for (const bool rx : {true, false}) {
        QComboBox* list = rx ? s->RXCarrierComboBox : s->TXCarrierComboBox;
        QObject::connect(list, &QComboBox::textActivated, s, [this, rx](const QString& text) { SetCarrierText(rx, text); });
        // Typed text arrives here, also when the field just loses the focus; a pick from the list
        // arrives above. Both end in SetCarrierText, which puts the present value back when the
        // text is no number.
        QObject::connect(list->lineEdit(), &QLineEdit::editingFinished, s,
                         [this, rx, list] { SetCarrierText(rx, list->currentText()); });
        QSpinBox* updown = rx ? s->RXUpDown : s->TXUpDown;
        QObject::connect(updown, &QSpinBox::valueChanged, s, [this, rx](int value) {
            // The spin box gives the new value and StepCarrier wants a difference: 1010 with the
            // modem at 1000 gives 10.
            StepCarrier(rx, value - (rx ? FModem->wRxCarrier(0) : FModem->wTxCarrier()));
        });
    }
    QObject::connect(s->TimingEdit, &QSpinBox::valueChanged, s, [this](int value) {
        // With ATC on the field is disabled and only displays, so its changes are not sent to the
        // modem.
        if (FStrip->TimingEdit->isEnabled())
            FModem->SetdwATC(value);
    });

    TFFTPanelZr* panel = s->FFTPanelZr;
    // The speed goes into the view's settings at each change; Start reads the same key.
    panel->OnWaterfallSpeedChange = [this] {
        if (TZrIniFile* view = ViewIni())
            view->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("WaterfallSpeed"),
                               FStrip->FFTPanelZr->WaterfallSpeed());
    };
    QObject::connect(s->SetTXFreqMenu, &QAction::triggered, s, [this] { SetTXFreqHere(); });
    // Goes in front of the menu's second entry. With fewer than two entries value(1) is null and
    // the menu is added at the end.
    if (QMenu* autoCQ = FHost.AutoCQMenu())
        s->FFTMenu->insertMenu(s->FFTMenu->actions().value(1), autoCQ);
    QObject::connect(s->SquaredViewMenu, &QAction::triggered, s, [panel] { panel->SetFFTViewType(fftLinear); });
    QObject::connect(s->LogarifmicViewMenu, &QAction::triggered, s, [panel] { panel->SetFFTViewType(fftLogarifmic); });
    QObject::connect(s->MaxSignalViewMenu, &QAction::triggered, s, [panel] { panel->SetFFTViewType(fftMaxSignal); });
    QObject::connect(s->SetNoteMenu, &QAction::triggered, s, [panel] {
        // Taken before the question is shown, since the mouse moves while the operator types.
        const uint64_t at = panel->MouseFreq();
        QString note;
        if (InputStringValue(QStringLiteral("Note"), QStringLiteral("Note"), QString(), note) == QDialog::Accepted)
            panel->AddNoteFreq(at, note);
    });
    QObject::connect(s->ClearNoteMenu, &QAction::triggered, s, [panel] { panel->ClearNoteOnFreq(panel->MouseFreq()); });
    QObject::connect(s->SetNotchMenu, &QAction::triggered, s, [this] { SetNotchHere(); });
    QObject::connect(s->ClearAllNotchMenu, &QAction::triggered, s, [this] { ClearAllNotches(); });
    for (int i = 0; i < MaxChannelWindows; ++i)
        QObject::connect(s->ChanelMenus[size_t(i)], &QAction::triggered, s, [this, i] { OpenChannelWindow(i + 1); });
    QObject::connect(s->CloseAllChanelMenu, &QAction::triggered, s, [this] { CloseChannelWindows(); });
    QObject::connect(s->SetupMMVARIMenu, &QAction::triggered, s, [this] { RunSetupMMVARI(); });
    QObject::connect(s->SelectSoundCardMenu, &QAction::triggered, s, [this] {
        TSelectSoundCardForm dialog(FHost.Window(), MainIni());
        dialog.INISection = QStringLiteral("RTTYSetup");
        const int result = RunDialog ? RunDialog(dialog) : dialog.exec();
        // After OK the devices are read from the main settings, under the same section and key
        // that Start uses, and go to the running modem.
        if (result == QDialog::Accepted)
            if (TZrIniFile* mainIni = MainIni())
                FModem->SetstrSoundID(
                    mainIni->ReadString(QStringLiteral("RTTYSetup"), QStringLiteral("SoundCards"), QStringLiteral("0,0")));
    });
    QObject::connect(s->ColorFFTMenu, &QAction::triggered, s, [this] {
        TColorFFTForm dialog(FHost.Window(), ViewIni());
        RunDialog ? RunDialog(dialog) : dialog.exec();
    });
    // The window's own action already re-runs its frequency display, so only an entry of the strip
    // is connected here.
    if (!notShowFromWindow)
        QObject::connect(s->NotShowFreqMenu, &QAction::triggered, s, [this] { RxFreqChanged(FRxHz); });
    if (!notUseFromWindow)
        QObject::connect(s->NotUseCarrierFreqMenu, &QAction::triggered, s, [this] { RxFreqChanged(FRxHz); });
    QObject::connect(s->SetFreqStepMenu, &QAction::triggered, s, [panel] {
        double value = panel->MouseWheelFreqStep;
        if (InputFloatValue(QStringLiteral("Mouse Wheel Step Freq"),
                            QStringLiteral("Enter step freq\r\nfor mouse wheel\r\n( in Hz )"), 0, 1, 100, 1,
                            panel->MouseWheelFreqStep, panel->MouseWheelFreqStep, value) == QDialog::Accepted)
            panel->MouseWheelFreqStep = uint16_t(std::clamp(int(std::lround(value)), 1, 100));
    });
    QObject::connect(s->TXOffsetMenu, &QAction::triggered, s, [this] {
        // The new offset counts from the next transmission; one already running ends with the
        // value kept in FAppliedOffset. The result is limited again after rounding, so it stays
        // within -100 to 100.
        double value = FTxOffset;
        if (InputFloatValue(QStringLiteral("TX Offset"), QStringLiteral("Enter offset ( in Hz )\r\n-100 ... +100 Hz"), 0,
                            -100, 100, 1, FTxOffset, FTxOffset, value) == QDialog::Accepted)
            FTxOffset = std::clamp(int(std::lround(value)), -100, 100);
    });
}
