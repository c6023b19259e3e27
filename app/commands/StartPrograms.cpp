/*
 * Starts and closes the outside programs of the operator's list, and opens the help page, a
 * calculator and the country-list editor. One setting decides which list file is used; both the
 * start and the exit pass go through forEachProgram, which reads the whole list before it acts.
 * The functions for single programs look for their file first and show a message box when it is
 * missing.
 */
#include "StartPrograms.h"
#include "tables/VolgaDataset.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QFileInfo>
#include <QStandardPaths>
#include <functional>

namespace {
const QString kSection = QStringLiteral("ExternalProgs");

// Runs `proc` with the path and parameters of each row of the list. A list
// that cannot be read is reported; the caller goes on.
void forEachProgram(const TZrIniFile& mainIni, const std::function<void(const QString&, const QString&)>& proc)
{
    const QString file = ProgramsListFile(mainIni);
    if (!QFileInfo::exists(file))
        return;
    // Rows are gathered and the table closed before proc is called, so a list that fails halfway
    // runs nothing.
    QList<std::pair<QString, QString>> rows;
    try {
        Volga::TVolgaTable table;
        table.LoadFromFile(file);
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            rows.append({table.FieldByName(QStringLiteral("ProgramPath"))->AsString(),
                         table.FieldByName(QStringLiteral("ProgramParametrs"))->AsString()});
        table.Close();
    } catch (const std::exception& e) {
        MSG(file + QStringLiteral("\r\n") + ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR, true);
        return;
    }
    for (const auto& [path, parameters] : rows)
        proc(path, parameters);
}
}  // namespace

bool StartProgramsLinkedToViews(const TZrIniFile& mainIni)
{
    return mainIni.ReadBool(kSection, QStringLiteral("LinkToViews"), false);
}

QString ProgramsListFile(const TZrIniFile& mainIni)
{
    return ProgramsListFileFor(StartProgramsLinkedToViews(mainIni));
}

QString ProgramsListFileFor(bool linkedToViews)
{
    // The name is simply appended, so PathUseView has to return a folder that ends in "/".
    return CurrentView().PathUseView(linkedToViews, QString()) + QStringLiteral("Programs.lst");
}

int StartProgramsOnLoad(const TZrIniFile& mainIni)
{
    int started = 0;
    forEachProgram(mainIni, [&](const QString& path, const QString& parameters) {
        if (path.trimmed().isEmpty())
            return;
        // The working folder is taken from the path: /opt/rotor/rotord runs in /opt/rotor. A
        // result of 0 is not counted as started.
        if (RunProgram(path, parameters, false, QFileInfo(path).absolutePath()) != 0)
            ++started;
    });
    return started;
}

void CloseProgramsOnExit(const TZrIniFile& mainIni)
{
    if (!mainIni.ReadBool(kSection, QStringLiteral("CloseOnExit"), false))
        return;
    // Goes by the rows as they are at exit, not by what StartProgramsOnLoad started, so a listed
    // program the operator opened by hand is closed too.
    forEachProgram(mainIni, [](const QString& path, const QString&) {
        if (!path.trimmed().isEmpty())
            CloseProgramByExeName(QFileInfo(path).absoluteFilePath());
    });
}

void OpenProgramHelp(const QString& programFolder)
{
    // The help the program ships is an HTML page: the box names it, and what is missing.
    const QString file = programFolder + QStringLiteral("Kavro_Help.html");
    const auto failed = [](const QString& why) {
        MSG(QStringLiteral("Unable to open Kavro_Help.html!\r\n") + why, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
    };
    if (!QFileInfo::exists(file)) {
        failed(QStringLiteral("File not found: ") + file);
        return;
    }
    // failed is captured by copy, so the callback stays usable even if it is called after this
    // function has returned.
    OpenWithDesktop(QFileInfo(file).absoluteFilePath(),
                    [failed] { failed(QStringLiteral("No web browser is installed to show it: install one (xdg-open opens it).")); });
}

// The order is the preference: the first one found on PATH wins. The closing nullptr ends the loop
// in CalculatorProgram and must stay last.
const char* const kDesktopCalculators[] = {"gnome-calculator", "kcalc",    "galculator", "qalculate-qt",
                                           "qalculate-gtk",    "mate-calc", "xcalc",      nullptr};

QString CalculatorProgram(const QString& programFolder)
{
    const QString own = programFolder + QStringLiteral("Calculator");
    // A folder of that name, or a file without execute permission, is passed over in favour of the
    // desktop calculators.
    if (QFileInfo(own).isFile() && QFileInfo(own).isExecutable())
        return own;
    for (const char* const* name = kDesktopCalculators; *name; ++name) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(*name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

void StartCalculator(const QString& programFolder)
{
    const QString program = CalculatorProgram(programFolder);
    if (!program.isEmpty() && ShellOpenFile(program))
        return;
    // The hint on what to install is added only when no calculator was found, not when one was
    // found but did not open.
    MSG(QStringLiteral("Unable to open Calculator.exe") +
            (program.isEmpty() ? QStringLiteral("\r\nInstall a calculator (gnome-calculator, kcalc, galculator or xcalc).")
                               : QString()),
        QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}

void StartCountryListEditor(const QString& programFolder)
{
    // The name is appended without a separator, so programFolder must end in "/".
    const QString program = programFolder + QStringLiteral("Brenlock");
    if (!QFileInfo::exists(program)) {
        MSG(QStringLiteral("Can not find file to run:\r\n") + program +
                QStringLiteral("\r\nThe country-list editor Brenlock is not part of Kavro: install it in the program folder."),
            QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    RunProgram(program, QString(), false, programFolder);
}
