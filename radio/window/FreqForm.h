#pragma once
// The frequency window: the active radio's receive (and, when different,
// transmit) frequency as LED digits, its indicators, the lock, the mode
// menu and the band, mode and macro buttons of INI/FreqFormMacros.ini.
#include "FreqFormLayout.h"
#include <QWidget>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QAction;
class QColor;
class TLedLabel;
class TTrxData;
class TZrIniFile;

// What the window needs of higher windows; each member may stay empty.
struct TFreqFormHooks {
    // A macro line beginning with "[": the main window's key-command runner.
    std::function<void(const QString& line)> RunKeyCommand;
    // Keys go to the main window's key handler.
    // A right click elsewhere: the band and mode dialog, modal.
    std::function<void()> BandModeSelect;
    // A right click on a button: the macro button editor on the macro file.
    // Empty: a right click on a macro button edits nothing.
    std::function<void(const QString& buttonName, TZrIniFile& macroFile)> MacroButtonEditor;
    // Keyboard tuning (the "K" mark) is running.
    std::function<bool()> KeyboardTuning;
    // The colour dialog preset with `colour`; false when cancelled. Empty:
    // the system's colour dialog.
    std::function<bool(QColor& colour)> ChooseColour;
};
TFreqFormHooks& FreqFormHooks();

class TFreqForm : public QWidget {
public:
    // `viewIni` holds the "FreqForm" LED settings; `macroFile` is
    // INI/FreqFormMacros.ini (saved when changed at destruction).
    TFreqForm(TZrIniFile* viewIni, std::unique_ptr<TZrIniFile> macroFile, QWidget* parent = nullptr);
    ~TFreqForm() override;

    void GlobalCatProc();
    void ModeChangeProc();

    // Tuning at x over the receive or transmit label; `up` steps up.
    void TuneAt(bool transmitLabel, int x, bool up);
    void ToggleLock();
    // The mode menu's items, rebuilt each time: "Band Map", "-", the modes.
    void BuildModeMenu(QMenu& menu);
    void ChooseMode(const QString& caption);
    void BandButtonClick(int index);   // 0-based
    void ModeButtonClick(int index);   // 0-based
    void MacroButtonClick(int index);  // 0-based
    void LayoutButtons();
    int LedRowCount() const { return FLedRows; }
    // The LED settings items of a row (0 RX, 1 TX): a colour (0 visible
    // segments, 1 invisible segments, 2 back), stored in the view file and
    // applied; the digit count (8..10) through the value prompt.
    void ChooseLedColour(int row, int which);
    void AskDigitCount(int row);

    TLedLabel* RXFreqLabel = nullptr;
    TLedLabel* TXFreqLabel = nullptr;
    QLabel *ModeLabel, *SplitLabel, *RitXitValueLabel, *VfoLabel, *RitOnLabel, *XitOnLabel, *RxMark, *TxMark,
        *KLabel, *LLabel;
    QWidget *FreqPanel, *ButtonPanel;
    QGroupBox *ModesBox, *BandsBox, *MacrosBox;
    QPushButton *ModeButtons[6], *BandButtons[12], *MacrosButtons[18];
    QMenu* PopupMenu() const { return FPopup; }
    QAction *ModePanelVisible, *BandPanelVisible, *MacrosPanelVisible, *ShowButtonHint, *InverseMouseButtons;
    QAction *ShowInvisible[2];  // RX, TX

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyLedSettings(TLedLabel* label, const QString& prefix);
    void RebuildLedRows(int rows);
    void CaptionButtons();
    void PanelsChanged();
    TTrxData* Radio() const;
    int Digits(const QString& prefix) const;

    TZrIniFile* FViewIni;
    std::unique_ptr<TZrIniFile> FMacroFile;
    QMenu* FPopup;
    int FLedRows = 0;
    QPoint FDragStart;
    bool FMacroDown[18] = {};
};
