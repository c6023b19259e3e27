#pragma once
// A growable byte array value: commands, replies, masks and encoded values
// of the CAT code. Positions count from 0; copies are independent.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

enum TPosFrom { pfBegin, pfEnd };

class TZrByteArray {
public:
    TZrByteArray() = default;
    explicit TZrByteArray(const QByteArray& bytes) : FData(bytes) {}
    TZrByteArray(std::initializer_list<uint8_t> bytes);

    // --- Size --------------------------------------------------------------
    int Size() const { return int(FData.size()); }
    // Keeps the leading bytes, zero-fills new ones; a negative size is 0.
    void SetSize(int size);
    void Clear() { FData = QByteArray(); }
    bool IsEmpty() const { return FData.isEmpty(); }

    // --- Byte access: outside 0..Size-1 a read gives 0, a write is ignored -
    uint8_t ByteArray(int index) const;
    void SetByteArray(int index, uint8_t value);
    const QByteArray& Bytes() const { return FData; }

    // --- Copy in: the buffer takes exactly the source's length ---------------
    void CopyFrom(const QString& text);        // UTF-16 bytes, two per character
    void CopyFrom(const QByteArray& text);     // 8-bit text
    void CopyFrom(const void* data, int count);  // nothing when count <= 0
    void CopyFrom(const std::vector<uint8_t>& bytes);
    void CopyFrom(const TZrByteArray& other) { FData = other.FData; }

    // --- Copy out ------------------------------------------------------------
    void CopyTo(void* data) const;                  // Size bytes
    void CopyTo(std::vector<uint8_t>& bytes) const;  // at most the list's length
    void CopyTo(TZrByteArray& other) const { other.FData = FData; }

    // --- Insert (the tail from pos moves right) and append -------------------
    void Insert(int pos, const TZrByteArray& other);
    void Insert(int pos, const void* data, int count);
    void Insert(int pos, const QString& text);
    void Insert(int pos, const QByteArray& text);
    void Insert(int pos, const std::vector<uint8_t>& bytes);
    void Append(const TZrByteArray& other) { Insert(Size(), other); }
    void Append(const void* data, int count) { Insert(Size(), data, count); }
    void Append(const QString& text) { Insert(Size(), text); }
    void Append(const QByteArray& text) { Insert(Size(), text); }
    void Append(const std::vector<uint8_t>& bytes) { Insert(Size(), bytes); }

    // --- Remove --------------------------------------------------------------
    void Delete(int pos, int count);  // reaching the end truncates to pos
    void DeleleAfter(int pos);        // keeps positions 0..pos
    void DeleleLast(int count);

    // --- Fill, mask ------------------------------------------------------------
    void Fill(uint8_t value, int fillSize = -1);  // -1 or above Size: all bytes
    // ANDs each byte with the mask byte at its position; a shorter mask
    // clears the rest.
    void SetMask(const TZrByteArray& mask);
    void ReplaceByte(uint8_t sourceByte, uint8_t destByte);
    void Reverse();

    // --- Compare, search ------------------------------------------------------
    bool CmpArray(const TZrByteArray& other) const { return FData == other.FData; }
    bool CmpArray(const std::vector<uint8_t>& bytes) const;
    bool operator==(const TZrByteArray& other) const { return FData == other.FData; }
    // First position at or after beginPos where the pattern starts (Knuth-
    // Morris-Pratt); -1 when none, the pattern is empty or beginPos > Size-1.
    int IndexAt(const TZrByteArray& pattern, int beginPos = 0) const;
    int IndexAt(const QByteArray& pattern, int beginPos = 0) const;
    int IndexAt(const void* pattern, int count, int beginPos = 0) const;
    int IndexAt(const std::vector<uint8_t>& pattern, int beginPos = 0) const;
    // The start of the last occurrence; -1 when none.
    int LastIndexAt(const TZrByteArray& pattern) const;
    bool StartsWith(const TZrByteArray& other) const { return FData.startsWith(other.FData); }
    bool StartsWith(const QByteArray& text) const { return FData.startsWith(text); }
    bool StartsWith(uint8_t b) const { return !FData.isEmpty() && uint8_t(FData.front()) == b; }
    bool EndsWith(const TZrByteArray& other) const { return FData.endsWith(other.FData); }
    bool EndsWith(const QByteArray& text) const { return FData.endsWith(text); }
    bool EndsWith(uint8_t b) const { return !FData.isEmpty() && uint8_t(FData.back()) == b; }

    // --- Parts -------------------------------------------------------------------
    // Empty when the buffer is empty, start >= Size or count <= 0; a negative
    // start shortens count and starts at 0; count is cut at the end.
    void ToArray(int start, int count, TZrByteArray& result) const;
    QString ToStr(int start, int count) const;          // as 16-bit text
    QByteArray ToAnsiStr(int start, int count) const;  // as 8-bit text
    // Positions pos1..pos2.
    TZrByteArray MidFromPos(int pos1, int pos2) const;
    void MidFromPosSelf(int pos1, int pos2) { *this = MidFromPos(pos1, pos2); }
    // The bytes between the end of marker1 and the start of marker2, each
    // found from the beginning or the end; empty when a marker is missing;
    // an empty marker2 means the end.
    TZrByteArray MidFrom(const TZrByteArray& marker1, const TZrByteArray& marker2, TPosFrom posFrom1,
                         TPosFrom posFrom2) const;

    // --- Text ----------------------------------------------------------------------
    QString AsString() const;      // the bytes as UTF-16, Size div 2 characters
    QByteArray AsAnsiStr() const;  // up to the first zero byte or the end
    QString AsStr() const;         // the same as 16-bit text (Latin-1)
    // Two upper-case hex digits per byte, one space between bytes when asked.
    QString AsHexStr(bool spaceBetweenByte = false) const;
    // With spaceBetweenByte every "." and " " is removed first. Size becomes
    // half the text length; each pair of hex digits is one byte in text
    // order (reversed when reverseByte). A pair that is not hex gives 0.
    void FromHexStr(const QString& str, bool spaceBetweenByte, bool reverseByte = false);

private:
    QByteArray FData;
};

// Knuth-Morris-Pratt search of `pattern` in `text` from `beginPos`.
int KmpIndexOf(const char* text, int textSize, const char* pattern, int patternSize, int beginPos);
