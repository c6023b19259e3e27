/*
 * Keeps received DX spots in memory, sorted by frequency, for spot tables and band maps to query.
 * Append brings spots in: it either merges a repeat of a known call into the stored record or
 * inserts a new one, dropping the earliest received record when the store is full. The list class
 * finds places and ranges by binary search, so its order must hold before each search. It has no
 * lock; the store's methods take the monitor around their use of it and hand out copies. Index
 * pairs from the range searches hold until the next insert or delete.
 */
#include "SpotStore.h"
#include "SpotSettings.h"
#include "SpotStatus.h"
#include "tables/VolgaDataset.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_ScanString.h"
#include "Utils/station/Utils_TimeZone.h"
#include <algorithm>
#include <cstring>

namespace {

// At and Delete throw through this. The list's operator[] makes no such check, so loops that use
// it must keep their index inside the list themselves.
[[noreturn]] void ThrowIndexError(int index)
{
    throw EZrException(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// The texts of a record compared as the accessors give them (up to the
// first zero byte, trimmed), without making strings: a stored text and a
// new one are equal when their trimmed bytes are.
template <size_t N>
std::pair<const char*, size_t> TrimmedBytes(const std::array<char, N>& field)
{
    // The bound N lets a field be filled to its last byte with no closing zero.
    size_t end = 0;
    while (end < N && field[end] != 0)
        ++end;
    size_t begin = 0;
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // for a blank.
    while (begin < end && static_cast<unsigned char>(field[begin]) <= ' ')
        ++begin;
    // Stopping at begin gives a field of blanks length 0. For "  K1ABC " begin is 2 and end goes
    // from 8 to 7, so 5 bytes remain.
    while (end > begin && static_cast<unsigned char>(field[end - 1]) <= ' ')
        --end;
    return {field.data() + begin, end - begin};
}

template <size_t N>
int CompareText(const std::array<char, N>& a, const std::array<char, N>& b)
{
    const auto [pa, na] = TrimmedBytes(a);
    const auto [pb, nb] = TrimmedBytes(b);
    // The common length is compared first, as unsigned bytes. When it is equal the shorter text
    // sorts first, so "K1AB" comes before "K1ABC".
    const int c = std::memcmp(pa, pb, std::min(na, nb));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

template <size_t N>
bool SameText(const std::array<char, N>& a, const std::array<char, N>& b)
{
    return CompareText(a, b) == 0;
}

// This predicate and FreqAbove take their arguments in opposite order because lower_bound calls
// with (element, value) and upper_bound with (value, element).
bool FreqBelow(const std::unique_ptr<TSpot>& spot, uint64_t freq)
{
    return spot->Freq < freq;
}

bool FreqAbove(uint64_t freq, const std::unique_ptr<TSpot>& spot)
{
    return freq < spot->Freq;
}

}  // namespace

// --- TSortFreqSpotsList ---------------------------------------------------------

TSpot* TSortFreqSpotsList::At(int index) const
{
    if (index < 0 || index >= Count())
        ThrowIndexError(index);
    return FItems[size_t(index)].get();
}

// Zero means the same frequency, receive time and call. Mode, spotter and the other fields take no
// part, so two records that compare equal can still differ.
int TSortFreqSpotsList::InternalCompare(const TSpot& spot1, const TSpot& spot2)
{
    if (spot1.Freq != spot2.Freq)
        return spot1.Freq < spot2.Freq ? -1 : 1;
    if (spot1.DateTimeOfGet != spot2.DateTimeOfGet)
        return spot1.DateTimeOfGet < spot2.DateTimeOfGet ? -1 : 1;
    return CompareText(spot1.arDXCall, spot2.arDXCall);
}

// Works by bisection and needs a sorted list. Changing Freq, DateTimeOfGet or arDXCall of a stored
// record in place can break that order, which is why Append takes a merged record out and inserts
// it again.
bool TSortFreqSpotsList::InternalFind(const TSpot& spot, int& index) const
{
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), spot,
                                     [](const std::unique_ptr<TSpot>& item, const TSpot& s) {
                                         return InternalCompare(*item, s) < 0;
                                     });
    index = int(it - FItems.begin());
    return it != FItems.end() && InternalCompare(**it, spot) == 0;
}

void TSortFreqSpotsList::InsertSpot(std::unique_ptr<TSpot> spot)
{
    int index = 0;
    // The result is ignored on purpose of the order alone: an equal record does not stop the
    // insertion, and the new one lands in front of it.
    InternalFind(*spot, index);
    FItems.insert(FItems.begin() + index, std::move(spot));
}

// The stable sort leaves records that compare equal in their present order.
void TSortFreqSpotsList::ReSort()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const std::unique_ptr<TSpot>& a, const std::unique_ptr<TSpot>& b) {
        return InternalCompare(*a, *b) < 0;
    });
}

