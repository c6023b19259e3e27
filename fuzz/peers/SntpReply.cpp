// A time server's SNTP reply, checked against the request it answers: the
// input is the reply (48 bytes and more); the request's stamp is the one
// the reply echoes when its precision byte is odd, another otherwise. The local
// clock reads a time of this century (the peer does not set it).
// Oracle: a reply is taken only as a server's, synchronised, answering our
// stamp; the offset it gives is finite and within half an NTP era (the
// stamps are read in the era nearest the local clock); the report is made.
#include "fuzz/support/FuzzSupport.h"
#include "app/clock/SntpClient.h"
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QByteArray reply = FuzzBytes(data, size);
    uint64_t echoed = 0;
    for (int i = 24; i < 32 && i < reply.size(); ++i)
        echoed = echoed << 8 | uint8_t(reply[i]);
    const int64_t t1 = 1767225600000LL + (size > 2 ? int64_t(data[2]) * 86400000LL * 30 : 0);  // 2026 to 2047
    const int64_t t4 = t1 + (size > 3 ? (data[3] >> 1) * 40 : 20);
    const uint64_t originate = size > 3 && (data[3] & 1) ? echoed : UnixMsToNtp(t1);
    FUZZ_CHECK(NtpToUnixMs(UnixMsToNtp(t1), t1) == t1);

    const TSntpResult r = ParseSntpReply(reply, originate, t1, t4);
    if (r.Ok) {
        FUZZ_CHECK(reply.size() >= 48 && (uint8_t(reply[0]) & 7) == 4 && uint8_t(reply[1]) >= 1 && uint8_t(reply[1]) <= 15);
        FUZZ_CHECK(echoed == originate);
        FUZZ_CHECK_MSG(std::isfinite(r.OffsetSeconds) && std::fabs(r.OffsetSeconds) <= 2147483648.0 + 60,
                       QString::number(r.OffsetSeconds));
    } else {
        FUZZ_CHECK(!r.Error.isEmpty());
    }
    SynchronizeReport(QStringLiteral("pool.ntp.org"), r);
    return 0;
}
