/*
 * Maps the import window's options to and from one ini section per kind of source.
 * ReadImportOptions and SaveImportOptions both take the section from ImportOptionsSection and walk
 * the nine new-area boxes through the same key table, so what one writes the other finds again.
 * IsSynchronization splits both paths: a synchronisation handles the shared keys plus
 * AddNonExistentQSO and leaves before the keys only an import has.
 */
#include "ImportOptions.h"
#include "Utils/settings/ZrIniFile.h"

namespace {

// The row is the area kind, the column the box: New, Band, Mode. Both orders must match NewAreaBox
// and the arrays of TNewAreaBoxes: [1][2] is "CheckNewModeState" and belongs to State[2].
const char* const kNewAreaKeys[3][3] = {{"CheckNewCountry", "CheckNewBandCountry", "CheckNewModeCountry"},
                                        {"CheckNewState", "CheckNewBandState", "CheckNewModeState"},
                                        {"CheckNewCounty", "CheckNewBandCounty", "CheckNewModeCounty"}};

bool* NewAreaBox(TNewAreaBoxes& boxes, int kind, int column)
{
    bool* rows[3] = {boxes.Country, boxes.State, boxes.County};
    return &rows[kind][column];
}

}  // namespace

bool IsSynchronization(TImportType t)
{
    return t == TImportType::synchLoTW || t == TImportType::synchClublog || t == TImportType::syncheQSL ||
           t == TImportType::synchHamlog;
}

QString NewAreaConfirmedSuffix(TImportType t)
{
    // The text is appended to a WHERE clause as it stands, so it has to begin with " AND". An
    // empty text also matters to TNewAreaCheck::Load: only then does it try the read from the
    // indexes.
    switch (t) {
    case TImportType::synchLoTW: return QStringLiteral(" AND (LoTWR=True)");
    case TImportType::synchClublog: return QStringLiteral(" AND (ClublogR=True)");
    case TImportType::syncheQSL: return QStringLiteral(" AND (eQSLR=True)");
    case TImportType::synchHamlog: return QStringLiteral(" AND (HamlogR=True)");
    default: return QString();
    }
}

QString ImportOptionsSection(TImportType t)
{
    // All types but the four synchronisations share one section, so saving the setup of one of
    // them changes what the others read next.
    switch (t) {
    case TImportType::synchLoTW:
        return QStringLiteral("ConvertFromLoTW");
    case TImportType::synchClublog:
        return QStringLiteral("ConvertFromClublog");
    case TImportType::syncheQSL:
        return QStringLiteral("ConvertFromeQSL");
    case TImportType::synchHamlog:
        return QStringLiteral("ConvertFromHamLog");
    default:
        return QStringLiteral("ConvertFrom");
    }
}

TImportOptions ReadImportOptions(const TZrIniFile& ini, TImportType importType, const QString& stationCall,
                                 const QString& stationOperator)
{
    const QString s = ImportOptionsSection(importType);
    TImportOptions o;
    for (int kind = 0; kind < 3; ++kind)
        for (int column = 0; column < 3; ++column)
            *NewAreaBox(o.NewAreas, kind, column) = ini.ReadBool(s, QLatin1String(kNewAreaKeys[kind][column]), false);
    // The defaults for a missing key differ by branch: IgnoreDXCC and AddInfoForDupeQSO are false
    // here and true for an import. The fields not read here keep the values TImportOptions starts
    // with.
    if (IsSynchronization(importType)) {
        o.IgnoreDXCC = ini.ReadBool(s, QStringLiteral("IgnoreDXCC"), false);
        o.AddInfoForDupeQSO = ini.ReadBool(s, QStringLiteral("AddInfoForDupeQSO"), false);
        o.AddNonExistentQSO = ini.ReadBool(s, QStringLiteral("AddNonExistentQSO"), false);
        return o;
    }
    o.DoubleCheck = ini.ReadBool(s, QStringLiteral("DoubleCheck"), false);
    o.SetStationCallsign = ini.ReadBool(s, QStringLiteral("SetStationCallsign"), false);
    o.SetOperator = ini.ReadBool(s, QStringLiteral("SetOperator"), false);
    o.StationCallsign = ini.ReadString(s, QStringLiteral("StationCallsign"), stationCall);
    o.Operator = ini.ReadString(s, QStringLiteral("Operator"), stationOperator);
    o.InsertProfile = ini.ReadBool(s, QStringLiteral("InsertProfile"), false);
    o.IgnoreDXCC = ini.ReadBool(s, QStringLiteral("IgnoreDXCC"), true);
    o.AddInfoForDupeQSO = ini.ReadBool(s, QStringLiteral("AddInfoForDupeQSO"), true);
    return o;
}

void SaveImportOptions(TZrIniFile& ini, TImportType importType, const TImportOptions& o)
{
    const QString s = ImportOptionsSection(importType);
    // A copy, because NewAreaBox hands out a writable pointer and `o` is const.
    TNewAreaBoxes boxes = o.NewAreas;
    for (int kind = 0; kind < 3; ++kind)
        for (int column = 0; column < 3; ++column)
            ini.WriteBool(s, QLatin1String(kNewAreaKeys[kind][column]), *NewAreaBox(boxes, kind, column));
    ini.WriteBool(s, QStringLiteral("IgnoreDXCC"), o.IgnoreDXCC);
    ini.WriteBool(s, QStringLiteral("AddInfoForDupeQSO"), o.AddInfoForDupeQSO);
    if (IsSynchronization(importType)) {
        ini.WriteBool(s, QStringLiteral("AddNonExistentQSO"), o.AddNonExistentQSO);
        return;
    }
    ini.WriteBool(s, QStringLiteral("DoubleCheck"), o.DoubleCheck);
    ini.WriteBool(s, QStringLiteral("SetStationCallsign"), o.SetStationCallsign);
    ini.WriteBool(s, QStringLiteral("SetOperator"), o.SetOperator);
    ini.WriteString(s, QStringLiteral("StationCallsign"), o.StationCallsign);
    ini.WriteString(s, QStringLiteral("Operator"), o.Operator);
    ini.WriteBool(s, QStringLiteral("InsertProfile"), o.InsertProfile);
}
