#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>

class TZrIniFile;

// The filter of one spot source (1-3 telnet connections, 4 the web
// cluster), read from its filter file (TelnetSpots.ini, Telnet2Spots.ini,
// Telnet3Spots.ini, WWWSpots.ini). Check runs on the connections' threads
// while the main thread reloads: a reload builds the whole rule set aside
// and swaps it in, so a check sees the old rules or the new ones, never a
// mixture. Only the spotters seen are kept across reloads.

// Continent bits of the filter files: 1 EU, 2 AS, 4 AF, 8 NA, 16 SA, 32 OC.
uint32_t ContinentBit(const QString& continent);

struct TSpotFilterRules {
    QStringList Bands;  // upper case; empty: all
    QStringList Modes;  // upper case; empty: all
    uint32_t SpotterContinents = 0;  // bits; 0: any
    uint32_t DXContinents = 0;
    QStringList AllowedSpotter, HideSpotter;   // masks
    QStringList AllowedCountry, HideCountry;   // main prefixes
    QStringList AllowedCalls, HideCalls;       // masks
    QStringList ExceptedCountry;               // main prefixes
    QStringList ExceptedCalls;                 // masks

    // The mask lists compiled (SetRules does it).
    struct TCompiled;
    std::shared_ptr<const TCompiled> Compiled;
    void Compile();

    // Reads one filter file; a missing file or section reads as empty.
    static TSpotFilterRules FromIni(const TZrIniFile& iniFile);
};

// The last 100 distinct spotters (letter case ignored), oldest first, with
// a flag set whenever one is added.
class TActiveSpotters {
public:
    static constexpr int MaxCount = 100;
    bool Add(const QString& spotter);  // true when it was new
    QStringList Items() const;
    bool Changed() const;
    void SetChanged(bool value);

private:
    mutable std::mutex FLock;
    QStringList FItems;
    QStringList FKeys;  // upper case, in step with FItems
    bool FChanged = false;
};

class TSpotFilter {
public:
    explicit TSpotFilter(uint8_t source = 0);
    void Init(uint8_t source);
    uint8_t Source() const { return FSource; }

    void LoadFromIni(const TZrIniFile& iniFile);
    void SetRules(TSpotFilterRules rules);
    std::shared_ptr<const TSpotFilterRules> Rules() const;

    // The ten steps: the spotter is noted; excepted country or call accepts;
    // band, mode, spotter continent, DX continent, spotter masks, countries
    // and call masks may reject, in that order.
    // `dayNumber`: today's local date for the continent look-ups (-1: read
    // the clock when a continent rule needs it).
    bool Check(const QString& dxCall, const QString& spotter, const QString& band, const QString& mode,
               const QString& country, int32_t dayNumber = -1);

    TActiveSpotters& ActiveSpotters() { return FActiveSpotters; }

private:
    uint8_t FSource = 0;
    mutable std::mutex FLock;
    std::shared_ptr<const TSpotFilterRules> FRules;
    TActiveSpotters FActiveSpotters;
};

// The four filters of the spot server.
class TSpotFilters {
public:
    TSpotFilters();
    // The filter files of `folder` (a missing file: that source accepts all).
    void ReloadSpotFilters(const QString& folder);
    // Sources 1 to 4 ask their filter; any other source is accepted.
    bool IsSpotAccepted(const QString& dxCall, const QString& spotter, const QString& band, const QString& mode,
                        const QString& country, uint8_t source, int32_t dayNumber = -1);
    TSpotFilter* Filter(uint8_t source);  // null outside 1 to 4
    static QString FilterFileName(uint8_t source);

private:
    TSpotFilter FFilters[4];
};

// True when a filter mask matches the whole text (a mask ending in "*"
// may leave text over).
bool SpotMaskMatches(const QString& mask, const QString& text);
