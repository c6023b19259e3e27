#pragma once
// The digital-mode window ("DigitalForm"): the frame around one modem
// engine (start, stop, transmit, receive, tune, the mode handed to both
// radios, status bar, keys), the transmit window with its stream words and
// the receive window with its call colouring and the QSO box row that
// mirrors into QSO entry. The engines are TDigitalEngine's (DigitalEngine.h).
//
// Places other branches fill: the MMVARI setup strip's content
// (MMVariSetupPanel, the spectrum panel FFTPanelZr) and the extra receive
// channels (OnChannelChar). The macro buttons, automatic CQ and the level
// bars' mixers are the helpers of digital/macros, which the window owns.
#include "DigitalEngine.h"
#include "digital/macros/DigitalMacrosHost.h"
#include "Utils/core/ThreadsafeString.h"
#include "Utils/core/Utils_String.h"
#include "controls/CaptionPanelZr.h"
#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QFont;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSplitter;
class QTimer;
class TDigitalAutoCQ;
class TDigitalLevels;
class TDigitalMacroButtons;
class TDigitalStatusBar;
class TEditZr;
class TTrxData;
class TZrIniFile;

// What the window reaches above digital/. Filled by app/ (app/links/
// DigitalLink.cpp); every member may stay empty.
struct TDigitalFormHooks {
    // Status panel 0: the program's clock window. Empty: nothing opens.
    std::function<void()> OpenClockWindow;
};
TDigitalFormHooks& DigitalFormHooks();

class TDigitalForm : public TCaptionPanelForm, public TDigitalEngineHost, public TDigitalMacrosHost {
public:
    // `viewIni`: the current view file (engine choice, layout); may be null.
    TDigitalForm(QWidget* owner, TZrIniFile* viewIni);
    ~TDigitalForm() override;

    // --- Frame ---------------------------------------------------------------
    bool ActiveDigital() const { return FActiveDigital; }
    void SetActiveDigital(bool on);
    TEngineType EngineType = etNill;
    TDigitalEngine* Engine() const { return FEngine.get(); }
    // The engine dispatch: an engine not running does nothing.
    void TX();
    void RX();
    void RX_Now();
    void TX_Tone(int timeMs);
    // The radio's receive frequency (caption, spectrum) and sideband changed.
    void RxFreqChangeProc();
    void ModeChangeProc();
    // Hot-key ids 200 (and 1000/1001 of automatic CQ); true when answered.
    bool HotKeys(int idKey);
    // The window's key preview; true when the key was consumed.
    bool PreviewKey(int key, Qt::KeyboardModifiers modifiers);
    void StatusBarClick(int panel, Qt::MouseButton button);
    void ClockTimerTimer();
    // The view is saved with the window open: its place and properties.
    void SaveToView();
    // F1..F12: macro buttons 1..12.
    void FKeyMacro(int n);

    // --- Automatic CQ (TDigitalAutoCQ) -----------------------------------------------
    bool AutoCQ() const;
    void SetAutoCQ(bool on);
    void AutoCQTimerTimer();

    // --- Transmit window --------------------------------------------------------
    int TxPosition() const;
    void SetTxPosition(int value);
    // The TX window's text as the stream reads it (lines joined by CR LF).
    QString TxText() const;
    // Text put in as if pasted: its brackets stay inert.
    void PasteToTxWindow(const QString& text);
    void PasteSplitIntoGroups();
    void ClearTxWindow() { SetTxPosition(0); }
    // "Font TX window" (without underline, which marks sent text) and
    // "Color for send text" (kept in the view file).
    void SetTxFont(const QFont& font);
    void SetSendTextColor(const QColor& color);

    // --- Receive window ---------------------------------------------------------
    // Text to the receive window (the engine's buffer, or `refresh` with
    // none to trim it), as the 100 ms tick hands it over.
    void AddTextToRXWindow(const QString& text, bool refresh, bool keyMouseDown);
    void RXTimerTimer();
    void RXWindowMainChangeLine(int line);
    void HighlightCall(TEditZr& window, int line, int first, int last, const QString& word);
    void RxFirstVisibleLineChange();
    void ContinueScroll();
    // A double click on `selection` with Ctrl / Alt held.
    void RxDoubleClick(const QString& selection, bool ctrl, bool alt);
    // A copy-to item by its target ("Call", "Receive Nr", "Name", ...), on LastSelText.
    void CopyTo(const QString& target);
    void ClearRXWindow();

    // --- QSO boxes -----------------------------------------------------------------
    void Panel2Control2Change();
    void OtherBoxChange(QLineEdit* box);
    void QSOButtonClick();
    void ClearButtonClick();
    // The call box's text put in without its change handler, then the
    // handler run (QSO entry, current call and contest call edit).
    void SetCallBoxText(const QString& call, const QString& defaultReport = QString());

