/*
 * Runs a radio over a serial port from a table of commands. TRig loads the table, starts a
 * TRigThread and waits for its attempt to open the port; from then on the thread does the
 * exchanges. It sends the init commands once, then goes round the status commands, and after each
 * of them sends what the setters have queued. Replies are gathered until JudgeReply settles them,
 * decoded into the thread's own state and published only when something changed. The setters queue
 * a command and wake the thread, so their effect shows with a later status reply.
 */
#include "CatEngine.h"
#include "ComPort.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr int ReadPiece = 1024;

TDTRFlowControl DtrControlOf(const QString& text)
{
    if (text.compare("Enable", Qt::CaseInsensitive) == 0)
        return dtrEnable;
    if (text.compare("Handshake", Qt::CaseInsensitive) == 0)
        return dtrHandshake;
    return dtrDisable;
}

TRTSFlowControl RtsControlOf(const QString& text)
{
    if (text.compare("Enable", Qt::CaseInsensitive) == 0)
        return rtsEnable;
    if (text.compare("Handshake", Qt::CaseInsensitive) == 0)
        return rtsHandshake;
    return rtsDisable;
}

// Tells whether the field really changed; this answer travels up through Decode and decides
// whether a reply is published at all.
template <class T>
bool Store(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool ApplyValue(const TGetValue& v, TRigState& state)
{
    TRadioSnapshot& r = state.Radio;
    switch (v.ParamID) {
    // A frequency no radio is on (a negative or garbled reply) is not taken.
    case pmFreq: return IsRadioFrequencyHz(double(v.Value)) && Store(r.Freq, uint64_t(v.Value));
    case pmFreqA: return IsRadioFrequencyHz(double(v.Value)) && Store(r.FreqA, uint64_t(v.Value));
    case pmFreqB: return IsRadioFrequencyHz(double(v.Value)) && Store(r.FreqB, uint64_t(v.Value));
    case pmPitch: return Store(state.Pitch, int32_t(v.Value));
    case pmRitOffset: return Store(r.RitOffset, int32_t(v.Value));
    default: return false;
    }
}

// A group's field holds the one bit in force, so storing a flag replaces the group's earlier one.
// A bit of no group changes nothing.
bool ApplyFlag(uint32_t bit, TRigState& state)
{
    uint32_t* field = RigFlagGroup(bit, state.Radio);
    return field && Store(*field, bit);
}

// Values come first, and the flags are looked at only when no value changed the state. A reply
// that carries both has its flags taken on a later poll, when its values repeat.
bool Decode(const TRigCommand& command, const TZrByteArray& reply, TRigState& state)
{
    bool changed = false;
    for (const TValue& value : command.GetValues) {
        TZrByteArray part;
        reply.ToArray(value.StartPos, value.Length, part);
        int64_t raw = 0;
        if (!TryDecodeValue(part, value.Format, raw))
            continue;  // a number that does not fit: this value is not read
        TGetValue got;
        got.ParamID = value.ParamID;
        // The table's factor brings the radio's unit to ours: raw 1407400 with Multiply 10 and Add
        // 0 becomes 14074000.
        const double scaled = double(raw) * value.Multiply + value.Add;
        // The bound lies just under 2^63 (about 9.22e18): llround has no defined result for a
        // number its type cannot hold.
        if (std::isfinite(scaled) && std::fabs(scaled) < 9.2e18)
            got.Value = std::llround(scaled);
        else
            got = TGetValue();
        // ApplyValue stands left of the || so that it runs for each value; the other way round,
        // the first change would keep the later values from being stored.
        changed = ApplyValue(got, state) || changed;
    }
    if (changed)
        return true;
    for (const TFlag& flag : command.Flags)
        if (flag.Validate.Matches(reply))
            changed = ApplyFlag(flag.ParamID, state) || changed;
    return changed;
}

// The exchange pieces of the CAT test log: the time, the marker, the bytes.
QByteArray ExchangePiece(const char* marker, const TZrByteArray& bytes)
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1() + marker + "\n" +
           bytes.AsHexStr(true).toLatin1() + "\n\n";
}

// Cuts the first two characters, so a name such as pmVfoA is logged as VfoA.
QByteArray NameAfterPm(uint32_t bit)
{
    return RigFileParamName(bit).mid(2).toLatin1();
}

}  // namespace

