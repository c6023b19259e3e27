/*
 * Exercises the awards database, the rules for award fields and the award text files. The fixture
 * tests open a TAwardsBase on a path in a new temporary directory, which creates the file with its
 * starter awards, then change it and check the result through its own reads or through SQL on its
 * connection. The AwardRules tests need no awards file: they call free functions and compare the
 * results with tables or literal lists. Country data is loaded once into state the functions
 * share, so tests that depend on it call LoadCountryFiles before asking for country candidates.
 */
#include "AwardsTestSupport.h"
#include "awards/AwardsBase.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/station/FndCall.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Googletest builds a new fixture for each test, so every test starts with its own empty
// directory, and QTemporaryDir removes it afterwards.
struct AwardsBaseFixture : ::testing::Test {
    QTemporaryDir Dir;
    // Nothing here creates the Awards folder, so opening the base has to make the folder as well
    // as the file.
    QString Path() const { return Dir.path() + "/Awards/AwardsBase.mdb"; }

    // The visibility flags keep the defaults of TAwardDef; a test that needs other values sets
    // them on the returned copy.
    static TAwardDef Def(const QString& name, const QString& first, const QString& second = {}, const QString& third = {})
    {
        TAwardDef d;
        d.AwardName = name;
        d.FirstField = first;
        d.SecondField = second;
        d.ThridField = third;
        return d;
    }
};

TEST_F(AwardsBaseFixture, NewFileHoldsTheListAndTheStarterAwards)
{
    // The DXCC rows are compared with the loaded countries below and are written when the file is
    // created, so the load has to precede the constructor.
    ASSERT_TRUE(LoadCountryFiles(QStringLiteral(KAVRO_SOURCE_DIR "/Utils/tests/data/country")));
    TAwardsBase base(Path());
    EXPECT_TRUE(QFile::exists(Path()));
    EXPECT_EQ(base.AwardNames(), (QStringList{"DXCC", "ITU", "WAZ"}));
    TAwardDef dxcc;
    ASSERT_TRUE(base.ReadAward("dxcc", dxcc));  // names compare without case
    EXPECT_EQ(dxcc.FirstField, "Country");
    EXPECT_TRUE(dxcc.SecondField.isEmpty());
    EXPECT_TRUE(dxcc.FirstFieldVisible);
    QStringList prefixes;
    for (const TAwardRow& r : base.ReadAwardRows("DXCC"))
        prefixes << r.FirstCriteria;
    // This compares order as well as content, so the stored rows must come back in the order of
    // the candidate list.
    EXPECT_EQ(prefixes, AwardFirstCandidates("Country", nullptr));
    EXPECT_TRUE(prefixes.contains("-Y2"));  // a deleted country
    EXPECT_EQ(base.AwardRowCount("WAZ"), 40);
    EXPECT_EQ(base.AwardRowCount("ITU"), 80);
    // Zone numbers are text padded to two digits, so WAZ runs from "01" to "40" and ITU ends at
    // "80".
    EXPECT_EQ(base.ReadAwardRows("WAZ").front().FirstCriteria, "01");
    EXPECT_EQ(base.ReadAwardRows("ITU").back().FirstCriteria, "80");
    // A second open keeps what is there.
    base.DeleteAward("ITU");
    // The first base is still open, so the delete must already be in the file for this second
    // connection to see it. ITU staying away also shows that starter awards are not added again to
    // an existing file.
    TAwardsBase again(Path());
    EXPECT_EQ(again.AwardNames(), (QStringList{"DXCC", "WAZ"}));
}

