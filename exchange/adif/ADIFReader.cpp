/*
 * Reads ADIF text from a mapped file or a buffer and hands the records to a callback one at a
 * time. The scanner skips the header, looks up each tag's name in a hash map of log fields and
 * puts the value in a slot of one reused record; at <EOR> it translates the mode, calls the
 * callback and clears the record. Values point into the input until they must be changed, so the
 * buffer has to outlive their use. Problems in the text go to an issue callback and reading goes
 * on where it can. The date and time converters at the end serve callers that store the record.
 */
#include "ADIFReader.h"
#include "log/LogFields.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include <QStringList>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// FNV-1a over the upper-cased bytes, so "call" and "CALL" give the same hash. Add and Find must
// both use it, or stored names would not be found.
uint32_t NameHash(const char* name, int length)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < length; ++i)
        h = (h ^ uint8_t(UpperAscii(name[i]))) * 16777619u;
    return h;
}

// The word must be given in capitals, since the text alone is folded. It is a prefix test: "eor "
// with a trailing blank still counts as EOR.
bool StartsWithNoCase(const char* text, int64_t length, const char* word)
{
    const int64_t n = int64_t(std::strlen(word));
    if (length < n)
        return false;
    for (int64_t i = 0; i < n; ++i)
        if (UpperAscii(text[i]) != word[i])
            return false;
    return true;
}

