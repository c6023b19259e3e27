/*
 * Holds the program's one hook table, created empty on first use.
 */
#include "RadioHooks.h"

TRadioHooks& RadioHooks()
{
    static TRadioHooks hooks;
    return hooks;
}
