/*
 * Holds the Qt stream writers and readers to the byte layout that QDataStream produces. Writers
 * append to a QByteArray, and their output is compared both with fixed hex and with what Qt writes
 * on the spot through QtBytes. Readers take a buffer and a position, store the value through a
 * reference and return the position after the field, so calls chain by passing each result on. A
 * buffer that is too short shows as a returned position beyond its end, a day that cannot be
 * converted as an EZrException.
 */
#include "Utils/net/Utils_QtDataStream.h"
#include "Utils/core/ZrException.h"
#include <QDataStream>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
// Callers write one string literal per field; the compiler joins them before the digits are
// decoded.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// What Qt's own data stream writes for `write`.
template <class F>
QByteArray QtBytes(F write, QDataStream::Version version = QDataStream::Qt_5_4)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Set before the callback runs, because the layout of types such as QDateTime depends on the
    // stream version.
    s.setVersion(version);
    write(s);
    return out;
}
}

TEST(QtDataStream, WritersAppendGoldenBytesAsQtDoes)
{
    // Both callbacks must write the same value. The hex pins the bytes as well, so a mistake
    // shared by both sides would still show.
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> ours;
        std::function<void(QDataStream&)> qt;
        const char* hex;
    };
    const Case cases[] = {
        {"int32 1", [](QByteArray& b) { WriteQtInt32(b, 1); }, [](QDataStream& s) { s << qint32(1); }, "00000001"},
        {"int32 -2", [](QByteArray& b) { WriteQtInt32(b, -2); }, [](QDataStream& s) { s << qint32(-2); }, "fffffffe"},
        {"uint32", [](QByteArray& b) { WriteQtUInt32(b, 0xDEADBEEF); }, [](QDataStream& s) { s << quint32(0xDEADBEEF); },
         "deadbeef"},
        {"double 1.0", [](QByteArray& b) { WriteQtDouble(b, 1.0); }, [](QDataStream& s) { s << 1.0; }, "3ff0000000000000"},
        {"double -14.074", [](QByteArray& b) { WriteQtDouble(b, -14.074); }, [](QDataStream& s) { s << -14.074; },
         "c02c25e353f7ced9"},
        {"bool true", [](QByteArray& b) { WriteQtBool(b, true); }, [](QDataStream& s) { s << true; }, "01"},
        {"bool false", [](QByteArray& b) { WriteQtBool(b, false); }, [](QDataStream& s) { s << false; }, "00"},
        {"bytes abc", [](QByteArray& b) { WriteQtByteArray(b, "abc"); }, [](QDataStream& s) { s << QByteArray("abc"); },
         "00000003616263"},
        // Empty is always written as the null array.
        {"bytes empty", [](QByteArray& b) { WriteQtByteArray(b, QByteArray("")); },
         [](QDataStream& s) { s << QByteArray(); }, "ffffffff"},
    };
    for (const Case& c : cases) {
        QByteArray ours = "x";  // appends behind what is there
        c.ours(ours);
        // Dropping the seeded byte leaves only the new ones. A writer that replaced the buffer
        // would lose its first real byte here and fail.
        EXPECT_EQ(ours.mid(1).toHex(), QByteArray(c.hex)) << c.name;
        EXPECT_EQ(ours.mid(1), QtBytes(c.qt)) << c.name;
    }
}

TEST(QtDataStream, ReadersTakeGoldenBytes)
{
    // One literal per field, 1 + 4 + 4 + 8 + 8 + 8 + 1 + 1 = 35 bytes. The fields must be read in
    // this order, since each call starts where the one before stopped.
    const QByteArray b = Hex("ff" "80000000" "fffffffe" "0123456789abcdef" "fffffffffffffffe" "3ff0000000000000" "00" "02");
    qsizetype pos = 0;
    uint8_t u8 = 0;
    pos = ReadQtUInt8(b, pos, u8);
    EXPECT_EQ(u8, 0xFF);
    uint32_t u32 = 0;
    pos = ReadQtUInt32(b, pos, u32);
    EXPECT_EQ(u32, 0x80000000u);
    int32_t i32 = 0;
    pos = ReadQtInt32(b, pos, i32);
    EXPECT_EQ(i32, -2);
    uint64_t u64 = 0;
    pos = ReadQtUInt64(b, pos, u64);
    EXPECT_EQ(u64, 0x0123456789ABCDEFull);
    int64_t i64 = 0;
    pos = ReadQtInt64(b, pos, i64);
    EXPECT_EQ(i64, -2);
    double d = 0;
    // The overload for double takes the eight bytes as a bit pattern: 3ff0000000000000 is 1.0, not
    // a large integer converted to double.
    pos = ReadQtInt64(b, pos, d);
    EXPECT_EQ(d, 1.0);
    // Each flag starts as the opposite of what is expected, so a reader that stores nothing fails.
    bool f = true, t = false;
    pos = ReadQtBool(b, pos, f);
    pos = ReadQtBool(b, pos, t);  // any non-zero byte
    EXPECT_FALSE(f);
    EXPECT_TRUE(t);
    EXPECT_EQ(pos, b.size());
}

