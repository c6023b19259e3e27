/*
 * Runs TjbDBF against tables whose bytes are built by hand and checks return values, collected
 * messages and the bytes left on disk. DbfBytes and Rec lay out a table, Write puts it into the
 * test's temporary folder, and Table returns an unopened object whose messages land in Errors and
 * Warnings. Tests then open it and read, search or change it: Append or Seek, field setters, then
 * Post or Update. A second fixture starts from an open five-record table. Shapelib's command-line
 * tools serve as an independent reader and writer.
 */
#include "Utils/db/jbDBF.h"
#include "Utils/core/Utils_Ansi.h"
#include "support/DbfTestBytes.h"
#include "support/TestSupport.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DbfFixture : public ::testing::Test {
protected:
    void SetUp() override { ClearRecordedMessages(); }
    QString Path(const QString& name) const { return Dir.path() + u'/' + name; }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        EXPECT_TRUE(WriteTestFile(Path(name), bytes));
        return Path(name);
    }
    // A table whose errors are collected instead of shown.
    std::unique_ptr<TjbDBF> Table(const QString& file)
    {
        // The callbacks hold this, so a table must not outlive the fixture. Open is left to the
        // caller, because several tests check its result or expect it to fail.
        auto t = std::make_unique<TjbDBF>();
        t->OnError = [this](TjbDBF&, const QString& m) { Errors << m; };
        t->OnWarn = [this](TjbDBF&, const QString& m) { Warnings << m; };
        t->SetFileName(file);
        return t;
    }
    QTemporaryDir Dir;
    QStringList Errors, Warnings;
};

// A record of these fields takes 13 bytes: 1 for the deletion flag, then 8 and 4 for the values.
const std::vector<TDbfFixField> CallFields = {{"CALL_", 'C', 8}, {"NUM", 'N', 4}};
QByteArray CallRec(char flag, const char* call, const char* num) { return Rec(CallFields, flag, {call, num}); }

TEST_F(DbfFixture, TerminatorAndEndMarkOnlyOpenEmpty)
{
    // The smallest table: headLen 33 is the 32-byte header plus the 0x0D mark with no descriptor
    // between, and recLen 1 is the deletion flag alone. With the 0x1A the file has 34 bytes.
    QByteArray b(32, '\0');
    b[0] = 3;
    b[8] = 33;
    b[10] = 1;
    b += "\x0D\x1A";
    auto t = Table(Write("empty.dbf", b));
    ASSERT_TRUE(t->Open()) << Errors.join(u'|').toStdString();
    EXPECT_EQ(t->RecordsCount(), 0);
    EXPECT_EQ(t->FieldsCount(), 0);
    EXPECT_EQ(t->Find(QStringLiteral("CALL_"), QStringLiteral("X")), -1);
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(DbfFixture, GapAfterTheFieldListIsSkippedAndDeletedRecordsStillRead)
{
    // The gap makes headLen 360, more than one byte can hold, so the reader has to combine both
    // header bytes and start the records there instead of at 97, right after the 0x0D.
    const QString file = Write("gap.dbf", DbfBytes(CallFields, {CallRec(' ', "UA3ABC", "12"), CallRec('*', "RA9XYZ", "7"), CallRec(' ', "R1ANA", "1234")}, 263));
    auto t = Table(file);
    ASSERT_TRUE(t->Open());
    EXPECT_EQ(t->Header().headLen, 32 + 64 + 1 + 263);
    EXPECT_EQ(t->RecordsCount(), 3);
    EXPECT_EQ(t->Load(QStringLiteral("CALL_")), QStringLiteral("UA3ABC"));
    EXPECT_FALSE(t->CurrentRecDeleted());
    t->GotoNext();
    EXPECT_EQ(t->Load(QStringLiteral("call_")), QStringLiteral("RA9XYZ"));
    EXPECT_TRUE(t->CurrentRecDeleted());
    EXPECT_EQ(t->Fields().FindByName(QStringLiteral("NUM"))->AsInteger(), 7);
    // GotoEnd stands on the last record and not past it, so Eof is true while that record's fields
    // can still be loaded.
    t->GotoEnd();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->Load(QStringLiteral(" Num ")), QStringLiteral("1234"));
}

