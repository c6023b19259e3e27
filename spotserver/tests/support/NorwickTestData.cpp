/*
 * Lays out on disk what a program under test expects to find, and reads back the spot records it
 * leaves. The folder builder writes its text files first, because the Bands and Modes tables of
 * the log are then rebuilt from them. Folder arguments are joined to file names as they stand, so
 * they have to end with a slash.
 */
#include "NorwickTestData.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <algorithm>

namespace {
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed assertion returns from this helper only; the caller goes on and the test is marked
    // as failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}
}  // namespace

void MakeNorwickDataFolder(const QString& folder, const QString& dataBaseName)
{
    writeFile(folder + "INI/kavro.ini", "[MainSetup]\r\nDataBaseName=" + dataBaseName.toLatin1() + "\r\n");
    writeFile(folder + "DATA/BandPlan.txt",
              "3.5;80M;3500;3570;CW;CW\r\n3.5;80M;3560;3600;RTTY;DIG_U\r\n3.5;80M;3620;3800;SSB;LSB\r\n"
              "7;40M;7000;7040;CW;CW\r\n7;40M;7040;7060;CW;CW\r\n7;40M;7060;7200;SSB;LSB\r\n");
    writeFile(folder + "DATA/Modes.txt", "CW;CW;599\r\nSSB;PHONE;59\r\nRTTY;RTTY;599\r\n");
    QDir().mkpath(folder + "Log");
    QString error;
    CreateAccessDatabase(folder + "Log/log.kvr2", error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    TZrConnection c;
    c.Open(folder + "Log/log.kvr2");
    ASSERT_TRUE(RebuildBandsTableFromBandPlan(folder, c));
    ASSERT_TRUE(RebuildModesTableFromFile(folder, c));
}

void AddSystemCountryFile(const QString& folder)
{
    QDir().mkpath(folder + "CountryData");
    // QFile::copy does not overwrite, so a second call for the same folder fails the assertion.
    ASSERT_TRUE(QFile::copy("/usr/share/hamradio-files/cty.dat", folder + "CountryData/cty.dat"));
}

QByteArray NorwickDXdeLine(const QByteArray& spotter, const QByteArray& kHz, const QByteArray& call)
{
    QByteArray l = "DX de " + spotter + ":";
    // Pads so that the frequency ends at column 24: a 12-character head and "14025.0" get 24 - 12
    // - 7 = 5 blanks. Longer texts keep one blank and push the column right.
    l += QByteArray(std::max<qsizetype>(1, 24 - l.size() - kHz.size()), ' ') + kHz + "  ";
    l += call.leftJustified(13) + "CQ";
    return l.leftJustified(70) + "1234Z\r\n";
}

std::vector<TSpot> DrainSpotRecordFile(TZrNamedMutex& mutex, const QString& path)
{
    std::vector<TSpot> spots;
    if (!mutex.Acquire(1000))
        return spots;
    QFile f(path);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.close();
    f.remove();
    // The file is read and removed under one hold, so a record appended by another holder cannot
    // fall between the two steps. Decoding needs only the bytes and runs after the release.
    mutex.Release();
    DecodeSpotRecords(bytes.constData(), bytes.size(), spots);
    return spots;
}

QProcessEnvironment HeadlessNorwickEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    return env;
}
