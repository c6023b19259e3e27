/*
 * Exercises the order, search, filter, range and master-detail behaviour of TVolgaTable, and the
 * field comparison of TVolgaCursor beneath it. Apart from the comparison test, the tests declare
 * FieldDefs, open the table, append records and then read the result back. Column gives the
 * visible records in list order, so one expected list checks both which records show and how they
 * are sorted. Searches are checked through the record they leave current, which makes the position
 * before each call part of the test. ErrorOf turns a thrown error into its message, or "no error"
 * when nothing is thrown.
 */
#include "TablesTestSupport.h"
#include "tables/VolgaDataset.h"
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace Volga;

namespace {

// A spot-list-like table: Call, Freq, Mode, Use, Nr.
void DeclareCalls(TVolgaTable& t)
{
    // Some tests push one more field after these. That has to happen before Open, and Add leaves
    // such a field unset.
    t.FieldDefs = {{"Call", TFieldType::ftString, 12},
                   {"Freq", TFieldType::ftFloat, 0},
                   {"Mode", TFieldType::ftString, 8},
                   {"Use", TFieldType::ftBoolean, 0},
                   {"Nr", TFieldType::ftInteger, 0}};
}

// The posted record stays current, and where it lands in the list depends on the index and sort
// options in force. Tests that sort or search by Nr must pass nr, since the default gives every
// record the same key 0.
void Add(TVolgaTable& t, const QString& call, double freq, const QString& mode, bool use, int nr = 0)
{
    t.Append();
    t.FieldByName("Call")->SetAsString(call);
    t.FieldByName("Freq")->SetAsFloat(freq);
    t.FieldByName("Mode")->SetAsString(mode);
    t.FieldByName("Use")->SetAsBoolean(use);
    t.FieldByName("Nr")->SetAsInteger(nr);
    t.Post();
}


QString Current(TVolgaDataset& t, const QString& field = QStringLiteral("Call")) { return t.FieldByName(field)->AsString(); }

}  // namespace

TEST(TableSort, ComparisonRules)
{
    TVolgaCursor c;
    c.AddField("S", vftSmallInt);
    c.AddField("L", vftLargeInt);
    c.AddField("B", vftBoolean);
    c.AddField("D", vftDouble);
    c.AddField("T", vftSmallStr, 10);
    c.AddField("R", vftSmallStr, 10);
    c.AddField("W", vftString, 100);
    c.AddField("M", vftMemo);
    c.AddField("G", vftBlob);
    // Alignment changes the order of text: "9" comes before "10" in this right-aligned field, but
    // after it in the left-aligned T, where the first character decides.
    c.GetFieldInfo(5)->Align = 1;  // shown right-aligned
    auto buf = [&](int field, const QString& text) {
        TVolgaRecBuf b = c.NewBuf();
        c.SetFieldText(*c.GetFieldInfo(field), b, text);
        return b;
    };
    // expected is the exact result -1, 0 or 1, not just a sign. Rows worth knowing: True sorts
    // before False, an empty text sorts before any other in the rows here, "B" sorts before "a"
    // unless case is ignored, and two different blobs compare as equal, so a blob cannot order
    // records. The -9000000000 row needs more than 32 bits.
    struct Case {
        int field;
        const char *a, *b;
        bool ignoreCase;
        int expected;
    } cases[] = {
        {0, "-5", "3", false, -1},     {0, "7", "7", false, 0},      {1, "-9000000000", "1", false, -1},
        {2, "True", "False", false, -1}, {2, "False", "False", false, 0}, {3, "1.5", "1.25", false, 1},
        {4, "", "A", false, -1},       {4, "AB", "ABC", false, -1},  {4, "B", "a", false, -1},
        {4, "b", "A", true, 1},        {4, "abc", "ABC", true, 0},   {5, "9", "10", false, -1},
        {4, "9", "10", false, 1},      {6, "", "x", false, -1},      {6, "yz", "y", false, 1},
        {7, "memo", "", false, 1},     {8, "x", "y", false, 0},
    };
    for (const Case& k : cases) {
        const TVolgaRecBuf a = buf(k.field, k.a), b = buf(k.field, k.b);
        EXPECT_EQ(c.CompareValues(*c.GetFieldInfo(k.field), a, b, k.ignoreCase), k.expected)
            << c.GetFieldInfo(k.field)->Name.toStdString() << " " << k.a << " vs " << k.b;
    }
}

