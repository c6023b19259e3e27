/*
 * Turns a CAT type into a driver whose failures are shown to the operator through
 * ShowingRadioFailures. The own engine takes its handlers as a TRigEvents when it is constructed,
 * while OmniRig and TCI get OnFailure assigned afterwards. The caller owns the driver it receives
 * and must cope with null.
 */
#include "RadioBackEnds.h"
#include "RadioFailure.h"
#include "radio/drivers/CatEngine.h"
#include "radio/drivers/OmniRig.h"
#include "radio/drivers/TCI.h"
#include "radio/window/CATTestWindow.h"
#include "TrxData.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"

std::unique_ptr<TRadioDriver> CreateBuiltInDriver(uint8_t catType, TTrxData& trx, TZrIniFile& catSetupFile)
{
    QObject* target = trx.Handle();
    if (catType == catCatZr)
        return std::make_unique<TRig>(TRigSettings::Read(catSetupFile), trx.NumberRadio(), target, true, QString(),
                                      CATEngineEvents(trx.NumberRadio()));
    if (catType == catOmniRig) {
        const bool version2 = catSetupFile.ReadBool(QStringLiteral("CATSetup"), QStringLiteral("Ver2"), false);
        // No driver exists yet to hold a handler, so the connect takes its own; the rig gets
        // another below for later failures. A failed connect returns null before any TOmniRig is
        // built.
        if (!OmniRigConnect(trx.NumberRadio(), version2, ShowingRadioFailures(catType, trx.NumberRadio())))
            return nullptr;
        auto rig = std::make_unique<TOmniRig>(trx.NumberRadio(), version2, target);
        rig->OnFailure = ShowingRadioFailures(catType, trx.NumberRadio());
        return rig;
    }
    if (catType == catTCI) {
        // An unset hook gives a null ini, which is passed on to TTCI as it is.
        TZrIniFile* mainIni = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
        auto tci = std::make_unique<TTCI>(catSetupFile, trx.NumberRadio(), target, mainIni);
        tci->OnFailure = ShowingRadioFailures(catType, trx.NumberRadio());  // its refused spots, on the main thread
        return tci;
    }
    return nullptr;
}

TRigEvents CATEngineEvents(int trxNumber)
{
    TRigEvents events;
    events.OnFailure = ShowingRadioFailures(catCatZr, trxNumber);
    events.CATTestOpen = CATTestLogOpen;
    events.OnCATTestPiece = WritetoTestTile;
    return events;
}
