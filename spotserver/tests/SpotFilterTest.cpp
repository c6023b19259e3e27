/*
 * Loads filter rules from small INI texts and checks which spots they let through. Most tests load
 * one TSpotFilter and run a table of spots through Check, each row with its expected verdict.
 * Others go through TSpotFilters, which picks the filter by source number and reloads the filters
 * from a directory. Check also notes the spotter, so the list of active spotters is tested through
 * the same call. The last test reloads a filter while another thread is checking spots.
 */
#include "SpotTestSupport.h"
#include "spotserver/SpotFilter.h"
#include "Utils/tests/support/TestSupport.h"
#include <atomic>
#include <thread>

namespace {

// The tables are loaded first because the continent rules need to find the country of a spotter's
// call.
struct SpotFilterFixture : ::testing::Test {
    QTemporaryDir Dir;
    void SetUp() override { LoadSpotTestTablesOnce(); }

    // A filter file as the Spot Collector window writes it.
    QString WriteFilter(const QString& name, const QByteArray& text)
    {
        const QString path = Dir.path() + "/" + name;
        WriteSpotTestFile(path, text);
        return path;
    }
    // Each call overwrites the same file, whose name plays no part here: the filter takes its
    // rules from the INI object. The name matters only to ReloadSpotFilters.
    void Load(TSpotFilter& filter, const QByteArray& text)
    {
        TZrIniFile ini(WriteFilter("TelnetSpots.ini", text));
        filter.LoadFromIni(ini);
    }
};

// One row of a table: the arguments of Check and the expected verdict. Country is passed in, not
// worked out from DXCall, so a row may combine DL1ABC with G.
struct Spot {
    const char* DXCall;
    const char* Spotter;
    const char* Band;
    const char* Mode;
    const char* Country;
    bool Accepted;
};

// Uses EXPECT, so a wrong row does not hide the ones after it, and the streamed text names the row
// that failed.
void ExpectChecks(TSpotFilter& filter, std::initializer_list<Spot> spots)
{
    for (const Spot& s : spots)
        EXPECT_EQ(filter.Check(s.DXCall, s.Spotter, s.Band, s.Mode, s.Country), s.Accepted)
            << s.DXCall << " de " << s.Spotter << " " << s.Band << " " << s.Mode << " " << s.Country;
}

}  // namespace

TEST_F(SpotFilterFixture, AnEmptyOrMissingFilterAcceptsAll)
{
    TSpotFilter filter(1);
    ExpectChecks(filter, {{"DL1ABC", "W3LPL-#", "20M", "CW", "DL", true}, {"X", "", "", "", "", true}});
    TSpotFilters filters;
    // The directory does not exist, which counts as having no rules and not as an error.
    filters.ReloadSpotFilters(Dir.path() + "/none");
    EXPECT_TRUE(filters.IsSpotAccepted("DL1ABC", "W3LPL", "20M", "CW", "DL", 1));
    EXPECT_TRUE(filters.IsSpotAccepted("DL1ABC", "W3LPL", "20M", "CW", "DL", 5));  // no filter for local spots
}

TEST_F(SpotFilterFixture, ExceptionsComeFirst)
{
    TSpotFilter filter(1);
    // VP8* stands in both the excepted and the hidden list, and only 40m is ticked. A VP8 spot on
    // 20M would fail both rules, so it passes only if the exceptions are looked at before
    // everything else.
    Load(filter, "[Bands]\r\nBand=1\r\nBand0=40m\r\n"
                                  "[ExceptedCountry]\r\nCountry=1\r\nCountry0=P5\r\n"
                                  "[ExceptedCalls]\r\nCalls=1\r\nCalls0=VP8*\r\n"
                                  "[HideCalls]\r\nCalls=1\r\nCalls0=VP8*\r\n");
    ExpectChecks(filter, {
                             {"P5ABC", "W3LPL", "20M", "CW", "P5", true},    // excepted country, band not ticked
                             {"VP8XYZ", "W3LPL", "20M", "CW", "VP8", true},  // excepted call, even though hidden
                             {"DL1ABC", "W3LPL", "20M", "CW", "DL", false},  // band not ticked
                             {"DL1ABC", "W3LPL", "40m", "CW", "DL", true},   // bands compare without case
                             {"DL1ABC", "W3LPL", "40M", "CW", "DL", true},
                         });
}