// The steps build on each other: records, index and options left by one block are the starting
// point of the next.
TEST(TableSort, IndexOrderFlagsAndInsertInOrder)
{
    TVolgaTable t;
    DeclareCalls(t);
    t.Open();
    for (const char* call : {"dl1abc", "DL2XYZ", "ok1aa", "DL2XYZ", "G4ABC"})
        Add(t, call, 14000, "CW", true);
    // Setting the index sorts the records already present. Upper case comes first here, so DL2XYZ
    // precedes dl1abc; the option set next re-sorts at once and lets 1 against 2 decide instead.
    t.SetIndexFieldNames("Call");
    EXPECT_TRUE(t.IsSorted());
    EXPECT_EQ(Column(t, "Call"), QStringList({"DL2XYZ", "DL2XYZ", "G4ABC", "dl1abc", "ok1aa"}));
    t.SetSortOptions(TVolgaSortOption::vsoCaseInsensitive);
    EXPECT_EQ(Column(t, "Call"), QStringList({"dl1abc", "DL2XYZ", "DL2XYZ", "G4ABC", "ok1aa"}));

    // Descending with insert-in-order: a new record lands before its equals.
    t.SetSortOptions(TVolgaSortOption::vsoDescendSort | TVolgaSortOption::vsoInsertInOrder);
    t.SetIndexFieldNames("Nr");
    // Emptying the table keeps the index and the options, so the records added next are placed by
    // Nr in descending order.
    t.EmptyTable();
    for (int nr : {10, 20, 30})
        Add(t, QString("N%1").arg(nr), 0, "CW", true, nr);
    EXPECT_EQ(Column(t, "Nr"), QStringList({"30", "20", "10"}));
    // Nr 20 ties with N20. The new record goes after N30 and directly before its equal, giving
    // N30, NEW, N20, N10.
    Add(t, "NEW", 0, "CW", true, 20);
    EXPECT_EQ(Column(t, "Call"), QStringList({"N30", "NEW", "N20", "N10"}));
    EXPECT_EQ(Current(t), "NEW");
    EXPECT_TRUE(t.IsSorted());

    // A boolean index sorts true values first.
    t.SetSortOptions({});
    t.SetIndexFieldNames("Use;Nr");
    // The first record is N10, as all Use values are true and 10 is the lowest Nr. Setting its Use
    // to false makes its key the last one, while the record itself stays where it is until the
    // explicit sort.
    t.First();
    t.Edit();
    t.FieldByName("Use")->SetAsBoolean(false);
    t.Post();
    EXPECT_FALSE(t.IsSorted());  // an edit moved a key
    t.SortRecords(true);
    EXPECT_EQ(Column(t, "Use"), QStringList({"Yes", "Yes", "Yes", "No"}));

    // Without insert-in-order a new record stays at the end; a search still finds it.
    Add(t, "LAST", 0, "CW", true, 1);
    // The key (true, 1) belongs at the very front, so a record at the end proves that it was not
    // placed by key. A search relying on sorted order alone would miss it.
    EXPECT_EQ(Column(t, "Call").back(), "LAST");
    EXPECT_FALSE(t.IsSorted());
    t.First();
    EXPECT_TRUE(t.Find("Use;Nr", {true, 1}, true));
    EXPECT_EQ(Current(t), "LAST");
    EXPECT_EQ(ErrorOf([&] { t.SetIndexFieldNames("Nope"); }), "Field 'Nope' not found");
}