// Names that are no award's table are refused before anything is written;
// quotes and letters beyond ASCII address exactly their own table.
TEST_F(AwardsBaseFixture, AwardNamesThatAreNoAwardTableAreRefused)
{
    TAwardsBase base(Path());
    const QStringList before = base.AwardNames();
    // The list table appears in three spellings because table names ignore case in SQLite, and the
    // sqlite_ prefix is reserved there. "[WAZ]" is the bracketed form of a real award, so the
    // check for 40 rows below would notice if it reached that table. The last entry is a null
    // string.
    for (const QString& name : {QStringLiteral("AwardsList"), QStringLiteral("awardslist"), QStringLiteral("AWARDSLIST"),
                                QStringLiteral("sqlite_master"), QStringLiteral("SQLITE_sequence"), QStringLiteral("[WAZ]"),
                                QStringLiteral("A]B"), QStringLiteral("a.b"), QStringLiteral(" lead"), QString()}) {
        EXPECT_THROW(base.StoreAward(Def(name, "Country"), TestAwardRows({"DL"})), EZrException) << name.toStdString();
        EXPECT_THROW(base.DeleteAward(name), EZrException) << name.toStdString();
    }
    EXPECT_EQ(base.AwardNames(), before);
    EXPECT_EQ(base.AwardRowCount("WAZ"), 40);
    EXPECT_TRUE(TableExistsInConnection(base.Connection(), "AwardsList"));

    // The third name reads like SQL but has to end up as a plain table name, just like the one
    // with both kinds of quote.
    for (const QString& name : {QStringLiteral("O'Brien \"Club\""), QStringLiteral("Диплом Р-150-С"), QStringLiteral("drop table x; --")}) {
        base.StoreAward(Def(name, "Country"), TestAwardRows({"UA", "DL"}));
        std::vector<TAwardRow> rows = base.ReadAwardRows(name);
        // An ASSERT rather than an EXPECT, because rows[1] is read next and a shorter vector must
        // stop the test first.
        ASSERT_EQ(rows.size(), 2u) << name.toStdString();
        EXPECT_EQ(rows[1].FirstCriteria, "DL");
        TAwardDef d;
        ASSERT_TRUE(base.ReadAward(name, d));
        EXPECT_EQ(d.AwardName, name);
    }
    EXPECT_EQ(base.AwardNames().size(), before.size() + 3);
    base.DeleteAward("O'Brien \"Club\"");
    // Looks at the table itself, since a missing list row alone would not prove that the award's
    // rows are gone.
    EXPECT_FALSE(TableExistsInConnection(base.Connection(), "O'Brien \"Club\""));
    EXPECT_EQ(base.AwardRowCount("WAZ"), 40);
}

TEST_F(AwardsBaseFixture, StoringReplacesTheAwardAndEmptyCriteriaAreEmptyText)
{
    TAwardsBase base(Path());
    TAwardDef d = Def("States", "Country", "State");
    d.FirstFieldVisible = false;
    // The third criterion is a null QString on purpose; the count of NULLs below checks what was
    // stored for it.
    base.StoreAward(d, {{"K", "NY", QString()}, {"K", "CA", QString()}});
    // Two rows are followed by one, so a size of 1 means replaced, while 3 would mean the new row
    // was appended.
    base.StoreAward(d, {{"K", "TX", QString()}});
    const std::vector<TAwardRow> rows = base.ReadAwardRows("States");
    ASSERT_EQ(rows.size(), 1u);
    // QString treats null and empty as equal, so this comparison cannot tell them apart and the
    // next query has to.
    EXPECT_EQ(rows[0], (TAwardRow{"K", "TX", ""}));
    // In SQL a NULL never equals '', so a stored NULL would drop out of comparisons with empty
    // text.
    EXPECT_EQ(base.Connection().ExecuteScalar("SELECT COUNT(*) FROM States WHERE ThridCriteria IS NULL").toInt(), 0);
    EXPECT_EQ(base.Connection().ExecuteScalar("SELECT COUNT(*) FROM AwardsList WHERE AwardName = 'States'").toInt(), 1);
    TAwardDef back;
    ASSERT_TRUE(base.ReadAward("States", back));
    EXPECT_FALSE(back.FirstFieldVisible);
    EXPECT_TRUE(back.SecondFieldVisible);
    EXPECT_EQ(back.SecondField, "State");
    EXPECT_TRUE(back.ThridField.isEmpty());
}

