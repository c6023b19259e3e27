/*
 * Records for each key which bands, modes and band#mode pairs were worked and which were
 * confirmed, and turns that into status flags for a given key, band and mode. Add interns the
 * names as small ids and sets bits under the key; GetStatus and AreaStatistic read those bits
 * back. SaveToStream and Read carry the whole store to and from sectioned text behind a short
 * version header, on the calling thread or on FReader. FLock guards FData, shared for reading and
 * exclusive for changing, and methods that use the contents call WaitUntilRead first, so a load
 * still running aside comes before them.
 */
#include "Statistic.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include <QHash>
#include <algorithm>
#include <bit>
#include <mutex>
#include <vector>

// Bands and modes share one table of small ids (as the entries of a key
// share one dictionary in the stream). Per key: the entries of ids below 64
// as two bit sets (worked, confirmed), every other entry (band#mode pairs,
// higher ids) as a sorted array of codes whose lowest bit is "confirmed".
namespace {

// Ids take 15 bits, so a pair of them fills bits 0 to 29 and PairFlag sits just above. Shifted
// left once for the confirmed bit, a pair code still fits 32 bits, which leaves no room for a
// larger id.
constexpr uint32_t MaxNameId = 0x7FFF;
constexpr uint32_t PairFlag = 1u << 30;

// A confirmed bit is set only together with its worked bit, and AllCfm only together with AllWkd,
// so worked alone tells whether an entry exists.
struct TKeyBits {
    uint64_t Wkd = 0, Cfm = 0;
    bool AllWkd = false, AllCfm = false;
    std::vector<uint32_t> More;  // (code << 1) | confirmed, sorted by code

    // The entry's state: 0 missing, 1 worked, 3 confirmed.
    int Entry(uint32_t code) const
    {
        // Ids are given in order of first appearance, so the first 64 names of a store get the bit
        // sets. Pair codes have PairFlag set and can never land here.
        if (code < 64) {
            const uint64_t bit = uint64_t(1) << code;
            return (Wkd & bit) ? ((Cfm & bit) ? 3 : 1) : 0;
        }
        // The search value has the confirmed bit clear, so it finds the entry in either state: for
        // code 70 it looks for 140 and stops at 140 or 141.
        auto it = std::lower_bound(More.begin(), More.end(), code << 1);
        if (it == More.end() || (*it >> 1) != code)
            return 0;
        return (*it & 1) ? 3 : 1;
    }

    // Adds or updates an entry: `keepFirst` leaves an existing entry as it
    // is (stream loading), else a confirmation is added (Add).
    void Set(uint32_t code, bool cfm, bool keepFirst)
    {
        if (code < 64) {
            const uint64_t bit = uint64_t(1) << code;
            if ((Wkd & bit) && keepFirst)
                return;
            // Bits are only ever added here: a later unconfirmed QSO does not take back a
            // confirmation.
            Wkd |= bit;
            if (cfm)
                Cfm |= bit;
            return;
        }
        auto it = std::lower_bound(More.begin(), More.end(), code << 1);
        if (it != More.end() && (*it >> 1) == code) {
            if (!keepFirst && cfm)
                *it |= 1;
            return;
        }
        // Inserting at the lower bound keeps More sorted with one element per code, which the
        // binary search in Entry depends on.
        More.insert(it, (code << 1) | (cfm ? 1 : 0));
    }

    // Follows the same two rules as Set, for the entry that stands for the key as a whole.
    void SetAll(bool cfm, bool keepFirst)
    {
        if (AllWkd && keepFirst)
            return;
        AllWkd = true;
        AllCfm = AllCfm || cfm;
    }

