/*
 * Sends the CW window's text one character at a time from a worker thread, either through the CW
 * server's shared map or to a WinKeyer. The worker reaches the window only through OnMain, which
 * runs FetchTxChars on the main thread and blocks until CharsToSend is filled; FetchTxChars calls
 * NextTxChar, which resolves macros in the text. Fetching so late lets the operator edit text that
 * is not yet sent. Stop cancels a pending hand-off before it joins the thread. When a sender ends
 * without Stop, Execute queues OnEnded to the main thread.
 */
#include "GetCharThread.h"
#include "CWSenderWindow.h"
#include "cwkey/MorseCode.h"
#include "WinKey2.h"
#include "radio/cwserver/CWServerLink.h"
#include "radio/macros/CatMacro.h"
#include "Utils/core/Utils_Ansi.h"
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <thread>

namespace {
TCWSenderWindow* GWindow = nullptr;

class TBrantorServerEnd : public TCWServerEnd {
public:
    void SendCommand(const QString& command) override { SendCommandToCWServer(command); }
    bool WriteMap(const QString& text) override { return CWServerWriteToMapFile(text); }
    bool ReadMap(QString& text) override { return CWServerReadFromMapFile(text); }
    // Brantor wakes the wait when it takes the text or writes "(R"; 20 ms
    // at the most, still well inside a character.
    uint32_t MapChangeMark() override { return CWServerMapChangeMark(); }
    void WaitForMapChange(uint32_t mark) override { CWServerWaitForMapChange(mark, 20); }
};
}  // namespace

void SetCWSenderWindow(TCWSenderWindow* window) { GWindow = window; }
TCWSenderWindow* CWSenderWindow() { return GWindow; }

void TCWServerEnd::WaitForMapChange(uint32_t)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TCWServerEnd& BrantorServerEnd()
{
    static TBrantorServerEnd end;
    return end;
}

// Styles 1 and 2 shorten only a leading zero, styles 3 to 8 their digits anywhere, and style 9
// looks every digit up in a table, so "1258" becomes "AUED". The caller decides what is leading:
// with style 1, "005" after a space becomes "T05", because the first zero already ends the leading
// position.
QChar CutNumberChar(QChar c, int style, bool leading)
{
    const char16_t d = c.unicode();
    if (d < u'0' || d > u'9')
        return c;
    switch (style) {
    case 1: return d == u'0' && leading ? QChar(u'T') : c;
    case 2: return d == u'0' && leading ? QChar(u'O') : c;
    case 3: return d == u'0' ? QChar(u'T') : c;
    case 4: return d == u'0' ? QChar(u'O') : c;
    case 5: return d == u'0' ? QChar(u'T') : d == u'9' ? QChar(u'N') : c;
    case 6: return d == u'0' ? QChar(u'O') : d == u'9' ? QChar(u'N') : c;
    case 7: return d == u'0' ? QChar(u'T') : d == u'1' ? QChar(u'A') : d == u'9' ? QChar(u'N') : c;
    case 8:
        return d == u'0' ? QChar(u'T') : d == u'1' ? QChar(u'A') : d == u'5' ? QChar(u'E') : d == u'9' ? QChar(u'N') : c;
    case 9: {
        static const char16_t map[] = u"TAU34E67DN";
        return QChar(map[d - u'0']);
    }
    default: return c;
    }
}

QByteArray WinKeyText(const QString& chars)
{
    QByteArray out;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QChar c = chars[i];
        if (c.unicode() == cwWinKeySpeedCode) {
            out.append(char(cwWinKeySpeedCode));
            // The value byte is copied raw. Treated as text, a speed of 97 would be the letter "a"
            // and come out as "A", which is 65.
            if (i + 1 < chars.size())
                out.append(char(uint8_t(chars[++i].unicode())));
            continue;
        }
        if (c == u'_') {
            out.append("||");
            continue;
        }
        const QString latin = CyrillicAsLatin(c.toUpper());
        out.append(StringToAnsi(latin.toUpper()));
    }
    return out;
}

