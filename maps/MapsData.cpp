#include "MapsData.h"
#include "VirtualMapForm.h"
#include "FlatKeySet.h"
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
#include <cstring>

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
    SetSelectedCalls({});
    if (TLogDataModule* module = LogModule(); module && !module->LogName().isEmpty()) {
        TZrConnection& connection = module->LogConnection();
        TSqliteStatement query(connection.Handle(),
                               connection.Translate(QStringLiteral("SELECT Call, Country, WWLoc, MyLocator FROM ") +
                                                    BracketJetName(module->LogName()) + QStringLiteral(" WHERE SelectField = True")));
        // Read in place: a locator is worked out from its bytes; a million
        // selected QSOs share few countries and calls, so each distinct one
        // is looked up or made a text once.
        TBytesMap<TCoordinate> countries;
        TBytesMap<QString> callTexts;
        auto bytes = [&query](int column) {
            const unsigned char* p = query.Utf8(column);
            return p ? std::string_view(reinterpret_cast<const char*>(p), size_t(query.Bytes(column))) : std::string_view();
        };
        auto locatorCentre = [](std::string_view locator) {
            TCoordinate c;
            if (!LocatorToCoordinates(locator.data(), qsizetype(locator.size()), c.Lat, c.Lon, true))
                c = TCoordinate{};
            return c;
        };
        const TCoordinate home = MyData().HomeCoordinate;
        while (query.Step()) {
            TSelectedCallsData item;
            const std::string_view myLocator = bytes(3);
            item.MyCoord = myLocator.empty() ? home : locatorCentre(myLocator);
            if (query.Utf8(0))
                item.DXCall.Call = callTexts.Find(bytes(0), [](std::string_view call) {
                    return QString::fromUtf8(call.data(), qsizetype(call.size()));
                });
            const std::string_view wwLoc = bytes(2);
            if (!wwLoc.empty()) {
                item.DXCall.Coord = locatorCentre(wwLoc);
            } else {
                item.DXCall.Coord = countries.Find(bytes(1), [](std::string_view country) {
                    TCountryData data;
                    GetCountryDataByMainPrefix(QString::fromUtf8(country.data(), qsizetype(country.size())), data);
                    return TCoordinate{data.Lat, data.Lon};
                });
            }
            calls.push_back(std::move(item));
        }
    }
    SetSelectedCalls(std::move(calls));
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
        struct TKey {
            double A, B, C, D;
            bool operator==(const TKey& o) const { return A == o.A && B == o.B && C == o.C && D == o.D; }
        };
        struct THash {
            // Equal values, equal hashes: -0 is hashed as 0.
            static uint64_t Bits(double v)
            {
                v += 0.0;
                uint64_t b = 0;
                std::memcpy(&b, &v, sizeof b);
                return b;
            }
            uint64_t operator()(const TKey& k) const
            {
                return ((Bits(k.A) * 0x9E3779B97F4A7C15ull ^ Bits(k.B)) * 0xC2B2AE3D27D4EB4Full ^ Bits(k.C)) *
                           0x165667B19E3779F9ull ^
                       Bits(k.D);
            }
        };
        TFlatKeySet<TKey, THash> seen(1024);
        for (const TSelectedCallsData& s : SelectedCalls)
            if (seen.Insert(TKey{s.MyCoord.Lat, s.MyCoord.Lon, s.DXCall.Coord.Lat, s.DXCall.Coord.Lon}))
                FPaths.push_back(TSelectedPath{s.MyCoord, s.DXCall.Coord});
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
