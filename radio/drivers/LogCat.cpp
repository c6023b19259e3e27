/*
 * Answers CAT commands arriving on one serial port and switches the radio's transmit state from a
 * control line of another. TLogCatThread cuts its input at each semicolon and asks LogCatAnswer,
 * which builds the reply from the published state or marks the command for the main thread.
 * TLogPttThread polls its line and hands changes to the main thread. Each constructor starts its
 * thread and waits for the open attempt; each destructor ends the thread while the fields it uses
 * still exist.
 */
#include "LogCat.h"
#include "ComPort.h"
#include "ZrByteArray.h"
#include "RigParam.h"
#include "Utils/settings/ZrIniFile.h"

namespace {

// The port wait is cut in slices so that closing the thread never waits
// for input that does not come.
constexpr uint32_t LogCatWaitSlice = 100;

// Pads to the 11 digits of a frequency field: 14025000 becomes "00014025000". A longer number is
// not cut.
QByteArray FreqDigits(uint64_t hz)
{
    return QByteArray::number(qulonglong(hz)).rightJustified(11, '0');
}

// The reverse of LogCatModeOfDigit. A mode without a digit gives '0', which that function maps to
// pmNone.
char ModeDigit(uint32_t mode)
{
    switch (mode) {
    case pmCW_U: return '3';
    case pmCW_L: return '7';
    case pmSSB_U: return '2';
    case pmSSB_L: return '1';
    case pmDIG_U: return '9';
    case pmDIG_L: return '6';
    case pmAM: return '5';
    case pmFM: return '4';
    default: return '0';
    }
}

// With neither pmVfoAA nor pmVfoBB the first digit flips with transmit: pmVfoAB gives "001" on
// receive and "101" on transmit. Any value left over is handled as the opposite pair.
QByteArray VfoField(uint32_t vfo, bool tx)
{
    if (vfo == pmVfoAA)
        return "000";
    if (vfo == pmVfoBB)
        return "100";
    if (tx)
        return vfo == pmVfoAB ? "101" : "001";
    return vfo == pmVfoAB ? "001" : "101";
}


// Blocks until the thread has tried to open its port, keeping hand-offs
// of other threads flowing on the main thread.
bool WaitForOpen(TZrEvent& done, const std::atomic<bool>& opened)
{
    // This wait is bounded, so the result comes from the flag, which Execute stores before it
    // signals the event.
    WaitForHandle(done, 10000);
    return opened;
}

void EndThread(TZrThread& thread)
{
    thread.Terminate();
    // The thread may be inside a hand-off to the main thread: keep it flowing.
    WaitForHandle(&thread, INFINITE_WAIT);
    thread.wait();
}

}  // namespace

// --- Reply table ----------------------------------------------------------------

bool LogCatDigitsValue(const QByteArray& text, uint64_t& value)
{
    if (text.isEmpty())
        return false;
    // toULongLong alone would take a sign or surrounding blanks. A number too large for 64 bits
    // passes this loop and is refused through ok.
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    value = text.toULongLong(&ok);
    return ok;
}

uint32_t LogCatModeOfDigit(char digit)
{
    switch (digit) {
    case '1': return pmSSB_L;
    case '2': return pmSSB_U;
    case '3': return pmCW_U;
    case '4': return pmFM;
    case '5': return pmAM;
    case '6': return pmDIG_L;
    case '7': return pmCW_L;
    case '9': return pmDIG_U;
    default: return pmNone;
    }
}

