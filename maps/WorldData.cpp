/*
 * Keeps one process-wide polygon list and two path settings, each a function-local static built on
 * first use. The file path is resolved only when an empty store is loaded, so a path or folder set
 * after a successful load has no effect until the store is freed.
 */
#include "WorldData.h"
#include "Utils/core/Utils_Msg.h"
#include <QCoreApplication>
#include <QFile>

namespace {
TPolygonsArray& Store()
{
    static TPolygonsArray polygons;
    return polygons;
}
QString& FileOverride()
{
    static QString path;
    return path;
}
QString& ProgramFolderSetting()
{
    static QString folder;
    return folder;
}
}  // namespace

void SetMapsProgramFolder(const QString& folder) { ProgramFolderSetting() = folder; }

QString MapsProgramFolder()
{
    if (!ProgramFolderSetting().isEmpty())
        return ProgramFolderSetting();
    return QCoreApplication::applicationDirPath() + u'/';
}

void SetWorldDataFile(const QString& path) { FileOverride() = path; }

QString WorldDataFile()
{
    if (!FileOverride().isEmpty())
        return FileOverride();
    return MapsProgramFolder() + QStringLiteral("World.dat");
}

bool LoadWorldData()
{
    TPolygonsArray& store = Store();
    if (!store.empty())
        return true;
    QFile file(WorldDataFile());
    if (!file.open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("World.dat file not found!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    store = ParseWorldData(file.readAll());
    return !store.empty();
}

// Swapping with a temporary gives the memory back, which clear() need not do; references from
// WorldPolygons() stay valid but then see an empty list.
void FreeWorldData() { TPolygonsArray().swap(Store()); }

const TPolygonsArray& WorldPolygons() { return Store(); }
