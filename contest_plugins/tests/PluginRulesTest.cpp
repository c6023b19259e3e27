/*
 * Tests four contest plug-ins through their exported functions, and the loader that finds them.
 * Most tests write a Contest.ini into a temporary folder, have the plug-in read it, and compare
 * points, exchange and multiplier texts with expected rows. One fixture answers country look-ups
 * from a small fixed table, the other from the installed country files. The settings live inside
 * the loaded module, so a second SetContestData on the same harness moves the station without
 * reloading.
 */
#include "PluginHarness.h"
#include "Utils/station/FndCall.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {
// Countries as the real country file gives them for these calls.
THarnessCountry FakeCountry(const QString& call)
{
    static const std::map<QString, THarnessCountry> table = {
        {QStringLiteral("W1AW"), {QStringLiteral("K"), QStringLiteral("NA"), 5}},
        {QStringLiteral("VE3XYZ"), {QStringLiteral("VE"), QStringLiteral("NA"), 4}},
        {QStringLiteral("KL7XX"), {QStringLiteral("KL7"), QStringLiteral("NA"), 1}},
        {QStringLiteral("XE1AB"), {QStringLiteral("XE"), QStringLiteral("NA"), 6}},
        {QStringLiteral("DL1ABC"), {QStringLiteral("DL"), QStringLiteral("EU"), 14}},
        {QStringLiteral("PA3ABC"), {QStringLiteral("PA"), QStringLiteral("EU"), 14}},
        {QStringLiteral("JA1ABC"), {QStringLiteral("JA"), QStringLiteral("AS"), 25}},
    };
    auto it = table.find(call);
    // An unlisted call, such as QQ0QQ or an empty text, gets a record with an empty MainPref,
    // which stands for not found.
    return it == table.end() ? THarnessCountry{} : it->second;
}