    bool AnyCfm() const
    {
        return AllCfm || Cfm != 0 || std::any_of(More.begin(), More.end(), [](uint32_t c) { return (c & 1) != 0; });
    }
};

// Both ids must be at most MaxNameId, or their bits would run into each other. Band 2 with mode 5
// gives 0x40000000 + 0x10000 + 5 = 0x40010005.
uint32_t PairCode(uint32_t band, uint32_t mode) { return PairFlag | (band << 15) | mode; }

// The codes of entry names met in a stream being read, by views into it:
// a few hundred short names looked up once a line, so an open-addressed
// table with a byte hash of its own.
class TNameCodes {
public:
    // The pointer returned holds only until the next Insert, which may move the slots. The probing
    // ends because the table is kept at most half full, so a free slot always follows.
    uint32_t* Find(QByteArrayView name)
    {
        for (size_t i = Hash(name) & FMask;; i = (i + 1) & FMask) {
            TSlot& s = FSlots[i];
            if (!s.Used)
                return nullptr;
            if (s.Name == name)
                return &s.Code;
        }
    }
    // A name not yet in the table.
    uint32_t* Insert(QByteArrayView name, uint32_t code)
    {
        // Grows before the table would be more than half full: with 512 slots the 257th name
        // triggers it.
        if (2 * (FCount + 1) > FSlots.size())
            Grow();
        ++FCount;
        return Place(name, code);
    }

private:
    struct TSlot {
        // Only a view, so the bytes being read must outlive the table.
        QByteArrayView Name;
        uint32_t Code = 0;
        bool Used = false;
    };
    // FNV-1a over the bytes; the cast keeps a negative char from being sign-extended into the
    // upper bits.
    static size_t Hash(QByteArrayView name)
    {
        uint32_t h = 2166136261u;
        for (char c : name)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }
    uint32_t* Place(QByteArrayView name, uint32_t code)
    {
        size_t i = Hash(name) & FMask;
        while (FSlots[i].Used)
            i = (i + 1) & FMask;
        FSlots[i] = {name, code, true};
        return &FSlots[i].Code;
    }
    // Doubling keeps the slot count a power of two, as the masking with FMask needs. Each name is
    // placed anew because its position depends on the mask; FCount stays, since Place does not
    // count.
    void Grow()
    {
        std::vector<TSlot> old(FSlots.size() * 2);
        old.swap(FSlots);
        FMask = FSlots.size() - 1;
        for (const TSlot& s : old)
            if (s.Used)
                Place(s.Name, s.Code);
    }
    std::vector<TSlot> FSlots = std::vector<TSlot>(512);
    size_t FMask = 511;
    size_t FCount = 0;
};

const QString AllEntry = QStringLiteral("ALL");

}  // namespace

// Names[id] and Ids[name] are inverses of each other. Ids belong to one store and stay assigned
// when a key is removed, so codes must not be carried into another TStatisticData.
struct TStatisticData {
    QHash<QString, TKeyBits> Keys;
    QHash<QString, uint32_t> Ids;
    std::vector<QString> Names;

    // The id of a name, made when new; MaxNameId + 1 when the table is full.
    uint32_t Intern(const QString& name)
    {
        auto it = Ids.constFind(name);
        if (it != Ids.constEnd())
            return *it;
        // An id is the index in Names, so the last one given is 0x7FFF, to the 32768th name.
        if (Names.size() > MaxNameId)
            return MaxNameId + 1;
        const uint32_t id = uint32_t(Names.size());
        Names.push_back(name);
        Ids.insert(name, id);
        return id;
    }
    // The id of a known name, else MaxNameId + 1.
    uint32_t Find(const QString& name) const
    {
        auto it = Ids.constFind(name);
        return it == Ids.constEnd() ? MaxNameId + 1 : *it;
    }

    // Entry key text of a code (without the confirmed bit).
    QString EntryName(uint32_t code) const
    {
        if (code & PairFlag)
            return Names[(code >> 15) & MaxNameId] + u'#' + Names[code & MaxNameId];
        return Names[code];
    }

