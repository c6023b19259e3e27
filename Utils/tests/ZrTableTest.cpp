/*
 * Checks the in-memory table ZrTable: its binary block format, its typed fields, its cursor, and
 * its sorting and searching. The stream tests compare against a block written out by hand, then
 * cut it short, damage it or put other data around it to see what the loader refuses and what it
 * keeps. The other tests build small tables in the order the table needs: add fields, activate,
 * then Insert or Edit, set values, Post. Changing the fields means going back to inactive, and
 * several tests follow what that does to the records and to the claimed sort order.
 */
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/ZrTable.h"
#include <QBuffer>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace ZrTbl;

namespace {

// Spaces are there to group the bytes for the reader and are dropped before decoding.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Call (inline text 10), Nr (integer), Pts (small int), Ok (Boolean),
// Score (double), Note (text 40, kept aside), Memo.
void MakeFields(TZrTable& t)
{
    // A text this short becomes the inline type vftSmallStr, although vftString is asked for; the
    // 40 of Note stays vftString.
    t.Fields().AddField("Call", vftString, 10);
    t.Fields().AddField("Nr", vftInteger, 0);
    t.Fields().AddField("Pts", vftSmallInt, 0);
    t.Fields().AddField("Ok", vftBoolean, 0);
    t.Fields().AddField("Score", vftDouble, 0);
    t.Fields().AddField("Note", vftString, 40);
    t.Fields().AddField("Memo", vftMemo, 0);
}

// Pts and Note are left unset on purpose, so the saved record also holds fields with a zero size
// byte and no data.
void Append(TZrTable& t, const QString& call, int nr, bool ok, double score, const QString& memo)
{
    t.Insert();
    t.FieldByName("Call")->SetAsString(call);
    t.FieldByName("Nr")->SetAsInteger(nr);
    t.FieldByName("Ok")->SetAsBoolean(ok);
    t.FieldByName("Score")->SetAsFloat(score);
    t.FieldByName("Memo")->SetAsString(memo);
    t.Post();
}

// The block of MakeFields with the record DL1ABC 5 true 1.5 "xy" and an
// empty record, written out by hand.
const char* kGolden =
    "64000000 02000000 30000000"
    "43616c6c 2041 12"            // "Call A"  (inline text of 10: digit A)
    "4e722069 12"                 // "Nr i"
    "50747320 6c 12"              // "Pts l"
    "4f6b2062 12"                 // "Ok b"
    "53636f72 652066 12"          // "Score f"
    "4e6f7465 20733430 12"        // "Note s40"
    "4d656d6f 206d 12"            // "Memo m"
    "14"
    "06 04 00 02 08 00 04"        // record 1: one byte per field
    "444c31414243"                // DL1ABC
    "05000000"                    // 5
    "ffff"                        // true
    "000000000000f83f"            // 1.5
    "02000000 7879"               // memo "xy"
    "00 00 00 00 00 00 00";       // record 2: all zero, nothing follows

}  // namespace

