/*
 * Chooses the polling defaults: Hamlib's constants, or for other types a default-built
 * TRigSettings' values.
 */
#include "RigSetupDefaults.h"
#include "CatEngine.h"
#include "RigParam.h"

TRigPollDefaults RigPollDefaults(int catType)
{
    if (catType == catHamlib)
        return HamlibPollDefaults;
    const TRigSettings own;
    return {own.SetCommandPollInterval, own.StatusCommandPollInterval, own.Timeout};
}