TEST_F(DbfFixture, SmallLetterNamesAreFoundByAnyCase)
{
    auto t = Table(Write("lower.dbf", DbfBytes({{"call_", 'C', 8}, {"Im_", 'C', 6}}, {" UA3ABC  Ivan  "})));
    ASSERT_TRUE(t->Open());
    for (const char* name : {"call_", "CALL_", "Call_"})
        EXPECT_EQ(t->Load(QLatin1String(name)), QStringLiteral("UA3ABC")) << name;
    EXPECT_EQ(t->Load(QStringLiteral("IM_")), QStringLiteral("Ivan"));
    EXPECT_NE(t->Explore(QStringLiteral("IM_")), nullptr);
    EXPECT_TRUE(t->Load(QStringLiteral("NONE")).isEmpty());
    // Load of an absent field gives an empty string and one message. The list has just that entry,
    // so the look-ups before it, Explore included, reported nothing.
    EXPECT_EQ(Errors, QStringList{QStringLiteral("No item found")});
}

TEST_F(DbfFixture, LyingHeadersAreRefusedWithBoundedMemory)
{
    const QByteArray good = DbfBytes(CallFields, {CallRec(' ', "UA3ABC", "12")});
    struct TCase {
        const char* What;
        int Offset;
        QByteArray Bytes;
    };
    // The unchanged table has 111 bytes, with headLen 97 and recLen 13. The values miss in both
    // directions: recLen 5 is less than the fields need, headLen 65535 lies beyond the file, and
    // headLen 48 (0x30) falls inside the first descriptor, which spans 32 to 63.
    const TCase cases[] = {
        {"numRecs 2^31-1", 4, QByteArray("\xFF\xFF\xFF\x7F", 4)},
        {"numRecs negative", 4, QByteArray("\xFF\xFF\xFF\xFF", 4)},
        {"recLen 0", 10, QByteArray("\0\0", 2)},
        {"recLen shorter than the fields", 10, QByteArray("\x05\0", 2)},
        {"headLen past the end", 8, QByteArray("\xFF\xFF", 2)},
        {"headLen inside the field list", 8, QByteArray("\x30\0", 2)},
    };
    for (const TCase& c : cases) {
        QByteArray b = good;
        b.replace(c.Offset, c.Bytes.size(), c.Bytes);
        const QString file = Write(QStringLiteral("lie.dbf"), b);
        Errors.clear();
        bool opened = true;
        // The table is made and destroyed inside the measured call, so its reading buffers count.
        // Believing 2^31-1 records of 13 bytes would ask for about 26 GiB; the limit below is 4
        // MiB.
        const int64_t grown = PeakResidentGrowthKiB([&] {
            auto t = Table(file);
            opened = t->Open();
            EXPECT_EQ(t->RecordsCount(), 0) << c.What;
        });
        EXPECT_FALSE(opened) << c.What;
        ASSERT_EQ(Errors.size(), 1) << c.What;
        EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Cannot open DBF file"))) << c.What;
        if (ResidentMemoryMeasurable) {
            EXPECT_LT(grown, 4096) << c.What;
        }
        EXPECT_EQ(Md5(file), QCryptographicHash::hash(b, QCryptographicHash::Md5)) << c.What;
    }
    // Truncated before the end mark of the field list.
    auto t = Table(Write("cut.dbf", good.left(40)));
    EXPECT_FALSE(t->Open());
}

TEST_F(DbfFixture, ReadingChangesNeitherBytesNorModificationTime)
{
    // No end-of-file byte: a writer would add it, a reader must not.
    const QString file = Write("src.dbf", DbfBytes(CallFields, {CallRec(' ', "UA3ABC", "12"), CallRec(' ', "RA9XYZ", "7")}, 0, false));
    // An old time makes a write visible: without it, a stray write in the same second as the
    // set-up would pass the check, which compares whole seconds.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-400);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QByteArray before = Md5(file);
    {
        auto t = Table(file);
        ASSERT_TRUE(t->Open());
        for (int i = 0; i < t->RecordsCount(); ++i, t->GotoNext())
            t->Load(QStringLiteral("CALL_"));
        t->Find(QStringLiteral("CALL_"), QStringLiteral("RA9XYZ"));
        t->Locate(QStringLiteral("NUM"), QStringLiteral(">=10"));
        t->Close();
        t->Open();
    }  // the destructor closes too
    EXPECT_EQ(Md5(file), before);
    EXPECT_EQ(QFileInfo(file).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'|').toStdString();
}

