#pragma once
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Spot.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/tests/SystemCountryFiles.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What the line, filter and file tests share: a small band plan and mode
// table in a real log database, the system's cty.dat, and a clock the test
// sets (UTC, no zone offset).

// A spot-mutex name of the test's own folder, so that parallel suites
// never meet.
inline QString SpotTestMutexName(const QTemporaryDir& dir)
{
    return "_kavro_test_" + QCryptographicHash::hash(dir.path().toUtf8(), QCryptographicHash::Md5).toHex() + ".Mutex";
}

// The whole records of a record file; `remove`: then deleted, as the main
// program's reader does (the caller holds the spot mutex).
inline std::vector<TSpot> ReadSpotRecordFile(const QString& path, bool remove = false)
{
    QFile f(path);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.close();
    if (remove)
        f.remove();
    std::vector<TSpot> spots;
    DecodeSpotRecords(bytes.constData(), bytes.size(), spots);
    return spots;
}

// One row per record: DX call, spotter, hertz, source, skimmer flag.
inline QStringList SpotRecordRows(const std::vector<TSpot>& spots)
{
    QStringList out;
    for (const TSpot& s : spots)
        out << QString("%1 %2 %3 src%4 sk%5")
                   .arg(s.GetDXCall(), s.GetSpotterCall())
                   .arg(s.Freq)
                   .arg(s.SpotSource)
                   .arg(s.Skimmer ? 1 : 0);
    return out;
}

inline void WriteSpotTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline const QByteArray& SpotTestBandPlan()
{
    static const QByteArray plan =
        "1.8;160M;1800;1840;CW;CW\r\n"
        "1.8;160M;1840;2000;SSB;LSB\r\n"
        "3.5;80M;3500;3570;CW;CW\r\n"
        "3.5;80M;3570;3600;RTTY;DIG_U\r\n"
        "3.5;80M;3600;3800;SSB;LSB\r\n"
        "7;40M;7000;7040;CW;CW\r\n"
        "7;40M;7040;7070;RTTY;DIG_U\r\n"
        "7;40M;7070;7080;FT8;DIG_U\r\n"
        "7;40M;7080;7200;SSB;LSB\r\n"
        "10.1;30M;10100;10150;CW;CW\r\n"
        "14;20M;14000;14070;CW;CW\r\n"
        "14;20M;14070;14099;RTTY;DIG_U\r\n"
        "14;20M;14099;14350;SSB;USB\r\n"
        "18;17M;18068;18168;CW;CW\r\n"
        "21;15M;21000;21070;CW;CW\r\n"
        "21;15M;21070;21450;SSB;USB\r\n"
        "28;10M;28000;28070;CW;CW\r\n"
        "28;10M;28070;29700;SSB;USB\r\n";
    return plan;
}

// Loads the plan and the modes CW, SSB, RTTY, FT8, FT4 once per test program.
inline void LoadSpotTestTablesOnce()
{
    static QTemporaryDir folder;
    static bool loaded = false;
    if (!loaded) {
        WriteSpotTestFile(folder.path() + "/DATA/BandPlan.txt", SpotTestBandPlan());
        WriteSpotTestFile(folder.path() + "/DATA/Modes.txt",
                          "CW;CW;599\r\nSSB;PHONE;59\r\nRTTY;RTTY;599\r\nFT8;DIGITAL;-10\r\nFT4;DIGITAL;-10\r\n");
        QDir().mkpath(folder.path() + "/Log");
        const QString logPath = folder.path() + "/Log/log.kvr2";
        QString error;
        CreateAccessDatabase(logPath, error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        TZrConnection log;
        ASSERT_TRUE(OpenADOConnection(log, logPath));
        ASSERT_TRUE(RebuildBandsTableFromBandPlan(folder.path(), log));
        ASSERT_TRUE(RebuildModesTableFromFile(folder.path(), log));
        LoadBandModeTables(log, nullptr, nullptr);
        loaded = true;
    }
    LoadSystemCountryFilesOnce();
}

// UTC = the local clock, which the test sets.
class TSpotTestClock {
public:
    TSpotTestClock()
    {
        TZrIniFile ini;
        ini.WriteBool("TimeSetup", "UseTimeZone", false);
        ini.WriteString("TimeSetup", "UTC", "0");
        ReadTimeSetup(ini);
        SetLocalNowSource([this] { return FNow; });
    }
    ~TSpotTestClock() { SetLocalNowSource({}); }
    void Set(TDateTime now) { FNow = now; }

private:
    TDateTime FNow = 46037.5;
};
