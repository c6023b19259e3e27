#include "FndCall.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <memory>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// ---------------------------------------------------------------------------
// Compiled call masks: the character-matching part of the program's mask
// syntax ("*", "?", "@", "$", "[...]" classes, "{...}" exclusions, "\"
// escapes, literals), compiled once so that matching allocates nothing.

struct TMaskItem {
    enum Kind : uint8_t { Literal, AnyChar, Upper, Digit, Class, NotIn, Star };
    Kind kind = Literal;
    char16_t ch = 0;
    bool hasInclude = false;
    std::bitset<256> include;
    std::bitset<256> exclude;
};

class TCallMask {
public:
    TCallMask() = default;
    explicit TCallMask(QStringView mask) { FValid = Compile(mask); }
    bool Valid() const { return FValid; }

    // Whole text (prefixOnly false) or a beginning of it (prefixOnly true).
    bool Match(QStringView text, bool prefixOnly) const
    {
        if (!FValid)
            return false;
        const size_t n = FItems.size();
        const qsizetype len = text.size();
        size_t i = 0;
        qsizetype t = 0;
        size_t starItem = SIZE_MAX;
        qsizetype starText = 0;
        for (;;) {
            if (i < n && FItems[i].kind == TMaskItem::Star) {
                while (i < n && FItems[i].kind == TMaskItem::Star)
                    ++i;
                if (i == n)
                    return true;  // a final "*" takes the rest
                starItem = i;
                starText = t;
                continue;
            }
            if (i == n) {
                if (t == len || prefixOnly)
                    return true;
            } else if (t == len) {
                return false;  // the text ended before the mask
            } else if (MatchOne(FItems[i], text[t])) {
                ++i;
                ++t;
                continue;
            }
            if (starItem == SIZE_MAX)
                return false;
            ++starText;  // the last "*" absorbs one more character
            if (starText > len)
                return false;
            t = starText;
            i = starItem;
        }
    }

private:
    static bool MatchOne(const TMaskItem& item, QChar c)
    {
        const char16_t u = c.unicode();
        switch (item.kind) {
        case TMaskItem::Literal: return u == item.ch;
        case TMaskItem::AnyChar: return true;
        case TMaskItem::Upper: return u >= 'A' && u <= 'Z';
        case TMaskItem::Digit: return u >= '0' && u <= '9';
        case TMaskItem::Class:
            if (u > 255)
                return !item.hasInclude;
            return item.hasInclude ? item.include.test(u) : !item.exclude.test(u);
        case TMaskItem::NotIn: return u > 255 || !item.include.test(u);
        case TMaskItem::Star: return false;
        }
        return false;
    }

    // "[a,b-d,^e]": comma-separated single characters or ranges, "^" excludes.
    static bool CompileClass(QStringView body, TMaskItem& item)
    {
        item.kind = TMaskItem::Class;
        for (QStringView part : body.split(u',')) {
            bool negative = false;
            if (part.startsWith(u'^')) {
                negative = true;
                part = part.mid(1);
            }
            char16_t from, to;
            if (part.size() == 1) {
                from = to = part[0].unicode();
            } else if (part.size() == 3 && part[1] == u'-') {
                from = part[0].unicode();
                to = part[2].unicode();
            } else {
                return false;
            }
            for (char16_t c = from; c <= to && c <= 255; ++c) {
                if (negative)
                    item.exclude.set(c);
                else
                    item.include.set(c);
            }
            if (!negative)
                item.hasInclude = true;
        }
        return true;
    }

    bool Compile(QStringView mask)
    {
        for (qsizetype p = 0; p < mask.size(); ++p) {
            const QChar c = mask[p];
            TMaskItem item;
            if (c == u'*') {
                item.kind = TMaskItem::Star;
            } else if (c == u'?') {
                item.kind = TMaskItem::AnyChar;
            } else if (c == u'@') {
                item.kind = TMaskItem::Upper;
            } else if (c == u'$') {
                item.kind = TMaskItem::Digit;
            } else if (c == u'[') {
                const qsizetype close = mask.indexOf(u']', p + 1);
                if (close < 0 || !CompileClass(mask.mid(p + 1, close - p - 1), item))
                    return false;
                p = close;
            } else if (c == u'{') {
                const qsizetype close = mask.indexOf(u'}', p + 1);
                if (close < 0)
                    return false;
                item.kind = TMaskItem::NotIn;
                for (QChar x : mask.mid(p + 1, close - p - 1))
                    if (x.unicode() <= 255)
                        item.include.set(x.unicode());
                p = close;
            } else if (c == u'\\' && p + 1 < mask.size()) {
                const QChar next = mask[++p];
                // "*", "?", "@" and "$" keep their meaning after "\".
                if (next == u'*' || next == u'?' || next == u'@' || next == u'$') {
                    --p;
                    continue;
                }
                item.ch = next.unicode();
            } else {
                item.ch = c.unicode();
            }
            FItems.push_back(item);
        }
        return true;
    }

    std::vector<TMaskItem> FItems;
    bool FValid = false;
};

bool HasMaskChars(QStringView text)
{
    for (QChar c : text)
        switch (c.unicode()) {
        case '*': case '?': case '@': case '$': case '[': case '{': case '\\':
            return true;
        default:
            break;
        }
    return false;
}

// ---------------------------------------------------------------------------
// Hash index over a sorted entry table: each distinct Pref to its run of
// equal entries, so a look-up touches one or two slots instead of a binary
// search's dozen scattered strings.

uint64_t HashText(QStringView text)
{
    uint64_t h = 14695981039346656037ull;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return h;
}

class TPrefIndex {
public:
    // Indexes the runs of `table` (sorted by Pref); `include` picks entries.
    template <typename Include>
    void Build(const TPrefix_Records_Array& table, Include include)
    {
        FSlots.clear();
        FMaxLength = 0;
        size_t runs = 0;
        for (size_t i = 0; i < table.size(); ++i)
            if (include(table[i]) && (i == 0 || table[i].Pref != table[i - 1].Pref))
                ++runs;
        size_t capacity = 16;
        while (capacity < runs * 2)
            capacity *= 2;
        FSlots.assign(capacity, TSlot());
        FMask = capacity - 1;
        for (size_t i = 0; i < table.size();) {
            size_t end = i + 1;
            while (end < table.size() && table[end].Pref == table[i].Pref)
                ++end;
            if (include(table[i])) {
                const uint64_t h = HashText(table[i].Pref);
                size_t slot = h & FMask;
                while (FSlots[slot].count != 0)
                    slot = (slot + 1) & FMask;
                FSlots[slot] = {h, static_cast<uint32_t>(i), static_cast<uint32_t>(end - i)};
                FMaxLength = std::max<qsizetype>(FMaxLength, table[i].Pref.size());
            }
            i = end;
        }
    }

