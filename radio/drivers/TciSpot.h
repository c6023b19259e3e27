#pragma once
// The argument of the TCI "SPOT:" command, built in one place for the spot
// reader, the cluster window's resend and the TCI link. Every text field is
// cleaned of the command syntax (";" ends a command, "," and ":" separate
// arguments) and of control characters, so a cluster comment such as
// "x;trx:0,true" can never become a second command to the radio.
#include <QString>
#include <cstdint>

// The panorama colours of one TCI link, each as 0xRRGGBB.
struct TTciSpotColours {
    uint32_t NewCountry = 0;
    uint32_t NewBand = 0;
    uint32_t NotCfmBand = 0;
    uint32_t NotNeed = 0;
};

// A text field with ";", ",", ":" and control characters removed.
QString TciSpotField(const QString& text);

// The colour of a spot by its status word: silver for a dupe (0x4000) or an
// unknown country alone (0x10000000), else new country (0x2000), new band
// (0x800), unconfirmed band (0x40), else not needed.
uint32_t TciSpotColour(uint32_t status, const TTciSpotColours& colours);

// call,mode,hertz,colour,comment with every text field cleaned.
QString TciSpotArgument(const QString& call, const QString& mode, uint64_t hertz, uint32_t colour,
                        const QString& comment);
