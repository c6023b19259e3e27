#pragma once
#include "Utils/core/Utils_DateTime.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>

struct TSpot;

// Cluster text to spot records: the live "DX de" line, the show-DX listing
// line and the web cluster's column cut, all completed the same way (band,
// mode, country, times, band number). Pure functions of their input, the
// band/mode tables of Utils/db and the country tables of Utils/station.

// What spot completion reads besides the band plan: the mode names in table
// order (a mode named at the start of the comment wins) and the modes of
// the open contest (the frequency's mode is narrowed to them while not
// empty). One value, never changed once made: readers keep the one they took
// while a reload publishes a new one.
struct TSpotModes {
    QStringList ModeNames;
    QStringList ContestModes;
};
using TSpotModesPtr = std::shared_ptr<const TSpotModes>;

// Where the parsing threads take their TSpotModes from: the command handler
// replaces the contest modes or the mode names, each change publishing a
// whole new value.
class TSpotModesSource {
public:
    TSpotModesSource();
    TSpotModesPtr Snapshot() const;
    void SetContestModes(const QStringList& modes);
    // Takes the mode names from the mode table of Utils/db (after it loaded).
    void ReloadModeNames();
    void SetModeNames(const QStringList& names);

private:
    mutable std::mutex FLock;
    TSpotModesPtr FModes;
};

// One reading of the clock for a packet's lines: reading the system's
// zone for every line would cost more than parsing it.
struct TSpotClock {
    TDateTime Now = 0;      // UTC
    int32_t LocalDay = 0;   // today's local date as a day number
    static TSpotClock Read();
};

// True when the line has at least 8 characters and begins with "DX de", a
// blank or a digit.
bool IsSpotLine(const QString& line);

// Each clears the record first; false (and a cleared record) when the line
// does not match or a value does not convert (a frequency no radio is on,
// IsRadioFrequencyHz, among them; a web-cluster line without a call too).
bool ParseDXdeLine(const QString& line, TSpot& spot, const TSpotModes& modes,
                   const TSpotClock& clock = TSpotClock::Read());
bool ParseShowDXLine(const QString& line, TSpot& spot, const TSpotModes& modes,
                     const TSpotClock& clock = TSpotClock::Read());

// The web cluster's columns, counted from 1, ends included.
struct TWWWClusterColumns {
    int SpotterBegin = 0, SpotterEnd = 0;
    int DXCallBegin = 0, DXCallEnd = 0;
    int FreqBegin = 0, FreqEnd = 0;
    int InfoBegin = 0, InfoEnd = 0;
    int HourBegin = 0, MinBegin = 0;
};
bool ParseWWWClusterLine(const QString& line, TSpot& spot, const TWWWClusterColumns& columns, const TSpotModes& modes,
                         const TSpotClock& clock = TSpotClock::Read());

// Completes a parsed record: band, mode, country, times, band number. A
// listing (show-DX or web-cluster line) gets the earlier of its own time
// and now for both times; a live spot DateTimeOfGet = now.
void FillSpotData(TSpot& spot, bool listing, const TSpotModes& modes, const TSpotClock& clock = TSpotClock::Read());

// hh:mm of today (UTC), or of yesterday when that lies more than 0.042 day
// ahead of now.
TDateTime SpotTimeFromHourMinute(int hour, int minute);
TDateTime SpotTimeFromHourMinute(int hour, int minute, TDateTime now);

// A telnet line as the connection sees it: lines shorter than 70
// characters and lines that do not parse are ignored; a "DX de" line for
// XX9XXX above 455 MHz is the skimmer status probe.
enum class TTelnetLineKind { Ignored, Spot, SkimmerProbe };
constexpr int MinTelnetSpotLineLength = 70;
TTelnetLineKind ParseTelnetLine(const QString& line, TSpot& spot, const TSpotModes& modes,
                                const TSpotClock& clock = TSpotClock::Read());
// The answer to the probe: "SKIMMER/STATUS XX9XXX <kHz, one decimal> KAVRO" CR LF.
QByteArray SkimmerProbeReply(const TSpot& probe);