void TSortFreqSpotsList::Delete(int index)
{
    if (index < 0 || index >= Count())
        ThrowIndexError(index);
    // Erasing frees the record, so a TSpot pointer to it must not be used afterwards, and the
    // indexes above it drop by one.
    FItems.erase(FItems.begin() + index);
}

void TSortFreqSpotsList::GetFreqIndex(uint64_t freqUP, uint64_t freqDOWN, int& indexUp, int& indexDown) const
{
    // Both are set before the early returns, so callers can loop from indexDown with the test i >=
    // 0 and simply do nothing for an empty range.
    indexUp = indexDown = -1;
    if (FItems.empty() || freqDOWN > freqUP)
        return;
    // With spots at 14010000, 14025000, 14025000 and 14030000 and a range of 14020000 to 14025000,
    // first is index 1 and last is index 3, which gives indexDown 1 and indexUp 2.
    const auto first = std::lower_bound(FItems.begin(), FItems.end(), freqDOWN, FreqBelow);
    const auto last = std::upper_bound(first, FItems.end(), freqUP, FreqAbove);
    if (first == last)
        return;
    indexDown = int(first - FItems.begin());
    indexUp = int(last - FItems.begin()) - 1;
}

void TSortFreqSpotsList::GetBandADIFIndex(const QString& bandADIF, int& indexUp, int& indexDown) const
{
    uint64_t low = 0, high = 0;
    GetBandEdgesHz(bandADIF, low, high);
    if (high == 0) {
        indexUp = indexDown = -1;
        return;
    }
    GetFreqIndex(high, low, indexUp, indexDown);
}

// --- TSpotsCall -------------------------------------------------------------------

TSpotsCall::TSpotsCall(int maxSpotsCount, TGlobalThreadSaveVariable* settings)
    : FMaxSpotsCount(std::max(1, maxSpotsCount)), FSettings(settings)
{
}

TSpotsCall::~TSpotsCall()
{
    ClearData();
}

void TSpotsCall::SetClock(std::function<TDateTime()> now)
{
    TZrMonitorLock lock(FMonitor);
    FNow = std::move(now);
}

// Takes no lock itself. The callers hold the monitor, which keeps SetClock from replacing FNow
// during the call.
TDateTime TSpotsCall::Now() const
{
    return FNow ? FNow() : UTCNow();
}

int TSpotsCall::Count()
{
    TZrMonitorLock lock(FMonitor);
    return FSortFreqSpotsList.Count();
}

void TSpotsCall::ClearData()
{
    TZrMonitorLock lock(FMonitor);
    FSortFreqSpotsList.Clear();
}

namespace {

// These values apply when there is no settings object. Frequencies are in Hz and times in days, so
// 30.0 / 1440 is 30 minutes.
struct TAppendSettings {
    uint64_t FreqSpotDelta = 100;
    bool OneSpotForMode = false;
    double ExtProgTimeLifeSpot = 30.0 / 1440;
};

// Returns a snapshot, so one Append works with the same values throughout. Append calls it before
// taking the store's monitor.
TAppendSettings ReadAppendSettings(TGlobalThreadSaveVariable* settings)
{
    TAppendSettings s;
    if (!settings)
        settings = GlobalThreadSaveVariable();
    if (settings) {
        // A negative setting is raised to 0 first. Converted directly, -1 would become the largest
        // uint64_t and Append would turn away each spot as too low.
        s.FreqSpotDelta = uint64_t(std::max<int32_t>(0, settings->FreqSpotDelta()));
        s.OneSpotForMode = settings->OneSpotForMode();
        s.ExtProgTimeLifeSpot = settings->ExtProgTimeLifeSpot();
    }
    return s;
}

}  // namespace

