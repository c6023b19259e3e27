/*
 * Runs award queries on small temporary databases and compares the rows and cells with expected
 * texts or with an independent count. The fixture makes a log database and an awards database; a
 * test stores an award, adds QSOs, fills a TAwardQueryInput and passes it to OpenAwardQuery.
 * ResultLines turns a result into text lines, so a whole table can be compared at once. The
 * AwardCells tests need no database and check how cells become text and are decoded again. The
 * last test repeats the query's rules in plain loops over random data and expects the same rows
 * from both.
 */
#include "AwardsTestSupport.h"
#include "awards/AwardQuery.h"
#include "awards/AwardsBase.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/tests/support/TestSupport.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>

namespace {

// Masks of the confirmation boxes: bit i stands for received flag i, and the lowest six also for
// sent flag i. They are not the flags of a test QSO, where received flags start at bit 6.
constexpr uint32_t BoxPaper = 1u << 0, BoxLoTW = 1u << 1, BoxeQSL = 1u << 2, BoxVerified = 1u << 5, BoxUser11 = 1u << 6;
// Flags of a test QSO: sent i is bit i, received i bit 6 + i.
constexpr uint32_t SentFlag(int i) { return 1u << i; }
// With i from 0 to 15 this gives bits 6 to 21. Together with the six sent bits that makes 22,
// hence the mask 0x3FFFFF where flags are drawn at random.
constexpr uint32_t ReceivedFlag(int i) { return 1u << (6 + i); }

struct QueryFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString LogFile, AwardsFile;
    std::unique_ptr<TAwardsBase> Awards;

    void SetUp() override
    {
        LogFile = Dir.path() + "/Log.kvr2";
        AwardsFile = Dir.path() + "/AwardsBase.mdb";
        MakeTestLogDatabase(LogFile, {"Main", "Second"});
        Awards = std::make_unique<TAwardsBase>(AwardsFile);
    }

    // Stores an award under a name; using the same name again replaces its rows. With an empty row
    // list the award is a free one, whose rows come from the QSOs themselves.
    void Store(const QString& name, const QString& first, const QString& second, const QString& third,
               const std::vector<TAwardRow>& rows, bool firstVisible = true, bool secondVisible = true)
    {
        TAwardDef d;
        d.AwardName = name;
        d.FirstField = first;
        d.SecondField = second;
        d.ThridField = third;
        d.FirstFieldVisible = firstVisible;
        d.SecondFieldVisible = secondVisible;
        Awards->StoreAward(d, rows);
    }

    // A query on log Main with nothing checked and no filter set. With no band checked, every item
    // of BandItems becomes a column, so a result line has three cells in the order 20M, 40M, 80M.
    TAwardQueryInput Input(const QString& award) const
    {
        TAwardQueryInput in;
        in.AwardsBaseFile = AwardsFile;
        in.LogDatabaseFile = LogFile;
        in.AwardName = award;
        in.SelectedLogs = {"Main"};
        in.BandItems = {"20M", "40M", "80M"};
        in.ModeItems = {"CW", "SSB", "FT8"};
        return in;
    }
};

// "criteria;criteria = cell|cell|..." per row, cells as their texts.
QStringList ResultLines(const TAwardQueryResult& r)
{
    QStringList out;
    // A cell without QSOs has an empty text, so a row never worked reads "01 = ||": three empty
    // cells between two separators.
    for (const TAwardResultRow& row : r.Rows) {
        QStringList cells;
        for (const TAwardCell& c : r.RowCells(row))
            cells << AwardCellText(c, r.Spec);
        out << row.Criteria.join(u';') + " = " + cells.join(u'|');
    }
    return out;
}

