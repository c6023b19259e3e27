#pragma once
// The CW window ("CW"): the TX window the CW sender reads, twelve macro
// buttons, the speed and timing boxes and the TX, CQ, ESC and Tune
// buttons; macro texts turned into keying, automatic CQ and the
// Enter/Space steps of the QSO entry and contest windows.
#include "Utils/core/Utils_String.h"
#include "controls/CaptionPanelZr.h"
#include "radio/keying/CWSenderWindow.h"
#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QAction;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QTimer;
class QWidget;
class TTrxData;
class TZrIniFile;

// What the window reaches in the windows above radio/. Filled by app/
// (app/links/radio/CWLink.cpp); every member may stay empty: that window is not
// open, a question answers false or empty, nothing happens. The QSO entry
// call, its save and the contest store are CatMacroHooks()'.
struct TCWFormHooks {
    // The contest window exists, its "Use Enter/Space mode" is checked, it
    // runs CQ (not S&P), it is visible; its call box and its first
    // received-number box.
    std::function<bool()> ContestWindowExists, ContestUseEnterSpace, ContestRunsCQ, ContestVisible;
    std::function<QString()> ContestCall, ContestReceivedNumber;
    // Focus: the contest call box; the first received-number box with its
    // text selected (caretAtEnd: the caret after it).
    std::function<void()> FocusContestCall;
    std::function<void(bool caretAtEnd)> FocusContestNumber;
    // The contest window's speed box set without its change handler.
    std::function<void(int speed)> ContestShowSpeed;
    // The QSO entry window: its "DXpedtion mode" (1) or "DX hunter mode"
    // (2), 0 none or no window; visible; its call box focused; the window
    // focused; its CW speed label refreshed; a wheel turn.
    // Empty: no QSO entry window (0, false, nothing happens).
    std::function<int()> EntryMode;
    std::function<bool()> EntryVisible;
    std::function<void()> FocusEntryCall, FocusEntryWindow, EntrySpeedLabel;
    std::function<void(int delta)> EntryWheel;
    // Keys the window does not take: the main window's key handler.
    // "Set Macros file": the main settings name the new CW macro file (its
    // name relative to INI/) and the program takes it. False: not taken.
    std::function<bool(const QString& fileName)> SetMacrosFile;
    // "Setup CW/PTT": the active radio's setup dialog.
    std::function<void(int radio)> SetupCWPTT;
};
TCWFormHooks& CWFormHooks();

class TCWForm : public TCaptionPanelForm, public TCWSenderWindow {
public:
    // `viewIni` keeps the place and the ticks (may be null); the macro file
    // is CatMacroHooks().CWMacrosFile().
    TCWForm(QWidget* owner, TZrIniFile* viewIni);
    ~TCWForm() override;

    // --- Sending -----------------------------------------------------------
    void SendText(const QString& text);
    // The Enter/Space step; key 0 resets the state to idle. Clears the key
    // when it acted.
    void SendCWMode(uint16_t& key, TShiftState shift);
    bool GetTxOn() const;
    void SetTxOn(bool on);
    void TxOnChangeProc();
    void TxPause();
    void DoAfterRX();
    void ClearTXBuffer();
    void ButtonTuneClick();
    // ESC (button or key); `fromKey` adds the key's close and focus steps.
    void EscClick(bool fromKey);
    void FButtonClick(int n, uint16_t modifiers);  // 1..12
    bool HotKeys(int id);

    // --- Automatic CQ ----------------------------------------------------------
    bool AutoCQ() const { return FAutoCQTag > 0; }
    void SetAutoCQ(bool on);
    void StartAutoCQ();
    void AutoCQTimerTick();  // the 1 s timer's step (public: tests drive it)
    int AutoCQInterval() const;

    // --- The bar -----------------------------------------------------------------
    void CWView();
    void SpeedEditChange(bool fromContest = false);
    void SetButtonCaption(uint16_t modifiers);
    void ShowButtonRows();

