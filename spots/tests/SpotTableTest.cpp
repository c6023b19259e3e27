// The spot table of a store: the filters in their order and the row fields.
#include "spots/store/SpotSettings.h"
#include "spots/store/SpotStore.h"
#include "tables/VolgaDataset.h"
#include "Utils/settings/ZrIniFile.h"
#include <gtest/gtest.h>

namespace {

// Fills a store with six spots that differ in band, mode, source or age, copies it into a table
// through SpotsToTable and compares the rows. The store's clock is fixed, so the lifetime filter
// gives the same rows in every run. The table must have its fields declared and be open before it
// is filled, and the rows come in the store's frequency order, not in the order of adding.
constexpr TDateTime TableT0 = 46000.5;
constexpr double TableMinute = 1.0 / 1440;

// BandName and CountryStatus are fixed marks that the row test reads back. DateTimeSpot is left as
// ClearData sets it.
TSpot TableSpot(const char* call, uint64_t freq, const char* band, const char* mode, uint8_t source, double minutes)
{
    TSpot s;
    s.ClearData();
    s.SetDXCall(call);
    s.Freq = freq;
    s.SetBandADIF(band);
    s.SetMode(mode);
    s.SpotSource = source;
    s.DateTimeOfGet = TableT0 + minutes * TableMinute;
    s.SetSpotterCall("DL1AAA");
    s.BandName = 14;
    s.CountryStatus = 0x2001;
    return s;
}

// BandName is optional: the filter test leaves it out, so filling must also work for a table
// without that field.
void DeclareSpotTable(Volga::TVolgaTable& t, bool withBandName)
{
    using enum Volga::TFieldType;
    t.FieldDefs = {{"DateTimeOfGet", ftDateTime, 0}, {"DXCall", ftString, 20},   {"DateTimeSpot", ftDateTime, 0},
                   {"Freq", ftLargeint, 0},          {"SpotterCall", ftString, 30}, {"Info", ftString, 100},
                   {"CountryStatus", ftLargeint, 0}, {"Country", ftString, 20},  {"BandADIF", ftString, 30},
                   {"Mode", ftString, 20},           {"IOTA", ftString, 11},     {"LoTWUser", ftBoolean, 0},
                   {"eQSLUser", ftBoolean, 0},       {"HamlogUser", ftBoolean, 0}};
    if (withBandName)
        t.FieldDefs.push_back({"BandName", ftFloat, 0});
}

// Moves the table's cursor and leaves it at the end, so whoever reads rows afterwards must call
// First again.
QStringList TableCalls(Volga::TVolgaTable& t)
{
    QStringList calls;
    for (t.First(); !t.Eof(); t.Next())
        calls << t.FieldByName("DXCall")->AsString();
    return calls;
}

struct SpotTableFixture : ::testing::Test {
    void SetUp() override
    {
        // With the clock at minute 60, spots from minute 50 are 10 minutes old and DEAD, from
        // minute -100, is 160 minutes old.
        Store.SetClock([] { return TableT0 + 60 * TableMinute; });
        Store.Append(TableSpot("K1ABC", 14025000, "20M", "CW", 1, 50), false);
        Store.Append(TableSpot("NOBAND", 14100000, "", "CW", 1, 50), false);  // outside the band plan
        Store.Append(TableSpot("W1AW", 7025000, "40M", "SSB", 2, 50), false);
        Store.Append(TableSpot("DEAD", 14030000, "20M", "CW", 1, -100), false);
        Store.Append(TableSpot("LOCAL", 14040000, "20M", "", 5, 50), false);
        Store.Append(TableSpot("K2XYZ", 14050000, "20M", "CW", 9, 50), false);
    }
    TZrIniFile Ini;
    // Settings points to Ini and Store to Settings, so these three members must keep their order:
    // each is built after, and destroyed before, the one it uses.
    TGlobalThreadSaveVariable Settings{[this] { return &Ini; }};
    TSpotsCall Store{500, &Settings};
};

}  // namespace

