/*
 * Checks the reading of member lists, the club statistics over a real log, and the two windows
 * that work on them. Lines are parsed by layout number, imported into the user database under a
 * club name, and then matched with the calls of a log to find worked and confirmed members. The
 * members base editor is tested on rows of the reference database instead. Results are compared in
 * the tables, in the controls and in the saved file.
 */
#include "qso/reference/ClubMembers.h"
#include "qso/reference/ClubsMemberForm.h"
#include "ReferenceTestSupport.h"
#include "qso/callbook/DataSetGridPane.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/db/Utils_Access.h"
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QPointer>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ClubMemberLines, TheEightLayouts)
{
    // Layout 0 takes the club from the line itself, and the others use the name passed in. Layout
    // 0 splits at the first two colons, so "RCC:1:UA1AA:x" keeps "UA1AA:x" as the call. The number
    // may be missing, and a single word is then the call. Nothing checks which part looks like a
    // call: layout 6 turns "123 UA1AA" into the call 123. Layout 7 takes the whole trimmed line.
    struct Case {
        int Layout;
        const char* Line;
        bool Member;
        const char *Club, *Number, *Call;
    } cases[] = {
        {0, "RCC:123:UA1AA", true, "RCC", "123", "UA1AA"},
        {0, " RCC : UA1AA ", true, "RCC", "", "UA1AA"},
        {0, "RCC:1:UA1AA:x", true, "RCC", "1", "UA1AA:x"},
        {0, "UA1AA", false, "", "", ""},
        {1, "123 UA1AA", true, "club", "123", "UA1AA"},
        {1, "UA1AA", true, "club", "", "UA1AA"},
        {1, "  123   UA1AA  ", true, "club", "123", "UA1AA"},
        {2, "123.UA1AA", true, "club", "123", "UA1AA"},
        {3, "123\tUA1AA", true, "club", "123", "UA1AA"},
        {4, "123-UA1AA", true, "club", "123", "UA1AA"},
        {5, "UA1AA.123", true, "club", "123", "UA1AA"},
        {6, "UA1AA 123", true, "club", "123", "UA1AA"},
        {6, "123 UA1AA", true, "club", "UA1AA", "123"},  // the call stands first in this layout
        {6, "UA1AA", true, "club", "", "UA1AA"},
        {7, " UA1AA 77 ", true, "club", "", "UA1AA 77"},
        {1, "   \t ", false, "", "", ""},
    };
    for (const Case& c : cases) {
        TMemberLine m;
        EXPECT_EQ(ParseMemberLine(c.Line, c.Layout, "club", m), c.Member) << c.Layout << " '" << c.Line << "'";
        // The fields are compared only for lines accepted as a member. For the others the return
        // value is the whole result.
        if (c.Member) {
            EXPECT_EQ(m.Club, c.Club) << c.Line;
            EXPECT_EQ(m.Number, c.Number) << c.Line;
            EXPECT_EQ(m.Call, c.Call) << c.Line;
        }
    }
    EXPECT_EQ(MemberLayoutCaption(3), "FileName <Number>TAB<Call>");
}

struct ClubsFixture : TReferenceFixture {
    TZrConnection& U() { return Reference->UserDataBaseConnection; }
    // The club is bound as a parameter, so names with quotes such as O'Brien's need no doubling
    // here.
    int Members(const char* club)
    {
        return U().ExecuteScalar("SELECT COUNT(*) FROM ClubMembers WHERE Club = :c", {{"c", club}}).toInt();
    }
};

TEST_F(ClubsFixture, ImportTakesTheFileNameAsClubAndAddsNothingTheSecondTime)
{
    const QString path = Dir.filePath("O'Brien's.txt");
    // Three different members among blank lines, a line of spaces, mixed line ends and a repeated
    // UA1AB. The import has to count 3 and not 4.
    ASSERT_TRUE(WriteTestFile(path, "1 UA1AA\r\n\r\n2 UA1AB\r\n3 UA1AC\n   \n2 UA1AB\r\n"));
    TClubsMemberForm form;
    form.AddMembers(path, 1);
    EXPECT_EQ(Members("O'Brien's"), 3);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, "Add new records:");
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("3"));
    form.AddMembers(path, 1);
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("0"));
    EXPECT_EQ(Members("O'Brien's"), 3);
    // Break before the second line: one line read, the rows kept.
    int lines = 0;
    EXPECT_EQ(ImportMemberList(U(), path, 6, [&](int) { return ++lines < 2; }), 1);
}

