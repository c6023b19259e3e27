/*
 * Owns the program's pair of radios and takes it through start-up, view changes and closing.
 * CreateRadioPair publishes the pair through SetTrx, LoadViewRadios opens and restores both
 * radios, StopViewRadios saves them, and FreeRadioPair withdraws and destroys the pair. The
 * accessors at the end work on the active radio and tolerate a missing pair.
 */
#include "RadioStartup.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"

namespace {
std::unique_ptr<TTrx> GPair;

TZrIniFile* ViewFile()
{
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

bool LinkedToViews(int radio)
{
    const TZrIniFile* mainIni = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    return mainIni && mainIni->ReadBool(QStringLiteral("Radio%1 Setup").arg(radio), QStringLiteral("LinkToViews"), false);
}
}  // namespace

TTrx& CreateRadioPair(const TOnTrxDataChange& globalCatProc)
{
    GPair = std::make_unique<TTrx>();
    GPair->SetOnTrxDataChange(globalCatProc);
    SetTrx(GPair.get());
    // Looks the pair up at each call and converts Hz to MHz: 14074000 gives 14.074, no pair gives
    // 0.0.
    StationHooks().ActiveTxFreqMHz = [] { return Trx() ? double(Trx()->Active().TrxFreqTx()) / 1e6 : 0.0; };
    return *GPair;
}

void FreeRadioPair()
{
    // The hook and the global pointer are cleared before closing, so code that asks for Trx()
    // during the close finds null instead of a half-closed pair.
    StationHooks().ActiveTxFreqMHz = nullptr;
    SetTrx(nullptr);
    if (GPair) {
        for (int n = 1; n <= 2; ++n) {
            GPair->TrxData(n).CloseCwPtt();
            GPair->TrxData(n).CloseRadio();
        }
    }
    GPair.reset();
}

void LoadViewRadios(TTrx& trx, bool programStarting)
{
    for (int n = 1; n <= 2; ++n) {
        TTrxData& radio = trx.TrxData(n);
        // A radio that is already open and not linked to views keeps its connection across a view
        // change. Otherwise the CW and PTT ports close before the radio and open after it.
        if (programStarting || radio.CATType == catNotOpened || LinkedToViews(n)) {
            radio.CloseCwPtt();
            radio.CloseRadio();
            radio.OpenRadio(catNotOpened);
            radio.OpenCwPtt();
        } else {
            radio.Starting = true;
        }
        radio.RestoreData();
    }
    const TZrIniFile* view = ViewFile();
    trx.SetActive(view ? view->ReadInteger(QStringLiteral("MainSetup"), QStringLiteral("ActiveTrxData"), 1, false) : 1);
}

void StopViewRadios(TTrx& trx)
{
    // Transmission ends on both radios before the character senders are stopped and anything is
    // saved.
    for (int n = 1; n <= 2; ++n) {
        trx.TrxData(n).Starting = false;
        trx.TrxData(n).SetTxOn(false);
    }
    for (int n = 1; n <= 2; ++n)
        trx.TrxData(n).StopTXThread();
    // LoadViewRadios reads this key back to choose the active radio, with 1 as its default.
    if (TZrIniFile* view = ViewFile())
        view->WriteInteger(QStringLiteral("MainSetup"), QStringLiteral("ActiveTrxData"), trx.ActiveNumber());
    for (int n = 1; n <= 2; ++n)
        trx.TrxData(n).SaveData();
    // On a mere view change the radios stay open, which LoadViewRadios relies on to keep them.
    if (ProgramState() == psClosing)
        for (int n = 1; n <= 2; ++n) {
            trx.TrxData(n).CloseCwPtt();
            trx.TrxData(n).CloseRadio();
        }
}

int64_t ActiveTrxTxFreq()
{
    return Trx() ? int64_t(Trx()->Active().TrxFreqTx()) : 0;
}

void SetActiveTrxTxFreq(int64_t hz)
{
    // A negative value would turn into a huge unsigned frequency, so zero and below are ignored.
    if (Trx() && hz > 0)
        Trx()->Active().SetTrxFreqTx(uint64_t(hz));
}

void SetActiveTrxMode(const QString& mode, int64_t atFreqHz)
{
    if (Trx())
        Trx()->Active().SetModeName(mode, atFreqHz > 0 ? uint64_t(atFreqHz) : 0);
}
