#pragma once
// Topics: engine 0's setup strip (MMVariSetupPanel with its four panels),
// the level meter beside the spectrum (TXMMVLvl) and the spectrum panel,
// as one widget the digital-mode window places in its spectrum strip.
// Controls carry their component names: the view file and the tests find
// them by name.
#include <QString>
#include <QWidget>
#include <array>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class TColorButtonZr;
class TFFTPanelZr;
class TModemControl;

// The level meter of one channel: the signal-to-noise figure as a bar with
// the squelch level as a line (both 0..100 dB scaled to the height).
class TXMMVLvl : public QWidget {
public:
    explicit TXMMVLvl(QWidget* parent, const QString& name);
    // Draw(channel) of the modem's package: the current figures of `modem`.
    void Draw(const TModemControl* modem, int channel);
    int Level() const { return FLevel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FLevel = 0, FSquelch = 0;
};

class TMMVariStrip : public QWidget {
public:
    explicit TMMVariStrip(QWidget* parent);

    QWidget* MMVariSetupPanel = nullptr;
    // RX/TX panel
    QWidget* RXTXPanel = nullptr;
    QPushButton* AlignButton = nullptr;
    QSpinBox* AlignEdit = nullptr;
    QComboBox* ModeComboBox = nullptr;
    QPushButton* TXOFFButton = nullptr;
    QPushButton* TXButton = nullptr;
    // BPF panel
    QWidget* BPFPanel = nullptr;
    std::array<TColorButtonZr*, 4> BPFButtons{};
    // Carrier panel
    QWidget* CarrierPanel = nullptr;
    QSpinBox* TimingEdit = nullptr;
    TColorButtonZr* ATCButton = nullptr;
    QComboBox* SpeedComboBox = nullptr;
    QComboBox* RXCarrierComboBox = nullptr;
    QComboBox* TXCarrierComboBox = nullptr;
    QSpinBox* RXUpDown = nullptr;
    QSpinBox* TXUpDown = nullptr;
    TColorButtonZr* NETButton = nullptr;
    TColorButtonZr* AFCButton = nullptr;
    // Spectrum buttons panel
    QWidget* FFTButtonsPanel = nullptr;
    std::array<TColorButtonZr*, 4> WidthButtons{};  // tags 3000, 2000, 1000, 500
    TXMMVLvl* AFCLvl = nullptr;                     // the frequency-error view
    TColorButtonZr* BtnFFT0 = nullptr;
    TColorButtonZr* BtnFFT1 = nullptr;

    TXMMVLvl* XMMVLvl = nullptr;
    TFFTPanelZr* FFTPanelZr = nullptr;

    // The strip's pop-up menu: which panels show.
    QMenu* StripMenu = nullptr;
    QAction* ViewRXTXPanelMenu = nullptr;
    QAction* ViewBPFPanelMenu = nullptr;
    QAction* ViewCarrierPanelMenu = nullptr;
    QAction* ViewFFTPanelMenu = nullptr;

    // The spectrum panel's pop-up menu.
    QMenu* FFTMenu = nullptr;
    QAction* SetTXFreqMenu = nullptr;
    QAction* SquaredViewMenu = nullptr;
    QAction* LogarifmicViewMenu = nullptr;
    QAction* MaxSignalViewMenu = nullptr;
    QAction* SetNoteMenu = nullptr;
    QAction* ClearNoteMenu = nullptr;
    QAction* SetNotchMenu = nullptr;
    QAction* ClearAllNotchMenu = nullptr;
    QMenu* SubChanelMenu = nullptr;
    std::array<QAction*, 4> ChanelMenus{};  // "Chanel1Menu" .. "Chanel4Menu"
    QAction* CloseAllChanelMenu = nullptr;
    QMenu* SetupMenu = nullptr;  // "Setup..."
    QAction* SetupMMVARIMenu = nullptr;
    QAction* SelectSoundCardMenu = nullptr;
    QAction* ColorFFTMenu = nullptr;
    QAction* NotShowFreqMenu = nullptr;
    QAction* NotUseCarrierFreqMenu = nullptr;
    QAction* SetFreqStepMenu = nullptr;
    QAction* TXOffsetMenu = nullptr;

    // The mode and speed menus of status panels 1 and 2.
    QMenu* ModeMenu = nullptr;
    QMenu* SpeedMenu = nullptr;

    // ArrangeSetupPanels: the checked panels left to right.
    void ArrangeSetupPanels();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
