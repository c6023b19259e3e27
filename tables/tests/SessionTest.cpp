/*
 * Tests how protected tables find their password, how a database tracks and changes its table
 * files, and how records are copied or grouped between tables. Opening a protected table tries its
 * own and the listed passwords, then asks through an event or the prompt, which the first fixture
 * replaces with prepared answers. The session outlives the single tests, so both fixtures clear
 * its passwords and take the password finder out afterwards. The bulk tests at the end work on
 * tables in memory and need no fixture.
 */
#include "TablesTestSupport.h"
#include "Utils/tests/support/TestSupport.h"
#include "tables/VolgaSession.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

using namespace Volga;

namespace {

void DeclareServers(TVolgaTable& t)
{
    t.FieldDefs = {
        {"Name", TFieldType::ftString, 20}, {"Port", TFieldType::ftInteger, 0}, {"Use", TFieldType::ftBoolean, 0}};
}

void AddServer(TVolgaTable& t, const QString& name, int port, bool use)
{
    t.Append();
    t.FieldByName("Name")->SetAsString(name);
    t.FieldByName("Port")->SetAsInteger(port);
    t.FieldByName("Use")->SetAsBoolean(use);
    t.Post();
}

// Setting a password on the table also adds it to the session's list. A test that wants the
// question asked must therefore call ClearPasswords after writing its files.
void WriteServers(const QString& path, const QString& password = QString())
{
    TVolgaTable t;
    DeclareServers(t);
    t.SetPassword(password);
    t.Open();
    AddServer(t, "DX Summit", 23, true);
    AddServer(t, "Skimmer", 7300, false);
    t.SaveToFile(path);
}


// The session with a scripted prompt: answers in order, an empty queue cancels.
class TableSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        TVolgaSession& s = VolgaSession();
        s.InstallPasswordFinder();
        s.ClearPasswords();
        s.TryCount = 3;
        s.OnPassword = nullptr;
        s.OnInvalidPassword = nullptr;
        // Notes the text the question was prefilled with before replacing it by the next answer.
        // The function holds a pointer to this fixture, so TearDown has to put the normal prompt
        // back before the fixture is destroyed.
        s.Prompt = [this](QString& password) {
            prefilled << password;
            if (answers.empty())
                return false;
            password = answers.front();
            answers.pop_front();
            return true;
        };
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        TVolgaSession& s = VolgaSession();
        s.ClearPasswords();
        s.Prompt = AskVolgaPassword;
        SetVolgaPasswordFinder(nullptr);
    }
    // Opens the file through a table of its own, which is gone on return, so each call has to find
    // the password anew.
    QString Open(const QString& path, const QString& own = QString())
    {
        TVolgaTable t;
        t.SetPassword(own);
        t.SetTableName(path);
        return ErrorOf([&] { t.Open(); });
    }
    QTemporaryDir dir;
    std::deque<QString> answers;
    // One entry per question asked, so its size counts the questions.
    QStringList prefilled;
};

}  // namespace

