#pragma once
// The QSO entry window's radio panel ("Freq:", "Mode:", "Band:", the CW
// speed), its radio menu and mouse-wheel tuning, and the installer that
// puts it into the window and fills the call-edit command hook.
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class TQSOEntryForm;
class TZrIniFile;

struct TQSOEntryRadioHooks {
    // The main window's frequency text (MHz); empty: 3 decimals.
    std::function<QString(uint64_t hz)> FromFreqToVisibleStr;
    // "Show CW Speed" is checked; the CW window's speed (0: no window).
    std::function<bool()> ShowCWSpeed;
    // Empty: no CW window, the speed label stays empty.
    std::function<int()> CWWindowSpeed;
    // RSTS then RSTR get the mode's default report (the lines' handlers run).
    // Empty: a mode change leaves RSTS and RSTR as they are.
    std::function<void(const QString& report)> SetReports;
    // The back-end items of the radio menu (the main window's selection).
    std::function<void(int trxNumber, int catType)> SelectBackEnd;
    // The name given to a back end ("TCIName" ...) for the "Freq:" caption.
    std::function<QString(int trxNumber)> BackEndName;
    // Re-evaluates the call without announcing it (band or mode change).
    std::function<void()> ReEvaluateCall;
    // The CW macro settings file ("Setup CW modes"); null: the item does nothing.
    std::function<TZrIniFile*()> CWMacroFile;
};
TQSOEntryRadioHooks& QSOEntryRadioHooks();

// Pure: x of each label and the panel height. `speed` 0 when hidden.
struct TRadioPanelGeometry {
    int FreqCaptionX, FreqX, ModeCaptionX, ModeX, SpeedX, BandCaptionX, BandX, Height;
};
TRadioPanelGeometry RadioPanelGeometry(int panelWidth, int freqCaption, int freq, int modeCaption, int mode,
                                       int speed, int bandCaption, int band, int textHeight);

class TQSOEntryRadioPanel : public QWidget {
public:
    // `viewIni` holds "QSOEntryForm"/"StepFreq" (read now, written back when
    // the panel goes).
    TQSOEntryRadioPanel(TZrIniFile* viewIni, QWidget* parent = nullptr);
    ~TQSOEntryRadioPanel() override;
    void GlobalCatProc();
    void ModeChangeProc();
    void BandChangeProc();
    void SetCWSpeedLabel();
    void LayoutPanel();
    void SetRadioMenu();  // "Freq:" caption and the active radio's tick
    // Wheel over the window: one step of FStepFreq; false outside.
    bool WheelStep(bool up);
    // "Set freq step": the value prompt for FStepFreq (at least 1 Hz).
    void SetFreqStepClick();
    int FStepFreq = 100;

    QLabel *FreqCaptionLabel, *FreqLabel, *ModeCaptionLabel, *ModeLabel, *BandCaptionLabel, *BandLabel,
        *CWSpeedLabel;
    QMenu* RadioMenu;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TZrIniFile* FViewIni;
};

// Puts the panel at the top of the window, adds "Set freq step" and "Setup
// CW modes" to the window's pop-up menu and fills
// QSOEntryHooks().CallEditCommand (the call edit is emptied when taken).
TQSOEntryRadioPanel* InstallQSOEntryRadio(TQSOEntryForm& form, TZrIniFile* viewIni);
