/*
 * Connects the QSO entry window with the broadcast receiver, the focus hook, the settings steps
 * and the form registry. The window is looked up or created later, so this runs before one exists.
 */
#include "QSOEntryLink.h"
#include "BroadcastTargets.h"
#include "app/window/MainForm.h"
#include "RadioFanOut.h"
#include "RadioLink.h"
#include "app/window/MainCommands.h"
#include "qso/entry/QSOEntryForm.h"

void InstallQSOEntryLink()
{
    InstallQSOEntryHooks([](std::function<bool()> exists, std::function<void(const QString&)> setCall) {
        if (TLogBroadcastTargets* targets = BroadcastTargets()) {
            targets->OnQSOEntryExists = std::move(exists);
            targets->OnSetQSOEntryCall = std::move(setCall);
        }
    });
    QSOEntryHooks().SetFocusToQSOEntryForm = SetFocusToQSOEntryForm;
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
