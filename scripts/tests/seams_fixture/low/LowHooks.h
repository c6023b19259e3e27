#pragma once
#include <functional>

// What the low library needs of the library above it.
struct TLowHooks {
    // Filled by the program directly. Empty: nothing is shown.
    std::function<void()> Filled;
    // Filled through a reference bound to the struct.
    std::function<void()> FilledByReference;
    // Filled within the low library itself.
    std::function<void()> FilledWithin;
    // Nothing fills it.
    // Empty: the system clock.
    std::function<int()> Unfilled;
    std::function<int()> Trailing;  // Empty: 0
    // Only a test fills it.
    std::function<void()> Neither;
};
TLowHooks& LowHooks();

// Seam. Empty: the values live in memory only.
void SetLowStore(std::function<void()> store);
// Seam. Empty: the default host.
class TLowHost {
public:
    virtual ~TLowHost() = default;
};

// One window's part in the low library's news.
// Seam. Empty: the window is not told.
struct TLowListener {
    std::function<void()> Changed;
};
// Seam. Empty: no listener.
int AddLowListener(TLowListener listener);
