/*
 * Checks how a text list of locators is parsed and loaded into the reference database, and how
 * call tables are copied between the reference and the user database. The parser runs on byte
 * arrays alone. The other tests seed the two databases with SQL, run a form or a copy function,
 * then read back rows, counters and recorded messages. Copies go from the first connection to the
 * second, and the form swaps the two while Ctrl is held.
 */
#include "qso/reference/LocatorsBase.h"
#include "qso/reference/SynchUserDatabase.h"
#include "ReferenceTestSupport.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/Utils_Macros.h"
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(LocatorsList, ColumnsCommentsAndTheEndMark)
{
    // The columns are fixed: characters 0 to 5 are the call, 6 is skipped and 7 to 12 are the
    // locator. Comment lines and the empty line give no entry, and ZZZZZZ ends the list, so K1ZZ
    // behind it is not read and four entries remain.
    const QByteArray text = "// Locators list\r\n"
                            "// call   loc\r\n"
                            "DL1ABC JO31AB\r\n"
                            "UA9XYZLONGCALL\r\n"
                            "G4ABCDEFGHIJKLMNOP\r\n"
                            "\r\n"
                            "W1AW   FN31\r\n"
                            "ZZZZZZ\r\n"
                            "K1ZZ   FN42\r\n";
    const std::vector<TLocatorLine> lines = ParseLocatorsList(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].Call, "DL1ABC");
    EXPECT_EQ(lines[0].Locator, "JO31AB");
    EXPECT_EQ(lines[1].Call, "UA9XYZ");  // a longer call is cut to six characters
    // Character 6, the L, falls in the gap between the columns, so the locator starts at ONGCAL
    // and the final L is dropped.
    EXPECT_EQ(lines[1].Locator, "ONGCAL");
    EXPECT_EQ(lines[2].Call, "G4ABCD");
    EXPECT_EQ(lines[2].Locator, "FGHIJK");
    EXPECT_EQ(lines[3].Call, "W1AW");
    // A byte-order mark selects UTF-16.
    const QByteArray utf16 = EncodeTextBytes(QStringLiteral("R1ФА   KO85\r\n"), TTextEncoding::Utf16LE);
    const std::vector<TLocatorLine> wide = ParseLocatorsList(utf16);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].Call, QStringLiteral("R1ФА"));
    EXPECT_EQ(wide[0].Locator, "KO85");
}

// R() is the reference side and U() the user side. Count() takes the single value a query returns,
// so it suits SELECT COUNT(*).
struct ReferenceSynchFixture : TReferenceFixture {
    TZrConnection& R() { return Reference->DataBaseConnection; }
    TZrConnection& U() { return Reference->UserDataBaseConnection; }
    static int Count(TZrConnection& c, const QString& sql) { return c.ExecuteScalar(sql).toInt(); }
};

