/*
 * Checks TZrByteArray at the edges where radio commands and rig files can push it: positions
 * outside the buffer, counts that are too large or negative, empty patterns and text that is not
 * hex. Expected contents are mostly written as whole buffers, so a wrong length fails as well as a
 * wrong byte. Several tests reuse one buffer from step to step, so the order of their calls
 * matters.
 */
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/ZrByteArray.h"
#include <gtest/gtest.h>
#include <climits>

namespace {

// Takes a C string, so the text ends at the first NUL; buffers holding zero bytes are written as
// brace lists instead.
TZrByteArray BytesOf(const char* text)
{
    return TZrByteArray(QByteArray(text));
}

TEST(ZrByteArray, IndexedAccessOutsideTheBufferReadsZeroAndIgnoresWrites)
{
    TZrByteArray a{0x0A, 0xFF};
    EXPECT_EQ(a.ByteArray(-1), 0);
    EXPECT_EQ(a.ByteArray(2), 0);
    EXPECT_EQ(a.ByteArray(1), 0xFF);
    // A write at the size or far beyond it must not grow the buffer, which the comparison of the
    // whole array below proves.
    a.SetByteArray(-1, 7);
    a.SetByteArray(2, 7);
    a.SetByteArray(100000, 7);
    EXPECT_EQ(a, (TZrByteArray{0x0A, 0xFF}));
    a.SetByteArray(0, 7);
    EXPECT_EQ(a, (TZrByteArray{0x07, 0xFF}));
}

TEST(ZrByteArray, SizeKeepsLeadingBytesAndZeroFills)
{
    TZrByteArray a = BytesOf("AB");
    a.SetSize(4);
    EXPECT_EQ(a, (TZrByteArray{'A', 'B', 0, 0}));
    a.SetSize(1);
    EXPECT_EQ(a, BytesOf("A"));
    a.SetSize(-3);
    EXPECT_TRUE(a.IsEmpty());
}

TEST(ZrByteArray, Search)
{
    // For "ABABC" in "ABABABC", four bytes match and index 4 differs. The matched "ABAB" ends in
    // its own start "AB", so the search resumes with two bytes matched and finds index 2.
    struct {
        const char* Text;
        const char* Pattern;
        int Begin;
        int Index;
        int Last;
    } const cases[] = {
        {"AB", "ABC", 0, -1, -1},          // pattern longer than the buffer
        {"FA00014074000;", ";", 0, 13, 13},
        {"ABABABC", "ABABC", 0, 2, 2},     // needs the failure table
        {"AAAAB", "AAB", 0, 2, 2},
        {"ABCABC", "ABC", 1, 3, 3},
        {"ABCABC", "ABC", 6, -1, 3},       // beginPos > Size-1
        {"ABCABC", "ABC", -1, -1, 3},
        {"ABC", "", 0, -1, -1},
        {"", "A", 0, -1, -1},
    };
    for (const auto& c : cases) {
        const TZrByteArray text = BytesOf(c.Text);
        EXPECT_EQ(text.IndexAt(QByteArray(c.Pattern), c.Begin), c.Index) << c.Text << " / " << c.Pattern;
        // The backward search takes no start position, so rows with an unusable Begin still find
        // 3.
        EXPECT_EQ(text.LastIndexAt(BytesOf(c.Pattern)), c.Last) << c.Text << " / " << c.Pattern;
    }
}

TEST(ZrByteArray, HexText)
{
    TZrByteArray a;
    a.FromHexStr("FE.FE 58", true);
    EXPECT_EQ(a, (TZrByteArray{0xFE, 0xFE, 0x58}));
    a.FromHexStr("fe0a", false);
    EXPECT_EQ(a, (TZrByteArray{0xFE, 0x0A}));
    a.FromHexStr("FE.FE", false);  // dots kept: pairs "FE", ".F" (not hex: 0)
    EXPECT_EQ(a, (TZrByteArray{0xFE, 0x00}));
    a.FromHexStr("ABC", false);  // odd length: the last digit is dropped
    EXPECT_EQ(a, (TZrByteArray{0xAB}));
    // The third argument reverses the bytes, not the digits: 01 02 becomes 02 01.
    a.FromHexStr("0102", false, true);
    EXPECT_EQ(a, (TZrByteArray{0x02, 0x01}));
    EXPECT_EQ((TZrByteArray{0x0A, 0xFF}).AsHexStr(true), "0A FF");
    EXPECT_EQ((TZrByteArray{0x0A, 0xFF}).AsHexStr(false), "0AFF");
    EXPECT_EQ(TZrByteArray().AsHexStr(true), "");
}

TEST(ZrByteArray, InsertDeleteAndParts)
{
    TZrByteArray a = BytesOf("ACD");
    a.Insert(1, QByteArray("B"));
    a.Insert(1, nullptr, 0);
    // The source is the very buffer being grown; its four bytes must be appended once, intact.
    a.Append(a);
    EXPECT_EQ(a, BytesOf("ABCDABCD"));
    // Only two bytes follow position 6, so the count of 100 is cut to 2.
    a.Delete(6, 100);
    EXPECT_EQ(a, BytesOf("ABCDAB"));
    a.Delete(1, 2);
    EXPECT_EQ(a, BytesOf("ADAB"));
    a.DeleleAfter(1);
    EXPECT_EQ(a, BytesOf("AD"));
    a.DeleleLast(5);
    EXPECT_TRUE(a.IsEmpty());

    const TZrByteArray t = BytesOf("IF00014074000;");
    TZrByteArray part;
    // A negative start uses up part of the count: positions -2 to 1 leave only 0 and 1, "IF".
    t.ToArray(-2, 4, part);
    EXPECT_EQ(part, BytesOf("IF"));
    t.ToArray(12, 10, part);
    EXPECT_EQ(part, BytesOf("0;"));
    t.ToArray(14, 1, part);
    EXPECT_TRUE(part.IsEmpty());
    // Extreme positions (a rig file's "-2147483648|-1|..."): no wrapping.
    t.ToArray(INT_MIN, -1, part);
    EXPECT_TRUE(part.IsEmpty());
    t.ToArray(INT_MIN, INT_MAX, part);
    EXPECT_TRUE(part.IsEmpty());
    t.ToArray(-1, INT_MAX, part);
    EXPECT_EQ(part, t);
    t.ToArray(INT_MAX, INT_MAX, part);
    EXPECT_TRUE(part.IsEmpty());
    // Both positions are included: 2 to 12 gives eleven digits.
    EXPECT_EQ(t.MidFromPos(2, 12), BytesOf("00014074000"));
    EXPECT_EQ(t.MidFrom(BytesOf("IF"), BytesOf(";"), pfBegin, pfEnd), BytesOf("00014074000"));
    // An empty end pattern means up to the end of the buffer.
    EXPECT_EQ(t.MidFrom(BytesOf("0001"), TZrByteArray(), pfBegin, pfBegin), BytesOf("4074000;"));
    EXPECT_TRUE(t.MidFrom(BytesOf("XX"), BytesOf(";"), pfBegin, pfBegin).IsEmpty());
    EXPECT_EQ(t.ToAnsiStr(0, 2), "IF");
}

TEST(ZrByteArray, MaskFillCompareAndText)
{
    TZrByteArray a = BytesOf("IF123;");
    // Bytes beyond a shorter mask are cleared, as if the mask went on with zeros.
    a.SetMask(TZrByteArray{0xFF, 0xFF, 0x00});
    EXPECT_EQ(a, (TZrByteArray{'I', 'F', 0, 0, 0, 0}));
    EXPECT_EQ(a.AsAnsiStr(), "IF");
    a.Fill('x', 2);
    // ToAnsiStr keeps the zero at index 2, where AsAnsiStr above stopped at the first one.
    EXPECT_EQ(a.ToAnsiStr(0, 3), QByteArray("xx\0", 3));
    a.Fill('y');
    EXPECT_EQ(a, BytesOf("yyyyyy"));
    a.ReplaceByte('y', 'z');
    EXPECT_TRUE(a.CmpArray(std::vector<uint8_t>(6, 'z')));
    EXPECT_FALSE(a.CmpArray(std::vector<uint8_t>(5, 'z')));
    // An out-of-range read gives 0, yet an empty buffer must not seem to start or end with a zero
    // byte.
    EXPECT_FALSE(TZrByteArray().StartsWith(uint8_t(0)));
    EXPECT_FALSE(TZrByteArray().EndsWith(uint8_t(0)));

    TZrByteArray w;
    w.CopyFrom(QStringLiteral("Fé"));
    // Two UTF-16 units of two bytes each.
    EXPECT_EQ(w.Size(), 4);
    EXPECT_EQ(w.AsString(), QStringLiteral("Fé"));
    w.CopyFrom(nullptr, 0);  // a count <= 0 copies nothing
    EXPECT_EQ(w.Size(), 4);
    std::vector<uint8_t> two(2, 0);
    // The destination's size sets the limit: two of the three bytes are copied and the vector does
    // not grow.
    BytesOf("ABC").CopyTo(two);
    EXPECT_EQ(two, (std::vector<uint8_t>{'A', 'B'}));
}

}  // namespace
