/*
 * Drives the data-set classes from outside: tables are declared, filled, edited, saved and loaded
 * back, and values, states and exact error texts are checked. Most tests get a file from
 * WriteTable in a QTemporaryDir, load it into a second table and list the result with Names.
 * Clones and models are tested against a live table, whose store or lifetime they depend on. The
 * last part is about saving: files are planted with set ages, or a child run of this same
 * executable is killed inside a save, and the folder is then compared after the table's next load.
 */
#include "TablesTestSupport.h"
#include "Utils/tests/support/TestSupport.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTableModel.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

using namespace Volga;

namespace {

// A telnet-server-like table: auto-increment Nr, Name, Port, Use.
void Declare(TVolgaTable& t)
{
    // Tests use these positions: model columns 1 to 3 are Name, Port and Use, FieldDefs[1] is
    // Name, and six fields are counted in several places. A field added or moved here changes
    // those checks. The definitions must be in place before Open, which builds an unnamed table
    // from them.
    t.FieldDefs = {{"Nr", TFieldType::ftAutoInc, 0},   {"Name", TFieldType::ftString, 20},
                   {"Port", TFieldType::ftInteger, 0}, {"Use", TFieldType::ftBoolean, 0},
                   {"Added", TFieldType::ftDate, 0},   {"Remark", TFieldType::ftString, 200}};
}

// Nr, Added and Remark are left unset: the counter gets its value from the table, the other two
// stay null. After Post the new row is still the current one, and callers read its status and
// counter straight away.
void AddRow(TVolgaTable& t, const QString& name, int port, bool use)
{
    t.Append();
    t.FieldByName("Name")->SetAsString(name);
    t.FieldByName("Port")->SetAsInteger(port);
    t.FieldByName("Use")->SetAsBoolean(use);
    t.Post();
}

// A table file with one row per name.
void WriteTable(const QString& path, const QStringList& names)
{
    // The table has no file name, so Open creates an empty one in memory and SaveToFile writes it
    // out. Port is the length of the name: "one" gets 3, "second" gets 6.
    TVolgaTable t;
    Declare(t);
    t.Open();
    for (const QString& n : names)
        AddRow(t, n, int(n.size()), true);
    t.SaveToFile(path);
}

// Walks the table itself, so the current record is lost and the table ends at Eof. A caller that
// needs a certain record must go there again with First or SetRecNo.
QStringList Names(TVolgaDataset& t)
{
    QStringList out;
    t.First();
    while (!t.Eof()) {
        out << t.FieldByName("Name")->AsString();
        t.Next();
    }
    return out;
}

}  // namespace

TEST(TableDataset, InsertDeleteCancelLeavesNoTrace)
{
    TVolgaTable t;
    Declare(t);
    int changes = 0;
    t.OnNeedToSaveChange = [&](TVolgaDataset&) { ++changes; };
    t.Open();
    AddRow(t, "DX1", 23, true);
    EXPECT_TRUE(t.NeedToSave());  // posting keeps the pending change
    EXPECT_EQ(t.UpdateStatus(), vusInserted);
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 0);
    t.CancelUpdates();
    EXPECT_FALSE(t.NeedToSave());
    // Two changes of state are reported, not one per operation: the insert makes the table
    // pending, the delete leaves it so, and CancelUpdates turns it back.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(t.RecordCount(), 0);
    // The record's slot stays in the store, marked absent, although RecordCount is already 0. Code
    // that walks RecData has to look at the status.
    EXPECT_EQ(t.Cursor()->RecData(0)->Status, vusAbsent);
    EXPECT_EQ(t.StreamSize(), t.Cursor()->LayoutBlock().size() + 17);
}

