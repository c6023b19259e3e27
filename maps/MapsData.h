#pragma once
// What the maps draw over the coastlines: the DX target, the QSOs selected
// in the log grid, the cluster's spot lines and the stations that spotted
// the own call, in one program-wide store; and the entry points that fill
// it and repaint the open map windows.
#include "Utils/core/ThreadsafeArray.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/station/Locator.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

struct TCallMapData {
    QString Call;
    TCoordinate Coord;
};

struct TWhoSpotMyData {
    TCallMapData CallData;
    TDateTime SpotTime = 0;  // local time it was added
};

struct TSpotCallsData {
    TCallMapData DX;
    TCallMapData Spotter;
    TDateTime SpotTime = 0;
    uint64_t Freq = 0;  // hertz
};

class TShowCallToCallOnMaps {
public:
    struct TSelectedCallsData {
        TCoordinate MyCoord;  // where the QSO was made from
        TCallMapData DXCall;
    };
    // A start and end point of the selected QSOs. Drawing the same path
    // again draws the same pixels over what came between, so of the QSOs
    // on one path only the last needs drawing, where it comes.
    struct TSelectedPath {
        TCoordinate From;
        TCoordinate To;
    };

    TShowCallToCallOnMaps();

    TCallMapData DX;
    std::vector<TSelectedCallsData> SelectedCalls;  // main thread only
    TThreadsafeArray<TWhoSpotMyData> WhoSpotMy;      // at most 30
    TThreadsafeArray<TSpotCallsData> SpotCalls;      // at most 50

    // The log's selected QSOs (SelectField = True) of the current log, then
    // RepaintMaps.
    void AddSelectedCalls();
    void ClearSelectedCalls();
    void AddSpots(const QString& dx, const QString& spotter, uint64_t freq, TDateTime dateTimeSpot);
    void ClearSpots();
    void AddWhoSpotMy(const QString& spotter);
    void ClearWhoSpotMy();

    // The distinct start/end pairs of SelectedCalls, each where its last
    // QSO is, in that order.
    const std::vector<TSelectedPath>& SelectedPaths();
    // Changes whenever SelectedCalls is replaced.
    uint64_t SelectedCallsVersion() const { return FSelectedVersion; }
    void SetSelectedCalls(std::vector<TSelectedCallsData> calls);

private:
    uint64_t FSelectedVersion = 1;
    uint64_t FPathsVersion = 0;
    std::vector<TSelectedPath> FPaths;
};

TShowCallToCallOnMaps& ShowCallToCallOnMaps();

// Sets the DX target, updates the open maps (the globe turns to it with
// "Autorotate") and passes the call on through MapsHooks().ForwardDXCall.
void ShowDXCallOnMaps(const QString& call, double lat, double lon);
// Repaints the drawing panel of each open map window.
void RepaintMaps();
// After the map colours changed: colours read again, each open map shown
// and rendered again.
void MapsRedraw();

struct TMapsHooks {
    // The DX target for DX Atlas and HamCAP (app/ fills it); empty: nothing.
    std::function<void(const QString& call, double lat, double lon)> ForwardDXCall;
};
TMapsHooks& MapsHooks();
