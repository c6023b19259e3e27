#include "EntryToolsLink.h"
#include "app/window/MainForm.h"
#include "exchange/StateCountyAreas.h"
#include "log/LogDataModule.h"
#include "log/ZrDataSet.h"
#include "qso/entrytools/CallsQueueForm.h"
#include "qso/entrytools/MyDataForQSOForm.h"
#include "qso/entrytools/ViewPictureForm.h"

namespace {
// The log data module's data set, reached through the main window that
// makes the window; null while no log is open (no window is made then).
TZrDataSet* logDataSetOf(QWidget* owner)
{
    auto* mainForm = qobject_cast<TMainForm*>(owner);
    if (!mainForm || !mainForm->LogDataModule)
        return nullptr;
    return mainForm->LogDataModule->LogDataSet.get();
}
}  // namespace

void InstallEntryTools()
{
    InstallAreaSeparatorHook();
    RegisterFormClass(QStringLiteral("TCallsQueueForm"), [](QWidget*) -> QWidget* {
        if (!CallsQueueForm)
            CallsQueueForm = new TCallsQueueForm;
        return CallsQueueForm;
    });
    RegisterFormClass(QStringLiteral("TEditQSLInfoForm"), [](QWidget* owner) -> QWidget* {
        TZrDataSet* dataSet = logDataSetOf(owner);
        return dataSet ? new TEditQSLInfoForm(*dataSet) : nullptr;
    });
    RegisterFormClass(QStringLiteral("TMyDataForQSOForm"), [](QWidget* owner) -> QWidget* {
        TZrDataSet* dataSet = logDataSetOf(owner);
        return dataSet ? new TMyDataForQSOForm(*dataSet, owner) : nullptr;
    });
}
