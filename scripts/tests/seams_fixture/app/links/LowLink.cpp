/*
 * InstallLowLink fills two hooks of the shared struct, one of them through a reference, and
 * registers a listener.
 */
#include "low/LowHooks.h"

class TAppHost : public TLowHost {};

void InstallLowLink()
{
    LowHooks().Filled = [] {};
    TLowHooks& h = LowHooks();
    h.FilledByReference = [] {};
    if (h.Unfilled == nullptr) {
    }
    TLowListener listener;
    listener.Changed = [] {};
    AddLowListener(listener);
}
