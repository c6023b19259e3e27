/*
 * Loads country files into tables shared by the whole program and checks what the look-ups make of
 * them: calls resolved to countries, calls split into parts, masks, and the list of selected
 * calls. The fixtures load the files in SetUp and empty the tables in TearDown, while the plain
 * tests load by hand and clear as they go, because a later load adds to what is already there.
 * Expected values depend on the fixture files, so a changed data line can move country indexes,
 * zones and list contents in several tests at once. Most look-ups take a day number, since entries
 * may hold for a span of dates.
 */
#include "Utils/station/FndCall.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/settings/ZrIniFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The macro must expand to a string literal, because the compiler joins it with "/country" inside
// QStringLiteral.
const QString kFixtures = QStringLiteral(KAVRO_TEST_DATA "/country");

// Day numbers count from 30 December 1899 as day 0, so 1 January 1900 is day 2. An impossible date
// gives 0, because daysTo returns 0 for an invalid QDate.
int32_t Day(int y, int m, int d) { return static_cast<int32_t>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// The default day is worked out anew at each call. A new record is filled each time, so fields
// that a failed look-up leaves alone show their initial values and not those of an earlier call.
TCountryData Resolve(const QString& call, int32_t day = TodayDayNumber())
{
    TCountryData data;
    GetCountryDataForCall(call, day, data);
    return data;
}

// The tables outlive a single test, so they are filled before the body and emptied after it.
// TearDown also runs when an assertion in SetUp has failed, so a broken load does not leak into
// the next test.
class CountryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRecordedMessages();
        TCountryLoadMessages messages;
        // A load can succeed and still report bad lines, as the test with broken.dat shows. The
        // return value alone is therefore not enough, and the loop below turns each report into a
        // failure.
        ASSERT_TRUE(LoadCountryFiles(kFixtures, &messages));
        for (const auto& m : messages)
            ADD_FAILURE() << m.Caption.toStdString() << ": " << m.Text.toStdString();
    }
    void TearDown() override { ClearCountryTables(); }
};

}  // namespace

TEST_F(CountryFixture, ResolvesByLongestPrefixExactCallsAndDates)
{
    // An empty mainPref with zones 0 and 0 stands for a call that resolves to no country.
    struct Case {
        const char* call;
        int32_t day;
        const char* mainPref;
        int waz, itu;
    };
    const int32_t today = TodayDayNumber();
    // The rows come in groups that differ in one point. KG4AB has five characters and gives KG4,
    // while KG4ABC with six and KG4A with four fall back to K. KC4AB gives CE9 on 1 June 2015 and
    // K on 1 June 2021, because the dated entry no longer holds.
    const Case cases[] = {
        {"T1AB", today, "T1", 14, 27},
        {"T1YAB", today, "T1", 14, 27},
        {"T1ABC", today, "T1/E", 15, 28},      // exact call beats the prefix T1
        {"T1ABC/P", today, "T1/E", 17, 28},    // exact entry with suffix and zone override
        {"T1ABD", today, "T1", 14, 27},
        {"K0XYZ", today, "K", 4, 7},           // override of the matching entry
        {"W2ABC", today, "K", 5, 8},
        {"KC4AB", Day(2015, 6, 1), "CE9", 13, 74},  // dated entry beats the undated one of equal length
        {"KC4AB", Day(2021, 6, 1), "K", 5, 8},
        {"DL0XX", Day(2020, 6, 1), "T1/E", 15, 28}, // dated exact entry at its date
        {"DL0XX", Day(2021, 6, 1), "DL", 14, 28},   // ...and the undated one outside it
        {"KG4AB", today, "KG4", 8, 11},        // five-character KG4 calls only
        {"KG4ABC", today, "K", 5, 8},
        {"KG4A", today, "K", 5, 8},
        {"UA0AA", today, "UA9", 19, 33},
        {"SI9AB", today, "", 0, 0},            // "*" countries are skipped
        {"Q1ABC", today, "", 0, 0},
    };
    for (const auto& c : cases) {
        const TCountryData d = Resolve(c.call, c.day);
        // The checks do not stop the loop, so one run shows all the rows that fail. The call is
        // added to the message because the line number is the same for each row.
        EXPECT_EQ(d.MainPref, QString::fromLatin1(c.mainPref)) << c.call;
        EXPECT_EQ(d.WAZ, c.waz) << c.call;
        EXPECT_EQ(d.ITU, c.itu) << c.call;
    }
    // P150C is a key of its own and may differ from the main prefix: UA0AA belongs to main prefix
    // UA9 but has P150C UA, whereas for T1AB the two agree.
    EXPECT_EQ(Resolve("UA0AA").P150C, "UA");
    EXPECT_EQ(Resolve("T1AB").P150C, "T1");
}