TLogCatAnswer LogCatAnswer(const QByteArray& command, const TLogCatRadioState& radio)
{
    static const char* const table[] = {"ID", "AI", "FA", "FB", "MD", "IF", "FR",
                                        "FT", "FW", "IS", "RX", "TX", "PS"};
    TLogCatAnswer answer;
    const char* entry = nullptr;
    for (const char* name : table)
        if (command.startsWith(name)) {
            entry = name;
            break;
        }
    const QByteArray e(entry ? entry : "");
    // Table names have two letters, so size 2 means a bare query: "FA" is answered from the state,
    // while "FA00014025000" is a set command for the main thread.
    const bool exact = entry && command.size() == 2;
    if (e == "AI") {
        answer.Action = TLogCatAnswer::laClearInput;
    } else if (exact && e == "ID") {
        answer.Reply = "ID015;";
    } else if (exact && e == "IF") {
        // For 14025000 Hz, receiving, pmCW_U and pmVfoAA the parts are "IF", "00014025000", the
        // fixed 15 characters, '0', '3', "000" and "0000;": 38 characters in all.
        answer.Reply = "IF" + FreqDigits(radio.FreqRx) + "00000+200000000" + (radio.TxOn ? '1' : '0') +
                       ModeDigit(radio.ModeTrx) + VfoField(radio.Vfo, radio.TxOn) + "0000;";
    } else if (exact && (e == "FA" || e == "FB")) {
        answer.Reply = e + FreqDigits(radio.FreqRx) + ";";
    } else if (exact && e == "MD") {
        answer.Reply = QByteArray("MD") + ModeDigit(radio.ModeTrx) + ";";
    } else if (exact && e == "FW") {
        answer.Reply = "FW0005;";
    } else if (exact && e == "IS") {
        answer.Reply = "IS 3000;";
    } else if (exact && e == "PS") {
        answer.Reply = "PS;";
    } else if (e == "FA" || e == "FB" || e == "MD" || e == "RX" || e == "TX" || e == "FR" || e == "FT") {
        // FA, FB and MD get here only with parameters; RX, TX, FR and FT in either form. A query
        // such as "ID" with extra characters falls through to "?;".
        answer.Action = TLogCatAnswer::laMainThread;
    } else {
        answer.Reply = "?;";
    }
    return answer;
}

TLogCatSettings TLogCatSettings::Read(const TZrIniFile& f)
{
    TLogCatSettings s;
    s.UseLogCAT = f.ReadBool("LogCATSetup", "UseLogCAT", false);
    s.CATPort = f.ReadString("LogCATSetup", "COMPort", "");
    // An ordinal that Execute passes to BaudRateFromOrdinal, not a rate in baud.
    s.BaudRate = f.ReadInteger("LogCATSetup", "BaudRate", 6, false);
    s.OperateRadio = f.ReadInteger("LogCATSetup", "OperateRadio", 0, false);
    s.UseLogPTT = f.ReadBool("LogPTTSetup", "UseLogPTT", false);
    s.PTTPort = f.ReadString("LogPTTSetup", "COMPort", "");
    s.Control = f.ReadInteger("LogPTTSetup", "Control", 0, false);
    return s;
}

// --- The emulation thread -----------------------------------------------------------

TLogCatThread::TLogCatThread(TLogCatRadio radio, const QString& portName, int baudRate, TBackEndFailureEvent onFailure)
    : TBackEnd(std::move(onFailure)), FServed(std::move(radio)), FRadioNumber(FServed.Number), FPortName(portName),
      FBaudRate(baudRate), FRadio(FServed.State)
{
    // Started last, because Execute reads the fields set above. FRadioNumber and FRadio are copied
    // from FServed, which must therefore stay declared before them.
    start();
    if (!WaitForOpen(FOpenDone, FOpened))
        ReportFailure(TFailureKind::CannotOpen, "LogCAT Error: Can not open COM port: " + FPortName);
}

TLogCatThread::~TLogCatThread()
{
    EndThread(*this);
}

void TLogCatThread::PublishRadio(const TLogCatRadioState& state)
{
    // The state is copied whole under the lock, so a reply cannot mix a new frequency with an old
    // mode.
    std::lock_guard<std::mutex> lock(FRadioLock);
    FRadio = state;
}

TLogCatRadioState TLogCatThread::Radio()
{
    std::lock_guard<std::mutex> lock(FRadioLock);
    return FRadio;
}