    // The run of entries whose Pref equals `key`: first index and count.
    std::pair<uint32_t, uint32_t> Find(const TPrefix_Records_Array& table, QStringView key) const
    {
        if (FSlots.empty() || key.size() > FMaxLength)
            return {0, 0};
        const uint64_t h = HashText(key);
        for (size_t slot = h & FMask;; slot = (slot + 1) & FMask) {
            const TSlot& s = FSlots[slot];
            if (s.count == 0)
                return {0, 0};
            if (s.hash == h && QStringView(table[s.first].Pref) == key)
                return {s.first, s.count};
        }
    }

    qsizetype MaxLength() const { return FMaxLength; }

private:
    struct TSlot {
        uint64_t hash = 0;
        uint32_t first = 0;
        uint32_t count = 0;  // 0 = empty slot
    };
    std::vector<TSlot> FSlots;
    size_t FMask = 0;
    qsizetype FMaxLength = 0;
};

// ---------------------------------------------------------------------------
// The tables: one immutable snapshot.

struct TCountryTables {
    TCountryData_Records_Array Countries;
    TPrefix_Records_Array Prefixes;   // sorted by Pref
    TPrefix_Records_Array ExactCalls; // sorted by Pref
    TCountryData_Records_Array Deleted;
    TPrefix_Records_Array DeletedPrefixes;
    TPrefix_Records_Array DeletedExactCalls;
    // Prefix entries with a mask, by index into Prefixes (ascending), and
    // their compiled masks.
    std::vector<uint32_t> MaskEntries;
    std::vector<TCallMask> Masks;
    // Look-up aids built once per snapshot: the plain prefix entries and
    // the exact calls by Pref, and the landing entry of each ASCII first
    // character (-1: no entry begins with it).
    TPrefIndex PlainPrefixIndex;
    TPrefIndex ExactIndex;
    std::array<int32_t, 128> Landing{};
};

using TTablesPtr = std::shared_ptr<const TCountryTables>;

std::atomic<TTablesPtr>& TablesSlot()
{
    static std::atomic<TTablesPtr> slot{std::make_shared<const TCountryTables>()};
    return slot;
}

TTablesPtr Tables() { return TablesSlot().load(std::memory_order_acquire); }

void PublishTables(TTablesPtr tables) { TablesSlot().store(std::move(tables), std::memory_order_release); }

QMutex& LoadLock()
{
    static QMutex lock;
    return lock;
}

bool HasDates(const TPrefix_Record& e) { return e.BeginDate != 0 || e.EndDate != 0; }

// Dated entries: does the range hold the day?
bool DatesHold(const TPrefix_Record& e, int32_t day)
{
    if (e.BeginDate != 0 && e.EndDate != 0)
        return e.BeginDate <= day && day <= e.EndDate;
    if (e.BeginDate != 0)
        return e.BeginDate <= day;
    if (e.EndDate != 0)
        return day <= e.EndDate;
    return false;
}

bool TakesPartByDate(const TPrefix_Record& e, int32_t day) { return !HasDates(e) || DatesHold(e, day); }

// Landing entry of the binary search over first characters; -1 when no
// entry begins with `c`. The scan order around it decides ties.
qsizetype LandOnFirstChar(const TPrefix_Records_Array& table, char16_t c)
{
    if (table.empty())
        return -1;
    qsizetype low = 0, high = static_cast<qsizetype>(table.size()) - 1;
    for (;;) {
        const qsizetype middle = low + (high - low) / 2;
        const char16_t m = table[middle].Pref.isEmpty() ? 0 : table[middle].Pref[0].unicode();
        if (m == c)
            return middle;
        if (low == high)
            return -1;
        if (middle == low)
            low = high;
        else if (m < c)
            low = middle;
        else
            high = middle;
    }
}

constexpr qsizetype kTooManyHits = -2;

// Weighs one taking-part entry; true when it ends the search at once.
bool WeighPrefixEntry(const TPrefix_Records_Array& table, qsizetype i, qsizetype textLength, qsizetype& candidate)
{
    const auto& e = table[i];
    if (e.ExactLength) {
        if (e.LengthPrefix != textLength)
            return false;
        candidate = i;
        return true;
    }
    if (e.IsDistrictPref) {
        candidate = i;
        return true;
    }
    if (candidate < 0 || e.LengthPrefix > table[candidate].LengthPrefix ||
        (e.LengthPrefix == table[candidate].LengthPrefix && HasDates(e) && !HasDates(table[candidate])))
        candidate = i;
    return false;
}

// The prefix search: the entry that gives the text its country, -1 when
// none, kTooManyHits when the fast path cannot hold all taking-part entries.
qsizetype FindPrefixEntry(const TCountryTables& t, QStringView text, int32_t day)
{
    if (text.isEmpty())
        return -1;
    const auto& table = t.Prefixes;
    const char16_t first = text[0].unicode();
    const qsizetype landing = first < t.Landing.size() ? t.Landing[first] : LandOnFirstChar(table, first);
    if (landing < 0)
        return -1;

    // Gather the entries that take part, then weigh them in the order a
    // scan from the landing entry (backwards, then forwards) meets them.
    std::array<qsizetype, 96> hits;
    size_t hitCount = 0;
    bool overflow = false;
    auto add = [&](qsizetype i) {
        if (hitCount == hits.size())
            overflow = true;
        else
            hits[hitCount++] = i;
    };

    // Plain entries that match are the text's own beginnings.
    const qsizetype longest = std::min(text.size(), t.PlainPrefixIndex.MaxLength());
    for (qsizetype k = 1; k <= longest; ++k) {
        const auto [firstIndex, count] = t.PlainPrefixIndex.Find(table, text.left(k));
        for (uint32_t i = firstIndex; i < firstIndex + count; ++i)
            if (TakesPartByDate(table[i], day))
                add(i);
    }
    // Mask entries of the same first character.
    {
        auto lower = std::lower_bound(t.MaskEntries.begin(), t.MaskEntries.end(), first,
                                      [&](uint32_t i, char16_t c) { return table[i].Pref[0].unicode() < c; });
        for (auto it = lower; it != t.MaskEntries.end() && table[*it].Pref[0].unicode() == first; ++it) {
            const auto& e = table[*it];
            if (TakesPartByDate(e, day) && t.Masks[it - t.MaskEntries.begin()].Match(text, true))
                add(*it);
        }
    }
    if (overflow)
        return kTooManyHits;

    qsizetype candidate = -1;
    std::sort(hits.begin(), hits.begin() + hitCount);
    // Backwards from the landing entry...
    for (size_t h = hitCount; h-- > 0;)
        if (hits[h] <= landing && WeighPrefixEntry(table, hits[h], text.size(), candidate))
            return candidate;
    // ...then forwards from the entry after it.
    for (size_t h = 0; h < hitCount; ++h)
        if (hits[h] > landing && WeighPrefixEntry(table, hits[h], text.size(), candidate))
            return candidate;
    return candidate;
}