// Counts the bytes for which the sender expects an echo from the keyer. A speed code is skipped
// with its value, since 35 would otherwise count as "#", and "|" is left out, so the "||" made
// from "_" adds nothing.
int WinKeyPrintableCount(const QByteArray& bytes)
{
    int count = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        if (b == cwWinKeySpeedCode) {
            ++i;
            continue;
        }
        if (b >= 0x20 && b <= 0x7F && b != '|')
            ++count;
    }
    return count;
}

struct TGetCharThread::TMainCall {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Cancelled = false;
};

TGetCharThread::TGetCharThread(TCWSenderWindow& window, int numberRadio, TCWServerEnd& server, TWinKey2* winKey,
                               int cwPriority)
    : CWForm(window), NumberRadio(numberRadio), FServer(server), FWinKey(winKey), FPriority(cwPriority)
{
}

TGetCharThread::~TGetCharThread()
{
    Stop();
}

// A worker waiting in OnMain cannot be served while the main thread sits in wait(), so the pending
// call is cancelled first; without that, both would wait for each other. FStopped is set before
// that to keep Execute from announcing an end that was asked for.
void TGetCharThread::Stop()
{
    FStopped = true;
    Terminate();
    {
        std::lock_guard<std::mutex> lock(FCallLock);
        if (FPending) {
            std::lock_guard<std::mutex> callLock(FPending->Lock);
            FPending->Cancelled = true;
            FPending->Done.notify_all();
        }
    }
    wait();
}