TEST(TableDataset, LoadedRecordsEditCancelAndRevert)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Servers.zr");
    WriteTable(path, {"A", "B", "C"});
    TVolgaTable t;
    Declare(t);
    t.LoadFromFile(path);
    ASSERT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.LoadSize(), QFile(path).size());

    // An edit cancelled leaves the record unmodified.
    t.SetRecNo(2);
    t.Edit();
    t.FieldByName("Name")->SetAsString("changed");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "B");
    EXPECT_EQ(t.UpdateStatus(), vusUnmodified);
    EXPECT_FALSE(t.NeedToSave());

    // A posted edit stays when a later edit of the record is cancelled.
    t.Edit();
    t.FieldByName("Name")->SetAsString("B1");
    t.Post();
    t.Edit();
    t.FieldByName("Name")->SetAsString("B2");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "B1");
    EXPECT_EQ(t.UpdateStatus(), vusModified);

    // Revert brings the loaded values back.
    t.RevertRecord();
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "B");
    EXPECT_EQ(t.UpdateStatus(), vusUnmodified);

    // Deleting a loaded record and cancelling brings it back unmodified.
    t.SetRecNo(1);
    t.Delete();
    EXPECT_EQ(Names(t), QStringList({"B", "C"}));
    t.CancelUpdates();
    EXPECT_EQ(Names(t), QStringList({"A", "B", "C"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.Cursor()->RecData(i)->Status, vusUnmodified);

    // Commit makes deletions final; ApplyUpdates writes the file.
    t.SetRecNo(3);
    t.Delete();
    // No path is given: the table writes to the file it was loaded from. The deletion of "C" is
    // still uncommitted here, and the file read back below already lacks it.
    t.ApplyUpdates();
    t.CommitUpdates();
    TVolgaTable again;
    again.LoadFromFile(path);
    EXPECT_EQ(Names(again), QStringList({"A", "B"}));
}

TEST(TableDataset, AutoIncAfterLoadAndNullRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.zr");
    WriteTable(path, {"one", "two", "three"});
    {
        TVolgaTable t;
        t.LoadFromFile(path);
        EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 1);
        // Store order in the file: 3, 1, 2.
        t.Cursor()->Sort("Name", false);
        EXPECT_EQ(t.Cursor()->GetInt(*t.Cursor()->FindFieldInfo("Nr"), t.Cursor()->RecData(0)->Data), 1);  // "one"
        t.SaveToFile(path);
    }
    TVolgaTable t;
    t.LoadFromFile(path);
    QList<int> order;
    for (t.First(); !t.Eof(); t.Next())
        order << t.FieldByName("Nr")->AsInteger();
    EXPECT_EQ(order, QList<int>({1, 2, 3}));  // ascending by the counter field, whatever the file order
    AddRow(t, "four", 0, false);
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 4);
    // The counter gives out the last value plus one. The loaded rows end at 3, so "four" got 4;
    // with the last value raised to 50, "five" gets 51 and the numbers between stay unused.
    t.SetLastAutoInc(50);
    AddRow(t, "five", 0, false);
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 51);

    // Edits never write the counter.
    t.Edit();
    t.FieldByName("Nr")->SetAsInteger(7);
    t.Post();
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 51);

    // A zero integer reads as 0, a zero date as null.
    EXPECT_FALSE(t.FieldByName("Port")->IsNull());
    EXPECT_EQ(t.FieldByName("Port")->Value(), QVariant(0));
    EXPECT_TRUE(t.FieldByName("Added")->IsNull());
    EXPECT_FALSE(t.FieldByName("Added")->Value().isValid());
    EXPECT_TRUE(t.FieldByName("Remark")->IsNull());
}