TEST_F(SpotFilterFixture, StepsInTheirOrder)
{
    TSpotFilter filter(1);
    // Spotter=1 limits spotters to Europe, while DX=0 sets no limit on the DX side. The allowed
    // list with a count of 0 is no limit either; otherwise it would reject every spotter.
    Load(filter, "[Modes]\r\nMode=2\r\nMode0=CW\r\nMode1=rtty\r\n"
                                  "[Continents]\r\nSpotter=1\r\nDX=0\r\n"
                                  "[AllowedSpotter]\r\nSpotter=0\r\n"
                                  "[HideSpotter]\r\nSpotter=2\r\nSpotter0=DL1XX\r\nSpotter1=OH2*\r\n"
                                  "[HideCountry]\r\nCountry=1\r\nCountry0=UA\r\n");
    ExpectChecks(filter, {
                             {"JA1ABC", "DL2YY", "20M", "SSB", "JA", false},  // mode
                             {"JA1ABC", "DL2YY", "20M", "RTTY", "JA", true},
                             {"JA1ABC", "W3LPL", "20M", "CW", "JA", false},  // spotter not in EU
                             {"JA1ABC", "DL2YY-#", "20M", "CW", "JA", true},  // continent from the leading call
                             {"JA1ABC", "QQ0ZZZ", "20M", "CW", "JA", false},  // spotter's country unknown
                             // A plain mask is the whole call: the cluster's "-#" makes it another text.
                             {"JA1ABC", "DL1XX", "20M", "CW", "JA", false},
                             {"JA1ABC", "DL1XX-#", "20M", "CW", "JA", true},
                             {"JA1ABC", "OH2BH-#", "20M", "CW", "JA", false},  // a mask ending in "*"
                             {"UA1ABC", "DL2YY", "20M", "CW", "UA", false},   // hidden country
                         });
}

TEST_F(SpotFilterFixture, AllowedListsWinOverHideLists)
{
    TSpotFilter filter(1);
    // The first row matches a mask in all three hide lists and is still accepted, because an
    // allowed list with entries replaces its hide list. Each of the other rows fails exactly one
    // allowed list: F5ABC has an allowed country and spotter but not an allowed call.
    Load(filter, "[AllowedCalls]\r\nCalls=1\r\nCalls0=DL*\r\n"
                                  "[HideCalls]\r\nCalls=1\r\nCalls0=DL1ABC\r\n"
                                  "[AllowedSpotter]\r\nSpotter=1\r\nSpotter0=W3LPL*\r\n"
                                  "[HideSpotter]\r\nSpotter=1\r\nSpotter0=W3LPL-#\r\n"
                                  "[AllowedCountry]\r\nCountry=2\r\nCountry0=DL\r\nCountry1=F\r\n"
                                  "[HideCountry]\r\nCountry=1\r\nCountry0=DL\r\n");
    ExpectChecks(filter, {
                             {"DL1ABC", "W3LPL-#", "20M", "CW", "DL", true},  // every hide list is passed over
                             {"F5ABC", "W3LPL", "20M", "CW", "F", false},     // not an allowed call
                             {"DL1ABC", "K1TTT", "20M", "CW", "DL", false},   // not an allowed spotter
                             {"DL1ABC", "W3LPL", "20M", "CW", "G", false},    // not an allowed country
                         });
}

TEST_F(SpotFilterFixture, DXContinentAndUnknownCountries)
{
    TSpotFilter filter(1);
    // The value is a sum of continent bits, here 8 + 16. With a limit set, a spot whose country is
    // empty has no continent to match and is rejected, though a filter without rules would accept
    // it.
    Load(filter, "[Continents]\r\nDX=24\r\n");  // NA and SA
    ExpectChecks(filter, {
                             {"W1AW", "DL2YY", "20M", "CW", "K", true},
                             {"PY1AA", "DL2YY", "20M", "CW", "PY", true},
                             {"DL1ABC", "DL2YY", "20M", "CW", "DL", false},
                             {"QQ0ZZZ", "DL2YY", "20M", "CW", "", false},
                         });
}