// Runs f on the main thread and returns when it is done. False means that f was not run or had not
// finished when Stop cancelled it; in the latter case f may still be running, so its results must
// not be used.
bool TGetCharThread::OnMain(const std::function<void()>& f)
{
    if (Terminated())
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || IsMainThread()) {
        f();
        return true;
    }
    if (HandOffGatedByState() && !IsProgramWorking())
        return false;
    auto call = std::make_shared<TMainCall>();
    {
        std::lock_guard<std::mutex> lock(FCallLock);
        // Checked again under FCallLock: Stop sets the terminate flag before taking this lock, so
        // either it finds the call in FPending or the worker sees the flag here.
        if (Terminated())
            return false;
        FPending = call;
    }
    // The thread object stays alive while its fetch runs, even when a
    // nested event loop inside the fetch stops and drops it.
    std::weak_ptr<TGetCharThread> self = weak_from_this();
    QMetaObject::invokeMethod(
        app,
        [call, self, f] {
            std::shared_ptr<TGetCharThread> keep = self.lock();
            {
                std::lock_guard<std::mutex> lock(call->Lock);
                if (call->Cancelled || !keep)
                    return;
            }
            // Finished has to be set even when f throws a std::exception, otherwise the worker
            // would wait until Stop.
            try {
                f();
            } catch (const std::exception& e) {
                ReportObjectException("TGetCharThread", e);
            }
            std::lock_guard<std::mutex> lock(call->Lock);
            call->Finished = true;
            call->Done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(call->Lock);
    call->Done.wait(lock, [&] { return call->Finished || call->Cancelled; });
    const bool ran = call->Finished;
    // Released before FCallLock is taken, because Stop takes the two locks in the opposite order
    // and could otherwise deadlock with this.
    lock.unlock();
    std::lock_guard<std::mutex> pendingLock(FCallLock);
    if (FPending == call)
        FPending.reset();
    return ran;
}

void TGetCharThread::WaitMs(int ms)
{
    if (!Terminated())
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TGetCharThread::WaitForMapChange(uint32_t mark)
{
    if (!Terminated())
        FServer.WaitForMapChange(mark);
}

// The steps from "<" and ">" are applied first and an absolute speed after them, so the absolute
// one wins. SetSpeed is cleared once shown; 0 means that none is waiting.
void TGetCharThread::ApplyPendingSpeeds(int delta)
{
    if (delta != 0)
        CWForm.ShowSpeed(CWForm.Speed() + delta);
    if (SetSpeed > 0) {
        CWForm.ShowSpeed(SetSpeed);
        SetSpeed = 0;
    }
}

// Collects at most one character to send, together with the speed changes in front of it.
// RequestCharPos is the 1-based position of the next character, SentPos a count: for "<A" at the
// start of the text and the CW server, CharsToSend becomes "<A", RequestCharPos goes from 1 to 3
// and SentPos becomes 2.
void TGetCharThread::FetchTxChars()
{
    CharsToSend.clear();
    FAutoSend = CWForm.AutoSend();
    CWForm.BeginTxUpdate();
    int delta = 0;
    RequestCharPos = CWForm.SentPos() + 1;
    for (;;) {
        const QChar c = NextTxChar();
        const char16_t u = c.unicode();
        if (u == 0)
            break;
        if (u == cwEndOfText) {
            CharsToSend += c;
            break;
        }
        if (u == cwSpeedCode) {
            const int speed = std::clamp(SetSpeed, 0, 999);
            // The keyer gets the speed as one byte and only from 5 to 99; the server gets exactly
            // three digits, so 90 is sent as "090".
            if (FWinKey) {
                if (speed >= 5 && speed <= 99)
                    CharsToSend += QString(QChar(cwWinKeySpeedCode)) + QChar(char16_t(speed));
            } else {
                CharsToSend += c + QString::number(speed).rightJustified(3, u'0');
            }
            if (speed > 0)
                CWForm.ShowSpeed(speed);
            continue;
        }
        if (u == u'<' || u == u'>') {
            // A WinKeyer gets the resulting speed, in steps of 4: from 28, "<" sends 32. The
            // server gets the character itself, and the window follows in steps of 20.
            if (FWinKey) {
                delta += u == u'<' ? 4 : -4;
                const int speed = CWForm.Speed() + delta;
                if (speed >= 5 && speed <= 99)
                    CharsToSend += QString(QChar(cwWinKeySpeedCode)) + QChar(char16_t(speed));
            } else {
                delta += u == u'<' ? 20 : -20;
                CharsToSend += c;
            }
            ++RequestCharPos;
            continue;
        }
        if (u == u'\n' || u == u'\r' || u == u'{' || u == u'}') {
            if (u == u'{')
                SetNumberStyle = true;
            else if (u == u'}')
                SetNumberStyle = false;
            ++RequestCharPos;
            continue;
        }
        CharsToSend += SetNumberStyle ? CutNumberChar(c, CWForm.NumberStyle(), IsNextCharLeading) : c;
        IsNextCharLeading = u == u' ';
        // While a call is being sent, NextTxChar has already moved the position past the
        // character.
        if (!SengingCallMacros)
            ++RequestCharPos;
        break;
    }
    ApplyPendingSpeeds(delta);
    if (RequestCharPos > 1)
        CWForm.SetSentPos(RequestCharPos - 1);
    CWForm.EndTxUpdate();
}

// Returns the character at RequestCharPos, 0 at the end of the text, or a control code. A macro is
// replaced in the window and the loop reads the same place again. "[CALL]" is sent letter by
// letter from the current call over several fetches: if "ABC" is corrected to "ABXY" after "AB"
// went out, the next letter is "X" and the window shows "ABXY".
QChar TGetCharThread::NextTxChar()
{
    const TCatMacroHooks& hooks = CatMacroHooks();
    for (;;) {
        if (SengingCallMacros) {
            const QString call = hooks.CurrentCall ? hooks.CurrentCall() : QString();
            if (call.size() < SendingCallCharPos) {
                // What the air got stays in the text; the rest of an older
                // call is not sent after a correction that shortened it.
                SengingCallMacros = false;
                CWForm.ReplaceTxText(BeginCallMacrosPos - 1, LengthCall, SendingCallChar);
                RequestCharPos = BeginCallMacrosPos + int(SendingCallChar.size());
                LengthCall = int(SendingCallChar.size());
            } else {
                const QChar ch = call[SendingCallCharPos - 1];
                SendingCallChar += ch;
                const QString shown = SendingCallChar + call.mid(SendingCallCharPos);
                CWForm.ReplaceTxText(BeginCallMacrosPos - 1, SendingCallCharPos == 1 ? 6 : LengthCall, shown);
                LengthCall = int(shown.size());
                RequestCharPos = BeginCallMacrosPos + int(SendingCallChar.size());
                ++SendingCallCharPos;
                return ch;
            }
        }
        const QString text = CWForm.TxText();
        if (RequestCharPos < 1 || RequestCharPos > text.size())
            return QChar(0);
        const QChar c = text[RequestCharPos - 1];
        if (c != u'[')
            return c;
        const QString rest = text.mid(RequestCharPos - 1);
        int pos = 0;
        QString name, args;
        if (ExecuteCatMacroCommand(rest, pos, name, args)) {
            CWForm.ReplaceTxText(RequestCharPos - 1, pos, QString());
            if (name == QLatin1String("RX")) {
                // "C", "S" and "F" add 1, 2 and 4, so "CS" gives 3. These flags replace the old
                // ones, while RXSAVE and the clear commands add to them.
                int flags = 0;
                if (args.contains(u'C', Qt::CaseInsensitive))
                    flags |= 1;
                if (args.contains(u'S', Qt::CaseInsensitive))
                    flags |= 2;
                if (args.contains(u'F', Qt::CaseInsensitive))
                    flags |= 4;
                CWForm.SetAfterRXFlags(flags);
                return QChar(cwEndOfText);
            }
            if (name == QLatin1String("SETSPEED")) {
                bool ok = false;
                const int speed = args.trimmed().toInt(&ok);
                SetSpeed = ok ? speed : 0;
                return QChar(cwSpeedCode);
            }
            if (name == QLatin1String("RXSAVE")) {
                CWForm.SetAfterRXFlags(CWForm.AfterRXFlags() | 2);
                return QChar(cwEndOfText);
            }
            if (name == QLatin1String("RXCLEAR") || name == QLatin1String("RXANDCLEAR")) {
                CWForm.SetAfterRXFlags(CWForm.AfterRXFlags() | 1);
                return QChar(cwEndOfText);
            }
            continue;  // carried out (or the window's): the next character
        }
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return c;  // a "[" that closes nowhere is a character like any other
        QString word = rest.mid(1, close - 1);
        const QString currentCall = hooks.CurrentCall ? hooks.CurrentCall() : QString();
        if (word == QLatin1String("CALL") && !currentCall.isEmpty()) {
            SengingCallMacros = true;
            SendingCallCharPos = 1;
            SendingCallChar.clear();
            BeginCallMacrosPos = RequestCharPos;
            LengthCall = 6;
            continue;
        }
        // Fields of the value are expanded now, so a value holding its own
        // word cannot come back for ever.
        GetMacroFieldValue(word);
        ExpandMacroFields(word);
        CWForm.ReplaceTxText(RequestCharPos - 1, int(close) + 1, word);
    }
}

void TGetCharThread::Execute()
{
    if (FWinKey)
        Execute_WinKey();
    else
        Execute_CWServer();
    // Queued, not called directly: the handler may wait for this thread to finish, which it could
    // not do from inside it. FStopped is tested again there, since Stop may come between queuing
    // and running.
    if (!FStopped && OnEnded) {
        std::weak_ptr<TGetCharThread> self = weak_from_this();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (std::shared_ptr<TGetCharThread> t = self.lock(); t && !t->FStopped && t->OnEnded)
                    t->OnEnded();
            },
            Qt::QueuedConnection);
    }
}

