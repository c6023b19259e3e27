#include "MainForm.h"
#include "MainFormHooks.h"
#include "RadioLink.h"
#include "SpotsLink.h"
#include "ZipBackup.h"
#include "controls/ZagrForm.h"
#include "TermSignal.h"
#include "app/log/MainBlock.h"
#include "spots/SpotServerLink.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/station/MyData.h"
#include "Utils/core/Utils_Messages.h"
#include <QApplication>

int main(int argc, char** argv)
{
    InstallTerminationSignals();
    InstallRadioLink();
    InstallSpotsLink();
    // The archive's name is settled (and the previous one moved aside) by
    // the shut-down; the database path comes from the log data module.
    MainFormHooks().CreateZipBackup = [](const QString& archive, const QString& workFolder, const QString& database) {
        TZipBackupParams params;
        params.ArchivePath = archive;
        params.WorkDir = workFolder;
        params.LogDatabasePath = database;
        params.OnProgress = AddLoadingInfo;
        CreateZipBackup(params);
    };
    // Norwick from the program's own folder, on the data folder; a start
    // that fails is shown and the start-up goes on (commands wait unread).
    MainFormHooks().LoadSpotServer = [] {
        const auto& dataFolder = StationHooks().DataFolder;  // the main window fills it before this step
        const QString error =
            LoadSpotServer(QCoreApplication::applicationDirPath(), dataFolder ? dataFolder() : GetDataFolderPath());
        if (!error.isEmpty())
            MSG(error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    };
    MainFormHooks().DeinitSpotServer = [] { DeinitSpotServer(); };
    TMainBlockHooks hooks;
    hooks.CreateMainWindow = []() -> QWidget* {
        WatchTerminationSignals([] { CloseProgramOrdinarily(MainWindow()); });
        return new TMainForm(TStartOptions::FromArguments(QCoreApplication::arguments()));
    };
    // A second start asked this one forward: the window flashes (5 x 500 ms).
    hooks.AppMessage = [](QObject*, TZrMessageEvent& message) {
        if (message.Msg != MyMessageToFlash || !MainWindow())
            return false;
        QApplication::alert(MainWindow(), 2500);
        return true;
    };
    return MainBlock(argc, argv, hooks);
}