TEST_F(CountryFixture, DistrictUserAndDeletedFiles)
{
    // A district entry wins over the longer ordinary W1A.
    TCountryData d = Resolve("W1ABC");
    // The district changes the name and adds a state, but the ADIF code 291 and P150C K are those
    // of Unitedland. Look-ups by these keys must therefore cope with two countries that share
    // them.
    EXPECT_EQ(d.Country, "Unitedland Maine");
    EXPECT_TRUE(d.IsDistrictPref);
    EXPECT_EQ(d.State, "ME");
    EXPECT_EQ(d.ADIFCode, 291);
    EXPECT_EQ(d.FlagNumer, 100);
    EXPECT_EQ(d.P150C, "K");

    d = Resolve("JA8XYZ");
    EXPECT_EQ(d.Country, "Hokkaido");
    // Unlike Maine, this district has a P150C of its own and so counts separately in the P150C
    // list.
    EXPECT_EQ(d.P150C, "JA8");
    EXPECT_EQ(d.State, "HK");

    // The user file replaces Franceland and its earlier entries follow.
    d = Resolve("F1ABC");
    EXPECT_EQ(d.Country, "Franceland");
    EXPECT_DOUBLE_EQ(d.Lat, 48.85);
    EXPECT_EQ(d.ADIFCode, 227);
    // A later file's equal entry overwrites the earlier one.
    d = Resolve("T1XAB");
    EXPECT_EQ(d.Country, "Newland");
    EXPECT_EQ(d.WAZ, 20);
    EXPECT_EQ(d.P150C, "T1X");  // trailing fields missing: P150C from the main prefix
    // The index is zero-based, so 11 means twelve countries: nine from cty.dat, the two districts,
    // and Newland. Franceland takes the place of an existing country and adds none, and the
    // deleted Old Land is not counted.
    EXPECT_EQ(GetLastCountryIndex(), 11);

    TCountryData old;
    // A deleted country is reached by its main prefix with a leading "-". The mark is part of the
    // key, which is why "Y2" without it is not a main prefix below.
    GetCountryDataByMainPrefix("-Y2", old);
    EXPECT_EQ(old.Country, "Old Land");
    EXPECT_EQ(old.ADIFCode, 229);
    EXPECT_EQ(old.BeginDate, Day(1973, 9, 18));
    EXPECT_EQ(old.EndDate, Day(1990, 10, 2));
    EXPECT_TRUE(Resolve("Y2AB").MainPref.isEmpty());  // deleted countries are not resolved
    EXPECT_TRUE(IsCountryMainPrefix("-Y2"));
    EXPECT_FALSE(IsCountryMainPrefix("Y2"));
}

TEST_F(CountryFixture, LongitudeSignByFileKind)
{
    // The sign is settled while loading, so users of Lon see east as positive whatever the source
    // file. A cty.dat value of -10.0 becomes 10.0, and 91.87 becomes -91.87 for K1ABC. Loading
    // such a file with the district flag would skip the negation and mirror the country.
    EXPECT_DOUBLE_EQ(Resolve("DL1ABC").Lon, 10.0);    // cty.dat: west positive, negated
    EXPECT_DOUBLE_EQ(Resolve("W1ABC").Lon, -69.0);    // district: east positive as written
    EXPECT_DOUBLE_EQ(Resolve("F1ABC").Lon, 2.35);     // user file: district layout
    TCountryData old;
    GetCountryDataByMainPrefix("-Y2", old);
    EXPECT_DOUBLE_EQ(old.Lon, 13.0);                  // deleted: as written
    EXPECT_DOUBLE_EQ(Resolve("K1ABC").Lon, -91.87);
}

TEST_F(CountryFixture, LookupsByKey)
{
    TCountryData d;
    GetCountryDataByMainPrefix("T1", d);
    EXPECT_EQ(d.Country, "Testonia");
    EXPECT_EQ(d.FlagNumer, 12);
    EXPECT_EQ(d.ADIFCode, 345);
    GetCountryDataByP150C("UA", d);
    EXPECT_EQ(d.MainPref, "UA9");
    GetCountryDataByName("Germanland", d);
    EXPECT_EQ(d.MainPref, "DL");
    // The name must match in case as well. The record still holds Germanland from the look-up
    // before, so an empty MainPref also proves that a miss resets it.
    GetCountryDataByName("germanland", d);
    EXPECT_TRUE(d.MainPref.isEmpty());
    // Code 291 belongs to both Unitedland and its district Maine, and the look-up must return the
    // country itself.
    GetCountryDataByADIFCode(291, d);
    EXPECT_EQ(d.Country, "Unitedland");
    // Code 0 and an unknown code both find nothing but can be told apart: 0 comes back as 0, while
    // 4242 comes back as -1.
    GetCountryDataByADIFCode(0, d);
    EXPECT_EQ(d.ADIFCode, 0);
    EXPECT_TRUE(d.MainPref.isEmpty());
    GetCountryDataByADIFCode(4242, d);
    EXPECT_EQ(d.ADIFCode, -1);

    QStringList list;
    // The second argument lets deleted countries in, and the third limits the list to a continent,
    // whatever its case; an empty text sets no limit. K is listed once although Unitedland and
    // Maine share it.
    FillMainPrefixList(list, false, "na");
    EXPECT_EQ(list, QStringList({"K", "KG4", "KL7"}));
    FillMainPrefixList(list, true, "");
    EXPECT_TRUE(list.contains("-Y2"));
    EXPECT_EQ(list.count("K"), 1);
    // The list still holds the main prefixes of the previous call, so the exact comparison also
    // shows that filling starts from an empty list. UA stands here for the country whose main
    // prefix is UA9.
    FillP150CList(list, "AS");
    EXPECT_EQ(list, QStringList({"UA", "JA8", "T1X"}));

    std::vector<TCountriesTableRow> rows;
    // Rows are handed over one at a time through the callback, and the vector keeps its own copies
    // for counting.
    FillCountriesTable([&](const TCountriesTableRow& r) { rows.push_back(r); });
    // Unitedland Maine has K and K already; Hokkaido and Newland are new.
    EXPECT_EQ(rows.size(), 11u);
}

