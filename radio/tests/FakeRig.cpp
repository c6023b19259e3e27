/*
 * Plays the radio's side of a CAT line. A worker thread collects bytes from the port, MatchCommand
 * cuts known commands off the front, StatusReply encodes the current state as an answer and
 * ApplySet decodes a command back into that state. The state and the list of received commands are
 * shared with the test's thread under FLock, while the flags and the reply count are atomic. The
 * constructor waits up to five seconds for the attempt to open the port, so a test has to ask Ok()
 * before relying on the rig.
 */
#include "FakeRig.h"
#include "Utils/core/Utils_Thread.h"
#include "radio/drivers/ComPort.h"
#include "radio/drivers/RigParam.h"
#include <QThread>
#include <cmath>

namespace {

// A parameter not listed here reads as 0, so a rig file that asks for it still gets a complete
// reply.
int64_t ValueOf(uint32_t param, const TRigState& s)
{
    switch (param) {
    case pmFreq: return int64_t(s.Radio.Freq);
    case pmFreqA: return int64_t(s.Radio.FreqA);
    case pmFreqB: return int64_t(s.Radio.FreqB);
    case pmPitch: return s.Pitch;
    case pmRitOffset: return s.Radio.RitOffset;
    default: return 0;
    }
}

void PutBytes(TZrByteArray& into, int at, const TZrByteArray& bytes, int count)
{
    for (int i = 0; i < count; ++i)
        into.SetByteArray(at + i, bytes.ByteArray(i));
}

}  // namespace

TFakeRig::TFakeRig(const QString& portPath, const QByteArray& rigFile)
    : FPath(portPath), FRig(ParseRigDescription(rigFile, true, false)), FState(ResetRigState())
{
    // Freq has to equal FreqA while the rig stands on VFO A.
    FState.Radio.Freq = FState.Radio.FreqA = 14074000;
    FState.Radio.FreqB = 7074000;
    FState.Radio.Vfo = pmVfoA;
    FState.Radio.ModeTrx = pmSSB_U;
    // Started last, because Run uses the path, the rig description and the state as soon as it
    // begins.
    FThread.reset(QThread::create([this] { Run(); }));
    FThread->start();
    WaitForCondition(5000, [this] { return FStarted.load(); });
}

TFakeRig::~TFakeRig()
{
    // Run looks at this flag between port waits of at most 50 ms. The thread uses the members, so
    // it must have ended before they are destroyed.
    FStop = true;
    FThread->wait();
}

TRigState TFakeRig::State()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FState;
}

void TFakeRig::SetState(const TRigState& state)
{
    std::lock_guard<std::mutex> lock(FLock);
    FState = state;
}

QList<QByteArray> TFakeRig::SetCommandsReceived()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FSets;
}

// The first match wins, with status commands tried before init and set commands. Bytes inside a
// set command's value field may be anything. For a command of "FA", eleven digits and ";", the
// input "FA0" agrees so far but is too short, so the result is 0 and the bytes stay; "XY" agrees
// with nothing and gives -1.
int TFakeRig::MatchCommand(const TZrByteArray& input, const TRigCommand*& found, bool& isStatus) const
{
    bool couldGrow = false;
    auto fixedBytesMatch = [&](const TRigCommand& c) {
        const int n = c.CommandArray.Size();
        if (n == 0)
            return false;
        for (int i = 0; i < std::min(n, input.Size()); ++i) {
            const bool inValue = c.SetValue.InUse && i >= c.SetValue.StartPos && i < c.SetValue.StartPos + c.SetValue.Length;
            if (!inValue && c.CommandArray.ByteArray(i) != input.ByteArray(i))
                return false;
        }
        // Reached only when all bytes present agree, so a short input counts as the beginning of
        // this command.
        if (input.Size() < n) {
            couldGrow = true;
            return false;
        }
        return true;
    };
    for (const TRigCommand& c : FRig.StatusCommands)
        if (fixedBytesMatch(c)) {
            found = &c;
            isStatus = true;
            return c.CommandArray.Size();
        }
    for (const auto* list : {&FRig.InitCommands})
        for (const TRigCommand& c : *list)
            if (fixedBytesMatch(c)) {
                found = &c;
                isStatus = false;
                return c.CommandArray.Size();
            }
    for (const TRigCommand& c : FRig.SetCommands)
        if (c.InUse && fixedBytesMatch(c)) {
            found = &c;
            isStatus = false;
            return c.CommandArray.Size();
        }
    // One command that could still be completed is enough to wait; dropping a byte now would break
    // it.
    return couldGrow ? 0 : -1;
}

