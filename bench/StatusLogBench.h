/*
 * Builds a working log station in a temporary folder and takes it down again. Setup goes from the
 * country files and the log database through the log module and its rows to the statistics, then
 * to the view file, the radio pair and the status colours. Much of this is process-wide state,
 * such as the station hooks, the statistics and the current radio pair, so use one instance at a
 * time. Finish comes after the last use.
 */
#pragma once
// The set-up the call-colouring benchmarks share: the real cty.dat, a
// generated log of `size` QSOs in Main with its worked/confirmed statistics
// rebuilt, highlights switched on for a dupe, a call new on the band, a new
// country and a new band, a view file and radio 1 (no CAT) on `freqHz` in
// `mode`, the program in its working state.
#include "GeneratedLog.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QColor>
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

struct TStatusLogBench {
    // Declared first and so destroyed last, after the members that work on files in this folder.
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TLogDataModule> Module;
    std::unique_ptr<TZrIniFile> View;
    std::unique_ptr<TTrx> Pair;
    std::vector<QString> Calls;
    bool CallsFromMasterScp = false;
    QString Path;

    void Setup(int size, const QString& mode, uint64_t freqHz)
    {
        Dir = std::make_unique<QTemporaryDir>();
        Calls = LoadBenchCalls(&CallsFromMasterScp);
        LoadCountryFiles(QStringLiteral("/usr/share/hamradio-files"));
        InitLogFieldTable();
        TStationHooks& h = StationHooks();
        const QString root = Dir->path() + "/";
        h.DataFolder = [root] { return root; };
        QDir().mkpath(Dir->path() + "/Log");
        Path = Dir->path() + "/Log/Main.kvr2";
        QString error;
        CreateAccessDatabase(Path, error);
        {
            // This connection closes at the end of the block, before the module opens the same
            // file.
            TZrConnection c;
            c.Open(Path);
            RebuildBandsTableFromBandPlan(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c);
            RebuildModesTableFromFile(QStringLiteral(KAVRO_SOURCE_DIR "/data"), c);
            LoadBandModeTables(c, nullptr, nullptr);
        }
        Module = std::make_unique<TLogDataModule>();
        Module->BandPlanFolder = QStringLiteral(KAVRO_SOURCE_DIR "/data");
        Module->LogBase.OpenDataBase(Path);
        Module->CreateTable(QStringLiteral("Main"));
        Module->SetLogName(QStringLiteral("Main"));
        // The hook captures a copy of the path, so it does not refer back to this struct.
        const QString path = Path;
        h.CurrentLogName = [] { return QStringLiteral("Main"); };
        h.LogDatabaseFileName = [path] { return path; };
        // The rows must be in the table before the rebuild below, which fills the statistics from
        // it.
        FillGeneratedLog(Module->LogConnection(), QStringLiteral("Main"), Calls, size);
        // Creates the stores that CountryStatistic() and DupeQSOStatistic() hand to the rebuild.
        CreateStatistics(nullptr);
        RebuildStatistics(Module->LogConnection(), {{CountryStatistic(), {QStringLiteral("Main")}},
                                                     {DupeQSOStatistic(), {QStringLiteral("Main")}}});
        View = std::make_unique<TZrIniFile>(Dir->filePath(QStringLiteral("kavro_view.ini")));
        // The hook captures the bare pointer, so it can serve only while View lives.
        TZrIniFile* view = View.get();
        h.ViewIni = [view] { return view; };
        Pair = std::make_unique<TTrx>();
        TTrxData& radio = Pair->TrxData(1);
        radio.OpenRadio(catNoRadio);
        radio.SetModeFrom(TModeFrom::mfManual);
        radio.SetTrxFreqRx(freqHz);
        radio.SetTrxFreqTx(freqHz);
        radio.SetModeName(mode, freqHz);
        SetTrx(Pair.get());
        TZrIniFile statusIni(Dir->filePath(QStringLiteral("status.ini")));
        // Each name makes two keys: DupeQSO gives UseHighlightDupeQSOStatus and
        // DupeQSOStatusColor. All four statuses get the same colour.
        for (const char* status : {"DupeQSO", "NewCall2", "NewCountry", "NewBand"}) {
            statusIni.WriteBool(QStringLiteral("ColorOfCountryStatus"), QStringLiteral("UseHighlight%1Status").arg(status),
                                true);
            statusIni.WriteColor(QStringLiteral("ColorOfCountryStatus"), QStringLiteral("%1StatusColor").arg(status),
                                 QColor(200, 10, 10));
        }
        ReadAlarmStatusSettings(statusIni);
        SetProgramState(psLoaded);  // the working state follows the loaded one only
        SetProgramState(psWorking);
    }
    // The global radio pair is cleared before Pair is destroyed, and Dir goes last because its
    // destructor deletes the folder with the log and the view file.
    void Finish()
    {
        SetTrx(nullptr);
        Pair.reset();
        Module.reset();
        View.reset();
        Dir.reset();
    }
};