QByteArray CATTestChangeBlock(const TRadioSnapshot& r)
{
    return "*** Params changed! ***\n"
           "FREQ = " + QByteArray::number(qulonglong(r.Freq)) + "\n"
           "FREQA = " + QByteArray::number(qulonglong(r.FreqA)) + "\n"
           "FREQB = " + QByteArray::number(qulonglong(r.FreqB)) + "\n"
           "VFO = " + NameAfterPm(r.Vfo) + "\n"
           "RITOFFSET = " + QByteArray::number(r.RitOffset) + "\n"
           "MODE = " + QByteArray::number(r.ModeTrx) + "\n"
           "MODE = " + DetailedModeNameOfBit(r.ModeTrx).toLatin1() + "\n"
           "TX = " + (r.TxOn == pmTx ? "True" : "False") + "\n" +
           QByteArray(29, '*') + "\n";
}

QByteArray CATTestSetBlock(uint32_t param, int64_t value)
{
    return QByteArray(21, '*') + "\nSet " + RigFileParamName(param).toLatin1() + " = " + QByteArray::number(qlonglong(value)) +
           "\n" + QByteArray(29, '*') + "\n";
}

// The two range tests rest on the numeric order of the pm constants: a new bit placed between
// pmCW_U and pmFM, or between pmVfoAA and pmVfoSwap, would be stored as a mode or a VFO.
uint32_t* RigFlagGroup(uint32_t bit, TRadioSnapshot& r)
{
    if (bit == pmXitOn || bit == pmXitOff)
        return &r.XitOn;
    if (bit == pmRx || bit == pmTx)
        return &r.TxOn;
    if (bit >= pmCW_U && bit <= pmFM)
        return &r.ModeTrx;
    if (bit == pmRitOn || bit == pmRitOff)
        return &r.RitOn;
    if (bit == pmSplitOn || bit == pmSplitOff)
        return &r.SplitOn;
    if (bit >= pmVfoAA && bit <= pmVfoSwap)
        return &r.Vfo;
    return nullptr;
}

// The state that the first replies are compared with. Split, RIT and XIT start as off and the
// radio as receiving, so a radio that reports just that causes no change, while a first mode does.
TRigState ResetRigState()
{
    TRigState s;
    s.Radio.Freq = s.Radio.FreqA = s.Radio.FreqB = 0;
    s.Radio.Vfo = pmNone;
    s.Radio.SplitOn = pmSplitOff;
    s.Radio.RitOn = pmRitOff;
    s.Radio.XitOn = pmXitOff;
    s.Radio.TxOn = pmRx;
    s.Radio.ModeTrx = pmNone;
    s.Radio.RitOffset = s.Radio.XitOffset = 0;
    return s;
}

// Judges all bytes received so far. With a ReplyLength, a reply that has its ending too early is
// bad at once: for length 14 and ending ";", the answer "?;" is not waited on until the time-out.
// A longer one, or one that fails Validate, is bad too. Without a length the ending alone decides,
// and without either there is nothing to wait for. The state is touched only when a complete reply
// is to be decoded.
TReplyResult JudgeReply(const TRigCommand& command, const TZrByteArray& reply, bool decode, TRigState& state)
{
    const bool endsWithEnd = !command.ReplyEnd.isEmpty() && reply.EndsWith(command.ReplyEnd);
    if (command.ReplyLength <= 0) {
        if (command.ReplyEnd.isEmpty())
            return rrDone;
        if (!endsWithEnd)
            return rrIncomplete;
    } else {
        if (reply.Size() < command.ReplyLength)
            return endsWithEnd ? rrBad : rrIncomplete;
        if (reply.Size() > command.ReplyLength || !command.Validate.Matches(reply))
            return rrBad;
    }
    if (!decode)
        return rrDone;
    return Decode(command, reply, state) ? rrChanged : rrDone;
}

