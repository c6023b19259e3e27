#include "MapsData.h"
#include "VirtualMapForm.h"
#include "FlatKeyMap.h"
#include "MapShares.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "controls/PanelZr.h"
#include "log/LogDataModule.h"
#include <QHash>
#include <QSet>
#include <string>
#include <string_view>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>

TMapsHooks& MapsHooks()
{
    static TMapsHooks hooks;
    return hooks;
}

TShowCallToCallOnMaps& ShowCallToCallOnMaps()
{
    static TShowCallToCallOnMaps store;
    return store;
}

TShowCallToCallOnMaps::TShowCallToCallOnMaps() : WhoSpotMy(30), SpotCalls(50) {}

namespace {
// The values of texts a scan meets many times, each worked out once: an
// open-addressed table of the bytes' hashes over the list of entries.
template <class TValue>
class TBytesMap {
public:
    // The value of the bytes; make(bytes) gives it the first time.
    template <class F>
    const TValue& Find(std::string_view bytes, F&& make)
    {
        uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
        for (const char c : bytes)
            h = (h ^ uint8_t(c)) * 0x100000001B3ull;
        const uint32_t tag = uint32_t(h >> 32);
        if (2 * (FEntries.size() + 1) > FSlots.size())
            Grow();
        const size_t mask = FSlots.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            TSlot& slot = FSlots[i];
            if (slot.Entry == 0) {
                FEntries.push_back(TEntry{std::string(bytes), make(bytes), h});
                slot = TSlot{uint32_t(FEntries.size()), tag};
                return FEntries.back().Value;
            }
            if (slot.Tag == tag && FEntries[slot.Entry - 1].Bytes == bytes)
                return FEntries[slot.Entry - 1].Value;
        }
    }

private:
    struct TEntry {
        std::string Bytes;
        TValue Value;
        uint64_t Hash;
    };
    struct TSlot {
        uint32_t Entry = 0;  // 1-based, 0: free
        uint32_t Tag = 0;    // the hash's high half
    };
    void Grow()
    {
        FSlots.assign(std::max<size_t>(64, FSlots.size() * 2), TSlot());
        const size_t mask = FSlots.size() - 1;
        for (size_t e = 0; e < FEntries.size(); ++e) {
            size_t i = size_t(FEntries[e].Hash) & mask;
            while (FSlots[i].Entry != 0)
                i = (i + 1) & mask;
            FSlots[i] = TSlot{uint32_t(e + 1), uint32_t(FEntries[e].Hash >> 32)};
        }
    }

    std::vector<TEntry> FEntries;
    std::vector<TSlot> FSlots;
};

TCoordinate CountryCoordinate(const QString& call)
{
    TCountryData data;
    GetCountryDataForCall(call, TodayDayNumber(), data);
    return TCoordinate{data.Lat, data.Lon};
}

// The distinct start/end pairs of a list of QSOs, each at the last QSO on
// it. Two QSOs are on one path when their coordinates have the same bits:
// their paths are then drawn alike.
class TPathSet {
public:
    explicit TPathSet(size_t expected) : FLast(expected) {}
    // The QSO at index of the list.
    void Add(const TShowCallToCallOnMaps::TSelectedCallsData& s, size_t index)
    {
        FLast[TKey{Bits(s.MyCoord.Lat), Bits(s.MyCoord.Lon), Bits(s.DXCall.Coord.Lat), Bits(s.DXCall.Coord.Lon)}] =
            index;
    }
    // The paths of the list, in the order of their last QSOs.
    void Paths(const std::vector<TShowCallToCallOnMaps::TSelectedCallsData>& calls,
               std::vector<TShowCallToCallOnMaps::TSelectedPath>& paths) const
    {
        std::vector<uint8_t> last(calls.size(), 0);
        FLast.ForEach([&last](const TKey&, size_t index) { last[index] = 1; });
        for (size_t i = 0; i < calls.size(); ++i)
            if (last[i])
                paths.push_back(TShowCallToCallOnMaps::TSelectedPath{calls[i].MyCoord, calls[i].DXCall.Coord});
    }

private:
    static uint64_t Bits(double v)
    {
        uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    struct TKey {
        uint64_t A, B, C, D;
        bool operator==(const TKey& o) const { return A == o.A && B == o.B && C == o.C && D == o.D; }
    };
    struct THash {
        uint64_t operator()(const TKey& k) const
        {
            return ((k.A * 0x9E3779B97F4A7C15ull ^ k.B) * 0xC2B2AE3D27D4EB4Full ^ k.C) * 0x165667B19E3779F9ull ^ k.D;
        }
    };
    TFlatKeyMap<TKey, size_t, THash> FLast;
};

// The selected rows' columns as SQLite gives them, a batch at a time: the
// call (size -1 for a null), the country, the locator and the QSO's own
// locator of each row.
struct TRowBatch {
    static constexpr size_t Rows = 4096;
    std::string Bytes;
    std::vector<int32_t> Sizes;
    void Clear()
    {
        Bytes.clear();
        Sizes.clear();
    }
};

// The batches read on one thread, taken in order on another; an emptied
// batch goes back for its memory.
class TRowBatchQueue {
public:
    void Push(TRowBatch&& batch)
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FFull.push_back(std::move(batch));
        }
        FWake.notify_one();
    }
    void Finish()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FDone = true;
        }
        FWake.notify_one();
    }
    // The next batch; false once the reader finished and all are taken.
    bool Pop(TRowBatch& batch)
    {
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [this] { return FDone || !FFull.empty(); });
        if (FFull.empty())
            return false;
        batch = std::move(FFull.front());
        FFull.pop_front();
        return true;
    }
    void GiveBack(TRowBatch&& batch)
    {
        batch.Clear();
        std::lock_guard<std::mutex> lock(FLock);
        FSpare.push_back(std::move(batch));
    }
    TRowBatch Spare()
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FSpare.empty())
            return TRowBatch();
        TRowBatch b = std::move(FSpare.back());
        FSpare.pop_back();
        return b;
    }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TRowBatch> FFull;
    std::vector<TRowBatch> FSpare;
    bool FDone = false;
};