    // Appends "entry=-1" / "entry=0" per entry, each followed by `end`:
    // as text (`names` = Names) or as ANSI bytes (the names' bytes).
    template <class Out, class Text, class Literal>
    void AppendEntries(const TKeyBits& bits, Out& out, const std::vector<Text>& names, const Text& all, Literal end) const
    {
        auto line = [&](const Text& name, bool cfm) {
            out += name;
            out += cfm ? Literal("=-1") : Literal("=0");
            out += end;
        };
        if (bits.AllWkd)
            line(all, bits.AllCfm);
        // Clearing the lowest set bit each round visits just the bits that are set, in ascending
        // id: 0b1010 gives id 1, then id 3.
        for (uint64_t w = bits.Wkd; w; w &= w - 1) {
            const int id = __builtin_ctzll(w);
            line(names[size_t(id)], (bits.Cfm >> id) & 1);
        }
        // More is sorted and PairFlag is the highest bit of a code, so single names with ids from
        // 64 up come out before the pairs.
        for (uint32_t c : bits.More) {
            const uint32_t code = c >> 1;
            if (code & PairFlag) {
                out += names[(code >> 15) & MaxNameId];
                out += Literal("#");
                line(names[code & MaxNameId], (c & 1) != 0);
            } else {
                line(names[code], (c & 1) != 0);
            }
        }
    }
};

TStatistic::TStatistic(uint8_t id, const QString& idStr, const TZrIniFile* mainIni)
    : ID(id), IDStr(idStr), FData(std::make_unique<TStatisticData>())
{
    if (mainIni)
        DatePeriod.ReadDatePeriod(*mainIni, IDStr + QStringLiteral("DatePeriod"));
}

// The reader thread works on this object's members, and destroying a std::thread that is still
// joinable terminates the program, so the read has to end first.
TStatistic::~TStatistic() { WaitUntilRead(); }

void TStatistic::JoinReader() const
{
    // Several threads may wait at once; under the lock the first one joins and the others then
    // find nothing joinable. FReading is cleared after the join, so whoever sees it false through
    // an acquiring load also sees the data read.
    std::lock_guard lock(FReaderLock);
    if (FReader.joinable())
        FReader.join();
    FReading.store(false, std::memory_order_release);
}

// A mode without a group keeps its own name. Add and GetStatus must map modes alike, or a recorded
// QSO would not be found again; names read from a stream are taken as written.
QString TStatistic::ModeKey(const QString& mode) const
{
    if (!DXCCMode.load())
        return mode;
    const QString group = GetModeGroup(mode);
    return group.isEmpty() ? mode : group;
}

void TStatistic::Clear()
{
    WaitUntilRead();
    ClearData();
}

// Does not wait for a running read, because the reader thread calls this itself through Read and
// would be waiting for its own end.
void TStatistic::ClearData()
{
    // Declared before the lock, so the old contents swapped into it are freed after the lock is
    // released and do not hold up readers.
    auto fresh = std::make_unique<TStatisticData>();
    std::unique_lock lock(FLock);
    FData.swap(fresh);
    FComplete = true;
}

bool TStatistic::IsEmpty() const
{
    WaitUntilRead();
    std::shared_lock lock(FLock);
    return FData->Keys.isEmpty();
}

int TStatistic::Count() const
{
    WaitUntilRead();
    std::shared_lock lock(FLock);
    return int(FData->Keys.size());
}

