/*
 * Holds the one installed log host, with a built-in default behind it.
 */
#include "LogHost.h"

namespace {
TLogHost* GHost = nullptr;
}

TLogHost& LogHost()
{
    static TLogHost defaults;
    return GHost ? *GHost : defaults;
}

void SetLogHost(TLogHost* host) { GHost = host; }
