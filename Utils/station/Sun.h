#pragma once
#include "Utils/core/Utils_DateTime.h"

// Sunrise and sunset for a day at a place, and the sub-solar point. Pure
// computations, safe on any thread.

struct TSunriseSunsetResult {
    // 0 both found; 1 sun up all day; -1 down all day; 2 only a sunrise;
    // -2 only a sunset. Times and bearings mean something only at 0.
    int32_t Status = 0;
    TDateTime SunriseTime = 0;  // time part only, whole minutes
    double SunriseAzimuth = 0;  // degrees 0..360
    TDateTime SunsetTime = 0;
    double SunsetAzimuth = 0;
};

// Low-precision method: the sun's altitude is stepped hour by hour and each
// event found by quadratic interpolation. `lat`/`lon` whole degrees (north,
// east positive); `timeZone` whole hours added to zone time to get UTC, so
// the times come out in that zone; only the date part of `date` is used.
void CalcSunriseSunset(int lat, int lon, int timeZone, TDateTime date, TSunriseSunsetResult& result);

// Where the sun stands in the zenith at the UTC time `t`, in degrees; the
// longitude counts the seconds and the equation of time (-180..180).
void CalcSubSolarPoint(double& lat, double& lon, TDateTime t);