// Call repeats every ten records, so C5 has Nr 5, 15, 25, 35 and 45. The extra "c5" with Nr 99
// differs only in case and shows which comparison a search uses.
TEST(TableSort, FindBinaryLinearAndRepeated)
{
    TVolgaTable t;
    DeclareCalls(t);
    t.Open();
    for (int i = 0; i < 50; ++i)
        Add(t, QString("C%1").arg(i % 10), 7000 + i, i % 2 ? "CW" : "SSB", i % 3 == 0, i);
    Add(t, "c5", 1, "CW", true, 99);
    t.SetIndexFieldNames("Call;Nr");
    // Binary search: the lowest equal key.
    ASSERT_TRUE(t.Find("Call", {"C5"}, true));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 5);
    // From the record after the current one: walks through all matches.
    QStringList nrs;
    // The last argument selects the start: true searches the whole list, false goes on after the
    // current record. The loop body must not move the table, or matches would be skipped or
    // repeated.
    for (bool found = t.Find("Call", {"C5"}, true); found; found = t.Find("Call", {"C5"}, false))
        nrs << t.FieldByName("Nr")->AsString();
    EXPECT_EQ(nrs, QStringList({"5", "15", "25", "35", "45"}));
    // A key that is not a leading part of the index: linear, in sort-list order.
    ASSERT_TRUE(t.Find("Nr", {25}, true));
    EXPECT_EQ(Current(t), "C5");
    const int pos = t.RecNo();
    EXPECT_FALSE(t.Find("Call", {"ZZ"}, true));
    EXPECT_EQ(t.RecNo(), pos);  // a failed search leaves the position

    // Case-insensitive sort: Find still compares case-sensitively.
    t.SetSortOptions(TVolgaSortOption::vsoCaseInsensitive);
    // Ignoring case, C5 and c5 are equal and Nr orders them 5 to 45, then 99. The search has to
    // pass five records that the sort treats as equal before it reaches the exact match.
    ASSERT_TRUE(t.Find("Call", {"c5"}, true));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 99);
    EXPECT_FALSE(t.Find("Call", {"c7"}, true));

    // FindKey and GotoNearest on the index.
    t.SetSortOptions({});
    t.SetIndexFieldNames("Nr");
    EXPECT_TRUE(t.FindKey({30}));
    EXPECT_EQ(Current(t), "C0");
    // SetKey makes the following assignment fill the search key instead of the record. No Nr
    // equals 60, as they run from 0 to 49 and then 99, so the nearest record at or above it is 99.
    t.SetKey();
    t.FieldByName("Nr")->SetAsInteger(60);
    t.GotoNearest();
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 99);
    // GotoNearest has ended the key state, so a call that needs this state now raises an error.
    EXPECT_EQ(ErrorOf([&] { t.SetKeyExclusive(true); }), "Current state is not TDataSetState::dsSetKey");
    EXPECT_EQ(ErrorOf([&] { t.Find("Call;Notes", {"x"}, true); }), "Field 'Notes' not found");
}

// RecNo counts from 1 in the order of the add calls, as no index is set.
TEST(TableSort, FindTabTakesValuesUpToAnEmptyOne)
{
    TVolgaTable t;
    t.FieldDefs = {{"A", TFieldType::ftString, 5}, {"B", TFieldType::ftString, 5}, {"C", TFieldType::ftString, 5}};
    t.Open();
    auto add = [&](const char* a, const char* b, const char* c) {
        t.Append();
        t.FieldByName("A")->SetAsString(a);
        t.FieldByName("B")->SetAsString(b);
        t.FieldByName("C")->SetAsString(c);
        t.Post();
    };
    add("x", "1", "q");
    add("x", "", "");
    add("y", "2", "r");
    // Two TABs in a row: only the first value, the other fields take part empty.
    ASSERT_TRUE(t.FindTab("A;B;C", "x\t\tq", true));
    EXPECT_EQ(t.RecNo(), 2);
    // The text runs out: only the fields that got values take part.
    ASSERT_TRUE(t.FindTab("A;B;C", "y\t2", true));
    EXPECT_EQ(t.RecNo(), 3);
    // A single trailing TAB adds no empty value: only A is compared, so record 1 matches although
    // its B is "1".
    ASSERT_TRUE(t.FindTab("A;B;C", "x\t", true));
    EXPECT_EQ(t.RecNo(), 1);
    // Here three values take part, and "z" does not equal the "q" in record 1.
    EXPECT_FALSE(t.FindTab("A;B;C", "x\t1\tz\t", true));
}