void TStatistic::Add(const QString& statisticField, const QString& band, const QString& mode, bool isCfm, TDateTime date)
{
    WaitUntilRead();
    if (statisticField.isEmpty() || band.isEmpty() || mode.isEmpty())
        return;
    // Both ends of the period are inclusive, and a date of 0 or below skips the test, so an
    // undated QSO is recorded.
    if (date > 0 && ((DatePeriod.UseFrom() && date < DatePeriod.FromDate()) || (DatePeriod.UseTo() && date > DatePeriod.ToDate())))
        return;
    const QString m = ModeKey(mode);
    std::unique_lock lock(FLock);
    TStatisticData& d = *FData;
    const uint32_t b = d.Intern(band), md = d.Intern(m);
    if (b > MaxNameId || md > MaxNameId)
        return;  // more than 32768 distinct band and mode names: nothing sensible to record
    // The key is made only after both ids proved valid, so a full name table leaves no empty key
    // behind.
    TKeyBits& bits = d.Keys[statisticField];
    // One QSO makes four entries: 20M in CW sets ALL, 20M, CW and 20M#CW. With keepFirst false a
    // confirmation upgrades entries already there.
    bits.SetAll(isCfm, false);
    bits.Set(b, isCfm, false);
    bits.Set(md, isCfm, false);
    bits.Set(PairCode(b, md), isCfm, false);
}

// Starts from the status of an unknown key and clears a flag for each thing the store proves, so
// what remains set is still new or unconfirmed.
uint32_t TStatistic::GetStatus(const QString& statisticField, const QString& band, const QString& mode) const
{
    WaitUntilRead();
    uint32_t r = StatisticUnknownKeyStatus;
    // As ModeKey, without copying `mode` (a copy writes its shared count).
    const QString group = DXCCMode.load() ? GetModeGroup(mode) : QString();
    const QString& m = group.isEmpty() ? mode : group;
    std::shared_lock lock(FLock);
    const TStatisticData& d = *FData;
    auto it = d.Keys.constFind(statisticField);
    if (it == d.Keys.constEnd())
        return r;
    const TKeyBits& bits = *it;
    r &= ~sbNewCountry;
    if (bits.AllCfm)
        r &= ~sbNotCfm;
    // Uses Find, not Intern: a query holds only the shared lock and must not add names.
    const uint32_t b = d.Find(band), md = d.Find(m);
    const int pair = (b <= MaxNameId && md <= MaxNameId) ? bits.Entry(PairCode(b, md)) : 0;
    // A worked pair proves its band and its mode as well, so all four "new" flags go at once; a
    // confirmed pair clears the four "not confirmed" ones likewise.
    if (pair) {
        r &= ~(sbNewBand | sbNewMode | sbNewBandMode | sbNewModeOnThisBand);
        if (pair == 3)
            r &= ~(sbNotCfmBand | sbNotCfmMode | sbNotCfmBandMode | sbNotCfmModeOnThisBand);
    }
    // Unless the pair is confirmed, other QSOs may still have worked or confirmed the band or the
    // mode alone. With 20M worked in SSB and CW worked on 40M, a query for 20M CW loses sbNewBand,
    // sbNewMode and sbNewBandMode but keeps sbNewModeOnThisBand, which only the pair clears.
    if (pair != 3) {
        if (const int e = b <= MaxNameId ? bits.Entry(b) : 0) {
            r &= ~(sbNewBand | sbNewBandMode);
            if (e == 3)
                r &= ~(sbNotCfmBand | sbNotCfmBandMode);
        }
        if (const int e = md <= MaxNameId ? bits.Entry(md) : 0) {
            r &= ~(sbNewMode | sbNewBandMode);
            if (e == 3)
                r &= ~(sbNotCfmMode | sbNotCfmBandMode);
        }
    }
    return r;
}

TAreaStatistic TStatistic::AreaStatistic(const QString& statisticField) const
{
    WaitUntilRead();
    std::shared_lock lock(FLock);
    auto it = FData->Keys.constFind(statisticField);
    if (it == FData->Keys.constEnd())
        return TAreaStatistic::asNew;
    // One confirmed entry of whatever kind is enough for asCfm. A key that exists without entries,
    // as a bare key line in a stream leaves it, counts as worked.
    return it->AnyCfm() ? TAreaStatistic::asCfm : TAreaStatistic::asWkd;
}