TEST_F(TableSession, PasswordCandidatesAndPrompt)
{
    const QString a = dir.filePath("A.zr"), b = dir.filePath("B.zr");
    WriteServers(a, "Secret1");
    WriteServers(b, "Secret1");
    TVolgaSession& s = VolgaSession();

    // The table's own password: no question, and it joins the list.
    EXPECT_EQ(Open(a, "Secret1"), "no error");
    EXPECT_TRUE(prefilled.isEmpty());
    EXPECT_EQ(s.Passwords(), QStringList({"Secret1"}));
    // A listed password: no question either.
    EXPECT_EQ(Open(b), "no error");
    EXPECT_TRUE(prefilled.isEmpty());

    // A wrong answer, then the right one; the question shows the last answer.
    s.ClearPasswords();
    s.AddPassword("other");
    // The listed "other" does not fit, so the prompt is needed. The accepted answer then goes to
    // the front of the list, ahead of "other", and the wrong one is not kept.
    answers = {"wrong", "Secret1"};
    EXPECT_EQ(Open(a), "no error");
    EXPECT_EQ(prefilled, QStringList({"", "wrong"}));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Password is invalid. Try again"));
    EXPECT_EQ(s.Passwords(), QStringList({"Secret1", "other"}));
    prefilled.clear();
    EXPECT_EQ(Open(b), "no error");  // typed once, not asked again
    EXPECT_TRUE(prefilled.isEmpty());

    // TryCount below 1 asks three times; the last wrong answer shows no message.
    s.ClearPasswords();
    ClearRecordedMessages();
    s.TryCount = 0;
    // The right answer is fourth in the queue, so the opening must fail after three questions
    // without reaching it.
    answers = {"x", "y", "z", "Secret1"};
    EXPECT_EQ(Open(a), "Error opening table: Invalid password. Table cannot be open");
    EXPECT_EQ(prefilled.size(), 3);
    EXPECT_EQ(RecordedMessages().size(), 2u);
    // A cancelled question ends the search.
    prefilled.clear();
    answers.clear();
    EXPECT_EQ(Open(a), "Error opening table: Invalid password. Table cannot be open");
    EXPECT_EQ(prefilled.size(), 1);

    // A table's password joins the list; taking it away removes it.
    TVolgaTable p;
    p.SetPassword("k1");
    // Setting the same password twice must leave a single entry, otherwise taking it away once
    // would not empty the list.
    p.SetPassword("k1");
    EXPECT_EQ(s.Passwords(), QStringList({"k1"}));
    p.SetPassword("");
    EXPECT_TRUE(s.Passwords().isEmpty());
}

TEST_F(TableSession, PasswordEvents)
{
    const QString a = dir.filePath("A.zr");
    WriteServers(a, "Secret1");
    TVolgaSession& s = VolgaSession();
    s.ClearPasswords();  // the writer's table told the session its password
    std::deque<QString> given = {"bad", "worse", "Secret1"};
    std::vector<std::pair<QString, bool>> told;
    // Takes the place of the prompt while it is set. It needs an entry for each question, and with
    // a TryCount of 3 the three given here are enough.
    s.OnPassword = [&](QString& p) {
        p = given.front();
        given.pop_front();
        return true;
    };
    // The flag arrives as true, so a handler that leaves it alone lets the questions go on.
    s.OnInvalidPassword = [&](const QString& wrong, bool& tryAgain) { told.emplace_back(wrong, tryAgain); };
    EXPECT_EQ(Open(a), "no error");
    EXPECT_TRUE(prefilled.isEmpty());  // the event, not the prompt
    EXPECT_EQ(told, (std::vector<std::pair<QString, bool>>{{"bad", true}, {"worse", true}}));
    EXPECT_TRUE(RecordedMessages().empty());
    // The event may stop the questions.
    s.ClearPasswords();
    given = {"bad", "Secret1"};
    s.OnInvalidPassword = [&](const QString&, bool& tryAgain) { tryAgain = false; };
    EXPECT_EQ(Open(a), "Error opening table: Invalid password. Table cannot be open");
    // "Secret1" is still waiting, which shows that no second question was asked.
    EXPECT_EQ(given.size(), 1u);
}

// Database tests use the session's look-ups; the table loader is left as they found it.
class TableDatabase : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Takes the session through a pointer that may be null, so that there is nothing to clear
        // when no session exists.
        if (TVolgaSession* s = VolgaSessionIfMade())
            s->ClearPasswords();
        SetVolgaPasswordFinder(nullptr);
    }
};

TEST(TablePasswordDialog, LayoutAndAnswer)
{
    TVolgaPasswordDialog d("last");
    EXPECT_EQ(d.windowTitle(), "Login password");
    EXPECT_EQ(d.size(), QSize(205, 116));
    EXPECT_EQ(d.PasswordLabel->text(), "Enter password:");
    EXPECT_EQ(d.PasswordLabel->geometry(), QRect(18, 7, 170, 28));
    EXPECT_EQ(d.PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.PasswordEdit->maxLength(), 255);
    // The old answer is selected, so the keys typed below replace it. Otherwise the result would
    // hold both texts.
    EXPECT_EQ(d.PasswordEdit->selectedText(), "last");
    EXPECT_EQ(d.OKButton->geometry(), QRect(18, 77, 75, 25));
    EXPECT_EQ(d.CancelButton->geometry(), QRect(113, 77, 75, 25));
    EXPECT_TRUE(d.OKButton->isDefault());
    d.show();
    QTest::keyClicks(d.PasswordEdit, "Tr0ub4dor");
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Password(), "Tr0ub4dor");
}

