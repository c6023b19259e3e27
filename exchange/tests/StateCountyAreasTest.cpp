/*
 * Checks how a state and county pair is taken apart, corrected and looked up. The first tests pass
 * the separator, and where needed a lookup, by hand, and one runs with no database at all. The
 * last test runs the lookups and the variants that find the separator themselves against a small
 * seeded database. Those go through the global DataBaseModule and a separator cache that outlives
 * a single call, so a test that swaps the database must reset the cache as well and put the
 * pointer back.
 */
#include "exchange/StateCountyAreas.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A reference database of its own, seeded with a few areas.
struct TAreaDataBase {
    // Declared before Module so that it is destroyed after it: the directory is removed only once
    // the database in it is gone.
    QTemporaryDir Dir;
    std::unique_ptr<TDataBaseModule> Module;
    // This initialiser runs before the constructor body, so it catches the pointer that was set
    // before the swap.
    TDataBaseModule* Saved = DataBaseModule;

    TAreaDataBase()
    {
        Module = std::make_unique<TDataBaseModule>(Dir.path());
        DataBaseModule = Module.get();
        // Separators cached from an earlier database would otherwise answer for this one.
        ResetAreaSeparators();
        TZrConnection& c = Module->DataBaseConnection;
        for (const auto& [country, code] : {std::pair{"K", "WA"}, {"K", "NY"}, {"UA", "MO"}})
            c.Execute("INSERT INTO PrimaryArea (Country, Code, Description) VALUES (:c, :k, '')", {{"c", country}, {"k", code}});
        struct TRow {
            const char *Dxcc, *State, *County, *Separator;
        };
        // K has rows with "," and one with an empty separator, yet GetAreaSeparator("K") must give
        // ",". UA has only an empty one.
        for (const TRow& r : {TRow{"K", "WA", "Spokane", ","}, TRow{"K", "WA", "King", ","}, TRow{"K", "NY", "Kings", ""},
                              TRow{"UA", "MO", "MO-01", ""}})
            c.Execute("INSERT INTO SecondaryArea (DXCC, PrimaryAdminCode, SecondaryAdminCode, Separator) "
                      "VALUES (:d, :s, :c, :p)",
                      {{"d", r.Dxcc}, {"s", r.State}, {"c", r.County}, {"p", r.Separator}});
    }
    ~TAreaDataBase()
    {
        // The body runs before the members are destroyed, so the global pointer is back on the old
        // module before Module is deleted.
        ResetAreaSeparators();
        DataBaseModule = Saved;
    }
};

}  // namespace

TEST(StateCountyAreas, SeparateStateFromCounty)
{
    struct TCase {
        const char *Separator, *State, *County, *WantState, *WantCounty;
    };
    // With a separator, the part before it wins over the given state: NV with "CA,Los Angeles"
    // gives CA. Without one, the state is cut off the front of the county only on an exact match,
    // so "wa" leaves "WASpokane" whole, and an empty state cuts nothing.
    const TCase cases[] = {
        {",", "", "CA,Los Angeles", "CA", "Los Angeles"},
        {",", "NV", "CA,Los Angeles", "CA", "Los Angeles"},
        {",", "WA", "Spokane", "WA", "Spokane"},
        {",", "WA", "", "WA", ""},
        {"", "WA", "WASpokane", "WA", "Spokane"},
        {"", "WA", "Spokane", "WA", "Spokane"},
        {"", "wa", "WASpokane", "wa", "WASpokane"},
        {"", "", "WASpokane", "", "WASpokane"},
    };
    for (const TCase& c : cases) {
        const TStateCounty r = SeparateStateFromCounty(c.Separator, c.State, c.County);
        EXPECT_EQ(r.State, c.WantState) << c.County;
        EXPECT_EQ(r.County, c.WantCounty) << c.County;
    }
}

TEST(StateCountyAreas, SplitStateCounty)
{
    // An empty result means there was nothing to split: state and county are already apart. The
    // pair may stand in either argument, but without a separator it is not split.
    EXPECT_EQ(SplitStateCounty(",", "WA", "Spokane", ""), (TStateCounty{}));
    EXPECT_EQ(SplitStateCounty(",", "", "WA,Spokane", ""), (TStateCounty{"WA", "Spokane"}));
    EXPECT_EQ(SplitStateCounty(",", "WA,Spokane", "", ""), (TStateCounty{"WA", "Spokane"}));
    EXPECT_EQ(SplitStateCounty("", "WA,Spokane", "", ""), (TStateCounty{}));
    // The state of the call's country data corrects a state of another length.
    EXPECT_EQ(SplitStateCounty(",", "", "N,Kings", "NY"), (TStateCounty{"NY", "Kings"}));
    // NJ has the same length as NY and is kept although it differs; the one-letter N above gave
    // way.
    EXPECT_EQ(SplitStateCounty(",", "", "NJ,Kings", "NY"), (TStateCounty{"NJ", "Kings"}));
    // Country data without a state is no correction.
    EXPECT_EQ(SplitStateCounty(",", "", "WA,Spokane", ""), (TStateCounty{"WA", "Spokane"}));
}