// A data folder with Contests/<cfg>/Contest.ini holding `station` lines.
class ContestFolder {
public:
    // The file is closed when f goes out of scope at the end of the constructor, so its bytes are
    // written before a plug-in reads them. The folders are made first because opening a QFile does
    // not create them.
    explicit ContestFolder(const QByteArray& station)
    {
        QDir(FDir.path()).mkpath(QStringLiteral("Contests/Test"));
        QFile f(FDir.path() + QStringLiteral("/Contests/Test/Contest.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(station);
    }
    // The base ends in a slash, matching the way ReadStationSettings describes its path.
    QString Base() const { return FDir.path() + QLatin1Char('/'); }
    // Returns the raw bytes, so a test can tell whether anything at all was rewritten, line ends
    // included.
    QByteArray IniBytes() const
    {
        QFile f(FDir.path() + QStringLiteral("/Contests/Test/Contest.ini"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    // Deletes the folder together with this object, so a ContestFolder has to live until
    // SetContestData has read from it.
    QTemporaryDir FDir;
};

// The look-up function is static, so it is set again before each test instead of relying on what
// an earlier one left.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override { TPluginHarness::LookUp = FakeCountry; }
};

// One expected row: the points returned for a call, then the exchange and multiplier texts filled
// in for it.
struct CallCase {
    const char* call;
    int points;
    const char* nr;
    const char* mults;
};

void CheckCalls(TPluginHarness& h, const std::vector<CallCase>& cases)
{
    // The call is added to each failure message, since the line number alone would not tell which
    // row failed. Rows for calls that are not found expect empty texts as well as their points.
    for (const CallCase& c : cases) {
        QString nr, mults;
        EXPECT_EQ(h.FromCall(QString::fromUtf8(c.call), nr, mults), c.points) << c.call;
        EXPECT_EQ(nr, QString::fromUtf8(c.nr)) << c.call;
        EXPECT_EQ(mults, QString::fromUtf8(c.mults)) << c.call;
    }
}
}

TEST_F(PluginTest, AllFourLoadAndDeclareTheirContest)
{
    struct Decl {
        const char* name;
        const char* contest;
        QStringList modes;
        QStringList bands;
        int mults;
    };
    // Lists are compared in order, so this also fixes the sequence of the bands, from 10M up to
    // 160M.
    const QStringList six = {"10M", "15M", "20M", "40M", "80M", "160M"};
    const Decl decls[] = {
        {"Pelbrook", "CQ WW (SSB)", {"SSB"}, six, 2},
        {"Tamsett", "CQ WW 160m (CW)", {"CW"}, {"160M"}, 2},
        {"Orlwin", "PACC Contest", {"CW", "SSB"}, six, 1},
        {"Greyvane", "General contest", {"CW", "SSB", "RTTY"}, six, 1},
    };
    for (const Decl& d : decls) {
        TPluginHarness h(QString::fromLatin1(d.name));
        // An assertion that ends the test is needed here: the lines below call through the
        // module's function pointers, which a failed load would not provide.
        ASSERT_TRUE(h.Loaded()) << d.name << ": " << h.Lib().ErrorText().toStdString();
        // The exports have different signatures, so they are cast to void pointers to fit into one
        // list for the null check.
        for (auto* p : {(void*)h.Lib().InitKavroFunctions, (void*)h.Lib().SetContestData, (void*)h.Lib().ContestName,
                        (void*)h.Lib().GetSendNr, (void*)h.Lib().GetFrom_Call, (void*)h.Lib().GetFrom_Call_Nr,
                        (void*)h.Lib().GetMultsCount, (void*)h.Lib().GetMultsName, (void*)h.Lib().GetMultsList,
                        (void*)h.Lib().GetBandsName, (void*)h.Lib().GetModesName, (void*)h.Lib().GetLabelsCaption,
                        (void*)h.Lib().CheckNr})
            EXPECT_NE(p, nullptr) << d.name;
        EXPECT_EQ(h.ContestName(), QString::fromUtf8(d.contest));
        EXPECT_EQ(h.Modes(), d.modes) << d.name;
        EXPECT_EQ(h.Bands(), d.bands) << d.name;
        EXPECT_EQ(h.MultsCount(), d.mults) << d.name;
    }
}

TEST_F(PluginTest, MultiplierNamesKindsAndLists)
{
    TPluginHarness pel(QStringLiteral("Pelbrook")), tam(QStringLiteral("Tamsett")), orl(QStringLiteral("Orlwin")),
        grey(QStringLiteral("Greyvane"));
    QString name;
    // The return value is the kind of multiplier, separate from its name: 1 for both of
    // Pelbrook's, 0 for Tamsett's and 3 for Orlwin's.
    EXPECT_EQ(pel.MultsName(0, name), 1);
    EXPECT_EQ(name, QStringLiteral("WAZ"));
    EXPECT_EQ(pel.MultsName(1, name), 1);
    EXPECT_EQ(name, QStringLiteral("Country"));
    const QString zones = pel.MultsListText(0);
    EXPECT_TRUE(zones.startsWith(QStringLiteral("01\n02\n")));
    EXPECT_TRUE(zones.endsWith(QStringLiteral("40\n")));  // each zone followed by a line feed
    EXPECT_EQ(SplitKavroList(zones).size(), 40);
    // Pelbrook gives the zone list for index 1 too, although that multiplier is named Country.
    EXPECT_EQ(pel.MultsListText(1), zones);

    EXPECT_EQ(tam.MultsName(0, name), 0);
    EXPECT_EQ(name, QStringLiteral("DXCC"));
    // Index 5 lies beyond Tamsett's two multipliers and still gets the second name, because
    // MultsName only compares the index with 0.
    EXPECT_EQ(tam.MultsName(5, name), 0);
    EXPECT_EQ(name, QStringLiteral("Area"));
    EXPECT_TRUE(tam.MultsListText(0).isEmpty());

    EXPECT_EQ(orl.MultsName(3, name), 3);
    EXPECT_EQ(name, QStringLiteral("PA"));
    // Twelve provinces with no line feed after the last, unlike Pelbrook's zones; SplitKavroList
    // accepts both forms.
    EXPECT_EQ(orl.MultsListText(0), QStringLiteral("GR\nFR\nDR\nOV\nGD\nUT\nNH\nZH\nNB\nLB\nZL\nFL"));

    EXPECT_EQ(grey.MultsName(0, name), 0);
    EXPECT_EQ(name, QStringLiteral("General"));
    // The expected list is the word General with a line feed between its letters, so it splits
    // into seven items.
    EXPECT_EQ(grey.MultsListText(0), QStringLiteral("G\ne\nn\ne\nr\na\nl"));
}

TEST_F(PluginTest, ListsSplitAlikeWithAndWithoutTrailingLineFeed)
{
    EXPECT_EQ(SplitKavroList(QStringLiteral("a\nb\n")), SplitKavroList(QStringLiteral("a\nb")));
    // A carriage return with a line feed counts as one break and a lone carriage return as
    // another, so no empty item appears between a and b.
    EXPECT_EQ(SplitKavroList(QStringLiteral("a\r\nb\rc")), (QStringList{"a", "b", "c"}));
    // An empty text gives no items at all, not a list with one empty item.
    EXPECT_TRUE(SplitKavroList(QString()).isEmpty());
}

TEST_F(PluginTest, PelbrookPointsByContinentAndCountry)
{
    // The station is K in NA, so the rows below cover the same continent, the own country, another
    // continent and calls that are not found.
    ContestFolder na("[StationSetup]\r\nCountry=K\r\nContinent=NA\r\nWAZ=5\r\n");
    TPluginHarness h(QStringLiteral("Pelbrook"));
    h.SetContestData(na.Base(), QStringLiteral("Test"));
    CheckCalls(h, {
                      {"XE1AB", 2, "<LAST_NR>6", "6\nXE"},    // other North American country
                      {"W1AW", 0, "<LAST_NR>5", "5\nK"},      // own country
                      {"DL1ABC", 3, "<LAST_NR>14", "14\nDL"},  // other continent
                      {"", 0, "", ""},                        // no country
                      {"QQ0QQ", 0, "", ""},
                  });
    QString mults;
    EXPECT_EQ(h.FromCallNr(QStringLiteral("DL1ABC"), QStringLiteral("14"), mults), 3);
    EXPECT_EQ(mults, QStringLiteral("14\nDL"));
    EXPECT_EQ(h.SendNr(), QStringLiteral("5"));
    QString s, r1, r2;
    h.Labels(s, r1, r2);
    EXPECT_EQ(s, QString());
    EXPECT_EQ(r1, QStringLiteral("WAZ"));
    EXPECT_EQ(r2, QString());
    // Pelbrook accepts received texts that are no zone at all, so the result stays 0.
    EXPECT_EQ(h.CheckNr(QStringLiteral("DL1ABC"), QStringLiteral("x"), QStringLiteral("y")), 0);

    // The same module now reads a DL station. A different country on the own continent is worth 1
    // here, while XE1AB was worth 2 to the North American station; another continent still gives
    // 3.
    ContestFolder eu("[StationSetup]\r\nCountry=DL\r\nContinent=EU\r\nWAZ=14\r\n");
    h.SetContestData(eu.Base(), QStringLiteral("Test"));
    CheckCalls(h, {{"PA3ABC", 1, "<LAST_NR>14", "14\nPA"}, {"W1AW", 3, "<LAST_NR>5", "5\nK"}});
}

TEST_F(PluginTest, TamsettAreaCountriesAndPoints)
{
    // W is a deliberate near miss: the station is in North America but counts as no area country,
    // so it sends its zone, 5.
    ContestFolder w("[StationSetup]\r\nCountry=W\r\nContinent=NA\r\nWAZ=5\r\n");
    TPluginHarness h(QStringLiteral("Tamsett"));
    h.SetContestData(w.Base(), QStringLiteral("Test"));
    QString s, r1, r2;
    h.Labels(s, r1, r2);
    EXPECT_EQ(s, QStringLiteral("WAZ"));  // "W" is not one of K, KL7, VE
    EXPECT_EQ(r1, QStringLiteral("Exch"));
    EXPECT_EQ(h.SendNr(), QStringLiteral("5"));
    // KL7XX shares the continent but not the country, hence 5 points, and as an area call it
    // leaves the DXCC line blank. DL1ABC is on another continent, hence 10, with its zone 14 added
    // to the exchange.
    CheckCalls(h, {
                      {"KL7XX", 5, "<LAST_NR>", " \n<LAST_NR>"},
                      {"DL1ABC", 10, "<LAST_NR>14", "DL\n "},
                      {"", 0, "", ""},
                  });
    // Only the country changes from W to K, which is enough to switch both the caption and the
    // sent exchange from zone to area.
    ContestFolder k("[StationSetup]\r\nCountry=K\r\nContinent=NA\r\nWAZ=5\r\n");
    h.SetContestData(k.Base(), QStringLiteral("Test"));
    h.Labels(s, r1, r2);
    EXPECT_EQ(s, QStringLiteral("Area"));
    EXPECT_EQ(h.SendNr(), QStringLiteral("<USER_EXCHANGE>"));
    CheckCalls(h, {{"W1AW", 2, "<LAST_NR>", " \n<LAST_NR>"}, {"VE3XYZ", 5, "<LAST_NR>", " \n<LAST_NR>"}});
    QString mults;
    // The received ON takes the place that the LAST_NR marker has in FromCall, on the second line.
    EXPECT_EQ(h.FromCallNr(QStringLiteral("VE3XYZ"), QStringLiteral("ON"), mults), 5);
    EXPECT_EQ(mults, QStringLiteral(" \nON"));
    // JA is no area country, so the received 25 is not used and the multiplier comes from the
    // looked-up prefix.
    EXPECT_EQ(h.FromCallNr(QStringLiteral("JA1ABC"), QStringLiteral("25"), mults), 10);
    EXPECT_EQ(mults, QStringLiteral("JA\n "));
}

TEST_F(PluginTest, OrlwinProvincesAndCheckNr)
{
    // No WAZ line is written, because Orlwin reads no zone.
    ContestFolder pa("[StationSetup]\r\nCountry=PA\r\nContinent=EU\r\n");
    TPluginHarness h(QStringLiteral("Orlwin"));
    h.SetContestData(pa.Base(), QStringLiteral("Test"));
    QString s, r1, r2;
    h.Labels(s, r1, r2);
    EXPECT_EQ(s, QStringLiteral("Cnty"));
    EXPECT_EQ(h.SendNr(), QStringLiteral("<USER_EXCHANGE>"));
    struct Check {
        const char* call;
        const char* rcv1;
        int mask;
    };
    // A province must match one entry exactly: gr fails on case, G is only part of an entry, and
    // GR and FR joined by a line feed must not pass as a stretch of the list. A valid province
    // from DL1ABC or from an empty call gives 1 too. The second received text, zz, does not change
    // the result, as the first row shows.
    for (const Check& c : {Check{"PA3ABC", "GR", 0}, Check{"PA3ABC", "gr", 1}, Check{"PA3ABC", "G", 1},
                           Check{"PA3ABC", "GR\nFR", 1}, Check{"DL1ABC", "GR", 1}, Check{"", "GR", 1}})
        EXPECT_EQ(h.CheckNr(QString::fromUtf8(c.call), QString::fromUtf8(c.rcv1), QStringLiteral("zz")), c.mask)
            << c.call << " " << c.rcv1;
    // For a Dutch station a German call earns nothing and gets no texts, even though the look-up
    // finds its country.
    CheckCalls(h, {{"PA3ABC", 1, "<LAST_NR>", "<LAST_NR>"}, {"DL1ABC", 0, "", ""}});
    QString mults;
    EXPECT_EQ(h.FromCallNr(QStringLiteral("PA3ABC"), QStringLiteral("GR"), mults), 1);
    EXPECT_EQ(mults, QStringLiteral("GR"));

    // A station outside PA has no province to send, so both the caption and the exchange change to
    // the running number of the contact.
    ContestFolder dl("[StationSetup]\r\nCountry=DL\r\nContinent=EU\r\n");
    h.SetContestData(dl.Base(), QStringLiteral("Test"));
    h.Labels(s, r1, r2);
    // The character is the numero sign, built from its code so that the result does not depend on
    // the encoding of the source.
    EXPECT_EQ(s, QString(QChar(0x2116)) + QStringLiteral(" QSO"));
    EXPECT_EQ(h.SendNr(), QStringLiteral("<NUMBER_QSO>"));
}

TEST_F(PluginTest, GreyvaneAnswersMinusOneWithoutLookUp)
{
    TPluginHarness h(QStringLiteral("Greyvane"));
    // The counter is shared by all tests and must be reset here, or look-ups made by earlier tests
    // would make the check below fail.
    TPluginHarness::LookUpCount = 0;
    // Greyvane returns -1 for a listed and an unlisted call alike, which sets it apart from the 0
    // that other plug-ins give when no country is found.
    CheckCalls(h, {{"W1AW", -1, "", ""}, {"QQ0QQ", -1, "", ""}});
    QString mults;
    EXPECT_EQ(h.FromCallNr(QStringLiteral("W1AW"), QStringLiteral("1"), mults), -1);
    EXPECT_EQ(TPluginHarness::LookUpCount, 0);
    QString s, r1, r2;
    h.Labels(s, r1, r2);
    // The three captions are joined so that one comparison covers them all.
    EXPECT_EQ(s + r1 + r2, QStringLiteral("SntNrRcv1Rcv2"));
    EXPECT_EQ(h.SendNr(), QStringLiteral("<USER_EXCHANGE>"));
}

TEST_F(PluginTest, StationSettingsDefaultsAndNoWrite)
{
    // Before SetContestData the settings are empty: no call is in the station's country or continent.
    TPluginHarness fresh(QStringLiteral("Tamsett"));
    fresh.Lib().Unload();
    TPluginHarness h(QStringLiteral("Pelbrook"));
    // The file exists but has no StationSetup section, so the defaults K, NA and 5 must come from
    // the missing keys and not from a missing file.
    ContestFolder none("[Other]\r\nX=1\r\n");
    const QByteArray before = none.IniBytes();
    h.SetContestData(none.Base(), QStringLiteral("Test"));
    EXPECT_EQ(h.SendNr(), QStringLiteral("5"));  // the default zone
    QString nr, mults;
    EXPECT_EQ(h.FromCall(QStringLiteral("W1AW"), nr, mults), 0);  // default station: K in NA
    EXPECT_EQ(none.IniBytes(), before);                             // the plug-in never writes the file
    // A configuration name that leaves Contests/ is not read.
    ContestFolder eu("[StationSetup]\r\nCountry=DL\r\nContinent=EU\r\nWAZ=14\r\n");
    h.SetContestData(eu.Base(), QStringLiteral("../../etc"));
    // The folder's own file holds zone 14, so the 5 here comes from the defaults.
    EXPECT_EQ(h.SendNr(), QStringLiteral("5"));
}

TEST_F(PluginTest, OutTextHoldingAStringIsReplaced)
{
    TPluginHarness h(QStringLiteral("Pelbrook"));
    // The out pointer already holds a string, as it can when a caller reuses a variable. The
    // export has to replace it, and TakeKavroStr then leaves the pointer null, so the text is not
    // freed twice.
    KavroBStr s = NewKavroStr(QStringLiteral("an earlier answer that must be freed"));
    h.Lib().ContestName(&s);
    EXPECT_EQ(TakeKavroStr(s), QStringLiteral("CQ WW (SSB)"));
    EXPECT_EQ(s, nullptr);
}

TEST(PluginLoader, OnlyBareModuleNamesInContestsFolder)
{
    // Any path separator, a leading dot or a space makes a name invalid, even where the path would
    // lead to a real module.
    for (const char* bad : {"../Pelbrook", "/tmp/x", "Contests/Pelbrook", "..", ".hidden", "a b"})
        EXPECT_FALSE(TContestPluginLibrary::IsValidModuleName(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(TContestPluginLibrary::IsValidModuleName(QStringLiteral("Pelbrook")));
    TContestPluginLibrary lib;
    // Load applies the same rule itself, so a caller that skips IsValidModuleName is still
    // refused.
    EXPECT_FALSE(lib.Load(QStringLiteral(KAVRO_PROGRAM_DIR), QStringLiteral("../bin/Contests/Pelbrook"), nullptr));
    EXPECT_FALSE(lib.IsLoaded());
    // This name is well formed but has no file, so the failure comes from the search and the
    // message gives the full path that was tried.
    EXPECT_FALSE(lib.Load(QStringLiteral(KAVRO_PROGRAM_DIR), QStringLiteral("Nothing"), nullptr));
    EXPECT_EQ(lib.ErrorText(), QStringLiteral("Contest DLL ") + QStringLiteral(KAVRO_PROGRAM_DIR) +
                                   QStringLiteral("/Contests/Nothing.so not found!"));
    // Two failed loads do not keep the same object from loading a module afterwards, and a null
    // host table does not prevent loading either.
    EXPECT_TRUE(lib.Load(QStringLiteral(KAVRO_PROGRAM_DIR), QString(), nullptr));  // empty: Greyvane
    EXPECT_TRUE(lib.FileName().endsWith(QStringLiteral("Contests/Greyvane.so")));
}

// The same rules with the host's look-up answered by the real country file.
class PluginRealCountryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, so the folder with the installed country files outlasts this function and stays
        // until the program ends; the tables are loaded once for the whole suite.
        static QTemporaryDir folder;
        ASSERT_TRUE(InstallDefaultCountryFiles(folder.path()));
        ASSERT_TRUE(LoadCountryFiles(folder.path()));
    }
    void SetUp() override { TPluginHarness::UseCountryTables = true; }
    // The flag is shared with the other fixture, whose tests would otherwise get the real tables
    // in place of FakeCountry.
    void TearDown() override { TPluginHarness::UseCountryTables = false; }
};

TEST_F(PluginRealCountryTest, ContestsScoreRealCalls)
{
    ContestFolder k("[StationSetup]\r\nCountry=K\r\nContinent=NA\r\nWAZ=5\r\n");
    // Each plug-in module keeps its own station, so SetContestData is called for each of the
    // three, even where two use the same folder.
    TPluginHarness pel(QStringLiteral("Pelbrook"));
    pel.SetContestData(k.Base(), QStringLiteral("Test"));
    CheckCalls(pel, {
                        {"W1AW", 0, "<LAST_NR>5", "5\nK"},
                        {"VE3XYZ", 2, "<LAST_NR>4", "4\nVE"},
                        {"DL1ABC", 3, "<LAST_NR>14", "14\nDL"},
                        {"JA1ABC", 3, "<LAST_NR>25", "25\nJA"},
                        {"", 0, "", ""},
                    });
    TPluginHarness tam(QStringLiteral("Tamsett"));
    tam.SetContestData(k.Base(), QStringLiteral("Test"));
    // For the K station in NA, KL7XX and VE3XYZ lie on the same continent and earn 5, while G4ABC
    // in Europe earns 10.
    CheckCalls(tam, {
                        // The real country file names Alaska "KL", not "KL7": no area exchange.
                        {"KL7XX", 5, "<LAST_NR>1", "KL\n "},
                        {"VE3XYZ", 5, "<LAST_NR>", " \n<LAST_NR>"},
                        {"G4ABC", 10, "<LAST_NR>14", "G\n "},
                    });
    ContestFolder pa("[StationSetup]\r\nCountry=PA\r\nContinent=EU\r\n");
    TPluginHarness orl(QStringLiteral("Orlwin"));
    orl.SetContestData(pa.Base(), QStringLiteral("Test"));
    EXPECT_EQ(orl.CheckNr(QStringLiteral("PA3ABC"), QStringLiteral("NH"), QString()), 0);
    // NH is a valid province, so the 1 comes from the call: ON4ABC is not found under PA.
    EXPECT_EQ(orl.CheckNr(QStringLiteral("ON4ABC"), QStringLiteral("NH"), QString()), 1);
    CheckCalls(orl, {{"PA3ABC", 1, "<LAST_NR>", "<LAST_NR>"}, {"ON4ABC", 0, "", ""}});
}