TEST_F(CountryFixture, ParseCallSign)
{
    // home, flash and digit are the parts that ParseCallSign returns; prefix and mainPref come
    // from the separate country look-up of the same text. A digit of 0 is the null character,
    // meaning that no digit followed the slash, and not the character '0'.
    struct Case {
        const char* call;
        bool valid;
        bool dxcc;
        const char* home;
        const char* flash;
        char digit;
        const char* prefix;   // of GetCountryDataForCall
        const char* mainPref;
    };
    // A prefix without a digit gets a 0, so F becomes F0 and K becomes K0. In W1AW/4 the digit
    // after the slash replaces the one in the call and gives W4. With /MM and /AM the call stays
    // valid and keeps the prefix DL1, but it counts for no country, so mainPref is empty.
    const Case cases[] = {
        {"F/DL1ABC", true, true, "DL1ABC", "F", 0, "F0", "F"},
        {"DL1ABC/F", true, true, "DL1ABC", "F", 0, "F0", "F"},
        {"DL1ABC/P", true, true, "DL1ABC", "", 0, "DL1", "DL"},
        {"DL1ABC/QRP/P", true, true, "DL1ABC", "", 0, "DL1", "DL"},
        {"DL1ABC/MM", true, false, "DL1ABC", "", 0, "DL1", ""},
        {"DL1ABC/AM", true, false, "DL1ABC", "", 0, "DL1", ""},
        {"K", true, true, "K", "", 0, "K0", "K"},
        {"X", false, true, "", "", 0, "", ""},
        {"W1AW/4", true, true, "W1AW", "", '4', "W4", "K"},
        {"KL7/DL7", true, true, "DL7", "KL7", 0, "KL7", "KL7"},  // equal lengths: KL7 is a main prefix
        {"DL7/KL7", true, true, "DL7", "KL7", 0, "KL7", "KL7"},
        {"F/DL1ABC/KL7", false, true, "", "", 0, "", ""},         // both added parts are prefixes
        {"F/DL1ABC/P", true, true, "DL1ABC", "F", 0, "F0", "F"},
        {"DL1ABC/QQ", true, true, "DL1ABC", "", 0, "DL1", "DL"},  // QQ is no prefix: dropped
        {"DL1ABC P", true, true, "DL1ABC", "", 0, "DL1", "DL"},   // a blank separates too
        {"dl1abc", false, true, "", "", 0, "", ""},
        {"DL1ABC//P", false, true, "", "", 0, "", ""},
        {"A/B/C/D", false, true, "", "", 0, "", ""},
        {"", false, true, "", "", 0, "", ""},
        {"DL1ABCDEFGHIJKLM", false, true, "", "", 0, "", ""},  // 16 characters
    };
    for (const auto& c : cases) {
        TCallData cd;
        // With false the shape of the home call is not tested, so "K" passes as a valid call here.
        ParseCallSign(QString::fromLatin1(c.call), TodayDayNumber(), false, cd);
        EXPECT_EQ(cd.Valid, c.valid) << c.call;
        // Malformed calls leave ValidForDXCC true, so the flag says something about a call only
        // once Valid has been checked.
        EXPECT_EQ(cd.ValidForDXCC, c.dxcc) << c.call;
        EXPECT_EQ(cd.HomeCall, QString::fromLatin1(c.home)) << c.call;
        EXPECT_EQ(cd.FlashCall, QString::fromLatin1(c.flash)) << c.call;
        EXPECT_EQ(cd.DigitAfterFlash, QChar(c.digit)) << c.call;
        const TCountryData d = Resolve(QString::fromLatin1(c.call));
        EXPECT_EQ(d.Prefix, QString::fromLatin1(c.prefix)) << c.call;
        EXPECT_EQ(d.MainPref, QString::fromLatin1(c.mainPref)) << c.call;
        // For malformed calls the home call in the country record is left unchecked.
        if (c.valid) {
            EXPECT_EQ(d.HomeCall, QString::fromLatin1(c.home)) << c.call;
        }
    }

    // A call that fails only the shape test keeps its parsed parts.
    TCallData shaped;
    // DL1ABCD has four letters after its digit, one more than the shape allows. Valid turns false,
    // yet both parts stay filled, unlike the malformed rows above, whose parts are empty.
    ParseCallSign("F/DL1ABCD", TodayDayNumber(), true, shaped);
    EXPECT_FALSE(shaped.Valid);
    EXPECT_EQ(shaped.HomeCall, "DL1ABCD");
    EXPECT_EQ(shaped.FlashCall, "F");

    QString prefix, lookup;
    // Both spellings lead to 3DA0: the first holds the 0 already, the second has it supplied. This
    // prefix is a case of its own, since its letters before the digit number more than in ordinary
    // calls.
    BuildCallPrefix("3DA0XY", QChar(0), prefix, lookup);
    EXPECT_EQ(prefix, "3DA0");
    BuildCallPrefix("3DAXY", QChar(0), prefix, lookup);
    EXPECT_EQ(prefix, "3DA0");
    // The digit passed in stands for the one after a slash. DLABC has no digit itself, so 5 is
    // joined to DL.
    BuildCallPrefix("DLABC", QChar('5'), prefix, lookup);
    EXPECT_EQ(prefix, "DL5");
    EXPECT_EQ(lookup, "DL5");
}