TEST(StateCountyAreas, NormalizeStateCounty)
{
    // Knows a single pair. "WA,King" below is still split, and its WA replaces the given OR,
    // though this lookup rejects it; without a country the text stays whole.
    auto known = [](const QString& s, const QString& c) { return s == "WA" && c == "Spokane"; };
    EXPECT_EQ(NormalizeStateCounty("K", ",", "", "WA,Spokane", known), (TStateCounty{"WA", "Spokane"}));
    EXPECT_EQ(NormalizeStateCounty("K", ",", "WA", "Spokane", known), (TStateCounty{"WA", "Spokane"}));
    EXPECT_EQ(NormalizeStateCounty("K", ",", "OR", "WA,King", known), (TStateCounty{"WA", "King"}));
    EXPECT_EQ(NormalizeStateCounty("", ",", "", "WA,King", known), (TStateCounty{"", "WA,King"}));
}

TEST(StateCountyAreas, KnownPrimaryAreaWithEmptyStateNeedsNoDatabase)
{
    TDataBaseModule* saved = DataBaseModule;
    // With no module, any query would go through a null pointer. Empty codes must therefore count
    // as known before the database is touched, and the separator falls back to empty.
    DataBaseModule = nullptr;
    EXPECT_TRUE(IsKnownPrimaryArea("K", ""));
    EXPECT_TRUE(IsKnownSecondaryArea("K", "WA", ""));
    EXPECT_EQ(GetAreaSeparator("K"), "");
    DataBaseModule = saved;
}

TEST(StateCountyAreas, ReferenceDatabase)
{
    TAreaDataBase db;
    EXPECT_EQ(GetAreaSeparator("K"), ",");
    EXPECT_EQ(GetAreaSeparator("UA"), "");
    // The country is matched by case here, while the area codes further down are found in either
    // case ("wa", "spokane").
    EXPECT_EQ(GetAreaSeparator("k"), "");
    // Read once: a later row is seen only after a reset.
    db.Module->DataBaseConnection.Execute(
        "INSERT INTO SecondaryArea (DXCC, PrimaryAdminCode, SecondaryAdminCode, Separator) VALUES ('JA', '01', 'x', '-')");
    EXPECT_EQ(GetAreaSeparator("JA"), "");
    ResetAreaSeparators();
    EXPECT_EQ(GetAreaSeparator("JA"), "-");
    InstallAreaSeparatorHook();
    EXPECT_EQ(StationHooks().AreaSeparator("K"), ",");
    // The hook is global, so it is taken out again before other tests run.
    StationHooks().AreaSeparator = nullptr;

    QStringList list;
    FillPrimaryAreaCodes("K", list);
    list.sort();
    EXPECT_EQ(list, QStringList({"NY", "WA"}));
    // list still holds NY and WA at this point; the fill must replace them, not append.
    FillSecondaryAreaCodes("K", "WA", list);
    list.sort();
    EXPECT_EQ(list, QStringList({"King", "Spokane"}));
    EXPECT_TRUE(IsKnownPrimaryArea("K", "wa"));
    EXPECT_FALSE(IsKnownPrimaryArea("K", "OR"));
    EXPECT_TRUE(IsKnownSecondaryArea("K", "WA", "spokane"));
    EXPECT_FALSE(IsKnownSecondaryArea("K", "NY", "Spokane"));
    // Values are bound: a quote is part of the value, never of the query.
    FillPrimaryAreaCodes("K' OR '1'='1", list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(IsKnownPrimaryArea("X' OR Country <> '", "WA"));
    EXPECT_FALSE(IsKnownSecondaryArea("K", "WA' OR '1'='1", "Spokane"));
    FillSecondaryAreaCodes("K", "X' OR PrimaryAdminCode <> '", list);
    EXPECT_TRUE(list.isEmpty());
    {
        // The block ends this query before q is opened on the same connection.
        TZrQuery injected(db.Module->DataBaseConnection);
        OpenPrimaryAreas("K' OR Country <> '", injected);
        EXPECT_FALSE(injected.Next());
        OpenSecondaryAreas("K", "WA' OR '1'='1", injected);
        EXPECT_FALSE(injected.Next());
    }

    TZrQuery q(db.Module->DataBaseConnection);
    OpenSecondaryAreas("K", "WA", q);
    QStringList counties;
    while (q.Next())
        counties << q.Value("SecondaryAdminCode").toString();
    // No sort here, unlike the filled lists: Spokane was inserted before King, so the query itself
    // must order by code.
    EXPECT_EQ(counties, QStringList({"King", "Spokane"}));
    OpenPrimaryAreas("K", q);
    QStringList states;
    while (q.Next())
        states << q.Value("Code").toString();
    EXPECT_EQ(states, QStringList({"NY", "WA"}));

    EXPECT_EQ(NormalizeStateCountyOf("K", "", "WA,King"), (TStateCounty{"WA", "King"}));
    EXPECT_EQ(NormalizeStateCountyOf("K", "WA", "King"), (TStateCounty{"WA", "King"}));
    // UA has no separator, so the state is cut off as a prefix, and only once: "MOMO-01" leaves
    // "MO-01", which itself begins with MO.
    EXPECT_EQ(SeparateStateFromCountyOf("UA", "MO", "MOMO-01"), (TStateCounty{"MO", "MO-01"}));
    EXPECT_EQ(SplitStateCountyOf("K", "", "WA,Spokane", 0, ""), (TStateCounty{"WA", "Spokane"}));
}
