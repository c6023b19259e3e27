/*
 * Pins down the byte form of a cursor's table from both sides: bytes put together by hand are
 * loaded, and bytes a cursor saved are compared with expected ones or loaded into a second cursor.
 * The small helpers build layouts, records and headers, and LoadMessage turns the result of a load
 * into one text that a test can compare. Later tests cover the checksum and cipher, the password
 * variant, saving to disk with a backup, record order and progress calls. The last two feed cut,
 * damaged and random bytes to the reader, which has to refuse them with a message or load
 * something that can be saved again.
 */
#include "tables/VolgaCrypt.h"
#include "tables/VolgaCursor.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace Volga;

namespace {

// Spaces only group the digits, so "04 0100" gives the three bytes 04 01 00. Bytes of value zero
// are kept, which a plain C string could not carry because it ends at the first one.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Id i, Name (inline text of 10), Use b.
void AddSmallLayout(TVolgaCursor& c)
{
    c.AddField("Id", vftInteger);
    c.AddField("Name", vftSmallStr, 10);
    c.AddField("Use", vftBoolean);
}

// Takes a fresh buffer from the cursor, lets the caller set fields in it and stores it as a new
// record. Fields that fill leaves alone keep what NewBuf and SaveRecord give them, so an empty
// fill makes a record of zeros apart from a counter field.
PVolgaRecord Append(TVolgaCursor& c, const std::function<void(TVolgaRecBuf&)>& fill)
{
    TVolgaRecBuf buf = c.NewBuf();
    fill(buf);
    QString msg;
    return c.SaveRecord(buf, nullptr, msg);
}

// The result of the search is dereferenced at once, so the name has to be one of the cursor's
// fields.
const TVolgaField& F(TVolgaCursor& c, const char* name) { return *c.FindFieldInfo(name); }

// Id, Call, Text, Pic (and a time stamp and a counter), notes, three records.
void AddSampleRecords(TVolgaCursor& c, bool stampAndCounter)
{
    c.AddField("Id", vftInteger);
    c.AddField("Call", vftSmallStr, 12);
    c.AddField("Text", vftString, 50);
    c.AddField("Pic", vftBlob);
    if (stampAndCounter) {
        c.AddField("When", vftDateTime);
        c.AddField("Nr", vftAutoInc);
    }
    c.Notes = "n";
    // The records differ in Id and in the length of Pic, which is 7, 14 and 21 bytes. Pic is the
    // last field when the stamp and counter are left out, so the table then ends in blob data and
    // losing even one byte damages the last record.
    for (int i = 1; i <= 3; ++i)
        Append(c, [&](TVolgaRecBuf& b) {
            c.SetInt(F(c, "Id"), b, i);
            c.SetBytes(F(c, "Call"), b, "K1ABC");
            c.SetBytes(F(c, "Text"), b, "some text");
            c.SetBytes(F(c, "Pic"), b, QByteArray(i * 7, '\xAB'));
        });
}

// Folds the three outcomes of a load into one text: "OK" for a plain success, "OK:" and the
// message when the load succeeded but still reported something, as a partial open does, and the
// bare message for a failure. Pass a cursor as into to look at the loaded data afterwards; its
// PartialOpen is overwritten by the partial argument.
QString LoadMessage(const QByteArray& bytes, bool partial = false, TVolgaCursor* into = nullptr)
{
    TVolgaCursor own;
    TVolgaCursor& c = into ? *into : own;
    c.PartialOpen = partial;
    QString msg;
    const bool ok = c.LoadFromBytes(bytes, msg);
    return ok ? (msg.isEmpty() ? QStringLiteral("OK") : QStringLiteral("OK:") + msg) : msg;
}

// The header of a plain table with the given layout entries.
QByteArray Header(int32_t records, const QList<QByteArray>& entries)
{
    // Each entry ends in 0x12 and the whole layout in 0x14, and both count towards the layout
    // length. {"Id i"} therefore gives 4 + 1 + 1 = 6 bytes, and the records start at offset 17 + 6
    // = 23.
    QByteArray layout;
    for (const QByteArray& e : entries)
        layout += e + '\x12';
    layout += '\x14';
    // These first four bytes hold the total size in a saved table. They stay zero here, and the
    // tests expect such tables to load all the same.
    QByteArray out(4, '\0');
    out += 'S';
    char b[4];
    // The order is fixed: record count at offset 5, field count at 9, layout length at 13, each a
    // little-endian 32-bit number. LoadFailureMessages overwrites offset 13 directly and relies on
    // this.
    for (int32_t v : {records, int32_t(entries.size()), int32_t(layout.size())}) {
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    return out + layout;
}

QByteArray Int32(int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

}  // namespace

TEST(TableFile, GoldenBytesOfSmallTable)
{
    TVolgaCursor c;
    AddSmallLayout(c);
    Append(c, [&](TVolgaRecBuf& b) {
        c.SetInt(F(c, "Id"), b, 1);
        c.SetBytes(F(c, "Name"), b, "Ann");
        c.SetInt(F(c, "Use"), b, 1);
    });
    // The size 0x3C is 60: 17 header bytes, 31 of layout (0x1F) and 12 for the record. The record
    // begins with one presence byte per field, 04 03 02, giving the bytes each value takes, and
    // the values follow in the same order. True is stored as the two bytes FF FF.
    const QByteArray expected = Hex("3C000000 53 01000000 03000000 1F000000")
                                + QByteArray("XXX.Id i\x12XXX.Name A\x12XXX.Use b\x12\x14")
                                + Hex("04 03 02 01000000") + "Ann" + Hex("FFFF");
    EXPECT_EQ(c.SaveToBytes().toHex(' '), expected.toHex(' '));
    EXPECT_EQ(c.StreamSize(), expected.size());

    TVolgaCursor back;
    QString msg;
    ASSERT_TRUE(back.LoadFromBytes(expected, msg)) << msg.toStdString();
    ASSERT_EQ(back.RecordCount(), 1);
    const TVolgaRecBuf& r = back.RecData(0)->Data;
    EXPECT_EQ(back.GetInt(F(back, "Id"), r), 1);
    EXPECT_EQ(back.GetBytes(F(back, "Name"), r), "Ann");
    EXPECT_NE(back.GetInt(F(back, "Use"), r), 0);
    EXPECT_EQ(F(back, "Id").Align, 1);
    EXPECT_EQ(F(back, "Name").Align, 0);
    EXPECT_EQ(F(back, "Name").Size, 10);

    // Inline text of exactly its size: presence byte = size.
    TVolgaCursor full;
    AddSmallLayout(full);
    // The 13 characters are cut to the field's 10, so the presence byte is 0A. Offset 48 is where
    // the records start, after 17 header and 31 layout bytes; Id and Use are zero and have a
    // presence byte but no value.
    Append(full, [&](TVolgaRecBuf& b) { full.SetBytes(F(full, "Name"), b, "0123456789ABC"); });
    EXPECT_EQ(full.SaveToBytes().mid(48), Hex("00 0A 00") + "0123456789");
}

TEST(TableFile, EmptyTableIsLayoutPlus17Bytes)
{
    TVolgaCursor c;
    AddSmallLayout(c);
    const QByteArray bytes = c.SaveToBytes();
    // The 17 bytes are the size (4), the marker (1) and the three counts (12). The size at the
    // front counts itself too, so it equals the length of the whole array.
    EXPECT_EQ(bytes.size(), c.LayoutBlock().size() + 17);
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData()), bytes.size());