TEST_F(CountryFixture, CallShapeAndTextRoutines)
{
    EXPECT_TRUE(IsValidCallSign("DL1ABC"));
    EXPECT_TRUE(IsValidCallSign("K1AB"));
    EXPECT_TRUE(IsValidCallSign("DL1ABC/P"));
    EXPECT_FALSE(IsValidCallSign("1ABCDE"));
    EXPECT_FALSE(IsValidCallSign("DL1ABCD"));
    EXPECT_TRUE(IsValidCallSign(""));  // equals the accepted (empty) text
    // In these patterns "$" stands for a digit and "*" for one character, so the lengths must
    // agree: six signs fit DL1ABC and five do not.
    EXPECT_TRUE(MatchCallPattern("DL1ABC", "**$***"));
    EXPECT_FALSE(MatchCallPattern("DL1ABC", "**$**"));

    EXPECT_TRUE(IsPossibleCallSign("DL1ABC"));
    EXPECT_FALSE(IsPossibleCallSign("AB"));
    EXPECT_FALSE(IsPossibleCallSign("TEST1"));
    EXPECT_FALSE(IsPossibleCallSign("SORRY"));
    EXPECT_FALSE(IsPossibleCallSign("ABCDEFGHIJKLM"));

    // Reading stops at the first character that cannot belong to a call. The "/" is kept and the
    // "-" ends the call, so a text that starts with "-" gives nothing.
    EXPECT_EQ(ExtractLeadingCall("DL1ABC/P-5 de"), "DL1ABC/P");
    EXPECT_EQ(ExtractLeadingCall("-DL1ABC"), "");
    QString call = "DL1ABC/P/QRP/LH";
    // Suffixes are taken off in place until none that may go is left: /LH, /QRP and /P all
    // disappear. /MM must stay, because it decides whether the call counts for a country.
    RemoveCallSuffixes(call);
    EXPECT_EQ(call, "DL1ABC");
    call = "DL1ABC/MM";
    RemoveCallSuffixes(call);
    EXPECT_EQ(call, "DL1ABC/MM");
    EXPECT_TRUE(IsPortableOrMobileCall("DL1ABC/MM"));
    EXPECT_FALSE(IsPortableOrMobileCall("DL1ABC/p"));
    EXPECT_EQ(GetQSLViaCall("qsl via DL1ABC please"), "DL1ABC");
    EXPECT_EQ(GetQSLViaCall("QSL VIA BUREAU"), "");
    EXPECT_EQ(ReplaceLeadingText("UA9ABC", "UA9", "RA9"), "RA9ABC");
    // A text that does not start with the given part, case included, gives an empty result and not
    // the unchanged text. Callers must test for that before using it.
    EXPECT_EQ(ReplaceLeadingText("UA9ABC", "ua9", "RA9"), "");

    QString ref;
    EXPECT_TRUE(FindIOTAInText("QRV FROM EU-005 TODAY", ref));
    EXPECT_EQ(ref, "EU-005");
    // A reference needs exactly three digits that end there; in EU0051 a fourth one follows.
    EXPECT_FALSE(FindIOTAInText("EU0051", ref));
    EXPECT_TRUE(FindIOTAInText("na 123, then as-007", ref));
    EXPECT_EQ(ref, "AS-007");  // EU and AS are tried before NA
    // The EU inside EUROPE is followed by no number, so the search must go on to the next EU. The
    // blank before the number is turned into "-" in the result.
    EXPECT_TRUE(FindIOTAInText("EUROPE EU 123.", ref));
    EXPECT_EQ(ref, "EU-123");
    // An empty reference passes as valid, so a caller that needs one has to check for empty text
    // itself.
    EXPECT_TRUE(IsValidIOTA(""));
    EXPECT_TRUE(IsValidIOTA("OC-001"));
    EXPECT_FALSE(IsValidIOTA("XX-001"));
    EXPECT_FALSE(IsValidIOTA("EU-0A1"));
    EXPECT_TRUE(IsValidRDA("MO-12"));
    EXPECT_FALSE(IsValidRDA("MO12"));
}