TEST_F(TableDatabase, PathsUpdatedListAndApply)
{
    QTemporaryDir dir;
    TVolgaDatabase db;
    db.Name = "Main";
    db.SetDatabasePath(dir.path());
    EXPECT_EQ(db.DatabasePath(), dir.path() + "/");
    EXPECT_NE(std::find(VolgaSession().Databases().begin(), VolgaSession().Databases().end(), &db), VolgaSession().Databases().end());
    WriteServers(dir.filePath("Servers.zr"));

    TVolgaTable t;
    t.Name = "Servers";
    // Set as a full path first. Joining the database cuts it to the file name, and TablePath puts
    // the directory back in front.
    t.SetTableName(dir.filePath("Servers.zr"));
    t.SetDatabase(&db);
    EXPECT_EQ(t.TableName(), "Servers.zr");  // reduced to the file name
    EXPECT_EQ(t.TablePath(), dir.filePath("Servers.zr"));
    t.Open();
    EXPECT_EQ(db.DataSetCount(), 1);
    EXPECT_EQ(db.UpdatedCount(), 0);
    // A record in edit already counts as an update before it is posted, and Cancel takes it back.
    t.Edit();
    EXPECT_EQ(db.GetUpdatedDataSet(0), &t);
    t.Cancel();
    EXPECT_EQ(db.UpdatedCount(), 0);
    AddServer(t, "Local", 7373, true);
    EXPECT_EQ(db.UpdatedCount(), 1);
    EXPECT_EQ(db.GetUpdatedDataSet(1), nullptr);
    db.ApplyUpdates();
    EXPECT_EQ(db.UpdatedCount(), 0);
    {
        TVolgaTable back;
        back.LoadFromFile(dir.filePath("Servers.zr"));
        EXPECT_EQ(back.RecordCount(), 3);
    }
    t.Delete();
    // Brings the deleted record back, so the count is again the three that were last applied.
    db.CancelUpdates();
    EXPECT_EQ(t.RecordCount(), 3);

    TVolgaTable stranger;
    stranger.Name = "Stranger";
    DeclareServers(stranger);
    stranger.Open();
    AddServer(stranger, "x", 1, true);
    t.Edit();
    EXPECT_EQ(ErrorOf([&] { db.ApplyUpdates({&stranger}); }), "Dataset Stranger is not belong to this database");
    t.Cancel();
    t.Close();
    EXPECT_EQ(db.DataSetCount(), 0);

    QStringList names;
    // Leaves an empty file behind, used as a table name with two dots and later as a file without
    // a valid header.
    QFile(dir.filePath("Log.2024.zr")).open(QIODevice::WriteOnly);
    VolgaSession().GetTableNames(db, "*.zr", false, names);
    EXPECT_EQ(names, QStringList({"Log", "Servers"}));
    // The call adds to the list instead of clearing it, so the two short names from before are
    // still in front. Without extensions a name ends at its first dot, which turns Log.2024.zr
    // into Log.
    VolgaSession().GetTableNames(dir.path(), "*.zr", true, names);
    EXPECT_EQ(names, QStringList({"Log", "Servers", "Log.2024.zr", "Servers.zr"}));

    QFile good(dir.filePath("Servers.zr")), bad(dir.filePath("Log.2024.zr"));
    good.open(QIODevice::ReadOnly);
    bad.open(QIODevice::ReadOnly);
    EXPECT_TRUE(VolgaSession().CheckStreamHeader(good));
    // The check must put the stream back to the start, so that a load can follow it.
    EXPECT_EQ(good.pos(), 0);
    EXPECT_FALSE(VolgaSession().CheckStreamHeader(bad));
}