TEST(ZrTableStream, WritesTheGoldenBlockAndReadsItBack)
{
    // Messages are recorded across calls, so the check for none at the end needs a clean start.
    ClearRecordedMessages();
    TZrTable t;
    MakeFields(t);
    t.SetActive(true);
    Append(t, "DL1ABC", 5, true, 1.5, "xy");
    // Posting without setting a value gives the all-zero second record of the golden block.
    t.Insert();
    t.Post();
    const QByteArray golden = Hex(kGolden);
    // Guards the hand-written text itself: 12 header bytes, 48 of structure, 33 for the first
    // record and 7 for the second make 100, the length in its first field.
    ASSERT_EQ(golden.size(), 0x64);
    // Compared as spaced hex so that a mismatch prints readable bytes.
    EXPECT_EQ(t.SaveToBytes().toHex(' '), golden.toHex(' '));

    TZrTable u;
    ASSERT_TRUE(u.LoadFromBytes(golden)) << u.LastError().toStdString();
    // Loading leaves the table inactive; it has to be activated before the records are read.
    EXPECT_FALSE(u.Active());
    ASSERT_EQ(u.Fields().Count(), 7);
    EXPECT_EQ(u.Fields()[0]->DataType(), vftSmallStr);
    EXPECT_EQ(u.Fields()[0]->Size(), 10);
    EXPECT_EQ(u.Fields()[5]->DataType(), vftString);
    EXPECT_EQ(u.Fields()[5]->Size(), 40);
    EXPECT_EQ(u.RecSize(), t.RecSize());
    u.SetActive(true);
    ASSERT_EQ(u.RecordCount(), 2);
    u.First();
    // Field names are found whatever their case: the field is stored as Call.
    EXPECT_EQ(u.FieldByName("call")->AsString(), "DL1ABC");
    EXPECT_EQ(u.FieldByName("Nr")->AsInteger(), 5);
    // A number that was never set reads as zero, not as empty text.
    EXPECT_EQ(u.FieldByName("Pts")->AsString(), "0");
    EXPECT_EQ(u.FieldByName("Ok")->AsString(), "True");
    EXPECT_TRUE(u.FieldByName("Ok")->AsBoolean());
    EXPECT_DOUBLE_EQ(u.FieldByName("Score")->AsFloat(), 1.5);
    EXPECT_EQ(u.FieldByName("Note")->AsString(), "");
    EXPECT_EQ(u.FieldByName("Memo")->AsString(), "xy");
    u.Next();
    EXPECT_EQ(u.FieldByName("Call")->AsString(), "");
    EXPECT_EQ(u.FieldByName("Ok")->AsString(), "False");
    // Saving what was loaded gives the same bytes, so nothing is lost or reordered on the way in.
    EXPECT_EQ(u.SaveToBytes(), golden);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST(ZrTableStream, EmptyTableIsHeaderAndStructureOnly)
{
    TZrTable t;
    t.Fields().AddField("A", vftInteger, 0);
    // 36 is the first size too long for an inline text, 35 the last that fits; the fields here sit
    // on both sides of that border.
    t.Fields().AddField("Long", vftString, 36);
    t.Fields().AddField("Short", vftString, 20);
    t.Fields().AddField("Max", vftSmallStr, 35);
    const QByteArray bytes = t.SaveToBytes();
    // Inline sizes are one letter counted from A for 10: K is 20 and Z is 35. Longer texts write s
    // and the decimal size. A field name starting with a hex digit, A to F included, would be
    // swallowed by the \x12 before it in this literal.
    const QByteArray structure = "A i\x12Long s36\x12Short K\x12Max Z\x12\x14";
    // The length is 12 header bytes plus 28 of structure, 40 or 0x28, with a record count of zero.
    EXPECT_EQ(bytes, Hex("28000000 00000000 1c000000") + structure);

    TZrTable u;
    ASSERT_TRUE(u.LoadFromBytes(bytes));
    EXPECT_EQ(u.RecordCount(), 0);
    ASSERT_EQ(u.Fields().Count(), 4);
    EXPECT_EQ(u.Fields()[1]->DataType(), vftString);
    EXPECT_EQ(u.Fields()[1]->Size(), 36);
    EXPECT_EQ(u.Fields()[2]->DataType(), vftSmallStr);
    EXPECT_EQ(u.Fields()[2]->Size(), 20);
    EXPECT_EQ(u.Fields()[3]->Size(), 35);
    EXPECT_EQ(u.SaveToBytes(), bytes);
}

TEST(ZrTableStream, RoundTripOfEveryTypeThroughAFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("score.kvr");
    TZrTable t;
    const TZrFieldType types[] = {vftSmallInt, vftInteger, vftLargeInt, vftBoolean, vftDouble, vftCurrency,
                                  vftDate,     vftTime,    vftDateTime, vftAutoInc, vftBlob,   vftFmtMemo,
                                  vftGraphic};
    // The names carry the numeric value of the type, so F1, F6 or F13 below depend on the
    // numbering of TZrFieldType.
    for (TZrFieldType type : types)
        t.Fields().AddField(QStringLiteral("F%1").arg(int(type)), type, 0);
    t.Fields().AddField("Name", vftString, 100);
    t.SetActive(true);
    t.Insert();
    // The lowest value a small int can hold, set through its text form.
    t.FieldByName("F1")->SetAsString("-32768");
    t.FieldByName("F2")->SetAsInteger(-7);
    // Too large for 32 bits, so a cut to an int anywhere on the way would show.
    t.FieldByName("F3")->SetAsLargeInt(INT64_C(9000000000));
    t.FieldByName("F4")->SetAsBoolean(true);
    t.FieldByName("F5")->SetAsFloat(-0.25);
    // The currency setter takes the amount already multiplied by 10,000.
    t.FieldByName("F6")->SetAsCurrency(12345);  // 1.2345
    t.FieldByName("F7")->SetAsInteger(46000);
    t.FieldByName("F9")->SetAsDateTime(46000.5);
    // The explicit size is needed, since the data begins with a zero byte that would otherwise end
    // the string.
    t.FieldByName("F13")->SetAsBytes(QByteArray("\x00\x01\xff", 3));
    // 120 characters for a field of 100; the text is cut, as the reading side checks below.
    t.FieldByName("Name")->SetAsString(QString(120, QLatin1Char('x')));
    t.Post();
    ASSERT_TRUE(t.SaveToFile(file));

    TZrTable u;
    ASSERT_EQ(u.LoadFromFile(file), 1);
    u.SetActive(true);
    EXPECT_EQ(u.FieldByName("F1")->AsInteger(), -32768);
    EXPECT_EQ(u.FieldByName("F2")->AsInteger(), -7);
    EXPECT_EQ(u.FieldByName("F3")->AsLargeInt(), INT64_C(9000000000));
    EXPECT_TRUE(u.FieldByName("F4")->AsBoolean());
    EXPECT_DOUBLE_EQ(u.FieldByName("F5")->AsFloat(), -0.25);
    EXPECT_EQ(u.FieldByName("F6")->AsCurrency(), 12345);
    EXPECT_EQ(u.FieldByName("F7")->AsInteger(), 46000);
    EXPECT_DOUBLE_EQ(u.FieldByName("F9")->AsDateTime(), 46000.5);
    EXPECT_EQ(u.FieldByName("F13")->AsBytes(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(u.FieldByName("Name")->AsString(), QString(100, QLatin1Char('x')));
    EXPECT_EQ(u.SaveToBytes(), t.SaveToBytes());
    // A file that is not there gives 0 instead of an exception.
    EXPECT_EQ(TZrTable().LoadFromFile(dir.filePath("missing.kvr")), 0);
}

TEST(ZrTableStream, TruncatedStreamsAreRefusedAndEarlierRecordsStay)
{
    const QByteArray golden = Hex(kGolden);
    // 12 bytes of header, 0x30 of structure and 33 of the first record: from byte 93 on, a cut
    // falls into the second record and the first one is kept.
    const int firstRecordEnd = 12 + 0x30 + 33;
    // Cuts at each length from 0 to 99; the whole block of 100 is left out because it loads.
    for (int cut = 0; cut < golden.size(); ++cut) {
        TZrTable t;
        EXPECT_FALSE(t.LoadFromBytes(golden.left(cut))) << cut;
        EXPECT_FALSE(t.LastError().isEmpty());
        EXPECT_EQ(t.RecordCount(), cut >= firstRecordEnd ? 1 : 0) << cut;
    }
    // The same through a stream: the length field asks for more than there is.
    QBuffer buffer;
    buffer.setData(golden.left(golden.size() - 1));
    buffer.open(QIODevice::ReadOnly);
    TZrTable t;
    EXPECT_FALSE(t.LoadFromStream(buffer));
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST(ZrTableStream, CorruptBlocksAreRefused)
{
    const QByteArray golden = Hex(kGolden);
    // Offset 60, where the seven size bytes of the first record begin.
    const int rec1 = 12 + 0x30;
    struct Case {
        const char* what;
        int offset;
        QByteArray bytes;
    };
    // Copies the int in the byte order of the machine, so it matches the block's low-byte-first
    // numbers on little-endian hosts.
    auto int32le = [](int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    // Each entry overwrites one spot of a good block. The memo length lies after the 7 size bytes
    // and the data of Call, Nr, Ok and Score: 60 + 7 + 6 + 4 + 2 + 8 = 87. Offset 12 + 5 is the
    // type letter of Call, and 12 + 0x2f the last byte of the structure.
    const Case cases[] = {
        {"length below the header", 0, int32le(11)},
        {"negative count", 4, int32le(-1)},
        {"structure past the block", 8, int32le(200)},
        {"inline text longer than its field", rec1, QByteArray(1, char(12))},
        {"integer byte 5", rec1 + 1, QByteArray(1, char(5))},
        {"memo byte 8", rec1 + 6, QByteArray(1, char(8))},
        {"negative memo length", rec1 + 7 + 6 + 4 + 2 + 8, int32le(-2)},
        {"memo length past the block", rec1 + 7 + 6 + 4 + 2 + 8, int32le(1000)},
        {"block shorter than its records", 0, int32le(0x64 - 3)},
        {"unknown type letter", 12 + 5, QByteArray("x")},
        {"missing end mark", 12 + 0x2f, QByteArray("\x12")},
    };
    for (const Case& c : cases) {
        QByteArray bad = golden;
        // Replaces as many bytes as it writes, so the offsets and the real size stay as they were.
        bad.replace(c.offset, c.bytes.size(), c.bytes);
        TZrTable t;
        EXPECT_FALSE(t.LoadFromBytes(bad)) << c.what;
        EXPECT_FALSE(t.LastError().isEmpty()) << c.what;
        // Damage behind the first record may leave that record loaded, but the second must not
        // appear.
        EXPECT_LE(t.RecordCount(), 1) << c.what;
    }
}

TEST(ZrTableStream, ReadsOneBlockAndLeavesWhatFollows)
{
    const QByteArray golden = Hex(kGolden);
    QBuffer buffer;
    // Two blocks in a row and foreign data after them: the loader has to stop exactly at the
    // length each block states.
    buffer.setData(golden + golden + "tail");
    buffer.open(QIODevice::ReadOnly);
    TZrTable t;
    ASSERT_TRUE(t.LoadFromStream(buffer));
    EXPECT_EQ(buffer.pos(), golden.size());
    ASSERT_TRUE(t.LoadFromStream(buffer));
    // Still 2 and not 4: a load replaces the records that were there.
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(buffer.readAll(), "tail");
    // Slack inside a block after its records is skipped.
    QByteArray slack = golden + "zz";
    // The length is stored low byte first and 102 fits into one byte, so changing the first byte
    // is enough.
    slack[0] = char(golden.size() + 2);
    int64_t consumed = 0;
    EXPECT_TRUE(t.LoadFromBytes(slack, &consumed));
    // The slack counts as consumed, so a caller continues after the block and not after its last
    // record.
    EXPECT_EQ(consumed, golden.size() + 2);
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.RecNo(), 2);  // the last record is current
}

TEST(ZrTableFields, ValuesFollowTheFieldTypes)
{
    ClearRecordedMessages();
    TZrTable t;
    t.Fields().AddField("S", vftSmallStr, 35);
    t.Fields().AddField("N", vftSmallInt, 0);
    t.Fields().AddField("T", vftString, 10);
    EXPECT_EQ(t.Fields()[2]->DataType(), vftSmallStr);
    // An inline text takes one byte more than its size, so 35 and 10 give 36 and 11; the small int
    // takes 2.
    EXPECT_EQ(t.RecSize(), 36 + 2 + 11);
    t.SetActive(true);
    // Fields are fixed while the table is active: AddField returns null and shows a message
    // instead of throwing.
    EXPECT_EQ(t.Fields().AddField("X", vftInteger, 0), nullptr);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Can not add field when ZrTable is active!"));

    t.Insert();
    t.FieldByName("S")->SetAsString(QString(40, QLatin1Char('a')));
    EXPECT_EQ(t.FieldByName("S")->AsString(), QString(35, QLatin1Char('a')));
    // 40000 is a valid number but above 32767, the limit of a small int; it is refused, not
    // wrapped.
    EXPECT_THROW(t.FieldByName("N")->SetAsString("40000"), EConvertError);
    EXPECT_THROW(t.FieldByName("N")->SetAsString("abc"), EConvertError);
    EXPECT_THROW(t.FieldByName("T")->AsInteger(), EConvertError);  // empty text
    t.Post();
    ClearRecordedMessages();
    // Writing outside Edit or Insert shows a message and leaves the value as it was, without an
    // exception.
    t.FieldByName("S")->SetAsString("x");  // browse state
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("DataBase not in Edit or Insert mode!"));
    EXPECT_EQ(t.FieldByName("S")->AsString(), QString(35, QLatin1Char('a')));
    t.SetActive(false);
    ClearRecordedMessages();
    // A closed table reports Eof as true, so a loop running until Eof ends at once.
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName("S")->AsString(), "");
    // One message from Eof and one from reading the field, in that order.
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Can not read Eof on close Table!"));
    EXPECT_TRUE(RecordedMessages()[1].Text.endsWith("ZrTable: Can not work with not Active table"));
    EXPECT_EQ(t.RecordCount(), 1);  // the records stay
}

// A currency is the value times 10,000 in 64 bits: a stored number beyond
// that range raises the conversion error instead of a wrapped amount.
TEST(ZrTableFields, CurrencyBeyondItsRangeIsAConversionError)
{
    TZrTable t;
    t.Fields().AddField("C", vftCurrency, 0);
    t.SetActive(true);
    t.Insert();
    // The field object stays the same through the loop, so one lookup is enough.
    TZrField* c = t.FieldByName("C");
    struct Case {
        double value;
        bool fits;
        int64_t currency;
    };
    // The limit is 9223372036854775807. 922337203685477 times 10,000 is 9223372036854770000 and
    // fits; one unit more gives 9223372036854780000 and does not. Infinity and NaN have no amount
    // at all.
    const Case cases[] = {{1.2345, true, 12345},
                          {-2.5, true, -25000},
                          {922337203685477.0, true, 9223372036854770000LL},
                          {-922337203685477.0, true, -9223372036854770000LL},
                          {922337203685478.0, false, 0},
                          {-922337203685478.0, false, 0},
                          {1e300, false, 0},
                          {std::numeric_limits<double>::infinity(), false, 0},
                          {std::nan(""), false, 0}};
    // Near the limit neighbouring doubles lie 1024 apart, so the amounts are compared with a
    // margin of two such steps.
    for (const Case& k : cases) {
        // Storing the number succeeds even when it is too large; the error comes when it is read
        // as a currency.
        c->SetAsFloat(k.value);
        if (k.fits)
            EXPECT_NEAR(double(c->AsCurrency()), double(k.currency), 2048) << k.value;
        else
            EXPECT_THROW(c->AsCurrency(), EConvertError) << k.value;
    }
    t.Post();
}

TEST(ZrTableFields, FieldsAddedOrRemovedLaterKeepTheRecords)
{
    TZrTable t;
    t.Fields().AddField("A", vftInteger, 0);
    t.SetActive(true);
    t.Insert();
    t.FieldByName("A")->SetAsInteger(7);
    t.Post();
    // Fields can be added while the table is inactive, and its records survive that.
    t.SetActive(false);
    TZrField* b = t.Fields().AddField("B", vftString, 5);
    t.Fields().Remove(t.FieldByName("A"));
    t.SetActive(true);
    // Just B is left: 5 characters and one extra byte, now starting at offset 0 where A used to
    // be.
    EXPECT_EQ(t.RecSize(), 6);
    EXPECT_EQ(b->Offset(), 0);
    // The old record must be rearranged by field: B reads empty and not the bytes of A's 7.
    EXPECT_EQ(b->AsString(), "");
    t.Edit();
    b->SetAsString("OK");
    t.Post();
    EXPECT_EQ(b->AsString(), "OK");
}

TEST(ZrTableCursor, NavigationSetsBofAndEof)
{
    TZrTable t;
    t.Fields().AddField("A", vftInteger, 0);
    t.SetActive(true);
    // With no records both ends are true at once and RecNo is 0; otherwise RecNo counts from 1.
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 0);
    for (int i = 1; i <= 3; ++i) {
        t.Insert();
        t.FieldByName("A")->SetAsInteger(i);
        t.Post();
    }
    t.First();
    // Standing on the first record does not set Bof. It takes a move that tries to go before it,
    // as Prior does next.
    EXPECT_TRUE(!t.Bof() && !t.Eof());
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);
    // Returns the steps really taken: from record 1 of 3 there are 2 left. Backwards the count is
    // negative.
    EXPECT_EQ(t.MoveBy(5), 2);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(t.MoveBy(-5), -2);
    EXPECT_TRUE(t.Bof());
    // GotoRec counts from 0, unlike RecNo: 3 is past the end of three records, and 1 is the
    // second.
    EXPECT_FALSE(t.GotoRec(3));
    EXPECT_TRUE(t.GotoRec(1));
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 2);
    // After a delete the following record becomes current, or the last one if none follows.
    EXPECT_EQ(t.FieldByName("A")->AsInteger(), 3);
    t.Delete();
    EXPECT_EQ(t.FieldByName("A")->AsInteger(), 1);  // the new last record
    t.Insert();
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 1);
    t.EmptyTable();
    EXPECT_EQ(t.RecNo(), 0);
    // With no record to edit, the table stays in browse state.
    t.Edit();
    EXPECT_EQ(t.State(), vtsBrowise);
}

