#pragma once
// A real log for the targets that need one: a log database in the fuzz
// data folder, opened by a log data module, with the log "Main" made by the
// module and filled with awkward values, and a table "Secret" beside it
// that no filter may read. Made once per process.
#include "fuzz/support/FuzzSupport.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <QVariantMap>
#include <memory>

struct TFuzzLog {
    QString Path;
    std::unique_ptr<TLogDataModule> Module;

    TZrConnection& C() { return Module->LogConnection(); }

    void Insert(const QVariantMap& values)
    {
        QStringList names, marks;
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            marks << QStringLiteral(":") + it.key();
        }
        C().Execute(QStringLiteral("INSERT INTO Main (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                        marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
                    values);
    }
};

// A database `name` of the data folder, made anew with `makeTables`(path)
// and opened; the caller keeps it (for the process).
inline TZrConnection& FuzzDatabase(const QString& name, void (*makeTables)(const QString& path))
{
    const QString path = FuzzInit() + name;
    QFile::remove(path);
    QString error;
    CreateAccessDatabase(path, error);
    makeTables(path);
    auto* c = new TZrConnection;
    c->Open(path);
    return *c;
}

// The band and mode tables of data/ (the log's band of a frequency).
inline void FuzzLoadBandModeTables(const QString& folder)
{
    const QString file = folder + QStringLiteral("bandmode.kvr2");
    QString error;
    CreateAccessDatabase(file, error);
    TZrConnection c;
    c.Open(file);
    RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c);
    RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c);
    LoadBandModeTables(c, nullptr, nullptr);
}

inline TFuzzLog& FuzzLog()
{
    static TFuzzLog* log = [] {
        const QString data = FuzzInit();
        InitLogFieldTable();
        FuzzLoadBandModeTables(data);
        auto* l = new TFuzzLog;
        QDir().mkpath(data + QStringLiteral("Log"));
        l->Path = data + QStringLiteral("Log/Main.kvr2");
        QFile::remove(l->Path);
        QString error;
        CreateAccessDatabase(l->Path, error);
        l->Module = std::make_unique<TLogDataModule>();
        l->Module->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
        l->Module->LogBase.OpenDataBase(l->Path);
        l->Module->CreateTable(QStringLiteral("Main"));
        StationHooks().CurrentLogName = [l] { return l->Module ? l->Module->LogName() : QString(); };
        StationHooks().LogDatabaseFileName = [l] { return l->Path; };
        l->Module->SetLogName(QStringLiteral("Main"));
        return l;
    }();
    return *log;
}