TEST(CountryLoad, BadLinesAreReportedAndTheRestStillResolves)
{
    TCountryLoadMessages messages;
    // Bad lines do not make the load fail; the result turns false when the file cannot be read, as
    // with missing.dat below.
    ASSERT_TRUE(LoadCountryFile(kFixtures + "/broken.dat", 0, &messages));
    // Broken number, short line, bad zone and unclosed date: one report each.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].Caption, "Error!");
    EXPECT_TRUE(messages[0].Text.contains("Invalid zone in Z1Q(x)[1]"));
    EXPECT_TRUE(messages[1].Text.startsWith("Error convert data from " + kFixtures + "/broken.dat\r\nBroken Line:"));
    EXPECT_EQ(messages[2].Caption, "Error!");
    EXPECT_EQ(messages[3].Caption, "Error prefix date");
    EXPECT_EQ(messages[3].Text, "Error in QD<2020\r\n");

    EXPECT_EQ(Resolve("A1ABC").Country, "Alphaland");
    EXPECT_EQ(Resolve("B1ABC").Country, "Alphaland");
    EXPECT_EQ(Resolve("Z1RAB").Country, "Zedland");
    EXPECT_EQ(Resolve("Z1QAB").Country, "Zedland");  // by Z1; the bad token is skipped
    EXPECT_TRUE(Resolve("Q9ABC").MainPref.isEmpty());
    EXPECT_TRUE(Resolve("Q8ABC").MainPref.isEmpty());
    // Three countries remain, with indexes 0 to 2, so a bad entry costs the entry and not the
    // country it stands under.
    EXPECT_EQ(GetLastCountryIndex(), 2);

    // Without a list the reports go to MSG without waiting.
    ClearRecordedMessages();
    // Without this the second load would append to the first, and the index would no longer tell
    // what one load does.
    ClearCountryTables();
    ASSERT_TRUE(LoadCountryFile(kFixtures + "/broken.dat", 0));
    EXPECT_EQ(RecordedMessages().size(), 4u);
    ClearCountryTables();
    EXPECT_FALSE(LoadCountryFile(kFixtures + "/missing.dat", 0));
    EXPECT_EQ(GetLastCountryIndex(), -1);
}

// "-" begins the main prefix of a deleted country in every look-up: a
// country file's main prefix that begins with it is a malformed line, else
// the country would be loaded but never found by its main prefix
// (fuzz/corpus/CountryFiles/main-prefix-of-a-deleted-country.txt).
TEST(CountryLoad, MainPrefixWithTheDeletedMarkIsRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("cty.dat");
    // The Y2 line under the refused header must be dropped along with it. If it were read on its
    // own, Y2 could end up under another country.
    ASSERT_TRUE(WriteTestFile(file, "Dashland:   14:  28:  EU:   51.00:   -10.00:    -1.0:  -Y2:\n    Y2;\n"
                                    "Alphaland:  14:  28:  EU:   51.00:   -10.00:    -1.0:  A1:\n    A1;\n"));
    // Flags 0 and cfDistrict select the two file layouts, and the mark must be refused in both.
    // The tables are cleared in each round, so index 0 means that Alphaland alone was loaded.
    for (uint32_t flags : {0u, cfDistrict}) {
        ClearCountryTables();
        TCountryLoadMessages messages;
        ASSERT_TRUE(LoadCountryFile(file, flags, &messages));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Caption, "Error!");
        EXPECT_TRUE(messages[0].Text.endsWith("\r\nDashland:   14:  28:  EU:   51.00:   -10.00:    -1.0:  -Y2:"))
            << messages[0].Text.toStdString();
        EXPECT_TRUE(Resolve("Y2ABC").MainPref.isEmpty());
        EXPECT_EQ(Resolve("A1ABC").Country, "Alphaland");
        EXPECT_EQ(GetLastCountryIndex(), 0);
    }
    ClearCountryTables();
}

TEST(CountryLoad, RepeatedLoadOverwritesEqualEntries)
{
    ASSERT_TRUE(LoadCountryFile(kFixtures + "/cty.dat", 0));
    // One load brings nine countries and the second appends nine more, so the last index is 2 * 9
    // - 1 = 17. The first copies stay in the table, but the entries now lead to the second ones.
    ASSERT_TRUE(LoadCountryFile(kFixtures + "/cty.dat", 0));
    // Countries are appended, equal entries overwritten: the second copy serves.
    EXPECT_EQ(GetLastCountryIndex(), 17);
    EXPECT_EQ(Resolve("T1ABC").MainPref, "T1/E");
    EXPECT_EQ(Resolve("K0AB").WAZ, 4);
    TCountryData d;
    // This look-up takes the prefix text as it is, without splitting a call first.
    FindCountryByPrefix("T1X", TodayDayNumber(), d);
    EXPECT_EQ(d.WAZ, 16);
    // A country of equal name with flag 1 replaces, without it appends.
    ASSERT_TRUE(LoadCountryFile(kFixtures + "/country_user.dat", cfDistrict | cfReplaceEqualName));
    // Of the user file's countries, Franceland replaces its namesake and Newland is appended, so
    // the index moves by one, from 17 to 18.
    EXPECT_EQ(GetLastCountryIndex(), 18);

    // Flag 2 takes "*" countries, without the "*".
    ClearCountryTables();
    ASSERT_TRUE(LoadCountryFile(kFixtures + "/cty.dat", cfAcceptStarPrefix));
    EXPECT_EQ(Resolve("SI9AB").MainPref, "SI9");
    // With the "*" country taken in there are ten countries instead of nine.
    EXPECT_EQ(GetLastCountryIndex(), 9);
    ClearCountryTables();
}

