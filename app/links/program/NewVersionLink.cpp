/*
 * Starts the new-version check from the start-up hook or the menu command, both holding the main
 * window by a QPointer that turns null once it is destroyed.
 */
#include "NewVersionLink.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/online/NewVersionCheck.h"
#include <QPointer>

void InstallNewVersionLink(TMainForm& mainForm)
{
    QPointer<TMainForm> main(&mainForm);
    MainFormHooks().StartNewVersionCheck = [main] { StartNewVersionCheckAtStartup(main); };
    RegisterMainMenuCommand(QStringLiteral("CheckNewVersionMenu"), [main](QAction*) { StartCheckNewVersion(main); });
}

void UninstallNewVersionLink() { FreeNewVersionThread(); }