void TStatistic::RemoveKey(const QString& statisticField)
{
    WaitUntilRead();
    std::unique_lock lock(FLock);
    FData->Keys.remove(statisticField);
}

void TStatistic::ReplaceKey(const QString& statisticField, const TStatistic& source)
{
    WaitUntilRead();
    source.WaitUntilRead();
    if (&source == this)
        return;
    struct TNamed {
        QString Name;
        bool Cfm;
    };
    // Entries travel as names because the two stores number their names independently. Copying
    // them out first also means the two locks are held one after the other, never together, so
    // opposite calls cannot deadlock.
    std::vector<TNamed> entries;
    bool found = false;
    {
        std::shared_lock lock(source.FLock);
        const TStatisticData& d = *source.FData;
        auto it = d.Keys.constFind(statisticField);
        if (it != d.Keys.constEnd()) {
            found = true;
            const TKeyBits& bits = *it;
            if (bits.AllWkd)
                entries.push_back({AllEntry, bits.AllCfm});
            for (uint32_t id = 0; id < 64; ++id)
                if (bits.Wkd & (uint64_t(1) << id))
                    entries.push_back({d.Names[id], (bits.Cfm & (uint64_t(1) << id)) != 0});
            for (uint32_t c : bits.More)
                entries.push_back({d.EntryName(c >> 1), (c & 1) != 0});
        }
    }
    std::unique_lock lock(FLock);
    TStatisticData& d = *FData;
    // The old entries go first so they do not mix with the new ones; when the source lacks the
    // key, it ends up removed here too.
    d.Keys.remove(statisticField);
    if (!found)
        return;
    TKeyBits& bits = d.Keys[statisticField];
    for (const TNamed& e : entries) {
        // ALL is kept in its own two flags and must not be interned as a name.
        if (e.Name == AllEntry) {
            bits.SetAll(e.Cfm, true);
            continue;
        }
        const int hash = e.Name.indexOf(u'#');
        const uint32_t code = hash < 0 ? d.Intern(e.Name) : PairCode(d.Intern(e.Name.left(hash)), d.Intern(e.Name.mid(hash + 1)));
        bits.Set(code, e.Cfm, true);
    }
}

std::unique_ptr<TStatistic> TStatistic::NewEmptyLike() const
{
    auto s = std::make_unique<TStatistic>(ID, IDStr);
    // The period is copied by value because no settings file is handed to the new object.
    s->DatePeriod.SetPeriod(DatePeriod.UseFrom(), DatePeriod.FromDate(), DatePeriod.UseTo(), DatePeriod.ToDate());
    s->DXCCMode = DXCCMode.load();
    return s;
}

void TStatistic::SaveToStream(QByteArray& stream) const
{
    WaitUntilRead();
    static const char header[] = "Ver.1.1";
    stream.clear();
    // The header is a four-byte little-endian length, 7, followed by the seven characters, as
    // HasStreamHeader expects it.
    stream.append(char(7)).append(char(0)).append(char(0)).append(char(0)).append(header, 7);
    // Straight into ANSI bytes: each name is converted once, each key once.
    // A key or name the page cannot hold would come back as "?" (and merge
    // keys): then the text goes as UTF-8 behind its byte-order mark, which
    // the load recognises; a store the page holds keeps its ANSI bytes.
    std::shared_lock lock(FLock);
    const TStatisticData& d = *FData;
    const bool utf8 = !std::all_of(d.Names.begin(), d.Names.end(), [](const QString& n) { return AnsiCanHold(n); }) ||
                      !std::all_of(d.Keys.keyBegin(), d.Keys.keyEnd(), [](const QString& k) { return AnsiCanHold(k); });
    const auto encode = [utf8](const QString& text) { return utf8 ? text.toUtf8() : StringToAnsi(text); };
    if (utf8)
        stream.append("\xEF\xBB\xBF");
    std::vector<QByteArray> names;
    names.reserve(d.Names.size());
    for (const QString& name : d.Names)
        names.push_back(encode(name));
    const QByteArray all = encode(AllEntry);
    qsizetype size = stream.size();
    // Only an estimate for the reservation, 16 bytes a key and 12 an entry on top of the key text;
    // a wrong guess costs a reallocation, not correctness.
    for (auto it = d.Keys.constBegin(); it != d.Keys.constEnd(); ++it)
        size += it.key().size() + 16 + 12 * qsizetype(std::popcount(it->Wkd) + it->More.size());
    stream.reserve(size + size / 4);
    // QHash has no defined order, so two stores with equal contents may write their keys in
    // different order.
    for (auto it = d.Keys.constBegin(); it != d.Keys.constEnd(); ++it) {
        stream += '[';
        stream += encode(it.key());
        stream += QByteArrayView("]\r\n");
        d.AppendEntries(it.value(), stream, names, all, QByteArrayView("\r\n"));
    }
}

