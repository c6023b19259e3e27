// Rig description files (Rigs/<model>.ini): the file loaded as the CAT
// engine loads it, with each setting of "CheckSetAnswer" and
// "NoStatusCommands", and its set commands made with values put in, as
// the engine sends them.
// Oracle: the file and its bytes load alike, and a refused file is refused
// with the engine's message; a set command keeps its command's length; a
// value the format holds in the place the file gives reads back from the
// command bytes as the number sent (the value times Multiply).
#include "fuzz/support/FuzzSupport.h"
#include "radio/drivers/CatEngine.h"
#include "radio/drivers/RigDescription.h"
#include <cmath>
#include <optional>

namespace {

bool SameDescription(const TRigDescription& a, const TRigDescription& b)
{
    return a.InitCommands == b.InitCommands && a.SetCommands == b.SetCommands && a.StatusCommands == b.StatusCommands &&
           a.ReadableParams == b.ReadableParams && a.WriteableParams == b.WriteableParams && a.Warnings == b.Warnings;
}

// Whether `value` comes back from `length` bytes of `format` as itself:
// the digits or bytes it needs are there, and no byte reads as the
// format's sign mark.
bool Holds(TValueFormat format, int length, int64_t value)
{
    if (value < 0 || length <= 0)
        return false;
    const uint64_t v = uint64_t(value);
    auto below = [&](uint64_t base, int digits) {
        uint64_t limit = 1;
        for (int i = 0; i < digits; ++i) {
            if (limit > UINT64_MAX / base)
                return true;
            limit *= base;
        }
        return v < limit;
    };
    switch (format) {
    case vfText: return below(10, length);
    case vfBcdLU:
    case vfBcdBU:
    case vfBcdLS:
    case vfBcdBS: return below(100, length);
    // The most significant byte 0xFF (binary) or 0x80 (Yaesu) marks a
    // negative value.
    case vfBinL:
    case vfBinB: return length <= 8 && below(256, length) && (length == 8 || (v >> (8 * (length - 1))) != 0xFF);
    case vfYaesu: return length <= 8 && below(256, length) && (length == 8 || (v >> (8 * (length - 1))) != 0x80);
    case vfNone: return false;
    }
    return false;
}

void CheckSetCommand(const TRigCommand& command)
{
    const TValue& set = command.SetValue;
    const TZrByteArray plain = SetCommandBytes(command, 0);
    FUZZ_CHECK(plain.Size() == command.CommandArray.Size());
    if (!set.InUse || set.Format == vfNone || !std::isfinite(set.Multiply) || set.Multiply <= 0 || set.Multiply > 1e6)
        return;
    for (const int64_t value : {int64_t(0), int64_t(1), int64_t(9), int64_t(145), int64_t(7074000), int64_t(14025000),
                                int64_t(1296000000)}) {
        const double scaled = double(value) * set.Multiply;
        if (!(std::fabs(scaled) < 9e18) || !Holds(set.Format, set.Length, std::llround(scaled)))
            continue;
        const TZrByteArray bytes = SetCommandBytes(command, value);
        FUZZ_CHECK(bytes.Size() == command.CommandArray.Size());
        TZrByteArray place;
        bytes.ToArray(set.StartPos, set.Length, place);
        int64_t back = 0;
        FUZZ_CHECK(TryDecodeValue(place, set.Format, back));
        FUZZ_CHECK_MSG(back == std::llround(scaled), QStringLiteral("%1 at %2, %3 bytes of format %4, Multiply %5: sent %6, read %7")
                                                       .arg(value).arg(set.StartPos).arg(set.Length).arg(int(set.Format))
                                                       .arg(set.Multiply).arg(std::llround(scaled)).arg(back));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QByteArray input = FuzzBytes(data, size);
    const QString file = FuzzWriteFile(QStringLiteral("Rig.ini"), input);
    for (const bool checkSetAnswer : {true, false})
        for (const bool noStatusCommands : {false, true}) {
            std::optional<TRigDescription> parsed;
            QString parseError;
            try {
                parsed = ParseRigDescription(input, checkSetAnswer, noStatusCommands);
            } catch (const ERigFileError& e) {
                parseError = e.Message();
            }
            std::optional<TRigCommands> loaded;
            try {
                loaded.emplace(file, checkSetAnswer, noStatusCommands);
            } catch (const ERigFileError& e) {
                FUZZ_CHECK(!parsed && e.Message() == QStringLiteral("Can not open ") + file + QStringLiteral("\r\n") + parseError);
            }
            FUZZ_CHECK(loaded.has_value() == parsed.has_value());
            if (!loaded)
                continue;
            FUZZ_CHECK(SameDescription(loaded->Description(), *parsed));
            for (int i = 0; i < RigParamCount; ++i) {
                const TRigCommand& command = loaded->SetCommand(uint32_t(1) << i);
                FUZZ_CHECK(command == parsed->SetCommands[size_t(i)]);
                if (command.InUse)
                    CheckSetCommand(command);
            }
        }
    return 0;
}
