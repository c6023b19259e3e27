#pragma once
// The ADIF reader: a scanner from ADI bytes to the log field slots of one
// record at a time, handed to a callback. No window, database or
// program-wide state: the field map and the record belong to the caller.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct TFieldTag;

// How a value reaches its slot.
enum class TADIFSlotRule : uint8_t {
    Append,        // text fields: a field repeated within a record is concatenated
    Replace,       // the last value wins
    ReplaceUpper,  // the last value wins, upper-cased (band, locator, IOTA)
};

// FromADIFName, without case, to the log field entry and its slot rule;
// built once from the log field table (entries 1 to 99). A look-up
// allocates nothing.
class TADIFFieldMap {
public:
    struct TEntry {
        int Index = -1;
        TADIFSlotRule Rule = TADIFSlotRule::Replace;
    };

    TADIFFieldMap();
    // Entries 1 to `count` - 1 of the table; empty FromADIFName is never read.
    static TADIFFieldMap FromLogFieldTable(const TFieldTag* table, int count);
    // The program's log field table, with the ADIF-to-log mode translation.
    static TADIFFieldMap Default();

    // The first entry in table order whose name matches; null when none.
    const TEntry* Find(const char* name, int length) const;
    void Add(const QByteArray& adifName, int index, TADIFSlotRule rule);

    int ModeIndex = -1;
    int SubModeIndex = -1;
    // ADIF mode and submode to the log's (true when listed; the values are
    // then replaced). Empty: the values stay as read.
    std::function<bool(const QString& adifMode, const QString& adifSubMode, QString& logMode, QString& logSubMode)>
        TranslateMode;

private:
    struct TSlot {
        QByteArray Name;  // upper case
        uint32_t Hash = 0;
        TEntry Entry;
    };
    std::vector<TSlot> FSlots;  // open addressing, a power of two
    int FUsed = 0;
};

// One parsed record: the raw value of each log field entry, as bytes. A
// value is a span into the buffer being read, or owned bytes once it was
// concatenated, upper-cased or set by a caller; the record is valid only
// during the callback.
class TADIFRecord {
public:
    static constexpr int SlotCount = 100;

    void Clear();
    bool IsEmpty(int index) const { return Slot(index).Length == 0; }
    // The raw bytes (a copy).
    QByteArray Bytes(int index) const;
    // The value as text: the record decodes as UTF-8 when its bytes are valid
    // UTF-8, else in the ANSI code page.
    QString Text(int index) const;
    bool IsUtf8() const;
    // Replaces a value (the Excel and text imports fill the same slots).
    void SetBytes(int index, const QByteArray& value);
    // By the entry's FieldName (exact, case counts), text encoded in the
    // ANSI code page; false when no entry of 1 to 99 has that name.
    bool SetValueByFieldName(const QString& fieldName, const QString& text);

    // Where the record came from.
    int Percent = 0;                // of the buffer read, 0 to 100
    const char* Raw = nullptr;      // its first "<"
    int64_t RawLength = 0;          // up to the end of "<EOR>"
    int64_t Offset = 0;             // of Raw in the buffer

    // Used by the scanner.
    void Take(int index, TADIFSlotRule rule, const char* value, int64_t length);
    void SetRecordBytes(const char* raw, int64_t length);

private:
    struct TValue {
        const char* Data = nullptr;
        int64_t Length = 0;
        int Owned = -1;  // index into FOwned, -1 when a span
    };
    const TValue& Slot(int index) const;
    TValue& OwnedSlot(int index);
    TValue FValues[SlotCount];
    std::vector<QByteArray> FOwned;
    int FOwnedUsed = 0;
    mutable int8_t FUtf8 = -1;  // unknown, 0, 1
    std::vector<int> FUsed;     // slots set since the last Clear
};

// The fields of the records read that no log field takes (no FromADIFName
// of the map matches), with how many values of each: what an import leaves
// out. Names are kept upper-cased in the order first met, at most MaxNames
// of them, each of printable ASCII and at most MaxNameLength bytes; values
// of other names are counted together.
class TADIFUnmappedFields {
public:
    static constexpr int MaxNames = 200;
    static constexpr int MaxNameLength = 64;
    struct TField {
        QByteArray Name;
        int64_t Values = 0;
        uint32_t Hash = 0;
    };
    void Add(const char* name, int length);
    bool IsEmpty() const { return FFields.empty(); }
    const std::vector<TField>& Fields() const { return FFields; }
    int64_t OtherValues() const { return FOtherValues; }
    // "COMMENT 528, SOTA_REF 3" (and ", 12 of other fields").
    QString Text() const;
    void Clear();

private:
    std::vector<TField> FFields;
    int64_t FOtherValues = 0;
};

// Malformed input, reported with where it is; the reading goes on.
enum class TADIFIssueKind {
    BadLength,          // a length that is not a decimal number: the tag is skipped
    ValueCut,           // a value cut by the end of the buffer
    RecordWithoutEOR,   // fields after the last record end: not delivered
    TagNotClosed,       // a "<" without ">": the reading ends
    CallbackFailed,     // the record procedure raised: the record is dropped
};

struct TADIFIssue {
    TADIFIssueKind Kind = TADIFIssueKind::BadLength;
    int64_t Offset = 0;  // byte offset of the tag (of the record for the last two kinds)
    int64_t Line = 0;    // 1-based line of that offset
    QString Message;     // the exception's text for CallbackFailed
    QByteArray Raw;      // CallbackFailed: record start to the end of the current tag, as in the file
};
QString ADIFIssueText(const TADIFIssue& issue);
// The bad-record file's entry for a failed record: a line of 40 "-", the
// message, a line with one blank, the raw bytes, another line of 40 "-".
QByteArray ADIFBadRecordEntry(const TADIFIssue& issue);

// Returns false to stop the reading.
using TADIFRecordCallback = std::function<bool(TADIFRecord& record)>;
using TADIFIssueCallback = std::function<void(const TADIFIssue& issue)>;

// The header ends at the first <EOH> met before any <EOR> (tags walked by
// their counted values); without one the reading starts at the first byte.
// True when it ran to the end or the callback stopped it (a tag left open
// ends the reading too, with its issue).
// With `unmapped` the fields of the records that no log field takes are
// counted there.
bool ParseADIFBuffer(const char* buffer, int64_t length, const TADIFFieldMap& fields, const TADIFRecordCallback& callback,
                     const TADIFIssueCallback& onIssue = {}, TADIFUnmappedFields* unmapped = nullptr);
// Maps the file and reads it; pages already passed are given back while it
// reads, so memory does not grow with the file. False (no message) for a
// file that cannot be opened or mapped, an empty one included. A failure of
// the reading itself (not of the callback, which the issues report) shows
// "Error ConvertFromADIFStr!" ("Error convert from ADIF!") and gives false.
// `atEnd` runs once the reading has ended, while the file is still mapped
// (the bytes of records kept by the callback are still readable).
bool ParseADIFFile(const QString& fileName, const TADIFFieldMap& fields, const TADIFRecordCallback& callback,
                   const TADIFIssueCallback& onIssue = {}, const std::function<void()>& atEnd = {},
                   TADIFUnmappedFields* unmapped = nullptr);

// YYYYMMDD to a day number, -1 when not a valid date of 8 digits.
double ADIFToDate(const QByteArray& text);
// HHMMSS or HHMM to a fraction of the day, -1 when not a valid time.
double ADIFToTime(const QByteArray& text);