// Enough entries to make the equal-entry index grow several times: an
// equal entry found after the growth still overwrites, and an entry that
// differs only by its dates is kept beside it.
TEST(CountryLoad, EqualEntriesFoundInALargeTable)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("cty.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The range leaves out its end, and numbers are padded to four digits: tokens(4000, 4010, "")
    // gives Q4000 to Q4009. The equal width keeps one token from being a prefix of another.
    auto tokens = [](int from, int to, const QString& tail) {
        QStringList list;
        for (int i = from; i < to; ++i)
            list << QStringLiteral("Q%1").arg(i, 4, 10, QChar('0')) + tail;
        return list.join(',');
    };
    file.write("Aland:  14:  28:  EU:  50.00:  -10.00:  -1.0:  QA:\n");
    file.write(("    " + tokens(0, 5000, "") + ";\n").toLatin1());
    file.write("Bland:  15:  29:  EU:  51.00:  -11.00:  -1.0:  QB:\n");
    // The first ten tokens equal undated ones of Aland and take them over. The two with dates,
    // Q4500 and Q4501, are different entries and must leave Aland's own in place.
    file.write(("    " + tokens(4000, 4010, "") + "," + tokens(4500, 4502, "<20000101-20001231>") + ";\n").toLatin1());
    // Closing writes the buffered text to disk; the load would otherwise read an incomplete file.
    file.close();

    ASSERT_TRUE(LoadCountryFile(file.fileName(), 0));
    TCountryData d;
    const int32_t today = TodayDayNumber();
    for (const auto& [text, mainPref] : std::vector<std::pair<QString, QString>>{
             {"Q0000", "QA"}, {"Q3999", "QA"}, {"Q4000", "QB"}, {"Q4009", "QB"}, {"Q4010", "QA"}, {"Q4999", "QA"},
             {"Q4500", "QA"}, {"Q5000", ""}}) {
        // The same record serves all rows, so the last one, Q5000, also shows that a miss clears
        // what Q4500 left behind.
        FindCountryByPrefix(text, today, d);
        EXPECT_EQ(d.MainPref, mainPref) << text.toStdString();
    }
    // On 1 June 2000 both the undated entry of Aland and the dated one of Bland hold, and the
    // dated one wins at equal length.
    FindCountryByPrefix("Q4501", Day(2000, 6, 1), d);
    EXPECT_EQ(d.MainPref, "QB");
    // Loaded again on top: equal entries of the existing tables are found too.
    ASSERT_TRUE(LoadCountryFile(file.fileName(), 0));
    FindCountryByPrefix("Q4005", today, d);
    EXPECT_EQ(d.MainPref, "QB");
    EXPECT_EQ(d.WAZ, 15);
    FindCountryByPrefix("Q4501", Day(2000, 6, 1), d);
    EXPECT_EQ(d.MainPref, "QB");
    ClearCountryTables();
}

TEST(CountryLoad, ManyTakingPartEntriesStillGiveTheLongestMatch)
{
    // 150 dated entries of one prefix, all holding the date, and one longer
    // undated entry: more candidates than the quick path gathers.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.path() + "/cty.dat");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Many Dates:  14:  28:  EU:  50.0:  -10.0:  -1.0:  Z1:\n    ");
    // The start dates run from 2 January to 30 May 2000 and are all different. Equal dates would
    // make the entries overwrite each other and leave too few candidates.
    for (int i = 1; i <= 150; ++i)
        file.write(QString("Z1<2000%1-20301231>,").arg(QDate(2000, 1, 1).addDays(i).toString("MMdd")).toLatin1());
    file.write("Z1;\nLonger:  15:  29:  EU:  40.0:  -5.0:  -1.0:  Z1A:\n    Z1A;\n");
    file.close();
    ASSERT_TRUE(LoadCountryFiles(dir.path()));
    // Length counts before dates: the undated Z1A beats the dated Z1 entries.
    EXPECT_EQ(Resolve("Z1ABC", Day(2021, 1, 1)).MainPref, "Z1A");
    EXPECT_EQ(Resolve("Z1BC", Day(2021, 1, 1)).MainPref, "Z1");
    EXPECT_EQ(Resolve("Z1BC", Day(2021, 1, 1)).WAZ, 14);
    ClearCountryTables();
}

TEST(CountryLoad, ReplacingTablesWhileAnotherThreadReads)
{
    ASSERT_TRUE(LoadCountryFiles(kFixtures));
    // Both lists saved later contain UA* as well, so UA3ABC is selected at whatever moment the
    // reader asks.
    SaveSelectedCallsList({"UA*"});
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    // The reader must see either the old tables or the new ones. If a reload showed it empty or
    // half-filled tables, DL1ABC would lose its country and the count would rise.
    std::thread reader([&] {
        while (!stop) {
            TCountryData d;
            GetCountryDataForCall("DL1ABC", TodayDayNumber(), d);
            if (d.MainPref != u"DL")
                ++wrong;
            if (!IsSelectedCall("UA3ABC") && !IsSelectedCall("DL1ABC"))
                ++wrong;
        }
    });
    for (int i = 0; i < 30; ++i) {
        LoadCountryFiles(kFixtures);
        SaveSelectedCallsList(i % 2 ? QStringList{"UA*"} : QStringList{"DL1ABC", "UA*"});
    }
    // The flag has to be set before join, or the reader would never end. The tables may be cleared
    // only after join, since the reader would count an empty table as wrong.
    stop = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
    ClearCountryTables();
}

