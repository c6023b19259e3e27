#include "exchange/imports/ImportNewAreas.h"
#include "exchange/imports/ImportRecord.h"
#include "exchange/imports/ImportRun.h"
#include "ImportTestSupport.h"
#include "exchange/StateCountyAreas.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/SqliteStatement.h"
#include <QSet>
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

namespace {

// The check as it was before the countries were read from the indexes: a
// country's rows read one by one (SELECT DISTINCT State, County, BandADIF,
// Mode) when first asked, the records stored after that noted. The answer
// the index read must give.
class TRowByRowAreaCheck {
public:
    TRowByRowAreaCheck(TZrConnection& connection, const TNewAreaBoxes& boxes) : FConnection(connection), FBoxes(boxes) {}
    void CheckForNew(const TNewAreaQSO& qso)
    {
        if (qso.Country.isEmpty() || !FBoxes.Any())
            return;
        if (!FLoaded.contains(qso.Country)) {
            FLoaded.insert(qso.Country);
            TSqliteStatement q(FConnection.Handle(),
                               FConnection.Translate("SELECT DISTINCT State, County, BandADIF, Mode FROM [Main] WHERE (Country=:Country)"));
            q.Bind(":Country", qso.Country);
            TNewAreaQSO row;
            row.Country = qso.Country;
            while (q.Step()) {
                row.State = q.Value(0).toString();
                row.County = q.Value(1).toString();
                row.Band = q.Value(2).toString();
                row.Mode = q.Value(3).toString();
                Inserted(row);
            }
        }
        auto any = [](const bool b[3]) { return b[0] || b[1] || b[2]; };
        if (any(FBoxes.Country))
            Check(qso, "0" + qso.Country, FBoxes.Country, "Country", qso.Country);
        if (any(FBoxes.State) && !qso.State.isEmpty())
            Check(qso, "1" + qso.Country + '\1' + qso.State, FBoxes.State, "State", qso.State);
        if (any(FBoxes.County) && !qso.State.isEmpty() && !qso.County.isEmpty())
            Check(qso, "2" + qso.Country + '\1' + qso.State + '\1' + qso.County, FBoxes.County, "County",
                  qso.State + GetAreaSeparator(qso.Country) + qso.County);
    }
    void Inserted(const TNewAreaQSO& qso)
    {
        if (!FLoaded.contains(qso.Country))
            return;
        auto note = [&](const QString& key) {
            TArea& a = FAreas[key];
            if (!a.Bands.contains(qso.Band))
                a.Bands << qso.Band;
            if (!a.Modes.contains(qso.Mode))
                a.Modes << qso.Mode;
        };
        note("0" + qso.Country);
        if (!qso.State.isEmpty()) {
            note("1" + qso.Country + '\1' + qso.State);
            if (!qso.County.isEmpty())
                note("2" + qso.Country + '\1' + qso.State + '\1' + qso.County);
        }
    }
    std::vector<TNewAreaRow> Rows;

private:
    struct TArea {
        QStringList Bands, Modes;
    };
    void Check(const TNewAreaQSO& qso, const QString& key, const bool boxes[3], const QString& ident, const QString& name)
    {
        bool newOne = true, newBand = true, newMode = true;
        if (auto it = FAreas.constFind(key); it != FAreas.constEnd()) {
            newOne = false;
            newBand = !it->Bands.contains(qso.Band);
            newMode = !it->Modes.contains(qso.Mode);
        }
        if (!(newOne && boxes[0]) && !(newBand && boxes[1]) && !(newMode && boxes[2]))
            return;
        TNewAreaRow row{qso.ADIFCode, qso.Call, qso.Day, qso.Time, qso.Band, qso.Mode, ident, name, newOne, newBand, newMode};
        // The area's first row in the index order: flags false before true.
        const TNewAreaRow* first = nullptr;
        auto order = [](const TNewAreaRow& r) { return (r.NewOne ? 4 : 0) + (r.NewBand ? 2 : 0) + (r.NewMode ? 1 : 0); };
        for (const TNewAreaRow& r : Rows)
            if (r.ADIFCode == row.ADIFCode && r.NewAreaIdent == ident && r.NewAreaName == name &&
                (!first || order(r) < order(*first)))
                first = &r;
        if (NewAreaEntryToAppend(first, row))
            Rows.push_back(row);
    }
    TZrConnection& FConnection;
    TNewAreaBoxes FBoxes;
    QSet<QString> FLoaded;
    QHash<QString, TArea> FAreas;
};

// The import asks both checks; its other changes are told to the index
// read only when `reportChanges`.
void HookBoth(TImportWindowState& state, TNewAreaCheck& check, TRowByRowAreaCheck& old, bool reportChanges)
{
    state.CheckForNew = [&](const TNewAreaQSO& q) {
        old.CheckForNew(q);
        check.CheckForNew(q);
    };
    state.Inserted = [&](const TNewAreaQSO& q) {
        old.Inserted(q);
        check.Inserted(q);
    };
    if (reportChanges)
        state.Changed = [&check](qint64 key) { check.Changed(key); };
}

QByteArray AreaFileQSO(const char* call, const char* time, const char* band, const char* mode, const char* state = "",
                const char* county = "")
{
    QByteArray r = Tag("CALL", call) + Tag("QSO_DATE", "20240305") + Tag("TIME_ON", time) + Tag("BAND", band) +
                   Tag("MODE", mode);
    if (*state)
        r += Tag("STATE", state);
    if (*county)
        r += Tag("CNTY", county);  // stored as it is: the tests have no state/county separators
    return r + "<EOR>\r\n";
}

struct TAwkwardAreaLog {
    const char* Name;
    std::vector<const char*> Rows;  // the log's QSOs: (Call, Country, State, County, BandADIF, Mode, DateQSO, TimeQSO) values
    QByteArray File;
    // Names differing in case only: a band's or mode's (the country is
    // read row by row), a state's or county's (when the states are asked).
    enum { None, BandOrMode, StateOrCounty } Mixed;
    std::function<void(TImportWindowState&, TZrConnection&)> Options = {};
};

}  // namespace

