/*
 * Checks the bit value that GetCallCountryStatus returns for a call, band and mode against a real
 * country file with two added test prefixes. The suite loads the tables and creates the statistics
 * once; each test then empties the statistics, switches and selected calls, which are shared, and
 * adds just the entries it needs. Most checks mask the result so that the call's part and the
 * country's part can be compared separately. The last test asks from four threads while the
 * statistics change.
 */
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "WorkedTestSupport.h"
#include <QDate>
#include <atomic>
#include <thread>
#include <vector>

namespace {

struct CallStatusFixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        LoadShippedBandModeTables();
        // The validity dates are built around the day of the run, so one prefix has just expired
        // and the other is still valid whenever the tests run.
        const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyyMMdd");
        const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyyMMdd");
        // Q is no country's prefix: Q9Z is Testland until yesterday, Q8Z until tomorrow.
        const QByteArray extra = "Testland:                 14:  28:  EU:   50.00:   -10.00:    -1.0:  Q9Q:\n    Q9Z<20000101-" +
                                 yesterday.toLatin1() + ">,Q8Z<20000101-" + tomorrow.toLatin1() + ">;\n";
        Loaded = LoadSystemCountryFile(extra);
        CreateStatistics(nullptr);
    }
    void SetUp() override
    {
        if (!Loaded)
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        SetStatisticStatusFlags(false, false);
        CountryStatistic()->Clear();
        DupeQSOStatistic()->Clear();
        SaveSelectedCallsList({});
    }
    static inline bool Loaded = false;
};

}  // namespace

TEST_F(CallStatusFixture, ValuesOnTheRealCountryFile)
{
    // An unknown mode and an unknown band give this one value alone, with no country or call bits
    // beside it.
    EXPECT_EQ(GetCallCountryStatus("DL1ABC", "20M", "NOSUCHMODE"), 0x20000000u);
    EXPECT_EQ(GetCallCountryStatus("DL1ABC", "21M", "CW"), 0x20000000u);
    // A call without a country still gets its call bits: 0x8, 0x4 and 0x2 are set because nothing
    // has been worked yet.
    EXPECT_EQ(GetCallCountryStatus("Q1ABC", "20M", "CW"), 0x10000000u | 0x8 | 0x4 | 0x2);
    EXPECT_EQ(GetCallCountryStatus("DL1ABC", "20M", "CW"), 0x3FFFu);

    DupeQSOStatistic()->Add("DL1ABC", "20M", "CW", false, 0);
    uint32_t s = GetCallCountryStatus("DL1ABC", "20M", "CW");
    // The mask keeps the call's bits only. After one 20M CW entry the same question has 0x1C000
    // and none of the low bits; 40M still has 0x4 and 0x2, and 20M SSB only 0x2.
    EXPECT_EQ(s & 0x1C00Eu, 0x1C000u);
    s = GetCallCountryStatus("DL1ABC", "40M", "CW");
    EXPECT_EQ(s & 0x1C00Eu, 0x10000u | 0x4 | 0x2);
    s = GetCallCountryStatus("DL1ABC", "20M", "SSB");
    EXPECT_EQ(s & 0x1C00Eu, 0x18000u | 0x2);

    // The country part: main prefix "DL" of the real file.
    CountryStatistic()->Add("DL", "20M", "CW", false, 0);
    EXPECT_EQ(GetCallCountryStatus("DL2XYZ", "20M", "CW") & 0x3FF1u, 0x1F1u);
    SaveSelectedCallsList({"DL2XYZ"});
    EXPECT_TRUE(GetCallCountryStatus("DL2XYZ", "20M", "CW") & 0x20000u);
    EXPECT_FALSE(GetCallCountryStatus("DL1ABC", "20M", "CW") & 0x20000u);
}

TEST_F(CallStatusFixture, P150CKeyAndDXCCModeSwitches)
{
    TCountryData d;
    // Dates are passed as days since 30 December 1899, the day count the log uses too.
    GetCountryDataForCall("JA8XYZ", QDate(1899, 12, 30).daysTo(QDate::currentDate()), d);
    ASSERT_FALSE(d.P150C.isEmpty());
    CountryStatistic()->Add(d.P150C, "20M", "CW", true, 0);
    // The entry was added under P150C. If that equals the main prefix it is found and gives 0x1;
    // if not, the country still looks unworked until the second switch is on.
    EXPECT_EQ(GetCallCountryStatus("JA8XYZ", "20M", "CW") & 0x3FF1u, d.P150C == d.MainPref ? 0x1u : 0x3FF1u);
    SetStatisticStatusFlags(false, true);
    EXPECT_EQ(GetCallCountryStatus("JA8XYZ", "20M", "CW") & 0x3FF1u, 0x1u);
    SetStatisticStatusFlags(true, false);
    CountryStatistic()->Add("DL", "20M", "SSB", false, 0);
    // With the first switch on, the SSB entry answers for FM: 0x1F1 is what an exact match gave
    // above.
    EXPECT_EQ(GetCallCountryStatus("DL1ABC", "20M", "FM") & 0x3FF1u, 0x1F1u);
}

TEST_F(CallStatusFixture, PrefixValidUntilYesterdayIsResolvedByToday)
{
    TCountryData d;
    const int32_t today = int32_t(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    // Yesterday's lookup proves that the prefix was loaded, so the missing country below comes
    // from the date and not from a bad file.
    GetCountryDataForCall("Q9ZAB", today - 1, d);
    ASSERT_EQ(d.MainPref, "Q9Q");
    CountryStatistic()->Add("Q9Q", "20M", "CW", false, 0);
    EXPECT_EQ(GetCallCountryStatus("Q9ZAB", "20M", "CW"), 0x10000000u | 0xE);
    EXPECT_EQ(GetCallCountryStatus("Q8ZAB", "20M", "CW"), 0x1F1u | 0xE);
}

// Run under ThreadSanitizer too: Add, a rebuild's swap and Clear on this
// thread while four threads ask for statuses.
TEST_F(CallStatusFixture, WritersAgainstReadersOnFourThreads)
{
    std::atomic<bool> stop{false};
    std::atomic<int64_t> asked{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            const char* calls[] = {"DL1ABC", "F5XYZ", "K1AB", "JA1XX"};
            while (!stop.load()) {
                const uint32_t s = GetCallCountryStatus(calls[t], "20M", "CW");
                // Both bits mean the question could not be resolved. No moment of a swap or clear
                // may produce them for these known calls.
                EXPECT_FALSE(s & 0x30000000u);
                asked.fetch_add(1);
            }
        });
    for (int round = 0; round < 200; ++round) {
        CountryStatistic()->Add("DL", "20M", "CW", round % 2 == 0, 0);
        DupeQSOStatistic()->Add("DL1ABC", round % 3 ? "20M" : "40M", "CW", false, 0);
        auto fresh = CountryStatistic()->NewEmptyLike();
        fresh->Add("F", "20M", "CW", true, 0);
        // A rebuild fills its own object first and then exchanges contents, so the readers meet
        // this swap while they are asking.
        CountryStatistic()->SwapContents(*fresh);
        if (round % 10 == 0) {
            CountryStatistic()->Clear();
            DupeQSOStatistic()->Clear();
        }
    }
    // The writer may finish before the readers have done much; this makes sure that at least 1000
    // questions were asked.
    while (asked.load() < 1000)
        std::this_thread::yield();
    // The readers loop until stop is set, so joining them before this would wait forever.
    stop = true;
    for (std::thread& r : readers)
        r.join();
}