// The QSOs of the selected rows: a locator is worked out from its bytes;
// a million selected QSOs share few countries and calls, so each distinct
// one is looked up or made a text once.
class TSelectionBuilder {
public:
    TSelectionBuilder(const TCoordinate& home, std::vector<TShowCallToCallOnMaps::TSelectedCallsData>& calls,
                      std::vector<TShowCallToCallOnMaps::TSelectedPath>& paths)
        : FHome(home), FCalls(calls), FPaths(paths), FPathSet(1024)
    {
    }
    void Add(const TRowBatch& batch)
    {
        const char* p = batch.Bytes.data();
        for (size_t r = 0; r + 4 <= batch.Sizes.size(); r += 4) {
            const int32_t* sizes = &batch.Sizes[r];
            const std::string_view call(p, size_t(std::max(0, sizes[0])));
            p += call.size();
            const std::string_view country(p, size_t(sizes[1]));
            p += country.size();
            const std::string_view wwLoc(p, size_t(sizes[2]));
            p += wwLoc.size();
            const std::string_view myLocator(p, size_t(sizes[3]));
            p += myLocator.size();
            TShowCallToCallOnMaps::TSelectedCallsData item;
            item.MyCoord = myLocator.empty() ? FHome : LocatorCentre(myLocator);
            if (sizes[0] >= 0)
                item.DXCall.Call = FCallTexts.Find(call, [](std::string_view c) {
                    return QString::fromUtf8(c.data(), qsizetype(c.size()));
                });
            if (!wwLoc.empty()) {
                item.DXCall.Coord = LocatorCentre(wwLoc);
            } else {
                item.DXCall.Coord = FCountries.Find(country, [](std::string_view c) {
                    TCountryData data;
                    GetCountryDataByMainPrefix(QString::fromUtf8(c.data(), qsizetype(c.size())), data);
                    return TCoordinate{data.Lat, data.Lon};
                });
            }
            FPathSet.Add(item, FCalls.size());
            FCalls.push_back(std::move(item));
        }
    }
    // After the last batch: the paths of the QSOs.
    void Finish() { FPathSet.Paths(FCalls, FPaths); }

private:
    static TCoordinate LocatorCentre(std::string_view locator)
    {
        TCoordinate c;
        if (!LocatorToCoordinates(locator.data(), qsizetype(locator.size()), c.Lat, c.Lon, true))
            c = TCoordinate{};
        return c;
    }

    TCoordinate FHome;
    std::vector<TShowCallToCallOnMaps::TSelectedCallsData>& FCalls;
    std::vector<TShowCallToCallOnMaps::TSelectedPath>& FPaths;
    TPathSet FPathSet;
    TBytesMap<TCoordinate> FCountries;
    TBytesMap<QString> FCallTexts;
};
}  // namespace

void TShowCallToCallOnMaps::SetSelectedCalls(std::vector<TSelectedCallsData> calls)
{
    SelectedCalls = std::move(calls);
    ++FSelectedVersion;
}