TEST_F(DbfFixture, WritingAppendsTheEndMarkAndKeepsForeignHeaderBytes)
{
    QByteArray b = DbfBytes(CallFields, {CallRec(' ', "UA3ABC", "12")}, 0, false);
    b[29] = char(0x57);  // a language driver another program set
    b[12] = 7;           // reserved bytes
    const QString file = Write("app.dbf", b);
    auto t = Table(file);
    ASSERT_TRUE(t->Open());
    t->Append();
    t->InternalSave(QStringLiteral("call_"), QStringLiteral("R1ANA"));
    t->Fields().FindByName(QStringLiteral("NUM"))->SetAsInteger(5);
    EXPECT_EQ(t->Post(), dbfOK);
    EXPECT_EQ(t->RecordsCount(), 2);
    t->Close();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    // The file had 110 bytes, 97 of header and one record. A record of 13 and the added 0x1A make
    // 124, so the new record starts at 110, which is size - 14.
    EXPECT_EQ(after.size(), b.size() + 13 + 1);
    EXPECT_EQ(after.back(), char(0x1A));
    EXPECT_EQ(after[4], char(2));
    EXPECT_EQ(after[29], char(0x57));
    EXPECT_EQ(after[12], char(7));
    EXPECT_EQ(after[14], char(0));  // the writer's lock released
    EXPECT_EQ(after.mid(after.size() - 14, 13), CallRec(' ', "R1ANA", "5"));
    EXPECT_EQ(int(uint8_t(after[1])), QDate::currentDate().year() % 100);
}

TEST_F(DbfFixture, WritesAreRefusedWhileAnotherWriterHoldsTheTable)
{
    QByteArray b = DbfBytes(CallFields, {CallRec(' ', "UA3ABC", "12")});
    b[14] = 1;
    auto t = Table(Write("busy.dbf", b));
    ASSERT_TRUE(t->Open());
    EXPECT_TRUE(t->IsMarked());
    EXPECT_EQ(t->Write(0), dbfBusy);
    EXPECT_EQ(t->Delete(0), dbfBusy);
    t->Append();
    EXPECT_EQ(t->Post(), dbfBusy);
    t->ReadOnly = true;
    // The mark in byte 14 is still set, yet the answer is dbfError: ReadOnly is decided before the
    // mark.
    EXPECT_EQ(t->Write(0), dbfError);
}

// --- Peer: Debian's shapelib tools -------------------------------------------