TEST(TableSort, FiltersLikeLeftEqualAndErrors)
{
    TVolgaTable t;
    DeclareCalls(t);
    t.FieldDefs.push_back({"Band", TFieldType::ftSmallint, 0});
    t.Open();
    Add(t, "DL1ABC", 14025, "CW", true);
    Add(t, "ok1xyz", 7010, "SSB", false);
    Add(t, "G4AAA", 3550, "CW", true);
    Add(t, "W1AW", 14200, "SSB", false);
    // A filter text is only stored until Filtered is on; from then on each new text takes effect
    // at once.
    t.SetFilter("Use = 1");
    EXPECT_EQ(t.RecordCount(), 4);  // not Filtered yet
    t.SetFiltered(true);
    EXPECT_EQ(Column(t, "Call"), QStringList({"DL1ABC", "G4AAA"}));
    // LIKE ignores case: '%a%' matches DL1ABC and W1AW. G4AAA also contains the letter but fails
    // on Freq 3550.
    t.SetFilter("Freq >= 7000 AND Call LIKE '%a%'");
    EXPECT_EQ(Column(t, "Call"), QStringList({"DL1ABC", "W1AW"}));
    t.SetFilter("Call LIKE \"%k%\"");
    EXPECT_EQ(Column(t, "Call"), QStringList({"ok1xyz"}));
    // No Mode contains X, yet all four records remain: this operator does not narrow the list
    // here.
    t.SetFilter("Mode *= 'X'");
    EXPECT_EQ(t.RecordCount(), 4);
    t.SetFilter("Mode <> 'CW' AND Use = FALSE");
    EXPECT_EQ(Column(t, "Call"), QStringList({"ok1xyz", "W1AW"}));
    // Add never fills Band, so it is null in all four records and the comparison with NULL holds
    // for each.
    t.SetFilter("Freq > -1 AND Band = NULL");
    EXPECT_EQ(t.RecordCount(), 4);

    // Field against field: compatible kinds only.
    EXPECT_EQ(ErrorOf([&] { t.SetFilter("Call = Freq"); }), "Types of compared fields are not equal");
    // Both fields are whole numbers, but integer against smallint is still refused: the types must
    // agree, not just be numeric.
    EXPECT_EQ(ErrorOf([&] { t.SetFilter("Nr = Band"); }), "Types of compared fields are not equal");
    EXPECT_EQ(ErrorOf([&] { t.SetFilter("Mode = Call"); }), "no error");
    EXPECT_EQ(ErrorOf([&] { t.SetFilter("Callsign = 'x'"); }), "Field Callsign is not found");
    // A text that fails to parse leaves no filter in force.
    EXPECT_EQ(ErrorOf([&] { t.SetFilter("Use = = 1"); }), "Error in comparison expression");
    EXPECT_EQ(t.Filter(), "");
    t.SortRecords(true);
    EXPECT_EQ(t.RecordCount(), 4);

    // Case of the comparison by the filter options; FindFirst/FindNext while not Filtered.
    t.SetFilter("Call = 'OK1XYZ'");
    EXPECT_EQ(t.RecordCount(), 0);
    t.SetFilterOptions(TFilterOption::foCaseInsensitive);
    EXPECT_EQ(t.RecordCount(), 1);
    t.SetFiltered(false);
    t.SetFilter("Use = 1");
    // These calls apply the filter text as a search while all records stay visible. FindLast
    // therefore steps back over W1AW, which is last in the table but has Use false.
    EXPECT_TRUE(t.FindFirst());
    EXPECT_EQ(Current(t), "DL1ABC");
    EXPECT_TRUE(t.FindNext());
    EXPECT_EQ(Current(t), "G4AAA");
    EXPECT_FALSE(t.FindNext());
    EXPECT_TRUE(t.FindLast());
    EXPECT_EQ(Current(t), "G4AAA");
}

