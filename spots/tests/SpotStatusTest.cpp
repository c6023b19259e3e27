// The status word of a spot: statistics or contest through the contest
// hook, the derived tests, the skimmer words and the datagram status lines.
#include "spots/store/SpotStatus.h"
#include "spots/store/SpotSettings.h"
#include "spots/store/SpotStore.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Utils_TimeZone.h"

namespace {

// A contest window that exists, with a contest open or not, answering one
// fixed word.
struct TFakeContest {
    bool Open = true;
    uint32_t Word = 0x10;
    QStringList Asked;
    // The lambdas capture this, so a test can change Open or Word between calls and the next
    // question sees the new value. The object must stay in place while the hooks are set.
    TFakeContest()
    {
        TSpotContestHooks& h = SpotContestHooks();
        h.IsContestOpen = [this] { return Open; };
        // True whatever Open says, so tests can tell code that asks for the window from code that
        // asks for an open contest.
        h.ContestWindowExists = [] { return true; };
        h.GetCountryStatusContest = [this](const QString& c, const QString& b, const QString& m) {
            Asked << c + " " + b + " " + m;
            return Word;
        };
    }
    // Puts back empty hooks, not the previous ones, so two of these must not be nested.
    ~TFakeContest() { SpotContestHooks() = TSpotContestHooks(); }
};

struct SpotStatusFixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        LoadShippedBandModeTables();
        // Kept in a static because the load runs once for the suite, while SetUp checks the result
        // before each test.
        Loaded = LoadSystemCountryFile();
        CreateStatistics(nullptr);
    }
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (!Loaded)
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        // The statistics are shared by the tests of this suite; without clearing, a contact added
        // by one would change the words seen by the next.
        CountryStatistic()->Clear();
        DupeQSOStatistic()->Clear();
    }
    static inline bool Loaded = false;
};

}  // namespace

TEST(SpotStatusWords, SkimmerWordsWithAndWithoutTheContestWindow)
{
    struct TWord { uint32_t Status; const char* Plain; const char* Contest; };
    // The rows fix the order of the tests. 0x4000 wins in both columns. Without the window, 0x2000
    // comes before 0x800, so 0x2800 is NEWCTY. With the window those two bits give NOTCFM, and
    // 0x10 or 0x20 gives NEWCTY.
    const std::vector<TWord> words = {
        {0x4000 | 0x2000, "DUPE", "DUPE"}, {0x2000, "NEWCTY", "NOTCFM"}, {0x2000 | 0x800, "NEWCTY", "NOTCFM"},
        {0x800, "BNDCTY", "NOTCFM"},       {0x10, "NOTCFM", "NEWCTY"},   {0x20, "NOTCFM", "NEWCTY"},
        {0x4, "NOTCFM", "NOTCFM"},         {0x1, "NOTCFM", "NOTCFM"},    {0x4000 | 0x10, "DUPE", "DUPE"},
        {0x20000000, "NOTCFM", "NOTCFM"},
    };
    for (const TWord& w : words)
        EXPECT_EQ(SkimmerStatusWord(w.Status), w.Plain) << std::hex << w.Status;
    {
        TFakeContest contest;
        contest.Open = false;  // the window alone decides
        for (const TWord& w : words)
            EXPECT_EQ(SkimmerStatusWord(w.Status), w.Contest) << std::hex << w.Status;
    }
    // The fake contest has ended with its block, so 0x2000 is NEWCTY again. Hertz become kilohertz
    // with one decimal: 14025349 gives 14025.3, and the halfway 14025350 rounds up to 14025.4.
    EXPECT_EQ(SkimmerStatusCommand("K1ABC", 14025300, 0x2000), "SKIMMER/STATUS K1ABC 14025.3 NEWCTY");
    EXPECT_EQ(SkimmerStatusCommand("K1ABC", 1830000, 0x4000), "SKIMMER/STATUS K1ABC 1830.0 DUPE");
    EXPECT_EQ(SkimmerStatusCommand("K1ABC", 14025349, 0x1), "SKIMMER/STATUS K1ABC 14025.3 NOTCFM");
    EXPECT_EQ(SkimmerStatusCommand("K1ABC", 14025350, 0x1), "SKIMMER/STATUS K1ABC 14025.4 NOTCFM");
}