// With appendAnyway the spot goes in unless an IsEqual record stands at the same frequency.
// Otherwise the records in a window are searched for the same call and merged. A merge can change
// the store and still return false, because the result tells whether the spot is news, not whether
// anything was stored.
bool TSpotsCall::Append(const TSpot& spot, bool appendAnyway)
{
    const TAppendSettings settings = ReadAppendSettings(FSettings);
    // A spot this low has no window below it and is no real spot: it is
    // neither stored nor news (so no alarm and no sending of it).
    if (spot.Freq <= settings.FreqSpotDelta)
        return false;

    auto newSpot = std::make_unique<TSpot>(spot);
    TZrMonitorLock lock(FMonitor);
    const TDateTime now = Now();
    TSortFreqSpotsList& list = FSortFreqSpotsList;
    bool result = true;
    int mergedIndex = -1;

    if (appendAnyway) {
        int up = -1, down = -1;
        // Equal edges select the run of records at exactly this frequency.
        list.GetFreqIndex(spot.Freq, spot.Freq, up, down);
        for (int i = down; i >= 0 && i <= up; ++i)
            if (list[i]->IsEqual(spot)) {
                result = false;
                break;
            }
    } else {
        // The window is the spot's whole band when one spot per mode is wanted, else the delta to
        // both sides: 14025000 with a delta of 100 gives 14024900 to 14025100. The early return
        // for low spots keeps the subtraction from wrapping below zero. A spot without a band gets
        // an empty range and is inserted as new.
        int up = -1, down = -1;
        if (settings.OneSpotForMode)
            list.GetBandADIFIndex(spot.GetBandADIF(), up, down);
        else
            list.GetFreqIndex(spot.Freq + settings.FreqSpotDelta, spot.Freq - settings.FreqSpotDelta, up, down);
        // The step is left to the body because a deletion brings the next record to the same
        // index.
        for (int i = down; i >= 0 && i <= up;) {
            TSpot* stored = list[i];
            if (!SameText(stored->arDXCall, spot.arDXCall)) {
                ++i;
                continue;
            }
            // A stored record received later than the incoming spot wins. If nothing was merged
            // before it, the store stays unchanged. Equal times go on to the merge.
            if (stored->DateTimeOfGet > spot.DateTimeOfGet) {
                result = false;
                break;
            }
            if (settings.OneSpotForMode && !SameText(stored->arMode, spot.arMode)) {
                ++i;
                continue;
            }
            result = false;
            // The first match takes the new data; further matches are duplicates and go. With
            // matches at 3 and 5 and up at 6, deleting 5 moves the old 6 to 5 and up becomes 5.
            if (mergedIndex >= 0) {
                DeleteFromList(i);
                --up;
                continue;
            }
            // Keeping the old stamp stops repeats from putting off the expiry. With a 30-minute
            // lifetime and a record inserted at 12:00, a repeat at 12:20 keeps 12:00, and one at
            // 12:40 finds it expired, counts as news and restarts the stamp.
            if (now - stored->InsertedInBase > settings.ExtProgTimeLifeSpot) {
                result = true;
                newSpot->InsertedInBase = now;
            } else {
                newSpot->InsertedInBase = stored->InsertedInBase;
            }
            *stored = *newSpot;
            // The overwritten record may now break the sort order. The rest of the loop goes by
            // index and does no search, so the repair can wait until after it.
            mergedIndex = i;
            ++i;
        }
    }

    if (mergedIndex >= 0) {
        // Only the overwritten record can be out of place; the ones deleted
        // after it lay above it, so its index still holds.
        auto moved = std::make_unique<TSpot>(*list[mergedIndex]);
        // The copy comes before this because Delete frees the record, and the removal comes before
        // the insert because InsertSpot's search needs the remaining list in order.
        list.Delete(mergedIndex);
        list.InsertSpot(std::move(moved));
    } else if (result) {
        newSpot->InsertedInBase = now;
        // Making room first keeps the count within the limit, which the constructor holds at 1 or
        // more, so a full list has a record to drop. The list is not ordered by time alone, hence
        // the full scan. Of equal times the lower index goes.
        if (list.Count() >= FMaxSpotsCount) {
            // The spot received earliest goes, wherever it stands.
            int earliest = 0;
            for (int i = 1; i < list.Count(); ++i)
                if (list[i]->DateTimeOfGet < list[earliest]->DateTimeOfGet)
                    earliest = i;
            list.Delete(earliest);
        }
        list.InsertSpot(std::move(newSpot));
    }
    return result;
}

