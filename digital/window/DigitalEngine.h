#pragma once
// The digital-mode window's modem engines and what an engine may ask of the
// window. The window (TDigitalForm) implements TDigitalEngineHost; each
// engine derives TDigitalEngine; MakeDigitalEngine builds the one a view
// chooses. All calls are on the main thread unless said.
#include <QString>
#include <cstdint>
#include <memory>

class QFont;
class QMenu;
class QPoint;
class QWidget;
class TEditZr;
class TThreadsafeString;
class TZrIniFile;

enum TEngineType { etMMVari = 0, etMMTTY = 1, etFldigi = 2, etSDC = 3, etNill = 4 };

class TDigitalEngineHost {
public:
    virtual ~TDigitalEngineHost() = default;

    // Text received (and echoed) by the engine, not yet shown; the only
    // buffer engine threads may write.
    virtual TThreadsafeString& ReceivedStr() = 0;
    // A character for an extra receive channel (1..4); 0 is the main window.
    virtual void AddCharToRXWindow(QChar c, int channel) = 0;

    // The transmit window's stream: the next character (0 when none) after
    // the command words at the sending position ran (character engines), or
    // the run up to the next "[" (run engines, followed by ProcessTxCommands).
    virtual QChar GetNextTxChar() = 0;
    virtual QString GetNextTxText() = 0;
    virtual void ProcessTxCommands() = 0;
    virtual void AddTextToTxWindow(const QString& text, bool clear) = 0;

    // The engine is back in receive: the after-receive actions.
    virtual void DoAfterRX() = 0;
    // The engine's mode or submode changed: hand it to both radios.
    virtual void SetTrxDigitalMode() = 0;

    // The active radio: PTT, whether it transmits, its audio carrier.
    virtual void SetTxOn(bool on) = 0;
    virtual bool RadioTransmits() const = 0;
    virtual void SetRadioCarrierFreq(int hz) = 0;
    virtual bool RadioLSB() const = 0;
    // The CW window's transmit delay, waited with messages processed.
    virtual void WaitTxDelay() = 0;

    // Status bar panel text (panels as the window numbers them) and a
    // repaint of the engine state panels.
    virtual void SetStatusText(int panel, const QString& text) = 0;
    virtual void RefreshEngineState() = 0;
    // What the start lacks (no mixer, no modem): the window gathers the
    // notes of one start into one line of its status bar, never a box.
    virtual void AddStartNote(const QString& text) = 0;

    // The window, as parent for boxes, menus and panels; the current view
    // file's path (engine settings live there).
    virtual QWidget* Window() = 0;
    virtual QString ViewFileName() const = 0;

    // --- For engines with panels of their own (defaults: nothing) ---------
    // The receive window's font; the extra channel windows take it. Null:
    // the application's font.
    virtual const QFont* RxWindowFont() const { return nullptr; }
    // A line of a receive pane changed (call highlighting); the extra
    // channel windows bind their panes to it.
    virtual void RxWindowChangeLine(TEditZr* pane, int line)
    {
        (void)pane;
        (void)line;
    }
    // Automatic CQ off (an engine that cannot send ends the cycle).
    virtual void SwitchAutoCQOff() {}
    // The active radio's PTT and CW ports closed, for an engine that keys
    // a port of its own; and its CAT settings file (empty: none).
    virtual void CloseCwPtt() {}
    virtual QString CATFileName() const { return QString(); }
    // The "Auto CQ" sub-menu an engine's spectrum menu carries; null: none.
    virtual QMenu* AutoCQMenu() { return nullptr; }
    // The active radio's receive frequency in hertz (0: unknown), and
    // setting it ("Align").
    virtual uint64_t RadioRxFreq() const { return 0; }
    virtual void SetRadioRxFreq(uint64_t hz) { (void)hz; }
    // A button of an engine's strip that the window answers as a status
    // panel click (6 TX, 7 AFC, 8 NET, 9 ATC; -1 "TXOFF"); false: the
    // window does not, the engine acts itself.
    virtual bool StripButtonClick(int panel)
    {
        (void)panel;
        return false;
    }
    // The ports taken back by an engine whose outside program keyed the
    // radio through them while it ran (see CloseCwPtt).
    virtual void OpenCwPtt() {}
    // The CW window's transmit delay in ms, for an engine that hands it to
    // its program instead of waiting itself.
    virtual int TxDelayMs() const { return 0; }
    // The current view's settings as the program holds them (changes not
    // yet saved included); null: read ViewFileName().
    virtual TZrIniFile* ViewIni() const { return nullptr; }
};

class TDigitalEngine {
public:
    virtual ~TDigitalEngine() = default;
    virtual TEngineType Type() const = 0;

    // Start the modem. False when it did not start: the engine has shown its
    // box, `why` holds the reason for the status bar.
    virtual bool Start(QString& why) = 0;
    virtual void Stop() = 0;

    virtual void TX() = 0;        // start transmitting
    virtual void RX() = 0;        // receive once the handed-over text has gone
    virtual void RX_Now() = 0;    // stop at once
    virtual void TX_Tone(int timeMs) = 0;

    // The audio carrier at activation, in Hz (0 when the engine has none).
    virtual int Carrier() = 0;
    // Log mode and submode of the engine's modem ("RTTY", "" by default).
    virtual void ModeSubMode(QString& mode, QString& subMode) const
    {
        mode = QStringLiteral("RTTY");
        subMode.clear();
    }
    // The radio's sideband changed.
    virtual void SidebandChanged(bool lsb) { (void)lsb; }
    // The window's 100 ms receive tick, before the received text is shown.
    virtual void RxTick() {}

    // The spectrum strip and level bars the window shows for this engine.
    virtual bool ShowsSpectrum() const { return false; }
    virtual bool UsesMixers() const { return true; }

    // --- Engine 0's strip and channel windows (defaults: none) ------------
    // The setup strip with its spectrum, made once into `parent` (the
    // window's spectrum strip); null when the engine has none.
    virtual QWidget* SpectrumStrip(QWidget* parent)
    {
        (void)parent;
        return nullptr;
    }
    // A click on status panel `panel` at a screen point; false when the
    // engine does not answer that panel (1 mode menu, 2 speed menu, 7 AFC,
    // 8 NET, 9 ATC for engine 0).
    virtual bool StatusPanelClick(int panel, const QPoint& globalPos)
    {
        (void)panel;
        (void)globalPos;
        return false;
    }
    // Whether owner-drawn state panel 7 (AFC), 8 (NET) or 9 (ATC) is on.
    virtual bool StatePanelOn(int panel) const
    {
        (void)panel;
        return false;
    }
    // The engine state display, after every click on the strip or the
    // status bar.
    virtual void ShowEngineState() {}
    // The radio's receive frequency changed (the spectrum's scale).
    virtual void RxFreqChanged(uint64_t rxHz) { (void)rxHz; }
    // The receive pane of extra channel window 1..4 that AddCharToRXWindow
    // appends to; null when that window is not open.
    virtual TEditZr* ChannelRxWindow(int channel)
    {
        (void)channel;
        return nullptr;
    }
    // Extra channel window 1..4 opened (at the carrier last clicked), or
    // all of them closed.
    virtual void OpenChannelWindow(int channel) { (void)channel; }
    virtual void CloseChannelWindows() {}
};

// The engine for a [DigitalSetup] DigitalEngine value; null for an engine
// this system does not have (the window then reports it).
std::unique_ptr<TDigitalEngine> MakeDigitalEngine(TEngineType type, TDigitalEngineHost& host);