TZrByteArray TFakeRig::StatusReply(const TRigCommand& command)
{
    std::lock_guard<std::mutex> lock(FLock);
    TZrByteArray reply = command.Validate.Bits;
    // The fixed bytes come first and the reply is only ever lengthened to ReplyLength, never cut.
    reply.SetSize(std::max(reply.Size(), int(command.ReplyLength)));
    for (const TValue& v : command.GetValues) {
        // Undoes the reader's raw * Multiply + Add: with Multiply 10 and Add 0, 14074000 goes out
        // as 1407400. A zero multiplier sends 0 and avoids the division.
        const double raw = v.Multiply == 0 ? 0 : (double(ValueOf(v.ParamID, FState)) - v.Add) / v.Multiply;
        PutBytes(reply, v.StartPos, EncodeValue(std::llround(raw), v.Length, v.Format), v.Length);
    }
    for (const TFlag& f : command.Flags) {
        const uint32_t* group = RigFlagGroup(f.ParamID, FState.Radio);
        // Of each group only the flag that is set now goes into the reply; writing the others
        // would overwrite its bits.
        if (!group || *group != f.ParamID)
            continue;
        for (int i = 0; i < reply.Size(); ++i) {
            // Only the masked bits change: 0x30 with mask 0x0F and bits 0x02 becomes 0x32. Several
            // flags can therefore share one byte.
            const uint8_t mask = f.Validate.Mask.ByteArray(i);
            if (mask)
                reply.SetByteArray(i, uint8_t((reply.ByteArray(i) & ~mask) | f.Validate.Bits.ByteArray(i)));
        }
    }
    return reply;
}

void TFakeRig::ApplySet(const TRigCommand& command, const TZrByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(FLock);
    // Recorded before it is interpreted, so commands with no effect on the state, init commands
    // among them, are listed too.
    FSets << bytes.Bytes();
    TRadioSnapshot& r = FState.Radio;
    const bool onB = r.Vfo == pmVfoB || r.Vfo == pmVfoBA || r.Vfo == pmVfoBB;
    if (command.SetValue.InUse) {
        TZrByteArray part;
        bytes.ToArray(command.SetValue.StartPos, command.SetValue.Length, part);
        // In set commands the multiplier was applied on the way out, so it is divided away here:
        // with 0.1, a received 1407400 means 14074000. Zero counts as 1.
        const double m = command.SetValue.Multiply == 0 ? 1 : command.SetValue.Multiply;
        const int64_t value = std::llround(double(DecodeValue(part, command.SetValue.Format)) / m);
        switch (command.ParamID) {
        // pmFreq goes to the VFO in use; pmFreqA and pmFreqB change Freq only when theirs is the
        // one in use.
        case pmFreq: (onB ? r.FreqB : r.FreqA) = uint64_t(value); r.Freq = uint64_t(value); break;
        case pmFreqA: r.FreqA = uint64_t(value); if (!onB) r.Freq = r.FreqA; break;
        case pmFreqB: r.FreqB = uint64_t(value); if (onB) r.Freq = r.FreqB; break;
        case pmRitOffset: r.RitOffset = int32_t(value); break;
        default: break;
        }
        return;
    }
    const uint32_t bit = command.ParamID;
    // Without a value the parameter itself is the new setting and replaces the one in its group.
    // One that belongs to no group changes nothing.
    if (uint32_t* group = RigFlagGroup(bit, r)) {
        *group = bit;
        if (group == &r.Vfo)
            r.Freq = bit == pmVfoB ? r.FreqB : r.FreqA;
    }
}

void TFakeRig::Run()
{
    TComPort port(nullptr, true);
    port.SetPortName(FPath);
    // Stored before FStarted, which the constructor waits for, so Ok() is settled once that wait
    // succeeds.
    FOpened = port.Connect(false);
    FStarted = true;
    TZrByteArray input;
    while (FOpened && !FStop) {
        if (port.CanRead(50)) {
            TZrByteArray piece;
            port.ReadBytes(piece, 1024);
            input.Append(piece);
        }
        // One read may bring several commands or half of one; the loop empties the buffer up to
        // the first incomplete command and keeps the rest for the next read.
        for (;;) {
            const TRigCommand* command = nullptr;
            bool isStatus = false;
            const int n = MatchCommand(input, command, isStatus);
            if (n == 0)
                break;
            if (n < 0) {
                // Gives up a single byte and tries again, so the rig finds its place after junk:
                // "xFA;" loses the "x" and then matches "FA;".
                input.Delete(0, 1);
                if (input.IsEmpty())
                    break;
                continue;
            }
            TZrByteArray bytes;
            input.ToArray(0, n, bytes);
            input.Delete(0, n);
            if (!isStatus) {
                ApplySet(*command, bytes);
                continue;
            }
            TZrByteArray reply = StatusReply(*command);
            // Read afresh for every reply, so a test can change the fault while the rig runs.
            switch (FFault.load()) {
            case fkNone: port.WriteBytes(reply, reply.Size()); break;
            case fkByteByByte:
                for (int i = 0; i < reply.Size() && !FStop; ++i) {
                    port.WriteByte(reply.ByteArray(i));
                    QThread::msleep(3);  // the wire's pace
                }
                break;
            case fkOneByteTooLong: reply.Append(QByteArray("0")); port.WriteBytes(reply, reply.Size()); break;
            // Half of the reply followed by the proper end mark: a 38-byte reply sends 19 bytes
            // and the mark, so the end is right but the length is wrong.
            case fkEarlyEnd: {
                TZrByteArray cut;
                reply.ToArray(0, reply.Size() / 2, cut);
                cut.Append(command->ReplyEnd);
                port.WriteBytes(cut, cut.Size());
                break;
            }
            case fkSilence: break;
            case fkGarbageAfter:
                port.WriteBytes(reply, reply.Size());
                QThread::msleep(20);  // the wire's pace
                port.WriteBytes(QByteArray("#garbage#"));
                break;
            }
            // Raised after the writing is done, and for a silent reply as well, so it counts the
            // status commands handled.
            ++FReplies;
        }
    }
}
