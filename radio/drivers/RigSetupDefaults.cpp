#include "RigSetupDefaults.h"
#include "CatEngine.h"
#include "radio/RigParam.h"

TRigPollDefaults RigPollDefaults(int catType)
{
    if (catType == catHamlib)
        return HamlibPollDefaults;
    const TRigSettings own;
    return {own.SetCommandPollInterval, own.StatusCommandPollInterval, own.Timeout};
}