TEST(SelectedCalls, EqualOrWholeMaskMatch)
{
    QString stored;
    int reloaded = 0;
    // The store is a pair of functions, one to read the text and one to write it. Both refer to
    // local variables here, so the store must be taken away before the test ends.
    SetSelectedCallsStore({[&] { return stored; }, [&](const QString& t) { stored = t; }});
    SetOnSelectedCallsReloaded([&] { ++reloaded; });
    SaveSelectedCallsList({"DL1ABC", "UA*", "R?A", "K[1-3]XX", "W{0,9}AA", "$*"});
    EXPECT_EQ(stored, "DL1ABC;UA*;R?A;K[1-3]XX;W{0,9}AA;$*");
    EXPECT_EQ(reloaded, 1);
    EXPECT_TRUE(IsSelectedCall("DL1ABC"));
    EXPECT_FALSE(IsSelectedCall("DL1ABCD"));
    EXPECT_TRUE(IsSelectedCall("UA3ABC"));
    EXPECT_TRUE(IsSelectedCall("R1A"));
    // Without the demand for a whole match, R?A would accept R1AB by its first three characters.
    EXPECT_FALSE(IsSelectedCall("R1AB"));  // the mask must cover the whole call
    EXPECT_TRUE(IsSelectedCall("K2XX"));
    EXPECT_FALSE(IsSelectedCall("K4XX"));
    EXPECT_TRUE(IsSelectedCall("W5AA"));
    // Braces list characters that may not stand in that place, so 5 passes and 9 is refused;
    // square brackets list those that may.
    EXPECT_FALSE(IsSelectedCall("W9AA"));
    EXPECT_TRUE(IsSelectedCall("3DA0XY"));

    // The stored text is changed behind the list's back, so it takes effect only with the reload.
    // The empty pieces after the semicolons are dropped.
    stored = "G4ABC;;";
    LoadSelectedCallsList();
    EXPECT_EQ(SelectedCallsList(), QStringList{"G4ABC"});
    EXPECT_EQ(reloaded, 2);
    EXPECT_FALSE(IsSelectedCall("DL1ABC"));
    // The store and the callback are removed first, so the final save empties the list in memory
    // without touching this test's variables.
    SetSelectedCallsStore({});
    SetOnSelectedCallsReloaded({});
    SaveSelectedCallsList({});
}

TEST(SelectedCalls, KeptInTheMainSettingsOrTheView)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TZrIniFile mainIni(dir.path() + "/kavro.ini");
    TZrIniFile viewIni(dir.path() + "/kavro_view.ini");
    // The files are asked for through functions, so both ini objects must outlive the store.
    SetSelectedCallsStore(SelectedCallsSettingsStore([&] { return &mainIni; }, [&] { return &viewIni; }));
    SaveSelectedCallsList({"DL1ABC", "UA*"});
    EXPECT_EQ(mainIni.ReadString("ColorOfCountryStatus", "SelectedCallsList", ""), "DL1ABC;UA*");
    EXPECT_TRUE(IsSelectedCall("UA9XX"));

    // The switch itself is kept in the main settings and decides which file holds the list. From
    // here on, loads and saves go to the view, and the main file keeps its old list, as the last
    // check shows.
    mainIni.WriteBool("ColorOfCountryStatus", "SaveSelectedCallsInView", true);
    viewIni.WriteString("ColorOfCountryStatus", "SelectedCallsList", "G4ABC");
    LoadSelectedCallsList();
    EXPECT_EQ(SelectedCallsList(), QStringList{"G4ABC"});
    SaveSelectedCallsList({"K1ABC"});
    EXPECT_EQ(viewIni.ReadString("ColorOfCountryStatus", "SelectedCallsList", ""), "K1ABC");
    EXPECT_EQ(mainIni.ReadString("ColorOfCountryStatus", "SelectedCallsList", ""), "DL1ABC;UA*");
    SetSelectedCallsStore({});
    SaveSelectedCallsList({});
}

TEST(CountryMask, LengthCountsFirstBraceGroupAsOne)
{
    // The first brace group counts as one character, so UA9{AB} is 3 + 1 = 4. Further groups count
    // sign by sign: U{A}9{AB} is 1 + 1 + 1 + 4 = 7. Square brackets get no such treatment, and
    // UA9[A-C] is 3 + 5 = 8.
    EXPECT_EQ(GetMaskLength("KG4**"), 5);
    EXPECT_EQ(GetMaskLength("UA9{AB}"), 4);
    EXPECT_EQ(GetMaskLength("U{A}9{AB}"), 7);
    EXPECT_EQ(GetMaskLength("UA9[A-C]"), 8);
}

