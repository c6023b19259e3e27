#include "app/links/Links.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainCommands.h"
#include "app/window/MainMessages.h"
#include "app/commands/LogMaintenance.h"
#include "app/commands/ZipBackup.h"
#include "controls/ZagrForm.h"
#include "app/window/TermSignal.h"
#include "app/window/MainBlock.h"
#include "spots/norwick/SpotServerLink.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/station/MyData.h"
#include "Utils/core/Utils_Messages.h"
#include <QApplication>
#include <QFileInfo>
#include <QProcess>

int main(int argc, char** argv)
{
    InstallTerminationSignals();
    InstallProcessLinks();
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
    MainFormHooks().WriteADIFBackup = [](const QString& fileName) { return WriteADIFBackup(fileName); };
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
        // A signal during the start-up answers its questions as Cancel
        // would, and closes the program once it has started.
        WatchTerminationSignals([] {
            const auto debugLog = [](const QString& line) {
                if (auto* form = qobject_cast<TMainForm*>(MainWindow()))
                    form->WriteToDebugFile(line);
            };
            AnswerStartUpAsCancel(debugLog);
            WhenMainLoopRuns([debugLog] {
                // A start-up that ended with its error ends the loop itself.
                if (auto* form = qobject_cast<TMainForm*>(MainWindow()); form && form->Terminated())
                    return;
                // A logout or a kill: nobody answers a box during the shut-down.
                ReportBoxesUnattended(debugLog);
                CloseProgramOrdinarily(MainWindow());
            });
        });
        return new TMainForm(TStartOptions::FromArguments(QCoreApplication::arguments()));
    };
    // A second start asked this one forward: the window flashes (5 x 500 ms).
    hooks.AppMessage = [](QObject* target, TZrMessageEvent& message) {
        if (message.Msg != MyMessageToFlash || !MainWindow())
            return MainAppMessage(target, message);
        QApplication::alert(MainWindow(), 2500);
        return true;
    };
    const QString program = QString::fromLocal8Bit(argv[0]);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const int code = MainBlock(argc, argv, hooks);
    // A restart asked by the settings or the country-file update: the lock
    // of this instance is released by now, so the new one does not meet
    // "Another copy Kavro running!".
    if (RestartRequested() && code == 0)
        QProcess::startDetached(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().isEmpty()
                                    ? program
                                    : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                                arguments);
    return code;
}