    // Notes are still found when nothing follows them.
    c.Notes = "my notes";
    TVolgaCursor back;
    QString msg;
    ASSERT_TRUE(back.LoadFromBytes(c.SaveToBytes(), msg)) << msg.toStdString();
    EXPECT_EQ(back.Notes, "my notes");
    EXPECT_EQ(back.RecordCount(), 0);
}

TEST(TableFile, EveryTypeRoundTrips)
{
    TVolgaCursor c;
    c.AddField("S", vftSmallInt);
    c.AddField("I", vftInteger);
    c.AddField("E", vftLargeInt);
    c.AddField("B", vftBoolean);
    c.AddField("F", vftDouble);
    c.AddField("C", vftCurrency);
    c.AddField("D", vftDate);
    c.AddField("V", vftTime);
    c.AddField("T", vftDateTime);
    c.AddField("A", vftAutoInc);
    c.AddField("Small", vftSmallStr, 35);
    c.AddField("Long", vftString, 200, "dflt", "a description");
    c.AddField("O", vftBlob);
    c.AddField("M", vftMemo);
    c.AddField("R", vftFmtMemo);
    c.AddField("G", vftGraphic);
    c.AddField("U", vftUnknown, 12);
    // Holds a zero byte and the two layout separators 0x12 and 0x14, so the value survives only if
    // blobs are read by their length and not up to some end mark.
    const QByteArray blob("\x00\x01\xFF\x12\x14", 5);
    // The numbers lie near the ends of their types where that matters: -2000000000 just fits 32
    // bits and -9000000000000000000 needs nearly all of 64. The texts fill their fields exactly,
    // 35 and 200 bytes. A and U are not set: A gets its number from the cursor and U stays empty.
    Append(c, [&](TVolgaRecBuf& b) {
        c.SetInt(F(c, "S"), b, -12345);
        c.SetInt(F(c, "I"), b, -2000000000);
        c.SetInt(F(c, "E"), b, -9000000000000000000LL);
        c.SetInt(F(c, "B"), b, 1);
        c.SetFloat(F(c, "F"), b, -1.5e300);
        c.SetFloat(F(c, "C"), b, 12.34);
        c.SetInt(F(c, "D"), b, 738000);
        c.SetInt(F(c, "V"), b, 86399999);
        c.SetFloat(F(c, "T"), b, 63800000000000.0);
        c.SetBytes(F(c, "Small"), b, QByteArray(35, 'x'));
        c.SetBytes(F(c, "Long"), b, QByteArray(200, 'y'));
        c.SetBytes(F(c, "O"), b, blob);
        c.SetBytes(F(c, "M"), b, "memo");
        c.SetBytes(F(c, "R"), b, "{\\rtf1}");
        c.SetBytes(F(c, "G"), b, blob + blob);
    });
    Append(c, [](TVolgaRecBuf&) {});  // all zero
    const QByteArray bytes = c.SaveToBytes();
    // The second record is zero but for its counter: 17 presence bytes, then the counter value.
    EXPECT_EQ(bytes.right(21), QByteArray(9, '\0') + '\x04' + QByteArray(7, '\0') + QByteArray("\x02\0\0\0", 4));

    TVolgaCursor back;
    QString msg;
    ASSERT_TRUE(back.LoadFromBytes(bytes, msg)) << msg.toStdString();
    ASSERT_EQ(back.FieldCount(), 17);
    ASSERT_EQ(back.RecordCount(), 2);
    const TVolgaRecBuf& r = back.RecData(0)->Data;
    EXPECT_EQ(back.GetInt(F(back, "S"), r), -12345);
    EXPECT_EQ(back.GetInt(F(back, "I"), r), -2000000000);
    EXPECT_EQ(back.GetInt(F(back, "E"), r), -9000000000000000000LL);
    // True was set as 1 but is read back as -1, since the stored FF FF is taken as a signed
    // number. Compare booleans with zero, not with 1.
    EXPECT_EQ(back.GetInt(F(back, "B"), r), -1);
    EXPECT_EQ(back.GetFloat(F(back, "F"), r), -1.5e300);
    EXPECT_EQ(back.GetFloat(F(back, "C"), r), 12.34);
    EXPECT_EQ(back.GetInt(F(back, "D"), r), 738000);
    EXPECT_EQ(back.GetInt(F(back, "V"), r), 86399999);
    EXPECT_EQ(back.GetFloat(F(back, "T"), r), 63800000000000.0);
    EXPECT_EQ(back.GetInt(F(back, "A"), r), 1);
    EXPECT_EQ(back.GetBytes(F(back, "Small"), r), QByteArray(35, 'x'));
    EXPECT_EQ(back.GetBytes(F(back, "Long"), r), QByteArray(200, 'y'));
    EXPECT_EQ(back.GetBytes(F(back, "O"), r), blob);
    EXPECT_EQ(back.GetBytes(F(back, "M"), r), "memo");
    EXPECT_EQ(back.GetBytes(F(back, "R"), r), "{\\rtf1}");
    EXPECT_EQ(back.GetBytes(F(back, "G"), r), blob + blob);
    EXPECT_EQ(F(back, "Long").DefValue, "dflt");
    EXPECT_EQ(F(back, "Long").Description, "a description");
    EXPECT_EQ(F(back, "U").DataType, vftString);  // unknown comes back as long text
    EXPECT_EQ(F(back, "U").Size, 12);
    // Index 16 is U, the one field whose type changes on the way through the file. Index 9 is the
    // counter A, which holds 2 in the second record and so is the one value there that need not be
    // empty.
    for (int i = 0; i < back.FieldCount(); ++i) {
        EXPECT_EQ(back.GetFieldInfo(i)->DataType, i == 16 ? vftString : c.GetFieldInfo(i)->DataType) << i;
        EXPECT_TRUE(back.IsEmptyValue(*back.GetFieldInfo(i), back.RecData(1)->Data) || i == 9) << i;
    }
    // Writing again gives the same bytes.
    EXPECT_EQ(back.SaveToBytes(), bytes);
}

