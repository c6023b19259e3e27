/*
 * Implements a byte buffer on one QByteArray, FData, together with the Knuth-Morris-Pratt search
 * it uses. The Insert overloads reduce their argument to a pointer and a byte count and meet in
 * one routine, and the IndexAt overloads do the same before calling KmpIndexOf. Cutting out a part
 * goes through ToArray, so MidFromPos, MidFrom, ToStr and ToAnsiStr share its clamping.
 */
#include "ZrByteArray.h"
#include <algorithm>
#include <cstring>

int KmpIndexOf(const char* text, int textSize, const char* pattern, int patternSize, int beginPos)
{
    // beginPos is known to be 0 or more before it is subtracted, so the subtraction cannot
    // overflow. An empty text ends here too, since 0 > -1.
    if (patternSize <= 0 || beginPos < 0 || beginPos > textSize - 1 || patternSize > textSize - beginPos)
        return -1;
    // failure[i]: length of the longest proper border of pattern[0..i].
    std::vector<int> failure(size_t(patternSize), 0);
    // For "abac" the table becomes 0, 0, 1, 0.
    for (int i = 1, k = 0; i < patternSize; ++i) {
        while (k > 0 && pattern[i] != pattern[k])
            k = failure[size_t(k - 1)];
        if (pattern[i] == pattern[k])
            ++k;
        failure[size_t(i)] = k;
    }
    // The text position never moves back; a mismatch only shortens the matched length k. Searching
    // "abac" in "ababac", k is 3 when the second "b" arrives, falls to 1, grows again and reaches
    // 4 at i = 5, so the result is 5 - 4 + 1 = 2.
    for (int i = beginPos, k = 0; i < textSize; ++i) {
        while (k > 0 && text[i] != pattern[k])
            k = failure[size_t(k - 1)];
        if (text[i] == pattern[k])
            ++k;
        if (k == patternSize)
            return i - patternSize + 1;
    }
    return -1;
}

TZrByteArray::TZrByteArray(std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        FData.append(char(b));
}

void TZrByteArray::SetSize(int size)
{
    // Taken before the resize, because QByteArray leaves added bytes uninitialized and only the
    // part from the old end on may be cleared.
    const int old = Size();
    size = std::max(size, 0);
    FData.resize(size);
    if (size > old)
        std::memset(FData.data() + old, 0, size_t(size - old));
}

uint8_t TZrByteArray::ByteArray(int index) const
{
    return index >= 0 && index < Size() ? uint8_t(FData[index]) : 0;
}

void TZrByteArray::SetByteArray(int index, uint8_t value)
{
    if (index >= 0 && index < Size())
        FData[index] = char(value);
}