bool TStatistic::HasStreamHeader(const QByteArray& stream)
{
    if (stream.size() < 4)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(stream.constData());
    const int32_t length = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    // The bounds are tested before the slice, which needs them. Only a length of 7 can match the
    // text, and Read relies on that when it skips 4 + 7 bytes.
    return length >= 0 && length <= 50 && stream.size() >= 4 + length && QByteArrayView(stream).sliced(4, length) == "Ver.1.1";
}

bool TStatistic::LoadFromStream(const QByteArray& stream)
{
    WaitUntilRead();
    return Read(stream);
}

void TStatistic::LoadFromStreamAside(QByteArray stream, std::function<void()> whenFailed)
{
    std::lock_guard lock(FReaderLock);
    if (FReader.joinable())
        FReader.join();  // an earlier read aside ends first (two at once would overlap)
    // Set before the thread starts, so there is no moment in which the read runs unannounced.
    FReading.store(true, std::memory_order_release);
    // The stream and the callback are moved into the thread, so the caller's own may go away while
    // the read runs. The object itself must stay, which the destructor sees to.
    FReader = std::thread([this, stream = std::move(stream), whenFailed = std::move(whenFailed)] {
        // Calls Read and not LoadFromStream, which would wait for this very thread. A text that
        // yields no key at all counts as a failure as well.
        bool ok = Read(stream);
        if (ok) {
            std::shared_lock read(FLock);
            ok = !FData->Keys.isEmpty();
        }
        if (ok)
            return;
        // ClearData sets FComplete to true, so false has to be stored after it. whenFailed then
        // runs on this reader thread, not on the caller's.
        ClearData();
        FComplete = false;
        if (whenFailed)
            whenFailed();
    });
}