TEST(TableFile, LayoutEntryRules)
{
    TVolgaCursor c;
    c.AddField("Call sign", vftSmallStr, 12);
    c.AddField("Pwr", vftInteger, 0, QString(), "only description");
    // The blank in a field name is written as an underscore, because a blank separates the name
    // from the type. The size 12 of a short text becomes the single character C. With a
    // description but no default both tildes are written, which keeps the description in second
    // place.
    EXPECT_EQ(c.LayoutBlock(), QByteArray("XXX.Call_sign C\x12XXX.Pwr i~~only description\x12\x14"));

    // No origin, "s" without digits, one "~" only, two "~", size digits Z and 1.
    const QByteArray bytes = Header(0, {"Note s", "LOG.Comment s~just a description", "Qth s40~home~where", "Z9 Z", "One 1"});
    TVolgaCursor back;
    ASSERT_EQ(LoadMessage(bytes, false, &back), "OK");
    ASSERT_EQ(back.FieldCount(), 5);
    EXPECT_EQ(back.GetFieldInfo(0)->Origin, "XXX");
    EXPECT_EQ(back.GetFieldInfo(0)->Name, "Note");
    EXPECT_EQ(back.GetFieldInfo(0)->Size, 100);
    EXPECT_EQ(back.GetFieldInfo(1)->Origin, "LOG");
    EXPECT_EQ(back.GetFieldInfo(1)->Description, "just a description");
    EXPECT_EQ(back.GetFieldInfo(1)->DefValue, "");
    EXPECT_EQ(back.GetFieldInfo(2)->Size, 40);
    EXPECT_EQ(back.GetFieldInfo(2)->DefValue, "home");
    EXPECT_EQ(back.GetFieldInfo(2)->Description, "where");
    EXPECT_EQ(back.GetFieldInfo(3)->DataType, vftSmallStr);
    EXPECT_EQ(back.GetFieldInfo(3)->Size, 35);
    EXPECT_EQ(back.GetFieldInfo(4)->Size, 1);
}

