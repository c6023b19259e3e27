#pragma once
// What the digital-mode window's helpers (macro buttons, automatic CQ,
// sound levels) need of the window. TDigitalForm implements it beside
// TDigitalEngineHost; members of the same name serve both. Main thread.
#include <QString>
#include <QWidget>
#include <cstdint>

class TDigitalMacrosHost {
public:
    virtual ~TDigitalMacrosHost() = default;

    // The window: parent of dialogs and menus, owner of the caption.
    virtual QWidget* Window() = 0;
    // Expands and appends a macro text to the transmit window (Clear empties it first).
    virtual void AddTextToTxWindow(const QString& text, bool clear) = 0;
    // The active radio transmits; its receive frequency in Hz.
    virtual bool RadioTransmits() const = 0;
    virtual uint64_t RxFreqHz() const = 0;
    // Puts a call into the call box (which hands it on to QSO entry).
    virtual void SetCallBoxCall(const QString& call) = 0;
    // The window's caption (the automatic-CQ countdown shows there).
    virtual void SetWindowCaption(const QString& caption)
    {
        if (QWidget* w = Window())
            w->setWindowTitle(caption);
    }
};
