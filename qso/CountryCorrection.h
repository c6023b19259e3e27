#pragma once
// Corrections of the country data of QSOs: the values the "Change country
// for QSO(s)" dialog keeps for `SetCountryDataForQSO`, and the correction
// by the non-standard call table (Data/NotStandartCallsign.zr, "Go").
#include "exchange/imports/ImportRun.h"  // RebuildCountryStatistic
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class TLogDataModule;
class TZrConnection;
class TZrDataSet;

// Kept by the dialog's OK until the next one (main thread).
struct TChangeDataForCallValues {
    bool Manual = false;
    QString Country;  // main prefix
    QString P150C, Prefix, Continent;
    int32_t WAZ = 0, ITU = 0;
    int32_t FlagNumer = 0;  // of the country of `Country`
};
TChangeDataForCallValues& ChangeDataForCallValues();

// The dialog's edits as values: the flag number from the typed main
// prefix's country. Throws EZrException ("'x' is not a valid integer
// value") for a WAZ or ITU text that is no whole number, before anything
// is kept.
TChangeDataForCallValues ChangeDataForCallValuesFromEdits(bool manual, const QString& dxcc, const QString& p150c,
                                                          const QString& waz, const QString& itu, const QString& prefix,
                                                          const QString& continent);

// On the data set's current record (fields Spec, Call, DateQSO, Country,
// P150C, WAZ, ITU, Prefix, Continent, FlagNumer): Spec = the manual flag;
// manual: the values; else the country data of Call at the QSO's own day.
// Edits and posts, so the data set's follow-up runs.
void SetCountryDataForQSO(TZrDataSet& dataSet, const TChangeDataForCallValues& values);
void SetCountryDataForQSO(TZrDataSet& dataSet);  // with ChangeDataForCallValues()

// One row of the non-standard call table; dates are day numbers.
struct TNonStandardCall {
    QString OldPrefix, NewPrefix;
    double FromPeriod = 0, ToPeriod = 0;
};
// "Go": for each row (`stop(oldPrefix)` asked first; true ends the run and
// keeps what was done), every QSO of `table` dated within the period whose
// call begins with OldPrefix (bound, never part of the text) gets the
// country data of NewPrefix + the rest of its call at the QSO's own day:
// Spec set, Country, P150C, WAZ, ITU, FlagNumer and Continent (Call and
// Prefix stay). A new call of no known country leaves the QSO alone. One
// transaction: a failure changes nothing (EZrException). Gives the QSOs
// changed.
int CorrectNonStandardCalls(TZrConnection& connection, const QString& table, const std::vector<TNonStandardCall>& rows,
                            const std::function<bool(const QString& oldPrefix)>& stop = {});


// "Go" on the log module: the correction on the active log, then the view
// re-opened, the log network asked to refresh and "CountryStatistic"
// rebuilt, also after Break or an empty table. A failure is reported (MSG)
// and changes nothing; the rebuild still follows. Gives the QSOs changed.
int RunNonStandardCallCorrection(TLogDataModule& module, const std::vector<TNonStandardCall>& rows,
                                 const std::function<bool(const QString& oldPrefix)>& stop = {});