void TLogCatThread::Execute()
{
    TComPort port(nullptr, true);  // 8 data bits, no parity, 1 stop bit, DTR and RTS disabled
    port.OnFailure = ReportingHere();
    port.SetPortName(FPortName);
    port.SetBaudRate(BaudRateFromOrdinal(FBaudRate));
    // Stored before the event is set: the constructor reads the flag as soon as it wakes.
    FOpened = port.Connect(false);
    FOpenDone.Set();
    TZrByteArray input;
    const QByteArray end(";");
    while (!Terminated() && port.Connected()) {
        if (!port.CanRead(LogCatWaitSlice))
            continue;
        input.Append(port.ReadAll());
        // Commands are handled only once the input ends in a semicolon; "FA;M" waits for its rest.
        // Past 4096 bytes without that ending the whole buffer goes, and the drop is counted.
        if (!input.EndsWith(uint8_t(';'))) {
            if (input.Size() > LogCatInputLimit) {
                input.Clear();
                ++FDropped;
            }
            continue;
        }
        for (int pos = input.IndexAt(end); pos >= 0 && !Terminated(); pos = input.IndexAt(end)) {
            // With "FA;MD;" pos is 2: the command is "FA", and deleting 3 bytes leaves "MD;" for
            // the next pass.
            const QByteArray command = input.Bytes().left(pos);
            input.Delete(0, pos + 1);
            const TLogCatAnswer answer = LogCatAnswer(command, Radio());
            if (answer.Action == TLogCatAnswer::laMainThread) {
                QByteArray reply;
                // The lambda works on command and reply by reference, and reply is read right
                // after, so the hand-off has to be complete when Synchronize returns.
                Synchronize([&] {
                    if (FServed.Apply)
                        reply = FServed.Apply(command);
                });
                if (!reply.isEmpty())
                    port.WriteBytes(reply);
                continue;
            }
            // Empties the port's queue only; commands already moved to input are still answered.
            // Commands for the main thread skip this step.
            port.ClearRXBuffer();
            if (answer.Action == TLogCatAnswer::laReply)
                port.WriteBytes(answer.Reply);
        }
    }
    port.Close();
}

// --- The PTT watch ------------------------------------------------------------------

TLogPttThread::TLogPttThread(TLogCatRadio radio, const QString& portName, int control, TBackEndFailureEvent onFailure,
                             TPortLinesOpener opener)
    : TBackEnd(std::move(onFailure)), FServed(std::move(radio)), FPortName(portName), FControl(control),
      FOpener(std::move(opener))
{
    // The default opener is only stored here. Execute calls it, so the port is created on the
    // thread that reads its lines.
    if (!FOpener)
        FOpener = [this](QString& error) -> std::unique_ptr<TComPortLines> {
            auto port = std::make_unique<TComPort>(nullptr, true);
            port->OnFailure = ReportingHere();
            port->SetPortName(FPortName);  // 9600 baud, 8 data bits, no parity, 1 stop bit
            if (!port->Connect(false)) {
                error = port->LastError();
                return nullptr;
            }
            return port;
        };
    start();
    if (!WaitForOpen(FOpenDone, FOpened))
        ReportFailure(TFailureKind::CannotOpen, "LogPTT Error: Can not open COM port: " + FPortName);
}

TLogPttThread::~TLogPttThread()
{
    CloseLogPTT();
    EndThread(*this);
}

void TLogPttThread::CloseLogPTT()
{
    // The flag is raised before the wake-up, so the woken loop sees it and leaves without another
    // read.
    Terminate();
    FWake.Set();
}

void TLogPttThread::Execute()
{
    QString error;
    std::unique_ptr<TComPortLines> lines = FOpener(error);
    // Guards the read below, which dereferences lines. With another control value the port still
    // counts as opened, but the loop is skipped.
    const bool watching = lines && (FControl == 0 || FControl == 1);
    auto read = [&] { return FControl == 0 ? lines->CTS() : lines->DSR(); };
    bool last = watching && read();  // the state at the start; only changes switch
    FOpened = lines != nullptr;
    FOpenDone.Set();
    while (watching && !Terminated()) {
        // Paces the polling, and ends early when CloseLogPTT sets FWake.
        FWake.WaitFor(PollInterval);
        if (Terminated())
            break;
        const bool now = read();
        if (now == last)
            continue;
        // Remembered before the hand-off, so each change switches once. A line already on at the
        // start sends nothing until it drops, which gives SetTxOn(false).
        last = now;
        Synchronize([&] {
            if (FServed.SetTxOn)
                FServed.SetTxOn(now);
        });
    }
}
