/*
 * Runs the callbook windows, the DBF import and the import set-up dialogs against temporary
 * databases and files, then checks stored rows and recorded message boxes. The shared fixture adds
 * a view file and a reference database to a real log and points the global DataBaseModule at that
 * database while a test runs. Answers to question boxes are queued before the click that asks
 * them, and old messages are cleared where a later step counts its own. Callbook values are read
 * back through separate connections, so those checks see what reached the file. The mask tests
 * need no log and run without the fixture.
 */
#include "qso/callbook/InternalCallbookForm.h"
#include "qso/callbook/RICTableForm.h"
#include "qso/callbook/SelectBaseAndLogForm.h"
#include "qso/callbook/SetupImportTXTForm.h"
#include "qso/entry/FindDataForCall.h"
#include "qso/save/QSOEntrySave.h"
#include "exchange/StateCountyAreas.h"
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/DbfTestBytes.h"
#include "Utils/tests/support/TestSupport.h"
#include "CountryLogFixture.h"
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The i-th box shown ends in `text` (after the program's own heading).
bool Says(size_t i, const char* text)
{
    // The bounds test comes first, so an index past the last recorded box gives false and a failed
    // expectation instead of a read outside the container.
    return i < RecordedMessages().size() && RecordedMessages()[i].Text.endsWith(QString::fromUtf8(text));
}

// A real log and cty.dat (the fixture's), the view file, and the reference
// database of the data folder with the US state/county separator ",".
struct CallbookFixture : TCountryLogFixture {
    // The station hook hands out this raw pointer, so TearDown clears the hook while the object
    // still exists.
    std::unique_ptr<TZrIniFile> View;
    std::unique_ptr<TDataBaseModule> Reference;
    TDataBaseModule* SavedReference = nullptr;

    void SetUp() override
    {
        TCountryLogFixture::SetUp();
        // A skip in the base set-up returns from that function alone, so this one has to stop by
        // itself before it touches a log that may not be there.
        if (IsSkipped())
            return;
        View = std::make_unique<TZrIniFile>(Log.Dir.filePath("kavro_view.ini"));
        StationHooks().ViewIni = [this] { return View.get(); };
        // The old pointer is kept because DataBaseModule is global: the code under test reads it
        // directly, and TearDown has to put back what stood there before.
        SavedReference = DataBaseModule;
        Reference = std::make_unique<TDataBaseModule>(Log.Dir.path());
        DataBaseModule = Reference.get();
        Reference->DataBaseConnection.Execute(
            "INSERT INTO SecondaryArea (DXCC, PrimaryAdminCode, SecondaryAdminCode, Separator) VALUES ('K', 'CT', 'Hartford', ',')");
        // The reset follows both the pointer swap and the insert, so separators looked up from
        // here on come from this database and include the ',' row.
        ResetAreaSeparators();
    }
    void TearDown() override
    {
        // The global goes back to the old module before the temporary one is destroyed. In the
        // other order it would point at a deleted object for a moment.
        DataBaseModule = SavedReference;
        Reference.reset();
        ResetAreaSeparators();
        StationHooks().ViewIni = nullptr;
    }
    // Opens a connection of its own for the one query, so the number comes from the file and not
    // from a data set some form holds in memory. A result that is not a number reads as 0.
    static int Scalar(const QString& file, const QString& sql)
    {
        TZrConnection c;
        c.Open(file);
        return c.ExecuteScalar(sql).toInt();
    }
    // A column name cannot be a bound parameter, so it is joined into the SQL text and has to be a
    // plain column name. The call is bound.
    static QString Stored(const QString& call, const char* column)
    {
        TZrConnection c;
        c.Open(InternalCallbookFile());
        return c.ExecuteScalar(QStringLiteral("SELECT ") + column + " FROM Calls WHERE Call = :c", {{"c", call}}).toString();
    }
    static int CallbookRows() { return Scalar(InternalCallbookFile(), "SELECT count(*) FROM Calls"); }
};

TEST_F(CallbookFixture, AddOrUpdateCallAddsOnceAndNeverBlanks)
{
    TInternalCallbookForm form;
    // The steps run in order on one form and one table, so each expected row builds on the one
    // before: Köln from the second step is still expected in the last. A null StoredName skips the
    // look at the stored row. In the last step a locator of 12 characters comes back as its first
    // 10.
    struct Step {
        const char *Call, *Name, *QTH, *WWLoc;
        int Added, Edited;
        const char *StoredName, *StoredQTH, *StoredLoc;
    } steps[] = {
        {"DL1ABC", "Hans", "Bonn", "JO30", 1, 0, "Hans", "Bonn", "JO30"},
        {"DL1ABC", "", "Köln", "", 0, 1, "Hans", "Köln", "JO30"},        // an empty name keeps the stored one
        {"DL1ABC", "", "", "", 0, 1, "Hans", "Köln", "JO30"},            // nothing new still counts as edited
        {"", "Nobody", "", "", 0, 0, nullptr, nullptr, nullptr},         // no call: nothing
        {"DL1ABC", "", "", "JO30AB12CD34", 0, 1, "Hans", "Köln", "JO30AB12CD"},  // cut to the column
    };
    for (const Step& s : steps) {
        // Both counters start again at 0 for each step, so they show what this single call added
        // to them.
        int added = 0, edited = 0;
        form.AddOrUpdateCall(s.Call, s.Name, s.QTH, "", "", "", s.WWLoc, added, edited);
        EXPECT_EQ(added, s.Added) << s.Call << '/' << s.Name;
        EXPECT_EQ(edited, s.Edited) << s.Call << '/' << s.Name;
        if (s.StoredName) {
            EXPECT_EQ(Stored("DL1ABC", "Name"), s.StoredName);
            EXPECT_EQ(Stored("DL1ABC", "QTH"), s.StoredQTH);
            EXPECT_EQ(Stored("DL1ABC", "WWLoc"), s.StoredLoc);
        }
    }
    // Four of the five steps name the same call and one names none, which leaves a single row.
    EXPECT_EQ(CallbookRows(), 1);
    EXPECT_TRUE(RecordedMessages().empty());
}

// The window read again after a save of the QSO entry window, when its
// table cannot be read (gone under it): said, and nothing reaches the save.
TEST_F(CallbookFixture, ARefreshThatCannotReadTheTableSaysWhy)
{
    TInternalCallbookForm form;
    int added = 0, edited = 0;
    form.AddOrUpdateCall("DL1ABC", "Hans", "Bonn", "", "", "", "JO30", added, edited);
    // This first read succeeds and proves the row was visible, so the later failure can come from
    // nothing but the missing table.
    form.Refresh();
    ASSERT_EQ(form.DataSet().RecordCount(), 1);
    ClearRecordedMessages();
    {
        // The rename goes through a second connection that is closed at the end of the block,
        // before the form reads again.
        TZrConnection c;
        c.Open(InternalCallbookFile());
        c.Execute("ALTER TABLE Calls RENAME TO Gone");
    }
    // The database error has to end inside Refresh as one message box. An exception leaving it
    // would reach the caller, which is the save of a QSO.
    EXPECT_NO_THROW(form.Refresh());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));
    // The table gets its name back while the form still exists, because closing the form works on
    // this same file.
    TZrConnection c;
    c.Open(InternalCallbookFile());
    c.Execute("ALTER TABLE Gone RENAME TO Calls");
}