TEST_F(TableDatabase, CreateDeleteRename)
{
    QTemporaryDir dir;
    TVolgaDatabase db;
    db.SetDatabasePath(dir.path());
    TVolgaTable t;
    t.SetDatabase(&db);
    t.SetTableName("New.zr");
    DeclareServers(t);
    t.CreateTable();
    ASSERT_TRUE(QFile::exists(dir.filePath("New.zr")));
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.FieldCount(), 3);
    EXPECT_EQ(ErrorOf([&] { t.DeleteTable(); }), "Cannot perform this operation on an open dataset");
    t.Close();
    // An empty file stands in the way of the new name. The three fields read after the rename show
    // that it now holds the content of New.zr.
    QFile(dir.filePath("Other.zr")).open(QIODevice::WriteOnly);
    t.RenameTable("Other.zr");  // replaces the file there
    EXPECT_EQ(t.TableName(), "Other.zr");
    EXPECT_FALSE(QFile::exists(dir.filePath("New.zr")));
    // A rename that cleared the target first would delete the table's only file here.
    t.RenameTable("Other.zr");  // to itself: the file stays
    t.Open();
    EXPECT_EQ(t.FieldCount(), 3);
    t.Close();
    t.DeleteTable();
    EXPECT_FALSE(QFile::exists(dir.filePath("Other.zr")));
    // The table keeps its name after the file is gone, so both errors name Other.zr and not the
    // new name X.zr.
    const QString missing = dir.filePath("Other.zr");
    EXPECT_EQ(ErrorOf([&] { t.DeleteTable(); }), "Error opening file " + missing);
    EXPECT_EQ(ErrorOf([&] { t.RenameTable("X.zr"); }), "Error opening file " + missing);
}

