#pragma once
// The CW window as the CW character sender (TGetCharThread) sees it: what
// the sender reads and changes there. The CW window implements it and
// registers itself with SetCWSenderWindow while it exists ("the CW window
// exists" for StartTXThread); tests give a fake. Every call is made on the
// main thread.
#include <QString>

class TCWSenderWindow {
public:
    virtual ~TCWSenderWindow() = default;

    // --- The TX window -------------------------------------------------------
    // The whole text, and how many of its characters are sent (they are
    // coloured and read-only; the sender moves the count forward only).
    virtual QString TxText() const = 0;
    virtual int SentPos() const = 0;
    virtual void SetSentPos(int count) = 0;
    // Replaces `count` characters from the 0-based `from` by `text` (a
    // command cut off, a field's value, the live call); the caret keeps its
    // place in the text.
    virtual void ReplaceTxText(int from, int count, const QString& text) = 0;
    // One fetch's changes come between these two (one repaint).
    virtual void BeginTxUpdate() = 0;
    virtual void EndTxUpdate() = 0;
    // A WinKeyer's paddle break-in.
    virtual void ClearTxWindow() = 0;

    // --- The window's settings ------------------------------------------------
    // The speed box (characters per minute, words per minute for a
    // WinKeyer), and showing a new speed: the box set without its change
    // handler, the QSO entry window's CW speed label and the contest
    // window's speed box following.
    virtual int Speed() const = 0;
    virtual void ShowSpeed(int speed) = 0;
    // The three timings in dots (dash 3.0, dash/dot delay 1.0, letter 3.0).
    virtual double DashLength() const = 0;
    virtual double DashDotDelay() const = 0;
    virtual double LetterDelay() const = 0;
    // The cut-number style 0..9 for digits inside "{" and "}".
    virtual int NumberStyle() const = 0;
    // "Auto send": the transmission ends when nothing is left to send.
    virtual bool AutoSend() const = 0;
    // The RX delay in milliseconds.
    virtual int RxDelayMs() const = 0;
    // The after-RX flags (1 clear, 2 save, 4 focus) that "[RX:CSF]",
    // "[RXSAVE]", "[RXCLEAR]" and "[RXANDCLEAR]" set.
    virtual int AfterRXFlags() const = 0;
    virtual void SetAfterRXFlags(int flags) = 0;

    // --- The ends of a transmission -------------------------------------------
    // A WinKeyer went idle at the end (or with "Auto send"): the window
    // switches its transmit off.
    virtual void SwitchTransmitOff() = 0;
    // A transmission through Brantor ended by itself: after the RX delay the
    // radio's transmit is off; the window runs its after-RX step.
    virtual void AfterRX() = 0;
};

// The CW window while it exists; null otherwise.
void SetCWSenderWindow(TCWSenderWindow* window);
TCWSenderWindow* CWSenderWindow();
