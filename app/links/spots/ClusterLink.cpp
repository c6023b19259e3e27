#include "ClusterLink.h"
#include "Utils/station/MyData.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainCommands.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/window/MainForm.h"
#include "app/settings/SetupStatusPage.h"
#include "SpotsLink.h"
#include "log/LogDataModule.h"
#include "Utils/settings/Utils_Macros.h"
#include "controls/VirtualKeys.h"
#include "radio/RadioHooks.h"
#include "spots/cluster/ClusterForm.h"
#include "spots/window/ClusterHooks.h"
#include "spots/bandmap/BandMapHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/norwick/NorwickHooks.h"
#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

QPointer<TClusterForm>& Window()
{
    static QPointer<TClusterForm> window;
    return window;
}

}  // namespace

TClusterForm* ClusterForm() { return Window(); }

void InstallClusterLink(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    RegisterFormClass(QStringLiteral("TClusterForm"), [](QWidget* owner) -> QWidget* {
        TNorwickForm* norwick = NorwickForm();
        if (!norwick)
            return nullptr;
        auto* form = new TClusterForm(*norwick, owner);
        Window() = form;
        return form;
    });
    RegisterFormViewSave(QStringLiteral("TClusterForm"), [](QWidget* form) {
        if (auto* w = qobject_cast<TClusterForm*>(form))
            w->SaveViewSettings();
    });

    TClusterHooks& h = ClusterHooks();
    // The radio fan-out's cluster slots and the hot keys' view of the window.
    RadioWindowSlots().ClusterForm = [] {
        if (TClusterForm* f = ClusterForm())
            f->GlobalCatProc();
    };
    RadioWindowSlots().ClusterBand = [] {
        if (TClusterForm* f = ClusterForm())
            f->BandChangeProc();
    };
    THotKeyWindows& keys = HotKeyWindows();
    keys.ClusterActiveTelnetPage = [] {
        TClusterForm* f = ClusterForm();
        return f && f->isActiveWindow() ? f->ActiveTelnetPage() : 0;
    };
    keys.ClusterPressTelnetMacro = [](const QString& buttonName) {
        if (TClusterForm* f = ClusterForm())
            if (auto* b = f->findChild<QPushButton*>(buttonName))
                b->click();
    };
    keys.ClusterOnlyColouredSpots = [] {
        TClusterForm* f = ClusterForm();
        return f && f->OnlyColoredButton && f->OnlyColoredButton->isChecked();
    };
    // The cluster's windows send their keys with the cluster window as sender.
    h.MainFormKeyDown = [](int key, Qt::KeyboardModifiers modifiers) {
        return SpotWindowKeyToMainForm(ClusterForm(), key, modifiers);
    };
    h.ShowSetup = [] {
        if (TMainCommands* commands = MainCommands())
            commands->SetupMenuClick(ClusterForm());
    };
    // New status colours: the open cluster window repaints its spot tables.
    StationHooks().StatusSettingsRead = [] {
        if (TClusterForm* f = ClusterForm()) {
            f->RefreshSpotTable(false);
            f->RefreshAlarmSpotTable(false);
        }
    };
    // The cluster window's setup items open the settings on their page.
    MainCommandHooks().IsClusterSetupItem = [](QObject* sender) { return sender && sender == ClusterForm(); };
    // A new date period of the country statistic shows at the end of the
    // open cluster window's caption.
    SetupPagesHooks().RenewClusterCaption = [] {
        if (TClusterForm* f = ClusterForm())
            f->SetCaption(f->PageControl->currentIndex());
    };
    // Norwick's Spot Collector window, as the spot server window's button.
    h.SpotterCollector = [] {
        if (TNorwickForm* norwick = NorwickForm())
            norwick->SendCommand(QStringLiteral("SETUP"));
    };
    h.ShowNorwickSetup = [main] {
        if (auto* item = main->findChild<QAction*>(QStringLiteral("SpotMachineSetupMenu")))
            item->trigger();
    };
    h.LogTimeFormat = [main] {
        return main->LogDataModule ? main->LogDataModule->LogTimeFormat : QStringLiteral("hh:mm");
    };
    h.SetQSOEntryLogField = [](int field, const QString& text) {
        if (NorwickHooks().SetQSOEntryLogField)
            NorwickHooks().SetQSOEntryLogField(field, text);
    };
    h.ContestModes = [] { return RadioHooks().ContestModes ? RadioHooks().ContestModes() : QStringList(); };
}