// The store is emptied first, so a bad header leaves it empty. A refused line gives false, yet the
// entries read before it are still put in place; LoadFromStreamAside clears them, LoadFromStream
// does not.
bool TStatistic::Read(const QByteArray& stream)
{
    ClearData();
    if (!HasStreamHeader(stream))
        return false;
    const QByteArray body = stream.mid(4 + 7);
    TTextEncoding found = TTextEncoding(FEncoding);
    auto data = std::make_unique<TStatisticData>();
    bool ok = true;
    // Points into data->Keys. Adding a key may move the values of the hash, but each key line also
    // sets this pointer anew, so it is not used after such a move.
    TKeyBits* current = nullptr;

    // One line of the text: false ends the load (a refused line). Names
    // are made strings once, when first met (`met`, by views into `text`).
    QHash<QStringView, uint32_t> met;
    const auto line = [&](QStringView line, bool keepViews) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            return true;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A key that appears twice goes on filling the same entry.
            current = &data->Keys[line.sliced(1, line.size() - 2).trimmed().toString()];
            return true;
        }
        const qsizetype eq = line.indexOf(u'=');
        // A line without "=" is passed over, not refused.
        if (eq < 0)
            return true;
        const QStringView name = line.first(eq).trimmed(), value = line.sliced(eq + 1).trimmed();
        bool number = false;
        // Any integer but 0 means confirmed, as do true and false in any letter case for their
        // meanings: "-1" and "1" confirm, "0" is worked only, while "yes" ends the load.
        const int n = value.toInt(&number);
        bool cfm = number && n != 0;
        if (!number) {
            if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                cfm = true;
            else if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
                return ok = false;
        }
        if (!current)  // an entry before any key
            return ok = false;
        if (name == AllEntry) {
            current->SetAll(cfm, true);
            return true;
        }
        const auto intern = [&](QStringView n) {
            // Without keepViews the line is a temporary string, and a view of it kept in met would
            // dangle after the call.
            if (!keepViews)
                return data->Intern(n.toString());
            auto it = met.constFind(n);
            if (it != met.constEnd())
                return *it;
            const uint32_t id = data->Intern(n.toString());
            met.insert(n, id);
            return id;
        };
        const qsizetype hash = name.indexOf(u'#');
        uint32_t code;
        if (hash < 0) {
            code = intern(name);
        } else {
            const uint32_t b = intern(name.first(hash)), m = intern(name.sliced(hash + 1));
            code = (b > MaxNameId || m > MaxNameId) ? MaxNameId + 1 : PairCode(b, m);
        }
        // MaxNameId + 1 can mark "no room" because no real code equals it: single ids end at
        // MaxNameId and pairs carry PairFlag.
        if (code == MaxNameId + 1)
            return ok = false;
        // With keepFirst the first of two equal entries stands: 20M=0 followed by 20M=-1 stays
        // worked only.
        current->Set(code, cfm, true);
        return true;
    };

    // Text of ASCII bytes alone (calls, countries, bands and modes: the
    // usual store) reads the same in every code page: it is read as bytes,
    // an entry "name=-1" or "name=0" by one look-up of its name's code;
    // every other line goes through the text reading above.
    const bool bom = body.startsWith("\xEF\xBB\xBF");
    // The mark is cut off before the test, as its own bytes are above 0x7F and would rule out the
    // byte reading.
    const QByteArrayView bytes = QByteArrayView(body).sliced(bom ? 3 : 0);
    const bool ascii = (bom || !(body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF"))) &&
                       std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        found = bom ? TTextEncoding::Utf8Bom : TTextEncoding::Ansi;
        const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        const auto trim = [&](QByteArrayView v) {
            while (!v.isEmpty() && space(v.front()))
                v = v.sliced(1);
            while (!v.isEmpty() && space(v.back()))
                v.chop(1);
            return v;
        };
        TNameCodes codes;
        // Lines are short: plain loops find their ends and "=" sooner
        // than calls would.
        const char* const data0 = bytes.data();
        const qsizetype size = bytes.size();
        // The "<=" lets a last line without a line feed be read; after it, from is size + 1 and
        // the loop ends.
        for (qsizetype from = 0; from <= size && ok;) {
            qsizetype end = from;
            qsizetype eq = -1;
            for (; end < size && data0[end] != '\n'; ++end)
                if (eq < 0 && data0[end] == '=')
                    eq = end - from;
            const QByteArrayView raw(data0 + from, end - from);
            from = end + 1;
            const QByteArrayView l = trim(raw);
            // For "  20M=0" the position 5 becomes 3. Without an "=" the value stays negative, and
            // the tests for eq > 0 then leave name and value empty.
            eq -= l.data() - raw.data();  // the same "=" in the trimmed line
            const QByteArrayView name = eq > 0 ? trim(l.first(eq)) : QByteArrayView(),
                                 value = eq > 0 ? trim(l.sliced(eq + 1)) : QByteArrayView();
            const bool minusOne = value.size() == 2 && value[0] == '-' && value[1] == '1';
            const bool zero = value.size() == 1 && value[0] == '0';
            const bool all = name.size() == 3 && name[0] == 'A' && name[1] == 'L' && name[2] == 'L';
            // The test for a non-empty name comes before l.front(), which needs a non-empty line.
            // An entry ahead of the first key is not simple either, so it reaches the text
            // reading, which refuses it.
            const bool simple = current && !name.isEmpty() && l.front() != '[' && l.front() != ';' && (minusOne || zero) && !all;
            if (!simple && l.size() >= 2 && l.front() == '[' && l.back() == ']') {
                // A key line: its name made a string once.
                current = &data->Keys[QString::fromLatin1(trim(l.sliced(1, l.size() - 2)))];
                continue;
            }
            if (!simple) {
                // The string lives only for this call, hence false for keepViews. A refusal sets
                // ok, which ends the loop.
                line(QString::fromLatin1(l), false);
                continue;
            }
            uint32_t* code = codes.Find(name);
            // Met for the first time: the name is interned, a pair in two halves split at the
            // first "#", and the finished code is remembered, so later lines with it need no
            // string.
            if (!code) {
                const QString n = QString::fromLatin1(name);
                const qsizetype hash = n.indexOf(u'#');
                uint32_t made;
                if (hash < 0) {
                    made = data->Intern(n);
                } else {
                    const uint32_t b = data->Intern(n.left(hash)), m = data->Intern(n.mid(hash + 1));
                    made = (b > MaxNameId || m > MaxNameId) ? MaxNameId + 1 : PairCode(b, m);
                }
                code = codes.Insert(name, made);
            }
            if (*code == MaxNameId + 1) {
                ok = false;
                break;
            }
            current->Set(*code, minusOne, true);
        }
    } else {
        // Text with other characters is decoded as a whole first; text outlives the loop, so met
        // may keep views into it.
        const QString text = DecodeTextBytes(body, &found);
        const QStringView all(text);
        for (qsizetype from = 0; from <= all.size();) {
            qsizetype end = all.indexOf(u'\n', from);
            if (end < 0)
                end = all.size();
            const QStringView l = all.sliced(from, end - from);
            from = end + 1;
            if (!line(l, true))
                break;
        }
    }
    FEncoding = int(found);
    // The parsing worked on private data without the lock; only the exchange needs it. The
    // replaced contents are freed after the lock is released.
    std::unique_lock lock(FLock);
    FData.swap(data);
    return ok;
}