    // --- TDigitalEngineHost --------------------------------------------------------
    TThreadsafeString& ReceivedStr() override { return FReceivedStr; }
    void AddCharToRXWindow(QChar c, int channel) override;
    QChar GetNextTxChar() override;
    QString GetNextTxText() override;
    void ProcessTxCommands() override;
    void AddTextToTxWindow(const QString& text, bool clear) override;
    void DoAfterRX() override;
    void SetTrxDigitalMode() override;
    void SetTxOn(bool on) override;
    bool RadioTransmits() const override;
    void SetRadioCarrierFreq(int hz) override;
    bool RadioLSB() const override;
    void WaitTxDelay() override;
    void SetStatusText(int panel, const QString& text) override;
    void AddStartNote(const QString& text) override;
    // The notes of the running engine's start, as AddStartNote got them.
    QStringList StartNotes() const { return FStartNotes; }
    void RefreshEngineState() override;
    QWidget* Window() override { return this; }
    QString ViewFileName() const override;
    const QFont* RxWindowFont() const override;
    void RxWindowChangeLine(TEditZr* pane, int line) override;
    void SwitchAutoCQOff() override { SetAutoCQ(false); }
    void CloseCwPtt() override;
    QString CATFileName() const override;
    QMenu* AutoCQMenu() override;
    uint64_t RadioRxFreq() const override;
    void SetRadioRxFreq(uint64_t hz) override;
    bool StripButtonClick(int panel) override;
    void OpenCwPtt() override;
    int TxDelayMs() const override;
    TZrIniFile* ViewIni() const override { return FViewIni; }

    // --- TDigitalMacrosHost (Window, AddTextToTxWindow, RadioTransmits above) ------------
    uint64_t RxFreqHz() const override;
    void SetCallBoxCall(const QString& call) override { SetCallBoxText(call); }
    void SetWindowCaption(const QString& caption) override;

    // --- Helpers: macro buttons, automatic CQ, sound levels ---------------------------------
    TDigitalAutoCQ* AutoCQHelper;
    TDigitalMacroButtons* MacroButtons;
    TDigitalLevels* Levels;
    void SavePaneHeights();
    void RestorePaneHeights();
    // The engine spectrum menu's "Auto CQ" (made once, kept in a hidden holder).
    QMenu* FSpectrumAutoCQMenu = nullptr;

    // --- State ------------------------------------------------------------------------
    QString CATSection = QStringLiteral("CATSetup");
    bool UseMMVariPort = false;
    int16_t FTxOffset = 0;
    int MacrosAfterRX = 0;
    QString LastDecodeCall, LastSelText;
    bool KeyMouseDown = false, FWasDblClick = false;
    QColor FSendTextColor{0xC0, 0xC0, 0xC0};
    // Makes the engine a view chooses (tests put a fake here).
    std::function<std::unique_ptr<TDigitalEngine>(TEngineType type, TDigitalEngineHost& host)> EngineFactory =
        MakeDigitalEngine;
    // A character for extra receive channel 1..4 (the channel windows).
    std::function<void(QChar c, int channel)> OnChannelChar;

    // --- Components (object names as the view file keeps them) --------------------------
    QWidget *MMVariFFTPanel, *MMVariSetupPanel, *FFTPanelZr, *XMMVLvl;
    QWidget* MacrosPanel;
    QWidget* Panel2;
    QLabel *Panel2Control1, *Panel2Control3, *Panel2Control5, *Panel2Control7, *Panel2Control9;
    QLineEdit *Panel2Control2, *Panel2Control4, *Panel2Control6, *Panel2Control8, *Panel2Control10;
    QPushButton *Panel2Control11, *Panel2Control12, *Panel2Control13, *Panel2Control14;
    // The same five boxes by their meaning.
    QLineEdit *CallBox, *NameBox, *QTHBox, *RSTSBox, *RSTRBox;
    TEditZr *RXWindowMain, *TxWindow;
    QSlider *RXLevelTrackBar, *TXLevelTrackBar;
    QSplitter *MacrosSplitter, *TextSplitter;
    QPushButton* ScrollTelnetButton;
    QPushButton *ActiveButton, *TXButton, *AFCButton, *NETButton, *ATCButton, *TXOFFButton;
    TDigitalStatusBar* StatusBar;
    QTimer *ClockTimer, *RXTimer, *AutoCQTimer, *MMVari_TXOffTimer;
    QMenu *PopupMenu, *CopyToMenu, *TxPopupMenu, *VolumeMenu, *ModeMenu, *SpeedMenu;
    QAction *NotShowFreqMenu, *NotUseCarrierFreqMenu, *ColorSelectForCallMenu, *DefBkColorForCallMenu,
        *UnderlineSelectForCallMenu, *SelectOwnCallMenu, *ClearSelDblClickMenu, *ClearRXWindowMenu;
    QAction *ReceiveLevelMenu, *TransmitLevelMenu;
    QAction *SetMacrosFileMenu, *SetupVolumeMenu, *UPDOWNMacrosPanelMenu;
    QAction *ReceiveNr_CopyToMenu, *Name_CopyToMenu, *QTH_CopyToMenu;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList FStartNotes;
    void BuildLayout();
    void BuildMenus();
    void BuildHelpers();
    // "UP/DOWN macros panel": Tag 1 the macro panel at the bottom, 0 at the top.
    void PlaceMacrosPanel();
    QStringList ViewProperties() const;
    TTrxData* ActiveRadio() const;
    bool StartEngine(QString& why);
    void StopEngine();
    void ReturnToReceive();
    bool ExecuteTxCommand();
    void PaintSent(int from, int to);
    void SendCustomCommand(const QString& key);
    void ShowActiveState();
    QString MacroFieldValue(const QString& word) const;

    TZrIniFile* FViewIni;
    bool FRestored = false;
    bool FActiveDigital = false;
    bool FShown = false;
    std::unique_ptr<TDigitalEngine> FEngine;
    TThreadsafeString FReceivedStr;
    int FRxTag = 0;  // the receive window's Tag: 0 following, -1 scrolled back
    bool FInsideRXAdd = false;
    bool FHighlighting = false;
    mutable QFont FRxFont;  // RxWindowFont's copy
};

// The window while it exists; null otherwise.
TDigitalForm* DigitalForm();
