/*
 * Reads and writes single fields of Qt's binary stream directly in a QByteArray. Reads are chained
 * by position: each starts where the previous one ended, and after a field that does not fit the
 * position lies beyond the buffer, so the following reads fail as well and one check after a
 * series is enough. Bounds are tested in fits before bytes are touched; readBE and appendBE do the
 * byte order. Writers append at the end of the buffer and keep no state of their own.
 */
#include "Utils_QtDataStream.h"
#include "Utils/core/ZrException.h"
#include <cstring>
#include <limits>

namespace {
constexpr uint32_t NullLength = 0xFFFFFFFFu;
// Day 0 of a TDateTime. Example: 1970-01-01 is Julian day 2440588, and 2440588 - 2415019 = 25569.
constexpr int64_t DateTimeJulianOffset = 2415019;  // Julian day of 1899-12-30

// True when `size` bytes lie at `pos`; otherwise the position to return.
bool fits(const QByteArray& buffer, qsizetype pos, qsizetype size, qsizetype& failPos)
{
    // Compares with the space left instead of adding pos and size, a sum that could overflow for a
    // huge length.
    if (pos >= 0 && size >= 0 && pos <= buffer.size() && size <= buffer.size() - pos)
        return true;
    // In a buffer of 10 bytes, 4 bytes at position 8 fail with 11; a position already beyond the
    // end, say 15, is kept.
    failPos = pos > buffer.size() ? pos : buffer.size() + 1;
    return false;
}

// Has no bounds check; the caller must have called fits. The bytes 00 00 01 02 give 258. The cast
// to uint8_t keeps bytes from 0x80 up from being sign-extended over the higher ones.
uint64_t readBE(const QByteArray& buffer, qsizetype pos, int n)
{
    uint64_t v = 0;
    const char* p = buffer.constData() + pos;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<uint8_t>(p[i]);
    return v;
}

template <class T>
qsizetype readNumber(const QByteArray& buffer, qsizetype pos, T& value)
{
    qsizetype fail = 0;
    if (!fits(buffer, pos, sizeof(T), fail)) {
        value = T();
        return fail;
    }
    // The cast to a signed type keeps the bit pattern: FF FF FF FF read as int32_t is -1.
    value = static_cast<T>(readBE(buffer, pos, sizeof(T)));
    return pos + static_cast<qsizetype>(sizeof(T));
}

// Writes the lowest n bytes of v, highest first: 258 with n = 4 becomes 00 00 01 02.
void appendBE(QByteArray& buffer, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        buffer.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Skips a QString (32-bit byte length, 0xFFFFFFFF for null, UTF-16); the
// string itself when `text` is given.
qsizetype skipQtString(const QByteArray& buffer, qsizetype pos, QByteArray* text = nullptr)
{
    uint32_t len = 0;
    qsizetype next = readNumber(buffer, pos, len);
    // A null string has no bytes after its length. Here and on failure `text` is left as it was.
    if (next > buffer.size() || len == NullLength)
        return next;
    qsizetype fail = 0;
    if (!fits(buffer, next, static_cast<qsizetype>(len), fail))
        return fail;
    if (text)
        *text = buffer.mid(next, len);
    return next + static_cast<qsizetype>(len);
}
}

qsizetype ReadQtUInt8(const QByteArray& buffer, qsizetype pos, uint8_t& value) { return readNumber(buffer, pos, value); }

qsizetype ReadQtBool(const QByteArray& buffer, qsizetype pos, bool& value)
{
    // Read as a byte first so that any value can be normalised; a failed read leaves 0 and thus
    // false.
    uint8_t b = 0;
    qsizetype next = readNumber(buffer, pos, b);
    value = b != 0;
    return next;
}

qsizetype ReadQtInt32(const QByteArray& buffer, qsizetype pos, int32_t& value) { return readNumber(buffer, pos, value); }
qsizetype ReadQtUInt32(const QByteArray& buffer, qsizetype pos, uint32_t& value) { return readNumber(buffer, pos, value); }
qsizetype ReadQtUInt64(const QByteArray& buffer, qsizetype pos, uint64_t& value) { return readNumber(buffer, pos, value); }
qsizetype ReadQtInt64(const QByteArray& buffer, qsizetype pos, int64_t& value) { return readNumber(buffer, pos, value); }

qsizetype ReadQtInt64(const QByteArray& buffer, qsizetype pos, double& value)
{
    uint64_t bits = 0;
    qsizetype next = readNumber(buffer, pos, bits);
    // Moves the bit pattern without converting the number; after a failed read the bits are 0,
    // which gives 0.0.
    std::memcpy(&value, &bits, sizeof value);
    return next;
}

qsizetype ReadQtByteArray(const QByteArray& buffer, qsizetype pos, QByteArray& value)
{
    // Cleared first, so that each early return below leaves an empty array.
    value.clear();
    uint32_t len = 0;
    qsizetype next = readNumber(buffer, pos, len);
    if (next > buffer.size() || len == NullLength || len == 0)
        return next;
    qsizetype fail = 0;
    if (!fits(buffer, next, static_cast<qsizetype>(len), fail))
        return fail;
    value = buffer.mid(next, len);
    return next + static_cast<qsizetype>(len);
}

qsizetype ReadQtDateTime(const QByteArray& buffer, qsizetype pos, TDateTime& value)
{
    value = 0;
    int64_t julian = 0;
    uint32_t msecs = 0;
    uint8_t timeSpec = 0;
    // No checks between these reads: a position beyond the end makes the next read fail too, and
    // the test after the third covers them all.
    qsizetype next = ReadQtInt64(buffer, pos, julian);
    next = ReadQtUInt32(buffer, next, msecs);
    next = ReadQtUInt8(buffer, next, timeSpec);
    if (next > buffer.size())
        return next;
    if (timeSpec == 2) {
        int32_t offset = 0;
        next = ReadQtInt32(buffer, next, offset);
    } else if (timeSpec == 3) {
        // Qt writes the time zone as its id (a QString); a zone made from a
        // fixed offset as "OffsetFromUtc", id, offset, name, abbreviation,
        // territory and comment.
        QByteArray kind;
        next = skipQtString(buffer, next, &kind);
        // The length is given because the UTF-16 text contains zero bytes: 13 characters of 2
        // bytes are 26.
        if (next <= buffer.size() && kind == QByteArray::fromRawData("\0O\0f\0f\0s\0e\0t\0F\0r\0o\0m\0U\0t\0c", 26)) {
            int32_t number = 0;
            next = skipQtString(buffer, next);
            next = ReadQtInt32(buffer, next, number);
            next = skipQtString(buffer, next);
            next = skipQtString(buffer, next);
            next = ReadQtInt32(buffer, next, number);
            next = skipQtString(buffer, next);
        }
    }
    // Comes before the date check, so a field cut off in its offset or zone returns a failing
    // position with value 0 and does not throw.
    if (next > buffer.size())
        return next;
    const QDate date = QDate::fromJulianDay(julian);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw EZrException(QStringLiteral("%1 Julian cannot be represented as a DateTime")
                               .arg(static_cast<double>(julian), 0, 'f', 2));
    // Whole days plus the fraction of the day: Julian day 2440588 with 43200000 ms gives 25569 +
    // 0.5 = 25569.5.
    value = static_cast<double>(julian - DateTimeJulianOffset) + static_cast<double>(msecs) / MSecsPerDay;
    return next;
}

void WriteQtInt32(QByteArray& buffer, int32_t value) { appendBE(buffer, static_cast<uint32_t>(value), 4); }
void WriteQtUInt32(QByteArray& buffer, uint32_t value) { appendBE(buffer, value, 4); }

void WriteQtDouble(QByteArray& buffer, double value)
{
    uint64_t bits = 0;
    // The stream carries the double's bit pattern, so it is copied into an integer and not
    // converted.
    std::memcpy(&bits, &value, sizeof bits);
    appendBE(buffer, bits, 8);
}

void WriteQtBool(QByteArray& buffer, bool value) { buffer.append(value ? '\1' : '\0'); }

void WriteQtUInt64(QByteArray& buffer, uint64_t value) { appendBE(buffer, value, 8); }

void WriteQtDateTime(QByteArray& buffer, TDateTime value, uint8_t timeSpec)
{
    const int64_t msecs = DateTimeToMSecs(value);
    // Rounds down for negative values too, so that the milliseconds written below are never
    // negative: -1 ms gives day -1 and 86399999 ms, where plain division would give day 0 and -1
    // ms.
    const int64_t days = msecs >= 0 ? msecs / int64_t(MSecsPerDay) : -((-msecs + int64_t(MSecsPerDay) - 1) / int64_t(MSecsPerDay));
    appendBE(buffer, static_cast<uint64_t>(days + DateTimeJulianOffset), 8);
    appendBE(buffer, static_cast<uint32_t>(msecs - days * int64_t(MSecsPerDay)), 4);
    buffer.append(static_cast<char>(timeSpec));
}

void WriteQtByteArray(QByteArray& buffer, const QByteArray& value)
{
    // Null and empty arrays are written alike, so the difference between them is lost;
    // ReadQtByteArray returns an empty array for both.
    if (value.isEmpty()) {
        appendBE(buffer, NullLength, 4);
        return;
    }
    appendBE(buffer, static_cast<uint32_t>(value.size()), 4);
    buffer.append(value);
}