// Scales the value, encodes it and lays it over a copy of the table's command. For example,
// 14074000 with Multiply 0.1 is encoded as 1407400; with StartPos 5 and Length 5 in an 11-byte
// command it fills positions 5 to 9.
TZrByteArray SetCommandBytes(const TRigCommand& command, int64_t value)
{
    TZrByteArray bytes = command.CommandArray;
    const TValue& set = command.SetValue;
    // A command without a value field, such as a plain switch, goes out just as the table has it.
    if (!set.InUse)
        return bytes;
    const int64_t scaled = std::llround(double(value) * set.Multiply);
    const TZrByteArray encoded = EncodeValue(scaled, set.Length, set.Format);
    // Only the positions inside the command are written (a value reaching
    // past its end is cut there), counted in 64 bits so that no start
    // position wraps.
    const int64_t start = set.StartPos;
    // With StartPos -2 the first two encoded bytes are skipped; with StartPos 5 and Length 5 in an
    // 8-byte command, last is 3 and only positions 5 to 7 are written.
    const int64_t first = std::max<int64_t>(0, -start);
    const int64_t last = std::min<int64_t>(set.Length, int64_t(bytes.Size()) - start);
    for (int64_t i = first; i < last; ++i)
        bytes.SetByteArray(int(start + i), encoded.ByteArray(int(i)));
    return bytes;
}

QString RigModeStr(uint32_t modeBit)
{
    switch (modeBit) {
    case pmCW_U: return "CW";
    case pmCW_L: return "CW R";
    case pmSSB_U: return "USB";
    case pmSSB_L: return "LSB";
    case pmDIG_U: return "Digi";
    case pmDIG_L: return "Digi L";
    case pmAM: return "AM";
    case pmFM: return "FM";
    default: return "???";
    }
}

uint32_t RigModeOfStr(const QString& name)
{
    for (uint32_t bit = pmCW_U; bit <= pmFM; bit <<= 1)
        if (RigModeStr(bit) == name)
            return bit;
    return pmNone;
}

// BaudRate, ByteSize, Parity and StopBits are ordinals of the port's enumerations, not plain
// figures, and are taken here unchecked; Execute converts them. The time-out and both intervals
// are milliseconds. A switch is on only when the file has exactly 1.
TRigSettings TRigSettings::Read(const TZrIniFile& f)
{
    const QString s = QStringLiteral("RIGSetup");
    TRigSettings r;
    r.Radio = f.ReadString(s, "Radio", "None");
    r.COMPort = f.ReadString(s, "COMPort", "");
    r.BaudRate = f.ReadInteger(s, "BaudRate", 6, false);
    r.ByteSize = f.ReadInteger(s, "ByteSize", 3, false);
    r.Parity = f.ReadInteger(s, "Parity", 0, false);
    r.StopBits = f.ReadInteger(s, "StopBits", 0, false);
    r.DTRControl = f.ReadString(s, "DTRControl", "Disable");
    r.RTSControl = f.ReadString(s, "RTSControl", "Disable");
    r.Timeout = f.ReadInteger(s, "Timeout", 4000, false);
    r.SetCommandPollInterval = f.ReadInteger(s, "SetCommandPollInterval", 500, false);
    r.StatusCommandPollInterval = f.ReadInteger(s, "StatusCommandPollInterval", 500, false);
    r.YaesuIcomOldMode = f.ReadInteger(s, "YaesuIcomOldMode", 0, false) == 1;
    r.NoStatusCommands = f.ReadInteger(s, "NoStatusCommands", 0, false) == 1;
    r.CheckSetAnswer = f.ReadInteger(s, "CheckSetAnswer", 1, false) == 1;
    return r;
}

// --- The engine's thread ---------------------------------------------------

class TRigThread : public TZrThread {
public:
    // The thread works on the owner's settings, table, queue and locks by reference, so the owner
    // has to wait for its end before those members go, as ~TRig does.
    explicit TRigThread(TRig& owner) : FOwner(owner) {}
    // Waits until the thread has tried to open its port; its error text.
    bool WaitOpened(QString& error);

protected:
    void Execute() override;

private:
    void Write(const TZrByteArray& bytes);
    TReplyResult Exchange(const TRigCommand& command, bool decode);
    void WaitForSetCommands();
    bool Pause(int ms);  // false when terminated

    TRig& FOwner;
    std::unique_ptr<TComPort> FPort;
    // Touched by this thread only and therefore without a lock; others get a copy through Publish.
    TRigState FState = ResetRigState();
    std::mutex FOpenLock;
    std::condition_variable FOpenDone;
    int FOpenResult = 0;  // 0 not yet, 1 open, 2 failed
    QString FOpenError;
};