TEST(QtDataStream, NullAndEmptyByteArraysBothReadEmpty)
{
    // The next position is four bytes of length plus the content: "Kavro" gives 4 + 5 = 9, and the
    // seven UTF-8 bytes of "Grüße" give 11.
    struct Case {
        QByteArray wire;
        QByteArray value;
        qsizetype next;
    };
    const Case cases[] = {
        {QtBytes([](QDataStream& s) { s << QByteArray(); }), "", 4},     // null: ffffffff
        {QtBytes([](QDataStream& s) { s << QByteArray(""); }), "", 4},   // empty: 00000000
        {QtBytes([](QDataStream& s) { s << QByteArray("Kavro"); }), "Kavro", 9},
        {QtBytes([](QDataStream& s) { s << QString("Grüße").toUtf8(); }), QString("Grüße").toUtf8(), 11},
    };
    for (const Case& c : cases) {
        QByteArray value = "stale";
        // The extra "tail" proves that the length prefix ends the value, not the end of the
        // buffer.
        EXPECT_EQ(ReadQtByteArray(c.wire + "tail", 0, value), c.next) << c.wire.toHex().constData();
        EXPECT_EQ(value, c.value);
    }
    // Confirms that Qt really encodes null and empty differently, so the loop has read two
    // distinct forms.
    EXPECT_EQ(cases[0].wire.toHex(), QByteArray("ffffffff"));
    EXPECT_EQ(cases[1].wire.toHex(), QByteArray("00000000"));
}

TEST(QtDataStream, DateTimeOfEveryTimeSpecAsQtWritesIt)
{
    const QDate date(2024, 1, 1);
    const QTime time(12, 0);
    // A TDateTime counts days with the time as a fraction, so noon, 43 200 000 of 86 400 000 ms,
    // adds 0.5.
    const TDateTime expected = EncodeDate(2024, 1, 1) + 0.5;
    TDateTime golden = 0;  // Julian day 2460311, 43 200 000 ms, UTC
    // Eight bytes of day, four of milliseconds and one for the time spec make 13.
    EXPECT_EQ(ReadQtDateTime(Hex("0000000000258a97" "02932e00" "01"), 0, golden), 13);
    EXPECT_DOUBLE_EQ(golden, expected);

    // Local and UTC values end with the spec byte, while an offset or a zone adds data behind it,
    // so the reader has to skip a different amount for each.
    std::vector<std::pair<const char*, QDateTime>> values = {
        {"local", QDateTime(date, time, Qt::LocalTime)},
        {"utc", QDateTime(date, time, Qt::UTC)},
        {"offset", QDateTime(date, time, Qt::OffsetFromUTC, 3600)},
        {"zone from offset", QDateTime(date, time, QTimeZone(-5 * 3600))},
    };
    // The zone database depends on the machine, so this case runs only where the zone exists.
    if (QTimeZone::isTimeZoneIdAvailable("Europe/Berlin"))
        values.emplace_back("named zone", QDateTime(date, time, QTimeZone("Europe/Berlin")));
    for (auto version : {QDataStream::Qt_5_4, QDataStream::Qt_6_4}) {
        for (const auto& [name, value] : values) {
            // Copied because a lambda cannot capture a structured binding before C++20.
            const QDateTime dt = value;
            // The trailing integer marks where the date ends. Reading too little or too much of
            // the zone data would miss it.
            const QByteArray wire = QtBytes([&](QDataStream& s) { s << dt << qint32(0x5A5A5A5A); }, version);
            TDateTime read = 0;
            const qsizetype next = ReadQtDateTime(wire, 0, read);
            ASSERT_EQ(next, wire.size() - 4) << name << " version " << version;
            EXPECT_EQ(wire.mid(next).toHex(), QByteArray("5a5a5a5a")) << name;
            EXPECT_DOUBLE_EQ(read, expected) << name;  // the wall time, unchanged
        }
    }
    const QByteArray utc = QtBytes([&](QDataStream& s) { s << QDateTime(date, time, Qt::UTC); });
    EXPECT_EQ(utc.toHex(), QByteArray("0000000000258a97" "02932e00" "01"));
    TDateTime epoch = 0;
    // This day is 1 January 1970, which is 25569 as a TDateTime, so the two counts differ by
    // 2415019. In the same way 2460311 above becomes 45292.
    ReadQtDateTime(Hex("0000000000253d8c" "00000000" "01"), 0, epoch);  // Julian 2440588
    EXPECT_EQ(epoch, 25569.0);
}

