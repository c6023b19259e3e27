/*
 * Keeps the one TLowHooks object, built on the first LowHooks() call and shared by its callers.
 */
#include "LowHooks.h"

TLowHooks& LowHooks()
{
    static TLowHooks hooks;
    return hooks;
}

void SetLowStore(std::function<void()> store) { (void)store; }

// Tested first because calling an empty std::function throws.
int LowTrailing() { return LowHooks().Trailing ? LowHooks().Trailing() : 0; }

void InstallLowWithin()
{
    LowHooks().FilledWithin = [] {};
}
