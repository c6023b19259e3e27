#include "RadioLink.h"
#include "RadioFanOut.h"
#include "app/window/MainFormHooks.h"
#include "controls/ShowMessagesForm.h"
#include "controls/ZagrForm.h"
#include "exchange/ExchangeHooks.h"
#include "log/LogHost.h"
#include "radio/RadioHooks.h"
#include "Utils/core/Utils_Thread.h"
#include "radio/window/CATTestWindow.h"
#include "radio/RadioLogCat.h"
#include "radio/RadioStartup.h"
#include "radio/TrxData.h"

void InstallRadioLink()
{
    TMainFormHooks& hooks = MainFormHooks();
    hooks.CreateTransceivers = [] {
        // Every change goes through the main window's fan-out.
        TTrx& pair = CreateRadioPair(GlobalCatProc);
        pair.OnActiveChanging = ActiveRadioChanging;
    };
    // The radio layer opens and restores both radios of a view in one step.
    hooks.RestoreRadio = [](int radio) {
        if (radio == 1 && Trx()) {
            LoadViewRadios(*Trx(), ProgramState() == psStarting || ProgramState() == psLoaded);
            StartLogCatAndPtt();  // the view's CAT emulation port and PTT watch
        }
    };
    // The held Alt keys tune the active radio's transmit frequency.
    hooks.TuneActiveTx = [](int64_t deltaHz) {
        if (!Trx())
            return;
        TTrxData& active = Trx()->Active();
        const int64_t hz = int64_t(active.TrxFreqTx()) + deltaHz;
        if (hz > 0)
            active.SetTrxFreqTx(uint64_t(hz));
    };
    // A view save keeps each radio's frequency and mode.
    hooks.SaveTrxData = [](int radio) {
        if (Trx() && (radio == 1 || radio == 2))
            Trx()->TrxData(radio).SaveData();
    };
    hooks.StopTrx = [] {
        if (Trx())
            StopViewRadios(*Trx());
    };
    hooks.FreeTransceivers = [] { FreeRadioPair(); };
    // What the back ends tell the operator (a rigctld or flrig connection
    // lost and made anew) goes to "Information and messages".
    RadioHooks().ShowInMessagesWindow = [](const QString& text) { AddMessageLine(text, false); };
    // The ports' opening steps go to the start-up (or wait) window.
    RadioHooks().LoadingText = [](const QString& text) { AddLoadingInfo(text); };
    // An inserted ADIF record without a mode takes the active radio's.
    ExchangeHooks().ActiveTrxModeName = [] { return Trx() ? Trx()->Active().TrxModeName() : QString(); };
}

TNewQSORadioData RadioNewQSOData()
{
    // A new log row takes the active radio's frequencies and mode; a linked
    // outside program that supplies the mode gives its own.
    TNewQSORadioData r;
    if (!Trx())
        return r;
    const TTrxData& active = Trx()->Active();
    r.TxHz = active.TrxFreqTx();
    r.RxHz = active.TrxFreqRx();
    r.Mode = active.TrxModeName();
    TLinkedProgramMode linked;
    if (RadioHooks().LinkedProgramMode && RadioHooks().LinkedProgramMode(linked) && linked.SuppliesMode &&
        !linked.ModeName.isEmpty())
        r.Mode = linked.ModeName;
    return r;
}

int ActiveRadioNumberOfPair() { return Trx() ? Trx()->ActiveNumber() : 1; }
