#include "RadioBackEnds.h"
#include "radio/drivers/OmniRig.h"
#include "radio/drivers/TCI.h"
#include "TrxData.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"

std::unique_ptr<TRadioDriver> CreateBuiltInDriver(uint8_t catType, TTrxData& trx, TZrIniFile& catSetupFile)
{
    QObject* target = trx.Handle();
    if (catType == catOmniRig) {
        const bool version2 = catSetupFile.ReadBool(QStringLiteral("CATSetup"), QStringLiteral("Ver2"), false);
        if (!OmniRigConnect(trx.NumberRadio(), version2))
            return nullptr;
        return std::make_unique<TOmniRig>(trx.NumberRadio(), version2, target);
    }
    if (catType == catTCI) {
        TZrIniFile* mainIni = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
        return std::make_unique<TTCI>(catSetupFile, trx.NumberRadio(), target, mainIni);
    }
    return nullptr;
}