bool TRigThread::WaitOpened(QString& error)
{
    std::unique_lock<std::mutex> lock(FOpenLock);
    // The predicate covers a thread that finished opening before the wait began, when its
    // notification would already be past.
    FOpenDone.wait_for(lock, std::chrono::seconds(10), [this] { return FOpenResult != 0; });
    error = FOpenResult == 0 ? QStringLiteral("The port did not open within 10 s") : FOpenError;
    return FOpenResult == 1;
}

// Creates, uses and closes the port on this thread. Without an open port or a rig table it skips
// the exchanges and goes straight to closing.
void TRigThread::Execute()
{
    const TRigSettings& s = FOwner.FSettings;
    FPort = std::make_unique<TComPort>(nullptr, !s.YaesuIcomOldMode);
    FPort->OnFailure = FOwner.ReportingHere();
    FPort->SetPortName(s.COMPort);
    FPort->SetBaudRate(BaudRateFromOrdinal(s.BaudRate));
    // A settings file may hold any number; clamping keeps the cast within the enumeration.
    FPort->SetByteSize(TByteSize(std::clamp(s.ByteSize, 0, int(bs8))));
    FPort->SetParity(TParity(std::clamp(s.Parity, 0, int(ptSPACE))));
    FPort->SetStopbits(TStopbits(std::clamp(s.StopBits, 0, int(sb2BITS))));
    FPort->SetControlDTR(DtrControlOf(s.DTRControl));
    FPort->SetControlRTS(RtsControlOf(s.RTSControl));
    // A negative time-out would turn into a huge one in the unsigned cast, so it counts as 0.
    FPort->SetReadWriteTimeouts(uint32_t(std::max(s.Timeout, 0)), 1000);
    const bool opened = FPort->Connect(false);
    {
        // Result, error text and handle are all stored before the waiter is released, so the
        // constructor finds them complete.
        std::lock_guard<std::mutex> lock(FOpenLock);
        FOpenResult = opened ? 1 : 2;
        FOpenError = FPort->LastError();
        FOwner.FPortHandle = opened ? FPort->Handle() : -1;
    }
    FOpenDone.notify_all();
    const TRigCommands* rig = FOwner.FRig.get();
    if (opened && rig) {
        for (const TRigCommand& init : rig->InitCommands()) {
            if (Terminated())
                break;
            Write(init.CommandArray);
            // The answer is read but neither decoded nor checked: a radio silent to an init
            // command costs one time-out and the start goes on.
            Exchange(init, false);
        }
        const bool poll = !s.NoStatusCommands && !rig->StatusCommands().empty();
        while (!Terminated()) {
            if (!poll) {
                WaitForSetCommands();
                continue;
            }
            for (const TRigCommand& status : rig->StatusCommands()) {
                if (Terminated())
                    break;
                Write(status.CommandArray);
                if (Exchange(status, true) == rrChanged) {
                    // The log and the snapshot get the same copy, and no reference to FState
                    // leaves this thread.
                    const TRadioSnapshot radio = FState.Radio;
                    FOwner.TestPiece([&radio] { return CATTestChangeBlock(radio); });
                    FOwner.Publish([&radio](TRadioSnapshot& snapshot) { snapshot = radio; });
                }
                // The interval is spent after each status command, not once a round: with 500 ms
                // and four status commands a round takes at least 2 s. Queued set commands need
                // not wait for the round to end.
                WaitForSetCommands();
            }
        }
    }
    // Withdrawn before the port closes, so that a later reader does not pick up the number of a
    // closed descriptor.
    FOwner.FPortHandle = -1;
    FPort->Close();  // closed on the thread that owns it
    FPort.reset();
}

void TRigThread::Write(const TZrByteArray& bytes)
{
    if (!FPort->Connected())
        return;
    FOwner.TestPiece([&bytes] { return ExchangePiece(" ***Write***: ", bytes); });
    // Leftovers of an earlier reply would otherwise be judged as the answer to this command.
    FPort->ClearRXBuffer();
    FPort->WriteBytes(bytes, bytes.Size());
}