TEST(TableFile, PresenceAndLengthLimits)
{
    const QByteArray head = Header(1, {"Long s9000"});
    // Builds a one-record table whose long text claims the given length: presence byte 04, the
    // length as 32 bits, then that many characters. A negative length is written as it is, with no
    // characters after it.
    auto record = [&](int32_t length) { return head + Hex("04") + Int32(length) + QByteArray(std::max(length, 0), 'z'); };
    TVolgaCursor c;
    EXPECT_EQ(LoadMessage(record(8191), false, &c), "OK");
    EXPECT_EQ(c.GetBytes(*c.GetFieldInfo(0), c.RecData(0)->Data).size(), 8191);
    // 8191 is the longest text the reader takes, so 8192 is refused even though all its bytes are
    // there.
    EXPECT_EQ(LoadMessage(record(8192)), "String field 'Long' has wrong length 8192 in record 1");
    EXPECT_EQ(LoadMessage(record(-1)), "String field 'Long' has wrong length -1 in record 1");
    // A long text or blob that is present has presence byte 4, the size of its length number. Any
    // 3 here is refused before a length is read.
    EXPECT_EQ(LoadMessage(head + Hex("03 000000")), "Field 'Long' has wrong length 3 in record 1");
    EXPECT_EQ(LoadMessage(Header(1, {"Pic o"}) + Hex("04") + Int32(0x40000000)), "BLOB field 'Pic' has wrong length 1073741824 in record 1");
    // One below the refused 0x40000000, so the length itself passes, and the load then fails
    // because no data follows. The two lines together show on which side of the limit each check
    // acts.
    EXPECT_EQ(LoadMessage(Header(1, {"Pic o"}) + Hex("04") + Int32(0x3FFFFFFF)), "Unexpected end of buffer");
    // Inline text: up to its size; fixed types: up to their slot.
    EXPECT_EQ(LoadMessage(Header(1, {"N 3"}) + Hex("03") + "abc"), "OK");
    EXPECT_EQ(LoadMessage(Header(1, {"N 3"}) + Hex("04") + "abcd"), "Field 'N' has wrong length 4 in record 1");
    // The first record is sound, and the message names record 2, so records are counted from 1.
    // Five bytes do not fit the four-byte slot of an integer.
    EXPECT_EQ(LoadMessage(Header(2, {"Id i"}) + Hex("04 01000000 05 0000000000")), "Field 'Id' has wrong length 5 in record 2");
    EXPECT_EQ(LoadMessage(Header(1, {"Id i"}) + Hex("04 0100")), "Unexpected end of buffer");

    // Writing never produces a text the reader refuses.
    TVolgaCursor big;
    big.AddField("Long", vftString, 10000);
    // The field allows 10000 bytes and the text has 9000, more than the 8191 the reader accepts.
    // Only the successful load is checked, not how much of the text comes back.
    Append(big, [&](TVolgaRecBuf& b) { big.SetBytes(*big.GetFieldInfo(0), b, QByteArray(9000, 'q')); });
    TVolgaCursor back;
    EXPECT_EQ(LoadMessage(big.SaveToBytes(), false, &back), "OK");
}

