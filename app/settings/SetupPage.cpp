/*
 * Holds the fixed tab order of the settings dialog and one program-wide table that leads from a
 * sheet name to the factory of its page. Registering stores only the factory; a page object comes
 * into being when a caller runs what SetupPageFactory hands out. The rest serves the pages
 * themselves: ChooseSetupFile asks the installed chooser or, with none, a QFileDialog, and
 * OpenSetupURL turns a failed browser start into a message box.
 */
#include "SetupPage.h"

#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/ZrException.h"
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>

namespace {
// The row position is the page index, so SetupPageIndex("BackupTabSheet") gives 8. Moving a row
// changes what an already stored index points at.
const TSetupPageName kSetupPageNames[SetupPageCount] = {
    {"GeneralTabSheet", "General"},
    {"DefaultTabSheet", "Default"},
    {"BandSetupTabSheet", "Band Setup"},
    {"ModeSetupTabSheet", "Mode Setup"},
    {"DigitalSetupTabSheet", "Digital setup"},
    {"ColorSetupTabSheet", "Color setup for country status"},
    {"eQSLTabSheet", "LoTW/eQSL/HRDLog"},
    {"QSLStatusTabSheet", "QSL status"},
    {"BackupTabSheet", "Backup"},
    {"LogCATTabSheet", "LogCAT"},
    {"CallbookTabSheet", "Callbooks"},
    {"TimeLifeSpotsTabSheet", "Time life spots"},
    {"LabelsSetupTabSheet", "Labels"},
    {"RDABaseTabSheet", "RDA base"},
    {"LanguageTabSheet", "Language/Skin"},
    {"HotKeysTabSheet", "Hot keys"},
    {"ADIFTabSheet", "ADIF setup"},
    {"IOTATabSheet", "IOTA"},
    {"LibTabSheet", "Libraries"},
    {"MapsTabSheet", "Maps"},
    {"EMailTabSheet", "E-mail"},
    {"BroadcastDataTabSheet", "Broadcast Data"},
    {"RotorsTabSheet", "Rotors"},
};

// The table is built at its first use, so a registration made during static initialisation of
// another file still finds it ready.
QHash<QString, TSetupPageFactory>& setupPageRegistry()
{
    static QHash<QString, TSetupPageFactory> registry;
    return registry;
}
}  // namespace

const TSetupPageName* SetupPageNames()
{
    return kSetupPageNames;
}

int SetupPageIndex(const QString& sheetName)
{
    for (int i = 0; i < SetupPageCount; ++i)
        if (sheetName == QLatin1String(kSetupPageNames[i].Sheet))
            return i;
    return -1;
}

void RegisterSetupPage(const QString& sheetName, TSetupPageFactory factory)
{
    // An empty factory counts as taking the name out, which keeps uncallable entries out of the
    // table.
    if (factory)
        setupPageRegistry().insert(sheetName, std::move(factory));
    else
        setupPageRegistry().remove(sheetName);
}

void UnregisterSetupPage(const QString& sheetName)
{
    setupPageRegistry().remove(sheetName);
}

TSetupPageFactory SetupPageFactory(const QString& sheetName)
{
    return setupPageRegistry().value(sheetName);
}

std::function<QString(QWidget*, const TSetupFileChoice&)>& SetupFileChooser()
{
    static std::function<QString(QWidget*, const TSetupFileChoice&)> chooser;
    return chooser;
}

QString ChooseSetupFile(QWidget* parent, const TSetupFileChoice& choice)
{
    QString file;
    if (SetupFileChooser()) {
        file = SetupFileChooser()(parent, choice);
    } else {
        QFileDialog box(parent, choice.Title, choice.Folder, choice.Filter);
        box.setAcceptMode(choice.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        box.setFileMode(choice.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        box.setDefaultSuffix(choice.DefaultSuffix);
        if (box.exec() == QDialog::Accepted && !box.selectedFiles().isEmpty())
            file = box.selectedFiles().constFirst();
    }
    // Runs for a chooser's answer as well as for the box's: "Log" with suffix "lxq" becomes
    // "Log.lxq", while "Log.prt" stays as it is.
    if (!file.isEmpty() && !choice.DefaultSuffix.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + choice.DefaultSuffix;
    return file;
}

void OpenSetupURL(const QString& url)
{
    try {
        OpenURLInDefaultBrowser(url);
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}