TEST(SpotStatusWords, StatusBlockInAndOutsideAContest)
{
    struct TBlock { uint32_t Status; const char* Text; };
    // Dupe is tested first, then double (0x2000 or 0x20), then single (0x800 or 0x10), so 0x820 is
    // a double. Other words give an empty block, without even empty tags.
    const std::vector<TBlock> blocks = {
        {0x4000 | 0x2000, "dupe"},  {0x2000, "double mult"}, {0x20, "double mult"}, {0x800 | 0x20, "double mult"},
        {0x800, "single mult"},     {0x10, "single mult"},   {0x1, ""},            {0x4 | 0x100, ""},
        {0x20000000, ""},
    };
    for (int withContest = 0; withContest < 2; ++withContest) {
        // Made in the second pass only and destroyed at its end. Both passes expect the same text,
        // since unlike the skimmer words this block does not depend on the contest window.
        std::unique_ptr<TFakeContest> contest;
        if (withContest)
            contest = std::make_unique<TFakeContest>();
        for (const TBlock& b : blocks) {
            const QString text = QString::fromLatin1(b.Text);
            const QString expect = text.isEmpty() ? QString()
                                                  : "     <status>" + text + "</status>\r\n     <statuslist>" + text +
                                                        "</statuslist>\r\n";
            EXPECT_EQ(SpotStatusXmlBlock(b.Status), expect) << std::hex << b.Status;
        }
    }
    TSpot s;
    s.ClearData();
    s.CountryStatus = 0x2000;
    EXPECT_EQ(SpotStatusXmlBlock(s), "     <status>double mult</status>\r\n     <statuslist>double mult</statuslist>\r\n");
}

TEST(SpotStatusWords, AlarmedAndColoured)
{
    TZrIniFile ini;
    // One alarm key and a different colour key are set, so 0x2000 must alarm without being
    // coloured, and 0x800 the reverse.
    ini.WriteBool("Norwick", "AlarmedSpotNewCountryStatus", true);
    ini.WriteBool("ColorOfCountryStatus", "UseHighlightNewBandStatus", true);
    ReadAlarmStatusSettings(ini);
    EXPECT_TRUE(IsSpotAlarmed(0x2000 | 0x1));
    EXPECT_FALSE(IsSpotAlarmed(0x800 | 0x1));
    EXPECT_TRUE(IsSpotColored(0x800));
    EXPECT_FALSE(IsSpotColored(0x2000));
    EXPECT_TRUE(IsSpotDupe(0x4000 | 0x8000));
    EXPECT_FALSE(IsSpotDupe(0x8000));
    {
        TFakeContest contest;  // a new multiplier alarms, whatever the alarm settings
        EXPECT_TRUE(IsSpotAlarmed(0x10));
        EXPECT_TRUE(IsSpotAlarmed(0x20));
        EXPECT_FALSE(IsSpotAlarmed(0x4));
        EXPECT_FALSE(IsSpotAlarmed(0x2000));
        // With the window still there but no contest open, the alarm settings count again. The
        // skimmer words differ here: for them the window is enough.
        contest.Open = false;
        EXPECT_TRUE(IsSpotAlarmed(0x2000 | 0x1));
    }
    // The settings read above stay in shared state, so reading an empty file clears them for later
    // tests.
    ReadAlarmStatusSettings(TZrIniFile());
}