TEST(ZrTableSearch, SortedTablesStayInOrderAndFindByKey)
{
    TZrTable t;
    t.Fields().AddField("Call", vftString, 12);
    t.Fields().AddField("Nr", vftInteger, 0);
    t.SetActive(true);
    // Mixed case on purpose: with case counted, dl2xx and ea5 would sort after the upper-case
    // calls.
    const char* calls[] = {"OK1AB", "dl2xx", "G4ABC", "DL1ZZ", "ea5", "K1AR"};
    int nr = 0;
    for (const char* c : calls) {
        t.Insert();
        t.FieldByName("Call")->SetAsString(c);
        t.FieldByName("Nr")->SetAsInteger(++nr);
        t.Post();
    }
    // The second argument makes the order ignore case, and searches by this key then ignore it
    // too.
    t.Sort("Call", true);
    ASSERT_TRUE(t.Sorted());
    // Walks the table with its own cursor, so the current record is changed by each call.
    auto order = [&] {
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.FieldByName("Call")->AsString();
        return out;
    };
    EXPECT_EQ(order(), QStringList({"DL1ZZ", "dl2xx", "ea5", "G4ABC", "K1AR", "OK1AB"}));

    t.Insert();
    t.FieldByName("Call")->SetAsString("F5XX");
    // Puts the record at its place instead of losing the order: F5XX goes between ea5 and G4ABC,
    // as record 4, and stays current.
    t.Post(TZrSortOption::vsoInsertInOrder);
    EXPECT_TRUE(t.Sorted());
    EXPECT_EQ(t.FieldByName("Call")->AsString(), "F5XX");
    EXPECT_EQ(t.RecNo(), 4);
    EXPECT_TRUE(t.Find("Call", {"g4abc"}, true));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 3);
    // The whole text has to match, so G4AB does not find G4ABC.
    EXPECT_FALSE(t.Find("Call", {"G4AB"}, true));
    EXPECT_EQ(t.FieldByName("Nr")->AsInteger(), 3);  // position kept

    QStringList found;
    // Matches on the beginning, collects each matching text and leaves the cursor on the first of
    // them.
    EXPECT_TRUE(t.FindAtBegin("Call", {"dl"}, true, found));
    EXPECT_EQ(found, QStringList({"DL1ZZ", "dl2xx"}));
    EXPECT_EQ(t.FieldByName("Call")->AsString(), "DL1ZZ");
    // A beginning makes sense for text, so a number field throws; so does a key list with fewer
    // values than fields.
    EXPECT_THROW(t.FindAtBegin("Nr", {"1"}, true, found), EZrException);
    EXPECT_THROW(t.Find("Call;Nr", {"x"}, true), EZrException);

    t.Insert();
    t.FieldByName("Call")->SetAsString("AA1A");
    t.Post();  // not in order: the table is no longer sorted
    EXPECT_FALSE(t.Sorted());
    // Searching still works without a claimed order.
    EXPECT_TRUE(t.Find("Call", {"AA1A"}, true));
    // The values for the listed fields come in one string, separated by tabs, and all have to
    // match: K1AR has Nr 6, so 5 fails.
    EXPECT_TRUE(t.FindTab("Call;Nr", "K1AR\t6", true));
    EXPECT_FALSE(t.FindTab("Call;Nr", "K1AR\t5", true));

    // The new options replace the old ones, which also ends ignoring case. Lower-case letters have
    // higher codes than upper-case ones, so ea5 and dl2xx now lead the descending order.
    t.SetSortOptions(TZrSortOption::vsoDescendSort);  // re-sorts, case counts now
    EXPECT_EQ(order().first(), "ea5");
    EXPECT_TRUE(t.Find("Call", {"G4ABC"}, true));
    EXPECT_FALSE(t.Find("Call", {"g4abc"}, true));
    t.Insert();
    t.FieldByName("Call")->SetAsString("DM9");
    // In-order insertion follows the descending direction too: DM9 lands between F5XX and DL1ZZ.
    t.Post(TZrSortOption::vsoInsertInOrder);
    EXPECT_EQ(order(), QStringList({"ea5", "dl2xx", "OK1AB", "K1AR", "G4ABC", "F5XX", "DM9", "DL1ZZ", "AA1A"}));
}

