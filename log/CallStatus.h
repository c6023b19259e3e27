#pragma once
// The two program-wide worked/confirmed stores ("CountryStatistic",
// "DupeQSO"), the status settings they are read with, and the status of a
// call (`GetCallCountryStatus`).
#include <QString>
#include <cstdint>

class TStatistic;
class TZrIniFile;

// Start-up step "Creating statistics": makes "CountryStatistic" (kind 1)
// and "DupeQSO" (kind 2) with their date periods and reads the status
// settings from `mainIni` (null: defaults). Call once, before any thread
// asks for a status; a second call changes nothing.
void CreateStatistics(const TZrIniFile* mainIni);
// Shut-down, after the spot threads have ended.
void FreeStatistics();
// Null before CreateStatistics.
TStatistic* CountryStatistic();
TStatistic* DupeQSOStatistic();
// The store named `idStr` ("CountryStatistic", "DupeQSO"); null otherwise.
TStatistic* StatisticByName(const QString& idStr);

// The worked stores' part of the follow-up of one stored QSO, the same
// for every writer (the log data set's after-post work, the import and the
// records received from the log network and by UDP): "CountryStatistic"
// takes it by its P150C when countries are counted so, else by its Country;
// "DupeQSO" by its call (never confirmed). `date` as TStatistic::Add.
void AddQSOToStatistics(const QString& country, const QString& p150c, const QString& call, const QString& band,
                        const QString& mode, bool isCfm, double date);

// ColorOfCountryStatus/DXCCMode and ColorOfCountryStatus/P150C (default
// off). Read at start-up and after the settings dialog; DXCCMode goes to
// both stores (their contents must then be rebuilt).
void ReadStatisticStatusSettings(const TZrIniFile& mainIni);
void SetStatisticStatusFlags(bool dxccMode, bool p150c);
bool StatisticDXCCMode();
bool StatisticP150C();

// The call bits of a "DupeQSO" status: worked in this mode on this band
// 0x4000|0x8000|0x10000, on this band 0x8000|0x10000, at all 0x10000; then
// 0x8, 0x4, 0x2 for the clear ones of those three.
uint32_t CallBitsFromDupeStatus(uint32_t dupeStatus);

// What a QSO with `call` on `band` (ADIF band) in `mode` would mean for the
// log. Any thread; reads only.
uint32_t GetCallCountryStatus(const QString& call, const QString& band, const QString& mode);