TEST(TableDataset, FieldValuesAndDefaults)
{
    TVolgaTable t;
    t.FieldDefs = {{"D", TFieldType::ftDate, 0},       {"T", TFieldType::ftDateTime, 0},
                   {"Code", TFieldType::ftString, 8},  {"F", TFieldType::ftFloat, 0},
                   {"Flag", TFieldType::ftBoolean, 0}, {"Memo", TFieldType::ftMemo, 0},
                   {"Txt", TFieldType::ftString, 10}};
    t.Open();
    // Defaults are set on the cursor's field descriptions, which exist once Open has built the
    // layout, and before Append, which fills the new record from them. TODAY, NOW and UNICOD are
    // replaced by computed values; "2.5" and "Yes" are converted to the type of their field.
    t.Cursor()->FindFieldInfo("D")->DefValue = "TODAY";
    t.Cursor()->FindFieldInfo("T")->DefValue = "NOW";
    t.Cursor()->FindFieldInfo("Code")->DefValue = "UNICOD";
    t.Cursor()->FindFieldInfo("F")->DefValue = "2.5";
    t.Cursor()->FindFieldInfo("Flag")->DefValue = "Yes";
    t.Append();
    EXPECT_EQ(t.FieldByName("D")->Value().toDate(), QDate::currentDate());
    // The field returns local wall time labelled as UTC, so the expected value is built the same
    // way. Against the true UTC time the difference would be the zone's offset, 3600 seconds in
    // Berlin in winter. Five seconds allow for the time between Append and this line.
    EXPECT_LT(std::abs(t.FieldByName("T")->Value().toDateTime().secsTo(
                  QDateTime(QDate::currentDate(), QTime::currentTime(), Qt::UTC))), 5);
    EXPECT_EQ(t.FieldByName("Code")->AsString().size(), 8);
    EXPECT_EQ(t.FieldByName("F")->AsFloat(), 2.5);
    EXPECT_TRUE(t.FieldByName("Flag")->AsBoolean());
    t.FieldByName("D")->SetValue(QDate(2024, 2, 29));
    // Longer than the field's size of 10, so it is cut without an error to its first ten
    // characters, "far too lo".
    t.FieldByName("Txt")->SetAsString("far too long for ten");
    {
        // A memo is written through a stream while the record is being appended; the inner block
        // destroys the stream before Post. The same constructor is refused further down, once the
        // table is back in browse state.
        TVolgaBlobStream s(t.FieldByName("Memo"), bmWrite);
        s.Write("line 1\r\n", 8);
    }
    t.Post();
    EXPECT_EQ(t.FieldByName("D")->Value(), QVariant(QDate(2024, 2, 29)));
    // Dates as floating point count days from 1899-12-30: 2024-01-01 is 45292, and 59 days later
    // 2024-02-29 is 45351.
    EXPECT_EQ(t.FieldByName("D")->AsDateTime(), 45351.0);
    EXPECT_EQ(t.FieldByName("Txt")->AsString(), "far too lo");
    EXPECT_EQ(t.FieldByName("Memo")->AsString(), "line 1\r\n");
    EXPECT_EQ(ErrorOf([&] { TVolgaBlobStream s(t.FieldByName("Memo"), bmWrite); }), "Table is not in edit or insert mode");

    // Two codes in a row differ.
    EXPECT_NE(VolgaUniqueCode(QDateTime::currentDateTime()), VolgaUniqueCode(QDateTime::currentDateTime()));
    EXPECT_EQ(VolgaUniqueCode(QDateTime(QDate(2000, 11, 1), QTime(0, 0, 0, 0))).left(5), "00000");
}

