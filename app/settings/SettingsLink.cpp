/*
 * Hangs the settings pieces on the main form's hook and the command registry; its two lambdas do
 * their work only when they are called later.
 */
#include "SettingsLink.h"
#include "ExtProgSetupForm.h"
#include "SecretKeyring.h"
#include "SelectFolder.h"
#include "ServicePages.h"
#include "Utils/station/MyData.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/window/MainBlock.h"
#include <QAction>

void InstallSettingsLink()
{
    MainFormHooks().OpenSecretStore = [](const QString& dataFolder) { InstallSecretKeyring(dataFolder); };
    RegisterServiceSetupPages();
    RegisterHamCAPCommand();
    RegisterMainMenuCommand(QStringLiteral("ExtProgSetupMenu"), [](QAction*) {
        TZrIniFile* mainIni = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
        // The form takes the main settings by reference, so the command ends here without them.
        if (!mainIni)
            return;
        TExtProgSetupForm form(*mainIni, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr, MainWindow());
        form.exec();
    });
}