TEST_F(SpotStatusFixture, WordFromTheStatisticsOrTheContest)
{
    // This contact goes into the dupe statistic only. CountryStatistic stays empty after SetUp, so
    // W1AW below still counts as a new country.
    DupeQSOStatistic()->Add("K1ABC", "20M", "CW", false, 0);
    struct TCase { const char* Call; const char* Band; const char* Mode; uint32_t Mask; uint32_t Expect; };
    // The mask 0x1C00E keeps the bits this contact decides. The same band and mode give 0x1C000;
    // another mode loses 0x4000 and gains 0x2; another call has 0xE and none of the high bits. For
    // 11M the whole word must be exactly 0x20000000.
    const std::vector<TCase> cases = {
        {"K1ABC", "20M", "CW", 0x1C00E, 0x4000 | 0x8000 | 0x10000},
        {"K1ABC", "20M", "SSB", 0x1C00E, 0x8000 | 0x10000 | 0x2},
        {"W1AW", "20M", "CW", 0x1C00E, 0x8 | 0x4 | 0x2},
        {"K1ABC", "11M", "CW", 0xFFFFFFFF, 0x20000000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Call + std::string(" ") + c.Band + " " + c.Mode);
        EXPECT_EQ(GetSpotCountryStatus(c.Call, c.Band, c.Mode) & c.Mask, c.Expect);
    }
    // Outside a contest a new country is NEWCTY and "double mult".
    const uint32_t fresh = GetSpotCountryStatus("W1AW", "20M", "CW");
    EXPECT_EQ(SkimmerStatusWord(fresh), "NEWCTY");
    EXPECT_TRUE(SpotStatusXmlBlock(fresh).contains("double mult"));

    TFakeContest contest;
    contest.Word = 0x20;
    // An open contest answers alone: its word comes back unchanged, with no statistics bits mixed
    // in.
    EXPECT_EQ(GetSpotCountryStatus("K1ABC", "20M", "CW"), 0x20u);
    EXPECT_EQ(contest.Asked, QStringList{"K1ABC 20M CW"});
    SpotContestHooks().GetCountryStatusContest = nullptr;
    // An open contest without this hook gives the same word as the 11M case and does not fall back
    // to the statistics.
    EXPECT_EQ(GetSpotCountryStatus("K1ABC", "20M", "CW"), 0x20000000u);
    contest.Open = false;
    EXPECT_EQ(GetSpotCountryStatus("K1ABC", "20M", "CW") & 0x1C00Eu, 0x1C000u);
}

TEST_F(SpotStatusFixture, RecolourOfAStoreByCountryOrAll)
{
    TZrIniFile ini;
    TGlobalThreadSaveVariable settings([&ini] { return &ini; });
    TSpotsCall store(500, &settings);
    auto add = [&store](const char* call, const char* country, uint64_t freq) {
        TSpot s;
        s.ClearData();
        s.SetDXCall(call);
        s.SetCountry(country);
        s.SetBandADIF("20M");
        s.SetMode("CW");
        s.Freq = freq;
        // Starting from 0 makes any later bit proof of a recalculation.
        s.CountryStatus = 0;
        s.DateTimeOfGet = UTCNow();
        store.Append(s, false);
    };
    add("K1ABC", "K", 14025000);
    add("DL1ABC", "DL", 14026000);
    // Both contacts are added after the spots were stored, so the stored words are out of date
    // until the store recalculates them.
    DupeQSOStatistic()->Add("K1ABC", "20M", "CW", false, 0);
    DupeQSOStatistic()->Add("DL1ABC", "20M", "CW", false, 0);
    store.RecalculateCountryStatus("K");
    EXPECT_EQ(store.SortFreqSpotsList(0).CountryStatus & 0x4000, 0x4000u);
    // DL1ABC has a contact too and would get 0x4000 if touched; a plain 0 shows that the country
    // filter left it out. Index 1 is DL1ABC because its frequency is the higher one.
    EXPECT_EQ(store.SortFreqSpotsList(1).CountryStatus, 0u);
    {
        TFakeContest contest;
        contest.Word = 0x10;
        // Without a country both spots are recalculated, here with the contest's word replacing
        // the old one entirely.
        store.RecalculateCountryStatus("");
        EXPECT_EQ(store.SortFreqSpotsList(0).CountryStatus, 0x10u);
        EXPECT_EQ(store.SortFreqSpotsList(1).CountryStatus, 0x10u);
    }
    // The contest is gone, so the statistics decide again and DL1ABC now gets the dupe bit it was
    // refused above.
    store.RecalculateCountryStatus("");
    EXPECT_EQ(store.SortFreqSpotsList(1).CountryStatus & 0x4000, 0x4000u);
}
