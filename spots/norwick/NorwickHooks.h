#pragma once
// What the spot server control object reaches above or beside it: windows
// register listeners with the object itself (TNorwickListener); the
// program-wide parts below are installed at start-up by their owners.
// Every member may stay empty; the comment says what empty means.
#include "radio/drivers/TciSpot.h"
#include <QString>
#include <cstdint>
#include <functional>

// One window's part in the spot refreshes, registered with
// TNorwickForm::AddListener. All run on the main thread.
struct TNorwickListener {
    // devRefresh: the spot table, band-review tables, band maps.
    std::function<void(bool resetStopScroll)> RefreshSpots;
    // devRefreshAlarmSpots: the alarm table.
    std::function<void(bool resetStopScroll)> RefreshAlarmSpots;
    // devMyCallSpots: the my-spots table.
    std::function<void(bool resetStopScroll)> RefreshMyCallSpots;
    // The maps, after an own-call spot of a source shown on the maps.
    std::function<void()> RepaintMaps;
    // A spotter of the own call for the maps' list.
    std::function<void(const QString& spotter)> AddWhoSpotMy;
    // New text of telnet connection n (1 to 3): the telnet panes.
    std::function<void(int n)> RefreshTelnetText;
    // Host or port of a connection changed: the cluster window's caption.
    std::function<void(int n)> RefreshCaption;
    // ClearSpots / ClearAlarmSpots: the window empties its panes and tables.
    std::function<void()> ClearSpots;
    std::function<void()> ClearAlarmSpots;
    // Norwick's "WWWSpotCount:" text for the status bar.
    std::function<void(const QString& text)> StatusBarWrite;
};

struct TNorwickHooks {
    // The radio's TCI panorama (1 or 2): true when its back end is TCI, its
    // client is active and shows spots; then `colours` are its colours.
    // Empty: no panorama.
    std::function<bool(int radio, TTciSpotColours& colours)> TciShowsSpots;
    // Sends the "SPOT:" command with this argument to the radio's TCI
    // client. Empty: nothing is sent.
    std::function<void(int radio, const QString& argument)> TciSendSpot;
    // The active radio transmits. Empty: the radio pair's active radio.
    std::function<bool()> ActiveTxOn;
    // The telnet server list and login script editors of a connection, and
    // the web cluster setup window (modal). Empty: nothing opens.
    std::function<void(int connection)> ShowTelnetServers;
    std::function<void(int connection)> ShowTelnetScripts;
    std::function<void()> ShowWebClusterSetup;
    // The solar indices of a cluster bulletin. Empty: dropped.
    std::function<void(int sfi, int a, double k, const QString& sourceText)> SetSolarIndex;
    // The skimmer menu's call into a QSO entry log field (11 name, 12 QTH;
    // its spot item goes to ProgramServices().InsertSpot). Empty: nothing.
    std::function<void(int logField, const QString& text)> SetQSOEntryLogField;
    // Norwick's link taken down and started again ("Reload SpotServer").
    // Empty: DeinitSpotServer / LoadSpotServer of the spot-server link on
    // the program's folder and the data folder.
    std::function<void()> DeinitSpotServer;
    std::function<void()> LoadSpotServer;
};
TNorwickHooks& NorwickHooks();
