/*
 * FillForTest sets the Neither hook and hands SetLowStore a function that does nothing.
 */
#include "low/LowHooks.h"

void FillForTest()
{
    LowHooks().Neither = [] {};
    SetLowStore([] {});
}