TEST(TableDataset, ProtocolErrors)
{
    TVolgaTable t;
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), "Error creating table (no field descriptions)");
    t.SetTableName("/nonexistent/x.zr");
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), "Error opening file /nonexistent/x.zr");
    // Without a name Open no longer looks for a file and builds the table from FieldDefs.
    t.SetTableName(QString());
    Declare(t);
    t.Open();
    EXPECT_EQ(ErrorOf([&] { t.FieldByName("Name")->SetAsString("x"); }), "Table is not in edit or insert mode");
    EXPECT_EQ(ErrorOf([&] { t.Delete(); }), "Number of records is equal to 0");
    t.ReadOnly = true;
    EXPECT_EQ(ErrorOf([&] { t.Append(); }), "You have read only access, you can not add records!");
    t.ReadOnly = false;
    AddRow(t, "A", 1, true);
    t.RecReadOnly = true;
    EXPECT_EQ(ErrorOf([&] { t.Edit(); }), "Read-only record cannot be changed");
    EXPECT_EQ(ErrorOf([&] { t.Delete(); }), "Read-only record cannot be deleted");
    t.RecReadOnly = false;
    t.FieldByName("Port")->ReadOnly = true;
    // A read-only field does not stop Edit; the error comes from the setter. The record is then in
    // edit state and Cancel has to end it.
    t.Edit();
    EXPECT_EQ(ErrorOf([&] { t.FieldByName("Port")->SetAsInteger(2); }), "Field 'Port' is read only!");
    t.Cancel();

    // Key violation on post.
    t.UniqueFieldNames = "Name";
    t.CheckKeyViolation = true;
    t.Append();
    t.FieldByName("Name")->SetAsString("A");
    EXPECT_EQ(ErrorOf([&] { t.Post(); }), "Error saving new record: Key violation");
    // Drops the refused row, so the clone below counts one record.
    t.Cancel();

    // Clones share the store; the source does not close under them.
    TVolgaTable clone;
    // From here t has an open clone and refuses to Close. The order for callers is clones first,
    // then the source.
    clone.LoadFromCursor(t);
    EXPECT_EQ(clone.RecordCount(), 1);
    EXPECT_EQ(t.CloneCount(), 1);
    EXPECT_EQ(ErrorOf([&] { t.Close(); }), "Cloned tables are not closed before source dataset is closed!");
    clone.Close();
    EXPECT_EQ(ErrorOf([&] { t.Close(); }), "no error");
    TVolgaTable orphan;
    // A load mode that needs a source fails in Open, not when the mode is set: first without a
    // table to clone, then without a stream.
    orphan.SetLoadMode(lmClone);
    EXPECT_EQ(ErrorOf([&] { orphan.Open(); }), "Cloned table is not active!");
    orphan.SetLoadMode(lmStream);
    EXPECT_EQ(ErrorOf([&] { orphan.Open(); }), "Loading stream is not assigned");

    // A bad file: the load message after the prefix, nothing left open.
    QTemporaryDir dir;
    QFile bad(dir.filePath("bad.zr"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length is given because the text holds zero bytes: 4 bytes before the X and 8 from it on
    // make 12. Taken as a C string it would end after the first byte.
    bad.write("\x10\0\0\0Xrubbish", 12);
    bad.close();
    TVolgaTable b;
    EXPECT_EQ(ErrorOf([&] { b.LoadFromFile(bad.fileName()); }), "Error opening table: Buffer structure corruption!");
    EXPECT_FALSE(b.Active());
}

TEST(TableDataset, BookmarksClonesAndStreams)
{
    TVolgaTable t;
    Declare(t);
    t.Open();
    for (const char* n : {"A", "B", "C"})
        AddRow(t, n, 0, false);
    t.SetRecNo(2);
    // The bookmark marks the record, not the position of the moment: after First it still leads
    // back to "B".
    const TBookmark mark = t.GetBookmark();
    t.First();
    EXPECT_TRUE(t.BookmarkValid(mark));
    t.GotoBookmark(mark);
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "B");
    // A null bookmark sorts before a real one.
    EXPECT_EQ(TVolgaDataset::CompareBookmarks(nullptr, mark), -1);
    // Record numbers out of range are brought to the nearest end instead of failing: with three
    // records 99 becomes 3 and -4 becomes 1.
    t.SetRecNo(99);
    EXPECT_EQ(t.RecNo(), 3);
    t.SetRecNo(-4);
    EXPECT_EQ(t.RecNo(), 1);

    TVolgaTable clone;
    clone.LoadFromCursor(t);
    t.SetRecNo(3);
    // The clone keeps its own current record, so moving t to 3 did not move it. GotoCurrent brings
    // it to the record t stands on.
    clone.GotoCurrent(t);
    EXPECT_EQ(clone.FieldByName("Name")->AsString(), "C");

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_EQ(t.SaveToStream(buffer), t.StreamSize());
    // Saving leaves the buffer at its end; without going back to the start the load would find
    // nothing to read.
    buffer.seek(0);
    TVolgaTable fromStream;
    fromStream.LoadFromStream(buffer);
    EXPECT_EQ(Names(fromStream), QStringList({"A", "B", "C"}));
    fromStream.First();
    // Each value is followed by a tab, the last one too, so a reader that splits on tabs gets an
    // empty last part.
    EXPECT_EQ(fromStream.GetTabValues("Name;Port"), "A\t0\t");
    clone.Close();
}

TEST(TableDataset, TableViewShowsDataSet)
{
    TVolgaTable t;
    Declare(t);
    t.Open();
    // The model is attached while the table is still empty, so the rows counted below reach it
    // through the table's own changes and not through a reset.
    TVolgaTableModel model(&t);
    QTableView view;
    view.setModel(&model);
    AddRow(t, "DX Summit", 7300, true);
    AddRow(t, "Local", 23, false);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "DX Summit");
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "23");
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "Yes");
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);  // the counter
    // An edit in the view goes through to the table. Model rows count from 0 and record numbers
    // from 1, so row 1 is the record that SetRecNo(2) selects next.
    EXPECT_TRUE(model.setData(model.index(1, 1), "Renamed"));
    t.SetRecNo(2);
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "Renamed");
    t.Delete();
    EXPECT_EQ(model.rowCount(), 1);
    view.show();
    EXPECT_TRUE(ProcessEventsUntil([&] { return view.isVisible(); }));
    // The table closes under a visible view, and the model must then report no rows instead of
    // reading records that are gone.
    t.Close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(TableDataset, CloseLosesUnsavedChangesAndPartialOpenWarns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.zr");
    WriteTable(path, {"kept", "second"});
    {
        TVolgaTable t;
        t.LoadFromFile(path);
        t.Edit();
        t.FieldByName("Name")->SetAsString("lost");
        // Post changes the record in memory. The table is destroyed at the end of this block
        // without a save, so the file keeps "kept".
        t.Post();
        EXPECT_TRUE(t.NeedToSave());
    }
    TVolgaTable t;
    t.LoadFromFile(path);
    EXPECT_EQ(Names(t), QStringList({"kept", "second"}));

    TVolgaTable other;
    other.FieldDefs = {{"Name", TFieldType::ftString, 20}};
    other.UniqueFieldNames = "Name";
    other.Open();
    t.UniqueFieldNames = "Nr";
    // GotoCurrent between tables that share no store finds the record by its key fields, so both
    // must name the same ones; here they are Name and Nr.
    EXPECT_EQ(ErrorOf([&] { other.GotoCurrent(t); }), "Key fields in the tables do not match");
    t.Close();

    // A file cut inside its last record opens partly, with the reason shown.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Two bytes less cut into the record of "second", while "kept" before it stays whole.
    // PartialOpen keeps what was read up to the cut and shows one message; the strict table below
    // throws for the same file.
    file.resize(file.size() - 2);
    file.close();
    // Messages are collected across tests, so the list is emptied first and the count of one
    // belongs to this load.
    ClearRecordedMessages();
    TVolgaTable partial;
    partial.PartialOpen = true;
    partial.LoadFromFile(path);
    EXPECT_EQ(Names(partial), QStringList({"kept"}));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("\r\n\r\nUnexpected end of buffer"));
    TVolgaTable strict;
    EXPECT_EQ(ErrorOf([&] { strict.LoadFromFile(path); }), "Error opening table: Unexpected end of buffer");
}

