#include "qso/CountryCorrection.h"
#include "CountryLogFixture.h"
#include "Utils/core/ZrException.h"

namespace {

struct CountryCorrectionFixture : TCountryLogFixture {
    void Qso(const QString& call, double day, const QString& country, const QString& continent, const QString& prefix)
    {
        Log.C().Execute("INSERT INTO Main (Call, DateQSO, TimeQSO, BandADIF, Mode, Country, Continent, Prefix, WAZ, Spec) "
                        "VALUES (:c, :d, 0.5, '20M', 'CW', :k, :n, :p, 14, 0)",
                        {{"c", call}, {"d", day}, {"k", country}, {"n", continent}, {"p", prefix}});
    }
};

}  // namespace

TEST_F(CountryCorrectionFixture, GoRewritesTheCountryOfPrefixedCallsWithinThePeriod)
{
    Qso("GB25XYZ", WorkedDay(2022, 6, 1), "G", "EU", "GB25");
    Qso("GB25ABC", WorkedDay(2023, 1, 2), "G", "EU", "GB25");  // after the period
    Qso("G4ABC", WorkedDay(2022, 6, 1), "G", "EU", "G4");        // another prefix
    const std::vector<TNonStandardCall> rows = {
        {"GB25", "W2", WorkedDay(2022, 1, 1), WorkedDay(2022, 12, 31)},
        {"G'; DROP TABLE Main; --", "W2", 0, 99999},  // bound: matches nothing, harms nothing
    };
    QStringList asked;
    EXPECT_EQ(CorrectNonStandardCalls(Log.C(), "Main", rows, [&](const QString& p) { asked << p; return false; }), 1);
    EXPECT_EQ(asked.size(), 2);
    // The new country with its continent; Call and Prefix are the QSO's own.
    EXPECT_EQ(Log.Rows("Call = 'GB25XYZ' AND Country = 'K' AND Continent = 'NA' AND Prefix = 'GB25' AND Spec <> 0"), 1);
    EXPECT_EQ(Log.Rows("Country = 'G' AND Spec = 0"), 2);

    // An empty table changes nothing; Break before the first row neither.
    EXPECT_EQ(CorrectNonStandardCalls(Log.C(), "Main", {}), 0);
    Log.C().Execute("UPDATE Main SET Country = 'G', Continent = 'EU', Spec = 0");
    EXPECT_EQ(CorrectNonStandardCalls(Log.C(), "Main", rows, [](const QString&) { return true; }), 0);
    EXPECT_EQ(Log.Rows("Country = 'G'"), 3);
    // Break at the second row keeps the first row's changes.
    int n = 0;
    EXPECT_EQ(CorrectNonStandardCalls(Log.C(), "Main", rows, [&](const QString&) { return ++n > 1; }), 1);
    EXPECT_EQ(Log.Rows("Country = 'K'"), 1);
}

TEST_F(CountryCorrectionFixture, SetCountryDataForQSOManualAndRecomputed)
{
    Qso("W2XYZ", WorkedDay(2022, 6, 1), "DL", "EU", "DL");
    TZrDataSet& ds = *Log.Module->LogDataSet;
    ds.Refresh();
    ds.First();
    TChangeDataForCallValues manual = ChangeDataForCallValuesFromEdits(true, "DL", "", "14", "28", "DA0", "EU");
    SetCountryDataForQSO(ds, manual);
    EXPECT_EQ(Log.Rows("Country = 'DL' AND WAZ = 14 AND ITU = 28 AND Prefix = 'DA0' AND Spec <> 0"), 1);
    manual.Manual = false;  // recomputed from the call at its day, Spec cleared
    SetCountryDataForQSO(ds, manual);
    EXPECT_EQ(Log.Rows("Country = 'K' AND Continent = 'NA' AND Spec = 0"), 1);

    // A WAZ that is no whole number fails before anything is kept.
    EXPECT_THROW(ChangeDataForCallValuesFromEdits(true, "DL", "", "1x", "28", "DA0", "EU"), EZrException);
    EXPECT_THROW(ChangeDataForCallValuesFromEdits(true, "DL", "", "14", "", "DA0", "EU"), EZrException);
}
