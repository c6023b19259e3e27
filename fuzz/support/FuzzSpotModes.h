#pragma once
// What spot completion reads, made once: the band and mode tables of data/,
// the country files and a few mode names.
#include "fuzz/support/FuzzCountries.h"
#include "fuzz/support/FuzzLog.h"
#include "spotserver/SpotLine.h"

inline const TSpotModes& FuzzSpotModes()
{
    static const TSpotModes modes = [] {
        FuzzLoadBandModeTables(FuzzInit());
        FuzzLoadCountryFiles();
        TSpotModes m;
        m.ModeNames = {QStringLiteral("CW"), QStringLiteral("SSB"), QStringLiteral("FT8"), QStringLiteral("RTTY")};
        return m;
    }();
    return modes;
}