// The last step of a store fails (the list row is refused): the old award
// stays whole, rows and list row.
TEST_F(AwardsBaseFixture, AFailingStoreKeepsTheOldAward)
{
    TAwardsBase base(Path());
    // RAISE(ABORT) undoes only the failing statement and leaves an open transaction open, so
    // StoreAward has to roll back by itself. The WHEN clause limits the refusal to WAZ, which lets
    // the later store of ITU succeed.
    base.Connection().Execute("CREATE TRIGGER refuse BEFORE INSERT ON AwardsList WHEN NEW.AwardName = 'WAZ' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(base.StoreAward(Def("WAZ", "WAZ"), TestAwardRows({"01"})), EZrException);
    EXPECT_FALSE(base.Connection().InTransaction());
    // The refused store carried one row, so 40 shows that the old rows were restored and not just
    // the list row.
    EXPECT_EQ(base.AwardRowCount("WAZ"), 40);
    TAwardDef d;
    EXPECT_TRUE(base.ReadAward("WAZ", d));
    EXPECT_EQ(d.FirstField, "WAZ");
    // The connection is usable afterwards.
    base.StoreAward(Def("ITU", "ITU"), TestAwardRows({"01"}));
    EXPECT_EQ(base.AwardRowCount("ITU"), 1);
}

TEST(AwardRules, VisibilityTable)
{
    struct Case {
        int Criteria;
        bool SecondVisible, FirstVisible;
        int Shown;
        bool FirstAfter;
    };
    // With three criteria a hidden second column hides the first too: {3, false, true} shows 1 and
    // switches the first flag off. With two criteria the first flag alone decides, so {2, true,
    // false} still shows 1. With one criterion the column cannot be hidden: {1, false, false}
    // shows 1 and ends with the flag on.
    const Case cases[] = {
        {3, false, true, 1, false}, {3, false, false, 1, false}, {3, true, false, 2, false}, {3, true, true, 3, true},
        {2, false, false, 1, false}, {2, true, false, 1, false}, {2, false, true, 2, true},  {2, true, true, 2, true},
        {1, false, false, 1, true},  {1, true, true, 1, true},
    };
    for (const Case& c : cases) {
        // The function changes this flag through a reference, so it works on a copy and the case
        // keeps its input for the message.
        bool first = c.FirstVisible;
        EXPECT_EQ(AwardVisibleCount(c.Criteria, c.SecondVisible, first), c.Shown) << c.Criteria << c.SecondVisible << c.FirstVisible;
        EXPECT_EQ(first, c.FirstAfter) << c.Criteria << c.SecondVisible << c.FirstVisible;
    }
}

TEST(AwardRules, MatchKindsAndFieldChoices)
{
    // Zone criteria are padded text such as "01", and an integer comparison makes that equal to 1
    // where a text comparison would not.
    EXPECT_EQ(AwardFirstMatch("WAZ"), TAwardMatch::amInteger);
    EXPECT_EQ(AwardFirstMatch("ITU"), TAwardMatch::amInteger);
    EXPECT_EQ(AwardFirstMatch("WWLoc"), TAwardMatch::amLeft4);
    EXPECT_EQ(AwardFirstMatch("BigWWLoc"), TAwardMatch::amLeft2);
    EXPECT_EQ(AwardFirstMatch("Country"), TAwardMatch::amEqual);
    // BigWWLoc has no log column of its own: it reads WWLoc, and the two-character match reduces
    // the locator to its field, such as "JO" from "JO62".
    EXPECT_EQ(AwardLogColumn("BigWWLoc"), "WWLoc");
    EXPECT_EQ(AwardFieldChoices(1).mid(0, 10),
              (QStringList{"Country", "P150C", "Call", "WAZ", "ITU", "IOTA", "WWLoc", "BigWWLoc", "Prefix", "WFF"}));
    EXPECT_EQ(AwardFieldChoices(1).size(), 20);
    EXPECT_EQ(AwardFieldChoices(2).mid(0, 3), (QStringList{"State", "WFF", "User1"}));
    EXPECT_EQ(AwardFieldChoices(3).front(), "County");
    EXPECT_EQ(AwardFieldChoices(3).back(), "User10");
}

TEST(AwardRules, ConfirmationKindsInCellOrder)
{
    const TConfirmationKind* k = ConfirmationKinds();
    QStringList sent, sentLetters, received, receivedLetters, boxes;
    // The table is indexed by received flag, and only its first AwardSentFlagCount entries have a
    // sent side. The index is tested before SentField is used, because it is null in the later
    // entries.
    for (int i = 0; i < AwardReceivedFlagCount; ++i) {
        if (i < AwardSentFlagCount) {
            sent << k[i].SentField;
            sentLetters << k[i].SentLetter;
        } else
            EXPECT_EQ(k[i].SentField, nullptr);
        received << k[i].ReceivedField;
        receivedLetters << k[i].ReceivedLetter;
        boxes << k[i].CheckBox;
    }
    // Position 5 pairs two different fields, QSLRequest as sent with letter R and QSOVerified as
    // received with letter V, which is why its box is called "Verified/Request".
    EXPECT_EQ(sent, (QStringList{"QSLS", "LoTWS", "eQSLS", "ClublogS", "HamlogS", "QSLRequest"}));
    EXPECT_EQ(sentLetters.join(""), "PLECHR");
    EXPECT_EQ(received.mid(0, 7), (QStringList{"QSLR", "LoTWR", "eQSLR", "ClublogR", "HamlogR", "QSOVerified", "User11"}));
    EXPECT_EQ(received.back(), "User20");
    EXPECT_EQ(receivedLetters.mid(0, 7).join(""), "PLECHVU11");
    EXPECT_EQ(receivedLetters.back(), "U20");
    EXPECT_EQ(boxes.mid(0, 6), (QStringList{"Paper", "LoTW", "eQSL", "Clublog", "Hamlog", "Verified/Request"}));
}

TEST(AwardRules, DistrictNumbersArePaddedForDistrictCountriesOnly)
{
    struct Case {
        TAwardRow In;
        QString Third;
    };
    // A single digit gets a leading zero only for the listed country prefixes, so "3" becomes "03"
    // under UA but stays "3" under DL. The prefix is compared with case, so "ua" is left alone.
    // Two digits stay as they are, and an empty number stays empty instead of turning into a zero.
    const Case cases[] = {
        {{"UA", "MA", "3"}, "03"}, {{"UA9", "S", "5"}, "05"}, {{"R1FJ", "x", "1"}, "01"}, {{"UK", "a", "7"}, "07"},
        {{"UA2", "a", "7"}, "07"}, {{"UR", "a", "7"}, "07"}, {{"UN", "a", "7"}, "07"},   {{"DL", "a", "3"}, "3"},
        {{"UA", "MA", "13"}, "13"}, {{"UA", "MA", ""}, ""},   {{"ua", "MA", "3"}, "3"},
    };
    for (const Case& c : cases) {
        TAwardRow r = c.In;
        PadDistrictNumber(r);
        EXPECT_EQ(r.ThridCriteria, c.Third) << c.In.FirstCriteria.toStdString() << '/' << c.In.ThridCriteria.toStdString();
    }
}

TEST(AwardRules, CandidateListsInTheirOrder)
{
    const QStringList squares = AwardFirstCandidates("WWLoc", nullptr);
    // Two letters from A to R and two digits give 18 * 18 * 100 = 32400 squares. The digits run
    // fastest, then the second letter, so the first letter changes after 18 * 100 = 1800 entries.
    ASSERT_EQ(squares.size(), 32400);
    EXPECT_EQ(squares[0], "AA00");
    EXPECT_EQ(squares[1], "AA01");
    EXPECT_EQ(squares[100], "AB00");
    EXPECT_EQ(squares[1800], "BA00");
    EXPECT_EQ(squares.back(), "RR99");
    const QStringList fields = AwardFirstCandidates("BigWWLoc", nullptr);
    // Letters alone give 18 * 18 = 324, and index 18 is the first entry with B in front.
    ASSERT_EQ(fields.size(), 324);
    EXPECT_EQ(fields.mid(0, 3), (QStringList{"AA", "AB", "AC"}));
    EXPECT_EQ(fields[18], "BA");
    EXPECT_EQ(fields.back(), "RR");
    const QStringList waz = AwardFirstCandidates("WAZ", nullptr);
    ASSERT_EQ(waz.size(), 40);
    EXPECT_EQ(waz.front(), "01");
    EXPECT_EQ(waz.back(), "40");
    EXPECT_EQ(AwardFirstCandidates("ITU", nullptr).size(), 80);
    EXPECT_TRUE(AwardFirstCandidates("Call", nullptr).isEmpty());

    ASSERT_TRUE(LoadCountryFiles(QStringLiteral(KAVRO_SOURCE_DIR "/Utils/tests/data/country")));
    const QStringList countries = AwardFirstCandidates("Country", nullptr);
    QStringList sorted = countries;
    sorted.sort();
    EXPECT_EQ(countries, sorted);
    // removeDuplicates returns how many entries it removed and changes its list, hence the
    // temporary copy.
    EXPECT_EQ(QStringList(countries).removeDuplicates(), 0);
    QStringList current;
    FillMainPrefixList(current, false);
    for (const QString& p : current)
        EXPECT_TRUE(countries.contains(p)) << p.toStdString();
    // The set drops repeats from current, so the strict comparison holds only if countries has
    // entries that current lacks.
    EXPECT_GT(countries.size(), QSet<QString>(current.begin(), current.end()).size());  // deleted ones too
    const QStringList p150c = AwardFirstCandidates("P150C", nullptr);
    EXPECT_FALSE(p150c.isEmpty());
    EXPECT_TRUE(std::is_sorted(p150c.begin(), p150c.end()));
    EXPECT_EQ(AwardCandidateTitle("P150C"), "Country");
    EXPECT_EQ(AwardCandidateTitle("WAZ"), "WAZ zone");
    EXPECT_EQ(AwardCandidateTitle("BigWWLoc"), "BigWWLoc");
}

// IOTA, states and counties come from the reference database; the values
// are bound, so a quote in a country is only a value.
TEST(AwardRules, ReferenceCandidatesFromTheReferenceDatabase)
{
    QTemporaryDir dir;
    TDataBaseModule module(dir.path());
    ASSERT_EQ(module.Tag, 0);
    TZrConnection& c = module.DataBaseConnection;
    // The rows go in unsorted, so the order expected below can come only from the candidate
    // function.
    c.Execute("INSERT INTO IOTA (IOTA, Description) VALUES ('EU-005', 'Great Britain'), ('AF-001', 'x'), ('EU-001', 'y')");
    c.Execute("INSERT INTO PrimaryArea (Country, Code) VALUES ('K', 'NY'), ('K', 'CA'), ('UA', 'MA'), ('O''K', 'Q')");
    c.Execute("INSERT INTO SecondaryArea (DXCC, PrimaryAdminCode, SecondaryAdminCode) VALUES ('K', 'NY', 'Kings'), "
              "('K', 'NY', 'Albany'), ('K', 'CA', 'Marin'), ('UA', 'MA', '5')");
    RefreshJetCache(c);
    EXPECT_EQ(AwardFirstCandidates("IOTA", &module), (QStringList{"AF-001", "EU-001", "EU-005"}));
    // Countries keep the order of the argument, UA before K, while codes are sorted within each
    // country: CA precedes NY although NY was inserted first.
    const std::vector<TAwardRow> states = AwardStateCandidates(module, {"UA", "K", "O'K"});
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[0], (TAwardRow{"UA", "MA", ""}));
    EXPECT_EQ(states[1], (TAwardRow{"K", "CA", ""}));
    EXPECT_EQ(states[2], (TAwardRow{"K", "NY", ""}));
    EXPECT_EQ(states[3], (TAwardRow{"O'K", "Q", ""}));
    // Each input row selects by country and state together, so Marin, which belongs to K and CA,
    // is left out. The result follows the order of the input rows, and the UA county stays "5"
    // because padding is not part of this step.
    const std::vector<TAwardRow> counties = AwardCountyCandidates(module, {states[2], states[0]});
    ASSERT_EQ(counties.size(), 3u);
    EXPECT_EQ(counties[0], (TAwardRow{"K", "NY", "Albany"}));
    EXPECT_EQ(counties[1], (TAwardRow{"K", "NY", "Kings"}));
    EXPECT_EQ(counties[2], (TAwardRow{"UA", "MA", "5"}));
}