// The monitor is released on return, so a change by another thread can shift what these indexes
// point to before the caller uses them.
void TSpotsCall::GetFreqIndex(uint64_t freqUP, uint64_t freqDOWN, int& indexUp, int& indexDown)
{
    TZrMonitorLock lock(FMonitor);
    FSortFreqSpotsList.GetFreqIndex(freqUP, freqDOWN, indexUp, indexDown);
}

TSpot TSpotsCall::SortFreqSpotsList(int index)
{
    TZrMonitorLock lock(FMonitor);
    return *FSortFreqSpotsList.At(index);
}

// The caller passes `now` so that a whole scan measures age against one moment. A spot exactly as
// old as the lifetime still passes, and so does one with a receive time ahead of the clock.
bool TSpotsCall::PassesCheckFilter(const TSpot& spot, TDateTime now, double timeLifeSpot,
                                   bool showOnlyColoredSpots) const
{
    if (now - spot.DateTimeOfGet > timeLifeSpot)
        return false;
    return !showOnlyColoredSpots || IsSpotColored(spot.CountryStatus);
}

bool TSpotsCall::CheckFilter(int index, double timeLifeSpot, bool showOnlyColoredSpots)
{
    TZrMonitorLock lock(FMonitor);
    return PassesCheckFilter(*FSortFreqSpotsList.At(index), Now(), timeLifeSpot, showOnlyColoredSpots);
}

std::vector<TSpot> TSpotsCall::RangeSpots(uint64_t low, uint64_t high, double timeLifeSpot, bool showOnlyColoredSpots)
{
    std::vector<TSpot> spots;
    TZrMonitorLock lock(FMonitor);
    int up = -1, down = -1;
    FSortFreqSpotsList.GetFreqIndex(high, low, up, down);
    if (down < 0)
        return spots;
    const TDateTime now = Now();
    spots.reserve(size_t(up - down + 1));
    for (int i = down; i <= up; ++i)
        if (PassesCheckFilter(*FSortFreqSpotsList[i], now, timeLifeSpot, showOnlyColoredSpots))
            spots.push_back(*FSortFreqSpotsList[i]);
    return spots;
}

void TSpotsCall::FindSpotsFromFreq(uint64_t freq, uint64_t tuneValue, double timeLifeSpot, bool showOnlyColoredSpots,
                                   TSpot& result)
{
    result.arDXCall.fill(0);
    // Keeps freq - tuneValue from wrapping below zero.
    if (freq <= tuneValue)
        return;
    TZrMonitorLock lock(FMonitor);
    const TDateTime now = Now();
    int up = -1, down = -1;
    FSortFreqSpotsList.GetFreqIndex(freq + tuneValue, freq - tuneValue, up, down);
    const TSpot* best = nullptr;
    // Starting at tuneValue with a strict test leaves out spots on the edge of the range. For
    // 14025000 and a tuneValue of 500, spots at 14024800 and 14025200 both differ by 200, and the
    // first one met stays.
    uint64_t bestDiff = tuneValue;
    for (int i = down; i >= 0 && i <= up; ++i) {
        const TSpot* s = FSortFreqSpotsList[i];
        const uint64_t diff = s->Freq > freq ? s->Freq - freq : freq - s->Freq;
        if (diff < bestDiff && PassesCheckFilter(*s, now, timeLifeSpot, showOnlyColoredSpots)) {
            best = s;
            bestDiff = diff;
        }
    }
    if (best)
        result = *best;
}

