#pragma once
// Start options of a real main window on a temporary folder: the data
// folder <root>/data/ with the log Main.kvr2 / MyLog, and a program folder
// <root>/program/ holding the shipped band plan and modes (so that mode
// groups are known).
#include "app/window/MainForm.h"
#include <QDir>
#include <QFile>
#include <QString>

inline TStartOptions MainFormTestOptions(const QString& root)
{
    TStartOptions o;
    o.DataFolder = root + QStringLiteral("/data/");
    o.DataFolderGiven = true;
    o.Base = QStringLiteral("Main.kvr2");
    o.Table = QStringLiteral("MyLog");
    o.ProgramFolder = root + QStringLiteral("/program/");
    QDir().mkpath(o.ProgramFolder + QStringLiteral("DATA"));
    for (const char* f : {"BandPlan.txt", "Modes.txt", "SubModes.txt"})
        QFile::copy(QStringLiteral(KAVRO_SOURCE_DIR "/data/DATA/") + QString::fromLatin1(f),
                    o.ProgramFolder + QStringLiteral("DATA/") + QString::fromLatin1(f));
    return o;
}
