/*
 * Opens the log chooser from a main-window hook and hands the accepted name to the log module,
 * doing nothing while no log base is active.
 */
#include "SelectLogLink.h"
#include "app/window/MainBlock.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "log/LogDataModule.h"
#include "qso/SelectLogForm.h"
#include <QPointer>

void InstallSelectLogLink()
{
    MainFormHooks().NewLogMenuClick = [](bool mustChoose) {
        QPointer<TMainForm> main = qobject_cast<TMainForm*>(MainWindow());
        if (!main || !main->LogDataModule || !main->LogDataModule->LogBase.FActive)
            return;
        TSelectLogForm dialog(*main->LogDataModule, mustChoose, main);
        // exec() runs its own event loop, so the window and its module are tested again before
        // use.
        if (dialog.exec() == QDialog::Accepted && !dialog.SelectedLogName.isEmpty() && main && main->LogDataModule)
            main->LogDataModule->SetLogName(dialog.SelectedLogName);
    };
}
