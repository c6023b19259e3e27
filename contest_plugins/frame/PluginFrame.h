#pragma once
// What every contest-rules plug-in shares: the copy of the host's function
// table, the station settings read from the contest's Contest.ini, the
// country look-up through the host, and the text conversions at the
// boundary. Compiled into each plug-in; the state is per plug-in module.
#include "contest_plugins/PluginAPI.h"
#include <QString>

struct TStationSettings {
    QString Country;
    QString Continent;
    QString WAZ;
};

// Defaults for a Contest.ini without [StationSetup] (or without a key).
extern const TStationSettings KStationDefaults;

struct TPluginFrame {
    TKavroFunctions Host{};
    bool HostSet = false;
    TStationSettings Station;  // empty until SetContestData runs
};
TPluginFrame& PluginFrame();

QString FromKavroStr(const char16_t* text);
void SetOutText(KavroBStr* out, const QString& text);

// Joins items with a line feed after each item but the last (or after every
// item when `trailing`).
QString JoinLines(const QStringList& items, bool trailing = false);

// Reads [StationSetup] Country, Continent and (when `readWaz`) WAZ of
// <baseDir>Contests/<contestCfg>/Contest.ini, never writing the file. A
// missing file or key leaves the default.
void ReadStationSettings(const char16_t* baseDir, const char16_t* contestCfg, bool readWaz);

struct TLookedUpCall {
    bool Found = false;
    QString MainPref;
    QString Continent;
    int32_t WAZ = 0;
};
// Asks the host's country look-up (entry 3) with today's date and frees the
// record's texts afterwards. Not found without a host table.
TLookedUpCall LookUpCall(const char16_t* call);
