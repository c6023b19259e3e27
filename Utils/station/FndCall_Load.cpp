/*
 * Reads country text files into a private copy of the tables, then sorts, indexes and publishes
 * that copy as the new snapshot, so readers do not see a half-loaded state. A load runs under
 * LoadLock(): TCountryTablesBuilder copies the starting tables, LoadFile() adds one file at a
 * time, and Finish() yields what PublishTables() gets. Country lines go through ScanCountryLine()
 * and ParseCountryLine(); the indented lines below them are cut into tokens for AddToken(), which
 * stores them through a TTableFill. Problems in lines are collected as messages and reported once
 * the lock is released.
 */
#include "FndCall_Internal.h"
#include "Utils/core/Utils_Ansi.h"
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
#include <algorithm>

using namespace FndCallDetail;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// ---------------------------------------------------------------------------
// Loading.

// The country-line scanner: "%s" (text up to the stop character that
// follows it in the mask, or the rest), "%p" (blanks), "%d" (integer), "%f"
// (decimal number, "." as point) and literal characters.
enum class TScanResult { Complete, TextEnded, Mismatch };

// Walks mask and text together and pushes one string per "%s", "%d" or "%f". With mask "%s:%p%d"
// the text "Spain: 14" gives "Spain" and "14" and Complete. Values read before a mismatch stay in
// `values`; textMayEnd lets a line stop early with TextEnded.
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
                // The raw mask character after "%s" is the stop, so "%s" must be last or be
                // followed by a literal, not by another specifier. The stop itself is left for the
                // literal step to consume.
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
    // Day 0 is 1899-12-30, so "19000101" gives 2. Earlier dates give negative numbers.
    return static_cast<int32_t>(QDate(1899, 12, 30).daysTo(date));
}

// One entry table being filled, with the index that finds equal entries
// (equal Pref, BeginDate and EndDate). The index is open addressing over
// the entries' hashes: a probe compares hashes first and a growth rehashes
// from the stored hashes, so neither reads the texts of other entries
// (which lie scattered over the heap: reading them made a large load
// spend most of its time waiting for memory).
struct TTableFill {
    TPrefix_Records_Array* table = nullptr;

