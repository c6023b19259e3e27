/*
 * Installs the area separator hook and registers a calls queue factory that makes a window only
 * while the CallsQueueForm global is empty.
 */
#include "EntryToolsLink.h"
#include "MainForm.h"
#include "exchange/StateCountyAreas.h"
#include "qso/entrytools/CallsQueueForm.h"

void InstallEntryTools()
{
    InstallAreaSeparatorHook();
    RegisterFormClass(QStringLiteral("TCallsQueueForm"), [](QWidget*) -> QWidget* {
        if (!CallsQueueForm)
            CallsQueueForm = new TCallsQueueForm;
        return CallsQueueForm;
    });
}
