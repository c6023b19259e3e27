#pragma once
// Topics: the wait of a radio client before it connects again to a peer
//         whose last connection went wrong (rigctld, TCI, flrig).
#include <cstdint>

// A peer that takes the connection and then answers junk, or drops it at
// once, must not be met again at once: that would be thousands of
// connections a second. After each such connection the wait doubles from
// the base up to the cap; a good answer sets it back to the base. A
// connection refused is no answer at all and keeps the client's own retry.
// Also tells which kinds of fault were already reported since the last
// good answer: a fault of one kind is one report per outage.
// Used by one thread at a time.
class TReconnectBackOff {
public:
    static constexpr int DefaultBaseMs = 500;
    static constexpr int DefaultMaxMs = 10000;
    explicit TReconnectBackOff(int baseMs = DefaultBaseMs, int maxMs = DefaultMaxMs);

    // The wait before connecting again after a faulty connection; the
    // next one waits twice as long, at most the cap.
    int Next();
    // The wait Next would give, without moving on.
    int Pending() const { return FNextMs; }
    // The peer answered well: the next fault waits the base again, and
    // every kind of fault is worth a report again.
    void Reset();
    // True the first time a fault of `kind` (0 to 31) comes since the
    // last Reset.
    bool FirstOfKind(int kind);

private:
    int FBaseMs, FMaxMs, FNextMs;
    uint32_t FReported = 0;
};
