/*
 * Passes the entry form's two callbacks, one telling whether it exists and one setting its call,
 * to the broadcast targets when there are any, and registers the form class.
 */
#include "QSOEntryLink.h"
#include "BroadcastTargets.h"
#include "MainForm.h"
#include "qso/entry/QSOEntryForm.h"

void InstallQSOEntryLink()
{
    InstallQSOEntryHooks([](std::function<bool()> exists, std::function<void(const QString&)> setCall) {
        if (TLogBroadcastTargets* targets = BroadcastTargets()) {
            targets->OnQSOEntryExists = std::move(exists);
            targets->OnSetQSOEntryCall = std::move(setCall);
        }
    });
    RegisterFormClass(QStringLiteral("TQSOEntryForm"), [](QWidget* owner) { return new TQSOEntryForm(owner); });
}