TEST_F(TableDatabase, RestructureKeepsRecords)
{
    QTemporaryDir dir;
    TVolgaDatabase db;
    db.SetDatabasePath(dir.path());
    {
        TVolgaTable t;
        DeclareServers(t);
        t.Notes = "server list";
        t.Open();
        AddServer(t, "DX Summit", 23, true);
        AddServer(t, "Skimmer", 7300, false);
        t.SetDescription("Port", "telnet port");
        t.SaveToFile(dir.filePath("Servers.zr"));
    }
    // Each line reads new name, '=', then old field, type and size, where parts may be left out.
    // "Server=Name,String,30" renames and widens, while an empty old field, as in "Remark=,", adds
    // a blank column that is a string unless a type is given. A single number, as in "Tag=8", is
    // taken as the size of a new field.
    db.Restructure("Servers.zr", {"Server=Name,String,30", "Port=Port,Integer,", "Active=Use,Boolean", "Remark=,", "Count=,Integer", "Tag=8"});
    {
        TVolgaTable backup;  // the old file, kept as the backup
        backup.LoadFromFile(dir.filePath("Servers.~d"));
        EXPECT_EQ(backup.Fields(0)->FieldName, "Name");
        EXPECT_EQ(backup.RecordCount(), 2);
    }
    TVolgaTable t;
    t.LoadFromFile(dir.filePath("Servers.zr"));
    ASSERT_EQ(t.FieldCount(), 6);
    EXPECT_EQ(t.Fields(0)->FieldName, "Server");
    EXPECT_EQ(t.Fields(0)->Size, 30);
    EXPECT_EQ(t.Fields(3)->DataType, TFieldType::ftString);
    EXPECT_EQ(t.Fields(4)->DataType, TFieldType::ftInteger);
    EXPECT_EQ(t.Fields(5)->Size, 8);
    EXPECT_EQ(Column(t, "Server"), QStringList({"DX Summit", "Skimmer"}));
    EXPECT_EQ(Column(t, "Port"), QStringList({"23", "7300"}));
    EXPECT_EQ(Column(t, "Active"), QStringList({"Yes", "No"}));
    EXPECT_EQ(Column(t, "Remark"), QStringList({"", ""}));
    EXPECT_EQ(t.GetDescription("Port"), "telnet port");
    EXPECT_EQ(t.TableNotes(), "server list");

    const QString bad = "Error in field descriptions for restructure";
    // A lone word after '=' must be a number, so "A=abc" is refused where "Tag=8" passed. A
    // missing new name and a negative size are errors too.
    struct Case {
        QStringList lines;
        QString error;
    } cases[] = {
        {{}, "No field descriptions or TableName is empty"},
        {{"=Name"}, bad},
        {{"A=Name,String,abc"}, bad},
        {{"A=abc"}, bad},
        {{"A=Name,String,-3"}, bad},
        {{"A=Missing,String,5"}, "Field 'Missing' not found"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ErrorOf([&] { db.Restructure("Servers.zr", k.lines); }), k.error) << k.lines.join('|').toStdString();
    EXPECT_EQ(ErrorOf([&] { db.Restructure("", {"A=B"}); }), "No field descriptions or TableName is empty");
}

TEST(TableBulk, BatchMoveCopyAndAppendUpdate)
{
    TVolgaTable source;
    DeclareServers(source);
    source.UniqueFieldNames = "Name";
    source.IndexFieldNames = "Port";
    source.Notes = "copied notes";
    source.Open();
    AddServer(source, "A", 1, true);
    AddServer(source, "B", 2, false);
    TVolgaTable copy;
    // The destination has no fields yet. vbmCopy takes over the definitions, the unique and index
    // fields and the notes, and the result is the number of records moved.
    EXPECT_EQ(copy.BatchMove(&source, vbmCopy), 2);
    EXPECT_EQ(copy.UniqueFieldNames, "Name");
    EXPECT_EQ(copy.IndexFieldNames, "Port");
    EXPECT_EQ(copy.TableNotes(), "copied notes");
    EXPECT_EQ(Column(copy, "Name"), QStringList({"A", "B"}));
    EXPECT_EQ(copy.RecNo(), 1);

    // Update by the unique field: B changes, C is new.
    TVolgaTable changes;
    DeclareServers(changes);
    changes.Open();
    AddServer(changes, "B", 20, true);
    AddServer(changes, "C", 3, true);
    // Counts changed and added records together: B goes from 2 to 20, and C is new.
    EXPECT_EQ(copy.BatchMove(&changes, vbmAppendUpdate), 2);
    EXPECT_EQ(Column(copy, "Name"), QStringList({"A", "B", "C"}));
    EXPECT_EQ(Column(copy, "Port"), QStringList({"1", "20", "3"}));
    // Without unique fields every record is appended.
    copy.UniqueFieldNames.clear();
    EXPECT_EQ(copy.BatchMove(&changes, vbmAppendUpdate), 2);
    EXPECT_EQ(copy.RecordCount(), 5);

    TVolgaTable defs;
    EXPECT_EQ(defs.BatchMove(&source, vbmCopyDef), 0);
    EXPECT_TRUE(defs.Active());
    EXPECT_EQ(defs.RecordCount(), 0);
    EXPECT_EQ(defs.FieldCount(), 3);
    EXPECT_EQ(ErrorOf([&] { defs.BatchMove(&defs, vbmAppend); }), "Source for copying is not assigned or same as destination");
    EXPECT_EQ(ErrorOf([&] { defs.BatchMove(nullptr, vbmAppend); }), "Source for copying is not assigned or same as destination");
    TVolgaTable missing;
    missing.SetTableName("/nonexistent/None.zr");
    EXPECT_EQ(ErrorOf([&] { defs.BatchMove(&missing, vbmAppend); }), "Error opening source table for copying");
}

TEST(TableBulk, GroupBySumAverageCountMax)
{
    TVolgaTable qsos;
    qsos.FieldDefs = {
        {"Band", TFieldType::ftString, 8}, {"Points", TFieldType::ftInteger, 0}, {"Mode", TFieldType::ftString, 8}};
    qsos.IndexFieldNames = "Mode";
    qsos.Open();
    for (auto [band, points] : std::vector<std::pair<const char*, int>>{{"20m", 1}, {"40m", 5}, {"20m", 2}, {"20m", 6}, {"80m", 3}}) {
        qsos.Append();
        qsos.FieldByName("Band")->SetAsString(band);
        qsos.FieldByName("Points")->SetAsInteger(points);
        qsos.FieldByName("Mode")->SetAsString("CW");
        qsos.Post();
    }
    // A position other than the first or last, so that the bookmark check after each grouping
    // means something.
    qsos.SetRecNo(3);
    const TBookmark where = qsos.GetBookmark();
    // The 20m points are 1, 2 and 6: sum 9, average 3, count 3, minimum 1 and maximum 6. For the
    // maximum the groups come out in descending order, unlike the other kinds.
    struct Case {
        TVolgaGroupKind kind;
        QStringList bands, values;
    } cases[] = {
        {vgkSum, {"20m", "40m", "80m"}, {"9", "5", "3"}},
        {vgkAvg, {"20m", "40m", "80m"}, {"3", "5", "3"}},
        {vgkCount, {"20m", "40m", "80m"}, {"3", "1", "1"}},
        {vgkMin, {"20m", "40m", "80m"}, {"1", "5", "3"}},
        {vgkMax, {"80m", "40m", "20m"}, {"3", "5", "6"}},
    };
    for (const Case& k : cases) {
        TVolgaTable sums;
        ASSERT_TRUE(sums.GroupBy(&qsos, "Band", "Points", k.kind));
        EXPECT_EQ(Column(sums, "Band"), k.bands) << int(k.kind);
        EXPECT_EQ(Column(sums, "Points"), k.values) << int(k.kind);
        // Sum and average give a float field even from integers, while count, minimum and maximum
        // give an integer here. The comparison with vgkMin relies on the order of the enumeration.
        EXPECT_EQ(sums.FieldByName("Points")->DataType,
                  k.kind == vgkCount ? TFieldType::ftInteger
                                     : (k.kind >= vgkMin ? TFieldType::ftInteger : TFieldType::ftFloat));
        // The source keeps its order and position.
        EXPECT_EQ(qsos.IndexFieldNames, "Mode");
        EXPECT_EQ(qsos.GetBookmark(), where);
        EXPECT_FALSE(sums.GroupBy(&qsos, "Band", "Points", k.kind));  // the table is open
    }
    TVolgaTable closed;
    qsos.Close();
    EXPECT_FALSE(closed.GroupBy(&qsos, "Band", "Points", vgkSum));
}

TEST(TableBulk, GroupsAreExactTextsAndFloatsCopyAllDigits)
{
    TVolgaTable qsos;
    qsos.FieldDefs = {
        {"Mode", TFieldType::ftString, 8}, {"Points", TFieldType::ftInteger, 0}, {"Freq", TFieldType::ftFloat, 0}};
    // The source sorts without regard to case, but groups must still be split by exact text. So
    // "cw" collects 1 + 3 = 4 from two records that "CW" separates, and the option has to be back
    // in place afterwards.
    qsos.SortOptions = TVolgaSortOption::vsoCaseInsensitive;
    qsos.IndexFieldNames = "Mode";
    qsos.Open();
    for (auto [mode, points] : std::vector<std::pair<const char*, int>>{{"cw", 1}, {"CW", 2}, {"cw", 3}}) {
        qsos.Append();
        qsos.FieldByName("Mode")->SetAsString(mode);
        qsos.FieldByName("Points")->SetAsInteger(points);
        qsos.FieldByName("Freq")->SetAsFloat(14.0250125);
        qsos.Post();
    }
    TVolgaTable sums;
    ASSERT_TRUE(sums.GroupBy(&qsos, "Mode", "Points", vgkSum));
    EXPECT_EQ(Column(sums, "Mode"), QStringList({"CW", "cw"}));  // one row per exact text
    EXPECT_EQ(Column(sums, "Points"), QStringList({"2", "4"}));
    EXPECT_EQ(qsos.SortOptions, TVolgaSortOptions(TVolgaSortOption::vsoCaseInsensitive));

    // A float copied into a text field keeps what six decimals would round away.
    TVolgaTable texts;
    texts.FieldDefs = {{"Mode", TFieldType::ftString, 8}, {"Freq", TFieldType::ftString, 20}};
    texts.Open();
    // Points has no field in the destination, yet all three records are copied.
    EXPECT_EQ(texts.BatchMove(&qsos, vbmAppend), 3);
    EXPECT_EQ(texts.FieldByName("Freq")->AsString(), "14.0250125");
    qsos.First();
    EXPECT_EQ(qsos.FieldByName("Freq")->AsString(), "14.0250125");
}
