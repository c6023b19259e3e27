/*
 * Finds the country of a radio call sign from a table of prefixes and a table of exact calls, and
 * holds the text checks around calls and references. A look-up splits the call at its slashes,
 * derives a prefix, tries the exact calls with the whole text and then searches the prefixes. Each
 * look-up works on one read of an immutable snapshot, and PublishTables swaps the whole snapshot,
 * so an index from one must not be used with another. Call text has to arrive in upper case. The
 * selected calls use the same snapshot scheme, with their settings functions under a separate
 * lock.
 */
#include "FndCall_Internal.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/settings/ZrIniFile.h"

#include <QMutex>
#include <QSet>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>

namespace FndCallDetail {

// ---------------------------------------------------------------------------
// The tables: one immutable snapshot.

namespace {
// Created on first use with empty tables, so a look-up before the first load finds nothing instead
// of meeting a null pointer.
TSnapshotSlot<TCountryTables>& TablesSlot()
{
    static TSnapshotSlot<TCountryTables> slot{std::make_shared<const TCountryTables>()};
    return slot;
}
}  // namespace

TTablesPtr Tables() { return TablesSlot().Load(); }

TTablesRead ReadTables() { return TTablesRead(TablesSlot()); }

void PublishTables(TTablesPtr tables) { TablesSlot().Store(std::move(tables)); }

QMutex& LoadLock()
{
    static QMutex lock;
    return lock;
}

// Binary search for an entry that begins with c; the table must be sorted by first character, and
// an empty prefix counts as 0. It returns the entry it happens to hit, not the start of the run:
// with A B D D F, a search for D lands on index 2 at once. The prefix search depends on this
// landing place.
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
        // With two entries left, middle equals low and neither bound would move again. Since low
        // has just been compared, only high remains to be tried.
        if (middle == low)
            low = high;
        else if (m < c)
            low = middle;
        else
            high = middle;
    }
}

}  // namespace FndCallDetail

using namespace FndCallDetail;