TEST(ZrTableSearch, KeysOfEveryComparableType)
{
    TZrTable t;
    t.Fields().AddField("B", vftBoolean, 0);
    t.Fields().AddField("D", vftDouble, 0);
    t.Fields().AddField("M", vftMemo, 0);
    t.SetActive(true);
    // Gives false 0, true 0.5, false 1 and true 1.5, so a sort by B has to move records and D then
    // orders each half.
    for (int i = 0; i < 4; ++i) {
        t.Insert();
        t.FieldByName("B")->SetAsBoolean(i % 2 == 1);
        t.FieldByName("D")->SetAsFloat(i * 0.5);
        t.Post();
    }
    t.Sort("B;D;M", false);  // the memo is no key
    EXPECT_EQ(t.SortFields(), "B;D;M");
    t.First();
    EXPECT_TRUE(t.FieldByName("B")->AsBoolean());  // true before false
    EXPECT_DOUBLE_EQ(t.FieldByName("D")->AsFloat(), 0.5);
    // Keys are given as text, and a Boolean also accepts words such as this one for true or "no"
    // for false. Sorted, the records are true 0.5, true 1.5, false 0, false 1, which makes this
    // one number 2.
    EXPECT_TRUE(t.Find("B;D", {QStringLiteral("да"), "1.5"}, true));
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_TRUE(t.Find("B;D", {"no", "1"}, true));
    EXPECT_EQ(t.RecNo(), 4);
}