QString RunTool(const QString& program, const QStringList& arguments)
{
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. A tool that is not
    // installed makes waitForFinished return false, so the test fails instead of being skipped.
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(20000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << p.readAllStandardError().toStdString();
    return QString::fromLatin1(p.readAllStandardOutput());
}

TEST_F(DbfFixture, ShapelibTablesReadAndOursReadBackInDbfdump)
{
    const QString theirs = Path(QStringLiteral("theirs.dbf"));
    RunTool(QStringLiteral("dbfcreate"), {theirs, QStringLiteral("-s"), QStringLiteral("CALL_"), QStringLiteral("10"), QStringLiteral("-n"),
                                          QStringLiteral("NUM"), QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("-n"),
                                          QStringLiteral("F"), QStringLiteral("8"), QStringLiteral("2")});
    RunTool(QStringLiteral("dbfadd"), {theirs, QStringLiteral("UA3ABC"), QStringLiteral("12"), QStringLiteral("3.5")});
    RunTool(QStringLiteral("dbfadd"), {theirs, QStringLiteral("RA9XYZ"), QStringLiteral("7"), QStringLiteral("1.25")});
    {
        auto t = Table(theirs);
        ASSERT_TRUE(t->Open());
        ASSERT_EQ(t->RecordsCount(), 2);
        t->GotoEnd();
        EXPECT_EQ(t->Load(QStringLiteral("CALL_")), QStringLiteral("RA9XYZ"));
        EXPECT_EQ(t->Fields().FindByName(QStringLiteral("NUM"))->AsInteger(), 7);
        EXPECT_DOUBLE_EQ(t->Fields().FindByName(QStringLiteral("F"))->AsFloat(), 1.25);
        // Appending keeps the table readable by its maker.
        t->Append();
        t->InternalSave(QStringLiteral("CALL_"), QStringLiteral("R1ANA"));
        t->Fields().FindByName(QStringLiteral("NUM"))->SetAsInteger(3);
        t->Fields().FindByName(QStringLiteral("F"))->SetAsFloat(2.5);
        ASSERT_EQ(t->Post(), dbfOK);
    }
    EXPECT_TRUE(RunTool(QStringLiteral("dbfdump"), {theirs}).contains(QStringLiteral("R1ANA")));

    const QString ours = Path(QStringLiteral("ours.dbf"));
    // Built without Table because there is no file to open until CreateDB has made one: fields are
    // defined first, then the file is created, named and opened.
    TjbDBF w;
    w.OnError = [this](TjbDBF&, const QString& m) { Errors << m; };
    // The name is cut at the dot and put in capitals: this field is found as CALL_ below, and
    // dbfdump shows that title.
    ASSERT_TRUE(w.MakeField(-1, QStringLiteral("call_.x"), 'C', 10, 0));
    ASSERT_TRUE(w.MakeField(-1, QStringLiteral("num"), 'N', 6, 0));
    // D and L have widths fixed by the format, so 0 is accepted here, while a C field of width 0
    // is refused below.
    ASSERT_TRUE(w.MakeField(-1, QStringLiteral("DAY"), 'D', 0, 0));
    ASSERT_TRUE(w.MakeField(-1, QStringLiteral("OK"), 'L', 0, 0));
    EXPECT_FALSE(w.MakeField(-1, QStringLiteral("BAD"), 'C', 0, 0));
    EXPECT_FALSE(w.MakeField(-1, QString(), 'C', 5, 0));
    ASSERT_TRUE(w.CreateDB(ours));
    w.SetFileName(ours);
    ASSERT_TRUE(w.Open());
    const char* calls[] = {"DL1ABC", "OH2XYZ"};
    for (int i = 0; i < 2; ++i) {
        w.Append();
        w.Fields().FindByName(QStringLiteral("CALL_"))->SetAsString(QLatin1String(calls[i]));
        w.Fields().FindByName(QStringLiteral("NUM"))->SetAsInteger(100 + i);
        w.Fields().FindByName(QStringLiteral("DAY"))->SetAsDate(EncodeDate(2024, 3, 1 + i));
        w.Fields().FindByName(QStringLiteral("OK"))->SetAsBoolean(i == 1);
        ASSERT_EQ(w.Post(), dbfOK);
    }
    w.Close();
    EXPECT_TRUE(RunTool(QStringLiteral("dbfdump"), {QStringLiteral("-h"), ours}).contains(QStringLiteral("Title=`CALL_', Width=10")));
    // Dates and logicals are shown in raw mode only.
    const QString dump = RunTool(QStringLiteral("dbfdump"), {QStringLiteral("-r"), ours});
    EXPECT_TRUE(dump.contains(QStringLiteral("DL1ABC"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("OH2XYZ"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("101"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("20240302 T"))) << dump.toStdString();
    ASSERT_TRUE(w.Open());
    w.GotoEnd();
    EXPECT_TRUE(w.Fields().FindByName(QStringLiteral("OK"))->AsBoolean());
    EXPECT_EQ(w.Fields().FindByName(QStringLiteral("DAY"))->AsDate(), EncodeDate(2024, 3, 2));
    EXPECT_EQ(w.GetVersion(), QStringLiteral("FoxBASE+/Dbase III plus, no memo"));
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Bad field definition")} + QStringList{QStringLiteral("Bad field definition")});
}

// --- Look-up, indexes, memos, packing ------------------------------------------

class DbfLookupFixture : public DbfFixture {
protected:
    // The override hides the base version, so that one is called by hand. The rows serve the cases
    // below: UA3ABC stands at 0 and 3, record 1 has its call in small letters, record 2 has an
    // empty NUM and a negative F, and DL1LAST occurs in the last record alone.
    void SetUp() override
    {
        DbfFixture::SetUp();
        const std::vector<TDbfFixField> fields = {{"CALL_", 'C', 8}, {"NUM", 'N', 4}, {"F", 'F', 6}};
        File = Write("look.dbf", DbfBytes(fields, {Rec(fields, ' ', {"UA3ABC", "12", "1.50"}), Rec(fields, ' ', {"ra9xyz", "7", "0.25"}),
                                                   Rec(fields, ' ', {"R1ANA", "", "-2.00"}), Rec(fields, ' ', {"UA3ABC", "1234", "10.00"}),
                                                   Rec(fields, ' ', {"DL1LAST", "3", "3.00"})}));
        T = Table(File);
        ASSERT_TRUE(T->Open());
    }
    QString File;
    // Declared in the derived class, so it is destroyed, and its file closed, while the base's
    // temporary folder and message lists still exist.
    std::unique_ptr<TjbDBF> T;
};

TEST_F(DbfLookupFixture, FindReachesTheLastRecordWithAndWithoutIndex)
{
    EXPECT_EQ(T->Find(QStringLiteral("CALL_"), QStringLiteral("dl1last")), 4);
    EXPECT_EQ(T->CurrRec(), 4);
    // The cursor is on record 4, so finding 1 shows that Find starts from the top and not from the
    // current record.
    EXPECT_EQ(T->Find(QStringLiteral("CALL_"), QStringLiteral("RA9XYZ")), 1);
    EXPECT_EQ(T->Search(QStringLiteral("CALL_"), QStringLiteral("UA3ABC"), 1), 3);
    EXPECT_EQ(T->Find(QStringLiteral("CALL_"), QStringLiteral("NONE")), -1);
    EXPECT_EQ(T->Find(QStringLiteral("NOFIELD"), QStringLiteral("X")), -1);

    ASSERT_TRUE(T->MakeIndex(QStringLiteral("/elsewhere/CALLIDX.ndx"), QStringLiteral("CALL_"), dbfDuplicates, dbfAscending));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("CALLIDX.IDX"))));
    // Five entries of 12 bytes, 8 of them the key. The folder and extension passed to MakeIndex
    // were dropped.
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("CALLIDX.IDX"))).size(), 5 * 12);
    // A new object reads the index name from the descriptor.
    auto again = Table(File);
    ASSERT_TRUE(again->Open());
    EXPECT_EQ(again->IndexFilePath(*again->Explore(QStringLiteral("CALL_"))), Path(QStringLiteral("CALLIDX.IDX")));
    QStringList progress;
    // Find gives the same answer with or without an index, so the progress text is what shows that
    // the index was used.
    again->OnProgress = [&](TjbDBF&, const QString& text, int) { progress << text; };
    EXPECT_EQ(again->Find(QStringLiteral("CALL_"), QStringLiteral("DL1LAST")), 4);
    EXPECT_EQ(again->Load(QStringLiteral("NUM")), QStringLiteral("3"));
    EXPECT_EQ(progress.value(0), QStringLiteral("Search by key"));
    // A unique index refuses the duplicate call.
    EXPECT_FALSE(again->MakeIndex(QStringLiteral("U"), QStringLiteral("CALL_"), dbfUnique, dbfAscending));
    EXPECT_EQ(Warnings.value(0), QStringLiteral("Duplicate in Unique"));
    // A damaged index file is reported.
    WriteTestFile(Path(QStringLiteral("CALLIDX.IDX")), "12345");
    Errors.clear();
    EXPECT_TRUE(again->MakeIndex(QStringLiteral("CALLIDX"), QStringLiteral("CALL_"), dbfDuplicates, dbfAscending));
    WriteTestFile(Path(QStringLiteral("CALLIDX.IDX")), "12345");
    // Five bytes are not a whole number of 12-byte entries. The record exists, but Find reports
    // the index and returns -1 instead of falling back to reading the records.
    EXPECT_EQ(again->Find(QStringLiteral("CALL_"), QStringLiteral("DL1LAST")), -1);
    EXPECT_TRUE(Errors.value(0).startsWith(QStringLiteral("Error of reading IDX \""))) << Errors.join(u'|').toStdString();
}