TEST(TableFile, LoadFailureMessages)
{
    const QByteArray good = Header(1, {"Id i"}) + Hex("04 07000000");
    QByteArray badMarker = good;
    badMarker[4] = 'X';
    QByteArray longLayout = good;
    // Offset 13 is the layout length, after size (4), marker (1), record count (4) and field count
    // (4). 100000 reaches far past the end of the array.
    qToLittleEndian(int32_t(100000), longLayout.data() + 13);
    // Marker E carries an error text in place of a table: two-byte characters straight after the
    // marker, closed by a zero character. The load fails and hands that text on as its own
    // message.
    QByteArray errorStream = Hex("00000000") + "E";
    for (QChar ch : QStringLiteral("Сервер недоступен"))
        errorStream += QByteArray(reinterpret_cast<const char*>(&ch), 2);
    errorStream += QByteArray(2, '\0');

    // In "unterminated entry" the five layout bytes are "Id i" and 0x14 with no 0x12 before it. In
    // "count" the second record is the single presence byte 00, a complete record of zeros, so two
    // records are read where three are declared.
    struct Case {
        const char* what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"good", good, "OK"},
        {"marker", badMarker, "Buffer structure corruption!"},
        {"empty", QByteArray(), "Buffer structure corruption!"},
        {"short header", good.left(10), "Buffer structure corruption!"},
        {"short layout", good.left(20), "Buffer structure corruption!"},
        {"layout length", longLayout, "Buffer structure corruption!"},
        {"size not a number", Header(0, {"Q sx"}), "Buffer structure corruption!"},
        {"unterminated entry", Hex("00000000") + "S" + Int32(0) + Int32(1) + Int32(5) + "Id i\x14", "Error in buffer structure (field description section)"},
        {"empty entry", Header(0, {""}), "Error in buffer structure (field description section)"},
        {"count", Header(3, {"Id i"}) + Hex("04 07000000 00"), "Number of records read (2) does not match declared record count (3)"},
        {"error stream", errorStream, QStringLiteral("Сервер недоступен")},
    };
    for (const Case& c : cases) {
        TVolgaCursor cursor;
        EXPECT_EQ(LoadMessage(c.bytes, false, &cursor), c.message) << c.what;
        if (c.message != "OK") {
            EXPECT_EQ(cursor.FieldCount(), 0) << c.what;  // a failed load leaves nothing
            EXPECT_EQ(cursor.RecordCount(), 0) << c.what;
        }
    }
}

TEST(TableFile, PartialOpenAndFilterClause)
{
    // The third record promises four bytes and has two. A partial open keeps the two whole records
    // and reports the break in its message, with the load still counting as a success.
    const QByteArray three = Header(3, {"Id i"}) + Hex("04 07000000 04 08000000 04 0900");
    TVolgaCursor c;
    EXPECT_EQ(LoadMessage(three, true, &c), "OK:Unexpected end of buffer");
    EXPECT_EQ(c.RecordCount(), 2);
    // Twenty bytes end inside the layout, as it runs from offset 17 to 23. Even then a partial
    // open succeeds with a message, whereas the wrong marker below is refused in either mode.
    EXPECT_EQ(LoadMessage(three.left(20), true, &c), "OK:Buffer structure corruption!");
    EXPECT_EQ(LoadMessage(Header(1, {"Id i"}).left(5), true), "OK:Buffer structure corruption!");
    QByteArray badMarker = three;
    badMarker[4] = 'Q';
    EXPECT_EQ(LoadMessage(badMarker, true), "Buffer structure corruption!");

    // A declared count above the records present loads with a filter clause.
    const QByteArray more = Header(5, {"Id i"}) + Hex("04 07000000 04 08000000 04 09000000");
    TVolgaCursor f;
    // Drops the record whose first field is 8, so 7 and 9 remain out of three read and five
    // declared. The same bytes without a filter fail on the count, so the count check must not be
    // applied to filtered loads.
    f.FilterClause = [](TVolgaCursor& cur, const TVolgaRecBuf& r) { return cur.GetInt(*cur.GetFieldInfo(0), r) != 8; };
    EXPECT_EQ(LoadMessage(more, false, &f), "OK");
    EXPECT_EQ(f.RecordCount(), 2);
    EXPECT_EQ(LoadMessage(more), "Number of records read (3) does not match declared record count (5)");
}

