#pragma once
// The "spot" datagram the spot reader sends outside programs for a new
// spot, and the beacon test that drops beacon spots.
#include <QByteArray>
#include <QString>
#include <cstdint>

struct TSpot;

// The "spot" datagram, UTF-8 as its declaration says. Every text field
// (station, call, spotter, mode, comment) has &, <, > and " escaped and
// control characters removed; the frequency is kilohertz with two decimals
// and always "." (the format's receivers read "."). `statusBlock` is the
// status lines (or empty) as they go in.
QByteArray SpotDatagram(const TSpot& spot, const QString& stationName, const QString& statusBlock);

// A text as it may stand between XML tags.
QString SpotXmlText(const QString& text);

// The eighteen stations of the international beacon project.
const QStringList& BeaconTable();
// A call ending in "/B" (with case), or a station of BeaconTable on one of
// the five beacon frequencies (±1 kHz, bounds included).
bool IsBeaconSpot(const QString& call, uint64_t freqHz);
