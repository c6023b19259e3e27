#include "LowHooks.h"

TLowHooks& LowHooks()
{
    static TLowHooks hooks;
    return hooks;
}

void SetLowStore(std::function<void()> store) { (void)store; }

void InstallLowWithin()
{
    LowHooks().FilledWithin = [] {};
}
