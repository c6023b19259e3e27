#include "Utils/core/Utils_DateTime.h"
#include "Utils/station/Sun.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

int SunMinutesOfDay(TDateTime t)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(t, h, m, s, ms);
    EXPECT_EQ(s, 0);
    return h * 60 + m;
}

}  // namespace

// Places whose times are known from almanacs, within the method's few
// minutes; whole degrees as the callers pass them.
TEST(Sun, SunriseAndSunsetAgreeWithAlmanacTimes)
{
    struct Case {
        int lat, lon, tz, y, m, d;
        int riseMin, setMin;  // UTC minutes of the day
        double riseAz, setAz;
    };
    const Case cases[] = {
        {52, 13, 0, 2026, 6, 21, 2 * 60 + 46, 19 * 60 + 33, 48, 312},    // near Berlin, midsummer
        {0, 0, 0, 2026, 3, 20, 6 * 60 + 4, 18 * 60 + 11, 90, 270},       // equator, equinox
        {-34, 151, 0, 2026, 12, 21, 18 * 60 + 41, 9 * 60 + 5, 119, 241},  // near Sydney, its midsummer
        {40, -74, 0, 2026, 12, 21, 12 * 60 + 15, 21 * 60 + 33, 119, 241},  // near New York, midwinter
    };
    for (const auto& c : cases) {
        TSunriseSunsetResult r;
        CalcSunriseSunset(c.lat, c.lon, c.tz, EncodeDate(c.y, c.m, c.d), r);
        SCOPED_TRACE(testing::Message() << c.lat << "/" << c.lon);
        ASSERT_EQ(r.Status, 0);
        EXPECT_NEAR(SunMinutesOfDay(r.SunriseTime), c.riseMin, 5);
        EXPECT_NEAR(SunMinutesOfDay(r.SunsetTime), c.setMin, 5);
        EXPECT_NEAR(r.SunriseAzimuth, c.riseAz, 2.5);
        EXPECT_NEAR(r.SunsetAzimuth, c.setAz, 2.5);
    }
}

TEST(Sun, TimeZoneShiftsTheClockTimes)
{
    // Two hours east of UTC: the zone time is UTC + 2, so -2 is passed.
    TSunriseSunsetResult utc, local;
    CalcSunriseSunset(52, 13, 0, EncodeDate(2026, 6, 21), utc);
    CalcSunriseSunset(52, 13, -2, EncodeDate(2026, 6, 21), local);
    ASSERT_EQ(local.Status, 0);
    EXPECT_NEAR(SunMinutesOfDay(local.SunriseTime) - SunMinutesOfDay(utc.SunriseTime), 120, 1);
    EXPECT_NEAR(SunMinutesOfDay(local.SunsetTime) - SunMinutesOfDay(utc.SunsetTime), 120, 1);
    // Only the date part counts.
    TSunriseSunsetResult evening;
    CalcSunriseSunset(52, 13, 0, EncodeDate(2026, 6, 21) + 0.9, evening);
    EXPECT_EQ(evening.SunriseTime, utc.SunriseTime);
}

TEST(Sun, PolarDaysAndNights)
{
    struct Case {
        int lat, m;
        int status;
    };
    const Case cases[] = {{80, 6, 1}, {80, 12, -1}, {-80, 12, 1}, {-80, 6, -1}, {70, 6, 1}};
    for (const auto& c : cases) {
        TSunriseSunsetResult r;
        CalcSunriseSunset(c.lat, 20, 0, EncodeDate(2026, c.m, 21), r);
        EXPECT_EQ(r.Status, c.status) << c.lat << " in month " << c.m;
    }
    // A sunrise computed as 24:00 reads 00:00 and times are whole minutes;
    // a day with a single event says which one, never 0.
    for (int d = 1; d <= 31; ++d) {
        TSunriseSunsetResult r;
        CalcSunriseSunset(68, 20, 0, EncodeDate(2026, 1, d), r);
        ASSERT_TRUE(r.Status == 0 || r.Status == 2 || r.Status == -2 || r.Status == -1) << d;
        if (r.Status == 0) {
            EXPECT_LT(SunMinutesOfDay(r.SunriseTime), 24 * 60);
        }
    }
}

TEST(Sun, SubSolarPoint)
{
    double lat = 0, lon = 0;
    // The equation of time: in mid-February the sun crosses Greenwich at
    // about 12:14 UTC, in early November at about 11:44 (almanac values of
    // -14.2 and +16.4 minutes), so at 12:00 it stands 3.5 degrees east and
    // 4.1 degrees west of it.
    CalcSubSolarPoint(lat, lon, EncodeDate(2024, 2, 11) + EncodeTime(12, 0, 0, 0));
    EXPECT_NEAR(lon, 3.55, 0.1);
    CalcSubSolarPoint(lat, lon, EncodeDate(2024, 11, 3) + EncodeTime(12, 0, 0, 0));
    EXPECT_NEAR(lon, -4.1, 0.1);
    // Seconds count (15 arc-seconds each); half a day is half a turn; the
    // longitude stays within -180..180.
    double lonNoon = 0, lonMidnight = 0;
    CalcSubSolarPoint(lat, lonNoon, EncodeDate(2026, 5, 1) + EncodeTime(12, 0, 0, 0));
    CalcSubSolarPoint(lat, lon, EncodeDate(2026, 5, 1) + EncodeTime(12, 0, 30, 0));
    EXPECT_NEAR(lonNoon - lon, 0.125, 0.001);
    CalcSubSolarPoint(lat, lonMidnight, EncodeDate(2026, 5, 1));
    EXPECT_NEAR(std::fabs(std::remainder(lonMidnight - lonNoon, 360.0)), 180, 0.05);
    for (int hour = 0; hour < 24; ++hour) {
        CalcSubSolarPoint(lat, lon, EncodeDate(2024, 7, 26) + EncodeTime(hour, 0, 0, 0));
        EXPECT_GE(lon, -180);
        EXPECT_LE(lon, 180);
    }
    // The March equinox of 2024 fell at 03:06 UTC: by noon the sun stood
    // 0.15 degrees north.
    CalcSubSolarPoint(lat, lon, EncodeDate(2024, 3, 20) + EncodeTime(12, 0, 0, 0));
    EXPECT_NEAR(lat, 0.15, 0.03);

    CalcSubSolarPoint(lat, lon, EncodeDate(2000, 3, 20) + EncodeTime(7, 35, 0, 0));
    EXPECT_NEAR(lat, 0, 0.1);
    CalcSubSolarPoint(lat, lon, EncodeDate(2000, 6, 21));
    EXPECT_NEAR(lat, 23.44, 0.05);
    CalcSubSolarPoint(lat, lon, EncodeDate(2026, 12, 21) + EncodeTime(15, 0, 0, 0));
    EXPECT_NEAR(lat, -23.44, 0.05);
}