void TZrByteArray::CopyFrom(const QString& text)
{
    // The units keep the machine's byte order: on a little-endian one "A" becomes 41 00.
    FData = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

void TZrByteArray::CopyFrom(const QByteArray& text)
{
    FData = text;
}

void TZrByteArray::CopyFrom(const void* data, int count)
{
    // The old contents stay in this case, whereas an empty QByteArray or vector empties the
    // buffer.
    if (count <= 0)
        return;
    FData = QByteArray(static_cast<const char*>(data), count);
}

void TZrByteArray::CopyFrom(const std::vector<uint8_t>& bytes)
{
    FData = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void TZrByteArray::CopyTo(void* data) const
{
    // The caller must provide room for Size bytes; the length cannot be checked here.
    if (!FData.isEmpty())
        std::memcpy(data, FData.constData(), size_t(FData.size()));
}

void TZrByteArray::CopyTo(std::vector<uint8_t>& bytes) const
{
    // The list is not resized: entries beyond the copied bytes keep their values.
    const size_t n = std::min(bytes.size(), size_t(FData.size()));
    std::memcpy(bytes.data(), FData.constData(), n);
}

void TZrByteArray::Insert(int pos, const void* data, int count)
{
    if (count <= 0)
        return;
    // A position beyond the end appends and a negative one inserts at the front. The bytes are
    // copied to a temporary before FData changes, so data may point into this buffer.
    pos = std::clamp(pos, 0, Size());
    FData.insert(pos, QByteArray(static_cast<const char*>(data), count));
}

void TZrByteArray::Insert(int pos, const TZrByteArray& other)
{
    const QByteArray copy = other.FData;  // other may be this
    Insert(pos, copy.constData(), int(copy.size()));
}

void TZrByteArray::Insert(int pos, const QString& text)
{
    Insert(pos, text.utf16(), int(text.size() * 2));
}

void TZrByteArray::Insert(int pos, const QByteArray& text)
{
    Insert(pos, text.constData(), int(text.size()));
}

void TZrByteArray::Insert(int pos, const std::vector<uint8_t>& bytes)
{
    Insert(pos, bytes.data(), int(bytes.size()));
}

void TZrByteArray::Delete(int pos, int count)
{
    if (pos < 0 || pos >= Size() || count <= 0)
        return;
    // With 5 bytes, Delete(3, 10) removes 2.
    FData.remove(pos, std::min(count, Size() - pos));
}

void TZrByteArray::DeleleAfter(int pos)
{
    // A negative pos empties the buffer; pos 1 on 5 bytes leaves 2.
    if (pos + 1 < Size())
        SetSize(std::max(pos + 1, 0));
}

void TZrByteArray::DeleleLast(int count)
{
    if (count > 0)
        SetSize(Size() - std::min(count, Size()));
}

void TZrByteArray::Fill(uint8_t value, int fillSize)
{
    const int n = fillSize < 0 || fillSize > Size() ? Size() : fillSize;
    if (n > 0)
        std::memset(FData.data(), value, size_t(n));
}

void TZrByteArray::SetMask(const TZrByteArray& mask)
{
    // ByteArray gives 0 past the mask's end, which is what clears the remaining bytes.
    for (int i = 0; i < Size(); ++i)
        FData[i] = char(uint8_t(FData[i]) & mask.ByteArray(i));
}

void TZrByteArray::ReplaceByte(uint8_t sourceByte, uint8_t destByte)
{
    for (char& c : FData)
        if (uint8_t(c) == sourceByte)
            c = char(destByte);
}

void TZrByteArray::Reverse()
{
    std::reverse(FData.begin(), FData.end());
}

bool TZrByteArray::CmpArray(const std::vector<uint8_t>& bytes) const
{
    // The sizes are compared first so that memcmp stays inside both buffers, and the empty case
    // keeps a null data() away from it.
    return size_t(Size()) == bytes.size() &&
           (bytes.empty() || std::memcmp(FData.constData(), bytes.data(), bytes.size()) == 0);
}

int TZrByteArray::IndexAt(const void* pattern, int count, int beginPos) const
{
    return KmpIndexOf(FData.constData(), Size(), static_cast<const char*>(pattern), count, beginPos);
}

int TZrByteArray::IndexAt(const TZrByteArray& pattern, int beginPos) const
{
    return IndexAt(pattern.FData.constData(), pattern.Size(), beginPos);
}

int TZrByteArray::IndexAt(const QByteArray& pattern, int beginPos) const
{
    return IndexAt(pattern.constData(), int(pattern.size()), beginPos);
}

int TZrByteArray::IndexAt(const std::vector<uint8_t>& pattern, int beginPos) const
{
    return IndexAt(pattern.data(), int(pattern.size()), beginPos);
}

int TZrByteArray::LastIndexAt(const TZrByteArray& pattern) const
{
    // Searches reversed copies, so the first hit there is the last one here. For "ab" in "ababx",
    // "ba" is found at 1 in "xbaba", giving 5 - 1 - 2 = 2.
    TZrByteArray text = *this, reversed = pattern;
    text.Reverse();
    reversed.Reverse();
    const int pos = text.IndexAt(reversed, 0);
    return pos < 0 ? -1 : Size() - pos - pattern.Size();
}

void TZrByteArray::ToArray(int start, int count, TZrByteArray& result) const
{
    // Cleared before FData is read, so result must not be this same object.
    result.Clear();
    if (IsEmpty() || start >= Size() || count <= 0)
        return;
    // In 64 bits: a start far below 0 shortens the count without wrapping it.
    int64_t from = start, n = count;
    // A start of -2 with count 5 becomes start 0 with count 3.
    if (from < 0) {
        n += from;
        from = 0;
    }
    n = std::min<int64_t>(n, Size() - from);
    if (n > 0)
        result.FData = FData.mid(qsizetype(from), qsizetype(n));
}

QString TZrByteArray::ToStr(int start, int count) const
{
    TZrByteArray part;
    ToArray(start, count, part);
    return part.AsString();
}

QByteArray TZrByteArray::ToAnsiStr(int start, int count) const
{
    TZrByteArray part;
    ToArray(start, count, part);
    return part.FData;
}

TZrByteArray TZrByteArray::MidFromPos(int pos1, int pos2) const
{
    TZrByteArray result;
    // Both positions are included, hence the + 1; pos2 below pos1 gives an empty result.
    ToArray(pos1, pos2 - pos1 + 1, result);
    return result;
}

TZrByteArray TZrByteArray::MidFrom(const TZrByteArray& marker1, const TZrByteArray& marker2, TPosFrom posFrom1,
                                   TPosFrom posFrom2) const
{
    // An empty marker1 is never found and so gives an empty result, unlike an empty marker2.
    const int at1 = posFrom1 == pfBegin ? IndexAt(marker1, 0) : LastIndexAt(marker1);
    if (at1 < 0)
        return {};
    const int start = at1 + marker1.Size();
    int end = Size();
    // marker2 is searched in the whole buffer, not just after marker1; when it starts before the
    // end of marker1 the result is empty. In "<ab>" with "<" and ">", start is 1 and end is 3, so
    // positions 1..2 are returned.
    if (!marker2.IsEmpty()) {
        end = posFrom2 == pfBegin ? IndexAt(marker2, 0) : LastIndexAt(marker2);
        if (end < 0)
            return {};
    }
    return MidFromPos(start, end - 1);
}

QString TZrByteArray::AsString() const
{
    // An odd last byte is dropped: 3 bytes give one character.
    QString text(Size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), FData.constData(), size_t(text.size()) * 2);
    return text;
}

QByteArray TZrByteArray::AsAnsiStr() const
{
    const qsizetype zero = FData.indexOf('\0');
    return zero < 0 ? FData : FData.left(zero);
}

QString TZrByteArray::AsStr() const
{
    return QString::fromLatin1(AsAnsiStr());
}

QString TZrByteArray::AsHexStr(bool spaceBetweenByte) const
{
    // QByteArray::toHex takes a zero separator as none.
    return QString::fromLatin1(FData.toHex(spaceBetweenByte ? ' ' : '\0').toUpper());
}

void TZrByteArray::FromHexStr(const QString& str, bool spaceBetweenByte, bool reverseByte)
{
    QString text = str;
    if (spaceBetweenByte) {
        text.remove(QLatin1Char('.'));
        text.remove(QLatin1Char(' '));
    }
    // A single digit left at the end is dropped. "1A 2B" with spaces removed gives 1A 2B, or 2B 1A
    // when reversed.
    const int n = int(text.size() / 2);
    FData = QByteArray(n, '\0');
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        const uint value = text.mid(i * 2, 2).toUInt(&ok, 16);
        FData[reverseByte ? n - 1 - i : i] = char(ok ? value : 0);
    }
}