TEST(TableDataset, PasswordNotesAndPendingChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Scripts.zr");
    {
        TVolgaTable t;
        Declare(t);
        int events = 0;
        // Each event adds 1 when the table becomes pending and 100 when it stops being so, which
        // lets one number tell the kinds apart: 101 at the end is one of each.
        t.OnNeedToSaveChange = [&](TVolgaDataset& d) { events += d.NeedToSave() ? 1 : 100; };
        t.Open();
        t.SetPassword("s3cret");
        t.SetTableNotes("login scripts");
        t.SetDescription("Name", "server name");
        t.SetDefaultValue("Port", "23");
        // Password, notes, description and default value count as one pending change each, but
        // only the first of them raises the event, since the table is pending from then on.
        EXPECT_EQ(t.NeedToSaveCount(), 4);
        EXPECT_EQ(events, 1);
        AddRow(t, "cluster", 7300, true);
        t.SaveToFile(path);
        t.Close();
        EXPECT_EQ(events, 101);  // closing drops the pending changes
    }
    TVolgaTable wrong;
    wrong.SetPassword("guess");
    EXPECT_EQ(ErrorOf([&] { wrong.LoadFromFile(path); }), "Error opening table: Invalid password. Table cannot be open");

    TVolgaTable t;
    // The password has to be set before the load, which checks it and fails without the right one.
    t.SetPassword("s3cret");
    t.LoadFromFile(path);
    EXPECT_TRUE(t.IsPasswordProtected());
    EXPECT_EQ(t.TableNotes(), "login scripts");
    EXPECT_EQ(t.GetDescription("Name"), "server name");
    EXPECT_EQ(t.GetDefaultValue("Port"), "23");
    // Shows that the default was stored in the file. The row is cancelled, so the table has no
    // pending change and still holds "cluster" alone.
    t.Append();
    EXPECT_EQ(t.FieldByName("Port")->AsInteger(), 23);  // the stored default
    t.Cancel();
    EXPECT_FALSE(t.NeedToSave());
    EXPECT_EQ(Names(t), QStringList({"cluster"}));
}

TEST(TableDataset, ModelOutlivesItsTable)
{
    auto t = std::make_unique<TVolgaTable>();
    Declare(*t);
    t->Open();
    AddRow(*t, "A", 1, true);
    TVolgaTableModel model(t.get());
    EXPECT_EQ(model.rowCount(), 1);
    // Destroys the table while the model still points to it. From then on the model must answer as
    // an empty one and not touch the table.
    t.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST(TableDataset, FieldDefsFollowTheLoadedLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.zr");
    WriteTable(path, {"x"});
    TVolgaTable t;
    // The load replaces these definitions with the six fields from the file. They are also what
    // Open uses afterwards, when the name is cleared: the new table has Name with size 20 and no
    // field Other.
    t.FieldDefs = {{"Other", TFieldType::ftInteger, 0}};
    t.LoadFromFile(path);
    ASSERT_EQ(t.FieldDefs.size(), 6u);
    EXPECT_EQ(t.FieldDefs[1].Name, "Name");
    EXPECT_EQ(t.FieldDefs[1].DataType, TFieldType::ftString);
    EXPECT_EQ(t.FieldDefs[1].Size, 20);
    // An empty table of the same layout.
    t.SetTableName(QString());
    t.Open();
    EXPECT_EQ(t.FieldCount(), 6);
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.FieldByName("Name")->Size, 20);
}