void TShowCallToCallOnMaps::AddSelectedCalls()
{
    // The new selection goes into the last one's memory (a large one
    // costs its page faults again in fresh memory); a failed read leaves
    // the selection empty.
    std::vector<TSelectedCallsData> calls = std::move(SelectedCalls);
    calls.clear();
    std::vector<TSelectedPath> paths = std::move(FPaths);
    paths.clear();
    SetSelectedCalls({});
    if (TLogDataModule* module = LogModule(); module && !module->LogName().isEmpty()) {
        TZrConnection& connection = module->LogConnection();
        TSqliteStatement query(connection.Handle(),
                               connection.Translate(QStringLiteral("SELECT Call, Country, WWLoc, MyLocator FROM ") +
                                                    BracketJetName(module->LogName()) + QStringLiteral(" WHERE SelectField = True")));
        // This thread steps the one read and hands the rows' bytes over in
        // batches; a worker makes the QSOs from them in the same order
        // meanwhile, and their distinct paths at the end.
        // Room for as many QSOs as the log has row ids (up to a bound): the
        // pages are touched only as QSOs come, and a large selection is not
        // moved again and again into fresh memory as it grows.
        {
            TSqliteStatement last(connection.Handle(),
                                  QStringLiteral("SELECT max(rowid) FROM ") + BracketJetName(module->LogName()));
            if (last.Step())
                calls.reserve(size_t(std::clamp<int64_t>(last.Int64(0), 0, int64_t(1) << 22)));
        }
        TRowBatchQueue queue;
        TSelectionBuilder builder(MyData().HomeCoordinate, calls, paths);
        std::exception_ptr failures[2];
        std::atomic<bool> builderFailed{false};  // the rest need not be read
        RunMapShares(2, [&](int s) {
            try {
                if (s == 1) {
                    TRowBatch batch;
                    while (queue.Pop(batch)) {
                        builder.Add(batch);
                        queue.GiveBack(std::move(batch));
                    }
                    builder.Finish();
                    return;
                }
                TRowBatch batch;
                while (!builderFailed && query.Step()) {
                    for (int column = 0; column < 4; ++column) {
                        const unsigned char* text = query.Utf8(column);
                        const int size = text ? query.Bytes(column) : (column == 0 ? -1 : 0);
                        batch.Sizes.push_back(size);
                        if (size > 0)
                            batch.Bytes.append(reinterpret_cast<const char*>(text), size_t(size));
                    }
                    if (batch.Sizes.size() == 4 * TRowBatch::Rows) {
                        queue.Push(std::move(batch));
                        batch = queue.Spare();
                    }
                }
                queue.Push(std::move(batch));
            } catch (...) {
                failures[s] = std::current_exception();
                if (s == 1)
                    builderFailed = true;
            }
            if (s == 0)
                queue.Finish();
        });
        for (const std::exception_ptr& failure : failures)
            if (failure) {
                calls.clear();
                paths.clear();
                std::rethrow_exception(failure);
            }
    }
    SetSelectedCalls(std::move(calls));
    FPaths = std::move(paths);
    FPathsVersion = FSelectedVersion;
    RepaintMaps();
}

void TShowCallToCallOnMaps::ClearSelectedCalls()
{
    SetSelectedCalls({});
    RepaintMaps();
}

const std::vector<TShowCallToCallOnMaps::TSelectedPath>& TShowCallToCallOnMaps::SelectedPaths()
{
    if (FPathsVersion != FSelectedVersion) {
        FPathsVersion = FSelectedVersion;
        FPaths.clear();
        TPathSet seen(1024);
        for (size_t i = 0; i < SelectedCalls.size(); ++i)
            seen.Add(SelectedCalls[i], i);
        seen.Paths(SelectedCalls, FPaths);
    }
    return FPaths;
}

void TShowCallToCallOnMaps::AddSpots(const QString& dx, const QString& spotter, uint64_t freq, TDateTime dateTimeSpot)
{
    TSpotCallsData spot;
    spot.DX.Call = dx;
    spot.DX.Coord = CountryCoordinate(dx);
    spot.Spotter.Call = spotter;
    spot.Spotter.Coord = CountryCoordinate(ExtractLeadingCall(spotter));
    spot.SpotTime = dateTimeSpot;
    spot.Freq = freq;
    SpotCalls.Add(spot);
}

void TShowCallToCallOnMaps::ClearSpots()
{
    SpotCalls.Clear();
    RepaintMaps();
}

void TShowCallToCallOnMaps::AddWhoSpotMy(const QString& spotter)
{
    TWhoSpotMyData item;
    item.CallData.Call = spotter;
    item.CallData.Coord = CountryCoordinate(spotter);
    item.SpotTime = UTCNow() - GetUTCOffset();
    WhoSpotMy.Add(item);
}

void TShowCallToCallOnMaps::ClearWhoSpotMy()
{
    WhoSpotMy.Clear();
    RepaintMaps();
}

void ShowDXCallOnMaps(const QString& call, double lat, double lon)
{
    TShowCallToCallOnMaps& store = ShowCallToCallOnMaps();
    store.DX.Call = call;
    store.DX.Coord = TCoordinate{lat, lon};
    for (TVirtualMapForm* form : OpenMapForms())
        form->DXTargetChanged(lat, lon);
    if (MapsHooks().ForwardDXCall)
        MapsHooks().ForwardDXCall(call, lat, lon);
}

void RepaintMaps()
{
    for (TVirtualMapForm* form : OpenMapForms())
        form->FormPanel->update();
}

void MapsRedraw()
{
    for (TVirtualMapForm* form : OpenMapForms())
        form->Redraw();
}
