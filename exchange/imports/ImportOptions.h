#pragma once
// The import window's options per source, in the main settings file:
// section ConvertFrom for ADIF, Cabrillo, Excel and text, ConvertFromLoTW,
// ConvertFromClublog, ConvertFromeQSL and ConvertFromHamLog for the
// synchronisations.
#include "ImportNewAreas.h"
#include "ImportRun.h"
#include <QString>

class TZrIniFile;

struct TImportOptions {
    TNewAreaBoxes NewAreas;
    bool DoubleCheck = false;  // "Check dupes" (imports only)
    bool AddInfoForDupeQSO = true;
    bool IgnoreDXCC = true;
    bool InsertProfile = false;  // imports only
    bool AddNonExistentQSO = true;  // synchronisations only; ticked and fixed for imports
    bool SetStationCallsign = false, SetOperator = false;  // imports only
    QString StationCallsign, Operator;
};

bool IsSynchronization(TImportType importType);
// The condition the new-area check adds for a synchronisation, so that
// "new" means newly confirmed (" AND (LoTWR=True)"); empty for an import.
QString NewAreaConfirmedSuffix(TImportType importType);
QString ImportOptionsSection(TImportType importType);
// The defaults where a key is missing; the station call and operator
// default to the station's own (`stationCall`, `stationOperator`).
TImportOptions ReadImportOptions(const TZrIniFile& ini, TImportType importType, const QString& stationCall,
                                 const QString& stationOperator);
// "Save import setup": the same keys back (for ConvertFrom also the texts).
void SaveImportOptions(TZrIniFile& ini, TImportType importType, const TImportOptions& options);