void TSpotsCall::FindNeighbour(uint64_t freq, bool showOnlyColoredSpots, bool up, TSpot& result)
{
    result.arDXCall.fill(0);
    // For 0 the later freq - 1 would wrap to the highest value.
    if (freq == 0)
        return;
    TGlobalThreadSaveVariable* settings = FSettings ? FSettings : GlobalThreadSaveVariable();
    const double lifetime = settings ? settings->BandMapTimeLifeSpot() : 30.0 / 1440;
    TZrMonitorLock lock(FMonitor);
    const TDateTime now = Now();
    int above = -1, below = -1;
    FSortFreqSpotsList.GetFreqIndex(UINT64_MAX, freq + 1, above, below);  // below: the first spot above freq
    const int count = FSortFreqSpotsList.Count();
    if (up) {
        // Without a spot above, the loop starts at count and does not run.
        for (int i = below < 0 ? count : below; i < count; ++i)
            if (PassesCheckFilter(*FSortFreqSpotsList[i], now, lifetime, showOnlyColoredSpots)) {
                result = *FSortFreqSpotsList[i];
                return;
            }
        return;
    }
    int top = -1, bottom = -1;
    FSortFreqSpotsList.GetFreqIndex(freq - 1, 0, top, bottom);  // top: the last spot below freq
    for (int i = top; i >= 0; --i)
        if (PassesCheckFilter(*FSortFreqSpotsList[i], now, lifetime, showOnlyColoredSpots)) {
            result = *FSortFreqSpotsList[i];
            return;
        }
}

void TSpotsCall::GetUpSpot(uint64_t freq, bool showOnlyColoredSpots, TSpot& result)
{
    FindNeighbour(freq, showOnlyColoredSpots, true, result);
}

void TSpotsCall::GetDownSpot(uint64_t freq, bool showOnlyColoredSpots, TSpot& result)
{
    FindNeighbour(freq, showOnlyColoredSpots, false, result);
}

// The status is not part of the sort order, so it can be changed in place without a new sort.
void TSpotsCall::RecalculateCountryStatus(const QString& country)
{
    TZrMonitorLock lock(FMonitor);
    for (int i = 0; i < FSortFreqSpotsList.Count(); ++i) {
        TSpot* s = FSortFreqSpotsList[i];
        if (!country.isEmpty() && s->GetCountry() != country)
            continue;
        s->CountryStatus = GetSpotCountryStatus(*s);
    }
}

bool TSpotsCall::PassesTableFilter(const TSpot& spot, TDateTime now, const TSpotTableFilter& filter) const
{
    if (filter.ShowOnlyColoredSpots && !IsSpotColored(spot.CountryStatus))
        return false;
    // A source above 7 counts as not chosen and is turned away before Contains sees it.
    if (!filter.SpotSource.IsEmpty() && (spot.SpotSource > 7 || !filter.SpotSource.Contains(spot.SpotSource)))
        return false;
    if (now - spot.DateTimeOfGet > filter.TimeLifeSpot)
        return false;
    if (!filter.BandFilter.isEmpty()) {
        const QString band = spot.GetBandADIF();
        // The marks make the match exact: "#2M#" is not found in "#12M##40M#", though "2M" is. An
        // empty band must be refused first, since "##" occurs where two entries meet.
        if (band.isEmpty() || !filter.BandFilter.contains(QLatin1Char('#') + band + QLatin1Char('#')))
            return false;
    }
    if (!filter.ModeFilter.isEmpty()) {
        const QString mode = spot.GetMode();
        if (mode.isEmpty() || !filter.ModeFilter.contains(QLatin1Char('#') + mode + QLatin1Char('#')))
            return false;
    }
    if (!filter.ShowOnlySpotsToDXCall.isEmpty()) {
        const QString call = spot.GetDXCall();
        // The scan has to cover the whole call. An empty call is refused first because a result of
        // 0 would equal its size.
        if (call.isEmpty() || ScanStringZr(call, filter.ShowOnlySpotsToDXCall) != call.size())
            return false;
    }
    return true;
}

std::vector<TSpot> TSpotsCall::FilteredSpots(const TSpotTableFilter& filter)
{
    std::vector<TSpot> spots;
    TZrMonitorLock lock(FMonitor);
    const TDateTime now = Now();
    for (int i = 0; i < FSortFreqSpotsList.Count(); ++i)
        if (PassesTableFilter(*FSortFreqSpotsList[i], now, filter))
            spots.push_back(*FSortFreqSpotsList[i]);
    return spots;
}

std::vector<TSpot> TSpotsCall::AllSpots()
{
    std::vector<TSpot> spots;
    TZrMonitorLock lock(FMonitor);
    spots.reserve(size_t(FSortFreqSpotsList.Count()));
    for (int i = 0; i < FSortFreqSpotsList.Count(); ++i)
        spots.push_back(*FSortFreqSpotsList[i]);
    return spots;
}