TEST_F(CallbookFixture, FillFromALogGivesOneRowPerCallAndTheListShowsThem)
{
    auto qso = [this](const char* call, const char* name, const char* qth) {
        Log.C().Execute("INSERT INTO Main (Call, Name, QTH, DateQSO, TimeQSO) VALUES (:c, :n, :q, 45000, 0.5)",
                        {{"c", call}, {"n", name}, {"q", qth}});
    };
    qso("DL1ABC", "Hans", "");
    qso("DL1ABC", "", "Bonn");  // a second QSO adds only what the first lacked
    qso("G4XYZ", "John", "London");
    TInternalCallbookForm form;
    form.AddAllCallsFromLog(Log.Path, "Main");
    // Three QSOs give two additions, the first DL1ABC and G4XYZ, and one edit, the second DL1ABC.
    // That edit brings the town, and its empty name leaves Hans in place.
    EXPECT_EQ(form.LastAdded, 2);
    EXPECT_EQ(form.LastEdited, 1);
    EXPECT_EQ(Stored("DL1ABC", "Name"), "Hans");
    EXPECT_EQ(Stored("DL1ABC", "QTH"), "Bonn");
    EXPECT_EQ(form.DataSet().RecordCount(), 2);
    EXPECT_EQ(form.CallEdit->text(), "DL1ABC");  // the list in call order, first row in the edits
    // The text after << is evaluated when the check fails, so reading element 0 does no harm while
    // the list is empty.
    EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].Text.toStdString();
}

