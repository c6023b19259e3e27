// The bytes a WinKeyer sends by itself while the CW sender runs: status
// bytes, speed-pot bytes and the echo of what it keyed. The first two
// bytes are the pot's lowest speed and its range as the setup holds them
// (5 to 99 words per minute); the rest is what came from the keyer.
// Oracle: a pot byte gives a speed within the pot's range; every status
// byte is one of break-in, busy or idle; the echo counts only printable
// characters.
#include "fuzz/support/FuzzSupport.h"
#include "radio/keying/WinKey2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    if (size < 2)
        return 0;
    const uint16_t minSpeed = uint16_t(5 + data[0] % 95);
    const uint16_t maxSpeed = uint16_t(std::min(99, minSpeed + data[1] % 64));
    for (size_t i = 2; i < size; ++i) {
        const uint8_t b = data[i];
        const TWinKey2Byte r = ReadWinKey2Byte(b, minSpeed, maxSpeed);
        switch (r.Kind) {
        case TWinKey2Byte::SpeedPot:
            FUZZ_CHECK_MSG(r.Speed >= minSpeed && r.Speed <= maxSpeed,
                           QStringLiteral("pot byte %1: %2 WPM, the pot %3 to %4").arg(b).arg(r.Speed).arg(minSpeed).arg(maxSpeed));
            break;
        case TWinKey2Byte::BreakIn:
        case TWinKey2Byte::Busy:
        case TWinKey2Byte::Idle:
            FUZZ_CHECK(IsWinKey2Status(b));
            break;
        case TWinKey2Byte::Echo:
            FUZZ_CHECK(b >= 0x20 && b < 0x80);
            break;
        case TWinKey2Byte::Other:
            FUZZ_CHECK(!IsWinKey2Status(b) && !IsWinKey2SpeedPot(b));
            break;
        }
    }
    return 0;
}
