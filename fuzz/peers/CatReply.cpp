// A radio's CAT replies, judged by the own CAT engine against the shipped
// rig descriptions (data/Rigs/*.ini): the first byte picks the rig file,
// the second the command answered (init, status and set commands in the
// file's order), the third the size of the pieces the serial port delivers;
// the rest is what the radio sent. As the engine's thread does, pieces are
// collected until the reply is judged; a status command's reply is decoded
// into the engine's state.
// Oracle: a reply judged complete is judged alike when it comes in one
// piece; decoding it a third time changes nothing (values come first, the
// flags once no value changes); the frequencies of the state
// are 0 or some radio's.
#include "fuzz/support/FuzzSupport.h"
#include "radio/drivers/CatEngine.h"
#include "Utils/db/BandModeFunction.h"
#include <QDir>
#include <memory>
#include <vector>

namespace {

struct TCatCommand {
    const TRigCommand* Command;
    bool Decode;
};

struct TRigFile {
    std::unique_ptr<TRigCommands> Commands;
    std::vector<TCatCommand> List;
};

const std::vector<TRigFile>& Rigs()
{
    static const std::vector<TRigFile> rigs = [] {
        std::vector<TRigFile> out;
        const QDir folder(QStringLiteral(KAVRO_SOURCE_DIR "/data/Rigs"));
        for (const QString& name : folder.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
            TRigFile rig;
            rig.Commands = std::make_unique<TRigCommands>(folder.filePath(name), true, false);
            for (const TRigCommand& c : rig.Commands->InitCommands())
                rig.List.push_back({&c, false});
            for (const TRigCommand& c : rig.Commands->StatusCommands())
                rig.List.push_back({&c, true});
            for (int i = 0; i < RigParamCount; ++i)
                if (rig.Commands->Description().SetCommands[size_t(i)].InUse)
                    rig.List.push_back({&rig.Commands->Description().SetCommands[size_t(i)], false});
            out.push_back(std::move(rig));
        }
        return out;
    }();
    return rigs;
}

bool RadioOrNone(uint64_t hz) { return hz == 0 || IsRadioFrequencyHz(double(hz)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    if (size < 3 || Rigs().empty())
        return 0;
    const TRigFile& rig = Rigs()[data[0] % Rigs().size()];
    if (rig.List.empty())
        return 0;
    const TCatCommand& c = rig.List[data[1] % rig.List.size()];
    const int piece = 1 + data[2] % 32;
    const QByteArray sent = FuzzBytes(data + 3, size - 3);

    TRigState state = ResetRigState();
    TZrByteArray reply;
    TReplyResult result = rrIncomplete;
    for (qsizetype at = 0; at < sent.size() && result == rrIncomplete; at += piece) {
        reply.Append(sent.mid(at, piece));
        result = JudgeReply(*c.Command, reply, c.Decode, state);
    }
    if (result == rrIncomplete)
        return 0;

    TRigState once = ResetRigState();
    FUZZ_CHECK(JudgeReply(*c.Command, reply, c.Decode, once) == result);
    FUZZ_CHECK(once.Radio == state.Radio && once.Pitch == state.Pitch);
    if (c.Decode && (result == rrChanged || result == rrDone)) {
        // Values first, the flags once no value changes: the third reading
        // of one reply changes nothing.
        JudgeReply(*c.Command, reply, true, state);
        const TRigState before = state;
        FUZZ_CHECK(JudgeReply(*c.Command, reply, true, state) == rrDone);
        FUZZ_CHECK(state.Radio == before.Radio);
    }
    const TRadioSnapshot& r = state.Radio;
    FUZZ_CHECK_MSG(RadioOrNone(r.Freq) && RadioOrNone(r.FreqA) && RadioOrNone(r.FreqB),
                   QStringLiteral("%1 / %2 / %3 Hz from ").arg(r.Freq).arg(r.FreqA).arg(r.FreqB) +
                       QString::fromLatin1(reply.Bytes().toHex(' ')));
    CATTestChangeBlock(r);
    return 0;
}
