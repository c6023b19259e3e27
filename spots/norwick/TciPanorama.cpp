/*
 * Connects the spot reader to a radio's TCI driver through two hooks that find the driver by radio
 * number.
 */
#include "TciPanorama.h"
#include "NorwickHooks.h"
#include "radio/drivers/TCI.h"
#include "radio/TrxData.h"

namespace {

TTCI* TciOfRadio(int radio)
{
    TTrx* trx = Trx();
    // The cast also gives null for another kind of driver, so callers need only one test.
    return trx ? dynamic_cast<TTCI*>(trx->TrxData(radio).Driver()) : nullptr;
}

}  // namespace

void InstallTciSpotHooks()
{
    TNorwickHooks& hooks = NorwickHooks();
    hooks.TciShowsSpots = [](int radio, TTciSpotColours& colours) {
        TTCI* tci = TciOfRadio(radio);
        // On false, colours keeps what the caller had in it.
        if (!tci || !tci->Active() || !tci->ShowSpots)
            return false;
        colours = tci->SpotColours;
        return true;
    };
    hooks.TciSendSpot = [](int radio, const QString& argument) {
        if (TTCI* tci = TciOfRadio(radio))
            tci->SendSpot(argument);
    };
}

void RemoveTciSpotHooks()
{
    NorwickHooks().TciShowsSpots = nullptr;
    NorwickHooks().TciSendSpot = nullptr;
}