// A key is trimmed as the value sought is: a call that ends in a control
// character or a blank of the code page (a tab, a line end, a no-break
// space) is found by its own text and without the end.
TEST_F(DbfFixture, FindTrimsTheKeyAsTheValue)
{
    const std::vector<TDbfFixField> fields = {{"CALL_", 'C', 10}};
    auto table = Table(Write("ends.dbf", DbfBytes(fields, {Rec(fields, ' ', {"UA3AAA\t"}), Rec(fields, ' ', {"\r\nRA3BBB\n"}),
                                                            Rec(fields, ' ', {"K1ABC\xA0"})})));
    ASSERT_TRUE(table->Open());
    // The table holds the no-break space as the single byte 0xA0, while the value gives it as
    // UTF-8 0xC2 0xA0; once decoded they are the same character. Record 1 also has a line end in
    // front, so trimming has to work at both ends.
    const struct {
        const char* Value;
        int Record;
    } cases[] = {{"UA3AAA\t", 0}, {"ua3aaa", 0}, {"\r\nRA3BBB\n", 1}, {"RA3BBB", 1}, {"K1ABC\xC2\xA0", 2}, {"K1ABC", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(table->Find(QStringLiteral("CALL_"), QString::fromUtf8(c.Value)), c.Record) << c.Value;
}

TEST_F(DbfLookupFixture, LocateTable)
{
    struct TCase {
        const char* Fields;
        const char* Values;
        TLocateOptions Options;
        int Record;  // -1: none
    };
    // Without options a value must equal the whole field in any case; loPartialKey also takes a
    // match inside, as A3A in UA3ABC. A leading operator is split off and compares as numbers
    // where it can: F >2.5 gives record 3, as 10 > 2.5, while text order would put 10.00 below 2.5
    // and give record 4. Semicolons pair fields with values and every pair must hold, so
    // UA3ABC;>=100 passes over record 0 with its 12 and stops at 3.
    const TCase cases[] = {
        {"CALL_", "RA9XYZ", {}, 1},
        {"CALL_", "RA9XYZ", TLocateOption::loCaseSensitive, -1},
        {"CALL_", "=ra9xyz", TLocateOption::loCaseSensitive, 1},
        {"CALL_", "A3A", TLocateOption::loPartialKey, 0},
        {"CALL_", "A3A", {}, -1},
        {"NUM", ">=100", {}, 2},  // R1ANA's empty NUM matches any condition
        {"CALL_;NUM", "UA3ABC;>=100", {}, 3},
        {"CALL_;NUM", "UA3ABC;<>12", {}, 3},
        {"NUM", "<5", {}, 2},
        {"F", ">2.5", {}, 3},
        {"F", "<=0", {}, 2},
        {"CALL_", ">UA", {}, 0},
        {"F", ">x", {}, -1},  // no number: plain text comparison
        {"NOFIELD", "X", {}, -1},
    };
    for (const TCase& c : cases) {
        T->GotoStart();
        const bool found = T->Locate(QLatin1String(c.Fields), QString::fromUtf8(c.Values), c.Options);
        EXPECT_EQ(found, c.Record >= 0) << c.Fields << " " << c.Values;
        if (found) {
            EXPECT_EQ(T->CurrRec(), c.Record) << c.Fields << " " << c.Values;
        }
    }
    // Next locate goes on after the current record.
    ASSERT_TRUE(T->Locate(QStringLiteral("CALL_"), QStringLiteral("UA3ABC")));
    EXPECT_TRUE(T->Locate(QStringLiteral("CALL_"), QStringLiteral("UA3ABC"), TLocateOption::loNextLocate));
    EXPECT_EQ(T->CurrRec(), 3);
    EXPECT_FALSE(T->Locate(QStringLiteral("CALL_"), QStringLiteral("UA3ABC"), TLocateOption::loNextLocate));
}

TEST_F(DbfLookupFixture, ReIndexMakesEveryIndexAscendingWithDuplicates)
{
    // The five NUM texts differ, the blank one included, so dbfUnique accepts them. Keys keep
    // their right alignment: with the padding 1234 sorts highest, without it 7 would.
    ASSERT_TRUE(T->MakeIndex(QStringLiteral("NUMIDX"), QStringLiteral("NUM"), dbfUnique, dbfDescending));
    std::vector<TDBFIndexEntry> entries;
    ASSERT_TRUE(T->ReadIndexFile(Path(QStringLiteral("NUMIDX.IDX")), 4, entries));
    EXPECT_EQ(entries.front().RecNo, 3);  // descending by text: "1234" first
    ASSERT_TRUE(T->MakeIndex(QStringLiteral("CALLIDX"), QStringLiteral("CALL_"), dbfDuplicates, dbfDescending));
    ASSERT_TRUE(T->ReIndex());
    ASSERT_TRUE(T->ReadIndexFile(Path(QStringLiteral("CALLIDX.IDX")), 8, entries));
    std::vector<int> order;
    for (const auto& e : entries)
        order.push_back(e.RecNo);
    // DL1LAST, R1ANA, ra9xyz, then UA3ABC twice in record order. Case is ignored in sorting,
    // otherwise ra9xyz in small letters would come after both UA3ABC.
    EXPECT_EQ(order, (std::vector<int>{4, 2, 1, 0, 3}));
    EXPECT_EQ(T->Explore(QStringLiteral("CALL_"))->Rec.idxtyp, dbfDuplicates);
    EXPECT_EQ(T->Explore(QStringLiteral("NUM"))->Rec.idxsrt, dbfAscending);
    // Kept up to date by writes when asked.
    T->StoreByIndex = true;
    T->Seek(1);
    T->InternalSave(QStringLiteral("CALL_"), QStringLiteral("AA1A"));
    ASSERT_EQ(T->Update(), dbfOK);
    ASSERT_TRUE(T->ReadIndexFile(Path(QStringLiteral("CALLIDX.IDX")), 8, entries));
    // AA1A sorts before DL1LAST, so record 1 now leads where 4 did. The size stays 5 because the
    // old key was replaced, not kept beside the new one.
    EXPECT_EQ(entries.front().RecNo, 1);
    EXPECT_EQ(entries.size(), 5u);
    ASSERT_EQ(T->Delete(1), dbfOK);
    ASSERT_TRUE(T->ReadIndexFile(Path(QStringLiteral("CALLIDX.IDX")), 8, entries));
    EXPECT_EQ(entries.size(), 4u);
}

TEST_F(DbfLookupFixture, PackKeepsTheTableUntilItsCopyIsComplete)
{
    ASSERT_EQ(T->Delete(1), dbfOK);
    T->Close();
    ASSERT_TRUE(T->Open());
    const QByteArray before = Md5(File);
    int copied = 0;
    // The hook stops packing at its second call, with the copy unfinished. It refers to a local
    // counter, so it has to be removed before a later PackDBF; EXPECT_FALSE does not leave the
    // test on failure, so the removal is still reached.
    SetPackDBFFaultHook([&] {
        if (++copied == 2)
            throw EZrException(QStringLiteral("disk full"));
    });
    EXPECT_FALSE(T->PackDBF());
    SetPackDBFFaultHook(nullptr);
    EXPECT_EQ(Errors.value(0), QStringLiteral("disk full"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("look_temp_pack.dbf"))));
    T->Close();
    EXPECT_EQ(Md5(File), before);

    ASSERT_TRUE(T->Open());
    ASSERT_TRUE(T->PackDBF());
    EXPECT_EQ(T->RecordsCount(), 4);
    QStringList calls;
    // The loop starts without a Seek, so packing must leave the cursor on the first record.
    for (int i = 0; i < T->RecordsCount(); ++i, T->GotoNext())
        calls << T->Load(QStringLiteral("CALL_"));
    EXPECT_EQ(calls, (QStringList{"UA3ABC", "R1ANA", "UA3ABC", "DL1LAST"}));
    // Without deleted records the same records stay in the same order.
    const QByteArray packed = [&] {
        QFile f(File);
        f.open(QIODevice::ReadOnly);
        return f.readAll().mid(T->Header().headLen);
    }();
    ASSERT_TRUE(T->PackDBF());
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().mid(T->Header().headLen), packed);
    bool asked = false;
    // No record is deleted at this point, so the question is asked even when there is nothing to
    // remove. Clearing allow makes PackDBF return false.
    T->OnErase = [&](TjbDBF&, bool& allow) {
        asked = true;
        allow = false;
    };
    EXPECT_FALSE(T->PackDBF());
    EXPECT_TRUE(asked);
}

