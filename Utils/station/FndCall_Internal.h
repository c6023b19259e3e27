#pragma once
// Internals shared by the three country sources: the compiled call masks
// (FndCall_Masks.cpp), the table snapshot and its look-up aids (FndCall.cpp)
// and the country-file loader (FndCall_Load.cpp). Not for other callers.
#include "FndCall.h"
#include "Utils/core/Utils_Snapshot.h"

#include <QStringView>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QMutex;

namespace FndCallDetail {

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
    static bool CompileClass(QStringView body, TMaskItem& item);
    bool Compile(QStringView mask);

    std::vector<TMaskItem> FItems;
    bool FValid = false;
};

bool HasMaskChars(QStringView text);

// ---------------------------------------------------------------------------
// Hash index over a sorted entry table: each distinct Pref to its run of
// equal entries, so a look-up touches one or two slots instead of a binary
// search's dozen scattered strings.

inline uint64_t HashText(QStringView text)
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

// The current snapshot, and its replacement (under LoadLock()). Look-ups
// read through ReadTables(), which costs no shared write per call.
TTablesPtr Tables();
using TTablesRead = TSnapshotSlot<TCountryTables>::TRead;
TTablesRead ReadTables();
void PublishTables(TTablesPtr tables);
QMutex& LoadLock();

// Landing entry of the binary search over first characters; -1 when no
// entry begins with `c`. The scan order around it decides ties.
qsizetype LandOnFirstChar(const TPrefix_Records_Array& table, char16_t c);

}  // namespace FndCallDetail
