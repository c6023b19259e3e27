#pragma once
// The digital-mode window's modem engines and what an engine may ask of the
// window. The window (TDigitalForm) implements TDigitalEngineHost; each
// engine derives TDigitalEngine; MakeDigitalEngine builds the one a view
// chooses. All calls are on the main thread unless said.
#include <QString>
#include <memory>

class QWidget;
class TThreadsafeString;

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

    // The window, as parent for boxes, menus and panels; the current view
    // file's path (engine settings live there).
    virtual QWidget* Window() = 0;
    virtual QString ViewFileName() const = 0;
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
};

// The engine for a [DigitalSetup] DigitalEngine value; null for an engine
// this system does not have (the window then reports it).
std::unique_ptr<TDigitalEngine> MakeDigitalEngine(TEngineType type, TDigitalEngineHost& host);
