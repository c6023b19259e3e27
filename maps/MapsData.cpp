#include "MapsData.h"
#include "VirtualMapForm.h"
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
#include <unordered_map>
#include <unordered_set>
#include <algorithm>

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

// The centre of a locator's square; (0, 0) when it cannot be converted.
TCoordinate LocatorCentre(const QString& locator)
{
    TCoordinate c;
    if (!LocatorToCoordinates(locator, c.Lat, c.Lon, true))
        c = TCoordinate{};
    return c;
}
}  // namespace

void TShowCallToCallOnMaps::SetSelectedCalls(std::vector<TSelectedCallsData> calls)
{
    SelectedCalls = std::move(calls);
    ++FSelectedVersion;
}

void TShowCallToCallOnMaps::AddSelectedCalls()
{
    std::vector<TSelectedCallsData> calls;
    if (TLogDataModule* module = LogModule(); module && !module->LogName().isEmpty()) {
        TZrConnection& connection = module->LogConnection();
        // Read in place: a million selected QSOs share few locators and
        // countries, so only the call becomes a text of its own.
        TSqliteStatement query(connection.Handle(),
                               connection.Translate(QStringLiteral("SELECT Call, Country, WWLoc, MyLocator FROM ") +
                                                    BracketJetName(module->LogName()) + QStringLiteral(" WHERE SelectField = True")));
        std::unordered_map<std::string, TCoordinate> locators, countries;
        std::string text;
        auto bytes = [&](int column) -> const std::string& {
            const unsigned char* p = query.Utf8(column);
            text.assign(p ? reinterpret_cast<const char*>(p) : "", p ? size_t(query.Bytes(column)) : 0);
            return text;
        };
        auto locatorCentre = [&](const std::string& loc) {
            auto it = locators.find(loc);
            if (it == locators.end())
                it = locators.emplace(loc, LocatorCentre(QString::fromUtf8(loc.data(), qsizetype(loc.size())))).first;
            return it->second;
        };
        const TCoordinate home = MyData().HomeCoordinate;
        while (query.Step()) {
            TSelectedCallsData item;
            const std::string& myLocator = bytes(3);
            item.MyCoord = myLocator.empty() ? home : locatorCentre(myLocator);
            const unsigned char* call = query.Utf8(0);
            item.DXCall.Call = call ? QString::fromUtf8(reinterpret_cast<const char*>(call), query.Bytes(0)) : QString();
            const std::string& wwLoc = bytes(2);
            if (!wwLoc.empty()) {
                item.DXCall.Coord = locatorCentre(wwLoc);
            } else {
                const std::string& country = bytes(1);
                auto it = countries.find(country);
                if (it == countries.end()) {
                    TCountryData data;
                    GetCountryDataByMainPrefix(QString::fromUtf8(country.data(), qsizetype(country.size())), data);
                    it = countries.emplace(country, TCoordinate{data.Lat, data.Lon}).first;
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
            size_t operator()(const TKey& k) const noexcept { return qHashMulti(0, k.A, k.B, k.C, k.D); }
        };
        std::unordered_set<TKey, THash> seen;
        for (const TSelectedCallsData& s : SelectedCalls)
            if (seen.insert(TKey{s.MyCoord.Lat, s.MyCoord.Lon, s.DXCall.Coord.Lat, s.DXCall.Coord.Lon}).second)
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