TEST(TableSort, LocateLookupLike)
{
    TVolgaTable t;
    DeclareCalls(t);
    t.Open();
    Add(t, "DL1ABC", 14025, "CW", true, 1);
    Add(t, "dl1abd", 7010, "SSB", false, 2);
    Add(t, "OK1XYZ", 3550, "CW", true, 3);
    EXPECT_TRUE(t.Locate("Call", "dl1abd"));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 2);
    EXPECT_TRUE(t.Locate("Call;Mode", QVariantList{"ok1xyz", "cw"}, TLocateOption::loCaseInsensitive));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 3);
    EXPECT_TRUE(t.Locate("Call", "DL1AB", TLocateOption::loPartialKey));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 1);
    // The text "2" matches the integer field. DL1ABC also begins with DL1AB, so it is Nr that
    // selects the second record.
    EXPECT_TRUE(t.Locate("Call;Nr", QVariantList{"DL1AB", "2"}, TLocateOption::loPartialKey | TLocateOption::loCaseInsensitive));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 2);
    EXPECT_FALSE(t.Locate("Call", QVariant(), TLocateOption::loCaseInsensitive));
    // A value that cannot be read as a number gives no match rather than an error.
    EXPECT_FALSE(t.Locate("Nr", "x", TLocateOption::loCaseInsensitive));
    t.First();
    EXPECT_EQ(t.Lookup("Nr", {3}, "Call"), QVariant("OK1XYZ"));
    EXPECT_EQ(t.Lookup("Nr", {3}, "Call;Mode"), QVariant(QVariantList{"OK1XYZ", "CW"}));
    EXPECT_FALSE(t.Lookup("Nr", {9}, "Call").isValid());
    EXPECT_EQ(t.RecNo(), 1);  // a look-up does not move

    // Values are separated by TAB, one for each field, and case is ignored. The third argument
    // limits matches to the start of the field, and the fourth starts from the first record rather
    // than after the current one. DL1ABC contains "1ab" too, but its Mode has no "s".
    EXPECT_TRUE(t.Like("Call;Mode", "1ab\ts", false, true));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 2);
    EXPECT_FALSE(t.Like("Call;Mode", "1ab", false, true));  // one value for two fields
    EXPECT_TRUE(t.Like("Call", "dl", true, true));
    EXPECT_TRUE(t.Like("Call", "dl", true, false));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 2);
    EXPECT_FALSE(t.Like("Call", "dl", true, false));
    EXPECT_FALSE(t.Like("Call", "1xy", true, true));
}

// RangeFieldNames chooses the key of a range, separately from the sort index, which this test
// leaves unset.
TEST(TableSort, RangesAndKeyState)
{
    TVolgaTable t;
    DeclareCalls(t);
    t.FieldDefs.push_back({"Pic", TFieldType::ftBlob, 0});
    t.RangeFieldNames = "Nr";
    t.Open();
    for (int i = 1; i <= 10; ++i)
        Add(t, QString("N%1").arg(i), 0, "CW", true, i);
    t.SetRange(QVariantList{3}, QVariantList{6});
    EXPECT_TRUE(t.IsRanged());
    EXPECT_EQ(Column(t, "Nr"), QStringList({"3", "4", "5", "6"}));
    // The Edit calls reopen the existing bounds 3 and 6, so only the exclusive flag changes and 4
    // and 5 remain. Nothing shows until ApplyRange.
    t.EditRangeStart();
    t.SetKeyExclusive(true);
    t.EditRangeEnd();
    t.SetKeyExclusive(true);
    t.ApplyRange();
    EXPECT_EQ(Column(t, "Nr"), QStringList({"4", "5"}));
    // The Set calls begin new bounds: 9 is included again, so the earlier exclusive flag is not
    // carried over. An upper bound beyond the last key is allowed.
    t.SetRangeStart();
    t.FieldByName("Nr")->SetAsInteger(9);
    t.SetRangeEnd();
    t.FieldByName("Nr")->SetAsInteger(20);
    t.ApplyRange();
    EXPECT_EQ(Column(t, "Nr"), QStringList({"9", "10"}));
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    t.CancelRange();
    EXPECT_FALSE(t.IsRanged());
    EXPECT_EQ(t.RecordCount(), 10);
    EXPECT_EQ(ErrorOf([&] { t.KeyFieldCount(); }), "Current state is not TDataSetState::dsSetKey");
    EXPECT_EQ(ErrorOf([&] { t.SetRangeFieldNames("Nr;Pic"); }), "There are calc or BLOB fields in list of key fields");
}