TEST(TableDataset, EmptyTableLeavesNoRecordsBehindInClones)
{
    // The store is shared, so emptying it through either table must empty the other too; both
    // directions are run.
    for (bool fromClone : {false, true}) {
        TVolgaTable t;
        Declare(t);
        t.Open();
        for (const char* n : {"A", "B", "C"})
            AddRow(t, n, 1, true);
        TVolgaTable clone;
        clone.LoadFromCursor(t);
        clone.Last();
        // The clone is left in the middle of an edit on the last record. That record vanishes with
        // EmptyTable, so the clone must fall back to browse state.
        clone.Edit();
        (fromClone ? clone : t).EmptyTable();
        for (TVolgaTable* ds : {&t, &clone}) {
            EXPECT_EQ(ds->RecordCount(), 0) << fromClone;
            EXPECT_EQ(ds->State(), TDataSetState::dsBrowse) << fromClone;
            ds->First();
            EXPECT_TRUE(ds->Eof());
            EXPECT_TRUE(ds->FieldByName("Name")->AsString().isEmpty());
        }
        // The emptied store must still take rows, and the old three must not come back with the
        // new one.
        AddRow(clone, "D", 2, false);
        EXPECT_EQ(Names(clone), QStringList({"D"}));
        clone.Close();
    }
}

TEST(TableDataset, DateTimeTextInADaylightSavingGap)
{
    // 02:30 on the day clocks go forward does not exist in local time; the
    // field keeps wall times, so the text still means that time.
    const QByteArray oldTz = qgetenv("TZ");
    // Set for the whole process, hence the restore below. tzset makes the C library take over the
    // new value.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    TVolgaTable t;
    t.FieldDefs = {{"When", TFieldType::ftDateTime, 0}};
    t.Open();
    t.Append();
    t.FieldByName("When")->SetAsString("2024/03/31 02:30:00");
    t.Post();
    // The text is taken while Berlin time is still in force. The check waits until the zone is
    // restored.
    const QString text = t.FieldByName("When")->AsString();
    // A null array means TZ was not set at all, which is not the same as set to nothing; writing
    // an empty value back would change the zone for later tests.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    EXPECT_EQ(text, "2024/03/31 02:30:00");
}

// Date-time stamps that are no date (far beyond the year 9999, infinite, not
// a number) load and show as the empty date, as a date before 1900 does.
TEST(TableDataset, DateTimeStampsOutsideTheDatesShowAsNoDate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Stamps.zr");
    // Stamps are milliseconds on a day count. Day 45352 from 1899-12-30 is 2024-03-01; with 693594
    // added it is day 738946, and 43200000 milliseconds are the twelve hours to noon.
    const double valid = (693594.0 + 45352) * 86400000.0 + 43200000.0;  // 2024-03-01 12:00
    // Day 3652060 in the last line is the first one after 9999-12-31, so it tests the upper limit
    // by a single day, where 1e300 is far beyond it.
    const double stamps[] = {valid, 1e300, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                             3652060.0 * 86400000.0, -1e300};
    {
        // The records are written through the cursor, below the fields, so the stamps reach the
        // file as raw numbers.
        TVolgaCursor c;
        c.AddField("When", vftDateTime);
        c.AddField("Day", vftDate);
        c.AddField("Nr", vftInteger);
        int nr = 0;
        for (double stamp : stamps) {
            TVolgaRecBuf buf = c.NewBuf();
            c.SetFloat(*c.FindFieldInfo("When"), buf, stamp);
            // Day 739000 is 54 days after day 738946, which gives 2024-04-24. The other rows get
            // numbers close to the largest 32-bit integer, far past any date.
            c.SetInt(*c.FindFieldInfo("Day"), buf, nr == 0 ? 739000 : INT32_MAX - nr);
            // Nr counts from 1 while the stamps count from 0, so the loop below finds a row's
            // stamp at nr - 1.
            c.SetInt(*c.FindFieldInfo("Nr"), buf, ++nr);
            QString msg;
            ASSERT_NE(c.SaveRecord(buf, nullptr, msg), nullptr) << msg.toStdString();
        }
        c.SaveToFile(path, {});
    }
    TVolgaTable t;
    t.LoadFromFile(path);
    ASSERT_EQ(t.RecordCount(), int(std::size(stamps)));
    t.First();
    EXPECT_EQ(t.FieldByName("When")->AsString(), "2024/03/01 12:00:00");
    EXPECT_EQ(t.FieldByName("When")->Value().toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(t.FieldByName("Day")->AsString(), "2024/04/24");
    // Starts at the second record; the first holds the valid stamp and was checked above.
    for (t.Next(); !t.Eof(); t.Next()) {
        const int nr = t.FieldByName("Nr")->AsInteger();
        TZrField* when = t.FieldByName("When");
        EXPECT_EQ(when->AsString(), "") << nr;
        EXPECT_EQ(when->AsDateTime(), 0) << nr;
        EXPECT_FALSE(when->Value().toDateTime().isValid()) << nr;
        // Written as a negation so that not-a-number passes too, as comparisons with it are false.
        // 9e18 lies just under the limit of a 64-bit integer. Day 3652060 is about 3.2e14
        // milliseconds and does fit, so its integer value is not checked.
        if (!(std::fabs(stamps[nr - 1]) < 9e18)) {  // no integer
            EXPECT_EQ(when->AsLargeInt(), 0) << nr;
        }
        EXPECT_EQ(t.FieldByName("Day")->AsString(), "") << nr;
        EXPECT_FALSE(t.FieldByName("Day")->Value().toDate().isValid()) << nr;
    }
}

namespace {
// Sets the modification time by hand, after the file is closed, because a later write would set it
// to now. The assertions leave this helper but not the calling test.
void PlantAged(const QString& path, int secondsFromNow)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("stale copy");
    f.close();
    const timespec t = {time(nullptr) + secondsFromNow, 0};
    const timespec times[2] = {t, t};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}
}  // namespace

