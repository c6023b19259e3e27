#pragma once
// Files the benchmarks prepare: a file written whole, and a log database
// with the shipped band plan and modes. A failure ends the program: a
// benchmark without its data measures nothing.
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

inline void WriteBenchFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// A new log database at `path` whose Bands and Modes tables come from the
// tree's data/DATA/BandPlan.txt and Modes.txt; left open in `log`.
inline void MakeShippedBandsLog(const QString& path, TZrConnection& log)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    CreateAccessDatabase(path, error);
    if (!error.isEmpty() || !OpenADOConnection(log, path) ||
        !RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), log) ||
        !RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), log)) {
        std::fprintf(stderr, "cannot make the log database %s\n", qPrintable(path));
        std::exit(1);
    }
}