    // --- The TX window -------------------------------------------------------
    int GetTxPosition() const { return FSentPos; }
    void SetTxPosition(int pos);
    // how: 0 replace all and keep the sent position, 1 insert at the caret,
    // 2 append at the end.
    void SetTxWindowText(const QString& text, int how);
    QTextEdit* GetCurrentTxWindow() const { return TxWindow; }
    QSpinBox* GetCurrentSpeedEdit() const { return SpeedEdit; }
    void PasteSplitIntoGroups();
    // "Set Macros file" with the file chosen: a file of the INI/ folder of
    // the data folder becomes the CW macro file; its settings and captions
    // are read. False (with a message) for a file elsewhere.
    bool SetMacrosFile(const QString& fileName);
    static int CWModeState();

    // --- TCWSenderWindow ---------------------------------------------------------
    QString TxText() const override { return FText; }
    int SentPos() const override { return FSentPos; }
    void SetSentPos(int count) override { SetTxPosition(count); }
    void ReplaceTxText(int from, int count, const QString& text) override;
    void BeginTxUpdate() override;
    void EndTxUpdate() override;
    void ClearTxWindow() override { SetTxPosition(0); }
    int Speed() const override;
    void ShowSpeed(int speed) override;
    double DashLength() const override;
    double DashDotDelay() const override;
    double LetterDelay() const override;
    int NumberStyle() const override { return FNumberStyle; }
    bool AutoSend() const override;
    int RxDelayMs() const override { return RXDelay; }
    int AfterRXFlags() const override { return MacrosAfterRX; }
    void SetAfterRXFlags(int flags) override { MacrosAfterRX = flags; }
    void SwitchTransmitOff() override { SetTxOn(false); }
    void AfterRX() override;

    // Controls (object names as the view file keeps them).
    QTextEdit* TxWindow;
    QPushButton* MacroButtons[12];
    QPushButton *TXButton, *CQButton, *ESCButton, *TuneButton, *WinKeyButton;
    QSpinBox* SpeedEdit;
    QDoubleSpinBox *DashDotEdit, *DashDotDelayEdit, *LetterDelayEdit;
    QLabel* PortLabel;
    QWidget *ButtonPanel, *BottomPanel;
    QMenu* PopupMenu;
    QAction *AutoSendMenu, *AfterRXClearMenu, *NothingToTransmitMenu, *EscOnlyClearMenu, *EscCloseMenu,
        *SecondRowMenu, *ThirdRowMenu, *ShowHintMenu, *AutoCQStartMenu;
    QAction* NumberStyleMenus[10];
    QTimer *AutoCQTimer, *AutoStartTimer;

    QColor FSendTextColor{192, 192, 192};
    bool FPause = false;
    int TXDelay = 200, RXDelay = 0, CountSymbolToTx = 1, FNumberStyle = 0, MacrosAfterRX = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenu();
    QStringList ViewProperties() const;
    void ReadSettings();
    TZrIniFile* MacrosFile() const;
    TTrxData* ActiveRadio() const;
    QString MacroText(const QString& key, uint16_t modifiers) const;
    void EditMacro(const QString& key);
    bool TxWindowKey(QKeyEvent* key);
    void OnContentsChange(int position, int removed, int added);
    void ColourRange(int from, int to, const QColor& colour);
    void AutoStartTick();
    void AskAutoCQDelay();
    void AskNumber(const QString& caption, const QString& prompt, int minValue, int maxValue, int& value,
                   const QString& key);
    void StoreQSO();
    void FocusCallBox();
    QColor NormalTextColor() const;

    TZrIniFile* FViewIni;
    bool FRestored = false;
    QString FText;  // the TX window's plain text, kept with every change
    int FSentPos = 0;
    int FAutoCQTag = 0;
    bool FKeyed = false;  // transmit switched on here and not yet off
    int FUpdateDepth = 0;
    uint16_t FCaptionModifiers = 0xFFFF;
};

// The window while it exists; null otherwise.
TCWForm* CWForm();
