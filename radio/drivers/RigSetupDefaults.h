#pragma once
// The polling defaults of the serial and rig-server back ends, one set for
// the back ends and their setup dialog.
#include <cstdint>

struct TRigPollDefaults {
    int SetCommandPollInterval;
    int StatusCommandPollInterval;
    int Timeout;
};
// The own CAT engine's (1) and Hamlib's (4) settings defaults, in ms.
TRigPollDefaults RigPollDefaults(int catType);
constexpr TRigPollDefaults HamlibPollDefaults{500, 500, 5000};