TEST(TableFile, Crc16Modbus)
{
    // 0x4B37 is the published check value of this CRC for the digits 1 to 9, and 0xFFFF is its
    // start value, which empty input leaves unchanged.
    EXPECT_EQ(Crc16Modbus(QByteArray("123456789")), 0x4B37);
    EXPECT_EQ(Crc16Modbus(QByteArray()), 0xFFFF);
    QByteArray withCrc("{ABC}");
    const uint16_t crc = Crc16Modbus(withCrc);
    // The low byte goes first. Running the CRC over data followed by its own CRC in that order
    // gives 0, so a receiver can check a message without splitting it; with the bytes swapped this
    // would not hold.
    withCrc.append(char(crc & 0xFF)).append(char(crc >> 8));
    EXPECT_EQ(Crc16Modbus(withCrc), 0);
}

TEST(TableFile, SapphireIsAStreamCipher)
{
    const QByteArray plain("The quick brown fox jumps over the lazy dog, twice over: the quick brown fox.");
    QByteArray data = plain;
    // The cipher's state moves on with every byte it handles, so each run takes a new object.
    // Decrypting with the object that encrypted would start from the wrong state.
    TSapphire("secret").EncryptBuffer(data.data(), data.size());
    EXPECT_NE(data, plain);
    QByteArray other = plain;
    TSapphire("secreT").EncryptBuffer(other.data(), other.size());
    EXPECT_NE(other, data);
    TSapphire("secret").DecryptBuffer(data.data(), data.size());
    EXPECT_EQ(data, plain);
    // An empty key is the unkeyed start state, not a failure.
    QByteArray unkeyed = plain;
    TSapphire(QString()).EncryptBuffer(unkeyed.data(), unkeyed.size());
    TSapphire().DecryptBuffer(unkeyed.data(), unkeyed.size());
    EXPECT_EQ(unkeyed, plain);
}

TEST(TableFile, PasswordVariant)
{
    TVolgaCursor c;
    AddSmallLayout(c);
    c.Notes = "protected notes";
    c.Password = "Tr0ub4dor";
    Append(c, [&](TVolgaRecBuf& b) { c.SetBytes(F(c, "Name"), b, "Secret"); });
    const QByteArray bytes = c.SaveToBytes();
    EXPECT_EQ(bytes[4], 'P');
    EXPECT_EQ(bytes.size(), c.StreamSize());
    EXPECT_FALSE(bytes.contains("Secret"));
    EXPECT_FALSE(bytes.contains("protected"));
    EXPECT_TRUE(bytes.contains("XXX.Name A"));  // the layout stays plain
    // The check block fills the 40 bytes between the marker at offset 4 and offset 45, so the
    // three counts come that much later than in a plain table.
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData() + 45), 1);  // record count after the check block

    struct Case {
        const char* password;
        bool opens;
    } cases[] = {{"Tr0ub4dor", true}, {"tr0ub4dor", false}, {"", false}};
    // These cases run while no password finder is set. With the finder from below installed, the
    // ones meant to fail could be opened by a password it offers.
    for (const Case& k : cases) {
        TVolgaCursor back;
        back.Password = k.password;
        QString msg;
        EXPECT_EQ(back.LoadFromBytes(bytes, msg), k.opens) << k.password;
        if (!k.opens) {
            EXPECT_EQ(msg, "Invalid password. Table cannot be open");
            continue;
        }
        EXPECT_TRUE(back.WasProtected);
        EXPECT_EQ(back.Notes, "protected notes");
        EXPECT_EQ(back.GetBytes(F(back, "Name"), back.RecData(0)->Data), "Secret");
    }

    // The password finder is asked for candidates in its own order.
    QStringList offered;
    // The finder gets a test function and ends the search by returning true at the first fit, so
    // "three" is never offered. It returns false when nothing fits.
    SetVolgaPasswordFinder([&](const QString&, const TVolgaFits& fits) {
        for (const QString& p : {QStringLiteral("one"), QStringLiteral("Tr0ub4dor"), QStringLiteral("three")}) {
            offered << p;
            if (fits(p))
                return true;
        }
        return false;
    });
    TVolgaCursor viaFinder;
    QString msg;
    EXPECT_TRUE(viaFinder.LoadFromBytes(bytes, msg));
    // The finder is shared by all cursors and its lambda refers to the local list offered, so it
    // has to be taken out before this test returns.
    SetVolgaPasswordFinder(nullptr);
    EXPECT_EQ(offered, QStringList({"one", "Tr0ub4dor"}));
    EXPECT_EQ(viaFinder.Password, "Tr0ub4dor");  // saved again protected by the same password
}