TEST_F(CallbookFixture, TableImportNeedsACallColumnAndSplitsCountyFromState)
{
    const QString source = Log.Dir.filePath("export.mdb");
    QString error;
    CreateAccessDatabase(source, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    {
        TZrConnection c;
        c.Open(source);
        // The space in the table name needs the brackets here, while LoadFromMdb is given the bare
        // name and has to cope with it.
        c.Execute("CREATE TABLE [Old calls] (Callsign VARCHAR(20), Nm VARCHAR(50), St VARCHAR(50), Cty VARCHAR(50))");
        c.Execute("INSERT INTO [Old calls] VALUES ('W1AW', 'Hiram', 'CT,Hartford', 'ignored')");
        c.Execute("INSERT INTO [Old calls] VALUES ('K1ABC', 'Ann', 'MA', '')");
        c.Execute("INSERT INTO [Old calls] VALUES ('DL1ABC', '', '', '')");
    }
    TInternalCallbookForm form;
    int added = 0, edited = 0;
    // K1ABC is stored beforehand with a state and county that differ from the source. The import
    // can then show that it fills the name and leaves this pair alone.
    form.AddOrUpdateCall("K1ABC", "", "", "", "NH", "Cheshire", "", added, edited);

    // Call is left unset on purpose for the first run, while the other columns are already valid.
    // The refusal can then be due to the call column alone.
    TInternalCallbookImportColumns columns;
    columns.Name = "Nm";
    columns.State = "St";
    columns.County = "Cty";
    columns.CountyFromState = true;
    ClearRecordedMessages();
    form.LoadFromMdb(source, "Old calls", columns);
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_PRED2(Says, 0, "Field for call not set!");
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
    // The closing summary appears even after the refusal, with both counts at 0, so a refused
    // import shows two boxes and a good one shows one.
    EXPECT_PRED2(Says, 1, "Convert:\r\nNew Rec  - 0\r\nEdit Rec - 0");
    EXPECT_EQ(RecordedMessages()[1].Caption, "Convert from text file");
    EXPECT_EQ(CallbookRows(), 1);

    columns.Call = "Callsign";
    ClearRecordedMessages();
    form.LoadFromMdb(source, "Old calls", columns);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    // W1AW and DL1ABC are new, and K1ABC was there already, which makes 2 and 1.
    EXPECT_PRED2(Says, 0, "Convert:\r\nNew Rec  - 2\r\nEdit Rec - 1");
    // The state holds the separator: both from it, the county column unused.
    EXPECT_EQ(Stored("W1AW", "State"), "CT");
    EXPECT_EQ(Stored("W1AW", "County"), "Hartford");
    EXPECT_EQ(Stored("W1AW", "Name"), "Hiram");
    // No separator in it: neither, so the stored pair stays.
    EXPECT_EQ(Stored("K1ABC", "State"), "NH");
    EXPECT_EQ(Stored("K1ABC", "County"), "Cheshire");
    EXPECT_EQ(Stored("K1ABC", "Name"), "Ann");
    EXPECT_EQ(CallbookRows(), 3);
}

TEST_F(CallbookFixture, DeleteAllAsksTwiceAndFindCallTakesWildcardsAsText)
{
    {
        TInternalCallbookForm form;
        int added = 0, edited = 0;
        // '_' and '%' are wildcards in SQL LIKE. These calls are chosen so that a search which
        // treats them as such stops on a different row.
        for (const char* call : {"ABC1", "AB_1", "AB%2", "DL1ABC"})
            form.AddOrUpdateCall(call, "", "", "", "", "", "", added, edited);
        form.OpenCallsTable();
        struct Find {
            const char *Typed, *Current;
        } finds[] = {{"AB_", "AB_1"}, {"AB%", "AB%2"}, {"AB", "AB%2"}, {"DL", "DL1ABC"}, {"", "AB%2"}};
        // In call order AB%2 stands first, because '%' sorts before digits, letters and '_'.
        // Typing "AB_" must still reach AB_1, where a wildcard would have stopped at AB%2. Plain
        // "AB" and an empty search both land on the first row, AB%2.
        for (const Find& f : finds) {
            form.FindCallEdit->clear();
            QTest::keyClicks(form.FindCallEdit, f.Typed);
            // Typing an empty string sends no key events, so the handler is called directly to
            // test the empty search.
            if (!*f.Typed)
                form.FindCallChanged("");
            EXPECT_EQ(form.DataSet().Value("Call").toString(), f.Current) << f.Typed;
        }
        ClearRecordedMessages();
        // Both questions need a yes. Here the second is refused, and all four rows have to
        // survive.
        QueueMsgAnswer(IDYES);
        QueueMsgAnswer(IDNO);
        form.DeleteAllCallsMenuClick();
        EXPECT_EQ(CallbookRows(), 4);
        QueueMsgAnswer(IDYES);
        QueueMsgAnswer(IDYES);
        form.DeleteAllCallsMenuClick();
        // The two runs recorded two boxes each, so indexes 2 and 3 belong to the second run, the
        // one that deletes.
        ASSERT_EQ(RecordedMessages().size(), 4u);
        EXPECT_PRED2(Says, 2, "Are you sure?");
        EXPECT_PRED2(Says, 3, "All record will be delete!\r\nAre you sure?");
        EXPECT_EQ(RecordedMessages()[3].Caption, "Warning!");
        EXPECT_EQ(CallbookRows(), 0);
        EXPECT_EQ(form.DataSet().RecordCount(), 0);
    }
}

TEST_F(CallbookFixture, ClosingCompactsTheFileAndAViewSaveDoesNot)
{
    const QString file = InternalCallbookFile();
    // The form does not exist yet, so the file and its Calls table have to be created before the
    // direct inserts below.
    EnsureInternalCallbook(file);
    {
        TZrConnection c;
        c.Open(file);
        // One transaction around the 3000 inserts saves a commit for each row, which would make
        // the test very slow.
        c.BeginTrans();
        for (int i = 0; i < 3000; ++i)
            c.Execute("INSERT INTO Calls (Call, Name, QTH) VALUES (:c, 'A name of some length', 'A town of some length')",
                      {{"c", QStringLiteral("DL%1").arg(i)}});
        c.CommitTrans();
        c.Execute("DELETE FROM Calls");
    }
    // SQLite keeps the pages of deleted rows in a free list until the file is compacted. A count
    // above 0 therefore means not compacted, and 0 after the close means it was.
    auto freePages = [&file] { return Scalar(file, "PRAGMA freelist_count"); };
    ASSERT_GT(freePages(), 0);
    // Created on the heap so that the test decides when the form goes: its deletion is the step
    // that has to compact the file.
    auto* form = new TInternalCallbookForm;
    form->show();
    form->SaveState();  // the main window's view save
    EXPECT_GT(freePages(), 0);
    delete form;
    EXPECT_EQ(freePages(), 0);
    // The accessor must give null after the deletion, or other code would go on using a form that
    // is gone.
    EXPECT_EQ(InternalCallbookForm(), nullptr);
}

// --- RIC callbook ---------------------------------------------------------------

const std::vector<TDbfFixField> RICFields = {
    {"CALL_", 'C', 10}, {"FAM_", 'C', 12}, {"IM_", 'C', 10},    {"OTCH_", 'C', 10}, {"IND_", 'C', 6},
    {"REG_", 'C', 10},  {"GOR_", 'C', 10}, {"ULIC_", 'C', 10},  {"TEL_", 'C', 8},   {"PRIM_", 'C', 8},
    {"STRANA_", 'C', 8}, {"EMAIL_", 'C', 16}, {"URL_", 'C', 10}, {"RDA_", 'C', 6},
};
// Иван, Москва, Петров in IBM 866.
const char* const Ivan = "\x88\xa2\xa0\xad";
const char* const Moskva = "\x8c\xae\xe1\xaa\xa2\xa0";
const char* const Petrov = "\x8f\xa5\xe2\xe0\xae\xa2";

// Builds one record with its values in the order of RICFields, 14 for 14 fields, so a change to
// that list has to be followed here. The flag is the DBF deletion mark: a blank for a live record,
// '*' for a deleted one. Family name, index and the last field are the same in all records.
QByteArray RICRec(char flag, const char* call, const char* im, const char* gor, const char* email)
{
    return Rec(RICFields, flag, {call, Petrov, im, "", "101000", "", gor, "", "", "", "", email, "", "MA-01"});
}

// Reads through the global module, which the fixture has pointed at its own reference database,
// the same one the imports below write to.
int RICRows() { return DataBaseModule->DataBaseConnection.ExecuteScalar("SELECT count(*) FROM RIC").toInt(); }

TEST_F(CallbookFixture, RICImportDecodesCyrillicKeepsTheSourceAndFeedsTheLookUp)
{
    // No end mark and a deleted record: a file as other programs leave it.
    const QByteArray bytes = DbfBytes(RICFields,
                                      {RICRec(' ', "UA3AAA", "Old", "Old", ""), RICRec('*', "RA3BBB", "Deleted", "", ""),
                                       RICRec(' ', "UA3AAA", Ivan, Moskva, "ua3aaa@mail.ru")},
                                      0, false);
    const QString file = Log.Dir.filePath("ric.dbf");
    ASSERT_TRUE(WriteTestFile(file, bytes));
    // An import that opened its source for writing would fail here. The time stamp and the bytes
    // are compared afterwards as well.
    QFile::setPermissions(file, QFileDevice::ReadOwner);  // read-only media
    const QDateTime modified = QFileInfo(file).lastModified();
    // The same file is imported twice to show that a repeat stores no call a second time.
    for (int run = 0; run < 2; ++run) {
        int64_t steps = 0;
        // The callback returns true to go on. Its step count has to equal the number of records,
        // with the deleted one included.
        const TRICImportResult r = ImportRICCallbook(DataBaseModule->DataBaseConnection, file, [&steps](int64_t) { return ++steps, true; });
        EXPECT_TRUE(r.Opened && r.Completed) << run;
        EXPECT_EQ(r.Records, 3) << run;
        EXPECT_EQ(steps, 3) << run;
        // Three records give two rows: UA3AAA occurs twice and shares one, and RA3BBB is stored
        // although its record is marked deleted.
        EXPECT_EQ(RICRows(), 2) << run;  // the second run only updates
    }
    EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(QFileInfo(file).lastModified(), modified);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    TZrConnection& c = DataBaseModule->DataBaseConnection;
    EXPECT_EQ(c.ExecuteScalar("SELECT FAM FROM RIC WHERE CALL = 'UA3AAA'").toString(), QString::fromUtf8("Петров"));
    EXPECT_EQ(c.ExecuteScalar("SELECT IND FROM RIC WHERE CALL = 'UA3AAA'").toString(), "101000");

    TFindDataForCallSources sources;
    sources.Today = TodayDayNumber();
    // Of the sources, this is the one the test switches on, so the name, town and address found
    // below come from the imported table.
    sources.InsertDataFromRICCallbook = true;
    sources.RICInfo = [](const QString& call, QString& name, QString& town, QString& email) {
        GetRICInfo(*DataBaseModule, call, name, town, email);
    };
    auto data = TFindDataForCallDataClass::Create(1, "UA3AAA", "20M", "CW", false);
    CompleteFindDataForCall(*data, sources);
    EXPECT_EQ(data->FName, QString::fromUtf8("Иван"));  // the later record of the call
    EXPECT_EQ(data->FQTH, QString::fromUtf8("Москва"));
    EXPECT_EQ(data->FEMail, "ua3aaa@mail.ru");
}

TEST_F(CallbookFixture, RICFileWithoutAFieldStoresNothingAndBreakStops)
{
    // Every field but the last is kept, and the 13 values below match the 13 that remain. The file
    // is sound in itself and lacks just one column the import needs.
    std::vector<TDbfFixField> fields(RICFields.begin(), RICFields.end() - 1);  // no RDA_
    std::vector<const char*> values = {"UA3AAA", "", Ivan, "", "", "", Moskva, "", "", "", "", "", ""};
    const QString file = Log.Dir.filePath("short.dbf");
    ASSERT_TRUE(WriteTestFile(file, DbfBytes(fields, {Rec(fields, ' ', values)})));
    // An empty callback is accepted, so a caller that shows no progress need not supply one.
    TRICImportResult r = ImportRICCallbook(DataBaseModule->DataBaseConnection, file, {});
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(RICRows(), 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("RDA_")) << RecordedMessages()[0].Text.toStdString();

    const QString full = Log.Dir.filePath("full.dbf");
    ASSERT_TRUE(WriteTestFile(full, DbfBytes(RICFields, {RICRec(' ', "UA1A", Ivan, Moskva, ""), RICRec(' ', "UA2B", Ivan, Moskva, ""),
                                                          RICRec(' ', "UA3C", Ivan, Moskva, "")})));
    // The callback says stop once it is told 2. UA1A and UA2B are in the table by then, and UA3C
    // does not get there. The table was empty before, since the short file stored nothing.
    r = ImportRICCallbook(DataBaseModule->DataBaseConnection, full, [](int64_t done) { return done < 2; });
    EXPECT_TRUE(r.Opened);
    EXPECT_FALSE(r.Completed);
    EXPECT_EQ(RICRows(), 2);  // what was stored before Break stays
}

TEST_F(CallbookFixture, ClearRICTableAsksFirst)
{
    ASSERT_TRUE(WriteTestFile(Log.Dir.filePath("one.dbf"), DbfBytes(RICFields, {RICRec(' ', "UA3AAA", Ivan, Moskva, "")})));
    ImportRICCallbook(DataBaseModule->DataBaseConnection, Log.Dir.filePath("one.dbf"), {});
    // Opened after the import, so the window starts on a table that holds one row.
    TRICTableForm form;
    form.show();
    QueueMsgAnswer(IDNO);
    form.ClearRICTableMenuClick();
    EXPECT_EQ(RICRows(), 1);
    QueueMsgAnswer(IDYES);
    form.ClearRICTableMenuClick();
    EXPECT_EQ(RICRows(), 0);
    // The window must still have a data set after the clearing, now an empty one. The assertion
    // also guards the dereference that follows.
    ASSERT_NE(form.DataSet(), nullptr);
    EXPECT_EQ(form.DataSet()->RecordCount(), 0);
}

// --- Import set-up dialogs ----------------------------------------------------

TEST_F(CallbookFixture, SelectBaseAndLogHidesTheProgramsTablesAndRefusesAForeignFile)
{
    const QString file = Log.Dir.filePath("Log/Tables.kvr2");
    QString error;
    CreateAccessDatabase(file, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    {
        TZrConnection c;
        c.Open(file);
        // Modes and Bands are names of the program's own tables and must be left out of the list.
        // The index created below must not turn up as a log either.
        for (const char* t : {"Modes", "Bands", "Contest 2019"})
            c.Execute(QStringLiteral("CREATE TABLE [%1] (Call VARCHAR(20))").arg(t));
        c.Execute("CREATE INDEX CallIndex ON [Contest 2019] (Call)");
    }
    TSelectBaseAndLogForm select;
    ASSERT_TRUE(select.OpenBase(file));
    QStringList listed;
    for (int i = 0; i < select.LogsListBox->count(); ++i)
        listed << select.LogsListBox->item(i)->text();
    EXPECT_EQ(listed, QStringList{"Contest 2019"});
    // SelectBaseName is how the caller learns the choice, so it has to stay empty while no log is
    // selected.
    select.OKButtonClick();  // nothing selected: stays open, no result
    EXPECT_TRUE(select.SelectBaseName.isEmpty());

    // A real Access file (its first bytes) is no database this program opens.
    const QString access = Log.Dir.filePath("old.mdb");
    // The header is 4 bytes plus the 15 of "Standard Jet DB", together 19. The length is passed
    // explicitly because the text holds zero bytes, at which a plain C string would end.
    QByteArray jet(4096, '\0');
    jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    ASSERT_TRUE(WriteTestFile(access, jet));
    ClearRecordedMessages();
    EXPECT_FALSE(select.OpenBase(access));
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("Error open DataBase!"));
    EXPECT_EQ(RecordedMessages().back().Caption, "Error!");
    // The same dialog listed "Contest 2019" a moment ago. A failed open must clear that, or the
    // user could pick a log of the earlier file.
    EXPECT_EQ(select.LogsListBox->count(), 0);
}

TEST(TxtMask, FieldsLiteralsAndDates)
{
    // Taken as a whole day number, since the checks below cut the time off the parsed dates too.
    const int today = int(QDateToDateTime(QDate::currentDate()));
    // Text outside the angle brackets has to match literally, and that includes '*', '[' and '%',
    // which are special in other pattern languages. A mask without date fields yields today for
    // both dates. With the format YYYY, 2019 becomes 1 January as the start and 31 December as the
    // end, so the range covers the whole year.
    struct Case {
        const char *Mask, *Line;
        bool Matches;
        const char *Call, *Manager;
        int From, To;  // 0: today
    } cases[] = {
        {"<DXCall> <Manager>", "DL1ABC DL2XYZ", true, "DL1ABC", "DL2XYZ", 0, 0},
        {"<DXCall>;<Manager>;", "DL1ABC DL2XYZ", false, "", "", 0, 0},
        {"<dxcall>;<Manager>;", "DL1ABC;DL2XYZ;", true, "", "DL2XYZ", 0, 0},  // another case feeds no result
        {"<DXCall>;<FromDate>;<ToDate>;", "DL1ABC;2019;2019;", true, "DL1ABC", "", int(EncodeDate(2019, 1, 1)),
         int(EncodeDate(2019, 12, 31))},
        {"<DXCall>@<Manager>*", "DL1ABC@DL2XYZ*", true, "DL1ABC", "DL2XYZ", 0, 0},
        {"<DXCall>[<Manager>%", "DL1ABC[DL2XYZ%", true, "DL1ABC", "DL2XYZ", 0, 0},
        {"<DXCall>@<Manager>*", "DL1ABC DL2XYZ", false, "", "", 0, 0},
    };
    for (const Case& c : cases) {
        // A new form for each case keeps field values of one mask from showing up in the next.
        TSetupImportTXTForm form;
        form.FormatTXTFileEdit->setText(c.Mask);
        form.FromDateFormatEdit->setText("YYYY");
        form.ToDateFormatEdit->setText("YYYY");
        QString call, manager, info;
        TDateTime from = 0, to = 0;
        EXPECT_EQ(form.GetDataFromStr(c.Line, call, manager, info, from, to), c.Matches) << c.Mask;
        EXPECT_EQ(call, c.Call) << c.Mask;
        EXPECT_EQ(manager, c.Manager) << c.Mask;
        // The dates are compared for matching lines. Call and manager are checked on a miss too,
        // where they have to stay empty.
        if (c.Matches) {
            EXPECT_EQ(int(from), c.From ? c.From : today) << c.Mask;
            EXPECT_EQ(int(to), c.To ? c.To : today) << c.Mask;
        }
    }
    TSetupImportTXTForm form;
    form.FormatTXTFileEdit->setText("<dxcall>;<Manager>;");
    QString call, manager, info;
    TDateTime from = 0, to = 0;
    form.GetDataFromStr("DL1ABC;DL2XYZ;", call, manager, info, from, to);
    // Field names are looked up exactly as the mask spells them. The value is therefore found
    // under "dxcall" and not under "DXCall", which is why the result for the call stayed empty
    // above.
    EXPECT_EQ(form.GetValueFromFieldTxt("dxcall"), "DL1ABC");
    EXPECT_EQ(form.GetValueFromFieldTxt("DXCall"), "");
}

TEST(TxtMask, TheDefaultMaskOnALineWithoutSemicolonsSaysSo)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("managers.txt");
    ASSERT_TRUE(WriteTestFile(file, "DL1ABC DL2XYZ\r\nG4AAA G4BBB\r\n"));
    ClearRecordedMessages();
    TSetupImportTXTForm form;
    // LoadSample takes its line from this file, so the name has to be set first. The first of the
    // two lines becomes the sample.
    form.FileName = file;
    form.LoadSample();
    EXPECT_EQ(form.SampleEdit->text(), "DL1ABC DL2XYZ");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    // The box shows the mask with its fields replaced by %s and the literal semicolons kept, which
    // are what the sample line lacks.
    EXPECT_PRED2(Says, 0, "Not valid mask: %s;%s;");
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
    EXPECT_EQ(form.FromDateValueLabel->text(), "<No data>");
    ClearRecordedMessages();
    // Setting the text is enough to parse the sample again. No further call to the form is made
    // before the labels are read.
    form.FormatTXTFileEdit->setText("<DXCall> <Manager>");  // every change previews again
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(form.DXCallValueLabel->text(), "DL1ABC");
    EXPECT_EQ(form.ManagerValueLabel->text(), "DL2XYZ");
}

}  // namespace
