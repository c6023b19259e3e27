#pragma once
// The in-memory DX spot stores: one frequency-sorted list of whole spot
// records per store, under the store's own monitor; readers get copies.
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/ZrMonitor.h"
#include "Utils/station/Spot.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TGlobalThreadSaveVariable;
namespace Volga {
class TVolgaDataset;
}  // namespace Volga

// True for a stored spot that is to be deleted.
using TDeleteFunc = std::function<bool(const TSpot* spot)>;

// The filters of a spot table (SpotsToTable and its copy-out form).
struct TSpotTableFilter {
    double TimeLifeSpot = 0;          // days
    QString BandFilter;               // "#20M##40M#"; empty: every band
    QString ModeFilter;               // "#CW##SSB#"; empty: every mode
    bool ShowOnlyColoredSpots = false;
    QString ShowOnlySpotsToDXCall;    // a mask for the whole call; empty: every call
    TSetSpotSource SpotSource;        // empty: every source
};

// The sorted list of one store, without a lock of its own: ascending by
// Freq, then DateTimeOfGet (earlier first), then DXCall (ordinal).
class TSortFreqSpotsList {
public:
    TSortFreqSpotsList() = default;
    TSortFreqSpotsList(const TSortFreqSpotsList&) = delete;
    TSortFreqSpotsList& operator=(const TSortFreqSpotsList&) = delete;

    int Count() const { return int(FItems.size()); }
    TSpot* operator[](int index) const { return FItems[size_t(index)].get(); }
    TSpot* At(int index) const;  // throws EZrException outside the list

    static int InternalCompare(const TSpot& spot1, const TSpot& spot2);
    // `index`: the first position whose record does not sort before `spot`;
    // true when an equal record was met.
    bool InternalFind(const TSpot& spot, int& index) const;
    void InsertSpot(std::unique_ptr<TSpot> spot);
    void ReSort();
    void Delete(int index);
    void Clear() { FItems.clear(); }

    // Indexes of the spots with FreqDOWN <= Freq <= FreqUP; both -1 when none.
    void GetFreqIndex(uint64_t freqUP, uint64_t freqDOWN, int& indexUp, int& indexDown) const;
    // The range of a whole band of the band plan; both -1 for no band.
    void GetBandADIFIndex(const QString& bandADIF, int& indexUp, int& indexDown) const;

private:
    std::vector<std::unique_ptr<TSpot>> FItems;
};

class TSpotsCall {
public:
    // `settings`: the spot settings to use; null: GlobalThreadSaveVariable(),
    // and the defaults while there is none.
    explicit TSpotsCall(int maxSpotsCount, TGlobalThreadSaveVariable* settings = nullptr);
    ~TSpotsCall();
    TSpotsCall(const TSpotsCall&) = delete;
    TSpotsCall& operator=(const TSpotsCall&) = delete;

    int MaxSpotsCount() const { return FMaxSpotsCount; }
    int Count();

    void ClearData();
    // Adds or merges one spot; true when it counts as new. A spot at or
    // below FreqSpotDelta is not stored and is not new.
    bool Append(const TSpot& spot, bool appendAnyway);

    // Nearest spot strictly closer than `tuneValue` that is alive and (when
    // asked) coloured; `result.DXCall` is emptied first and stays empty
    // when none. Ties go to the lower frequency.
    void FindSpotsFromFreq(uint64_t freq, uint64_t tuneValue, double timeLifeSpot, bool showOnlyColoredSpots,
                           TSpot& result);
    void GetFreqIndex(uint64_t freqUP, uint64_t freqDOWN, int& indexUp, int& indexDown);
    // A copy of the record at `index`; throws EZrException outside the list.
    TSpot SortFreqSpotsList(int index);
    TSpot GetSortFreqSpotsList(int index) { return SortFreqSpotsList(index); }
    // Alive for `timeLifeSpot` and, when asked, coloured; throws outside the list.
    bool CheckFilter(int index, double timeLifeSpot, bool showOnlyColoredSpots);
    // Copies of the spots with low <= Freq <= high that pass CheckFilter, in
    // frequency order, taken in one hold of the monitor (a band map's
    // drawing: no spot missed or drawn twice while the reader inserts).
    std::vector<TSpot> RangeSpots(uint64_t low, uint64_t high, double timeLifeSpot, bool showOnlyColoredSpots);
    // The first spot strictly above / below `freq` alive for the band-map
    // lifetime; `result.DXCall` empty when none (and for freq 0).
    void GetUpSpot(uint64_t freq, bool showOnlyColoredSpots, TSpot& result);
    void GetDownSpot(uint64_t freq, bool showOnlyColoredSpots, TSpot& result);

    // The status of the spots of `country` (every spot when empty) again,
    // by GetSpotCountryStatus (SpotStatus.h).
    void RecalculateCountryStatus(const QString& country);

    // Empties `table` and appends one row per spot that passes the filter,
    // in frequency order. `spotSuffix` gives the suffix of sources 1 to 4
    // for the SpotterCall field (empty: none).
    void SpotsToTable(Volga::TVolgaDataset& table, const TSpotTableFilter& filter,
                      const std::function<QString(uint8_t source)>& spotSuffix = {});
    // The same spots as copies.
    std::vector<TSpot> FilteredSpots(const TSpotTableFilter& filter);
    // Copies of every spot in list order.
    std::vector<TSpot> AllSpots();

    // The first spot at exactly `freq` with that call.
    void DeleteSpot(const QString& call, uint64_t freq);
    void DeleteSpots(const TDeleteFunc& deleteFunc);
    void DeleteBandSpots(const QString& band);

    // The clock of the lifetimes and of InsertedInBase (UTC); empty: UTCNow.
    void SetClock(std::function<TDateTime()> now);

private:
    TDateTime Now() const;
    bool PassesCheckFilter(const TSpot& spot, TDateTime now, double timeLifeSpot, bool showOnlyColoredSpots) const;
    bool PassesTableFilter(const TSpot& spot, TDateTime now, const TSpotTableFilter& filter) const;
    void FindNeighbour(uint64_t freq, bool showOnlyColoredSpots, bool up, TSpot& result);
    void DeleteFromList(int index);

    TZrMonitor FMonitor;
    int FMaxSpotsCount;
    TGlobalThreadSaveVariable* FSettings;
    TSortFreqSpotsList FSortFreqSpotsList;
    std::function<TDateTime()> FNow;
};
