/*
 * Hands out one shared hooks object, created on the first call.
 */
#include "ExchangeHooks.h"

TExchangeHooks& ExchangeHooks()
{
    static TExchangeHooks hooks;
    return hooks;
}
