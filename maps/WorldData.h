#pragma once
// The program-wide coastline store, read once from World.dat in the
// program folder and then only read (main thread).
#include "WorldShapes.h"
#include <QString>

// Fills the store when it is empty; true when it holds at least one
// polygon. A file that cannot be opened shows "World.dat file not found!"
// ("Error!") and gives false; an empty file gives false without a message.
bool LoadWorldData();
void FreeWorldData();
const TPolygonsArray& WorldPolygons();
// The program folder the maps read World.dat and Maps/ from (ends in
// "/"); empty (the default): the folder of the running program.
void SetMapsProgramFolder(const QString& folder);
QString MapsProgramFolder();
// The file LoadWorldData reads; empty (the default): World.dat in the
// maps' program folder. Tests give the built one.
void SetWorldDataFile(const QString& path);
QString WorldDataFile();
