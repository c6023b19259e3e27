#include "QSOEntryLink.h"
#include "app/links/program/BroadcastTargets.h"
#include "app/window/MainForm.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/links/radio/RadioLink.h"
#include "app/links/spots/SpotsLink.h"
#include "app/window/MainCommands.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "awards/statistic/WorkedConfirmedForm.h"
#include "app/links/spots/ClusterLink.h"
#include "digital/ExtProgData.h"
#include "qso/call/ActiveCall.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "radio/TrxData.h"
#include "spots/cluster/ClusterForm.h"
#include "qso/entry/QSOEntryForm.h"

void InstallQSOEntryLink()
{
    InstallQSOEntryHooks([](std::function<bool()> exists, std::function<void(const QString&)> setCall) {
        if (TLogBroadcastTargets* targets = BroadcastTargets()) {
            targets->OnQSOEntryExists = std::move(exists);
            targets->OnSetQSOEntryCall = std::move(setCall);
        }
    });
    TQSOEntryHooks& h = QSOEntryHooks();
    // Keys the window does not take are the main window's hot keys.
    // The main window's hot-key commands by number; -1 (Alt+S) is its state
    // and county statistic command, which is a menu item, not a hot key.
    h.MainHotKeyCommand = [](int command) {
        if (command == -1 && MainMenu())
            MainMenu()->RunWindowCommand(QStringLiteral("StateCountyStatisticMenu"), true);
        else if (command >= 0 && MainCommands())
            MainCommands()->MainHotKey(nullptr, command);
    };
    h.InsertLocalSpot = InsertLocalSpot;
    // The search button's services, in the order of the main window's
    // look-up windows (hot-key commands 50 to 57); the window reads the call.
    h.WebLookup = [](const QString& service, const QString&) {
        static const QStringList services = {QStringLiteral("QRZ.com"), QStringLiteral("QRZ.ru"), QStringLiteral("425 DX News"),
                                             QStringLiteral("DX Summit"), QStringLiteral("Velmor"), QStringLiteral("HamQTH"),
                                             QStringLiteral("Club Log"), QStringLiteral("eQSL")};
        const int index = int(services.indexOf(service));
        if (index >= 0 && MainCommands())
            MainCommands()->MainHotKey(nullptr, 50 + index);
    };
    // Ctrl+S: the call as a local spot at the frequency it was entered on.
    h.LocalSpot = [](const QString& call) {
        if (call.isEmpty() || !Trx())
            return;
        const TActiveCall* active = ActiveCall();
        const uint64_t hz = active && active->QSOEntryCallFreq() ? active->QSOEntryCallFreq() : Trx()->Active().TrxFreqRx();
        if (QSOEntryHooks().InsertLocalSpot)
            QSOEntryHooks().InsertLocalSpot(call, Trx()->Active().TrxModeName(), hz);
    };
    // "F": the cluster window opens and keeps the call as a favourite.
    h.FavoriteSpot = [](const QString& call) {
        if (call.isEmpty() || !Trx() || !MainMenu())
            return;
        MainMenu()->RunWindowCommand(QStringLiteral("ClusterMenu"), true);
        if (TClusterForm* cluster = ClusterForm()) {
            const TTrxData& radio = Trx()->Active();
            cluster->AddFavoriteSpot(call, radio.TrxFreqRx(), radio.TrxModeName(), radio.TrxBandTx());
        }
    };
    h.EditModeCaption = [](bool) {
        if (TQSOEntryForm* f = QSOEntryForm())
            f->SetDateTimerTimer();
    };
    h.SetExtProgQSOField = SetExtProgQSOField;
    // The look-up delays of the window are the program timers' intervals
    // (the local one also the worked/confirmed window's).
    h.LookupTimeouts = [](int internetMs, int localMs) {
        TMainForm* main = MainFormWindow();
        if (!main || !main->Timers)
            return;
        main->Timers->SearchInInternetBaseTimer.setInterval(internetMs);
        main->Timers->SearchInLocalBaseTimer.setInterval(localMs);
        if (TWorkedConfirmedForm* statistic = WorkedConfirmedForm())
            statistic->SetTimerInterval(localMs);
    };
    // The settings dialog's OK: the hot keys follow "UseHotKeysQSOEntry".
    MainCommandHooks().SetupStep = [previous = MainCommandHooks().SetupStep](const QString& step) {
        if (previous)
            previous(step);
        if (step == QLatin1String("QSOEntryHotKeys") && QSOEntryForm())
            QSOEntryForm()->RegisterHotKeys();
    };
    RegisterFormClass(QStringLiteral("TQSOEntryForm"), [](QWidget* owner) {
        auto* form = new TQSOEntryForm(owner);
        InstallQSOEntryRadioLink(*form, qobject_cast<TMainForm*>(owner));
        return form;
    });
}
