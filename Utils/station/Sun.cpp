#include "Sun.h"

#include <cmath>

namespace {

constexpr double kSunPi = 3.14159265358979323846;
constexpr double kSunDR = kSunPi / 180.0;
constexpr double kSunTwoPi = 2.0 * kSunPi;
constexpr double kSiderealHour = 0.2625161683430047278;  // 15 deg * 1.0027379, radians
constexpr double kZenithDistance = 90.833;               // refraction and semi-diameter

// The sub-solar point's degree/radian factors, to five and eight digits.
constexpr double kSubSolarDR = 0.017453;
constexpr double kSubSolarRD = 57.295781;

double Frac(double x) { return x - std::trunc(x); }
int SignOf(double x) { return (x > 0) - (x < 0); }

struct TSunPosition {
    double RightAscension;
    double Declination;
};

// The sun's right ascension and declination at `t` days from J2000.0;
// `tt` is centuries from 1900.
TSunPosition SunPositionAt(double t, double tt)
{
    double l = Frac(0.779072 + 0.00273790931 * t) * kSunTwoPi;
    double g = Frac(0.993126 + 0.0027377785 * t) * kSunTwoPi;
    double v = 0.39785 * std::sin(l) - 0.01 * std::sin(l - g) + 0.00333 * std::sin(l + g) -
               0.00021 * tt * std::sin(l);
    double u = 1 - 0.03349 * std::cos(g) - 0.00014 * std::cos(2 * l) + 0.00008 * std::cos(l);
    double w = -0.0001 - 0.04129 * std::sin(2 * l) + 0.03211 * std::sin(g) + 0.00104 * std::sin(2 * l - g) -
               0.00035 * std::sin(2 * l + g) - 0.00008 * tt * std::sin(g);
    double s = w / std::sqrt(u - v * v);
    TSunPosition p;
    p.RightAscension = l + std::atan(s / std::sqrt(1 - s * s));
    s = v / std::sqrt(u);
    p.Declination = std::atan(s / std::sqrt(1 - s * s));
    return p;
}

// Julian day number of the date's 0 h with the day fraction `f`.
void JulianDay(int y, int m, int d, double& j, double& f)
{
    int g = y < 1583 ? 0 : 1;
    double d1 = d;
    f = d - d1 - 0.5;
    j = -std::trunc(7 * (std::trunc((m + 9) / 12.0) + y) / 4.0);
    if (g == 1) {
        int s = SignOf(m - 9);
        int a = std::abs(m - 9);
        double j3 = std::trunc(y + s * std::trunc(a / 7.0));
        j3 = -std::trunc((std::trunc(j3 / 100) + 1) * 3 / 4.0);
        j = j + std::trunc(275.0 * m / 9) + d1 + g * j3;
    } else {
        j = j + std::trunc(275.0 * m / 9) + d1;
    }
    j = j + 1721027 + 2 * g + 367.0 * y;
    if (f < 0) {
        f += 1;
        j -= 1;
    }
}

TDateTime HourMinute(double t3)
{
    int hour = static_cast<int>(std::trunc(t3));
    int minute = static_cast<int>(std::trunc((t3 - hour) * 60));
    if (hour == 24)
        hour = 0;
    return EncodeTime(hour, minute, 0, 0);
}

}  // namespace