TEST(ZrTableSearch, AnEmptySortListOnlyMarksUnsortedAndSortFieldsAreWhatWasSet)
{
    TZrTable t;
    t.Fields().AddField("Call", vftString, 12);
    t.SetActive(true);
    for (const char* c : {"K1AR", "DL1ZZ", "OK1AB"}) {
        t.Insert();
        t.FieldByName("Call")->SetAsString(c);
        t.Post();
    }
    t.Sort("Call", false);
    // An empty list moves no record; it clears the sorted flag and keeps the earlier field names.
    t.Sort("", false);
    EXPECT_FALSE(t.Sorted());
    EXPECT_EQ(t.SortFields(), "Call");  // kept: the options sort by it again
    // Setting options on an active table sorts at once by the kept fields.
    t.SetSortOptions(TZrSortOption::vsoDescendSort);
    EXPECT_TRUE(t.Sorted());
    t.First();
    EXPECT_EQ(t.FieldByName("Call")->AsString(), "OK1AB");

    // The name is stored even though no such field exists, but the table does not claim to be
    // sorted by it.
    t.SetSortFields("Missing");  // no field to sort by
    EXPECT_FALSE(t.Sorted());
    EXPECT_EQ(t.SortFields(), "Missing");
    t.SetSortFields("");
    EXPECT_EQ(t.SortFields(), "");
    t.SetSortOptions({});
    EXPECT_FALSE(t.Sorted());  // no sort fields left to sort by
}

