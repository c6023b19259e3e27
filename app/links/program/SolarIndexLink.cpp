/*
 * Ties the solar index download to the main window's request hook, its timer and a menu command,
 * which start the same update. Cluster bulletins skip the download and write their values straight
 * into the shared SolarIndex() record, then refresh the display. A new QSO reads its indices back
 * from that record, whichever route filled it last.
 */
#include "SolarIndexLink.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "app/online/PropagationForm.h"
#include "app/online/SolarIndex.h"
#include "spots/norwick/NorwickHooks.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <cmath>

namespace {
bool windowsLocked()
{
    const QAction* lock = MainMenu() ? MainMenu()->Item(QStringLiteral("LockWindowsMenu")) : nullptr;
    return lock && lock->isChecked();
}
}  // namespace

void InstallSolarIndexLink(TMainForm& mainForm)
{
    MainFormHooks().RequestSolarIndices = StartSolarIndexUpdate;
    if (mainForm.Timers)
        mainForm.Timers->OnSolarIndex = StartSolarIndexUpdate;
    RegisterMainMenuCommand(QStringLiteral("GetSolarIndexMenu"), [](QAction*) { StartSolarIndexUpdate(); });
    RegisterFormClass(QStringLiteral("TPropagationForm"), [](QWidget* owner) -> QWidget* {
        if (TPropagationForm* f = PropagationForm())
            return f;
        auto* form = new TPropagationForm(owner, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr);
        form->WindowsLocked = windowsLocked;
        return form;
    });
    RegisterFormViewSave(QStringLiteral("TPropagationForm"), [](QWidget* w) {
        if (auto* form = qobject_cast<TPropagationForm*>(w))
            form->SaveToView();
    });
    // Cluster bulletins arrive on the main thread already.
    NorwickHooks().SetSolarIndex = [](int sfi, int a, double k, const QString& sourceText) {
        SolarIndex().SetSolarIndex(sfi, a, k, sourceText);
        SolarIndex().ShowSolarIndex();
    };
}

bool NewQSOSolarIndices(int& aIndex, int& kIndex, int& sfi)
{
    const TSolarIndex& r = SolarIndex();
    // A negative value in one of the three means the set is incomplete: the outputs stay
    // untouched, so the caller must check the result.
    if (r.FSFI < 0 || r.FA < 0 || r.FK < 0)
        return false;
    aIndex = r.FA;
    // Rounds to the nearest whole number, halves upwards: 2.33 gives 2, 2.5 and 2.67 give 3.
    kIndex = static_cast<int>(std::lround(r.FK));
    sfi = r.FSFI;
    return true;
}

void UninstallSolarIndexLink() { FreeSolarIndexThread(); }