TEST_F(ReferenceSynchFixture, LoadingUpdatesKnownCallsAndAddsNewOnes)
{
    // DL1ABC is also in the file and gets its new locator; OLD1 is not and must survive. With W1AW
    // added that makes three rows.
    R().Execute("INSERT INTO Locators (Call, Locator) VALUES ('DL1ABC', 'JO30'), ('OLD1', 'AA00')");
    const QString path = Dir.filePath("locators.txt");
    ASSERT_TRUE(WriteTestFile(path, "// list\r\nDL1ABC JO31AB\r\nW1AW   FN31\r\nZZZZZZ\r\nK1ZZ   FN42\r\n"));
    TLocatorsBaseForm form;
    form.show();
    form.LoadFromFile(path);
    EXPECT_EQ(Count(R(), "SELECT COUNT(*) FROM Locators"), 3);
    EXPECT_EQ(R().ExecuteScalar("SELECT Locator FROM Locators WHERE Call = 'DL1ABC'").toString(), "JO31AB");
    EXPECT_EQ(Count(R(), "SELECT COUNT(*) FROM Locators WHERE Call = 'K1ZZ'"), 0);
    EXPECT_EQ(form.DataSet()->RecordCount(), 3);
    form.DataSet()->First();
    EXPECT_EQ(form.DataSet()->Value("Call").toString(), "DL1ABC");
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(ReferenceSynchFixture, CopyingTwiceAddsNothingAndKeepsTargetValues)
{
    R().Execute("INSERT INTO Locators (Call, Locator) VALUES ('DL1ABC', 'JO31'), ('W1AW', 'FN31')");
    // The same call with another locator: the copy must leave JO40 alone and count only W1AW as
    // new.
    U().Execute("INSERT INTO Locators (Call, Locator) VALUES ('DL1ABC', 'JO40')");
    R().Execute("INSERT INTO RDA (Call, RDA) VALUES ('UA1AA', 'SP-01')");
    // Doubled quotes are SQL's escape, so the stored name is O'Brien's. Its quotes must also
    // survive the queries that select by club.
    R().Execute("INSERT INTO ClubMembers (Call, Club, ClubNumber) VALUES ('UA1AA', 'O''Brien''s', '1'), ('UA1AB', 'RCC', '2')");
    R().Execute("INSERT INTO QSLManagers (DXCall, Manager, FromDate, ToDate) VALUES ('VP8A', 'M', 40000, 41000), ('VP8B', 'N', 40000, 41000)");
    U().Execute("INSERT INTO QSLManagers (DXCall, Manager, FromDate, ToDate) VALUES ('VP8A', 'M', 39000, 40500), ('VP8B', 'N', 40000, 42000)");

    EXPECT_EQ(SynchCallValueTable(R(), U(), "Locators", "Locator").New, 1);
    EXPECT_EQ(U().ExecuteScalar("SELECT Locator FROM Locators WHERE Call = 'DL1ABC'").toString(), "JO40");
    EXPECT_EQ(SynchCallValueTable(R(), U(), "RDA", "RDA").New, 1);
    EXPECT_EQ(SynchClubMembers(R(), U(), "O'Brien's").New, 1);  // the chosen club only
    // An empty club name means all clubs. UA1AA was copied by the call before, so only UA1AB is
    // new.
    EXPECT_EQ(SynchClubMembers(R(), U(), "").New, 1);
    const TSynchResult m = SynchQSLManagers(R(), U());
    EXPECT_EQ(m.New, 0);
    EXPECT_EQ(m.Edited, 1);  // VP8A's period ends later in the source; VP8B's earlier
    EXPECT_EQ(U().ExecuteScalar("SELECT ToDate FROM QSLManagers WHERE DXCall = 'VP8A'").toDouble(), 41000);
    // Only the end of the period moves: 39000 to 40500 becomes 39000 to 41000, and the earlier
    // start stays.
    EXPECT_EQ(U().ExecuteScalar("SELECT FromDate FROM QSLManagers WHERE DXCall = 'VP8A'").toDouble(), 39000);
    EXPECT_EQ(U().ExecuteScalar("SELECT ToDate FROM QSLManagers WHERE DXCall = 'VP8B'").toDouble(), 42000);

    EXPECT_EQ(SynchCallValueTable(R(), U(), "Locators", "Locator").New, 0);
    EXPECT_EQ(SynchCallValueTable(R(), U(), "RDA", "RDA").New, 0);
    EXPECT_EQ(SynchClubMembers(R(), U(), "").New, 0);
    const TSynchResult again = SynchQSLManagers(R(), U());
    EXPECT_EQ(again.New + again.Edited, 0);
    // The table name becomes part of the SQL text, so a name that carries a second statement must
    // end in an exception.
    EXPECT_THROW(SynchCallValueTable(R(), U(), "Locators; DROP TABLE RDA", "Locator"), EZrException);
}

TEST_F(ReferenceSynchFixture, CtrlCopiesFromTheUserDatabase)
{
    U().Execute("INSERT INTO Locators (Call, Locator) VALUES ('R1AA', 'KO59')");
    U().Execute("INSERT INTO ClubMembers (Call, Club, ClubNumber) VALUES ('R1AA', 'UserClub', '7')");
    TSynchUserDatabaseForm form;
    uint16_t keys = 0;
    // Stands in for the keyboard. It captures keys by reference, so a later assignment changes
    // what the form sees at its next click.
    form.ModifierKeys = [&] { return keys; };
    EXPECT_EQ(form.SynchTableButtonClick(form.SynchLocatorButton).New, 0);  // the reference database has none
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().Caption, "Synchronize Locators Database");
    keys = mkCtrl | mkLeftCtrl;
    EXPECT_EQ(form.SynchTableButtonClick(form.SynchLocatorButton).New, 1);
    EXPECT_EQ(R().ExecuteScalar("SELECT Locator FROM Locators WHERE Call = 'R1AA'").toString(), "KO59");
    form.RefillClubNames();  // from the source: the user database while Ctrl is held
    // The reference database has no clubs, so the one entry can only come from the user database.
    EXPECT_EQ(form.ClubNameComboBox->count(), 1);
    form.ClubNameComboBox->setCurrentText("UserClub");
    EXPECT_EQ(form.SynchClubButtonClick().New, 1);
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("Synchronize:\r\nNew Rec  - 1"));
    EXPECT_EQ(RecordedMessages().back().Caption, "Synchronize Club members Database");
}

}  // namespace