// Full scan of the run (the reference behaviour), used when the gathered
// hits overflow.
qsizetype FindPrefixEntryScan(const TCountryTables& t, QStringView text, int32_t day)
{
    const auto& table = t.Prefixes;
    const char16_t first = text[0].unicode();
    const qsizetype landing = LandOnFirstChar(table, first);
    if (landing < 0)
        return -1;
    auto matches = [&](qsizetype i) {
        const auto& e = table[i];
        if (!TakesPartByDate(e, day))
            return false;
        if (!HasMaskChars(e.Pref))
            return text.startsWith(e.Pref);
        auto it = std::lower_bound(t.MaskEntries.begin(), t.MaskEntries.end(), static_cast<uint32_t>(i));
        return it != t.MaskEntries.end() && *it == i && t.Masks[it - t.MaskEntries.begin()].Match(text, true);
    };
    qsizetype candidate = -1;
    auto weigh = [&](qsizetype i) { return WeighPrefixEntry(table, i, text.size(), candidate); };
    for (qsizetype i = landing; i >= 0 && table[i].Pref[0].unicode() == first; --i)
        if (matches(i) && weigh(i))
            return candidate;
    for (qsizetype i = landing + 1; i < static_cast<qsizetype>(table.size()) && table[i].Pref[0].unicode() == first; ++i)
        if (matches(i) && weigh(i))
            return candidate;
    return candidate;
}

qsizetype PrefixEntryFor(const TCountryTables& t, QStringView text, int32_t day)
{
    if (text.isEmpty())
        return -1;
    // The fast path gathers up to 96 taking-part entries; beyond that
    // (never in a real file) the plain scan of the run decides.
    const qsizetype found = FindPrefixEntry(t, text, day);
    return found == kTooManyHits ? FindPrefixEntryScan(t, text, day) : found;
}

qsizetype ExactEntryFor(const TCountryTables& t, QStringView call, int32_t day)
{
    const auto [first, count] = t.ExactIndex.Find(t.ExactCalls, call);
    for (uint32_t i = first; i < first + count; ++i)
        if (HasDates(t.ExactCalls[i]) && DatesHold(t.ExactCalls[i], day))
            return i;
    for (uint32_t i = first; i < first + count; ++i)
        if (!HasDates(t.ExactCalls[i]))
            return i;
    return -1;
}

void ResultFromEntry(const TCountryTables& t, const TPrefix_Record& e, TCountryData& data)
{
    if (e.CountryIndex >= t.Countries.size()) {
        ClearCountryData(data);
        return;
    }
    data = t.Countries[e.CountryIndex];
    if (e.WAZ != 0)
        data.WAZ = e.WAZ;
    if (e.ITU != 0)
        data.ITU = e.ITU;
    data.IsDistrictPref = e.IsDistrictPref;
}

bool IsSingleLetterCall(QChar c)
{
    switch (c.unicode()) {
    case 'B': case 'F': case 'G': case 'I': case 'K': case 'M': case 'N': case 'R': case 'U': case 'W':
        return true;
    default:
        return false;
    }
}

const std::array<QStringView, 9> kSuffixes = {u"R", u"P", u"M", u"A", u"B", u"BCN", u"LH", u"ANT", u"QRP"};

bool IsSuffix(QStringView part)
{
    return std::find(kSuffixes.begin(), kSuffixes.end(), part) != kSuffixes.end();
}

