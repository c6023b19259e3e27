#pragma once
// Shared by the worked/confirmed tests: the shipped band plan and modes
// loaded from a real SQLite file, the system's cty.dat, and a real log
// (made by the log data module) with QSOs written straight into it.
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/LogHooks.h"
#include "log/QSORecordOps.h"
#include "log/Statistic.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

inline double WorkedDay(int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// Band plan and modes of data/DATA, once per test program.
inline void LoadShippedBandModeTables()
{
    static bool done = false;
    if (done)
        return;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bm.kvr2"));
    QString error;
    CreateAccessDatabase(file, error);
    TZrConnection c;
    c.Open(file);
    ASSERT_TRUE(RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c));
    ASSERT_TRUE(RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c));
    LoadBandModeTables(c, nullptr, nullptr);
    done = true;
}

// The system's cty.dat (hamradio-files), with extra lines appended when given.
inline bool LoadSystemCountryFile(const QByteArray& extraLines = {})
{
    QFile f(QStringLiteral("/usr/share/hamradio-files/cty.dat"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("cty.dat")));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(f.readAll());
    out.write(extraLines);
    out.close();
    TCountryLoadMessages messages;
    return LoadCountryFiles(dir.path(), &messages);
}

// Both worked stores made and emptied, whole dates, the default status
// flags and counted confirmations.
inline void ResetWorkedStores()
{
    CreateStatistics(nullptr);
    SetStatisticStatusFlags(false, false);
    SetQSLStatusSettings(TQSLStatusSettings());
    for (TStatistic* s : {CountryStatistic(), DupeQSOStatistic()}) {
        s->Clear();
        s->DatePeriod.ClearPeriod();
    }
}

// A log database under a temporary data folder, opened by a log data
// module, with the log "Main".
struct TWorkedLog {
    QTemporaryDir Dir;
    QString Path;
    std::unique_ptr<TLogDataModule> Module;
    std::function<QString()> SavedFolder, SavedLogName, SavedDatabase;

    TWorkedLog()
    {
        TStationHooks& h = StationHooks();
        SavedFolder = h.DataFolder;
        SavedLogName = h.CurrentLogName;
        SavedDatabase = h.LogDatabaseFileName;
        h.DataFolder = [this] { return Dir.path() + "/"; };
        QDir().mkpath(Dir.path() + "/Log");
        Path = Dir.path() + "/Log/Main.kvr2";
        QString error;
        CreateAccessDatabase(Path, error);
        Module = NewModule();
        Module->LogBase.OpenDataBase(Path);
        Module->CreateTable(QStringLiteral("Main"));
        h.CurrentLogName = [this] { return Module ? Module->LogName() : QString(); };
        h.LogDatabaseFileName = [this] { return Path; };
    }
    ~TWorkedLog()
    {
        Module.reset();
        LogHooks() = TLogHooks();
        TStationHooks& h = StationHooks();
        h.DataFolder = SavedFolder;
        h.CurrentLogName = SavedLogName;
        h.LogDatabaseFileName = SavedDatabase;
    }
    static std::unique_ptr<TLogDataModule> NewModule()
    {
        auto m = std::make_unique<TLogDataModule>();
        m->BandPlanFolder = QStringLiteral(KAVRO_PROGRAM_DIR);
        return m;
    }
    void Open() { Module->SetLogName(QStringLiteral("Main")); }
    TZrConnection& C() { return Module->LogConnection(); }
    // One QSO of Main with the given columns; the key it got.
    qint64 Insert(const QVariantMap& values)
    {
        QStringList names, marks;
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            marks << QStringLiteral(":") + it.key();
        }
        C().Execute(QStringLiteral("INSERT INTO Main (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                    marks.join(QStringLiteral(", ")) + QStringLiteral(")"), values);
        return C().ExecuteScalar(QStringLiteral("SELECT max(KeyField) FROM Main")).toLongLong();
    }
    void Qso(const QString& call, const QString& country, const QString& band, const QString& mode, double date,
             bool qslr = false, const QString& p150c = {}, const QString& table = QStringLiteral("Main"))
    {
        C().Execute(QStringLiteral("INSERT INTO ") + table +
                        QStringLiteral(" (Call, Country, P150C, BandADIF, Mode, DateQSO, TimeQSO, QSLR) "
                                       "VALUES (:c, :k, :p, :b, :m, :d, 0.5, :q)"),
                    {{"c", call}, {"k", country}, {"p", p150c.isEmpty() ? QVariant() : QVariant(p150c)}, {"b", band},
                     {"m", mode}, {"d", date}, {"q", qslr}});
    }
    // Closes the module (stores written back) and opens the file again.
    void Reopen()
    {
        Module->CloseForShutDown();
        Module = NewModule();
        Module->LogBase.OpenDataBase(Path);
        Module->SetLogName(QStringLiteral("Main"));
    }
    int Rows(const QString& where)
    {
        TZrConnection c;
        c.Open(Path);
        return c.ExecuteScalar(QStringLiteral("SELECT count(*) FROM Main WHERE ") + where).toInt();
    }
};