TEST(TableFile, SaveToFileKeepsBackup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Favorites.zr");
    TVolgaCursor c;
    AddSmallLayout(c);
    // A first save with backups on: nothing to keep yet, the save goes ahead.
    c.SaveToFile(path, TVolgaSaveOption::savAutoBackup);
    EXPECT_FALSE(QFile::exists(dir.filePath("Favorites.~d")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    f.close();

    // Changes the table so that the two saves differ; otherwise the backup could not be told from
    // the new file.
    Append(c, [&](TVolgaRecBuf& b) { c.SetInt(F(c, "Id"), b, 5); });
    c.SaveToFile(path, TVolgaSaveOption::savAutoBackup);
    QFile backup(dir.filePath("Favorites.~d"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), c.SaveToBytes());
    // The extension is replaced, not added to, and a name without one simply gets the new ending.
    EXPECT_EQ(TVolgaCursor::BackupFileName("/a/b/Programs.lst"), "/a/b/Programs.~d");
    EXPECT_EQ(TVolgaCursor::BackupFileName("/a/b/NoExt"), "/a/b/NoExt.~d");

    // No temporary files are left beside the table.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_THROW(c.SaveToFile(dir.filePath("missing/x.zr"), {}), EVolgaError);
}

TEST(TableFile, SortOnIndexAndAutoIncOrder)
{
    TVolgaCursor c;
    c.AddField("Nr", vftAutoInc);
    c.AddField("Call", vftSmallStr, 12);
    for (const char* call : {"dl1abc", "AA1A", "k1xx"})
        Append(c, [&](TVolgaRecBuf& b) { c.SetBytes(F(c, "Call"), b, call); });
    // Reverse the counter so the file order is not the counter order.
    for (int i = 0; i < 3; ++i)
        c.SetInt(F(c, "Nr"), c.RecData(i)->Data, 30 - i * 10);
    QTemporaryDir dir;
    c.SaveToFile(dir.filePath("t.zr"), TVolgaSaveOption::savSortOnIndex, true, "Call");
    EXPECT_EQ(c.GetBytes(F(c, "Call"), c.RecData(0)->Data), "AA1A");
    EXPECT_EQ(c.GetBytes(F(c, "Call"), c.RecData(1)->Data), "dl1abc");

    TVolgaCursor back;
    QString msg;
    ASSERT_TRUE(back.LoadFromBytes(c.SaveToBytes(), msg));
    // The records come back as 10, 20, 30, in counter order and not in the order of Call. The last
    // counter is the highest found, and new numbers go on from whatever SetLastAutoInc sets.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.GetInt(F(back, "Nr"), back.RecData(i)->Data), 10 * (i + 1));
    EXPECT_EQ(back.LastAutoInc(), 30);
    back.SetLastAutoInc(100);
    EXPECT_EQ(back.NextAutoInc(), 101);
}

TEST(TableFile, ProgressInWholePercent)
{
    TVolgaCursor c;
    c.AddField("Id", vftInteger);
    for (int i = 0; i < 8; ++i)
        Append(c, [&](TVolgaRecBuf& b) { c.SetInt(F(c, "Id"), b, i); });
    std::vector<int> saved, loaded;
    c.OnCallback = [&](int p) { saved.push_back(p); };
    const QByteArray bytes = c.SaveToBytes();
    // One call comes per record, with 100 * done / 8: the first gives 12.5 and is reported as 12,
    // the third 37.5 and becomes 38.
    EXPECT_EQ(saved, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}));  // halves to even
    TVolgaCursor back;
    back.OnCallback = [&](int p) { loaded.push_back(p); };
    QString msg;
    ASSERT_TRUE(back.LoadFromBytes(bytes, msg));
    EXPECT_EQ(loaded, saved);
}