namespace {

// A date of 0 means that side is open; an entry with both at 0 holds on every day.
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

// Differs from -1, which means that no entry was found.
constexpr qsizetype kTooManyHits = -2;

// Weighs one taking-part entry; true when it ends the search at once.
bool WeighPrefixEntry(const TPrefix_Records_Array& table, qsizetype i, qsizetype textLength, qsizetype& candidate)
{
    const auto& e = table[i];
    // Such an entry counts only for a text of exactly its length, and then it beats whatever
    // candidate was found before.
    if (e.ExactLength) {
        if (e.LengthPrefix != textLength)
            return false;
        candidate = i;
        return true;
    }
    // A district entry also ends the search at once, even if a longer candidate is already held.
    if (e.IsDistrictPref) {
        candidate = i;
        return true;
    }
    // Otherwise the longer prefix wins: length 3 replaces length 2. At equal length a dated entry
    // replaces an undated one, and in any other tie the entry met first stays, so the visiting
    // order affects the result.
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
    // Landing must hold the same index that LandOnFirstChar would return, because the full scan
    // starts from that one and both searches have to agree.
    const qsizetype landing = first < t.Landing.size() ? t.Landing[first] : LandOnFirstChar(table, first);
    if (landing < 0)
        return -1;

    // Gather the entries that take part, then weigh them in the order a
    // scan from the landing entry (backwards, then forwards) meets them.
    std::array<qsizetype, 96> hits;
    // The hits stay on the stack to avoid an allocation per look-up. A full array is flagged
    // rather than cut short, since a dropped entry could have been the winner.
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
    // For "UA9" this looks up "U", "UA" and "UA9". Find returns the run of equal prefixes, which
    // may differ in their dates.
    for (qsizetype k = 1; k <= longest; ++k) {
        const auto [firstIndex, count] = t.PlainPrefixIndex.Find(table, text.left(k));
        for (uint32_t i = firstIndex; i < firstIndex + count; ++i)
            if (TakesPartByDate(table[i], day))
                add(i);
    }
    // Mask entries of the same first character.
    {
        // MaskEntries holds table indices ordered by first character, and Masks runs parallel to
        // it, so the iterator's distance from the beginning selects the compiled mask.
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
    // Hits were gathered by length and then by mask, so sorting restores table order. With the
    // landing entry at 10 and hits 7, 10 and 12, they are weighed as 10, 7, 12.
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
    // The text must not be empty here; PrefixEntryFor checks that before calling.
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
        // The position in MaskEntries is needed to reach the compiled mask, and the binary search
        // for it relies on the indices being in ascending order.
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

// Entries for the same call lie side by side. A dated entry that covers the day goes before an
// undated one: with one dated 100 to 200 and one undated, day 150 gives the dated entry and day
// 250 the undated.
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
    // An entry that points outside the country table gives an empty record instead of reading past
    // the end.
    if (e.CountryIndex >= t.Countries.size()) {
        ClearCountryData(data);
        return;
    }
    data = t.Countries[e.CountryIndex];
    // The entry's own zones override those of the country, and 0 means it has none: with country
    // WAZ 14 and entry WAZ 15 and ITU 0, the result has WAZ 15 and the country's ITU.
    if (e.WAZ != 0)
        data.WAZ = e.WAZ;
    if (e.ITU != 0)
        data.ITU = e.ITU;
    data.IsDistrictPref = e.IsDistrictPref;
}

// Letters that can form a prefix alone. ParseCall accepts them as a complete one-character call,
// and CallPrefix starts looking for the digit right after them.
bool IsSingleLetterCall(QChar c)
{
    switch (c.unicode()) {
    case 'B': case 'F': case 'G': case 'I': case 'K': case 'M': case 'N': case 'R': case 'U': case 'W':
        return true;
    default:
        return false;
    }
}

// Endings that leave the country as it is. "AM" and "MM" are missing on purpose of the logic in
// ParseCall, where they switch off the prefix search.
const std::array<QStringView, 9> kSuffixes = {u"R", u"P", u"M", u"A", u"B", u"BCN", u"LH", u"ANT", u"QRP"};

bool IsSuffix(QStringView part)
{
    return std::find(kSuffixes.begin(), kSuffixes.end(), part) != kSuffixes.end();
}

// Lower case fails here, and an empty part passes, so ParseCall tests for emptiness itself.
bool IsCallChars(QStringView part)
{
    for (QChar c : part) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

// '*' stands for a letter A to Z and '$' for a digit: "DL1ABC" fits "**$***".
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
        // Patterns have no literal characters; any other sign makes the match fail.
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
    // HomeCall is the station's own call and FlashCall the prefix given with it, as in "DL/K1ABC".
    // FlashCall stays empty without such a prefix, and DigitAfterFlash stays a null character
    // without a lone digit. The views are usable only while the caller's text lives.
    QStringView HomeCall;
    QStringView FlashCall;
    QChar DigitAfterFlash;
};

void ParseCall(const TCountryTables& t, QStringView call, int32_t day, bool shapeTest, TCallParts& cd)
{
    // Resetting first means that every early return below leaves the call invalid.
    cd = TCallParts();
    if (call.isEmpty() || call.size() > 15 || (call.size() == 1 && !IsSingleLetterCall(call[0])))
        return;

    std::array<QStringView, 3> parts;
    qsizetype count = 0, start = 0;
    for (qsizetype i = 0; i <= call.size(); ++i) {
        // The loop runs one step past the last character to close the final part, so the end test
        // must come before call[i] is read. A blank separates like a slash: "DL/K1ABC/P" gives
        // "DL", "K1ABC" and "P".
        if (i == call.size() || call[i] == u'/' || call[i] == u' ') {
            if (count == 3)
                return;  // more than three parts
            parts[count++] = call.mid(start, i - start);
            start = i + 1;
        }
    }

    std::array<bool, 3> keep = {true, true, true};
    // Goes from the last part to the second; the first is checked for its characters but is kept
    // in any case. When two lone digits follow, the one nearer the front is stored last and wins.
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
            // The suffix test must come before the prefix search, or the "M" in "K1ABC/M" could be
            // taken for a country prefix.
            keep[i] = false;
        } else if (part == u"AM" || part == u"MM") {
            cd.ValidForDXCC = false;
            keep[i] = false;
        } else if (PrefixEntryFor(t, part, day) < 0) {
            // A part that no prefix entry covers is dropped, and the rest of the call is still
            // used.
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
        // Of two parts the longer is the home call, so "DL/K1ABC" and "K1ABC/DL" give the same
        // result. At equal length the first is taken as the prefix, unless the second is exactly
        // the main prefix of its own country; then the roles are swapped.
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
    // Only the home call is tested for its shape, not the prefix beside it.
    for (QStringView shape : kCallShapes)
        if (MatchPattern(cd.HomeCall, shape)) {
            cd.Valid = true;
            return;
        }
}

// A view of `call` as a text: shares the caller's text when it is all of it.
QString ViewToString(QStringView view, const QString& whole)
{
    // Only the sizes are compared, so the view must be a part of that same text.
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
        // The search for the area digit skips the opening characters, because a digit there
        // belongs to the prefix: "9A1AA" starts at index 2 and gives "9A1", and "3DA0RS" starts at
        // 3 and gives "3DA0".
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
            // A digit after the slash replaces the call's own: "K1ABC" with 4 gives "K4". Without
            // one, the whole run of digits is kept, so "LZ1998A" gives "LZ1998".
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
            // A call without a digit gets the area digit, 0 by default: "RAEM" gives "RA0".
            make(text.left(2), area);
        }
    }
    // With an area digit the result points into `prefix`, which the caller must not alter while
    // using the view.
    return hasDigit ? QStringView(prefix) : text;
}