TReplyResult TRigThread::Exchange(const TRigCommand& command, bool decode)
{
    if (command.ReplyLength <= 0 && command.ReplyEnd.isEmpty())
        return rrDone;
    TZrByteArray data;
    // Stays bad with data empty when no byte arrives; the end of the method tells that case from a
    // reply judged bad and makes it a time-out.
    TReplyResult result = rrBad;
    const QDeadlineTimer deadline(FPort->ReadTimeout());
    while (FPort->Connected() && !Terminated() && !deadline.hasExpired()) {
        // In slices, so that closing the radio does not wait out a silent
        // radio's time-out.
        if (!FPort->CanRead(uint32_t(std::clamp<qint64>(deadline.remainingTime(), 0, 100)))) {
            continue;
        }
        TZrByteArray piece;
        FPort->ReadBytes(piece, ReadPiece);
        data.Append(piece);
        // The whole of data is judged again after each piece, as a reply may come split: "FA0001"
        // is incomplete for length 14, and with "4074000;" added it is whole.
        result = JudgeReply(command, data, decode, FState);
        if (result != rrIncomplete)
            break;
    }
    FOwner.TestPiece([&data] { return ExchangePiece(" ***Read***: ", data); });
    // Nothing more came within the time-out (bad only when a reply was judged bad).
    if (result == rrIncomplete || (result == rrBad && data.IsEmpty()))
        result = rrTimeOut;
    return result;
}

// Waits for termination only: a newly queued command wakes it but does not shorten the gap the
// radio gets between set commands.
bool TRigThread::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(FOwner.FWakeLock);
    FOwner.FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Terminated(); });
    return !Terminated();
}

void TRigThread::WaitForSetCommands()
{
    const QDeadlineTimer deadline(std::max(FOwner.FSettings.StatusCommandPollInterval, 0));
    for (;;) {
        TRigCommand command;
        int64_t value = 0;
        // The queue is emptied before the deadline is looked at, so waiting commands go out even
        // with an interval of 0, and a long queue may outlast the interval.
        while (!Terminated() && FOwner.FQueue.GetCommand(command, value)) {
            if (!command.InUse)
                continue;
            Write(SetCommandBytes(command, value));
            // The answer is taken off the line but not decoded; the new setting reaches the state
            // through a status command.
            Exchange(command, false);
            if (FOwner.FSettings.SetCommandPollInterval > 0 && !Pause(FOwner.FSettings.SetCommandPollInterval))
                return;
        }
        if (Terminated() || deadline.hasExpired())
            return;
        std::unique_lock<std::mutex> lock(FOwner.FWakeLock);
        FOwner.FWake.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)),
                              [this] { return Terminated() || FOwner.FQueue.GetCount() > 0; });
    }
}

// --- TRig --------------------------------------------------------------------

TRig::TRig(const TRigSettings& settings, int trxNumber, QObject* target, bool showErrors, const QString& rigsFolder,
           TRigEvents events)
    : TRadioDriver(target, WM_CATZR_DATA, trxNumber, events.OnFailure), FEvents(std::move(events)),
      FSettings(settings), FShowErrors(showErrors)
{
    const QString start = "Error start Radio № " + QString::number(trxNumber) + ":\n\r";
    if (FSettings.Radio == "None") {
        ReportFailure(TFailureKind::NotSetUp, start + "Tranceiver not selected!");
        return;
    }
    const QString folder = rigsFolder.isEmpty() ? ProgramFolder() + "/Rigs" : rigsFolder;
    // Only the last part of the radio's name counts: "a/b" means b.ini in the rigs folder.
    const QString file = folder + "/" + QFileInfo(FSettings.Radio).fileName() + ".ini";
    QString rigError;
    // A missing file leaves rigError empty, so only the general start failure is reported below; a
    // faulty one is reported with its own text first.
    if (QFileInfo::exists(file)) {
        try {
            FRig = std::make_unique<TRigCommands>(file, FSettings.CheckSetAnswer, FSettings.NoStatusCommands);
        } catch (const ERigFileError& e) {
            rigError = e.Message();
        }
    }
    // Started after FRig is set, since the thread reads the table without a lock.
    FThread = std::make_unique<TRigThread>(*this);
    FThread->start();
    QString portError;
    if (!FThread->WaitOpened(portError)) {
        // FShowErrors silences just these two reports; a missing radio choice or rig table is
        // reported regardless.
        if (FShowErrors) {
            const QString name = FSettings.COMPort.isEmpty() ? QStringLiteral("<Empty port name>") : FSettings.COMPort;
            ReportFailure(TFailureKind::CannotOpen,
                          "CAT: Error open com port: " + name + (portError.isEmpty() ? QString() : "\r\n" + portError));
            ReportFailure(TFailureKind::CannotStart, start + "Error open COM-port!");
        }
        return;
    }
    if (!FRig) {
        // With no rig table the thread closes the port and ends at once:
        // waited for, so that the port is free when the start has failed.
        FThread->wait();
        if (!rigError.isEmpty())
            ReportFailure(TFailureKind::BadSetup, rigError);
        ReportFailure(TFailureKind::CannotStart, start + "Error initial rig data file!");
        return;
    }
    FActive = true;
}