TEST_F(SpotFilterFixture, ActiveSpottersKeepTheLastHundred)
{
    TSpotFilter filter(2);
    TActiveSpotters& active = filter.ActiveSpotters();
    // SP0 to SP99 fill the list exactly, so nothing has been pushed out yet.
    for (int i = 0; i < 100; ++i)
        filter.Check("DL1ABC", QString("SP%1").arg(i), "20M", "CW", "DL");
    EXPECT_TRUE(active.Changed());
    // The flag stays set until the reader of the list clears it, so it must be cleared here to
    // show that a known spotter does not set it again.
    active.SetChanged(false);
    filter.Check("DL1ABC", "sp0", "20M", "CW", "DL");  // seen already: letter case ignored
    EXPECT_FALSE(active.Changed());
    EXPECT_EQ(active.Items().size(), 100);
    EXPECT_EQ(active.Items().first(), "SP0");
    // The list keeps the order of first sight. SP0 was heard again just above but did not move to
    // the end, so it is still the one to go.
    filter.Check("DL1ABC", "SP100", "20M", "CW", "DL");  // the 101st pushes the first out
    EXPECT_TRUE(active.Changed());
    // A copy, so that it can be compared with the live list after the reload.
    const QStringList items = active.Items();
    ASSERT_EQ(items.size(), 100);
    EXPECT_EQ(items.first(), "SP1");
    EXPECT_EQ(items.last(), "SP100");
    // A reload keeps them.
    TZrIniFile ini(WriteFilter("Telnet2Spots.ini", "[Bands]\r\nBand=1\r\nBand0=40M\r\n"));
    filter.LoadFromIni(ini);
    EXPECT_EQ(active.Items(), items);
}

TEST_F(SpotFilterFixture, FilesOfTheFourSources)
{
    // The file name decides the source: TelnetSpots.ini is 1, Telnet3Spots.ini is 3 and
    // WWWSpots.ini is 4. Source 2 has no file here. The same 40M spot is then sent to each source,
    // so only the rules can make the verdicts differ.
    WriteFilter("TelnetSpots.ini", "[Bands]\r\nBand=1\r\nBand0=20M\r\n");
    WriteFilter("Telnet3Spots.ini", "[Bands]\r\nBand=1\r\nBand0=40M\r\n");
    WriteFilter("WWWSpots.ini", "[HideCalls]\r\nCalls=1\r\nCalls0=DL*\r\n");
    TSpotFilters filters;
    filters.ReloadSpotFilters(Dir.path());
    EXPECT_TRUE(filters.IsSpotAccepted("DL1ABC", "W3LPL", "20M", "CW", "DL", 1));
    EXPECT_FALSE(filters.IsSpotAccepted("DL1ABC", "W3LPL", "40M", "CW", "DL", 1));
    EXPECT_TRUE(filters.IsSpotAccepted("DL1ABC", "W3LPL", "40M", "CW", "DL", 2));  // no file: all
    EXPECT_TRUE(filters.IsSpotAccepted("DL1ABC", "W3LPL", "40M", "CW", "DL", 3));
    EXPECT_FALSE(filters.IsSpotAccepted("DL1ABC", "W3LPL", "40M", "CW", "DL", 4));
    // A filter file that went away: that source accepts all again.
    QFile::remove(Dir.path() + "/TelnetSpots.ini");
    // The reload must clear the old rules of source 1: the 40M spot it rejected before is now
    // accepted.
    filters.ReloadSpotFilters(Dir.path());
    EXPECT_TRUE(filters.IsSpotAccepted("DL1ABC", "W3LPL", "40M", "CW", "DL", 1));
}

TEST_F(SpotFilterFixture, AReloadSwapsInTheWholeFilter)
{
    // Each rule set accepts the spot: one by its exception, the other by
    // having no rules. A check that saw the bands of the first without its
    // exception (a half-done reload) would reject it.
    const QString a = WriteFilter("a.ini", "[Bands]\r\nBand=1\r\nBand0=40M\r\n"
                                           "[ExceptedCalls]\r\nCalls=1\r\nCalls0=DL1ABC\r\n");
    const QString b = WriteFilter("b.ini", "");
    TZrIniFile iniA(a), iniB(b);
    TSpotFilter filter(1);
    std::atomic<bool> stop{false};
    std::atomic<int> rejected{0}, checks{0};
    // The thread only counts, and the verdict is given after the join. An ASSERT placed before the
    // join would leave the test with the thread still joinable, and its destructor would end the
    // whole program.
    std::thread checker([&] {
        while (!stop) {
            if (!filter.Check("DL1ABC", "W3LPL", "20M", "CW", "DL"))
                ++rejected;
            ++checks;
        }
    });
    // Swaps the two rule sets in turn, b on even and a on odd rounds, until 20000 checks have run
    // alongside. The second bound ends the loop even if the checker makes no progress.
    for (int i = 0; checks < 20000 && i < 10000000; ++i)
        filter.LoadFromIni(i % 2 ? iniA : iniB);
    // Must come before the join, as the checker loops until it sees this flag.
    stop = true;
    checker.join();
    // Guards against an empty success: no rejections would prove little if the loop had ended on
    // its other bound.
    EXPECT_GE(checks, 20000);
    EXPECT_EQ(rejected, 0);
}
