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
#include <unordered_map>
#include <unordered_set>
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
        struct THash {
            using is_transparent = void;
            size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
        };
        std::unordered_map<std::string, TCoordinate, THash, std::equal_to<>> countries;
        std::unordered_map<std::string, QString, THash, std::equal_to<>> callTexts;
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
            if (query.Utf8(0)) {
                const std::string_view call = bytes(0);
                auto it = callTexts.find(call);
                if (it == callTexts.end())
                    it = callTexts.emplace(std::string(call), QString::fromUtf8(call.data(), qsizetype(call.size()))).first;
                item.DXCall.Call = it->second;
            }
            const std::string_view wwLoc = bytes(2);
            if (!wwLoc.empty()) {
                item.DXCall.Coord = locatorCentre(wwLoc);
            } else {
                const std::string_view country = bytes(1);
                auto it = countries.find(country);
                if (it == countries.end()) {
                    TCountryData data;
                    GetCountryDataByMainPrefix(QString::fromUtf8(country.data(), qsizetype(country.size())), data);
                    it = countries.emplace(std::string(country), TCoordinate{data.Lat, data.Lon}).first;
                }
                item.DXCall.Coord = it->second;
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