TRig::~TRig()
{
    if (FThread) {
        FThread->Terminate();
        {
            // The empty lock makes sure the thread is either already asleep or has yet to check
            // its predicate. Without it the notification could fall between check and sleep and be
            // lost.
            std::lock_guard<std::mutex> lock(FWakeLock);
        }
        FWake.notify_all();
        FThread->wait();
    }
}

void TRig::Queue(const TRigCommand& command, int64_t value)
{
    // Logged when queued, not when sent: the matching Write piece follows once the thread gets to
    // the command.
    TestPiece([&command, value] { return CATTestSetBlock(command.ParamID, value); });
    // Added before the lock and the wake-up, so that the woken thread finds the queue filled.
    FQueue.Add(command, value);
    {
        std::lock_guard<std::mutex> lock(FWakeLock);
    }
    FWake.notify_all();
}

// False means that the table has no such command or there is no table; the frequency setters use
// it to try another command. The value is queued unscaled, and SetCommandBytes scales it when it
// is sent.
bool TRig::QueueIfInUse(uint32_t bit, int64_t value)
{
    if (!FRig)
        return false;
    const TRigCommand& command = FRig->SetCommand(bit);
    if (!command.InUse)
        return false;
    Queue(command, value);
    return true;
}

void TRig::QueueBit(uint32_t bit)
{
    QueueIfInUse(bit, 0);
}

void TRig::SetFrequency(uint32_t param, uint64_t hz)
{
    if (param == pmFreqA)
        SetFreqA(int64_t(hz));
    else if (param == pmFreqB)
        SetFreqB(int64_t(hz));
    else
        SetFreq(int64_t(hz));
}

// Without a common frequency command the VFO last published picks the target: pmVfoBB leads to
// SetFreqB, and pmNone, before a VFO is known, to SetFreqA.
void TRig::SetFreq(int64_t hz)
{
    if (QueueIfInUse(pmFreq, hz))
        return;
    uint32_t vfo;
    {
        // Held for the copy only, not while the command is queued.
        std::lock_guard<std::mutex> lock(FLock);
        vfo = FSnapshot.Vfo;
    }
    if (vfo == pmVfoBA || vfo == pmVfoBB || vfo == pmVfoB)
        SetFreqB(hz);
    else
        SetFreqA(hz);
}

void TRig::SetFreqA(int64_t hz)
{
    if (!QueueIfInUse(pmFreqA, hz))
        QueueIfInUse(pmFreq, hz);
}

void TRig::SetFreqB(int64_t hz)
{
    if (!QueueIfInUse(pmFreqB, hz))
        QueueIfInUse(pmFreq, hz);
}

void TRig::SetRit0(bool value)
{
    if (value)
        QueueIfInUse(pmRit0, 0);
}

// A leading $ marks hex digits, with dots and spaces allowed between them: "$FE FE.94" is sent as
// three bytes, while an odd count such as "$FEF" is refused. Other text is sent byte for byte.
// With replyLength 0 and an empty replyEnd no answer is awaited.
void TRig::CustomCommandToCOMPort(const QByteArray& command, int replyLength, const QByteArray& replyEnd)
{
    if (command.isEmpty())
        return;
    TRigCommand c;
    // Needed because WaitForSetCommands passes over a command that is not in use.
    c.InUse = true;
    c.ReplyLength = replyLength;
    c.ReplyEnd = replyEnd;
    if (command.startsWith('$')) {
        // Every pair must be hex: a command that is not is refused whole,
        // never sent with zero bytes in place of the bad pairs.
        QByteArray hex = command.mid(1);
        hex.replace('.', QByteArray()).replace(' ', QByteArray());
        const bool isHex = hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](char ch) {
            return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
        });
        if (!isHex) {
            ReportFailure(TFailureKind::Refused, "Error Send Command: " + QString::fromLatin1(command) + " to COM port!");
            return;
        }
        c.CommandArray.FromHexStr(QString::fromLatin1(hex), false);
    } else
        c.CommandArray.CopyFrom(command);
    Queue(c, 0);
}