TEST(TableFile, AllZeroRecordIsPresenceBytesOnly)
{
    TVolgaCursor c;
    AddSmallLayout(c);
    Append(c, [](TVolgaRecBuf&) {});
    const QByteArray bytes = c.SaveToBytes();
    EXPECT_EQ(bytes.right(4), QByteArray("\x14\0\0\0", 4));  // the layout end, then three zero presence bytes
    EXPECT_EQ(bytes.size(), c.LayoutBlock().size() + 17 + 3);
}

TEST(TableFile, EveryTruncationIsRefusedWithItsMessage)
{
    TVolgaCursor c;
    AddSampleRecords(c, false);
    for (const QString& password : {QString(), QStringLiteral("pw")}) {
        c.Password = password;
        const QByteArray bytes = c.SaveToBytes();
        const QStringList known = {"Buffer structure corruption!", "Error in buffer structure (field description section)",
                                   "Unexpected end of buffer", "Invalid password. Table cannot be open"};
        // Tries each shorter length from 0 up to one byte less than the whole. A cut exactly
        // between two records leaves only sound records, which is why the message about the record
        // count is accepted too. The full array is loaded at the end to show that the cuts alone
        // cause the failures.
        for (int n = 0; n < bytes.size(); ++n) {
            TVolgaCursor back;
            back.Password = password;
            QString msg;
            // A copy of exactly n bytes, so a read past the end is caught by the sanitizer.
            const QByteArray cut(bytes.constData(), n);
            EXPECT_FALSE(back.LoadFromBytes(cut, msg)) << n;
            EXPECT_TRUE(known.contains(msg) || msg.startsWith("Number of records read")) << n << " " << msg.toStdString();
        }
        TVolgaCursor back;
        back.Password = password;
        QString msg;
        EXPECT_TRUE(back.LoadFromBytes(bytes, msg)) << msg.toStdString();
    }
}

TEST(TableFile, RandomAndDamagedBytesAreRefusedOrLoaded)
{
    TVolgaCursor c;
    AddSampleRecords(c, true);
    // The fixed seed gives the same bytes on every run, so the round number in a failure message
    // is enough to find the case again.
    QRandomGenerator rng(20261215);
    for (const QString& password : {QString(), QStringLiteral("pw")}) {
        c.Password = password;
        const QByteArray good = c.SaveToBytes();
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes;
            if (round % 3 == 0) {  // noise, sometimes behind a valid marker
                bytes.resize(int(rng.bounded(120)));
                for (char& ch : bytes)
                    ch = char(rng.bounded(256));
                if (bytes.size() > 4 && rng.bounded(2))
                    bytes[4] = 'S';
            } else {  // a few damaged bytes, mostly in the header and layout, sometimes cut short
                // Overwrites one to five bytes, about half of them within the first 90. One round
                // in three also cuts the result at a random length, which may be zero or the full
                // size.
                bytes = good;
                for (int k = 1 + int(rng.bounded(5)); k > 0; --k)
                    bytes[int(rng.bounded(rng.bounded(2) ? std::min<qsizetype>(bytes.size(), 90) : bytes.size()))] = char(rng.bounded(256));
                if (round % 3 == 2)
                    bytes.truncate(int(rng.bounded(bytes.size() + 1)));
            }
            for (bool partial : {false, true}) {
                TVolgaCursor back;
                back.Password = password;
                back.PartialOpen = partial;
                QString msg;
                // Resizing and truncating can leave spare room behind the data, where a read past
                // the end would go unnoticed. The copy is made from the used bytes alone.
                const QByteArray exact(bytes.constData(), bytes.size());
                if (!back.LoadFromBytes(exact, msg)) {
                    ASSERT_FALSE(msg.isEmpty()) << round;
                    ASSERT_EQ(back.FieldCount(), 0) << round;  // a failed load leaves the cursor empty
                    ASSERT_EQ(back.RecordCount(), 0) << round;
                    continue;
                }
                // What loaded can be read and written again.
                for (int r = 0; r < back.RecordCount(); ++r)
                    for (const TVolgaField& f : back.FieldInfo())
                        (void)back.FieldText(f, back.RecData(r)->Data, true);
                TVolgaCursor again;
                // The second cursor needs the password the first one saves with. It does not open
                // partially, so even a table recovered in part must be written with counts that
                // match its records.
                again.Password = back.Password;
                ASSERT_TRUE(again.LoadFromBytes(back.SaveToBytes(), msg)) << round << " " << msg.toStdString();
                ASSERT_EQ(again.RecordCount(), back.RecordCount()) << round;
            }
        }
    }
}