// Saves killed mid-write leave "name.XXXXXX" beside the table and its
// backup; loading the table removes those older than their file.
TEST(TableDataset, LoadRemovesStaleSaveTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Favorites.zr");
    {
        TVolgaTable t;
        Declare(t);
        t.SaveOptions = TVolgaSaveOption::savAutoBackup;
        t.Open();
        AddRow(t, "A", 1, true);
        t.SaveToFile(path);
        t.SaveToFile(path);  // the second save keeps a backup
    }
    ASSERT_TRUE(QFile::exists(dir.filePath("Favorites.~d")));
    PlantAged(dir.filePath("Favorites.zr.QwErTy"), -3600);
    PlantAged(dir.filePath("Favorites.~d.AsDfGh"), -3600);
    PlantAged(dir.filePath("Favorites.zr.NewerA"), 3600);  // a save in progress: held open
    // The handle stays open during the load. NewerA and NewerB have the same age, so being held
    // open is all that keeps the first while the second goes.
    QFile inProgress(dir.filePath("Favorites.zr.NewerA"));
    ASSERT_TRUE(inProgress.open(QIODevice::ReadOnly));
    PlantAged(dir.filePath("Favorites.zr.NewerB"), 3600);  // killed after the last good save
    PlantAged(dir.filePath("Favorites.zr.tmp"), -3600);
    PlantAged(dir.filePath("Other.zr.QwErTy"), -3600);

    // This table does not ask for backups, yet the copy beside Favorites.~d is removed as well.
    // Left are the suffix "tmp", which is not six letters long, and the copy that belongs to
    // another table.
    TVolgaTable t;
    t.LoadFromFile(path);
    EXPECT_EQ(Names(t), QStringList({"A"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"Favorites.zr", "Favorites.zr.NewerA", "Favorites.zr.tmp", "Favorites.~d", "Other.zr.QwErTy"}));
}

// The saving process of TableSaveKill: loads the table and saves it once
// with a backup.
TEST(TableSaveKill, Child)
{
    // The variable holds the table's path and is set by the parent test. In an ordinary run it is
    // missing and the test skips itself.
    const QString path = qEnvironmentVariable("KAVRO_TABLE_SAVE_CHILD");
    if (path.isEmpty())
        GTEST_SKIP() << "the saving process of TableSaveKill";
    TVolgaTable t;
    t.SaveOptions = TVolgaSaveOption::savAutoBackup;
    t.LoadFromFile(path);
    t.SaveToFile(path);
}