// ---------------------------------------------------------------------------
// Selected calls.

struct TSelectedCalls {
    QStringList List;
    // One mask per entry of List at the same index; IsSelectedCall relies on that.
    std::vector<TCallMask> Masks;
};

TSnapshotSlot<TSelectedCalls>& SelectedSlot()
{
    static TSnapshotSlot<TSelectedCalls> slot{std::make_shared<const TSelectedCalls>()};
    return slot;
}

struct TSelectedCallsConfig {
    // Guards the members below. It is released before any of the functions is called, so they can
    // call back into this code without a deadlock.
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

void ClearCountryData(TCountryData& data)
{
    // Look-ups clear a record that callers may reuse, and an empty MainPref serves as the sign for
    // "not found". A field left out here would carry over from the previous call.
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

// Whole days in UTC, the same unit as the entries' begin and end dates.
int32_t TodayDayNumber() { return static_cast<int32_t>(std::floor(NowUTCDateTime())); }

bool FindCountryByPrefix(const QString& text, int32_t dayNumber, TCountryData& data)
{
    ClearCountryData(data);
    const TTablesRead t = ReadTables();
    const qsizetype e = PrefixEntryFor(*t, text, dayNumber);
    if (e < 0)
        return false;
    ResultFromEntry(*t, t->Prefixes[e], data);
    return true;
}

// Matches the whole text only; there is no fallback to the prefixes.
bool FindExactCall(const QString& call, int32_t dayNumber, TCountryData& data)
{
    ClearCountryData(data);
    const TTablesRead t = ReadTables();
    const qsizetype e = ExactEntryFor(*t, call, dayNumber);
    if (e < 0)
        return false;
    ResultFromEntry(*t, t->ExactCalls[e], data);
    return true;
}

void ParseCallSign(const QString& call, int32_t dayNumber, bool shapeTest, TCallData& callData)
{
    const TTablesRead t = ReadTables();
    TCallParts parts;
    ParseCall(*t, call, dayNumber, shapeTest, parts);
    callData.Valid = parts.Valid;
    callData.ValidForDXCC = parts.ValidForDXCC;
    // A call that fails only the shape test keeps the parts it was split into.
    callData.HomeCall = ViewToString(parts.HomeCall, call);
    // The parts are views into `call`, so they are turned into strings before they leave this
    // function.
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
    const TTablesRead t = ReadTables();
    TCallParts cd;
    // The shape test is off, so a call of unusual form can still get a country.
    ParseCall(*t, call, dayNumber, false, cd);
    if (!cd.Valid)
        return;
    QString prefix;
    // A prefix beside the call decides the country: "DL/K1ABC" searches with "DL", while "K1ABC/4"
    // searches with "K4".
    const QStringView lookup = CallPrefix(cd.FlashCall.isEmpty() ? cd.HomeCall : cd.FlashCall, cd.DigitAfterFlash, prefix);
    // The exact table is asked with the complete text, slashes included, and has priority. It is
    // also the only way for an "/MM" or "/AM" call to get a country, as those skip the prefix
    // search.
    qsizetype e = ExactEntryFor(*t, call, dayNumber);
    if (e >= 0) {
        ResultFromEntry(*t, t->ExactCalls[e], data);
    } else if (cd.ValidForDXCC) {
        e = PrefixEntryFor(*t, lookup, dayNumber);
        if (e >= 0)
            ResultFromEntry(*t, t->Prefixes[e], data);
    }
    // These two fields must be set last: ResultFromEntry overwrites the whole record, and `lookup`
    // may point into `prefix` until the search is done.
    data.Prefix = std::move(prefix);
    data.HomeCall = ViewToString(cd.HomeCall, call);
}

namespace {
template <typename Pred>
void FirstCountry(const TCountryData_Records_Array& countries, TCountryData& data, Pred pred)
{
    // The record is cleared before the comparison starts, so a key that the predicate holds by
    // reference must not be a field of the same record.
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
    const TTablesRead t = ReadTables();
    // A leading '-' marks a deleted country, and those are kept in a table of their own.
    FirstCountry(mainPrefix.startsWith(u'-') ? t->Deleted : t->Countries, data,
                 [&](const TCountryData& c) { return c.MainPref == mainPrefix; });
}

void GetCountryDataByP150C(const QString& p150c, TCountryData& data)
{
    const TTablesRead t = ReadTables();
    FirstCountry(t->Countries, data, [&](const TCountryData& c) { return c.P150C == p150c; });
}

void GetCountryDataByName(const QString& name, TCountryData& data)
{
    const TTablesRead t = ReadTables();
    FirstCountry(t->Countries, data, [&](const TCountryData& c) { return c.Country == name; });
}

void GetCountryDataByADIFCode(uint16_t adifCode, TCountryData& data)
{
    ClearCountryData(data);
    // Without this test 0 would match the first country that has no code. Code 0 leaves ADIFCode
    // at 0, whereas a code that no country has sets it to -1.
    if (adifCode == 0)
        return;
    const TTablesRead t = ReadTables();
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
    const TTablesRead t = ReadTables();
    if (index < 0 || static_cast<size_t>(index) >= t->Countries.size()) {
        ClearCountryData(data);
        return;
    }
    data = t->Countries[index];
}

// Gives -1 for empty tables, so a loop from 0 up to this index does not run.
int32_t GetLastCountryIndex() { return static_cast<int32_t>(ReadTables()->Countries.size()) - 1; }

void FillMainPrefixList(QStringList& list, bool withDeleted, const QString& continent)
{
    list.clear();
    const TTablesRead t = ReadTables();
    const QString cont = continent.toUpper();
    // One set serves both tables, so a prefix is listed once, at its first appearance, and deleted
    // countries follow the current ones. An empty continent takes all.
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
    const TTablesRead t = ReadTables();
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
    const TTablesRead t = ReadTables();
    QSet<QString> prefixes, keys;
    for (const auto& c : t->Countries) {
        // A district row is left out only if its main prefix and its P150C have both appeared
        // already, though not necessarily in the same row. Other rows are passed on even when they
        // repeat.
        if (c.IsDistrictPref && prefixes.contains(c.MainPref) && keys.contains(c.P150C))
            continue;
        prefixes.insert(c.MainPref);
        keys.insert(c.P150C);
        appendRow({c.Country, c.MainPref, c.P150C, c.WAZ, c.ITU, c.Continent});
    }
}

bool MatchCallPattern(const QString& call, const QString& pattern) { return MatchPattern(call, pattern); }

// A call equal to `accepted` passes without any test, so an unusual call can be let through.
bool IsValidCallSign(const QString& call, const QString& accepted)
{
    if (call == accepted)
        return true;
    TCallData cd;
    ParseCallSign(call, TodayDayNumber(), true, cd);
    return cd.Valid;
}

// A coarse filter by length and known words, with no look at the call's shape. Apart from "TEST",
// the words must make up the whole text.
bool IsPossibleCallSign(const QString& call)
{
    if (call.size() < 3 || call.size() > 12 || call.startsWith(u"TEST"))
        return false;
    for (QStringView word : {u"ASIA", u"VK/ZL", u"SORRY", u"SRI", u"NIL"})
        if (call == word)
            return false;
    return true;
}

// Stops at the first other character, lower case included: "K1ABC/P de" gives "K1ABC/P", and a
// leading blank gives an empty text.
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
    // Repeats until a pass removes nothing, because one ending can uncover another that the pass
    // has already tried: "K1ABC/P/QRP" loses "/QRP" in the first pass and "/P" in the second.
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
    // Skips "VIA" and the one character after it. In "QSL via K1ABC pse" the word is found at 4,
    // the rest starts at 8, and the cut at the blank leaves "K1ABC".
    QString word = upper.mid(via + 4).trimmed();
    const qsizetype blank = word.indexOf(u' ');
    if (blank >= 0)
        word.truncate(blank);
    return IsValidCallSign(word) ? word : QString();
}

// An empty result tells the caller that the beginning did not match; the text is not handed back
// unchanged.
QString ReplaceLeadingText(const QString& text, const QString& oldBeginning, const QString& newBeginning)
{
    if (!text.startsWith(oldBeginning))
        return QString();
    return newBeginning + text.mid(oldBeginning.size());
}

bool IsValidIOTA(const QString& reference)
{
    // No reference at all counts as valid; otherwise the form is that of "EU-005".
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
    // The order of this list decides between several references, not their place in the text:
    // "OC-001 EU-005" gives "EU-005".
    for (QStringView cc : {u"EU", u"AS", u"NA", u"SA", u"AF", u"OC", u"AN"}) {
        QStringView work(upper);
        for (;;) {
            const qsizetype p = work.indexOf(cc);
            // At least five characters must remain, the length of "EU005"; this also keeps the
            // access to work[p + 2] within the text.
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
            // The character after the digits must end the reference, so "EU-0051" is refused.
            // "EU005", "EU 005" and "EU-005" all come out as "EU-005".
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

// Only replaces the functions; the list in use stays the same until LoadSelectedCallsList runs.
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
    // The file is chosen at each read and write, so a change of the setting takes effect without a
    // new store. The setting itself is read from the main file even when the list is kept in the
    // view's.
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
    // The settings are copied under the lock and used after its release, since reading the store
    // and running the handler are calls into other code.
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
    // Published before the handler runs, so the handler already sees the new list.
    SelectedSlot().Store(std::move(list));
    if (handler)
        handler();
}

void SaveSelectedCallsList(const QStringList& list)
{
    auto& config = SelectedConfig();
    QMutexLocker locker(&config.lock);
    const TSelectedCallsStore store = config.store;
    // ';' is the separator, so an entry that contains one comes back as two.
    const QString text = list.join(u';');
    if (!store.Write)
        config.memory = text;
    locker.unlock();
    if (store.Write)
        store.Write(text);
    // Loading again rebuilds the masks, publishes the new list and informs the handler.
    LoadSelectedCallsList();
}

QStringList SelectedCallsList() { return SelectedSlot().Load()->List; }

bool IsSelectedCall(const QString& call)
{
    // A single read covers the loop, so List and Masks come from the same snapshot even if another
    // thread reloads meanwhile.
    const TSnapshotSlot<TSelectedCalls>::TRead selected(SelectedSlot());
    for (qsizetype i = 0; i < selected->List.size(); ++i)
        if (selected->List[i] == call || selected->Masks[i].Match(call, false))
            return true;
    return false;
}