TEST(TableSort, RefreshKeepsIndexAndRange)
{
    // Declared before the table, so it is destroyed after it and the directory outlives the table
    // that uses its file.
    QTemporaryDir dir;
    TVolgaTable t;
    DeclareCalls(t);
    t.FieldDefs.push_back({"Pic", TFieldType::ftBlob, 0});
    t.RangeFieldNames = "Nr";
    t.IndexFieldNames = "Call";
    t.SetSortOptions(TVolgaSortOption::vsoDescendSort);
    t.Open();
    for (int i = 1; i <= 6; ++i)
        Add(t, QString("N%1").arg(i), 0, "CW", true, i);
    t.SaveToFile(dir.filePath("N.zr"));
    t.SetTableName(dir.filePath("N.zr"));
    t.Open();
    // The range works on Nr while the order comes from Call, descending. Both must survive the
    // refresh, hence N4, N3, N2.
    t.SetRange(QVariantList{2}, QVariantList{4});
    t.Refresh();  // a new store: the keys are built again on it
    EXPECT_EQ(Column(t, "Call"), QStringList({"N4", "N3", "N2"}));
    EXPECT_TRUE(t.Find("Call", {"N3"}, true));
}

TEST(TableSort, DetailFollowsItsMaster)
{
    TVolgaTable contests, bands;
    contests.FieldDefs = {{"Id", TFieldType::ftInteger, 0}, {"Name", TFieldType::ftString, 20}};
    contests.Open();
    for (int i = 1; i <= 3; ++i) {
        contests.Append();
        contests.FieldByName("Id")->SetAsInteger(i);
        contests.FieldByName("Name")->SetAsString(QString("Contest %1").arg(i));
        contests.Post();
    }
    bands.FieldDefs = {{"ContestId", TFieldType::ftInteger, 0}, {"Band", TFieldType::ftString, 8}};
    bands.RangeFieldNames = "ContestId";
    bands.Open();
    for (auto [id, band] : std::vector<std::pair<int, const char*>>{{1, "20m"}, {2, "40m"}, {1, "80m"}, {3, "10m"}}) {
        bands.Append();
        bands.FieldByName("ContestId")->SetAsInteger(id);
        bands.FieldByName("Band")->SetAsString(band);
        bands.Post();
    }
    // Master fields pair with the detail's RangeFieldNames: Id in contests against ContestId in
    // bands. The link then works as a range that follows the master's current record.
    bands.SetMasterFields("Id");
    // After the appends the master stands on contest 3, so it is moved to contest 1 before the
    // link is made.
    contests.First();
    bands.SetMasterSource(&contests);
    EXPECT_EQ(Column(bands, "Band"), QStringList({"20m", "80m"}));
    contests.Next();
    EXPECT_EQ(Column(bands, "Band"), QStringList({"40m"}));
    contests.Last();
    EXPECT_EQ(Column(bands, "Band"), QStringList({"10m"}));
    // A new detail record takes the master's values.
    bands.Append();
    bands.FieldByName("Band")->SetAsString("15m");
    bands.Post();
    EXPECT_EQ(bands.FieldByName("ContestId")->AsInteger(), 3);
    // Leaving contest 3 and coming back makes the detail build its range again, which must now
    // include the new 15m record.
    contests.First();
    contests.Last();
    EXPECT_EQ(Column(bands, "Band"), QStringList({"10m", "15m"}));
    EXPECT_EQ(ErrorOf([&] { contests.SetMasterSource(&bands); }), "Circular data link");
    // Closing the master disables the link; the detail shows everything.
    contests.Close();
    EXPECT_EQ(bands.RecordCount(), 5);
    contests.Open();  // declared fields only: an empty master leaves no detail record
    EXPECT_EQ(bands.RecordCount(), 0);
    bands.SetMasterSource(nullptr);
    EXPECT_EQ(bands.RecordCount(), 5);
}