void TSpotsCall::SpotsToTable(Volga::TVolgaDataset& table, const TSpotTableFilter& filter,
                              const std::function<QString(uint8_t source)>& spotSuffix)
{
    // The copies are taken under the monitor; the table is filled outside it.
    const std::vector<TSpot> spots = FilteredSpots(filter);
    table.EmptyTable();
    // The fields are found once, not for every row.
    Volga::TZrField* const dateTimeOfGet = table.FieldByName("DateTimeOfGet");
    Volga::TZrField* const dxCall = table.FieldByName("DXCall");
    Volga::TZrField* const dateTimeSpot = table.FieldByName("DateTimeSpot");
    Volga::TZrField* const freq = table.FieldByName("Freq");
    Volga::TZrField* const spotterCall = table.FieldByName("SpotterCall");
    Volga::TZrField* const info = table.FieldByName("Info");
    Volga::TZrField* const countryStatus = table.FieldByName("CountryStatus");
    Volga::TZrField* const country = table.FieldByName("Country");
    Volga::TZrField* const bandADIF = table.FieldByName("BandADIF");
    // BandName may be absent from the table; the null pointer then makes the row loop skip it.
    Volga::TZrField* const bandName = table.ExistField(QStringLiteral("BandName")) ? table.FieldByName("BandName") : nullptr;
    Volga::TZrField* const mode = table.FieldByName("Mode");
    Volga::TZrField* const iota = table.FieldByName("IOTA");
    Volga::TZrField* const lotwUser = table.FieldByName("LoTWUser");
    Volga::TZrField* const eqslUser = table.FieldByName("eQSLUser");
    Volga::TZrField* const hamlogUser = table.FieldByName("HamlogUser");
    for (const TSpot& s : spots) {
        table.Append();
        dateTimeOfGet->SetAsDateTime(s.DateTimeOfGet);
        dxCall->SetAsString(s.GetDXCall());
        dateTimeSpot->SetAsDateTime(s.DateTimeSpot);
        freq->SetValue(QVariant(qint64(s.Freq)));
        QString spotter = s.GetSpotterCall();
        if (s.SpotSource >= 1 && s.SpotSource <= 4 && spotSuffix)
            spotter += spotSuffix(s.SpotSource);
        spotterCall->SetAsString(spotter);
        info->SetAsString(s.GetInfo());
        countryStatus->SetValue(QVariant(qint64(s.CountryStatus)));
        country->SetAsString(s.GetCountry());
        bandADIF->SetAsString(s.GetBandADIF());
        if (bandName)
            bandName->SetAsFloat(s.BandName);
        mode->SetAsString(s.GetMode());
        iota->SetAsString(s.GetIOTA());
        lotwUser->SetAsBoolean(s.LoTWUser);
        eqslUser->SetAsBoolean(s.eQSLUser);
        hamlogUser->SetAsBoolean(s.HamlogUser);
        table.Post();
    }
}

// Takes no lock; callers must hold the monitor.
void TSpotsCall::DeleteFromList(int index)
{
    FSortFreqSpotsList.Delete(index);
}

void TSpotsCall::DeleteSpot(const QString& call, uint64_t freq)
{
    TZrMonitorLock lock(FMonitor);
    int up = -1, down = -1;
    FSortFreqSpotsList.GetFreqIndex(freq, freq, up, down);
    for (int i = down; i >= 0 && i <= up; ++i)
        if (FSortFreqSpotsList[i]->GetDXCall() == call) {
            DeleteFromList(i);
            // The deletion has made `up` stale, so the loop must not go on.
            return;
        }
}

// The callback runs with the monitor held, and its pointer is good for that call alone, since the
// record may be freed right after it.
void TSpotsCall::DeleteSpots(const TDeleteFunc& deleteFunc)
{
    if (!deleteFunc)
        return;
    TZrMonitorLock lock(FMonitor);
    for (int i = 0; i < FSortFreqSpotsList.Count();) {
        if (deleteFunc(FSortFreqSpotsList[i]))
            DeleteFromList(i);
        else
            ++i;
    }
}

void TSpotsCall::DeleteBandSpots(const QString& band)
{
    DeleteSpots([&band](const TSpot* s) { return s->GetBandADIF() == band; });
}