// The map is both mailbox and acknowledgement: the next text is written only when the map is
// empty, and the closing "(R" is awaited before the stop command. Once the start command is out,
// the stop command and the clearing of the map follow on termination as well.
void TGetCharThread::Execute_CWServer()
{
    TKeyTiming timing;
    if (!OnMain([&] {
            timing = TKeyTiming{CWForm.Speed(), TimingHundredths(CWForm.DashLength()),
                                TimingHundredths(CWForm.DashDotDelay()), TimingHundredths(CWForm.LetterDelay())};
        }))
        return;
    FServer.SendCommand(CWServerStartCommand(NumberRadio, timing, FPriority));
    CharsToSend.clear();
    IsNextCharLeading = true;
    // Writes until the map took it (a busy mutex keeps the text).
    auto write = [this](const QString& text) {
        while (!Terminated() && !FServer.WriteMap(text))
            WaitMs(1);
    };
    while (!Terminated()) {
        // While Brantor keys the character before, the map holds the next:
        // wait until Brantor takes it.
        const uint32_t mark = FServer.MapChangeMark();
        QString map;
        if (!FServer.ReadMap(map) || !map.isEmpty()) {
            WaitForMapChange(mark);
            continue;
        }
        if (!DoPause) {
            CharsToSend.clear();
            OnMain([this] { FetchTxChars(); });
            if (Terminated())
                break;  // a fetch let go may still be running: its text is not used
            const qsizetype end = CharsToSend.indexOf(QChar(cwEndOfText));
            if (end >= 0) {
                write(CharsToSend.left(end + 1));
                break;
            }
        }
        if (DoPause || (CharsToSend.isEmpty() && FAutoSend)) {
            write(QString(QChar(cwEndOfText)));
            break;
        }
        if (!CharsToSend.isEmpty())
            write(CharsToSend);
        else
            IsNextCharLeading = true;
        WaitMs(1);
    }
    for (QString map; !Terminated();) {
        // Taken before the read, so that a change arriving between the read and the wait is not
        // slept through.
        const uint32_t mark = FServer.MapChangeMark();
        if (FServer.ReadMap(map) && map == QLatin1String("(R"))
            break;
        WaitForMapChange(mark);
    }
    FServer.SendCommand(CWServerStopCommand(NumberRadio));
    FServer.WriteMap(QString());
}