TEST_F(DbfLookupFixture, MemosStayInTheCallersFolder)
{
    const QString source = Path(QStringLiteral("card.jpg"));
    WriteTestFile(source, "JPEGDATA");
    EXPECT_EQ(T->GetLastNoOfMemo(), 0);
    EXPECT_EQ(T->SaveMemo(-1, source), 0);
    EXPECT_EQ(T->SaveMemo(-1, source), 1);
    EXPECT_EQ(T->GetLastNoOfMemo(), 2);
    const QString out = Dir.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    // The extension comes from the stored memo and replaces that of the name asked for: x.tmp
    // becomes x.jpg.
    const QString loaded = T->LoadMemo(1, out, QStringLiteral("x.tmp"));
    EXPECT_EQ(loaded, out + QStringLiteral("/x.jpg"));
    QFile l(loaded);
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    EXPECT_EQ(l.readAll(), QByteArray("JPEGDATA"));
    EXPECT_TRUE(T->EraseMemo(1));
    EXPECT_TRUE(T->LoadMemo(1, out, QStringLiteral("y")).isEmpty());

    // A store whose extension says "../": nothing is written outside.
    QFile store(T->MemoFilePath());
    ASSERT_TRUE(store.open(QIODevice::ReadWrite));
    QByteArray all = store.readAll();
    // The three bytes at offset 4 hold the first memo's extension, jpg; putting three others in
    // their place leaves the store's length and layout unchanged.
    all.replace(4, 3, "../");
    store.seek(0);
    store.write(all);
    store.close();
    // Listed once the store and out exist, so an entry that appears later was written by LoadMemo.
    // A path with ../ from out would land in this folder.
    const QStringList before = QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    Errors.clear();
    EXPECT_TRUE(T->LoadMemo(0, out, QStringLiteral("evil")).isEmpty());
    EXPECT_EQ(Errors.value(0), QStringLiteral("Error of memo opening"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("x.jpg")});

    // The field's typed memo access.
    auto memo = Table(Write("memo.dbf", DbfBytes({{"PIC", 'M', 10}}, {Rec({{"PIC", 'M', 10}}, ' ', {""})})));
    ASSERT_TRUE(memo->Open());
    TDBField* pic = memo->Explore(QStringLiteral("PIC"));
    // Saves the file as a memo and puts its number in the field as text. The number is 0 although
    // look.dbf has used 0 already, because each table has a memo store of its own.
    pic->SetAsMemo(source);
    EXPECT_EQ(memo->Load(QStringLiteral("PIC")), QStringLiteral("0"));
    EXPECT_EQ(pic->AsMemo(out), out + QStringLiteral("/0.jpg"));
}

