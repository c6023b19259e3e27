#pragma once
// Helpers of the tests that run the real Norwick (its own program tests and
// Kavro3's spot-server link): a data folder as Kavro3 leaves it, live spot
// lines, and the record files drained as Kavro3's reader drains them.
#include "Utils/station/Spot.h"
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <vector>

class TZrNamedMutex;

// INI/kavro.ini naming the log (MainSetup/DataBaseName), and a log
// Log/log.kvr2 with Bands and Modes made from a small band plan (a gap on
// 80 m, two 40 m CW rows that merge). Test failures are reported by gtest.
void MakeNorwickDataFolder(const QString& folder, const QString& dataBaseName = QStringLiteral("log.kvr2"));
// The system's cty.dat as the folder's CountryData/cty.dat, where Norwick
// reads its country files.
void AddSystemCountryFile(const QString& folder);
// A live spot line in the usual columns, CR LF ended.
QByteArray NorwickDXdeLine(const QByteArray& spotter, const QByteArray& kHz, const QByteArray& call);
// The whole records of a record file, read and deleted under the spot mutex
// (at most 1000 ms); none when the mutex was busy or the file missing.
std::vector<TSpot> DrainSpotRecordFile(TZrNamedMutex& mutex, const QString& path);
// The environment of a headless Norwick: no display, so it picks the
// offscreen platform and writes its messages to standard error.
QProcessEnvironment HeadlessNorwickEnvironment();