    // Insert() does not check the load, so room is made first: an empty table asks for 1000
    // entries and gets 2048 slots. The table is kept by pointer and must stay at the same address
    // while this object is used.
    void Attach(TPrefix_Records_Array& t)
    {
        table = &t;
        FCount = 0;
        Grow(t.size() + 1000);
        for (size_t i = 0; i < t.size(); ++i)
            Insert(KeyHash(t[i]), static_cast<uint32_t>(i));
    }
    // The last one wins: an entry with the same Pref and dates is overwritten where it stands, and
    // any other is appended. The probe ends at an empty slot, which exists because the index is
    // kept at most half full.
    void Put(TPrefix_Record&& e)
    {
        const uint64_t h = KeyHash(e);
        for (size_t slot = h & FMask;; slot = (slot + 1) & FMask) {
            const TSlot& s = FSlots[slot];
            if (s.index == kEmpty)
                break;
            const TPrefix_Record& other = (*table)[s.index];
            if (s.hash == h && other.BeginDate == e.BeginDate && other.EndDate == e.EndDate && other.Pref == e.Pref) {
                (*table)[s.index] = std::move(e);
                return;
            }
        }
        if (table->size() == table->capacity())
            table->reserve(std::max<size_t>(1000, table->capacity() * 2));
        // 2048 slots hold 1024 entries; the 1025th would need 2050, so Grow(2048) makes 4096. This
        // has to come before Insert(), which picks its slot with the new FMask.
        if ((FCount + 1) * 2 > FSlots.size())
            Grow(FSlots.size());
        Insert(h, static_cast<uint32_t>(table->size()));
        table->push_back(std::move(e));
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct TSlot {
        uint64_t hash = 0;
        uint32_t index = kEmpty;
    };

    static uint64_t KeyHash(const TPrefix_Record& e)
    {
        // Hashes exactly the fields that Put() compares. Going through uint32_t stops a negative
        // end date from spreading its sign bits over the begin date's half.
        uint64_t h = HashText(e.Pref);
        h ^= (static_cast<uint64_t>(static_cast<uint32_t>(e.BeginDate)) << 32) | static_cast<uint32_t>(e.EndDate);
        // Final mix, so that the low bits the slot is taken from depend on all bits.
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }
    void Insert(uint64_t h, uint32_t index)
    {
        size_t slot = h & FMask;
        while (FSlots[slot].index != kEmpty)
            slot = (slot + 1) & FMask;
        FSlots[slot] = {h, index};
        ++FCount;
    }
    // Room for at least `entries` entries at half load.
    void Grow(size_t entries)
    {
        // A power of two, so that FMask can replace a modulo. FMask must be set before the old
        // entries go back in, since Insert() takes their slots from it.
        size_t capacity = 16;
        while (capacity < entries * 2)
            capacity *= 2;
        std::vector<TSlot> old(capacity);
        old.swap(FSlots);
        FMask = capacity - 1;
        FCount = 0;
        for (const TSlot& s : old)
            if (s.index != kEmpty)
                Insert(s.hash, s.index);
    }

    std::vector<TSlot> FSlots;
    size_t FMask = 0;
    size_t FCount = 0;
};

// One load in progress: construct, call LoadFile() for each file, then Finish() once, which moves
// the tables out. The TTableFill members point into FTables, so a copied or moved builder would
// still write to the source object's tables.
class TCountryTablesBuilder {
public:
    explicit TCountryTablesBuilder(const TCountryTables& from) : FTables(from)
    {
        // These depend on positions in the sorted Prefixes, which new entries shift; Finish()
        // fills them afresh.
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
        // Sorting moves entries, so the positions held by the TTableFill indexes are stale from
        // here on. It is stable so that entries sharing a Pref keep the order in which they were
        // added. Countries stay unsorted because CountryIndex refers to their positions.
        for (auto* table : {&FTables.Prefixes, &FTables.ExactCalls, &FTables.DeletedPrefixes, &FTables.DeletedExactCalls}) {
            table->shrink_to_fit();
            std::stable_sort(table->begin(), table->end(), byPref);
        }
        FTables.Countries.shrink_to_fit();
        FTables.Deleted.shrink_to_fit();
        for (size_t i = 0; i < FTables.Prefixes.size(); ++i)
            if (HasMaskChars(FTables.Prefixes[i].Pref)) {
                // Both vectors grow together, so the same position in each means the same entry. A
                // mask that does not compile is stored too, and its Match() returns false.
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
        // Runs backwards so that the first record of a repeated name is inserted last and stays:
        // with positions 3 and 7, 3 replaces 7.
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

// The first eight values mean the same in all three masks; later ones differ by file kind. Only
// values that were scanned are converted, and the other fields keep their defaults. A failed
// conversion throws and is caught at the end, so the rest of the file still loads.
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
        // A mismatch is reported but does not end the parse: values scanned before it are still
        // used, and the line is dropped below if the main prefix is missing.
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
        // Deleted records leave here: their main prefix keeps its case and any leading "-", their
        // longitude keeps its sign, and the addon file is not consulted.
        if (deleted) {
            if (n > 8) data.ADIFCode = toInt(8);
            if (n > 9) data.BeginDate = ParseDayNumber(v[9]);
            if (n > 10) data.EndDate = ParseDayNumber(v[10]);
            return true;
        }
        data.MainPref = data.MainPref.toUpper();
        // "-" begins a deleted country's main prefix in every look-up.
        if (data.MainPref.startsWith(u'-')) {
            messages.push_back({errorText, QStringLiteral("Error!")});
            return false;
        }
        if (data.MainPref.startsWith(u'*')) {
            // Starred entries are dropped without a message unless the caller passes
            // cfAcceptStarPrefix, which LoadCountryFiles() does not. With the flag, "*IG9" becomes
            // "IG9".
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
            // The key was the main prefix after upper-casing and removal of the star. "0:281"
            // gives flag 0 and ADIF code 281; an unlisted prefix gets "0:0", while a malformed
            // entry rejects the country line.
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

// Strips the decorations from one token and stores what is left as Pref: "EA8(33)[36]" becomes
// prefix EA8 with WAZ 33 and ITU 36. A "=" counts only as the first character and "!" only as the
// last.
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
            // "<20000101-20101231>" fills both dates; an empty side, as in "<20000101->", gives 0.
            // The whole bracket is then cut out so that it does not end up in Pref.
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
        // No bracket pair means no override and counts as success. A pair must hold a number from
        // 0 to 65535, so "()" fails; once read it is removed to leave only the prefix text.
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
    // The "=" and the deleted flag together pick one of four tables, so an exact call and a prefix
    // with the same text do not replace each other.
    TTableFill& fill = exact ? (deleted ? FDeletedExact : FExact) : (deleted ? FDeletedPrefixes : FPrefixes);
    fill.Put(std::move(e));
}

// Returns false only when the file cannot be opened; bad lines add messages and the load goes on.
// It may be called repeatedly before Finish(), each file building on the ones before.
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

    // Prefix lines belong to the country line above them. When that line was skipped, they are
    // skipped too rather than being credited to an earlier country.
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
                // Overwriting in place keeps the index, so prefix entries stored earlier for this
                // country now refer to the new data.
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
            // `line` keeps its blanks for use in messages. One closing "," or ";" is cut from the
            // list, so "  EA,EB;" gives EA and EB, not "EB;".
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

// Given a list, the messages are appended to it and nothing is shown; given null, they go to
// MSG(). Callers release LoadLock() first, so a message does not hold up other loads.
void Report(const TCountryLoadMessages& found, TCountryLoadMessages* messages)
{
    if (messages) {
        messages->insert(messages->end(), found.begin(), found.end());
        return;
    }
    for (const auto& m : found)
        MSG(m.Text, m.Caption, m.Caption == u"Error prefix date" ? MB_OK : MB_ICONERROR, false);
}

}  // namespace

// ---------------------------------------------------------------------------

bool LoadCountryFile(const QString& fileName, uint32_t flags, TCountryLoadMessages* messages)
{
    // The lock spans copy, load and publish; otherwise two loads could start from the same
    // snapshot and the later one would discard the other's entries. If the file cannot be opened,
    // the current snapshot stays.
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
    // Only cty.dat is required: without it nothing is published, while the results of the other
    // three are ignored. Later entries replace equal ones, so country_user.dat must follow the
    // files it overrides. The builder began with empty tables, so old content is replaced, not
    // extended.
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

// Creates only what is absent, so files already in the folder are left alone. The result tells
// whether cty.dat exists at the end, whether or not the addon file could be made.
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
            // A row "EA,Spain,281" becomes "EA=0:281", the form without a section that
            // ParseCountryLine() reads back. Rows starting with "*" and rows whose third field is
            // not a number are left out.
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
    // Waiting for the lock keeps a load already running from publishing its tables after the
    // clear.
    QMutexLocker locker(&LoadLock());
    PublishTables(std::make_shared<const TCountryTables>());
}
