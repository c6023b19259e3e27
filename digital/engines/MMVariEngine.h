#pragma once
// Topics: engine 0 of the digital-mode window (TMMVariEngine: the built-in
// modem on a TModemControl, its settings file, its setup strip and the
// spectrum panel's menu) and the rules it uses (mode naming for the log,
// the speed tables, the band-pass filter, the sound device numbers).
//
// No modem that decodes exists here: the engine runs on TSoundFFTModem,
// an FFT source. Spectrum, waterfall, carriers, notches and the extra
// channel windows work; nothing is decoded, and without a modem that can
// send, TX, TX_Tone and the [TX] key do nothing (no PTT over silence) and
// automatic CQ is switched off. Once per run a box says so.
//
// Settings: INI/MMVARI_Kavro.ini of the data folder, [MMVARI]; main file
// [RTTYSetup] SoundCards ("0,0"); view file [MMVariSetup] MMVariPort
// ("PTT via log"), [DigitalSetup] WaterfallSpeed (7), [DigitalForm]
// StepFreq (1), WidthFreq (3000); the radio's CAT file [MMVariSetup]
// MMVariPTTLine (0).
#include "MMVariStrip.h"
#include "digital/window/DigitalEngine.h"
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QDialog;
class QMenu;
class QPushButton;
class QSpinBox;
class QWidget;
class TChanelForm;
class TFFTPanelZr;
class TModemControl;
class TZrIniFile;

// Log mode and submode of a modem mode text at a speed in baud.
void GetMMVARIModeNames(const QString& modemMode, double speed, QString& mode, QString& subMode);
// The speeds offered for a mode text.
std::vector<double> MMVARISpeedsForMode(const QString& modemMode);
// The index the speed list selects when the mode changes: 2 for a mode
// containing "PSK", else 0.
int MMVARIDefaultSpeedIndex(const QString& modemMode);
// The receive and send device numbers of a strSoundID text ("rx,tx"; a
// text without "," is one number for both).
int SoundIDPart(const QString& soundID, bool send);
// Half width in hertz of the band-pass filter of BPF button 1..3; 0 for
// button 0 (no filter).
int MMVARIFilterHalfWidth(int button);

class TMMVariEngine : public TDigitalEngine {
public:
    static constexpr int MaxChannelWindows = 4;

    // `modem` null: a TSoundFFTModem of its own. `iniFile` empty: the data
    // folder's INI/MMVARI_Kavro.ini. The main and view files default to the
    // program's (StationHooks), the view file to the host's ViewFileName.
    TMMVariEngine(TDigitalEngineHost& host, std::unique_ptr<TModemControl> modem = nullptr, QString iniFile = {},
                  TZrIniFile* mainIni = nullptr, TZrIniFile* viewIni = nullptr);
    ~TMMVariEngine() override;

    TEngineType Type() const override { return etMMVari; }
    bool Start(QString& why) override;
    void Stop() override;
    void TX() override;
    void RX() override;
    void RX_Now() override;
    void TX_Tone(int timeMs) override;
    int Carrier() override;
    void ModeSubMode(QString& mode, QString& subMode) const override;
    void SidebandChanged(bool lsb) override;
    void RxTick() override;
    bool ShowsSpectrum() const override { return true; }

    QWidget* SpectrumStrip(QWidget* parent) override;
    bool StatusPanelClick(int panel, const QPoint& globalPos) override;
    bool StatePanelOn(int panel) const override;
    void ShowEngineState() override;
    void RxFreqChanged(uint64_t rxHz) override;
    TEditZr* ChannelRxWindow(int channel) override;
    void OpenChannelWindow(int channel) override;
    void CloseChannelWindows() override;

    // --- What the strip, the menus and the tests reach ------------------
    TModemControl& Modem() { return *FModem; }
    // A modem that can send (the FFT source cannot).
    bool HasModem() const;
    bool UseMMVariPort() const { return FUseMMVariPort; }
    int TxOffset() const { return FTxOffset; }
    void SetTxOffset(int hz) { FTxOffset = hz; }
    const std::vector<double>& CurrentSpeeds() const { return FCurrentSpeeds; }
    int GetRXSoundID() const;
    int GetTXSoundID() const;
    // Mode, speed and carrier choices as the lists and menus make them.
    void SelectMode(int index);
    void SelectSpeed(int index);
    void SetCarrierText(bool rx, const QString& text);
    void StepCarrier(bool rx, int delta);
    void ToggleAFC();
    void ToggleNET();
    void ToggleATC();
    // BPF button 0..3 pressed, then the filter made again.
    void PressBPF(int button);
    int PressedBPF() const { return FBPF; }
    void CreateMMVARIFilter();
    void AlignClick();
    void ApplyViewIndex(int index);
    void SetWidthFreq(int hz);
    void SetTXFreqHere();
    void SetNotchHere();
    void ClearAllNotches();
    // The channel window of 1..4; null when not open.
    TChanelForm* ChannelWindow(int channel) const;
    // The channel window went (closed or freed): forget it.
    void ChannelWindowGone(int channel);
    TFFTPanelZr* FFTPanel() const;
    TMMVariStrip* Strip() const { return FStrip; }
    // The spectrum panel's pop-up menu.
    QMenu* SpectrumMenu() const;
    // Runs a dialog modally (tests answer it); empty: exec().
    std::function<int(QDialog&)> RunDialog;
    // Whether the no-modem box was shown in this run (tests reset it).
    static bool& NoModemBoxShown();

private:
    QString IniFileName() const;
    void ApplySetupKeys(const TZrIniFile& ini);
    void RunSetupMMVARI();
    void SetupMMVariPort();
    void SetPTT(bool on);
    void UndoTxOffset();
    void FillModeList();
    void MakeStrip(QWidget* parent);
    void HookModem();
    void OnModeEvent(int n, int mIndex);
    void OnSpeedEvent(int n, double baud);
    void OnRxCarrierEvent(int n, int hz);
    void OnTxCarrierEvent(int hz);
    void OnNETEvent(bool on);
    void OnTimingEvent(int n, int timing);
    void OnTxStateEvent(int state);
    void OnRxCharEvent(int n, int ch);
    void OnDrawFFTEvent();
    void OnGetTxCharEvent(int& ch);
    void PollCarriers();
    bool CanSend();
    TZrIniFile* MainIni() const;
    TZrIniFile* ViewIni() const;

    TDigitalEngineHost& FHost;
    std::unique_ptr<TModemControl> FModem;
    QString FIniFile;
    TZrIniFile* FMainIni;
    TZrIniFile* FViewIni;
    std::unique_ptr<TZrIniFile> FOwnViewIni;
    bool FStarted = false;
    bool FUseMMVariPort = false;
    int FTxOffset = 0;
    int FAppliedOffset = 0;
    bool FOffsetApplied = false;  // TX added the offset; the return to receive takes it off once
    std::vector<double> FCurrentSpeeds;
    int FBPF = 0;
    int FViewIndex = 0;
    uint64_t FRxHz = 0;
    // The strip lives in the window; it may go before the engine.
    QPointer<TMMVariStrip> FStrip;
    std::array<TChanelForm*, MaxChannelWindows> FChannels{};
    // The carriers the displays show (-1: none yet).
    std::array<int, 5> FShownRx{-1, -1, -1, -1, -1};
    int FShownTx = -1;
    QElapsedTimer FDrawTimer;
};