TEST(ZrTableSearch, NewSortFieldsOnAnInactiveTableDoNotClaimAnOrder)
{
    TZrTable t;
    t.Fields().AddField("Call", vftString, 12);
    t.Fields().AddField("Nr", vftInteger, 0);
    t.SetActive(true);
    // Nr runs against the order of the calls, so records sorted by one are not sorted by the
    // other.
    const std::pair<const char*, int> rows[] = {{"A1", 9}, {"B2", 1}, {"C3", 5}, {"D4", 3}, {"E5", 7}};
    for (const auto& [call, nr] : rows) {
        t.Insert();
        t.FieldByName("Call")->SetAsString(call);
        t.FieldByName("Nr")->SetAsInteger(nr);
        t.Post();
    }
    t.Sort("Call", false);
    t.SetActive(false);
    // An inactive table is not sorted again, so the flag has to go when the key changes.
    t.SetSortFields("Nr");  // the records are still in call order
    t.SetActive(true);
    EXPECT_FALSE(t.Sorted());
    // A halving search that believed in an Nr order would miss rows: looking for 9 it would meet 5
    // in the middle, go right and never see the first record.
    for (const auto& [call, nr] : rows) {
        EXPECT_TRUE(t.Find("Nr", {QString::number(nr)}, true)) << nr;
        EXPECT_EQ(t.FieldByName("Call")->AsString(), call);
    }
    t.SetActive(false);
    t.SetSortFields("Nr");  // the same names: the flag stays as it is
    EXPECT_FALSE(t.Sorted());

    // The other direction set on an inactive table: the records are still
    // in ascending order.
    t.SetActive(true);
    t.Sort("Call", false);
    t.SetActive(false);
    // Direction is part of the claimed order too, so changing it while inactive clears the flag.
    t.SetSortOptions(TZrSortOption::vsoDescendSort);
    t.SetActive(true);
    EXPECT_FALSE(t.Sorted());
    for (const auto& [call, nr] : rows)
        EXPECT_TRUE(t.Find("Call", {QString::fromLatin1(call)}, true)) << call;
}

TEST(ZrTableSearch, RemovingASortKeyDropsTheClaimedOrder)
{
    TZrTable t;
    t.Fields().AddField("Call", vftString, 12);
    t.Fields().AddField("Nr", vftInteger, 0);
    t.SetActive(true);
    for (const char* call : {"C3", "A1", "B2"}) {
        t.Insert();
        t.FieldByName("Call")->SetAsString(call);
        t.Post();
    }
    t.Sort("Call", false);
    ASSERT_TRUE(t.Sorted());
    // Fields are removed while inactive, when no new sort can repair the order.
    t.SetActive(false);
    t.Fields().Remove(t.FieldByName("Nr"));  // not a key: the order still holds
    EXPECT_TRUE(t.Sorted());
    // With its key gone the order can no longer be checked or used, so the claim is dropped.
    t.Fields().Remove(t.FieldByName("Call"));
    EXPECT_FALSE(t.Sorted());
}
