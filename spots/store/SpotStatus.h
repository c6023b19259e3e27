#pragma once
// What a spot's status word says: the word of a spot (the contest window's
// while a contest is open, else the log statistics'), the tests derived from
// it, the skimmer reply word and the status lines of the spot datagram.
#include <QString>
#include <cstdint>
#include <functional>

struct TSpot;

// Status bits the spot side reads by name.
constexpr uint32_t SpotStatusDupe = 0x4000;
constexpr uint32_t SpotStatusCountryNotFound = 0x10000000;
constexpr uint32_t SpotStatusErrorBandMode = 0x20000000;

// The contest window's part, installed by the contest library at start-up.
// Every member may stay empty; the comment says what empty means.
struct TSpotContestHooks {
    // A contest is open. Empty: never.
    std::function<bool()> IsContestOpen;
    // The contest status of a call on an ADIF band in a mode (0x20000000,
    // 0x4000, 0x4, 0x10 or 0x20), its multipliers, points and text dropped.
    // Empty: 0x20000000.
    std::function<uint32_t(const QString& call, const QString& band, const QString& mode)> GetCountryStatusContest;
    // The contest window exists, with or without an open contest. Empty: no.
    std::function<bool()> ContestWindowExists;
};
TSpotContestHooks& SpotContestHooks();

// The word of a spot: the contest status while a contest is open, else
// GetCallCountryStatus of the log statistics.
uint32_t GetSpotCountryStatus(const QString& call, const QString& band, const QString& mode);
uint32_t GetSpotCountryStatus(const TSpot& spot);

// Dupe: bit 0x4000.
bool IsSpotDupe(uint32_t status);
// In a contest a new multiplier (0x10 or 0x20); otherwise the alarm status
// of the word is cfsiNewCall or a later one.
bool IsSpotAlarmed(uint32_t status);
// One of the need statuses with its highlight on is set.
bool IsSpotColored(uint32_t status);

// The last field of the skimmer reply: DUPE, NEWCTY, BNDCTY or NOTCFM.
QString SkimmerStatusWord(uint32_t status);
// The whole reply: "SKIMMER/STATUS " + call + " " + kilohertz with one
// decimal and "." + " " + the word.
QString SkimmerStatusCommand(const QString& call, uint64_t freqHz, uint32_t status);

// The spot datagram's status lines ("     <status>", the text,
// "</status>" CR LF, "     <statuslist>", the text, "</statuslist>" CR LF),
// or empty when the word has no status text.
QString SpotStatusXmlBlock(uint32_t status);
QString SpotStatusXmlBlock(const TSpot& spot);