TEST(DbfLayout, HeaderAndDescriptorBytesRoundTrip)
{
    TDBFHeader h;
    h.version = 131;
    h.numRecs = 70000;
    h.headLen = 0x1234;
    h.recLen = 0x0102;
    h.transaction = 1;
    h.LangDrv = 0x57;
    const QByteArray b = EncodeDBFHeader(h);
    ASSERT_EQ(b.size(), 32);
    // 70000 is 0x00011170 and goes out low byte first as 70 11 01 00; headLen 0x1234 gives 34 12
    // and recLen 0x0102 gives 02 01. The explicit length keeps the zero byte in the expected
    // array.
    EXPECT_EQ(b.mid(4, 8), QByteArray("\x70\x11\x01\x00\x34\x12\x02\x01", 8));
    const TDBFHeader back = DecodeDBFHeader(b.constData());
    EXPECT_EQ(back.numRecs, 70000);
    EXPECT_EQ(back.LangDrv, 0x57);
    EXPECT_EQ(DBFVersionName(back.version), QStringLiteral("FoxBASE+/dBASE III PLUS, with memo"));
    EXPECT_TRUE(DBFVersionName(7).isEmpty());
    EXPECT_EQ(DBFTypeOfLetter('B'), dbtMemo);
    EXPECT_EQ(DBFTypeOfLetter('X'), dbtUnknown);
    EXPECT_EQ(DBFTypeOfLetter('N'), dbtNumber);
}

}  // namespace