TEST_F(ClubsFixture, WorkedAndConfirmedMembersOfARealLog)
{
    U().Execute("INSERT INTO ClubMembers (Call, Club, ClubNumber) VALUES ('DL1ABC', 'O''Brien''s', '1'), ('G4XYZ', 'O''Brien''s', '2'), "
                "('W1AW', 'O''Brien''s', '3'), ('DL1ABC', 'Other', '9')");
    Log.Qso("DL1ABC", "DL", "20M", "CW", 45000, false);
    // One confirmed QSO is enough to confirm the member, although the other QSO with DL1ABC has no
    // card.
    Log.Qso("DL1ABC", "DL", "40M", "CW", 45001, true);  // one paper QSL of two QSOs
    Log.Qso("G4XYZ", "G", "20M", "SSB", 45002, false);
    // Confirmed but in no club, so it must not be listed. W1AW is the opposite case, a member who
    // was not worked.
    Log.Qso("JA1ZZ", "JA", "20M", "SSB", 45003, true);
    const auto members = ClubMembersWorked(U(), Log.Path, "Main", "O'Brien's");
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].Call, "DL1ABC");
    EXPECT_TRUE(members[0].Confirmed);
    EXPECT_EQ(members[1].Call, "G4XYZ");
    EXPECT_FALSE(members[1].Confirmed);
    // Pasted into the SQL text, this name would make the condition true for every row. As a bound
    // value it is just a club that does not exist.
    EXPECT_TRUE(ClubMembersWorked(U(), Log.Path, "Main", "' OR ''='").empty());

    TClubsMemberForm form;
    form.show();
    form.ClubNameEdit->setCurrentText("O'Brien's");
    QTest::keyClick(form.ClubNameEdit, Qt::Key_Return);
    ASSERT_EQ(form.CallsListBox->count(), 2);
    EXPECT_EQ(form.CallsListBox->item(0)->text(), "DL1ABC");
    // Bold marks a confirmed member in the list, and the saved file marks the same call with a
    // leading '+'.
    EXPECT_TRUE(form.CallsListBox->item(0)->font().bold());
    EXPECT_EQ(form.WkdMembersLabel->text(), "2");
    EXPECT_EQ(form.CfmMembersLabel->text(), "1");
    const QString saved = Dir.filePath("members.txt");
    ASSERT_TRUE(form.SaveToFile(saved));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("+DL1ABC\r\nG4XYZ\r\n"));

    form.CallEdit->setText("DL1ABC");
    form.FindClubsButtonClick();
    // DL1ABC is in two clubs, so the search by call gives two rows.
    EXPECT_EQ(form.CallMemberDataSet()->RecordCount(), 2);

    // Delete club asks; OK takes only that club's rows.
    QueueMsgAnswer(IDOK);
    form.DeleteClubButtonClick();
    EXPECT_EQ(Members("O'Brien's"), 0);
    EXPECT_EQ(Members("Other"), 1);
    EXPECT_EQ(form.CallsListBox->count(), 0);
}

TEST_F(ClubsFixture, EscInTheMemberListClearsTheLogFilterAndCloses)
{
    int cleared = 0;
    // The hook refers to a local variable of this test, so it is reset at the end, before that
    // variable goes out of scope.
    ClubsMemberHooks().ClearLogFilter = [&] { ++cleared; };
    // The form deletes itself when it closes, so it has to be on the heap. The guarded pointer
    // turns null at that moment, and the loop below lets pending events run until it does.
    auto* form = new TClubsMemberForm;
    form->show();
    QPointer<TClubsMemberForm> alive(form);
    QTest::keyClick(form->CallsListBox, Qt::Key_Escape);
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(ProcessEventsUntil([&] { return alive.isNull(); }, 2000));
    ClubsMemberHooks() = TClubsMemberHooks();
}

TEST_F(ClubsFixture, TheFindClubsGroupHidesAndTheWindowShrinks)
{
    TClubsMemberForm form;
    form.show();
    const int wide = form.width();
    form.FindClubsForCallMenu->trigger();
    EXPECT_TRUE(form.FindClubsGroupBox->isHidden());
    const int narrow = form.width();
    EXPECT_LT(narrow, wide);
    form.FindClubsForCallMenu->trigger();
    EXPECT_FALSE(form.FindClubsGroupBox->isHidden());
    // Compared with the narrow width and not with the first one, so the test does not demand that
    // the old size returns exactly.
    EXPECT_GT(form.width(), narrow);
}

TEST_F(ClubsFixture, MembersBaseEditorSortsAndJumpsByTheFirstCharacter)
{
    // These rows go to the reference connection, not to the user connection that U() gives. W1AW
    // is inserted first, so finding DL1ABC on the first row shows that the editor sorts by call.
    Reference->DataBaseConnection.Execute("INSERT INTO ClubMembers (Call, Club, ClubNumber) VALUES ('W1AW', 'B', '1'), ('DL1ABC', 'A', '2'), "
                                          "('G4XYZ', 'C', '3')");
    TEditMembersBaseForm editor;
    editor.show();
    TZrDataSet& ds = *editor.ClubsMemberDataSet();
    ds.First();
    EXPECT_EQ(ds.Value("Call").toString(), "DL1ABC");
    // Ctrl with a letter moves to the first call that starts with it.
    QTest::keyClick(editor.ClubsMemberGridPane->Grid, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(ds.Value("Call").toString(), "W1AW");
    // By number G4XYZ with '3' comes last, while by call it would be W1AW, so the last row shows
    // that the order has changed.
    editor.OpenSorted("ClubNumber");
    ds.Last();
    EXPECT_EQ(ds.Value("Call").toString(), "G4XYZ");
}

}  // namespace