// Exchanges only the contents and FComplete; ID, DatePeriod and DXCCMode stay with their objects.
void TStatistic::SwapContents(TStatistic& other)
{
    WaitUntilRead();
    other.WaitUntilRead();
    // Has to come before the locks, since locking the same mutex twice here would hang.
    if (&other == this)
        return;
    // Always the lower address first, so two swaps cannot deadlock.
    std::shared_mutex* first = this < &other ? &FLock : &other.FLock;
    std::shared_mutex* second = this < &other ? &other.FLock : &FLock;
    std::unique_lock a(*first), b(*second);
    FData.swap(other.FData);
    const bool c = FComplete.load();
    FComplete = other.FComplete.load();
    other.FComplete = c;
}

QStringList TStatistic::Entries(const QString& statisticField) const
{
    WaitUntilRead();
    std::shared_lock lock(FLock);
    QString text;
    auto it = FData->Keys.constFind(statisticField);
    if (it != FData->Keys.constEnd())
        FData->AppendEntries(*it, text, FData->Names, AllEntry, QLatin1String("\n"));
    QStringList out = text.split(u'\n');
    // Each entry ends with a line feed, so the split leaves an empty last part: "ALL=-1\n20M=0\n"
    // gives three. An unknown key gives one empty part, and removing it leaves an empty list.
    out.removeLast();
    return out;
}

QStringList TStatistic::Keys() const
{
    WaitUntilRead();
    std::shared_lock lock(FLock);
    return FData->Keys.keys();
}