// Whole bytes valid as UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool ValidUtf8(const unsigned char* s, int64_t n)
{
    int64_t i = 0;
    while (i < n) {
        // Eight bytes at a time while none has its high bit set, which makes plain ASCII quick to
        // pass. The memcpy keeps the read valid at an unaligned address.
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        // C0 and C1 could only start overlong forms, so the two-byte range begins at C2 and needs
        // no later check. A continuation byte in the lead position ends up in the last branch and
        // fails.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte; a sequence cut off by the end of the
        // value is invalid.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            // Six bits come from each continuation byte: E2 82 AC starts as 2, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// The line of an offset, counted forward from the last answer when it lies ahead.
class TLineCounter {
public:
    explicit TLineCounter(const char* buffer) : FBuffer(buffer) {}
    int64_t LineOf(int64_t offset)
    {
        // Offsets can go back: a bad length is reported at its tag, and a failure of the same
        // record afterwards at the record's start. Counting then begins again from the top.
        if (offset < FOffset) {
            FOffset = 0;
            FLine = 1;
        }
        const char* p = FBuffer + FOffset;
        const char* end = FBuffer + offset;
        while (p < end) {
            const void* nl = std::memchr(p, '\n', size_t(end - p));
            if (!nl)
                break;
            ++FLine;
            p = static_cast<const char*>(nl) + 1;
        }
        // Newlines before the offset are counted by now and one at the offset itself is not, so
        // the next call can go on from exactly here.
        FOffset = offset;
        return FLine;
    }

private:
    const char* FBuffer;
    int64_t FOffset = 0;
    int64_t FLine = 1;
};

// A decimal length; false when the text is empty or holds anything else.
bool ParseLength(const char* text, int64_t length, int64_t& value)
{
    value = 0;
    if (length <= 0)
        return false;
    for (int64_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        // Tested before the multiplication, so the value stays far below the int64_t limit however
        // many digits follow.
        if (value > (int64_t(1) << 40))
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Where the records begin: after the first <EOH> met before any <EOR>,
// walking tags by their counted values; else at the first byte.
int64_t HeaderEnd(const char* buf, int64_t n)
{
    int64_t pos = 0;
    while (pos < n) {
        const char* lt = static_cast<const char*>(std::memchr(buf + pos, '<', size_t(n - pos)));
        if (!lt)
            return 0;
        const int64_t tagStart = lt - buf;
        const char* gt = static_cast<const char*>(std::memchr(lt + 1, '>', size_t(n - tagStart - 1)));
        if (!gt)
            return 0;
        const int64_t tagLen = gt - lt - 1;
        const char* colon = static_cast<const char*>(std::memchr(lt + 1, ':', size_t(tagLen)));
        pos = gt - buf + 1;
        // A tag without a colon has no value. Meeting <EOR> first means the file has no header, so
        // the records start at byte 0.
        if (!colon) {
            if (StartsWithNoCase(lt + 1, tagLen, "EOH"))
                return pos;
            if (StartsWithNoCase(lt + 1, tagLen, "EOR"))
                return 0;
            continue;
        }
        const char* lenBegin = colon + 1;
        const char* second = static_cast<const char*>(std::memchr(lenBegin, ':', size_t(gt - lenBegin)));
        int64_t len = 0;
        ParseLength(lenBegin, (second ? second : gt) - lenBegin, len);
        // Stepping over the counted value keeps an "<EOH>" written inside a header text from
        // ending the header. The min stops a length that is too large at the end of the buffer.
        if (len > 0)
            pos += std::min(len, n - pos);
    }
    return 0;
}

}  // namespace

// --- Field map ------------------------------------------------------------------

TADIFFieldMap::TADIFFieldMap() : FSlots(256) {}

// Puts a name into an open-addressing table with linear probing. An empty Name marks a free slot,
// which is why empty names are turned away first.
void TADIFFieldMap::Add(const QByteArray& adifName, int index, TADIFSlotRule rule)
{
    if (adifName.isEmpty())
        return;
    if (Find(adifName.constData(), int(adifName.size())))
        return;  // the first entry in table order wins
    // The table stays at most half full, so a probe always meets a free slot; the endless loop in
    // Find relies on this. With 256 slots it grows when the 129th name comes. Doubling keeps the
    // size a power of two, as the mask requires.
    if ((FUsed + 1) * 2 > int(FSlots.size())) {
        std::vector<TSlot> old;
        old.swap(FSlots);
        FSlots.resize(old.size() * 2);
        // Reset before the names are added again, because Add counts them anew. The doubled table
        // has room for them, so these inner calls do not grow it again.
        FUsed = 0;
        for (const TSlot& s : old)
            if (!s.Name.isEmpty())
                Add(s.Name, s.Entry.Index, s.Entry.Rule);
    }
    const QByteArray upper = adifName.toUpper();
    const uint32_t h = NameHash(upper.constData(), int(upper.size()));
    const size_t mask = FSlots.size() - 1;
    size_t i = h & mask;
    while (!FSlots[i].Name.isEmpty())
        i = (i + 1) & mask;
    FSlots[i].Name = upper;
    FSlots[i].Hash = h;
    FSlots[i].Entry = TEntry{index, rule};
    ++FUsed;
}

// Compares the hash and length before the bytes, and folds only the name asked for, as stored
// names are in capitals. The returned pointer leads into the table, so an Add that grows the table
// makes it invalid.
const TADIFFieldMap::TEntry* TADIFFieldMap::Find(const char* name, int length) const
{
    if (length <= 0)
        return nullptr;
    const uint32_t h = NameHash(name, length);
    const size_t mask = FSlots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const TSlot& s = FSlots[i];
        if (s.Name.isEmpty())
            return nullptr;
        if (s.Hash == h && s.Name.size() == length) {
            const char* a = s.Name.constData();
            int k = 0;
            while (k < length && a[k] == UpperAscii(name[k]))
                ++k;
            if (k == length)
                return &s.Entry;
        }
    }
}

// Picks the rule for repeated tags in three steps, where the later one wins: text fields append
// and others replace, then the `upper` names are stored in capitals, then the `replace` names keep
// just the last value. Index 0 and indexes past the record's slots are left out.
TADIFFieldMap TADIFFieldMap::FromLogFieldTable(const TFieldTag* table, int count)
{
    static const char* const upper[] = {"BandADIF", "WWLoc", "IOTA", "BandADIF_Rx"};
    static const char* const replace[] = {"Mode", "SubMode", "RSTR", "RSTS", "Prefix", "Country", "State",
                                          "County", "P150C", "Continent"};
    TADIFFieldMap map;
    for (int i = 1; i < count && i < TADIFRecord::SlotCount; ++i) {
        const TFieldTag& f = table[i];
        TADIFSlotRule rule = TADIFSlotRule::Replace;
        if (f.DataType == TFieldType::ftWideString || f.DataType == TFieldType::ftString)
            rule = TADIFSlotRule::Append;
        for (const char* n : upper)
            if (f.FieldName == QLatin1String(n))
                rule = TADIFSlotRule::ReplaceUpper;
        for (const char* n : replace)
            if (f.FieldName == QLatin1String(n))
                rule = TADIFSlotRule::Replace;
        if (f.FieldName == QLatin1String("Mode"))
            map.ModeIndex = i;
        if (f.FieldName == QLatin1String("SubMode"))
            map.SubModeIndex = i;
        map.Add(f.FromADIFName, i, rule);
    }
    return map;
}

TADIFFieldMap TADIFFieldMap::Default()
{
    TADIFFieldMap map = FromLogFieldTable(LogFieldTable(), LogFieldCountConst);
    // FromLogFieldTable leaves TranslateMode unset, and the scanner then passes mode and submode
    // on as they were read.
    map.TranslateMode = [](const QString& m, const QString& s, QString& lm, QString& ls) {
        return ADIFModeOrSubModeToLogMode(m, s, lm, ls);
    };
    return map;
}

// --- Record ---------------------------------------------------------------------

const TADIFRecord::TValue& TADIFRecord::Slot(int index) const
{
    // An index outside the slots reads as this shared empty value, so Bytes and Text need no range
    // check of their own.
    static const TValue none;
    return (index >= 0 && index < SlotCount) ? FValues[index] : none;
}

void TADIFRecord::Clear()
{
    // Resets just the slots that were filled, so the cost follows the record's fields and not
    // SlotCount. The buffers in FOwned stay allocated and are handed out again from the first one.
    for (int i : FUsed)
        FValues[i] = TValue();
    FUsed.clear();
    FOwnedUsed = 0;
    FUtf8 = -1;
    Percent = 0;
    Raw = nullptr;
    RawLength = 0;
    Offset = 0;
}

// Gives the slot a buffer of its own, holding a copy of its present value; a slot that has one
// keeps it. Data still points to the old bytes afterwards, so the caller must set Data and Length
// once it has changed the buffer.
TADIFRecord::TValue& TADIFRecord::OwnedSlot(int index)
{
    TValue& v = FValues[index];
    if (v.Owned < 0) {
        if (FOwnedUsed == int(FOwned.size()))
            FOwned.emplace_back();
        v.Owned = FOwnedUsed++;
        QByteArray& b = FOwned[size_t(v.Owned)];
        b.resize(0);
        b.append(v.Data, v.Length);
    }
    return v;
}

// Stores a value from the input, by pointer where possible: `value` must stay valid until the
// record is cleared. An empty value changes nothing, so it cannot wipe an earlier one.
void TADIFRecord::Take(int index, TADIFSlotRule rule, const char* value, int64_t length)
{
    if (index < 0 || index >= SlotCount || length <= 0)
        return;
    TValue& v = FValues[index];
    // True just for an untouched slot, so its index enters FUsed once. Length alone would not do,
    // because SetBytes can store an empty value.
    if (v.Length == 0 && v.Owned < 0 && v.Data == nullptr)
        FUsed.push_back(index);
    FUtf8 = -1;
    switch (rule) {
    case TADIFSlotRule::Append:
        // The first value stays a pointer into the input; a second one moves both into an owned
        // buffer. "abc" followed by "def" gives "abcdef", with nothing put between them.
        if (v.Length > 0) {
            OwnedSlot(index);
            QByteArray& b = FOwned[size_t(v.Owned)];
            b.append(value, length);
            // Set again because the append may have moved the buffer's bytes.
            v.Data = b.constData();
            v.Length = b.size();
            return;
        }
        break;
    case TADIFSlotRule::ReplaceUpper: {
        int64_t k = 0;
        // Looks for a lower-case letter. Without one the value is already in capitals and can
        // point into the input like a plain replacement, with no copy.
        while (k < length && !(value[k] >= 'a' && value[k] <= 'z'))
            ++k;
        if (k < length) {
            // Emptied first so that OwnedSlot does not copy the old value, which is about to be
            // overwritten.
            v.Length = 0;
            v.Data = nullptr;
            OwnedSlot(index);
            QByteArray& b = FOwned[size_t(v.Owned)];
            b.resize(length);
            char* out = b.data();
            for (int64_t i = 0; i < length; ++i)
                out[i] = UpperAscii(value[i]);
            v.Data = b.constData();
            v.Length = length;
            return;
        }
        break;
    }
    case TADIFSlotRule::Replace:
        break;
    }
    v.Owned = -1;  // an owned buffer left behind is reused after Clear
    v.Data = value;
    v.Length = length;
}

// Replaces the slot's value and holds on to the bytes itself, so unlike with Take the caller's
// array may go away afterwards.
void TADIFRecord::SetBytes(int index, const QByteArray& value)
{
    if (index < 0 || index >= SlotCount)
        return;
    TValue& v = FValues[index];
    if (v.Length == 0 && v.Owned < 0 && v.Data == nullptr)
        FUsed.push_back(index);
    v.Length = 0;
    v.Data = nullptr;
    OwnedSlot(index);
    QByteArray& b = FOwned[size_t(v.Owned)];
    b = value;
    v.Data = b.constData();
    v.Length = b.size();
    FUtf8 = -1;
}

// Finds the field by its exact log name, case included, and stores the text in the ANSI code page.
// False, with the record unchanged, for an unknown name.
bool TADIFRecord::SetValueByFieldName(const QString& fieldName, const QString& text)
{
    const TFieldTag* t = LogFieldTable();
    for (int i = 1; i < LogFieldCountConst; ++i)
        if (t[i].FieldName == fieldName) {
            SetBytes(i, StringToAnsi(text));
            return true;
        }
    return false;
}

void TADIFRecord::SetRecordBytes(const char* raw, int64_t length)
{
    Raw = raw;
    RawLength = length;
}

// Returns a copy that stays valid after the record is cleared or the file is unmapped.
QByteArray TADIFRecord::Bytes(int index) const
{
    const TValue& v = Slot(index);
    return QByteArray(v.Data, v.Length);
}

// Decides the encoding for the whole record: one value that is not valid UTF-8 makes Text read
// them all as ANSI. Plain ASCII counts as UTF-8. The answer is kept until Take, SetBytes or Clear
// sets FUtf8 back to -1.
bool TADIFRecord::IsUtf8() const
{
    if (FUtf8 < 0) {
        FUtf8 = 1;
        for (int i : FUsed) {
            const TValue& v = FValues[i];
            if (!ValidUtf8(reinterpret_cast<const unsigned char*>(v.Data), v.Length)) {
                FUtf8 = 0;
                break;
            }
        }
    }
    return FUtf8 == 1;
}

QString TADIFRecord::Text(int index) const
{
    const TValue& v = Slot(index);
    if (v.Length == 0)
        return QString();
    if (IsUtf8())
        return QString::fromUtf8(v.Data, v.Length);
    return AnsiToString(QByteArray::fromRawData(v.Data, v.Length));
}

// --- Fields no log field takes ---------------------------------------------------

void TADIFUnmappedFields::Add(const char* name, int length)
{
    if (length <= 0)
        return;
    // A name no field has (overlong, or with blanks or control bytes) is
    // not kept for the report.
    bool plain = length <= MaxNameLength;
    for (int i = 0; i < length && plain; ++i)
        plain = uint8_t(name[i]) > 0x20 && uint8_t(name[i]) < 0x7F;
    if (!plain) {
        // Still counted, so the report shows that such values were there without listing their
        // names.
        ++FOtherValues;
        return;
    }
    const uint32_t h = NameHash(name, length);
    for (TField& f : FFields) {
        if (f.Hash != h || f.Name.size() != length)
            continue;
        int k = 0;
        while (k < length && f.Name[k] == UpperAscii(name[k]))
            ++k;
        if (k == length) {
            ++f.Values;
            return;
        }
    }
    // Checked after the search, so names already listed go on being counted when the list is full.
    // The limit also bounds the linear search above.
    if (int(FFields.size()) >= MaxNames) {
        ++FOtherValues;
        return;
    }
    TField f;
    f.Name = QByteArray(name, length).toUpper();
    f.Values = 1;
    f.Hash = h;
    FFields.push_back(std::move(f));
}

QString TADIFUnmappedFields::Text() const
{
    QStringList parts;
    // Gives for example "FOO 3, BAR 1, 2 of other fields", with names in the order they were first
    // met.
    for (const TField& f : FFields)
        parts << AnsiToString(f.Name) + QLatin1Char(' ') + QString::number(f.Values);
    if (FOtherValues > 0)
        parts << QStringLiteral("%1 of other fields").arg(FOtherValues);
    return parts.join(QStringLiteral(", "));
}

void TADIFUnmappedFields::Clear()
{
    FFields.clear();
    FOtherValues = 0;
}

// --- Issues ---------------------------------------------------------------------

QString ADIFIssueText(const TADIFIssue& issue)
{
    QString what;
    switch (issue.Kind) {
    case TADIFIssueKind::BadLength:
        what = QStringLiteral("length is not a number, tag skipped");
        break;
    case TADIFIssueKind::ValueCut:
        what = QStringLiteral("value cut by the end of the file");
        break;
    case TADIFIssueKind::RecordWithoutEOR:
        what = QStringLiteral("record without <EOR> at the end, not read");
        break;
    case TADIFIssueKind::TagNotClosed:
        what = QStringLiteral("tag without \">\", reading ends");
        break;
    case TADIFIssueKind::CallbackFailed:
        what = QStringLiteral("record not stored: ") + issue.Message;
        break;
    }
    return QStringLiteral("ADIF offset %1, line %2: %3").arg(issue.Offset).arg(issue.Line).arg(what);
}

QByteArray ADIFBadRecordEntry(const TADIFIssue& issue)
{
    const QByteArray dashes(40, '-');
    QByteArray out;
    out += dashes + "\r\n";
    out += StringToAnsi(issue.Message) + "\r\n";
    out += " \r\n";
    // The record goes in byte for byte, in the file's own encoding, while the message above it is
    // converted to ANSI.
    out += issue.Raw + "\r\n";
    out += dashes + "\r\n";
    return out;
}

// --- Scanner --------------------------------------------------------------------

bool ParseADIFBuffer(const char* buf, int64_t n, const TADIFFieldMap& fields, const TADIFRecordCallback& callback,
                     const TADIFIssueCallback& onIssue, TADIFUnmappedFields* unmapped)
{
    if (!buf || n <= 0)
        return true;
    TLineCounter lines(buf);
    auto report = [&](TADIFIssueKind kind, int64_t offset, const QString& message = QString(), const QByteArray& raw = {}) {
        if (!onIssue)
            return;
        TADIFIssue issue;
        issue.Kind = kind;
        issue.Offset = offset;
        issue.Line = lines.LineOf(offset);
        issue.Message = message;
        issue.Raw = raw;
        onIssue(issue);
    };

    TADIFRecord record;
    int64_t pos = HeaderEnd(buf, n);
    // -1 means between records. The next tag's "<" sets it, so text between <EOR> and that tag is
    // not part of the raw record.
    int64_t recStart = -1;
    while (pos < n) {
        const char* lt = static_cast<const char*>(std::memchr(buf + pos, '<', size_t(n - pos)));
        if (!lt)
            break;
        const int64_t tagStart = lt - buf;
        if (recStart < 0)
            recStart = tagStart;
        const char* gt = static_cast<const char*>(std::memchr(lt + 1, '>', size_t(n - tagStart - 1)));
        if (!gt) {
            // An unfinished record is reported as well when tags came before the open one. If the
            // open tag is the record's first, both offsets are equal and one report is enough.
            if (recStart < tagStart)
                report(TADIFIssueKind::RecordWithoutEOR, recStart);
            report(TADIFIssueKind::TagNotClosed, tagStart);
            return true;
        }
        const int64_t tagEnd = gt - buf + 1;
        const int64_t tagLen = gt - lt - 1;
        const char* colon = static_cast<const char*>(std::memchr(lt + 1, ':', size_t(tagLen)));
        if (!colon) {
            pos = tagEnd;
            if (!StartsWithNoCase(lt + 1, tagLen, "EOR"))
                continue;
            // Stays true when the callback throws, so one record that could not be stored does not
            // end the reading.
            bool goOn = true;
            try {
                if (fields.TranslateMode && (!record.IsEmpty(fields.ModeIndex) || !record.IsEmpty(fields.SubModeIndex))) {
                    QString logMode, logSubMode;
                    if (fields.TranslateMode(record.Text(fields.ModeIndex), record.Text(fields.SubModeIndex), logMode,
                                             logSubMode)) {
                        // Asked before the first SetBytes, which discards the cached answer. Both
                        // values are written in the encoding of the record's other values, because
                        // Text decodes them all alike.
                        const bool utf8 = record.IsUtf8();
                        record.SetBytes(fields.ModeIndex, utf8 ? logMode.toUtf8() : StringToAnsi(logMode));
                        record.SetBytes(fields.SubModeIndex, utf8 ? logSubMode.toUtf8() : StringToAnsi(logSubMode));
                    }
                }
                // The part of the buffer read so far, rounded up: with n = 300 and tagEnd = 100 it
                // is 100 - 66 = 34. It can therefore show 100 shortly before the end.
                record.Percent = 100 - int((n - tagEnd) * 100 / n);
                record.Offset = recStart;
                record.SetRecordBytes(buf + recStart, tagEnd - recStart);
                if (callback)
                    goOn = callback(record);
            } catch (const std::exception& e) {
                report(TADIFIssueKind::CallbackFailed, recStart, ExceptionMessage(e),
                       QByteArray(buf + recStart, tagEnd - recStart));
            } catch (...) {
                report(TADIFIssueKind::CallbackFailed, recStart, QStringLiteral("unknown error"),
                       QByteArray(buf + recStart, tagEnd - recStart));
            }
            // Done after a failure too, so no value slips into the next record. A callback that
            // wants to keep values must copy them before it returns.
            record.Clear();
            recStart = -1;
            // A stop asked for by the callback is no error: the result is true and the remaining
            // text is not reported.
            if (!goOn)
                return true;
            continue;
        }
        const char* lenBegin = colon + 1;
        // A type may follow the length, as in <NAME:5:S>; the length ends at the second colon and
        // the type is ignored.
        const char* second = static_cast<const char*>(std::memchr(lenBegin, ':', size_t(gt - lenBegin)));
        int64_t len = 0;
        if (!ParseLength(lenBegin, (second ? second : gt) - lenBegin, len)) {
            report(TADIFIssueKind::BadLength, tagStart);
            // ParseLength leaves the digits read before the bad character, so "12x" would
            // otherwise count as 12. With 0 the scan goes on right after the tag.
            len = 0;
        }
        pos = tagEnd;
        if (len < 1)
            continue;
        // The part that is there is still taken, but the scan then stands at the end of the
        // buffer, so the record is also reported as being without <EOR>.
        if (len > n - pos) {
            report(TADIFIssueKind::ValueCut, tagStart);
            len = n - pos;
        }
        if (const TADIFFieldMap::TEntry* e = fields.Find(lt + 1, int(colon - lt - 1)))
            record.Take(e->Index, e->Rule, buf + pos, len);
        else if (unmapped)
            unmapped->Add(lt + 1, int(colon - lt - 1));
        // Moves past the value by its count, so a "<" inside it is not taken for a tag.
        pos += len;
    }
    if (recStart >= 0)
        report(TADIFIssueKind::RecordWithoutEOR, recStart);
    return true;
}

bool ParseADIFFile(const QString& fileName, const TADIFFieldMap& fields, const TADIFRecordCallback& callback,
                   const TADIFIssueCallback& onIssue, const std::function<void()>& atEnd, TADIFUnmappedFields* unmapped)
{
    TMappedFile file;
    // On this path atEnd is not called and no message is shown here; the caller has just the false
    // result.
    if (!file.MapFile(fileName))
        return false;
    // Pages behind the record being read go back to the system every 16 MiB,
    // so what stays resident does not grow with the file.
    const char* base = file.Content();
    const int64_t page = int64_t(sysconf(_SC_PAGESIZE));
    constexpr int64_t releaseStep = int64_t(16) << 20;
    int64_t released = 0;
    auto wrapped = [&](TADIFRecord& record) {
        const bool goOn = callback ? callback(record) : true;
        // madvise needs a page-aligned start, so the offset is rounded down: 10000 with pages of
        // 4096 gives 8192. The current record's own bytes stay resident.
        const int64_t upTo = (record.Offset / page) * page;
        if (upTo - released >= releaseStep) {
            // The pages remain mapped and are read from the file again when touched, so a line
            // count that restarts from the top still works.
            madvise(const_cast<char*>(base) + released, size_t(upTo - released), MADV_DONTNEED);
            released = upTo;
        }
        return goOn;
    };
    bool read = true;
    // Exceptions from the record callback are handled inside ParseADIFBuffer; what arrives here
    // comes from elsewhere, such as onIssue. atEnd then runs before the message is shown.
    try {
        ParseADIFBuffer(base, file.Size(), fields, wrapped, onIssue, unmapped);
    } catch (const std::exception&) {
        read = false;
    }
    if (atEnd)
        atEnd();
    if (!read)
        MSG(QStringLiteral("Error ConvertFromADIFStr!"), QStringLiteral("Error convert from ADIF!"), MB_ICONERROR, true);
    return read;
}

// --- Date and time --------------------------------------------------------------

namespace {
// Does not check the range, so the text must hold from + count bytes; both callers test the size
// first in the same condition.
bool Digits(const QByteArray& t, int from, int count, int& value)
{
    value = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = t[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}
}  // namespace

// Takes exactly eight digits: "20240315" gives 2024, 3 and 15. TryEncodeDate then decides whether
// they form a date; -1 stands for a refusal.
double ADIFToDate(const QByteArray& text)
{
    int y, m, d;
    TDateTime result;
    if (text.size() != 8 || !Digits(text, 0, 4, y) || !Digits(text, 4, 2, m) || !Digits(text, 6, 2, d) ||
        !TryEncodeDate(y, m, d, result))
        return -1;
    return result;
}

double ADIFToTime(const QByteArray& text)
{
    // The seconds start at 0 because the four-digit form does not set them: "1230" is 12:30:00.
    int h, m, s = 0;
    TDateTime result;
    if ((text.size() != 6 && text.size() != 4) || !Digits(text, 0, 2, h) || !Digits(text, 2, 2, m) ||
        (text.size() == 6 && !Digits(text, 4, 2, s)) || !TryEncodeTime(h, m, s, 0, result))
        return -1;
    return result;
}