// The countries read from the indexes (Statistic_ind, State_ind,
// County_ind) give the new-area rows the row-by-row read gave, on logs with
// what can trip an index read up: names differing in case only, nulls
// beside empty texts, a lower-case country, a Spec row, a country whose
// QSOs were all deleted, a dupe completed with its state, a row taken out
// again, a row written by someone else while the import runs. Each log is
// imported with every box, the country's, and the state's and county's
// boxes alone.
TEST_F(ImportNewAreas, IndexReadGivesTheRowByRowRowsOnAwkwardLogs)
{
    const QByteArray usa = AreaFileQSO("W1AA", "1200", "20M", "CW", "MA", "Middlesex") + AreaFileQSO("W1AB", "1201", "40M", "SSB", "MA") +
                           AreaFileQSO("W1AC", "1202", "20M", "FT8", "CT", "Hartford") + AreaFileQSO("W1AD", "1203", "15M", "CW", "ma") +
                           AreaFileQSO("W1AE", "1204", "20M", "CW", "MA", "MIDDLESEX") + AreaFileQSO("W1AF", "1205", "20M", "CW");
    const QByteArray germany = AreaFileQSO("DL1AA", "1210", "20M", "CW") + AreaFileQSO("DL1AB", "1211", "20M", "SSB") +
                               AreaFileQSO("DL1AC", "1212", "80M", "CW") + AreaFileQSO("DL1AD", "1213", "20m", "cw");
    const QByteArray others = AreaFileQSO("F5AA", "1220", "20M", "CW") + AreaFileQSO("VE3AA", "1221", "20M", "CW", "ON") +
                              AreaFileQSO("Q0ZZZ", "1222", "20M", "CW") + AreaFileQSO("JA1AA", "1223", "20M", "CW", "13");
    const std::vector<TAwkwardAreaLog> logs = {
        {"plain",
         {"'W1OLD','K','MA','Middlesex','20M','CW',45000,0.5", "'W1OLD','K','NY','','40M','CW',45001,0.5",
          "'DL1OLD','DL','','','20M','CW',45000,0.5"},
         usa + germany + others,
         TAwkwardAreaLog::None},
        {"band and mode differing in case",
         {"'DL1OLD','DL','','','20m','CW',45000,0.5", "'DL2OLD','DL','','','20M','cw',45001,0.5",
          "'DL3OLD','DL','','','80M','CW',45002,0.5"},
         germany + usa,
         TAwkwardAreaLog::BandOrMode},
        {"state differing in case",
         {"'W1OLD','K','ma','','20M','CW',45000,0.5", "'W2OLD','K','MA','','20M','CW',45001,0.5",
          "'W3OLD','K','MA','','40M','SSB',45002,0.5"},
         usa + others,
         TAwkwardAreaLog::StateOrCounty},
        {"county differing in case",
         {"'W1OLD','K','MA','middlesex','20M','CW',45000,0.5", "'W2OLD','K','MA','Middlesex','20M','CW',45001,0.5",
          "'W3OLD','K','MA','Middlesex','40M','SSB',45002,0.5"},
         usa + germany,
         TAwkwardAreaLog::StateOrCounty},
        {"nulls beside empty texts",
         {"'W1OLD','K',NULL,NULL,'20M','CW',45000,0.5", "'W2OLD','K','',NULL,NULL,'CW',45001,0.5",
          "'W3OLD','K','MA',NULL,'40M',NULL,45002,0.5", "'W4OLD','K','MA','','','',45003,0.5",
          "'DL1OLD','DL',NULL,NULL,NULL,NULL,45000,0.5"},
         usa + germany,
         TAwkwardAreaLog::None},
        {"a lower-case country and a Spec row",
         {"'DL1OLD','dl','','','40M','CW',45000,0.5", "'W1OLD','k','CT','','20M','SSB',45000,0.5"},
         usa + germany + others,
         TAwkwardAreaLog::None,
         [](TImportWindowState&, TZrConnection& c) {
             c.Execute("INSERT INTO Main (Call, Country, Spec, BandADIF, Mode, DateQSO, TimeQSO) "
                       "VALUES ('DL9SPEC', 'F', -1, '80M', 'CW', 45000, 0.5)");
         }},
        {"a country whose QSOs were deleted",
         {"'F5OLD','F','','','20M','CW',45000,0.5", "'W1OLD','K','MA','','20M','CW',45000,0.5"},
         others + usa,
         TAwkwardAreaLog::None,
         [](TImportWindowState&, TZrConnection& c) { c.Execute("DELETE FROM Main WHERE Call IN ('F5OLD', 'W1OLD')"); }},
        {"a dupe completed with its state",
         {"'W1AB','K','','','40M','SSB',45356,0.5"},
         // VE3AA has the states read first; W1AB, a dupe, gets CT; K is
         // first asked after that.
         AreaFileQSO("VE3AA", "1221", "20M", "CW", "ON") + AreaFileQSO("W1AB", "1200", "40M", "SSB", "CT") +
             AreaFileQSO("W1AC", "1202", "40M", "SSB", "CT") + usa,
         TAwkwardAreaLog::None,
         [](TImportWindowState& s, TZrConnection&) {
             s.CheckDupes = true;
             s.AddInfoForDupeQSO = true;
         }},
    };
    struct TBoxes {
        const char* Name;
        TNewAreaBoxes Boxes;
    };
    std::vector<TBoxes> boxSets(3);
    boxSets[0].Name = "every box";
    boxSets[1].Name = "the country's";
    boxSets[2].Name = "the state's and county's";
    for (int i = 0; i < 3; ++i) {
        boxSets[0].Boxes.Country[i] = boxSets[0].Boxes.State[i] = boxSets[0].Boxes.County[i] = true;
        boxSets[1].Boxes.Country[i] = true;
        boxSets[2].Boxes.State[i] = boxSets[2].Boxes.County[i] = true;
    }
    for (const TAwkwardAreaLog& log : logs)
        for (const TBoxes& b : boxSets)
            for (const bool reportChanges : {true, false}) {
                SCOPED_TRACE(std::string(log.Name) + ", " + b.Name + (reportChanges ? "" : ", changes not reported"));
                Log.reset();  // its hooks first
                Log = std::make_unique<TWorkedLog>();
                Log->Open();
                for (const char* values : log.Rows)
                    Log->C().Execute(QStringLiteral("INSERT INTO Main (Call, Country, State, County, BandADIF, Mode, "
                                                    "DateQSO, TimeQSO) VALUES (") +
                                     values + ')');
                TImportWindowState state;
                if (log.Options)
                    log.Options(state, Log->C());
                TNewAreaCheck check(Log->C(), "Main", b.Boxes);
                TRowByRowAreaCheck old(Log->C(), b.Boxes);
                HookBoth(state, check, old, reportChanges);
                ImportFromADIF(*Log->Module, WriteImportFile("areas.adi", log.File), state);
                EXPECT_GT(state.AddRecords, 0);
                EXPECT_FALSE(old.Rows.empty());
                EXPECT_EQ(check.Rows, old.Rows);
                EXPECT_GT(check.IndexReads, 0);
                const bool statesAsked = b.Boxes.State[0] || b.Boxes.County[0];
                // The import's own writes, told, keep the states read once.
                if (reportChanges) {
                    EXPECT_EQ(check.StateReads, statesAsked ? 1 : 0);
                }
                EXPECT_EQ(check.RowReads > 0, log.Mixed == TAwkwardAreaLog::BandOrMode ||
                                                  (log.Mixed == TAwkwardAreaLog::StateOrCounty && statesAsked));
            }
}

