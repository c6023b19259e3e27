#include "QSOEntryLink.h"
#include "BroadcastTargets.h"
#include "app/window/MainForm.h"
#include "RadioLink.h"
#include "qso/entry/QSOEntryForm.h"

void InstallQSOEntryLink()
{
    InstallQSOEntryHooks([](std::function<bool()> exists, std::function<void(const QString&)> setCall) {
        if (TLogBroadcastTargets* targets = BroadcastTargets()) {
            targets->OnQSOEntryExists = std::move(exists);
            targets->OnSetQSOEntryCall = std::move(setCall);
        }
    });
    RegisterFormClass(QStringLiteral("TQSOEntryForm"), [](QWidget* owner) {
        auto* form = new TQSOEntryForm(owner);
        InstallQSOEntryRadioLink(*form, qobject_cast<TMainForm*>(owner));
        return form;
    });
}