void CalcSunriseSunset(int lat, int lon, int timeZone, TDateTime date, TSunriseSunsetResult& result)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    double l5 = lon / 360.0;
    double z0 = timeZone / 24.0;

    double j = 0, f = 0;
    JulianDay(y, m, d, j, f);
    double t = (j - 2451545) + f;
    double tt = t / 36525 + 1;

    // Local sidereal time at 0 h zone time.
    double t0 = t / 36525;
    double s = 24110.5 + 8640184.813 * t0;
    s = s + 86636.6 * z0 + 86400 * l5;
    s = s / 86400;
    s = s - std::trunc(s);
    t0 = s * 360 * kSunDR;

    t = t + z0;
    TSunPosition p1 = SunPositionAt(t, tt);
    TSunPosition p2 = SunPositionAt(t + 1, tt);
    double a1 = p1.RightAscension, a2 = p2.RightAscension;
    if (a2 < a1)
        a2 += kSunTwoPi;
    double d1 = p1.Declination, d2 = p2.Declination;

    double sinLat = std::sin(lat * kSunDR), cosLat = std::cos(lat * kSunDR);
    double z = std::cos(kZenithDistance * kSunDR);
    bool rise = false, set = false;
    double a0 = a1, dec0 = d1, da = a2 - a1, dd = d2 - d1;
    double v0 = 0, v2 = 0;

    for (int c = 0; c <= 23; ++c) {
        double p = (c + 1) / 24.0;
        double a2h = a1 + p * da;
        double d2h = d1 + p * dd;

        double l0 = t0 + c * kSiderealHour;
        double l2 = l0 + kSiderealHour;
        double h0 = l0 - a0;
        double h2 = l2 - a2h;
        double h1 = (h2 + h0) / 2;
        double dm = (d2h + dec0) / 2;
        if (c == 0)
            v0 = sinLat * std::sin(dec0) + cosLat * std::cos(dec0) * std::cos(h0) - z;
        v2 = sinLat * std::sin(d2h) + cosLat * std::cos(d2h) * std::cos(h2) - z;
        if (SignOf(v0) != SignOf(v2)) {
            double v1 = sinLat * std::sin(dm) + cosLat * std::cos(dm) * std::cos(h1) - z;
            double qa = 2 * v2 - 4 * v1 + 2 * v0;
            double qb = 4 * v1 - 3 * v0 - v2;
            double disc = qb * qb - 4 * qa * v0;
            if (disc >= 0) {
                disc = std::sqrt(disc);
                bool isRise = v0 < 0 && v2 > 0;
                bool isSet = v0 > 0 && v2 < 0;
                double e = (-qb + disc) / (2 * qa);
                if (e > 1 || e < 0)
                    e = (-qb - disc) / (2 * qa);
                double t3 = c + e + 1.0 / 120;
                double h7 = h0 + e * (h2 - h0);
                double n7 = -std::cos(dm) * std::sin(h7);
                // Bearing from north: tan A = -cos d sin H / (cos phi sin d - sin phi cos d cos H).
                double d7 = cosLat * std::sin(dm) - sinLat * std::cos(dm) * std::cos(h7);
                double az = std::atan(n7 / d7) / kSunDR;
                if (d7 < 0)
                    az += 180;
                if (az < 0)
                    az += 360;
                if (az > 360)
                    az -= 360;
                if (isRise) {
                    rise = true;
                    result.SunriseTime = HourMinute(t3);
                    result.SunriseAzimuth = az;
                }
                if (isSet) {
                    set = true;
                    result.SunsetTime = HourMinute(t3);
                    result.SunsetAzimuth = az;
                }
            }
        }
        a0 = a2h;
        dec0 = d2h;
        v0 = v2;
    }

    if (!rise && !set)
        result.Status = v2 < 0 ? -1 : (v2 > 0 ? 1 : 0);
    else if (!rise)
        result.Status = -2;
    else if (!set)
        result.Status = 2;
    else
        result.Status = 0;
}

void CalcSubSolarPoint(double& lat, double& lon, TDateTime t)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(t, hour, minute, second, msec);
    // TDateTime 0 (1899-12-30 00:00) is Julian date 2415018.5.
    double n = t + 2415018.5 - 2451545.0;
    // Reduced to one turn first: the short degree factor times thousands of
    // degrees would shift the sun by a tenth of a degree and more.
    double g = std::fmod(357.529 + 0.98560028 * n, 360.0);
    double q = std::fmod(280.459 + 0.98564736 * n, 360.0);
    double l = q + 1.915 * std::sin(g * kSubSolarDR) + 0.020 * std::sin(2 * g * kSubSolarDR);
    double e = 23.439 - 0.00000036 * n;
    lat = std::asin(std::sin(e * kSubSolarDR) * std::sin(l * kSubSolarDR)) * kSubSolarRD;
    // The equation of time (mean longitude less right ascension, in
    // degrees) moves the sun up to 4 degrees from the mean-time meridian; the
    // grey line is timed by it, so it counts, and so do the seconds.
    const double rightAscension =
        std::atan2(std::cos(e * kSubSolarDR) * std::sin(l * kSubSolarDR), std::cos(l * kSubSolarDR)) * kSubSolarRD;
    const double equationOfTime = std::remainder(q - rightAscension, 360.0);
    const double minutes = hour * 60 + minute + (second + msec / 1000.0) / 60.0;
    lon = std::remainder(180 - 0.25 * minutes - equationOfTime, 360.0);
    if (lon == -180)
        lon = 180;
}