TEST_F(SpotTableFixture, FiltersInTheirOrder)
{
    Volga::TVolgaTable t;
    DeclareSpotTable(t, false);
    t.Open();
    struct TCase {
        const char* Name;
        // The values stand in this order: lifetime in days, bands, modes, a flag that stays false
        // here, call mask, sources.
        TSpotTableFilter Filter;
        QStringList Expect;
    };
    const double life = 30 * TableMinute;
    // Names are wrapped in # so that they match whole: "#0M#" does not hit 40M or 20M. Without a
    // source list K2XYZ is shown, but listing its source 9 does not bring it back. In the last
    // case 1.0 is a whole day, so DEAD at 160 minutes still counts.
    const std::vector<TCase> cases = {
        {"no filter but the lifetime", {life, "", "", false, "", {}},
         {"W1AW", "K1ABC", "LOCAL", "K2XYZ", "NOBAND"}},
        {"one band hides band-less spots", {life, "#20M#", "", false, "", {}}, {"K1ABC", "LOCAL", "K2XYZ"}},
        {"two bands", {life, "#40M##20M#", "", false, "", {}}, {"W1AW", "K1ABC", "LOCAL", "K2XYZ"}},
        {"a band name is matched whole", {life, "#0M#", "", false, "", {}}, {}},
        {"mode filter hides mode-less spots", {life, "", "#CW#", false, "", {}}, {"K1ABC", "K2XYZ", "NOBAND"}},
        {"sources", {life, "", "", false, "", {1, 5}}, {"K1ABC", "LOCAL", "NOBAND"}},
        {"a source above 7 is never held", {life, "", "", false, "", {1, 9}}, {"K1ABC", "NOBAND"}},
        {"call mask", {life, "", "", false, "K*", {}}, {"K1ABC", "K2XYZ"}},
        {"the mask covers the whole call", {life, "", "", false, "K1", {}}, {}},
        {"a longer lifetime shows the old spot", {1.0, "#20M#", "", false, "", {}},
         {"K1ABC", "DEAD", "LOCAL", "K2XYZ"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // One table serves all the cases, so each call has to replace the rows of the one before.
        Store.SpotsToTable(t, c.Filter);
        EXPECT_EQ(TableCalls(t), c.Expect);
    }
}

TEST_F(SpotTableFixture, RowFieldsAndSpotterSuffix)
{
    Volga::TVolgaTable t;
    DeclareSpotTable(t, true);
    t.Open();
    // Gives "-x" for sources other than 1, so a suffix wrongly added to LOCAL (source 5) or K2XYZ
    // (source 9) would show in its spotter.
    auto suffix = [](uint8_t source) { return source == 1 ? QStringLiteral("-1") : QStringLiteral("-x"); };
    Store.SpotsToTable(t, {30 * TableMinute, "#20M#", "", false, "", {}}, suffix);
    // The rows are K1ABC, LOCAL and K2XYZ; the checks below step through them in that order, so a
    // wrong count stops the test here.
    ASSERT_EQ(t.RecordCount(), 3);
    t.First();
    EXPECT_EQ(t.FieldByName("DXCall")->AsString(), "K1ABC");
    EXPECT_EQ(t.FieldByName("SpotterCall")->AsString(), "DL1AAA-1");
    EXPECT_EQ(t.FieldByName("Freq")->AsLargeInt(), 14025000);
    EXPECT_EQ(t.FieldByName("CountryStatus")->AsLargeInt(), 0x2001);
    EXPECT_DOUBLE_EQ(t.FieldByName("BandName")->AsFloat(), 14.0);
    // The tolerance is 1e-6 days, a little under a tenth of a second.
    EXPECT_NEAR(t.FieldByName("DateTimeOfGet")->AsDateTime(), TableT0 + 50 * TableMinute, 1e-6);
    t.Next();
    EXPECT_EQ(t.FieldByName("SpotterCall")->AsString(), "DL1AAA");  // a local spot has no suffix
    t.Next();
    EXPECT_EQ(t.FieldByName("SpotterCall")->AsString(), "DL1AAA");  // source 9 neither
}