TEST(TableSort, SortsOnTwoThreadsAtOnce)
{
    // Each sort carries its own settings: opposite orders on two threads never mix.
    auto fill = [](TVolgaTable& t) {
        DeclareCalls(t);
        t.Open();
        // 7919 shares no factor with 3000, so the products modulo 3000 give each number from 0 to
        // 2999 exactly once, in scattered order: 0, 1919, 838 and so on. Without duplicates, the
        // final check can demand one exact value at each position.
        for (int i = 0; i < 3000; ++i)
            Add(t, QString("C%1").arg((i * 7919) % 3000, 4, 10, QChar('0')), i, "CW", true, (i * 7919) % 3000);
    };
    TVolgaTable up, down;
    fill(up);
    fill(down);
    // Each thread works on its own table, and both tables are filled before the threads start. The
    // options and index are assigned as plain fields, so the sorting is done by the SortRecords
    // calls.
    auto sortMany = [](TVolgaTable* t, TVolgaSortOptions options) {
        t->SortOptions = options;
        t->IndexFieldNames = "Nr";
        for (int k = 0; k < 20; ++k)
            t->SortRecords(true);
    };
    QThread* a = QThread::create(sortMany, &up, TVolgaSortOptions());
    QThread* b = QThread::create(sortMany, &down, TVolgaSortOptions(TVolgaSortOption::vsoDescendSort));
    a->start();
    b->start();
    // Both threads must have finished before they are deleted and before the main thread reads the
    // tables.
    ASSERT_TRUE(a->wait(30000));
    ASSERT_TRUE(b->wait(30000));
    delete a;
    delete b;
    const QStringList ascending = Column(up, "Nr"), descending = Column(down, "Nr");
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(ascending[i].toInt(), i);
        ASSERT_EQ(descending[i].toInt(), 2999 - i);
    }
}

TEST(TableSort, LocateAndLookupByDateValues)
{
    TVolgaTable t;
    t.FieldDefs = {{"Call", TFieldType::ftString, 12},
                   {"When", TFieldType::ftDateTime, 0},
                   {"Day", TFieldType::ftDate, 0},
                   {"At", TFieldType::ftTime, 0}};
    t.Open();
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    // OTHER comes first and keeps its date fields unset, so a match on K1ABC shows that the search
    // really compared values and moved.
    for (const char* call : {"OTHER", "K1ABC"}) {
        t.Append();
        t.FieldByName("Call")->SetAsString(call);
        // Wrapping the pointer compares the characters; comparing two const char pointers would
        // compare addresses.
        if (QByteArray(call) == "K1ABC") {
            t.FieldByName("When")->SetValue(when);
            t.FieldByName("Day")->SetValue(when.date());
            t.FieldByName("At")->SetValue(when.time());
        }
        t.Post();
    }
    for (const auto& [field, value] : std::vector<std::pair<QString, QVariant>>{{"When", when}, {"Day", when.date()}, {"At", when.time()}}) {
        // Going back to OTHER keeps the hit from the previous field from passing as a result for
        // this one.
        t.First();
        EXPECT_TRUE(t.Locate(field, value)) << field.toStdString();
        EXPECT_EQ(Current(t), "K1ABC") << field.toStdString();
        t.First();
        EXPECT_EQ(t.Lookup(field, {value}, "Call"), QVariant("K1ABC")) << field.toStdString();
    }
}
