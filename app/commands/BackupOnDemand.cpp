// TMainForm::CreateBackup: the zip backup the operator asks for. The view is
// closed first so that every window writes its layout into the view file
// the archive takes, and loaded again afterwards, also after a failure.
// The databases stay open: the archive takes online copies of them.
#include "ZipBackup.h"
#include "app/window/MainForm.h"
#include "log/LogDataModule.h"
#include "controls/ShowMessagesForm.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include <QDir>

QString TMainForm::CreateBackup()
{
    if (!MainIni || !LogDataModule)
        return {};
    const QString section = QStringLiteral("BackupSetup");
    const QString folder =
        ExpandEnvPaths(MainIni->ReadString(section, QStringLiteral("DirDatabaseArchive"), DefaultBackupFolder(FDataFolder)));
    if (ForceFolder(folder) == 2) {
        MSG(QStringLiteral("Can not create directory:\r\n") + folder, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return {};
    }
    ShowWaitForm(QStringLiteral("Create ZIP-file"), false);
    CloseCurrentView(true);
    QString archive;
    try {
        for (TZrIniFile* f : {MainIni.get(), ProfileIni.get(), LastFreqIni.get(), CWMacrosIni.get(), DigitalMacrosIni.get(),
                              VoiceMacrosIni.get(), ViewIni.get()})
            if (f)
                f->SaveIfChanged();
        const bool deletePrevious = MainIni->ReadBool(section, QStringLiteral("DeletePrevBackup"), false);
        TZipBackupParams params;
        params.ArchivePath = ZipBackupArchivePath(folder, LogDataModule->LogName(), !deletePrevious);
        params.WorkDir = FDataFolder;
        params.LogDatabasePath = LogDataModule->LogBase.FileName();
        params.MoveOldAside = deletePrevious;
        params.OnProgress = [](const QString& text) { ShowWaitForm(text, false); };
        if (CreateZipBackup(params))
            archive = params.ArchivePath;
    } catch (...) {
        LoadCurrentView();
        CloseWaitForm();
        throw;
    }
    LoadCurrentView();
    CloseWaitForm();
    // Where the archive went: the wait window that named it is gone.
    if (!archive.isEmpty())
        AddMessageLine(QStringLiteral("ZIP-file created: ") + QDir::toNativeSeparators(archive), true);
    return archive;
}