// The system's cty.dat, installed into a fresh country folder.
class RealCountryFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp and the test body does not run, so a machine without the package
        // reports no failure.
        if (!QFile::exists(SystemCountryFilesFolder() + "/cty.dat"))
            GTEST_SKIP() << "hamradio-files is not installed";
        ASSERT_TRUE(dir.isValid());
        // The folder does not exist yet, so installing has to create it.
        folder = dir.path() + "/CountryData";
        ASSERT_TRUE(InstallDefaultCountryFiles(folder));
        TCountryLoadMessages messages;
        ASSERT_TRUE(LoadCountryFiles(folder, &messages));
        EXPECT_TRUE(messages.empty());
    }
    void TearDown() override { ClearCountryTables(); }
    QTemporaryDir dir;
    QString folder;
};

TEST_F(RealCountryFile, WellKnownCalls)
{
    // Checked by hand against the file's lines.
    struct Case {
        const char* call;
        const char* mainPref;
        const char* country;
        int waz, itu;
        const char* continent;
        int adif;
    };
    const Case cases[] = {
        {"DL1ABC", "DL", "Fed. Rep. of Germany", 14, 28, "EU", 230},
        {"F/DL1ABC", "F", "France", 14, 27, "EU", 227},
        {"W1AW", "K", "United States of America", 5, 8, "NA", 291},
        {"K0ABC", "K", "United States of America", 4, 7, "NA", 291},
        {"KG4AB", "KG4", "Guantanamo Bay", 8, 11, "NA", 105},
        {"KG4ABC", "K", "United States of America", 5, 8, "NA", 291},
        {"W1AW/KG4", "KG4", "Guantanamo Bay", 8, 11, "NA", 105},
        {"JA1ABC", "JA", "Japan", 25, 45, "AS", 339},
        {"UA3ABC", "UA", "European Russia", 16, 29, "EU", 54},
        {"RA9ABC", "UA9", "Asiatic Russia", 17, 30, "AS", 15},
        {"UA0AB", "UA9", "Asiatic Russia", 18, 32, "AS", 15},  // UA0A(18)[32] beats UA0(19)[33]
        {"UA0DAB", "UA9", "Asiatic Russia", 19, 33, "AS", 15},  // no UA0D: UA0(19)[33]
        {"9M4SDX", "1S", "Spratly Islands", 26, 50, "AS", 247},
        {"4U1ITU", "4U1I", "ITU HQ", 14, 28, "EU", 117},
        {"3D2CR", "3D2/C", "Conway Reef", 32, 56, "OC", 489},
        {"NQ4I/AM", "K", "United States of America", 5, 8, "NA", 291},
        {"VE3ABC", "VE", "Canada", 4, 4, "NA", 1},             // VE3(4)[4]
        {"VE2FK", "VE", "Canada", 5, 9, "NA", 1},              // =VE2FK[9] beats VE2[4]
        {"VE1REC/M/LH", "VE", "Canada", 5, 9, "NA", 1},        // exact entry with its suffixes
        {"TA1ABC", "TA", "Asiatic Turkey", 20, 39, "AS", 390},  // *TA1 is skipped
        {"R2FAA", "UA2", "Kaliningrad", 15, 29, "EU", 126},
        {"N1ABC/AM", "", "", 0, 0, "", 0},
        {"Q1ABC", "", "", 0, 0, "", 0},
    };
    for (const auto& c : cases) {
        const TCountryData d = Resolve(QString::fromLatin1(c.call));
        EXPECT_EQ(d.MainPref, QString::fromLatin1(c.mainPref)) << c.call;
        EXPECT_EQ(d.Country, QString::fromLatin1(c.country)) << c.call;
        EXPECT_EQ(d.WAZ, c.waz) << c.call;
        EXPECT_EQ(d.ITU, c.itu) << c.call;
        EXPECT_EQ(d.Continent, QString::fromLatin1(c.continent)) << c.call;
        EXPECT_EQ(d.ADIFCode, c.adif) << c.call;
    }
    const TCountryData de = Resolve("DL1ABC");
    EXPECT_DOUBLE_EQ(de.Lat, 51.0);
    EXPECT_DOUBLE_EQ(de.Lon, 10.0);
    EXPECT_DOUBLE_EQ(de.UTC, -1.0);
    EXPECT_EQ(Resolve("RA9ABC").P150C, "UA");
    // This ties the test to the file's contents: 340 countries are loaded and the last index is
    // 339. A file with another number of countries needs a new number here.
    EXPECT_EQ(GetLastCountryIndex(), 345 - 6);  // 346 countries, 6 of them "*"

    // An installed file is left as it is.
    QFile cty(folder + "/cty.dat");
    ASSERT_TRUE(cty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cty.write("Only Land:  1:  1:  EU:  0.0:  0.0:  0.0:  OL:\n    OL;\n");
    cty.close();
    // The single country written above has to survive the second install, so index 0 after the
    // load proves that the file was not replaced.
    ASSERT_TRUE(InstallDefaultCountryFiles(folder));
    ASSERT_TRUE(LoadCountryFiles(folder));
    EXPECT_EQ(GetLastCountryIndex(), 0);
}