TEST_F(QueryFixture, EdgeCases)
{
    // One query on an otherwise empty log. Tweak changes the prepared input and may be left empty;
    // FirstColumn is given only where the result names its first column differently from the
    // award's field.
    struct Case {
        const char* Name;
        QString Field, Second;
        QStringList AwardValues;  // empty: a free award
        std::vector<TTestQso> Qsos;
        std::function<void(TAwardQueryInput&)> Tweak;
        QStringList Expected;
        QString FirstColumn = {};
    };
    // The fields not set below keep the defaults of TTestQso, which the expected lines place on
    // 20M and in CW. The last one declared before waz7 is left untouched.
    TTestQso dl, dlLower, f, empty, none, waz7, ko85, ko72, kn;
    dl.Country = "DL";
    dl.Flags = ReceivedFlag(1);
    dlLower.Country = "dl";
    dlLower.BandADIF = "40m";
    f.Country = "F";
    f.Mode = "SSB";
    empty.Country = "";
    waz7.WAZ = 7;
    ko85.WWLoc = "KO85";
    ko72.WWLoc = "ko72ab";
    kn.WWLoc = "KN";
    // A cell text is sent/received, with counts printed as negative numbers. The QSO dl has one
    // received flag and no sent one, so its 20M cell reads " 0/-1"; a QSO without flags reads " 0/
    // 0", which is still a worked cell and differs from an empty one.
    const std::vector<Case> cases = {
        {"listed award without QSOs: every row, empty cells", "WAZ", "", {"01", "02"}, {}, {}, {"01 = ||", "02 = ||"}},
        {"listed award without QSOs, Only wkd/cfm: no row", "WAZ", "", {"01", "02"}, {},
         [](TAwardQueryInput& in) { in.Filter = TAwardFilter::afOnlyWkdCfm; }, {}},
        {"a checked band without QSOs is still a column", "Country", "", {"DL"}, {dl},
         [](TAwardQueryInput& in) { in.CheckedBands = {"160M", "20M"}; }, {"DL = | 0/-1"}},
        {"WAZ 07 and 7 match zone 7", "WAZ", "", {"07", "7", "08"}, {waz7}, {}, {"07 =  0/ 0||", "08 = ||", "7 =  0/ 0||"}},
        {"BigWWLoc KO matches KO85 and ko72ab", "BigWWLoc", "", {"KO", "KN", "JO"}, {ko85, ko72, kn}, {},
         {"JO = ||", "KN =  0/ 0||", "KO =  0/ 0||"}, "WWLoc"},
        {"WWLoc matches the first four characters", "WWLoc", "", {"KO85", "KO72", "KN"}, {ko85, ko72, kn}, {},
         {"KN =  0/ 0||", "KO72 =  0/ 0||", "KO85 =  0/ 0||"}},
        {"free award: no empty value, ASCII case ignored, filters ignored", "Country", "", {}, {dl, dlLower, f, empty, none},
         [](TAwardQueryInput& in) { in.Filter = TAwardFilter::afOnlyNotWkd; }, {"DL =  0/-1| 0/ 0|", "F =  0/ 0||"}},
        {"free award by modes", "Country", "", {}, {dl, dlLower, f},
         [](TAwardQueryInput& in) { in.ByBands = false; }, {"DL =  0/-1||", "F = | 0/ 0|"}},
        {"Only NOT wkd leaves the rows without QSOs", "Country", "", {"G", "DL", "F", "K"}, {dl, f},
         [](TAwardQueryInput& in) { in.Filter = TAwardFilter::afOnlyNotWkd; }, {"G = ||", "K = ||"}},
        {"Only cfm counts confirmed QSOs only", "Country", "", {"DL", "F"}, {dl, dlLower, f},
         [](TAwardQueryInput& in) {
             // The filter works on QSOs before the cells are filled. Only dl has the received flag
             // of the chosen box, so the 40M QSO of dlLower leaves no cell and F loses its row.
             in.Filter = TAwardFilter::afOnlyCfm;
             in.ConfirmationBoxes = BoxLoTW;
         },
         {"DL =  0/-1||"}},
        {"a mode filter drops QSOs; duplicate award rows are one row", "Country", "", {"DL", "dl", "F"}, {dl, f},
         [](TAwardQueryInput& in) { in.CheckedModes = {"cw"}; }, {"DL =  0/-1||", "F = ||"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TZrConnection log;
        log.Open(LogFile);
        // The cases share one log table, so it is emptied before each one; otherwise the QSOs of
        // the previous case would be counted too.
        log.Execute("DELETE FROM Main");
        log.Close();
        AddTestQsos(LogFile, "Main", c.Qsos);
        std::vector<TAwardRow> rows = TestAwardRows(c.AwardValues);
        Store("Edge", c.Field, c.Second, "", rows);
        TAwardQueryInput in = Input("Edge");
        // Calling an empty std::function throws, and most cases leave Tweak empty.
        if (c.Tweak)
            c.Tweak(in);
        const TAwardQueryResult r = OpenAwardQuery(in);
        EXPECT_EQ(ResultLines(r), c.Expected);
        EXPECT_EQ(r.FreeAward, c.AwardValues.isEmpty());
        // The field names are the criteria columns followed by the pivot columns. The next line
        // may skip just one name because each award here has a single criteria.
        EXPECT_EQ(r.FieldNames.front(), c.FirstColumn.isEmpty() ? c.Field : c.FirstColumn);
        EXPECT_EQ(r.FieldNames.mid(1), r.PivotColumns);
    }
}

TEST_F(QueryFixture, FreeAwardClearsFourFiltersAndKeepsOnlyNotCfm)
{
    Store("Free", "Country", "", "", {});
    Store("Listed", "Country", "", "", TestAwardRows({"DL"}));
    for (TAwardFilter f : {TAwardFilter::afOnlyWkdCfm, TAwardFilter::afOnlyCfm, TAwardFilter::afOnlyNotWkd,
                           TAwardFilter::afOnlyNotCfmAtAll, TAwardFilter::afOnlyNotCfm}) {
        TAwardQueryInput in = Input("Free");
        in.Filter = f;
        // A free award has no rows of its own to show as unworked or to leave out, so the query
        // resets four of the filters and reports the one it really used in the result.
        EXPECT_EQ(OpenAwardQuery(in).Filter, f == TAwardFilter::afOnlyNotCfm ? f : TAwardFilter::afNone);
        in.AwardName = "Listed";
        EXPECT_EQ(OpenAwardQuery(in).Filter, f);
    }
}

TEST_F(QueryFixture, CriteriaStateVisibilityAndSortGroup)
{
    Store("RDA", "Country", "State", "County", {{"UA", "MA", "05"}, {"UA", "AD", "01"}, {"UA", "AD", "02"}}, true, false);
    TTestQso a;
    a.Country = "UA";
    a.State = "ad";
    a.County = "02";
    a.Continent = "EU";
    AddTestQsos(LogFile, "Main", {a});
    TAwardQueryInput in = Input("RDA");
    in.CheckedContinents = {"EU", "AS"};
    TAwardQueryResult r = OpenAwardQuery(in);
    EXPECT_EQ(r.InputCountFieldsParam, 3);
    EXPECT_EQ(r.VisibleCountFieldsParam, 1);
    EXPECT_FALSE(r.FirstFieldVisible);
    EXPECT_FALSE(r.BigWWLoc);
    // The chosen continents come back as a quoted, comma separated list.
    EXPECT_EQ(r.ContinentSelected, "'EU','AS'");
    EXPECT_EQ(r.SortItems, (QStringList{"First criteria", "Second criteria", "Thrid criteria"}));
    EXPECT_TRUE(r.SortVisible);
    EXPECT_EQ(r.FieldNames.mid(0, 3), (QStringList{"Country", "State", "County"}));
    // First criteria hidden: ORDER BY SecondCriteria, ThridCriteria.
    EXPECT_EQ(ResultLines(r), (QStringList{"UA;AD;01 = ||", "UA;AD;02 =  0/ 0||", "UA;MA;05 = ||"}));
    // Sorted by the third criteria only; a changed sort keeps its items.
    in.SortChanged = true;
    in.SortItems = r.SortItems;
    // The index counts from 0, so 2 picks the third criteria.
    in.SortIndex = 2;
    r = OpenAwardQuery(in);
    EXPECT_EQ(r.SortIndex, 2);
    EXPECT_EQ(ResultLines(r), (QStringList{"UA;AD;01 = ||", "UA;AD;02 =  0/ 0||", "UA;MA;05 = ||"}));
    // The earlier rows come out alike whether sorted by second and third criteria or by third
    // alone. These do not: the first order would give AD 02, AD 05, MA 01, while the third alone
    // gives MA 01, AD 02, AD 05.
    Store("RDA", "Country", "State", "County", {{"UA", "MA", "01"}, {"UA", "AD", "05"}, {"UA", "AD", "02"}}, true, false);
    r = OpenAwardQuery(in);
    EXPECT_EQ(ResultLines(r), (QStringList{"UA;MA;01 = ||", "UA;AD;02 =  0/ 0||", "UA;AD;05 = ||"}));
    // Without SortChanged the group is rebuilt; a one-criteria award hides it.
    Store("One", "Country", "", "", TestAwardRows({"UA"}));
    in.AwardName = "One";
    // The three items of the previous award are still in the input; with the flag off they must be
    // ignored and replaced by the single item of this award.
    in.SortChanged = false;
    r = OpenAwardQuery(in);
    EXPECT_EQ(r.SortItems, QStringList{"First criteria"});
    EXPECT_FALSE(r.SortVisible);
    EXPECT_TRUE(r.FirstFieldVisible);
    // A continent outside the choice drops the QSO.
    in.CheckedContinents = {"NA"};
    // The listed row stays although its only QSO is from EU; the filter on continents removes
    // QSOs, not award rows.
    EXPECT_EQ(ResultLines(OpenAwardQuery(in)), QStringList{"UA = ||"});
}

TEST_F(QueryFixture, FreeAwardOrdersNumbersAsNumbers)
{
    std::vector<TTestQso> qsos;
    // Sorted as text these would come out as 12, 3, 40. Zone 3 is there twice to show that it
    // gives one row, and the QSO without a zone added below must give none.
    for (int z : {12, 3, 40, 3}) {
        TTestQso q;
        q.WAZ = z;
        qsos.push_back(q);
    }
    TTestQso noZone;
    qsos.push_back(noZone);
    AddTestQsos(LogFile, "Main", qsos);
    Store("Zones", "WAZ", "", "", {});
    EXPECT_EQ(ResultLines(OpenAwardQuery(Input("Zones"))), (QStringList{"3 =  0/ 0||", "12 =  0/ 0||", "40 =  0/ 0||"}));
}

TEST_F(QueryFixture, TwoLogsWithAPeriodCountAsOneLog)
{
    // A fixed seed gives the same QSOs on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<TTestQso> all, first, second;
    for (int i = 0; i < 300; ++i) {
        TTestQso q;
        q.Country = QStringList{"DL", "F", "G", "K"}[int(rng() % 4)];
        q.BandADIF = QStringList{"20M", "40M", "80M"}[int(rng() % 3)];
        q.DateQSO = 45000 + int(rng() % 10);
        // Joining two random numbers with AND leaves each flag set with a chance of one in four,
        // so cells with few and with many confirmations both occur.
        q.Flags = rng() & rng() & 0x3FFFFF;
        all.push_back(q);
        (i % 2 ? first : second).push_back(q);
    }
    AddTestQsos(LogFile, "Main", first);
    AddTestQsos(LogFile, "Second", second);
    MakeTestLogDatabase(Dir.path() + "/One.kvr2", {"All"});
    AddTestQsos(Dir.path() + "/One.kvr2", "All", all);
    Store("Free", "Country", "", "", {});
    Store("Listed", "Country", "", "", TestAwardRows({"K", "DL", "VK"}));
    for (const char* award : {"Free", "Listed"})
        for (bool method : {false, true}) {
            TAwardQueryInput two = Input(award);
            two.SelectedLogs = {"Main", "Second"};
            // Both limits belong to the period: of the days 45000 to 45009 those from 45002 to
            // 45006 are kept.
            two.DatePeriod = TDatePeriod(true, 45002, true, 45006);
            two.ShowCfmWkdMethod = method;
            // Copying the finished input leaves only the database and the log list different, so
            // any difference in the result comes from splitting the QSOs over two tables.
            TAwardQueryInput one = two;
            one.LogDatabaseFile = Dir.path() + "/One.kvr2";
            one.SelectedLogs = {"All"};
            const QStringList expected = ResultLines(OpenAwardQuery(one));
            EXPECT_EQ(ResultLines(OpenAwardQuery(two)), expected) << award << method;
            EXPECT_FALSE(expected.isEmpty());
            // The period matters.
            one.DatePeriod = TDatePeriod();
            // If the period were ignored, both queries above would still agree. This comparison
            // rules that out.
            EXPECT_NE(ResultLines(OpenAwardQuery(one)), expected);
        }
}

// With "DXCC mode" the chosen groups stand for their log modes, and the
// columns by modes are those log modes.
TEST_F(QueryFixture, ModeGroupsStandForTheirModes)
{
    {
        // The query input carries no table of mode groups; the query relies on the groups loaded
        // here, so the loading has to come before OpenAwardQuery.
        QString error;
        const QString tables = Dir.path() + "/Tables.kvr2";
        CreateAccessDatabase(tables, error);
        TZrConnection t;
        t.Open(tables);
        t.Execute("CREATE TABLE Bands (Id COUNTER PRIMARY KEY, BandName VARCHAR(10), BandADIF VARCHAR(10), LowFreq FLOAT, "
                  "HighFreq FLOAT, Mode VARCHAR(20), Color INTEGER, Visible YESNO, Profile INTEGER, TrxMode VARCHAR(20))");
        t.Execute("CREATE TABLE Modes (Id COUNTER PRIMARY KEY, Mode VARCHAR(20), ModeDXCC VARCHAR(20), Report VARCHAR(5), "
                  "Visible YESNO)");
        t.Execute("INSERT INTO Modes (Mode, ModeDXCC, Report, Visible) VALUES ('CW', 'CW', '599', True), ('SSB', 'PHONE', '59', True), "
                  "('FM', 'PHONE', '59', True), ('FT8', 'DIGITAL', '-10', True)");
        LoadBandModeTables(t, nullptr, nullptr);
    }
    TTestQso fm, cw, ssb;
    fm.Mode = "fm";
    fm.Country = "DL";
    cw.Country = "DL";
    ssb.Mode = "SSB";
    ssb.Country = "F";
    AddTestQsos(LogFile, "Main", {fm, cw, ssb});
    Store("Free", "Country", "", "", {});
    TAwardQueryInput in = Input("Free");
    in.DXCCMode = true;
    in.ModeItems = {"CW", "PHONE", "DIGITAL"};
    // PHONE stands for SSB and FM, which become the two columns in the order of the Modes table.
    // The QSO in "fm" fills the second column of DL, and the CW QSO is dropped as outside the
    // group.
    in.CheckedModes = {"PHONE"};
    in.ByBands = false;
    TAwardQueryResult r = OpenAwardQuery(in);
    EXPECT_EQ(r.PivotColumns, (QStringList{"SSB", "FM"}));
    EXPECT_EQ(ResultLines(r), (QStringList{"DL = | 0/ 0", "F =  0/ 0|"}));
    // By bands the chosen group no longer gives the columns and only filters; the remaining QSOs
    // share the default band, hence the first column.
    in.ByBands = true;
    EXPECT_EQ(ResultLines(OpenAwardQuery(in)), (QStringList{"DL =  0/ 0||", "F =  0/ 0||"}));
}

TEST_F(QueryFixture, MissingPartsRaise)
{
    // Each step below breaks one part of the input and mends the part before it, so each exception
    // has a single cause.
    Store("States", "Country", "State", "", {{"K", "NY", ""}});
    TAwardQueryInput in = Input("Nothing");
    EXPECT_THROW(OpenAwardQuery(in), EZrException);
    in.AwardName = "States";
    in.SelectedLogs = {"NoSuchLog"};
    EXPECT_THROW(OpenAwardQuery(in), EZrException);
    // No log at all is an error too, not an empty result, so a caller has to settle on at least
    // one log first.
    in.SelectedLogs = {};
    EXPECT_THROW(OpenAwardQuery(in), EZrException);
    // A log table without the criteria's field.
    TZrConnection c;
    c.Open(LogFile);
    // The table has Country but not State, the second criteria of the award.
    c.Execute("CREATE TABLE Thin (KeyField COUNTER PRIMARY KEY, Country VARCHAR(10), BandADIF VARCHAR(10), Mode VARCHAR(20))");
    c.Close();
    in.SelectedLogs = {"Thin"};
    EXPECT_THROW(OpenAwardQuery(in), EZrException);
    // An award row whose table went missing.
    Awards->Connection().Execute("DROP TABLE States");
    in.SelectedLogs = {"Main"};
    EXPECT_THROW(OpenAwardQuery(in), EZrException);
}

TEST_F(QueryFixture, CancelStopsTheQueryAndOtherThreadsMayRunIt)
{
    std::vector<TTestQso> qsos(2000);
    // 2000 QSOs spread over 50 countries, 40 each, so the free award must have 50 rows.
    for (size_t i = 0; i < qsos.size(); ++i)
        qsos[i].Country = QString::number(i % 50);
    AddTestQsos(LogFile, "Main", qsos);
    Store("Free", "Country", "", "", {});
    std::atomic<bool> cancel{true};
    TAwardQueryInput in = Input("Free");
    // The input holds only the address, so the flag must live as long as the query runs, and
    // clearing it later takes effect without touching the input.
    in.Cancel = &cancel;
    TAwardQueryResult r = OpenAwardQuery(in);
    // A cancelled query returns normally with a mark and no rows; it does not throw.
    EXPECT_TRUE(r.Cancelled);
    EXPECT_TRUE(r.Rows.empty());
    cancel = false;
    const QStringList expected = ResultLines(OpenAwardQuery(in));
    EXPECT_EQ(expected.size(), 50);
    QStringList onWorker;
    std::thread worker([&] { onWorker = ResultLines(OpenAwardQuery(in)); });
    // The result may be read only after the join, which also makes the worker's write visible to
    // this thread.
    worker.join();
    EXPECT_EQ(onWorker, expected);
}

// --- Cells and their decoding ----------------------------------------------------

TEST(AwardCells, SpecsAndTexts)
{
    // No flag set: all six sent and all sixteen received.
    TAwardCellSpec all = BuildTransformClause(0, 0, 2);
    // With no flag chosen the spec covers them all: six sent bits are 0x3F and sixteen received
    // bits are 0xFFFF.
    EXPECT_EQ(all.Sent, 0x3Fu);
    EXPECT_EQ(all.Received, 0xFFFFu);
    uint32_t sent = 0, received = 0;
    ConfirmationBoxesToFlags(BoxLoTW, sent, received);
    const TAwardCellSpec lotw = BuildTransformClause(sent, received, 2);
    EXPECT_EQ(lotw.Sent, 2u);
    EXPECT_EQ(lotw.Received, 2u);
    // The two variables still hold the LoTW bits; the exact values expected below show that the
    // call replaces them and does not add to them. Box 6 has no sent counterpart, since only six
    // sent flags exist.
    ConfirmationBoxesToFlags(BoxUser11 | BoxVerified, sent, received);
    EXPECT_EQ(sent, 1u << 5);
    EXPECT_EQ(received, (1u << 5) | (1u << 6));

    TAwardCell cell;
    // With the LoTW spec only index 1 of either array counts: nothing sent and two received give "
    // 0/-2". The spec with all flags also counts the paper QSL and gives "-1/-2". A zero gets a
    // leading space, so it is as wide as a negative digit.
    cell.Qsos = 3;
    cell.Received[1] = 2;  // two QSOs confirmed by LoTW
    cell.Sent[0] = 1;      // one paper QSL sent: not chosen
    EXPECT_EQ(AwardCellText(cell, lotw), " 0/-2");
    EXPECT_EQ(AwardCellText(cell, all), "-1/-2");
    cell.Confirmed = 2;
    // Kind 1 prints the number of QSOs and the number of confirmed ones as they stand in the cell,
    // without a minus sign.
    EXPECT_EQ(AwardCellText(cell, BuildTransformClause(sent, received, 1)), " 3/ 2");
    TAwardCell method;
    // Kind 0 prints each flag on its own: six sent values, a slash, then sixteen received values.
    // Sent index 1 shows up as the second value and received index 15 as the very last.
    method.Qsos = 1;
    method.Sent[1] = 1;
    method.Received[15] = 1;
    EXPECT_EQ(AwardCellText(method, BuildTransformClause(0, 0, 0)),
              " 0_-1_ 0_ 0_ 0_ 0/ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_-1");
    EXPECT_EQ(AwardCellText(TAwardCell(), all), "");

    // The condition starts with AND so that it can follow another one, and the brackets keep its
    // OR parts together. Without a box it is empty and restricts nothing.
    EXPECT_EQ(GetCfmCondition(0), "");
    EXPECT_EQ(GetCfmCondition(BoxPaper | BoxLoTW), " AND (QSLR=TRUE OR LoTWR=TRUE)");
    EXPECT_EQ(GetCfmCondition(BoxVerified | BoxUser11), " AND (QSOVerified=TRUE OR User11=TRUE)");
}

TEST(AwardCells, DecodeTable)
{
    const QString zeros16 = " 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0_ 0";
    // Builds the received half of a kind 0 text with a single flag set, at index `at`.
    auto received = [](int at) {
        QStringList items(16, " 0");
        items[at] = "-1";
        return items.join(u'_');
    };
    struct Case {
        QString Text;
        bool Method;
        uint32_t Boxes;
        TCfmWkdType Type;
        QString Value;
    };
    // Received outranks sent, and sent outranks merely worked. In the method view only checked
    // boxes count: a sent LoTW flag gives "L" with that box checked, but "Wkd" when only paper is
    // checked. With a paper QSL both sent and received the cell is confirmed, and "P" appears
    // once. Received flags from index 6 on are numbered from U11, so index 15 gives "U20".
    const Case cases[] = {
        {"", false, 0, TCfmWkdType::cwNone, ""},
        {"", true, BoxLoTW, TCfmWkdType::cwNone, ""},
        {" 0/-2", false, BoxLoTW, TCfmWkdType::cwCfm, "Cfm"},
        {"-1/ 0", false, BoxLoTW, TCfmWkdType::cwSnt, "Snt"},
        {" 0/ 0", false, 0, TCfmWkdType::cwWkd, "Wkd"},
        {" 0_-1_ 0_ 0_ 0_ 0/" + zeros16, true, BoxLoTW, TCfmWkdType::cwSnt, "L"},  // sent only
        {" 0_-1_ 0_ 0_ 0_ 0/" + zeros16, true, BoxPaper, TCfmWkdType::cwWkd, "Wkd"},
        {"-1_-1_ 0_ 0_ 0_-1/" + zeros16, true, BoxPaper | BoxLoTW | BoxVerified, TCfmWkdType::cwSnt, "PLR"},
        {" 0_ 0_ 0_ 0_ 0_ 0/" + received(1), true, BoxLoTW, TCfmWkdType::cwCfm, "L"},
        {"-1_ 0_ 0_ 0_ 0_ 0/" + received(0), true, BoxPaper | BoxLoTW, TCfmWkdType::cwCfm, "P"},
        {" 0_ 0_ 0_ 0_ 0_ 0/" + received(5), true, BoxVerified, TCfmWkdType::cwCfm, "V"},
        {" 0_ 0_ 0_ 0_ 0_ 0/" + received(6), true, BoxUser11, TCfmWkdType::cwCfm, "U11"},
        {" 0_ 0_ 0_ 0_ 0_ 0/" + received(15), true, 1u << 15, TCfmWkdType::cwCfm, "U20"},
        // No box checked: the method view shows every worked cell as Wkd.
        {"-1_-1_-1_-1_-1_-1/" + received(3), true, 0, TCfmWkdType::cwWkd, "Wkd"},
    };
    for (const Case& c : cases) {
        const TCfmWkd d = GetCfmWkd(c.Text, c.Method, c.Boxes);
        EXPECT_EQ(d.CfmWkdType, c.Type) << c.Text.toStdString();
        EXPECT_EQ(d.CfmWkdValue, c.Value) << c.Text.toStdString();
    }
    // With no box checked a kind-2 cell counts every received flag.
    TAwardCell user15;
    // The same cell, confirmed by received flag 10 alone, reads differently by view when no box is
    // checked: the plain view counts it as confirmed, the method view only as worked.
    user15.Qsos = 1;
    user15.Received[10] = 1;
    EXPECT_EQ(GetCfmWkd(user15, BuildTransformClause(0, 0, 2), false, 0).CfmWkdValue, "Cfm");
    EXPECT_EQ(GetCfmWkd(user15, BuildTransformClause(0, 0, 0), true, 0).CfmWkdValue, "Wkd");
    EXPECT_EQ(GetCfmWkd(TAwardCell(), BuildTransformClause(0, 0, 2), false, 0).CfmWkdType, TCfmWkdType::cwNone);
}

// --- Brute force: the cells equal a plain count over every QSO -------------------------

struct NaiveQso {
    // The log name is kept beside the QSO because the plain count holds both logs in one list and
    // has to leave out those not selected.
    TTestQso Q;
    QString Log;
};

// QString compares a null string equal to an empty one, so callers that must tell them apart test
// isNull first.
bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A null value is in no list, even one holding an empty string, just as NULL never satisfies IN in
// SQL.
bool InList(const QString& v, const QStringList& list)
{
    if (v.isNull())
        return false;
    for (const QString& s : list)
        if (SameText(v, s))
            return true;
    return false;
}

// Gives a null string for a missing value, which the callers treat differently from an empty one.
// BigWWLoc reads the same field as WWLoc; the shortening to two or four characters is done in the
// comparison.
QString QsoField(const TTestQso& q, const QString& field)
{
    if (field == "Country")
        return q.Country;
    if (field == "State")
        return q.State;
    if (field == "County")
        return q.County;
    if (field == "WWLoc" || field == "BigWWLoc")
        return q.WWLoc;
    if (field == "User1")
        return q.User1;
    if (field == "WAZ")
        return q.WAZ.isNull() ? QString() : QString::number(q.WAZ.toInt());
    return {};
}

// Adds one QSO to a cell. Each set flag raises its own counter, but Confirmed rises at most once
// per QSO and only for received flags in the spec. A QSO with received flags 1 and 2, with only
// flag 1 in the spec, adds one to both counters and one to Confirmed.
void Count(TAwardCell& cell, uint32_t flags, const TAwardCellSpec& spec)
{
    ++cell.Qsos;
    bool confirmed = false;
    for (int i = 0; i < 6; ++i)
        if (flags & SentFlag(i))
            ++cell.Sent[i];
    for (int i = 0; i < 16; ++i)
        if (flags & ReceivedFlag(i)) {
            ++cell.Received[i];
            confirmed = confirmed || (spec.Received & (1u << i));
        }
    if (confirmed)
        ++cell.Confirmed;
}

// Each round fills both logs, stores a random award, runs the query with random inputs and then
// works out the same table with plain loops. A rule changed in the query has to be changed in
// these loops as well, or the two drift apart.
TEST_F(QueryFixture, BruteForceAgainstAPlainCount)
{
    std::mt19937 rng(20261216);
    auto pick = [&](const QStringList& list) { return list[int(rng() % list.size())]; };
    // Takes each item with a chance of one in three and keeps the order. The result may be empty,
    // which the query reads as nothing checked: for four bands that happens in (2/3)^4, or about a
    // fifth of the rounds.
    auto subset = [&](const QStringList& list) {
        QStringList out;
        for (const QString& s : list)
            if (rng() % 3 == 0)
                out << s;
        return out;
    };
    // The lists mix upper and lower case, empty and null values, and locators of different
    // lengths, since matching has a rule of its own for each of them.
    const QStringList countries = {"DL", "dl", "F", "G", "K", "", QString()};
    const QStringList locs = {"KO85", "ko85xx", "KN", "KO", "JO31ab", "", QString()};
    const QStringList states = {"NY", "ny", "CA", "", QString()};
    const QStringList counties = {"A", "b", "B", ""};
    // 10M here and RTTY below are not among the items offered to the query, so such QSOs must be
    // left out even when nothing is checked.
    const QStringList bands = {"20M", "40M", "80M", "20m", "10M"};
    const QStringList modes = {"CW", "SSB", "FT8", "cw", "RTTY"};
    struct AwardKind {
        QString First, Second, Third;
        QStringList Values[3];
    };
    // The WAZ values include "01" and "1", two rows for the same zone, "abc", which is no number
    // and matches nothing, and " 3", which counts as 3 once trimmed.
    const std::vector<AwardKind> kinds = {
        {"Country", "", "", {{"DL", "F", "G", "K", "dl", "X", ""}}},
        {"WAZ", "", "", {{"01", "1", "02", "5", "07", "abc", " 3"}}},
        {"WWLoc", "", "", {{"KO85", "JO31", "KN00", "kn", "KN"}}},
        {"BigWWLoc", "", "", {{"KO", "KN", "JO", "ko", "K"}}},
        {"Country", "State", "", {{"DL", "K", "F"}, {"NY", "CA", "ny", ""}}},
        {"Country", "State", "County", {{"K", "DL"}, {"NY", "CA"}, {"A", "B", "b"}}},
        {"User1", "", "", {{"x", "Y"}}},
    };
    int filledCells = 0, listedRuns = 0, freeRuns = 0;
    for (int iteration = 0; iteration < 120; ++iteration) {
        SCOPED_TRACE(iteration);
        // The logs.
        std::vector<NaiveQso> qsos;
        TZrConnection c;
        c.Open(LogFile);
        // Both logs are emptied, since each round starts from its own QSOs.
        c.Execute("DELETE FROM Main");
        c.Execute("DELETE FROM Second");
        c.Close();
        for (const char* log : {"Main", "Second"}) {
            std::vector<TTestQso> batch;
            const int n = 5 + int(rng() % 35);
            for (int i = 0; i < n; ++i) {
                TTestQso q;
                q.Country = pick(countries);
                q.WWLoc = pick(locs);
                q.State = pick(states);
                q.County = pick(counties);
                q.User1 = pick({"x", "X", "y", ""});
                // One QSO in five stays without a zone.
                if (rng() % 5)
                    q.WAZ = int(rng() % 8);
                q.BandADIF = pick(bands);
                q.Mode = pick(modes);
                q.Operator = pick({"OP1", "op2", ""});
                q.PropagationMode = pick({"SAT", "ES", ""});
                q.Continent = pick({"EU", "NA", ""});
                q.DateQSO = 45000 + int(rng() % 6);
                q.Flags = rng() & rng() & 0x3FFFFF;
                batch.push_back(q);
                qsos.push_back({q, log});
            }
            AddTestQsos(LogFile, log, batch);
        }
        // The award and the window's inputs.
        const AwardKind& kind = kinds[rng() % kinds.size()];
        // The number of criteria follows from the first empty field name, so a third field is
        // expected only together with a second.
        const int criteria = kind.Third.isEmpty() ? (kind.Second.isEmpty() ? 1 : 2) : 3;
        std::vector<TAwardRow> awardRows;
        // In one round of four the award gets no rows and so becomes a free award.
        if (rng() % 4) {
            // One to eight rows drawn from short lists, so equal rows and rows differing only in
            // case are common.
            const int n = 1 + int(rng() % 8);
            for (int i = 0; i < n; ++i)
                awardRows.push_back({pick(kind.Values[0]), criteria > 1 ? pick(kind.Values[1]) : "",
                                     criteria > 2 ? pick(kind.Values[2]) : ""});
        }
        Store("Random", kind.First, kind.Second, kind.Third, awardRows, rng() % 2, rng() % 2);
        TAwardQueryInput in = Input("Random");
        // No QSO is ever on 160M, so this column must appear and stay empty.
        in.BandItems = {"20M", "40M", "80M", "160M"};
        in.ModeItems = {"CW", "SSB", "FT8"};
        in.SelectedLogs = rng() % 2 ? QStringList{"Main", "Second"} : QStringList{"Second"};
        in.CheckedBands = subset(in.BandItems);
        in.CheckedModes = subset(in.ModeItems);
        in.ByBands = rng() % 2;
        in.ShowCfmWkdMethod = rng() % 2;
        // Half of the rounds check no box, a case with rules of its own; the others use a random
        // mask of sixteen bits.
        in.ConfirmationBoxes = rng() % 2 ? 0 : (rng() & rng() & 0xFFFF);
        in.Filter = TAwardFilter(rng() % 6);
        if (rng() % 5 == 0)
            in.Operators = {"op1"};
        if (rng() % 4 == 0)
            in.CheckedPropagationModes = {"sat", "ES"};
        if (rng() % 4 == 0)
            in.CheckedContinents = {"EU"};
        // Each limit is switched on or off by itself. QSOs lie on the days 45000 to 45005, so
        // either limit can cut some off.
        if (rng() % 2)
            in.DatePeriod = TDatePeriod(rng() % 2, 45001, rng() % 2, 45003 + int(rng() % 3));
        const TAwardQueryResult r = OpenAwardQuery(in);
        ASSERT_FALSE(r.Cancelled);

        // The plain count.
        const QStringList bandList = in.CheckedBands.isEmpty() ? in.BandItems : in.CheckedBands;
        const QStringList modeList = in.CheckedModes.isEmpty() ? in.ModeItems : in.CheckedModes;
        const QStringList pivots = in.ByBands ? bandList : modeList;
        ASSERT_EQ(r.PivotColumns, pivots);
        const bool free = awardRows.empty();
        // The same reset as in the query: a free award keeps only the afOnlyNotCfm filter.
        TAwardFilter filter = in.Filter;
        if (free && filter != TAwardFilter::afOnlyNotCfm)
            filter = TAwardFilter::afNone;
        const QStringList fields = QStringList{kind.First, kind.Second, kind.Third}.mid(0, criteria);
        auto passes = [&](const NaiveQso& n) {
            const TTestQso& q = n.Q;
            // Bands and modes both filter whichever of them gives the columns. Every QSO that
            // passes therefore falls into at least one column.
            if (!in.SelectedLogs.contains(n.Log) || !InList(q.Mode, modeList) || !InList(q.BandADIF, bandList))
                return false;
            if (!in.Operators.isEmpty() && !InList(q.Operator, in.Operators))
                return false;
            if (!in.CheckedPropagationModes.isEmpty() && !InList(q.PropagationMode, in.CheckedPropagationModes))
                return false;
            if (!in.CheckedContinents.isEmpty() && !InList(q.Continent, in.CheckedContinents))
                return false;
            const TDatePeriod& p = in.DatePeriod;
            // The upper limit counts if it stands alone or is not before the lower one. From 45004
            // to 45002 would keep each QSO from 45004 on.
            const bool both = p.UseFrom() && p.UseTo() && p.ToDate() >= p.FromDate();
            if (p.UseFrom() && q.DateQSO < p.FromDate())
                return false;
            if ((both || (p.UseTo() && !p.UseFrom())) && q.DateQSO > p.ToDate())
                return false;
            // This is the only filter that looks at single QSOs: without a received flag among the
            // checked boxes the QSO is not counted at all. The others decide over whole rows
            // further down.
            if (!free && filter == TAwardFilter::afOnlyCfm && in.ConfirmationBoxes != 0) {
                bool any = false;
                for (int i = 0; i < 16; ++i)
                    any = any || ((in.ConfirmationBoxes & (1u << i)) && (q.Flags & ReceivedFlag(i)));
                if (!any)
                    return false;
            }
            return true;
        };
        // Tells whether a QSO belongs to an award row. Every criteria must match, and the special
        // rules for zone and locator apply to the first one only.
        auto matches = [&](const TTestQso& q, const TAwardRow& row) {
            const QString values[3] = {row.FirstCriteria, row.SecondCriteria, row.ThridCriteria};
            for (int l = 0; l < criteria; ++l) {
                const QString v = QsoField(q, fields[l]);
                // A null field matches nothing, not even an empty award value, whereas an empty
                // field does match an empty value.
                if (v.isNull())
                    return false;
                if (l == 0 && fields[0] == "WAZ") {
                    bool ok = false;
                    // The zone is compared as a number, so "07" and "7" both match zone 7, and a
                    // value that is no number matches no QSO.
                    const double z = values[0].trimmed().toDouble(&ok);
                    if (!ok || q.WAZ.toInt() != int(std::floor(z)))
                        return false;
                } else if (l == 0 && fields[0] == "WWLoc") {
                    // Only the field of the QSO is cut, not the award value: "ko85xx" matches
                    // "KO85", while the award value "KN" matches only a QSO whose locator is just
                    // "KN".
                    if (!SameText(v.left(4), values[0]))
                        return false;
                } else if (l == 0 && fields[0] == "BigWWLoc") {
                    if (!SameText(v.left(2), values[0]))
                        return false;
                } else if (!SameText(v, values[l]))
                    return false;
            }
            return true;
        };
        std::map<QString, QStringList> expected;  // folded criteria -> cell texts
        // Lower case makes "DL" and "dl" one row. The separator keeps pairs such as "a", "bc" and
        // "ab", "c" apart, which would otherwise join to the same key.
        auto rowKey = [](const QStringList& values) { return values.join(u'\x1f').toLower(); };
        if (free) {
            std::map<QString, std::vector<TAwardCell>> groups;
            for (const NaiveQso& n : qsos) {
                if (!passes(n))
                    continue;
                QStringList values;
                bool ok = true;
                for (const QString& f : fields) {
                    const QString v = QsoField(n.Q, f);
                    // A free award takes a QSO only if all its criteria are filled; a single empty
                    // or null one leaves it out.
                    ok = ok && !v.isEmpty();
                    values << v;
                }
                if (!ok)
                    continue;
                std::vector<TAwardCell>& cells = groups[rowKey(values)];
                // The first QSO of a group creates its cells with zero counts; for later ones the
                // size is already right and the counts stay.
                cells.resize(pivots.size());
                for (int p = 0; p < pivots.size(); ++p)
                    if (SameText(in.ByBands ? n.Q.BandADIF : n.Q.Mode, pivots[p]))
                        Count(cells[p], n.Q.Flags, r.Spec);
            }
            for (const auto& [k, cells] : groups) {
                QStringList texts;
                for (const TAwardCell& cell : cells)
                    texts << AwardCellText(cell, r.Spec);
                expected[k] = texts;
            }
        } else {
            for (const TAwardRow& row : awardRows) {
                const QStringList values = QStringList{row.FirstCriteria, row.SecondCriteria, row.ThridCriteria}.mid(0, criteria);
                const QString k = rowKey(values);
                // Equal award rows count once, even if they differ in case, so the first one
                // settles the result.
                if (expected.count(k))
                    continue;
                std::vector<TAwardCell> cells(pivots.size());
                bool worked = false;
                for (const NaiveQso& n : qsos)
                    if (passes(n) && matches(n.Q, row))
                        for (int p = 0; p < pivots.size(); ++p)
                            if (SameText(in.ByBands ? n.Q.BandADIF : n.Q.Mode, pivots[p])) {
                                Count(cells[p], n.Q.Flags, r.Spec);
                                worked = true;
                            }
                // Four filters leave out rows without a QSO and afOnlyNotWkd leaves out those with
                // one. Without a filter every listed row stays.
                const bool inner = filter == TAwardFilter::afOnlyWkdCfm || filter == TAwardFilter::afOnlyCfm ||
                                   filter == TAwardFilter::afOnlyNotCfm || filter == TAwardFilter::afOnlyNotCfmAtAll;
                if ((inner && !worked) || (filter == TAwardFilter::afOnlyNotWkd && worked)) {
                    // The mark keeps the key in the map, so that an equal row later in the list is
                    // skipped as well. The marked entries are taken out only after the loop.
                    expected[k] = {"dropped"};
                    continue;
                }
                QStringList texts;
                for (const TAwardCell& cell : cells)
                    texts << AwardCellText(cell, r.Spec);
                expected[k] = texts;
            }
            // Erasing makes the iterator invalid, so the loop goes on from the one that erase
            // returns.
            for (auto it = expected.begin(); it != expected.end();)
                it = it->second == QStringList{"dropped"} ? expected.erase(it) : std::next(it);
        }
        std::map<QString, QStringList> got;
        for (const TAwardResultRow& row : r.Rows) {
            QStringList texts;
            for (const TAwardCell& cell : r.RowCells(row))
                texts << AwardCellText(cell, r.Spec);
            // The insertion fails if the key is already there, which exposes a query that returns
            // the same criteria in two rows or in two spellings.
            EXPECT_TRUE(got.emplace(rowKey(row.Criteria), texts).second) << "row twice: " << row.Criteria.join(';').toStdString();
            // The cell's own decoding agrees with its text's.
            for (const TAwardCell& cell : r.RowCells(row)) {
                filledCells += cell.Empty() ? 0 : 1;
                // One overload decodes the counts of a cell, the other its text. Both must agree
                // for every cell, whatever view and boxes were drawn.
                const TCfmWkd a = GetCfmWkd(cell, r.Spec, in.ShowCfmWkdMethod, in.ConfirmationBoxes);
                const TCfmWkd b = GetCfmWkd(AwardCellText(cell, r.Spec), in.ShowCfmWkdMethod, in.ConfirmationBoxes);
                EXPECT_EQ(a.CfmWkdType, b.CfmWkdType);
                EXPECT_EQ(a.CfmWkdValue, b.CfmWkdValue);
            }
        }
        // Both sides are maps sorted by key, so this compares rows and cells but not the order of
        // the rows; the tests above check the order.
        EXPECT_EQ(got, expected) << kind.First.toStdString() << " free " << free << " filter " << int(filter);
        (free ? freeRuns : listedRuns) += got.empty() ? 0 : 1;
        // The first failing round ends the test, as its trace number is enough to find the inputs
        // again with the fixed seed.
        if (HasFailure())
            break;
    }
    // The random inputs reach both kinds of award and fill cells.
    EXPECT_GT(filledCells, 100);
    EXPECT_GT(listedRuns, 30);
    EXPECT_GT(freeRuns, 10);
}

}  // namespace