// The import's own writes beside the check: a record taken out again after
// its insert (its refresh failed), and a QSO another part of the program
// stores while the import runs (in the window's refresh). The states read
// from the index follow both.
TEST_F(ImportNewAreas, IndexReadFollowsRowsTakenOutAndWrittenByOthers)
{
    TNewAreaBoxes boxes;
    for (int i = 0; i < 3; ++i)
        boxes.Country[i] = boxes.State[i] = boxes.County[i] = true;
    const QByteArray file = AreaFileQSO("VE3AA", "1221", "20M", "CW", "ON") + AreaFileQSO("VE3AB", "1222", "20M", "CW", "QC") +
                            AreaFileQSO("DL1AA", "1210", "20M", "CW") + AreaFileQSO("W1AA", "1200", "20M", "CW", "NH") +
                            AreaFileQSO("W1AB", "1201", "20M", "CW", "VT") + AreaFileQSO("W1AC", "1202", "20M", "CW", "VT") +
                            AreaFileQSO("DL1AB", "1211", "40M", "CW") + AreaFileQSO("W1AD", "1203", "40M", "CW", "NH") +
                            AreaFileQSO("W1AE", "1204", "40M", "CW", "RI", "Newport");
    for (const bool reportChanges : {true, false}) {
        SCOPED_TRACE(reportChanges ? "changes reported" : "changes not reported");
        Log.reset();  // its hooks first
        Log = std::make_unique<TWorkedLog>();
        Log->Open();
        TImportWindowState state;
        TNewAreaCheck check(Log->C(), "Main", boxes);
        TRowByRowAreaCheck old(Log->C(), boxes);
        HookBoth(state, check, old, reportChanges);
        int refreshes = 0;
        state.Refresh = [&](int) {
            ++refreshes;
            if (refreshes == 2)  // after VE3AB: a QSO with NH and one with RI, Newport, stored by others
                Log->C().Execute("INSERT INTO Main (Call, Country, State, County, BandADIF, Mode, DateQSO, TimeQSO) "
                                 "VALUES ('W1NET', 'K', 'NH', '', '40M', 'CW', 45000, 0.5), "
                                 "('W2NET', 'K', 'RI', 'Newport', '80M', 'SSB', 45000, 0.5)");
            if (refreshes == 3)  // DL1AA's refresh fails: its row is taken out again
                throw EZrException(QStringLiteral("refresh failed"));
        };
        ImportFromADIF(*Log->Module, WriteImportFile("areas.adi", file), state);
        EXPECT_EQ(Log->Rows("Call='DL1AA'"), 0);
        EXPECT_FALSE(old.Rows.empty());
        EXPECT_EQ(check.Rows, old.Rows);
        EXPECT_EQ(check.RowReads, 0);
        // Read first, again after the others' write, and (not told) after
        // DL1AA's row went.
        EXPECT_EQ(check.StateReads, reportChanges ? 2 : 3);
    }
}