namespace {
QStringList FilesIn(const QTemporaryDir& dir)
{
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}
// Expected lists go through the same sort as FilesIn, so the two can be compared whole whatever
// order the folder gives.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// Files of other shapes that the clean-up must leave.
void PlantOthers(const QTemporaryDir& dir)
{
    // Each name breaks the pattern in one way: another table's name, digits in the suffix, seven
    // letters, something after the suffix, or no extension before it. All are an hour old, so it
    // is not their age that keeps them.
    for (const char* other : {"Other.~d.QwErTy", "Other.zr.QwErTy", "Favorites.~d.Abc123", "Favorites.~d.AbCdEfG",
                              "Favorites.zr.AbCdEf.x", "Favorites.QwErTy"})
        PlantAged(dir.filePath(QString::fromLatin1(other)), -3600);
}
}  // namespace

// kill -9 of a save at the rename of its backup and at that of the table
// (strace stops the saving process right there): the copy left beside the
// table goes at the table's next open, and nothing else of the folder.
TEST(TableSaveKill, KilledAtEitherRenameLeavesNothingAfterTheNextOpen)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "scripts/setup.sh installs strace";
    // The number picks which rename is hit: the first moves the backup into place, the second the
    // table. The text is the start of the name the killed save leaves behind.
    for (const auto& [when, left] : {std::pair{"1", "Favorites.~d."}, std::pair{"2", "Favorites.zr."}}) {
        SCOPED_TRACE(left);
        QTemporaryDir dir;
        const QString path = dir.filePath("Favorites.zr");
        WriteTable(path, {"A", "B"});
        {
            TVolgaTable t;
            t.SaveOptions = TVolgaSaveOption::savAutoBackup;
            t.LoadFromFile(path);
            t.SaveToFile(path);  // the backup exists: both saves go through a named copy and a rename
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KAVRO_TABLE_SAVE_CHILD", path);
        child.setProcessEnvironment(env);
        // strace runs this same executable with the filter set to the child test, and sends
        // SIGKILL at the chosen rename call. Its own output is thrown away.
        child.start(strace, {"-f", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
                             QStringLiteral("inject=rename,renameat,renameat2:signal=SIGKILL:when=") + QLatin1String(when),
                             QCoreApplication::applicationFilePath(), "--gtest_filter=TableSaveKill.Child"});
        // The exit code is not looked at, since the child is meant to die; the files it leaves
        // show whether it was hit.
        ASSERT_TRUE(child.waitForFinished(30000));
        const QStringList afterKill = FilesIn(dir);
        // Table, backup and one left copy. A child that was not killed would have finished its
        // renames and left two files.
        ASSERT_EQ(afterKill.size(), 3) << afterKill.join(u' ').toStdString();
        ASSERT_TRUE(afterKill.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(QLatin1String(left)) +
                                                        QStringLiteral("[A-Za-z]{6}$")))
                        .size() == 1)
            << afterKill.join(u' ').toStdString();
        PlantOthers(dir);
        const QStringList others = FilesIn(dir).filter(QRegularExpression(QStringLiteral("Other|Abc123|AbCdEf|QwErTy")));
        TVolgaTable t;
        t.LoadFromFile(path);
        // Whichever rename was hit, the table still loads with both rows, as the new content had
        // not yet replaced the old file.
        EXPECT_EQ(Names(t), QStringList({"A", "B"}));
        EXPECT_EQ(FilesIn(dir), Sorted(QStringList({"Favorites.zr", "Favorites.~d"}) + others));
    }
}

// A backup's first save killed where the file system has no unnamed
// temporary files: "name.~d.XXXXXX" and no "name.~d". The table's next open
// judges it by the table and removes it.
TEST(TableSaveKill, FirstBackupsCopyWithoutTheBackupGoesAtTheNextOpen)
{
    // The copy goes whether it is an hour older or an hour newer than the table, because no
    // process holds it open.
    for (const int age : {-3600, 3600}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("Favorites.zr");
        WriteTable(path, {"A"});
        PlantAged(dir.filePath("Favorites.~d.AsDfGh"), age);
        PlantOthers(dir);
        // The filter takes the planted names and not the suffix AsDfGh, so the copy is missing
        // from the expected list and must be gone after the load.
        const QStringList others = FilesIn(dir).filter(QRegularExpression(QStringLiteral("Other|Abc123|AbCdEf|QwErTy")));
        TVolgaTable t;
        t.LoadFromFile(path);
        EXPECT_EQ(Names(t), QStringList({"A"}));
        EXPECT_EQ(FilesIn(dir), Sorted(QStringList({"Favorites.zr"}) + others)) << age;
    }
}