TEST_F(AwardsBaseFixture, AwardTextFileReadingRules)
{
    const QString file = Dir.path() + "/RDA Award.txt";
    {
        // Opened without text mode so that the bytes, including \r\n, are written unchanged. The
        // inner block closes the file, which flushes it before it is read.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // windows-1251: "Москва" in the second line's county.
        f.write("  Country;State;County  \r\n\r\nUA;MA;3\r\n   \r\nUA;MA;\xcc\xee\xf1\xea\xe2\xe0;extra;more\r\nUA9\nK;NY;Kings \r\n");
    }
    TAwardDef def;
    std::vector<TAwardRow> rows;
    // The award name comes from the file name without its extension, and the first line that is
    // not blank gives the fields. Outer blanks are trimmed, blank lines skipped, values after the
    // third dropped, and missing ones left empty, as for "UA9".
    ReadAwardTextFile(file, def, rows);
    EXPECT_EQ(def.AwardName, "RDA Award");
    EXPECT_EQ(def.FirstField, "Country");
    EXPECT_EQ(def.SecondField, "State");
    EXPECT_EQ(def.ThridField, "County");
    EXPECT_FALSE(def.FirstFieldVisible);  // a third field
    EXPECT_TRUE(def.SecondFieldVisible);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (TAwardRow{"UA", "MA", "3"}));
    EXPECT_EQ(rows[1], (TAwardRow{"UA", "MA", QString::fromUtf8("Москва")}));
    EXPECT_EQ(rows[2], (TAwardRow{"UA9", "", ""}));
    EXPECT_EQ(rows[3], (TAwardRow{"K", "NY", "Kings"}));

    // Written back and read again, byte for byte the file's form.
    const QString copy = Dir.path() + "/Copy.txt";
    WriteAwardTextFile(copy, def, rows);
    QFile c(copy);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    // UA9 is written with both empty values as "UA9;;", and the Cyrillic county returns to its
    // windows-1251 bytes.
    EXPECT_EQ(c.readAll(), QByteArray("Country;State;County\r\nUA;MA;3\r\nUA;MA;\xcc\xee\xf1\xea\xe2\xe0\r\nUA9;;\r\nK;NY;Kings\r\n"));

    // One field: both columns visible; an imported file named as the list
    // table is refused when stored.
    const QString list = Dir.path() + "/AwardsList.txt";
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("WAZ\r\n01\r\n");
    }
    // def and rows still hold the previous award, including a false FirstFieldVisible, so the
    // reader has to overwrite them and not add to them.
    ReadAwardTextFile(list, def, rows);
    EXPECT_EQ(def.AwardName, "AwardsList");
    EXPECT_TRUE(def.FirstFieldVisible);
    TAwardsBase base(Path());
    // Reading accepts the reserved name; the refusal comes from StoreAward, and the list of awards
    // must be unchanged after it.
    EXPECT_THROW(base.StoreAward(def, rows), EZrException);
    EXPECT_EQ(base.AwardNames(), (QStringList{"DXCC", "ITU", "WAZ"}));

    EXPECT_THROW(ReadAwardTextFile(Dir.path() + "/missing.txt", def, rows), EZrException);
    const QString empty = Dir.path() + "/Empty.txt";
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(" \r\n\r\n");
    }
    // A file of blank lines has no line to take the fields from, so it fails with the same
    // exception type as a missing file.
    EXPECT_THROW(ReadAwardTextFile(empty, def, rows), EZrException);
}

}  // namespace
