#include "EntryToolsLink.h"
#include "app/window/MainBlock.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "digital/ExtProgData.h"
#include "exchange/StateCountyAreas.h"
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/grid/GridLogListener.h"
#include "qso/ChangeDataForCallForm.h"
#include "qso/NonStandardCallForm.h"
#include "qso/entry/CallsQueueForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "qso/entrytools/MyDataForQSOForm.h"
#include "qso/entrytools/ViewListForm.h"
#include "qso/entrytools/ViewPictureForm.h"
#include "Utils/core/Utils_Messages.h"
#include "app/window/MainMessages.h"
#include "Utils/settings/ZrIniFile.h"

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

// The main window's handle other programs post to: a message target made
// at first use, owned by the main window. What reaches it passes the
// program's message hook as every message does, then the main window's own
// message handling.
HWNDZr mainWindowHandle()
{
    QWidget* main = MainWindow();
    if (!main)
        return 0;
    const QString name = QStringLiteral("MainWindowHandle");
    auto* target = main->findChild<TZrMessageWindow*>(name, Qt::FindDirectChildrenOnly);
    if (!target) {
        target = new TZrMessageWindow(main);
        target->setObjectName(name);
        target->OnMessage = [](uint32_t msg, intptr_t wParam, intptr_t lParam) -> intptr_t {
            TZrMessageEvent message(msg, wParam, lParam);
            MainWndProc(message);
            return message.Result;
        };
    }
    return target->Handle();
}
}  // namespace

void InstallEntryTools()
{
    InstallAreaSeparatorHook();
    TEntryToolsHooks& h = EntryToolsHooks();
    // The view templates switch and save the main window's view.
    h.ChangeView = [] {
        if (auto* main = qobject_cast<TMainForm*>(MainWindow()))
            main->ChangeView(false, true);
    };
    h.SaveCurrentView = [] {
        auto* main = qobject_cast<TMainForm*>(MainWindow());
        if (!main || !main->ViewIni)
            return false;
        main->SaveCurrentView();
        return main->ViewIni->SaveAnyWay();  // the template is a copy of the file
    };
    h.ClearExtProgViewName = [] {
        if (TExtProgData* link = ActiveExtProg())
            link->ViewName.clear();
    };
    // "ViewSetupAtStartup": the chooser before the first view loads; its
    // choice is the stored view name the load reads.
    MainFormHooks().SelectViewTemplate = [] {
        auto* main = qobject_cast<TMainForm*>(MainWindow());
        if (!main || !main->MainIni)
            return;
        SelectViewTemplate(*main->MainIni, main);
    };
    h.GridFormToCurrentCall = [] { GridToCurrentCall(1); };
    h.MainWindowHandle = mainWindowHandle;
    RegisterFormClass(QStringLiteral("TCallsQueueForm"), [](QWidget*) -> QWidget* {
        if (!CallsQueueForm)
            CallsQueueForm = new TCallsQueueForm;
        return CallsQueueForm;
    });
    RegisterFormClass(QStringLiteral("TEditQSLInfoForm"), [](QWidget* owner) -> QWidget* {
        TZrDataSet* dataSet = logDataSetOf(owner);
        return dataSet ? new TEditQSLInfoForm(*dataSet) : nullptr;
    });
    // "Non standard callsign" and "Change country" > "For current station":
    // modal dialogs on the open log.
    RegisterFormClass(QStringLiteral("TNonStandardCallForm"), [](QWidget* owner) -> QWidget* {
        auto* main = qobject_cast<TMainForm*>(owner);
        return main && main->LogDataModule ? new TNonStandardCallForm(*main->LogDataModule, owner) : nullptr;
    });
    RegisterFormClass(QStringLiteral("TChangeDataForCallForm"), [](QWidget* owner) -> QWidget* {
        TZrDataSet* dataSet = logDataSetOf(owner);
        auto* main = qobject_cast<TMainForm*>(owner);
        return dataSet && main ? new TChangeDataForCallForm(*main->LogDataModule, owner) : nullptr;
    });
    RegisterFormClass(QStringLiteral("TMyDataForQSOForm"), [](QWidget* owner) -> QWidget* {
        TZrDataSet* dataSet = logDataSetOf(owner);
        return dataSet ? new TMyDataForQSOForm(*dataSet, owner) : nullptr;
    });
}
