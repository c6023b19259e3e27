/*
 * Doubles reconnect waits up to a cap and keeps reported fault kinds as bits.
 */
#include "ReconnectBackOff.h"
#include <algorithm>

TReconnectBackOff::TReconnectBackOff(int baseMs, int maxMs)
    : FBaseMs(std::max(1, baseMs)), FMaxMs(std::max(FBaseMs, maxMs)), FNextMs(FBaseMs)
{
}

int TReconnectBackOff::Next()
{
    const int wait = FNextMs;
    // Comparing with half the cap keeps the doubling from overflowing: 8000 under 10000 gives
    // 10000.
    FNextMs = FNextMs > FMaxMs / 2 ? FMaxMs : FNextMs * 2;
    return wait;
}

void TReconnectBackOff::Reset()
{
    FNextMs = FBaseMs;
    FReported = 0;
}

bool TReconnectBackOff::FirstOfKind(int kind)
{
    const uint32_t bit = 1u << (uint32_t(kind) & 31u);
    const bool first = !(FReported & bit);
    FReported |= bit;
    return first;
}
