#include "exchange/imports/ImportNewAreas.h"
#include "exchange/imports/ImportRecord.h"
#include "exchange/imports/ImportRun.h"
#include "ImportTestSupport.h"
#include <gtest/gtest.h>

namespace {

QByteArray AreaQSO(const char* call, const char* band, const char* mode, const char* state = "")
{
    auto tag = [](const char* name, const QByteArray& value) {
        return "<" + QByteArray(name) + ":" + QByteArray::number(value.size()) + ">" + value;
    };
    QByteArray r = tag("CALL", call) + tag("QSO_DATE", "20240305") + tag("TIME_ON", "1200") + tag("BAND", band) + tag("MODE", mode);
    if (*state)
        r += tag("STATE", state);
    return r + "<EOR>\r\n";
}

struct ImportNewAreas : TImportTestLog {
    static void SetUpTestSuite()
    {
        TImportTestLog::SetUpTestSuite();
        Countries = LoadSystemCountryFile();
    }
    void SetUp() override
    {
        if (!Countries)
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        TImportTestLog::SetUp();
    }
    // The import with the check wired as the window wires it.
    std::vector<TNewAreaRow> Run(const TNewAreaBoxes& boxes, const QByteArray& records)
    {
        const QString name = WriteImportFile("areas.adi", records);
        TNewAreaCheck check(Log->C(), "Main", boxes);
        TImportWindowState state;
        state.CheckForNew = [&](const TNewAreaQSO& q) { check.CheckForNew(q); };
        state.Inserted = [&](const TNewAreaQSO& q) { check.Inserted(q); };
        ImportFromADIF(*Log->Module, name, state);
        return check.Rows;
    }
    static inline bool Countries = false;
};

}  // namespace

TEST_F(ImportNewAreas, NewCountryOnTwoBandsGivesTwoRowsTheSameBandOne)
{
    TNewAreaBoxes boxes;
    boxes.Country[0] = boxes.Country[1] = true;
    const auto rows = Run(boxes, AreaQSO("F5AA", "20M", "CW") + AreaQSO("F5AB", "40M", "CW") + AreaQSO("F5AC", "20M", "CW") +
                                     AreaQSO("F5AD", "40M", "SSB"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Call, "F5AA");
    EXPECT_EQ(rows[0].NewAreaIdent, "Country");
    EXPECT_EQ(rows[0].NewAreaName, "F");
    EXPECT_TRUE(rows[0].NewOne && rows[0].NewBand && rows[0].NewMode);
    EXPECT_EQ(rows[1].Call, "F5AB");
    EXPECT_FALSE(rows[1].NewOne);
    EXPECT_TRUE(rows[1].NewBand);
    EXPECT_FALSE(rows[1].NewMode);
}

TEST_F(ImportNewAreas, TheLogDecidesAndNoBoxMeansNoRows)
{
    Log->Qso("DL1OLD", "DL", "20M", "CW", WorkedDay(2024, 1, 1));
    TNewAreaBoxes newOnly;
    newOnly.Country[0] = true;
    EXPECT_TRUE(Run(newOnly, AreaQSO("DL1AA", "20M", "SSB")).empty());
    TNewAreaBoxes mode;
    mode.Country[2] = true;
    const auto rows = Run(mode, AreaQSO("DL1AB", "20M", "SSB") + AreaQSO("DL1AC", "20M", "SSB"));
    ASSERT_EQ(rows.size(), 0u);  // DL1AA of the run before is in the log: SSB is not new any more
    EXPECT_TRUE(Run(TNewAreaBoxes(), AreaQSO("JA1AA", "20M", "CW")).empty());
    EXPECT_EQ(Run(mode, AreaQSO("DL1AD", "20M", "FT8")).size(), 1u);
}

TEST_F(ImportNewAreas, StatesOfACountry)
{
    Log->C().Execute("INSERT INTO Main (Call, Country, State, BandADIF, Mode, DateQSO, TimeQSO) "
                     "VALUES ('W2OLD', 'K', 'NY', '20M', 'CW', 45000, 0.5)");
    TNewAreaBoxes boxes;
    boxes.State[0] = true;
    const auto rows = Run(boxes, AreaQSO("W2AA", "20M", "CW", "NY") + AreaQSO("W1AA", "20M", "CW", "CT") +
                                     AreaQSO("W1AB", "20M", "CW", "CT") + AreaQSO("W1AC", "20M", "CW"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].NewAreaIdent, "State");
    EXPECT_EQ(rows[0].NewAreaName, "CT");
    EXPECT_EQ(rows[0].Call, "W1AA");
}

// Rows belongs to the caller as well: rows it takes away or adds change
// which row is an area's first.
TEST_F(ImportNewAreas, TheFirstRowOfAnAreaFollowsTheRowsTheCallerChanges)
{
    TNewAreaCheck check(Log->C(), "Main", TNewAreaBoxes());
    TNewAreaQSO q;
    q.ADIFCode = 227;
    q.Country = "F";
    q.Call = "F5AA";
    q.Band = "20M";
    q.Mode = "CW";
    check.AddNewAreaEntry(q, "Country", "F", true, true, true);
    q.Band = "40M";
    check.AddNewAreaEntry(q, "Country", "F", true, true, false);
    ASSERT_EQ(check.Rows.size(), 2u);
    EXPECT_FALSE(check.Rows[1].NewOne);  // the area has a row
    // The area's first row in the index order (flags false first) is the
    // 40M one: 40M shows as new there already.
    check.AddNewAreaEntry(q, "Country", "F", true, true, false);
    EXPECT_EQ(check.Rows.size(), 2u);
    q.Band = "20M";

    check.Rows.clear();
    check.AddNewAreaEntry(q, "Country", "F", true, true, true);
    ASSERT_EQ(check.Rows.size(), 1u);
    EXPECT_TRUE(check.Rows[0].NewOne);

    TNewAreaRow added{230, "DL1AA", 0, 0, "20M", "CW", "Country", "DL", true, true, true};
    check.Rows.push_back(added);
    q.ADIFCode = 230;
    q.Country = "DL";
    check.AddNewAreaEntry(q, "Country", "DL", true, true, true);
    EXPECT_EQ(check.Rows.size(), 2u);  // the caller's row is DL's first
}