// count is the number of printable bytes sent to the keyer and not yet echoed. Fetching stops at 3
// and goes on when an echo brings it back to 2, so little text is committed in advance. After the
// end code, ended stops fetching until the keyer reports idle.
void TGetCharThread::Execute_WinKey()
{
    int count = 0;
    bool ended = false;
    CharsToSend.clear();
    IsNextCharLeading = true;
    while (!Terminated() && FWinKey && FWinKey->WinkeyConnected()) {
        if (FActive && count < 3 && !ended) {
            CharsToSend.clear();
            OnMain([this] { FetchTxChars(); });
            if (Terminated())
                break;
            const qsizetype end = CharsToSend.indexOf(QChar(cwEndOfText));
            if (end >= 0) {
                CharsToSend.truncate(end);
                ended = true;
            }
            if (!CharsToSend.isEmpty()) {
                const QByteArray bytes = WinKeyText(CharsToSend);
                count += WinKeyPrintableCount(bytes);
                FWinKey->Write(bytes);
            } else {
                IsNextCharLeading = true;
            }
        }
        // The keyer's bytes, waiting at most 50 ms for them.
        const QByteArray got = FWinKey->ReadWaiting(50);
        for (char ch : got) {
            const TWinKey2Byte b = ReadWinKey2Byte(uint8_t(ch), FWinKey->MinSpeed, FWinKey->MaxSpeed);
            switch (b.Kind) {
            case TWinKey2Byte::BreakIn:
                count = 0;
                CharsToSend.clear();
                OnMain([this] { CWForm.ClearTxWindow(); });
                break;
            case TWinKey2Byte::Idle: {
                count = 0;
                CharsToSend.clear();
                bool autoSend = false;
                OnMain([&] { autoSend = CWForm.AutoSend(); });
                // Idle without an end code or "Auto send" is just a gap in the typing, and the
                // transmission stays on. Otherwise only fetching stops; the loop goes on reading
                // the keyer.
                if (ended || autoSend) {
                    OnMain([this] { CWForm.SwitchTransmitOff(); });
                    ended = false;
                    FActive = false;  // fetching waits for the next transmission
                }
                break;
            }
            case TWinKey2Byte::SpeedPot:
                if (FWinKey->AnalogSpeedControl) {
                    const int speed = b.Speed;
                    OnMain([this, speed] { CWForm.ShowSpeed(speed); });
                }
                break;
            case TWinKey2Byte::Echo:
                // Held at 0, because echoes may still arrive after a break-in or idle has reset
                // the count, and a negative count would let more than three characters out ahead.
                count = std::max(count - 1, 0);
                break;
            case TWinKey2Byte::Busy:
            case TWinKey2Byte::Other:
                break;
            }
        }
    }
    if (FWinKey && FWinKey->WinkeyConnected())
        FWinKey->StopSending();
}