TEST(QtDataStream, NullDateIsAConversionError)
{
    // Qt writes a null date in full, with the smallest 64-bit integer as its day, so the error
    // comes from the conversion and not from a short buffer.
    const QByteArray wire = QtBytes([](QDataStream& s) { s << QDateTime(); });
    TDateTime value = 0;
    try {
        ReadQtDateTime(wire, 0, value);
        FAIL() << "no error";
    } catch (const EZrException& e) {
        EXPECT_EQ(e.Message(), QString("-9223372036854775808.00 Julian cannot be represented as a DateTime"));
    }
    // The opposite extreme, the largest 64-bit day, has to fail in the same way.
    EXPECT_THROW(ReadQtDateTime(Hex("7fffffffffffffff" "00000000" "01"), 0, value), EZrException);
}

TEST(QtDataStream, ShortBufferIsAnErrorNeverAReadPastTheEnd)
{
    // Each field cut one byte short, read from a copy that ends exactly
    // there (the sanitizer builds see any read beyond).
    const QByteArray full = Hex("0000000000258a97" "02932e00" "02" "00000e10");
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        const QByteArray part(full.constData(), cut);
        // Starts at 1 so that the check for 0.0 shows a failed read clearing its output.
        TDateTime v = 1;
        EXPECT_GT(ReadQtDateTime(part, 0, v), part.size()) << cut;
        EXPECT_EQ(v, 0.0);
    }
    // Too few bytes for a four or eight byte field: each such read reports 4, one past the end.
    const QByteArray three = Hex("010203");
    int32_t i32 = 7;
    uint32_t u32 = 7;
    uint64_t u64 = 7;
    int64_t i64 = 7;
    double d = 7;
    uint8_t u8 = 7;
    bool b = true;
    EXPECT_EQ(ReadQtInt32(three, 0, i32), 4);
    EXPECT_EQ(i32, 0);
    EXPECT_EQ(ReadQtUInt32(three, 0, u32), 4);
    EXPECT_EQ(ReadQtUInt64(three, 0, u64), 4);
    EXPECT_EQ(ReadQtInt64(three, 0, i64), 4);
    EXPECT_EQ(ReadQtInt64(three, 0, d), 4);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(ReadQtUInt8(three, 3, u8), 4);
    EXPECT_EQ(ReadQtBool(three, 3, b), 4);
    EXPECT_FALSE(b);
    EXPECT_EQ(ReadQtUInt8(three, 9, u8), 9);   // already beyond: stays beyond
    EXPECT_EQ(ReadQtUInt8(three, -1, u8), 4);  // a bad position reads nothing

    // A length beyond the bytes left is not believed.
    QByteArray value = "stale";
    // The length says 5, but only 3 bytes follow it.
    EXPECT_GT(ReadQtByteArray(Hex("00000005616263"), 0, value), 7);
    EXPECT_TRUE(value.isEmpty());
    // The largest signed 32-bit length, where adding the position in 32 bits would overflow.
    EXPECT_GT(ReadQtByteArray(Hex("7fffffff"), 0, value), 4);
    // Here the length field itself is cut off.
    EXPECT_GT(ReadQtByteArray(Hex("0000"), 0, value), 2);

    // A time zone whose name reaches beyond the end.
    TDateTime v = 1;
    // The name claims 0x10 = 16 bytes but only 2 follow, in a buffer of 8 + 4 + 1 + 4 + 2 = 19.
    EXPECT_GT(ReadQtDateTime(Hex("0000000000258a97" "02932e00" "03" "00000010" "0045"), 0, v), 19);
    EXPECT_EQ(v, 0.0);
}