bool IsCallChars(QStringView part)
{
    for (QChar c : part) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

const std::array<QStringView, 11> kCallShapes = {u"*$**", u"*$***", u"**$*", u"**$**", u"**$***", u"$*$*",
                                                 u"$*$**", u"$*$***", u"*$$*", u"*$$**", u"$**$**"};

bool MatchPattern(QStringView call, QStringView pattern)
{
    if (call.size() != pattern.size())
        return false;
    for (qsizetype i = 0; i < call.size(); ++i) {
        const char16_t c = call[i].unicode();
        switch (pattern[i].unicode()) {
        case '*':
            if (c < 'A' || c > 'Z')
                return false;
            break;
        case '$':
            if (c < '0' || c > '9')
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

// A parsed call as views into the caller's text (nothing allocated).
struct TCallParts {
    bool Valid = false;
    bool ValidForDXCC = true;
    QStringView HomeCall;
    QStringView FlashCall;
    QChar DigitAfterFlash;
};

void ParseCall(const TCountryTables& t, QStringView call, int32_t day, bool shapeTest, TCallParts& cd)
{
    cd = TCallParts();
    if (call.isEmpty() || call.size() > 15 || (call.size() == 1 && !IsSingleLetterCall(call[0])))
        return;

    std::array<QStringView, 3> parts;
    qsizetype count = 0, start = 0;
    for (qsizetype i = 0; i <= call.size(); ++i) {
        if (i == call.size() || call[i] == u'/' || call[i] == u' ') {
            if (count == 3)
                return;  // more than three parts
            parts[count++] = call.mid(start, i - start);
            start = i + 1;
        }
    }

    std::array<bool, 3> keep = {true, true, true};
    for (qsizetype i = count - 1; i >= 0; --i) {
        const QStringView part = parts[i];
        if (part.isEmpty() || !IsCallChars(part))
            return;
        if (i == 0)
            break;
        if (part.size() == 1 && part[0].isDigit()) {
            cd.DigitAfterFlash = part[0];
            keep[i] = false;
        } else if (IsSuffix(part)) {
            keep[i] = false;
        } else if (part == u"AM" || part == u"MM") {
            cd.ValidForDXCC = false;
            keep[i] = false;
        } else if (PrefixEntryFor(t, part, day) < 0) {
            keep[i] = false;
        }
    }

    std::array<QStringView, 3> kept;
    qsizetype keptCount = 0;
    for (qsizetype i = 0; i < count; ++i)
        if (keep[i])
            kept[keptCount++] = parts[i];
    if (keptCount == 0 || keptCount > 2)
        return;

    if (keptCount == 1) {
        cd.HomeCall = kept[0];
    } else {
        cd.HomeCall = kept[1];
        cd.FlashCall = kept[0];
        if (kept[0].size() > kept[1].size()) {
            cd.HomeCall = kept[0];
            cd.FlashCall = kept[1];
        } else if (kept[0].size() == kept[1].size()) {
            const qsizetype e = PrefixEntryFor(t, kept[1], day);
            if (e >= 0) {
                const uint32_t ci = t.Prefixes[e].CountryIndex;
                if (ci < t.Countries.size() && QStringView(t.Countries[ci].MainPref) == kept[1]) {
                    cd.HomeCall = kept[0];
                    cd.FlashCall = kept[1];
                }
            }
        }
    }

    if (!shapeTest) {
        cd.Valid = true;
        return;
    }
    for (QStringView shape : kCallShapes)
        if (MatchPattern(cd.HomeCall, shape)) {
            cd.Valid = true;
            return;
        }
}

// A view of `call` as a text: shares the caller's text when it is all of it.
QString ViewToString(QStringView view, const QString& whole)
{
    return view.size() == whole.size() ? whole : view.toString();
}

// The call's own prefix; the look-up text is returned as a view into
// `text` or `prefix`.
QStringView CallPrefix(QStringView text, QChar digitAfterFlash, QString& prefix)
{
    const bool hasDigit = digitAfterFlash != QChar(0);
    const QChar area = hasDigit ? digitAfterFlash : QChar(u'0');
    const qsizetype n = text.size();
    prefix.clear();
    if (n > 0) {
        qsizetype start = 2;
        if (IsSingleLetterCall(text[0]))
            start = 1;
        else if (n >= 3 && text.startsWith(u"3DA"))
            start = 3;
        qsizetype run = -1;
        for (qsizetype i = start; i < n; ++i)
            if (text[i].unicode() >= '0' && text[i].unicode() <= '9') {
                run = i;
                break;
            }
        auto make = [&](QStringView head, QChar tail) {
            prefix.reserve(head.size() + 1);
            prefix.append(head);
            if (tail != QChar(0))
                prefix.append(tail);
        };
        if (run >= 0) {
            if (hasDigit) {
                make(text.left(run), digitAfterFlash);
            } else {
                qsizetype end = run;
                while (end < n && text[end].unicode() >= '0' && text[end].unicode() <= '9')
                    ++end;
                make(text.left(end), QChar(0));
            }
        } else if (n == 1 && IsSingleLetterCall(text[0])) {
            make(text, area);
        } else if (n >= 3 && text.startsWith(u"3DA")) {
            make(u"3DA", area);
        } else if (n >= 2) {
            make(text.left(2), area);
        }
    }
    return hasDigit ? QStringView(prefix) : text;
}

// ---------------------------------------------------------------------------
// Loading.

// The country-line scanner: "%s" (text up to the stop character that
// follows it in the mask, or the rest), "%p" (blanks), "%d" (integer), "%f"
// (decimal number, "." as point) and literal characters.
enum class TScanResult { Complete, TextEnded, Mismatch };

TScanResult ScanCountryLine(QStringView text, QStringView mask, std::vector<QString>& values, bool textMayEnd)
{
    values.clear();
    qsizetype t = 0;
    for (qsizetype m = 0; m < mask.size(); ++m) {
        const QChar mc = mask[m];
        if (mc == u'%' && m + 1 < mask.size()) {
            const QChar d = mask[++m];
            if (d == u'p') {
                while (t < text.size() && text[t] == u' ')
                    ++t;
                continue;
            }
            if (t == text.size())
                return textMayEnd ? TScanResult::TextEnded : TScanResult::Mismatch;
            if (d == u's') {
                if (m + 1 == mask.size()) {
                    values.push_back(text.mid(t).toString());
                    t = text.size();
                    continue;
                }
                const qsizetype stop = text.indexOf(mask[m + 1], t);
                if (stop < 0) {
                    if (!textMayEnd)
                        return TScanResult::Mismatch;
                    values.push_back(text.mid(t).toString());
                    return TScanResult::TextEnded;
                }
                values.push_back(text.mid(t, stop - t).toString());
                t = stop;
                continue;
            }
            if (d == u'd' || d == u'f') {
                const qsizetype begin = t;
                if (text[t] == u'-')
                    ++t;
                qsizetype digits = 0;
                bool point = false;
                while (t < text.size()) {
                    if (text[t].isDigit() && text[t].unicode() < 128) {
                        ++digits;
                        ++t;
                    } else if (d == u'f' && !point && text[t] == u'.') {
                        point = true;
                        ++t;
                    } else {
                        break;
                    }
                }
                if (digits == 0)
                    return TScanResult::Mismatch;
                values.push_back(text.mid(begin, t - begin).toString());
                continue;
            }
        }
        if (t == text.size())
            return textMayEnd ? TScanResult::TextEnded : TScanResult::Mismatch;
        if (text[t] != mc)
            return TScanResult::Mismatch;
        ++t;
    }
    return t == text.size() ? TScanResult::Complete : TScanResult::Mismatch;
}

// "YYYYMMDD" to a day number; 0 for an empty or invalid date.
int32_t ParseDayNumber(QStringView text)
{
    text = text.trimmed();
    if (text.size() != 8)
        return 0;
    for (QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9')
            return 0;
    const QDate date(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    if (!date.isValid())
        return 0;
    return static_cast<int32_t>(QDate(1899, 12, 30).daysTo(date));
}

struct TEntryKey {
    QString pref;
    int32_t begin;
    int32_t end;
    bool operator==(const TEntryKey&) const = default;
};

size_t qHash(const TEntryKey& k, size_t seed = 0) { return qHashMulti(seed, k.pref, k.begin, k.end); }

// One entry table being filled, with the index that finds equal entries.
struct TTableFill {
    TPrefix_Records_Array* table = nullptr;
    QHash<TEntryKey, size_t> index;

    void Attach(TPrefix_Records_Array& t)
    {
        table = &t;
        index.clear();
        index.reserve(static_cast<qsizetype>(t.size()) + 1000);
        for (size_t i = 0; i < t.size(); ++i)
            index.insert({t[i].Pref, t[i].BeginDate, t[i].EndDate}, i);
    }
    void Put(TPrefix_Record&& e)
    {
        TEntryKey key{e.Pref, e.BeginDate, e.EndDate};
        auto it = index.constFind(key);
        if (it != index.constEnd()) {
            (*table)[*it] = std::move(e);
            return;
        }
        if (table->size() == table->capacity())
            table->reserve(std::max<size_t>(1000, table->capacity() * 2));
        index.insert(std::move(key), table->size());
        table->push_back(std::move(e));
    }
};

class TCountryTablesBuilder {
public:
    explicit TCountryTablesBuilder(const TCountryTables& from) : FTables(from)
    {
        FTables.Masks.clear();
        FTables.MaskEntries.clear();
        FPrefixes.Attach(FTables.Prefixes);
        FExact.Attach(FTables.ExactCalls);
        FDeletedPrefixes.Attach(FTables.DeletedPrefixes);
        FDeletedExact.Attach(FTables.DeletedExactCalls);
        IndexNames(FTables.Countries, FNames);
        IndexNames(FTables.Deleted, FDeletedNames);
    }

    bool LoadFile(const QString& fileName, uint32_t flags, TCountryLoadMessages& messages);

    TTablesPtr Finish()
    {
        auto byPref = [](const TPrefix_Record& a, const TPrefix_Record& b) { return a.Pref < b.Pref; };
        for (auto* table : {&FTables.Prefixes, &FTables.ExactCalls, &FTables.DeletedPrefixes, &FTables.DeletedExactCalls}) {
            table->shrink_to_fit();
            std::stable_sort(table->begin(), table->end(), byPref);
        }
        FTables.Countries.shrink_to_fit();
        FTables.Deleted.shrink_to_fit();
        for (size_t i = 0; i < FTables.Prefixes.size(); ++i)
            if (HasMaskChars(FTables.Prefixes[i].Pref)) {
                FTables.MaskEntries.push_back(static_cast<uint32_t>(i));
                FTables.Masks.emplace_back(FTables.Prefixes[i].Pref);
            }
        FTables.PlainPrefixIndex.Build(FTables.Prefixes, [](const TPrefix_Record& e) { return !HasMaskChars(e.Pref); });
        FTables.ExactIndex.Build(FTables.ExactCalls, [](const TPrefix_Record&) { return true; });
        for (char16_t c = 0; c < FTables.Landing.size(); ++c)
            FTables.Landing[c] = static_cast<int32_t>(LandOnFirstChar(FTables.Prefixes, c));
        return std::make_shared<const TCountryTables>(std::move(FTables));
    }

private:
    static void IndexNames(const TCountryData_Records_Array& countries, QHash<QString, uint32_t>& names)
    {
        names.clear();
        for (size_t i = countries.size(); i-- > 0;)
            names.insert(countries[i].Country, static_cast<uint32_t>(i));
    }

    // Fills `data` from a country line; false when the line is skipped.
    bool ParseCountryLine(const QString& line, const QString& fileName, uint32_t flags,
                          const TZrIniFile& addon, TCountryData& data, TCountryLoadMessages& messages);
    void AddToken(QString token, uint32_t countryIndex, uint32_t flags, const QString& fileName,
                  const QString& line, TCountryLoadMessages& messages);

    TCountryTables FTables;
    TTableFill FPrefixes, FExact, FDeletedPrefixes, FDeletedExact;
    QHash<QString, uint32_t> FNames, FDeletedNames;  // first record of each name
};

bool TCountryTablesBuilder::ParseCountryLine(const QString& line, const QString& fileName, uint32_t flags,
                                             const TZrIniFile& addon, TCountryData& data,
                                             TCountryLoadMessages& messages)
{
    static const QString kStandard = QStringLiteral("%s:%p%d:%p%d:%p%s:%p%f:%p%f:%p%f:%p%s");
    static const QString kDistrict = QStringLiteral("%s:%p%d:%p%d:%p%s:%p%f:%p%f:%p%f:%p%s:%p%d:%p%d:%p%s:%p%s");
    static const QString kDeleted = QStringLiteral("%s:%p%d:%p%d:%p%s:%p%f:%p%f:%p%f:%p%s:%p%d:%p%s-%s");
    const bool district = flags & cfDistrict;
    const bool deleted = flags & cfDeleted;

    QString text = line;
    if (text.endsWith(u':'))
        text.chop(1);
    text = text.trimmed();

    data = TCountryData();
    const QString errorText = QStringLiteral("Error convert data from ") + fileName + kCrLf + line;
    try {
        std::vector<QString> v;
        const TScanResult r = ScanCountryLine(text, deleted ? kDeleted : district ? kDistrict : kStandard, v,
                                              district || deleted);
        if (r == TScanResult::Mismatch)
            messages.push_back({errorText, QStringLiteral("Error!")});
        auto toInt = [&](size_t i) {
            bool ok = false;
            const int value = v[i].toInt(&ok);
            if (!ok)
                throw EZrException(QStringLiteral("'%1' is not a valid integer value").arg(v[i]));
            return value;
        };
        auto toDouble = [&](size_t i) {
            bool ok = false;
            const double value = v[i].toDouble(&ok);
            if (!ok)
                throw EZrException(QStringLiteral("'%1' is not a valid floating point value").arg(v[i]));
            return value;
        };
        const size_t n = v.size();
        if (n > 0) data.Country = v[0];
        if (n > 1) data.WAZ = toInt(1);
        if (n > 2) data.ITU = toInt(2);
        if (n > 3) data.Continent = v[3].trimmed();
        if (n > 4) data.Lat = toDouble(4);
        if (n > 5) data.Lon = toDouble(5);
        if (n > 6) data.UTC = toDouble(6);
        if (n > 7) data.MainPref = v[7].trimmed();
        if (data.MainPref.isEmpty())
            return false;
        if (deleted) {
            if (n > 8) data.ADIFCode = toInt(8);
            if (n > 9) data.BeginDate = ParseDayNumber(v[9]);
            if (n > 10) data.EndDate = ParseDayNumber(v[10]);
            return true;
        }
        data.MainPref = data.MainPref.toUpper();
        if (data.MainPref.startsWith(u'*')) {
            if (!(flags & cfAcceptStarPrefix))
                return false;
            data.MainPref.remove(0, 1);
            if (data.MainPref.isEmpty())
                return false;
        }
        if (district) {
            data.IsDistrictPref = true;
            if (n > 8) data.FlagNumer = toInt(8);
            if (n > 9) data.ADIFCode = toInt(9);
            if (n > 10) data.State = v[10].trimmed();
            if (n > 11) data.P150C = v[11].trimmed();
        } else {
            data.Lon = -data.Lon;  // cty.dat writes west positive
            // Entries outside any section: main prefix = flag number:ADIF code.
            const QString codes = addon.ReadString(QString(), data.MainPref, QStringLiteral("0:0"));
            const qsizetype colon = codes.indexOf(u':');
            if (colon < 0)
                throw EZrException(QStringLiteral("'%1' is not a valid flag and ADIF code").arg(codes));
            bool ok1 = false, ok2 = false;
            data.FlagNumer = QStringView(codes).left(colon).trimmed().toInt(&ok1);
            data.ADIFCode = QStringView(codes).mid(colon + 1).trimmed().toInt(&ok2);
            if (!ok1 || !ok2)
                throw EZrException(QStringLiteral("'%1' is not a valid flag and ADIF code").arg(codes));
        }
        if (data.P150C.isEmpty())
            data.P150C = data.MainPref == u"UA9" ? QStringLiteral("UA") : data.MainPref;
        return true;
    } catch (const std::exception& e) {
        messages.push_back({errorText, QStringLiteral("Exception error!")});
        return false;
    }
}

void TCountryTablesBuilder::AddToken(QString token, uint32_t countryIndex, uint32_t flags, const QString& fileName,
                                     const QString& line, TCountryLoadMessages& messages)
{
    token = token.trimmed();
    if (token.isEmpty())
        return;
    const QString original = token;
    const bool deleted = flags & cfDeleted;
    bool exact = false;
    if (token.startsWith(u'=')) {
        exact = true;
        token.remove(0, 1);
    } else if (token == u"KG4") {
        token = QStringLiteral("KG4**!");  // five-character KG4 calls only
    }

    TPrefix_Record e;
    e.CountryIndex = countryIndex;
    e.IsDistrictPref = flags & cfDistrict;
    if (token.endsWith(u'!')) {
        e.ExactLength = true;
        token.chop(1);
    }
    const qsizetype lt = token.indexOf(u'<');
    if (lt >= 0) {
        const qsizetype gt = token.indexOf(u'>', lt + 1);
        if (gt < 0) {
            messages.push_back({QStringLiteral("Error in ") + original + kCrLf, QStringLiteral("Error prefix date")});
        } else {
            const QStringView inner = QStringView(token).mid(lt + 1, gt - lt - 1);
            const qsizetype dash = inner.indexOf(u'-');
            if (dash >= 0) {
                e.BeginDate = ParseDayNumber(inner.left(dash));
                e.EndDate = ParseDayNumber(inner.mid(dash + 1));
            }
            token.remove(lt, gt - lt + 1);
        }
    }
    // Zone overrides; one that is not a number makes the token be reported
    // and skipped (the rest of the file still loads).
    auto takeZone = [&](QChar open, QChar close, uint16_t& zone) -> bool {
        const qsizetype a = token.indexOf(open);
        if (a < 0)
            return true;
        const qsizetype b = token.indexOf(close, a + 1);
        if (b < 0)
            return true;
        bool ok = false;
        const int value = QStringView(token).mid(a + 1, b - a - 1).toInt(&ok);
        if (!ok || value < 0 || value > 0xFFFF)
            return false;
        zone = static_cast<uint16_t>(value);
        token.remove(a, b - a + 1);
        return true;
    };
    if (!takeZone(u'[', u']', e.ITU) || !takeZone(u'(', u')', e.WAZ)) {
        messages.push_back({QStringLiteral("Error convert data from ") + fileName + kCrLf + line + kCrLf +
                                QStringLiteral("Invalid zone in ") + original,
                            QStringLiteral("Error!")});
        return;
    }
    if (token.isEmpty())
        return;
    e.Pref = token;
    e.LengthPrefix = GetMaskLength(token);
    TTableFill& fill = exact ? (deleted ? FDeletedExact : FExact) : (deleted ? FDeletedPrefixes : FPrefixes);
    fill.Put(std::move(e));
}

bool TCountryTablesBuilder::LoadFile(const QString& fileName, uint32_t flags, TCountryLoadMessages& messages)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = DecodeTextBytes(file.readAll());
    file.close();
    TZrIniFile addon;  // read only: never saved
    addon.LoadNewIniFile(JoinPath(QFileInfo(fileName).absolutePath(), QStringLiteral("country_addon_data.dat")), false);

    const bool deleted = flags & cfDeleted;
    TCountryData_Records_Array& countries = deleted ? FTables.Deleted : FTables.Countries;
    QHash<QString, uint32_t>& names = deleted ? FDeletedNames : FNames;
    if (countries.capacity() < countries.size() + 300)
        countries.reserve(countries.size() + 300);

    bool haveCountry = false;
    uint32_t current = 0;
    for (QStringView view : QStringView(text).split(u'\n')) {
        if (view.endsWith(u'\r'))
            view.chop(1);
        if (view.isEmpty())
            continue;
        const char16_t first = view[0].unicode();
        if (first >= 'A' && first <= 'Z') {
            TCountryData data;
            haveCountry = ParseCountryLine(view.toString(), fileName, flags, addon, data, messages);
            if (!haveCountry)
                continue;
            auto found = names.constFind(data.Country);
            if ((flags & cfReplaceEqualName) && found != names.constEnd()) {
                current = *found;
                countries[current] = std::move(data);
            } else {
                if (countries.size() == countries.capacity())
                    countries.reserve(countries.capacity() * 2);
                current = static_cast<uint32_t>(countries.size());
                if (found == names.constEnd())
                    names.insert(data.Country, current);
                countries.push_back(std::move(data));
            }
        } else if (first == ' ' || first == '\t') {
            if (!haveCountry)
                continue;
            const QString line = view.toString();
            QString list = line;
            list.remove(u' ');
            list.remove(u'\t');
            if (list.endsWith(u',') || list.endsWith(u';'))
                list.chop(1);
            for (const QString& token : list.split(u','))
                AddToken(token, current, flags, fileName, line, messages);
        }
    }
    return true;
}

void Report(const TCountryLoadMessages& found, TCountryLoadMessages* messages)
{
    if (messages) {
        messages->insert(messages->end(), found.begin(), found.end());
        return;
    }
    for (const auto& m : found)
        MSG(m.Text, m.Caption, m.Caption == u"Error prefix date" ? MB_OK : MB_ICONERROR, false);
}

// ---------------------------------------------------------------------------
// Selected calls.

struct TSelectedCalls {
    QStringList List;
    std::vector<TCallMask> Masks;
};

std::atomic<std::shared_ptr<const TSelectedCalls>>& SelectedSlot()
{
    static std::atomic<std::shared_ptr<const TSelectedCalls>> slot{std::make_shared<const TSelectedCalls>()};
    return slot;
}

struct TSelectedCallsConfig {
    QMutex lock;
    TSelectedCallsStore store;
    std::function<void()> onReloaded;
    QString memory;  // the list's text when no store is set
};

TSelectedCallsConfig& SelectedConfig()
{
    static TSelectedCallsConfig config;
    return config;
}

}  // namespace

// ---------------------------------------------------------------------------

bool LoadCountryFile(const QString& fileName, uint32_t flags, TCountryLoadMessages* messages)
{
    QMutexLocker locker(&LoadLock());
    TCountryTablesBuilder builder(*Tables());
    TCountryLoadMessages found;
    const bool ok = builder.LoadFile(fileName, flags, found);
    if (ok)
        PublishTables(builder.Finish());
    locker.unlock();
    Report(found, messages);
    return ok;
}

bool LoadCountryFiles(const QString& folder, TCountryLoadMessages* messages)
{
    QMutexLocker locker(&LoadLock());
    TCountryTables empty;
    TCountryTablesBuilder builder(empty);
    TCountryLoadMessages found;
    bool ok = builder.LoadFile(JoinPath(folder, QStringLiteral("cty.dat")), 0, found);
    if (ok) {
        builder.LoadFile(JoinPath(folder, QStringLiteral("country_district.dat")), cfDistrict, found);
        builder.LoadFile(JoinPath(folder, QStringLiteral("country_user.dat")), cfDistrict | cfReplaceEqualName, found);
        builder.LoadFile(JoinPath(folder, QStringLiteral("country_deleted.dat")), cfDeleted, found);
        PublishTables(builder.Finish());
    }
    locker.unlock();
    Report(found, messages);
    return ok;
}

QString SystemCountryFilesFolder() { return QStringLiteral("/usr/share/hamradio-files"); }

bool InstallDefaultCountryFiles(const QString& folder)
{
    ForceFolder(folder);
    const QString cty = JoinPath(folder, QStringLiteral("cty.dat"));
    if (!QFileInfo::exists(cty))
        CopyFileTo(JoinPath(SystemCountryFilesFolder(), QStringLiteral("cty.dat")), cty);
    const QString addon = JoinPath(folder, QStringLiteral("country_addon_data.dat"));
    QFile csv(JoinPath(SystemCountryFilesFolder(), QStringLiteral("cty.csv")));
    if (!QFileInfo::exists(addon) && csv.open(QIODevice::ReadOnly)) {
        // cty.csv: main prefix, name, DXCC entity number, ...
        QByteArray out;
        out += "; Flag number and ADIF entity code per main prefix\r\n";
        while (!csv.atEnd()) {
            const QList<QByteArray> fields = csv.readLine().split(',');
            if (fields.size() < 3 || fields[0].startsWith('*'))
                continue;
            bool ok = false;
            const int adif = fields[2].trimmed().toInt(&ok);
            if (ok)
                out += fields[0].trimmed().toUpper() + "=0:" + QByteArray::number(adif) + "\r\n";
        }
        WriteToFile(addon, out, false, false);
    }
    return QFileInfo::exists(cty);
}

void ClearCountryTables()
{
    QMutexLocker locker(&LoadLock());
    PublishTables(std::make_shared<const TCountryTables>());
}

int32_t GetMaskLength(const QString& mask)
{
    const qsizetype open = mask.indexOf(u'{');
    if (open >= 0) {
        const qsizetype close = mask.indexOf(u'}', open + 1);
        if (close >= 0)
            return static_cast<int32_t>(mask.size() - (close - open));
    }
    return static_cast<int32_t>(mask.size());
}

void ClearCountryData(TCountryData& data)
{
    data.MainPref.clear();
    data.P150C.clear();
    data.Prefix.clear();
    data.HomeCall.clear();
    data.Country.clear();
    data.Continent.clear();
    data.State.clear();
    data.WAZ = 0;
    data.ITU = 0;
    data.Lon = 0;
    data.Lat = 0;
    data.UTC = 0;
    data.FlagNumer = 0;
    data.ADIFCode = 0;
    data.IsDistrictPref = false;
}

int32_t TodayDayNumber() { return static_cast<int32_t>(std::floor(NowUTCDateTime())); }

bool FindCountryByPrefix(const QString& text, int32_t dayNumber, TCountryData& data)
{
    ClearCountryData(data);
    const TTablesPtr t = Tables();
    const qsizetype e = PrefixEntryFor(*t, text, dayNumber);
    if (e < 0)
        return false;
    ResultFromEntry(*t, t->Prefixes[e], data);
    return true;
}

bool FindExactCall(const QString& call, int32_t dayNumber, TCountryData& data)
{
    ClearCountryData(data);
    const TTablesPtr t = Tables();
    const qsizetype e = ExactEntryFor(*t, call, dayNumber);
    if (e < 0)
        return false;
    ResultFromEntry(*t, t->ExactCalls[e], data);
    return true;
}

void ParseCallSign(const QString& call, int32_t dayNumber, bool shapeTest, TCallData& callData)
{
    const TTablesPtr t = Tables();
    TCallParts parts;
    ParseCall(*t, call, dayNumber, shapeTest, parts);
    callData.Valid = parts.Valid;
    callData.ValidForDXCC = parts.ValidForDXCC;
    // A call that fails only the shape test keeps the parts it was split into.
    callData.HomeCall = ViewToString(parts.HomeCall, call);
    callData.FlashCall = parts.FlashCall.toString();
    callData.DigitAfterFlash = parts.DigitAfterFlash;
}

void BuildCallPrefix(const QString& text, QChar digitAfterFlash, QString& prefix, QString& lookupText)
{
    CallPrefix(text, digitAfterFlash, prefix);
    lookupText = digitAfterFlash != QChar(0) ? prefix : text;
}

void GetCountryDataForCall(const QString& call, int32_t dayNumber, TCountryData& data)
{
    ClearCountryData(data);
    const TTablesPtr t = Tables();
    TCallParts cd;
    ParseCall(*t, call, dayNumber, false, cd);
    if (!cd.Valid)
        return;
    QString prefix;
    const QStringView lookup = CallPrefix(cd.FlashCall.isEmpty() ? cd.HomeCall : cd.FlashCall, cd.DigitAfterFlash, prefix);
    qsizetype e = ExactEntryFor(*t, call, dayNumber);
    if (e >= 0) {
        ResultFromEntry(*t, t->ExactCalls[e], data);
    } else if (cd.ValidForDXCC) {
        e = PrefixEntryFor(*t, lookup, dayNumber);
        if (e >= 0)
            ResultFromEntry(*t, t->Prefixes[e], data);
    }
    data.Prefix = std::move(prefix);
    data.HomeCall = ViewToString(cd.HomeCall, call);
}

namespace {
template <typename Pred>
void FirstCountry(const TCountryData_Records_Array& countries, TCountryData& data, Pred pred)
{
    ClearCountryData(data);
    for (const auto& c : countries)
        if (pred(c)) {
            data = c;
            return;
        }
}
}  // namespace

void GetCountryDataByMainPrefix(const QString& mainPrefix, TCountryData& data)
{
    const TTablesPtr t = Tables();
    FirstCountry(mainPrefix.startsWith(u'-') ? t->Deleted : t->Countries, data,
                 [&](const TCountryData& c) { return c.MainPref == mainPrefix; });
}

void GetCountryDataByP150C(const QString& p150c, TCountryData& data)
{
    const TTablesPtr t = Tables();
    FirstCountry(t->Countries, data, [&](const TCountryData& c) { return c.P150C == p150c; });
}

void GetCountryDataByName(const QString& name, TCountryData& data)
{
    const TTablesPtr t = Tables();
    FirstCountry(t->Countries, data, [&](const TCountryData& c) { return c.Country == name; });
}

void GetCountryDataByADIFCode(uint16_t adifCode, TCountryData& data)
{
    ClearCountryData(data);
    if (adifCode == 0)
        return;
    const TTablesPtr t = Tables();
    FirstCountry(t->Countries, data, [&](const TCountryData& c) { return c.ADIFCode == adifCode; });
    if (data.MainPref.isEmpty())
        data.ADIFCode = -1;
}

bool IsCountryMainPrefix(const QString& mainPrefix)
{
    TCountryData data;
    GetCountryDataByMainPrefix(mainPrefix, data);
    return !data.MainPref.isEmpty();
}

void GetCountryDataByIndex(int32_t index, TCountryData& data)
{
    const TTablesPtr t = Tables();
    if (index < 0 || static_cast<size_t>(index) >= t->Countries.size()) {
        ClearCountryData(data);
        return;
    }
    data = t->Countries[index];
}

int32_t GetLastCountryIndex() { return static_cast<int32_t>(Tables()->Countries.size()) - 1; }

void FillMainPrefixList(QStringList& list, bool withDeleted, const QString& continent)
{
    list.clear();
    const TTablesPtr t = Tables();
    const QString cont = continent.toUpper();
    QSet<QString> seen;
    auto fill = [&](const TCountryData_Records_Array& countries) {
        for (const auto& c : countries)
            if ((cont.isEmpty() || c.Continent == cont) && !seen.contains(c.MainPref)) {
                seen.insert(c.MainPref);
                list.append(c.MainPref);
            }
    };
    fill(t->Countries);
    if (withDeleted)
        fill(t->Deleted);
}

void FillP150CList(QStringList& list, const QString& continent)
{
    list.clear();
    const TTablesPtr t = Tables();
    const QString cont = continent.toUpper();
    QSet<QString> seen;
    for (const auto& c : t->Countries)
        if ((cont.isEmpty() || c.Continent == cont) && !seen.contains(c.P150C)) {
            seen.insert(c.P150C);
            list.append(c.P150C);
        }
}

void FillCountriesTable(const std::function<void(const TCountriesTableRow&)>& appendRow)
{
    const TTablesPtr t = Tables();
    QSet<QString> prefixes, keys;
    for (const auto& c : t->Countries) {
        if (c.IsDistrictPref && prefixes.contains(c.MainPref) && keys.contains(c.P150C))
            continue;
        prefixes.insert(c.MainPref);
        keys.insert(c.P150C);
        appendRow({c.Country, c.MainPref, c.P150C, c.WAZ, c.ITU, c.Continent});
    }
}

bool MatchCallPattern(const QString& call, const QString& pattern) { return MatchPattern(call, pattern); }

bool IsValidCallSign(const QString& call, const QString& accepted)
{
    if (call == accepted)
        return true;
    TCallData cd;
    ParseCallSign(call, TodayDayNumber(), true, cd);
    return cd.Valid;
}

bool IsPossibleCallSign(const QString& call)
{
    if (call.size() < 3 || call.size() > 12 || call.startsWith(u"TEST"))
        return false;
    for (QStringView word : {u"ASIA", u"VK/ZL", u"SORRY", u"SRI", u"NIL"})
        if (call == word)
            return false;
    return true;
}

QString ExtractLeadingCall(const QString& text)
{
    qsizetype n = 0;
    while (n < text.size()) {
        const char16_t u = text[n].unicode();
        if (!(u == '/' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z')))
            break;
        ++n;
    }
    return text.left(n);
}

void RemoveCallSuffixes(QString& call)
{
    bool removed = true;
    while (removed) {
        removed = false;
        for (QStringView suffix : kSuffixes) {
            if (call.size() > suffix.size() && call.endsWith(suffix) && call[call.size() - suffix.size() - 1] == u'/') {
                call.chop(suffix.size() + 1);
                removed = true;
            }
        }
    }
}

bool IsPortableOrMobileCall(const QString& call)
{
    return call.endsWith(u"/P") || call.endsWith(u"/M") || call.endsWith(u"/MM");
}

QString GetQSLViaCall(const QString& text)
{
    const QString upper = text.toUpper();
    const qsizetype via = upper.indexOf(u"VIA");
    if (via < 0)
        return QString();
    QString word = upper.mid(via + 4).trimmed();
    const qsizetype blank = word.indexOf(u' ');
    if (blank >= 0)
        word.truncate(blank);
    return IsValidCallSign(word) ? word : QString();
}

QString ReplaceLeadingText(const QString& text, const QString& oldBeginning, const QString& newBeginning)
{
    if (!text.startsWith(oldBeginning))
        return QString();
    return newBeginning + text.mid(oldBeginning.size());
}

bool IsValidIOTA(const QString& reference)
{
    if (reference.isEmpty())
        return true;
    if (reference.size() != 6 || reference[2] != u'-')
        return false;
    static const QStringList continents = {u"EU"_qs, u"AS"_qs, u"AF"_qs, u"SA"_qs, u"NA"_qs, u"AN"_qs, u"OC"_qs};
    if (!continents.contains(reference.left(2)))
        return false;
    for (qsizetype i = 3; i < 6; ++i)
        if (reference[i].unicode() < '0' || reference[i].unicode() > '9')
            return false;
    return true;
}

bool FindIOTAInText(const QString& text, QString& reference)
{
    reference.clear();
    const QString upper = text.toUpper();
    auto endsWell = [](QStringView rest) {
        if (rest.isEmpty())
            return true;
        switch (rest[0].unicode()) {
        case ' ': case ',': case '.': case ';': case ':':
            return true;
        default:
            return false;
        }
    };
    for (QStringView cc : {u"EU", u"AS", u"NA", u"SA", u"AF", u"OC", u"AN"}) {
        QStringView work(upper);
        for (;;) {
            const qsizetype p = work.indexOf(cc);
            if (p < 0 || work.size() - p - 1 < 4)
                break;
            const QChar after = work[p + 2];
            QStringView digits;
            QStringView rest;
            if (after == u'-' || after == u' ') {
                digits = work.mid(p + 3, 3);
                rest = work.mid(p + 6);
            } else {
                digits = work.mid(p + 2, 3);
                rest = work.mid(p + 5);
            }
            if (digits.size() == 3 && endsWell(rest)) {
                const QString candidate = cc.toString() + u'-' + digits.toString();
                if (IsValidIOTA(candidate)) {
                    reference = candidate;
                    return true;
                }
            }
            work = work.mid(p + 1);
        }
    }
    return false;
}

bool IsValidRDA(const QString& reference) { return reference.size() == 5 && reference[2] == u'-'; }

void SetSelectedCallsStore(TSelectedCallsStore store)
{
    auto& config = SelectedConfig();
    QMutexLocker locker(&config.lock);
    config.store = std::move(store);
}

TSelectedCallsStore SelectedCallsSettingsStore(std::function<TZrIniFile*()> mainIni,
                                               std::function<TZrIniFile*()> viewIni)
{
    static const QString kSection = QStringLiteral("ColorOfCountryStatus");
    static const QString kKey = QStringLiteral("SelectedCallsList");
    auto file = [mainIni, viewIni]() -> TZrIniFile* {
        TZrIniFile* main = mainIni ? mainIni() : nullptr;
        if (main && main->ReadBool(kSection, QStringLiteral("SaveSelectedCallsInView"), false))
            return viewIni ? viewIni() : nullptr;
        return main;
    };
    TSelectedCallsStore store;
    store.Read = [file] {
        TZrIniFile* ini = file();
        return ini ? ini->ReadString(kSection, kKey, QString()) : QString();
    };
    store.Write = [file](const QString& text) {
        if (TZrIniFile* ini = file())
            ini->WriteString(kSection, kKey, text);
    };
    return store;
}

void SetOnSelectedCallsReloaded(std::function<void()> handler)
{
    auto& config = SelectedConfig();
    QMutexLocker locker(&config.lock);
    config.onReloaded = std::move(handler);
}

void LoadSelectedCallsList()
{
    auto& config = SelectedConfig();
    QMutexLocker locker(&config.lock);
    const TSelectedCallsStore store = config.store;
    const auto handler = config.onReloaded;
    const QString memory = config.memory;
    locker.unlock();

    const QString text = store.Read ? store.Read() : memory;
    auto list = std::make_shared<TSelectedCalls>();
    list->List = text.split(u';', Qt::SkipEmptyParts);
    list->Masks.reserve(list->List.size());
    for (const QString& entry : list->List)
        list->Masks.emplace_back(entry);
    SelectedSlot().store(std::move(list), std::memory_order_release);
    if (handler)
        handler();
}

void SaveSelectedCallsList(const QStringList& list)
{
    auto& config = SelectedConfig();
    QMutexLocker locker(&config.lock);
    const TSelectedCallsStore store = config.store;
    const QString text = list.join(u';');
    if (!store.Write)
        config.memory = text;
    locker.unlock();
    if (store.Write)
        store.Write(text);
    LoadSelectedCallsList();
}

QStringList SelectedCallsList() { return SelectedSlot().load(std::memory_order_acquire)->List; }

bool IsSelectedCall(const QString& call)
{
    const auto selected = SelectedSlot().load(std::memory_order_acquire);
    for (qsizetype i = 0; i < selected->List.size(); ++i)
        if (selected->List[i] == call || selected->Masks[i].Match(call, false))
            return true;
    return false;
}
