#include "StartPrograms.h"
#include "tables/VolgaDataset.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QFileInfo>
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
    return CurrentView().PathUseView(linkedToViews, QString()) + QStringLiteral("Programs.lst");
}

int StartProgramsOnLoad(const TZrIniFile& mainIni)
{
    int started = 0;
    forEachProgram(mainIni, [&](const QString& path, const QString& parameters) {
        if (path.trimmed().isEmpty())
            return;
        if (RunProgram(path, parameters, false, QFileInfo(path).absolutePath()) != 0)
            ++started;
    });
    return started;
}

void CloseProgramsOnExit(const TZrIniFile& mainIni)
{
    if (!mainIni.ReadBool(kSection, QStringLiteral("CloseOnExit"), false))
        return;
    forEachProgram(mainIni, [](const QString& path, const QString&) {
        if (!path.trimmed().isEmpty())
            CloseProgramByExeName(QFileInfo(path).absoluteFilePath());
    });
}
