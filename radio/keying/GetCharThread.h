#pragma once
// Topics: the CW character sender: the CW window's TX text to Brantor
//         (through its text map) or to a WinKeyer, character by character,
//         with the live call, the control words, cut numbers and speed
//         changes; the server end it drives.
#include "cwkey/CWServerCommands.h"
#include "Utils/core/Utils_Thread.h"
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TCWSenderWindow;
class TTrxData;
class TWinKey2;

// Brantor as the sender drives it: its commands and its text map. The
// real one is the CW server link's (CWServerLink.h); tests give a fake.
class TCWServerEnd {
public:
    virtual ~TCWServerEnd() = default;
    virtual void SendCommand(const QString& command) = 0;
    // False when the map's mutex was not had (nothing written, nothing read).
    virtual bool WriteMap(const QString& text) = 0;
    virtual bool ReadMap(QString& text) = 0;
    // Waiting for Brantor to take or answer: a mark of the map taken before
    // a read, then a sleep until the map differs from it. The plain form
    // polls: 1 ms, whatever the mark.
    virtual uint32_t MapChangeMark() { return 0; }
    virtual void WaitForMapChange(uint32_t mark);
};
TCWServerEnd& BrantorServerEnd();

// Codes in the text for the keyer.
constexpr char16_t cwEndOfText = 0x14, cwSpeedCode = 0x15, cwWinKeySpeedCode = 0x1C;

// A digit in a group in braces by the cut-number style (0..9); `leading`:
// it begins a word.
QChar CutNumberChar(QChar c, int style, bool leading);
// Text as the WinKeyer takes it: upper case in the ANSI code page,
// Cyrillic as Latin letters (0x1B joining two into one sign), "_" as two
// half spaces "||"; a 0x1C and the speed byte after it as they are.
QByteArray WinKeyText(const QString& chars);
// Bytes the WinKeyer will echo: 0x20..0x7F except "|" and 0x1C's byte.
int WinKeyPrintableCount(const QByteArray& bytes);

// One radio's sender. For Brantor it runs from the start of a
// transmission to its end; for a WinKeyer from the port's opening to its
// closing, fetching only while a transmission is on (Resume starts one).
// It never touches a window itself: every fetch runs on the main thread,
// and Stop releases a fetch that waits for the main thread, so stopping
// from the main thread (ESC) never waits on it.
class TGetCharThread : public TZrThread, public std::enable_shared_from_this<TGetCharThread> {
public:
    // `winKey` null: Brantor's loop on `server`.
    TGetCharThread(TCWSenderWindow& window, int numberRadio, TCWServerEnd& server, TWinKey2* winKey,
                   int cwPriority);
    ~TGetCharThread() override;

    void Pause() { DoPause = true; }
    // A WinKeyer's next transmission: fetching goes on.
    void Resume() { FActive = true; }
    // Ends the thread (main thread): a waiting fetch is let go, the thread
    // is waited for. Its end then sends nothing to the window.
    void Stop();
    // The thread ended by itself (on the main thread, queued).
    std::function<void()> OnEnded;

    // The fetch step (main thread; public for tests).
    void FetchTxChars();
    QString CharsToSend;

protected:
    void Execute() override;

private:
    void Execute_CWServer();
    void Execute_WinKey();
    // Runs `f` on the main thread and waits; false when it did not run
    // (the thread was stopped, or the program is not in state 2).
    bool OnMain(const std::function<void()>& f);
    QChar NextTxChar();
    void ApplyPendingSpeeds(int delta);
    void WaitMs(int ms);
    void WaitForMapChange(uint32_t mark);

    TCWSenderWindow& CWForm;
    int NumberRadio;
    TCWServerEnd& FServer;
    TWinKey2* FWinKey;
    int FPriority;
    bool IsNextCharLeading = true;
    bool SetNumberStyle = false;
    int RequestCharPos = 1;
    bool SengingCallMacros = false;
    int BeginCallMacrosPos = 0;
    int LengthCall = 0;
    int SendingCallCharPos = 0;
    QString SendingCallChar;
    std::atomic<bool> DoPause{false};
    int SetSpeed = 0;
    bool FAutoSend = false;
    std::atomic<bool> FActive{true};

    struct TMainCall;
    std::mutex FCallLock;
    std::shared_ptr<TMainCall> FPending;
    std::atomic<bool> FStopped{false};
};
