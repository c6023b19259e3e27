#pragma once
// Topics: the receiver spectrum window (a small frameless window with the
// active radio's receive audio as spectrum or waterfall on a radio
// kilohertz scale) and its per-radio setup dialog.
//
// Per-radio settings, view file section "RadioSpectrumRadio<n>": SoundCard
// (recording device number), AudioChanal (0 mono, 1 left, 2 right),
// FFTAmplitude (the panel's FFTViewType), MarkerFreq, SpectrumBaseFreq and
// SpectrumWidth (hertz).
#include "ModemControl.h"
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QMenu;
class QSpinBox;
class TFFTPanelZr;

class TZrIniFile;

// The six settings of one radio, with their defaults.
struct TRadioSpectrumSettings {
    int SoundCard = 0, AudioChanal = 0, FFTAmplitude = 0, MarkerFreq = 1000, SpectrumBaseFreq = 0, SpectrumWidth = 3000;
    static QString Section(int radio);
    static TRadioSpectrumSettings Read(const TZrIniFile& ini, int radio);
    void Write(TZrIniFile& ini, int radio) const;
};

class TRadioSpectrumForm : public QWidget {
    Q_OBJECT
public:
    // `viewIni` none: the current view file. `modem` none: the sound card's
    // FFT source.
    explicit TRadioSpectrumForm(QWidget* parent = nullptr, TZrIniFile* viewIni = nullptr,
                                std::unique_ptr<TModemControl> modem = nullptr);
    ~TRadioSpectrumForm() override;

    // The active radio's settings into the modem and the panel.
    void SetupRadioSpectrum();
    // The panel follows the active radio's sideband and receive frequency.
    void GlobalCatProc();
    // A view save: position and the menu states into the view file, the window open.
    void SaveViewSettings();

    TModemControl* RadioSpectrumMMVari() const { return FModem.get(); }
    TFFTPanelZr* RadioSpectrumFFTPanel = nullptr;
    QMenu* MainPopupMenu = nullptr;
    QAction *SpectrumSetupMenu = nullptr, *ColorFFTMenu = nullptr, *SpectrumMenu = nullptr, *WaterfallMenu = nullptr,
            *FreqFromRadioMenu = nullptr;
    // The setup dialog of "Spectrum setup"; empty: run it modally. Tests
    // answer here.
    std::function<int(QDialog& dialog)> RunDialog;
    // Moves the window as if its caption had been grabbed; empty: the
    // window system's move (tests count here).
    std::function<void()> StartSystemMove;
    // The radio the window last set up for.
    int SetUpRadio() const { return FSetUpRadio; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SpectrumSetupClick();
    void ColorFFTClick();
    void ViewMenuClick();
    int ExecDialog(QDialog& dialog);

    TZrIniFile* FViewIni;
    std::unique_ptr<TModemControl> FModem;
    int FSetUpRadio = 0;
};

// "Spectrum Setup for Radio": the six settings of RadioNumber's section.
class TRadioSpectrumSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TRadioSpectrumSetupForm(QWidget* parent = nullptr, TZrIniFile* viewIni = nullptr);

    int RadioNumber = 1;
    QComboBox* SoundCardComboBox = nullptr;
    QButtonGroup* AudioChanalRadioGroup = nullptr;
    QButtonGroup* FFTAmplitudeRadioGroup = nullptr;
    QSpinBox* MarkerFreqSpinEdit = nullptr;
    QSpinBox* SpectrumBaseFreqSpinEdit = nullptr;
    QSpinBox* SpectrumWidthSpinEdit = nullptr;

    // Fills the device list and loads the radio's section (done on show).
    void LoadSettings();
    // OK: writes the six values back and closes with OK.
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TZrIniFile* FViewIni;
};
