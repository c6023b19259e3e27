#pragma once
// A store's worth of recent spots for the spot window benchmarks: four
// bands, CW, one spot a second up to now, every third one a dupe.
#include "Utils/station/Spot.h"
#include <QString>
#include <vector>

inline std::vector<TSpot> MakeBenchClusterSpots(int count, TDateTime now)
{
    const char* bands[] = {"40M", "20M", "15M", "10M"};
    const uint64_t lows[] = {7000000, 14000000, 21000000, 28000000};
    std::vector<TSpot> spots;
    for (int i = 0; i < count; ++i) {
        TSpot s;
        s.ClearData();
        s.SetDXCall(qPrintable(QStringLiteral("K%1ABC").arg(i)));
        s.Freq = lows[i % 4] + uint64_t(i) * 100 + 1000;
        s.SetBandADIF(bands[i % 4]);
        s.SetMode("CW");
        s.SetSpotterCall(qPrintable(QStringLiteral("DL%1AA").arg(i % 37)));
        s.SetInfo("CQ up 5 TNX QSO");
        s.DateTimeOfGet = now - double(count - i) / 86400.0;
        s.DateTimeSpot = s.DateTimeOfGet;
        s.BandName = double(lows[i % 4] / 1000000);
        s.CountryStatus = (i % 3) ? 0x2001 : 0x4001;
        s.SpotSource = 1;
        spots.push_back(s);
    }
    return spots;
}
