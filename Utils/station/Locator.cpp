/*
 * Converts between Maidenhead locators, decimal degrees and degrees-minutes-seconds, and works out
 * distances, bearings and points on a sphere. Locator text is upper-cased and checked by
 * IsValidUpperLocator before DecodeUpperLocator reads it; the other way, EncodeAxis turns each
 * axis into its own characters and CoordinatesToLocator interleaves them, longitude first. Angles
 * come in as degrees, become radians through the rounded kDegToRad and go back out as degrees.
 * TGreatCircleWalk holds the sines and cosines that the points of one path share.
 */
#include "Locator.h"
#include "FndCall.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Value of a locator character: letters from A = 0, digits by value.
int LocatorValue(char16_t c) { return c >= '0' && c <= '9' ? c - '0' : c - 'A'; }

// The limits are cast to the character type, so one test serves both char buffers and UTF-16
// units.
template <class TChar>
bool InRange(TChar c, char from, char to)
{
    return c >= TChar(from) && c <= TChar(to);
}

// The rules of a locator on its upper-case characters.
template <class TChar>
bool IsValidUpperLocator(const TChar* l, qsizetype n)
{
    // The length comes first: it guards the reads of l[0] to l[3], and each later pair is read
    // only when n covers it.
    if (n != 4 && n != 6 && n != 8 && n != 10)
        return false;
    if (!InRange(l[0], 'A', 'R') || !InRange(l[1], 'A', 'R') || !InRange(l[2], '0', '9') || !InRange(l[3], '0', '9'))
        return false;
    if (n >= 6 && (!InRange(l[4], 'A', 'X') || !InRange(l[5], 'A', 'X')))
        return false;
    if (n >= 8 && (!InRange(l[6], '0', '9') || !InRange(l[7], '0', '9')))
        return false;
    if (n >= 10 && (!InRange(l[8], 'A', 'X') || !InRange(l[9], 'A', 'X')))
        return false;
    return true;
}

// The point of a valid upper-case locator; with `centre` the missing
// characters are those of the middle ("MM55MM").
template <class TChar>
void DecodeUpperLocator(const TChar* l, qsizetype n, bool centre, double& latitude, double& longitude)
{
    // Stands for positions 4 to 9; n is at least 4, so i - 4 starts inside it. For KO85 with
    // `centre`, M, 5 and M add 12/24 + 5/240 + 12/5760 = 0.5229 to each axis, so latitude 55
    // becomes 55.5229 and longitude 36 becomes 37.0458.
    static const char kPadding[] = "MM55MM";
    int c[10] = {};
    for (qsizetype i = 0; i < n; ++i)
        c[i] = LocatorValue(char16_t(l[i]));
    if (centre)
        for (qsizetype i = n; i < 10; ++i)
            c[i] = LocatorValue(char16_t(kPadding[i - 4]));
    // Even positions carry longitude in units of 2 degrees, odd ones latitude in units of 1: K and
    // 8 give (10 * 10 + 8) * 2 - 180 = 36. Positions not given stay 0, which yields the south-west
    // corner.
    longitude = (c[4] / 24.0 + (c[0] * 10 + c[2]) + c[6] / 240.0 + c[8] / 5760.0) * 2 - 180;
    latitude = c[5] / 24.0 + (c[1] * 10 + c[3]) + c[7] / 240.0 + c[9] / 5760.0 - 90;
}

// One axis of a locator; x is (lon + 180) / 2 or lat + 90. Every step
// truncates. The last two characters are kept inside their ranges: the
// small constant added before the 8th and 9th character would otherwise
// push a point at a sub-square's upper edge to a character past "9"/"X".
void EncodeAxis(double x, int length, QChar out[5])
{
    // Longitude 37.0458 arrives as x = 108.5229: field 10 (K), square 8, then s = trunc(0.5229 *
    // 24) = 12 (M).
    const int field = static_cast<int>(std::trunc(x / 10));
    out[0] = QChar('A' + field);
    x -= 10.0 * field;
    const int square = static_cast<int>(std::trunc(x));
    out[1] = QChar('0' + square);
    if (length < 6)
        return;
    const double f = x - std::trunc(x);
    const int s = static_cast<int>(std::trunc(f * 24));
    out[2] = QChar('A' + s);
    if (length < 8)
        return;
    // In the same example g = 0.02294, so e = trunc(5.5) = 5 and last = trunc(12.16) = 12 (M).
    const double g = f - s / 24.0 + 2.777778e-5;
    const int e = std::min(9, static_cast<int>(std::trunc(g * 240)));
    out[3] = QChar('0' + e);
    if (length < 10)
        return;
    const int last = std::clamp(static_cast<int>(std::trunc((g - e / 240.0) * 5760)), 0, 23);
    out[4] = QChar('A' + last);
}

// Both points' angles by the rounded conversion constant.
void ToRadians(double& lat1, double& lon1, double& lat2, double& lon2)
{
    for (double* angle : {&lat1, &lon1, &lat2, &lon2})
        *angle *= kDegToRad;
}

}  // namespace

bool IsCoordinate(double latitude, double longitude)
{
    // NaN fails every comparison.
    return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

bool IsValidLocator(const QString& locator)
{
    // Upper-casing can change the length (ß becomes SS), so the size is taken from l and not from
    // the argument.
    const QString l = locator.toUpper();
    return IsValidUpperLocator(l.utf16(), l.size());
}

bool LocatorToCoordinates(const QString& locator, double& latitude, double& longitude, bool centre)
{
    latitude = 0;
    longitude = 0;
    const QString l = locator.toUpper();
    if (!IsValidUpperLocator(l.utf16(), l.size()))
        return false;
    DecodeUpperLocator(l.utf16(), l.size(), centre, latitude, longitude);
    return true;
}

bool LocatorToCoordinates(const char* utf8, qsizetype size, double& latitude, double& longitude, bool centre)
{
    latitude = 0;
    longitude = 0;
    char l[10];
    // The scan goes on past ten bytes because a byte of 0x80 or above anywhere hands the text to
    // the QString overload; ı, for one, upper-cases to a plain I. Only the first ten characters
    // are stored.
    for (qsizetype i = 0; i < size; ++i) {
        const char c = utf8[i];
        if (uchar(c) >= 0x80)  // the text's own upper case decides
            return LocatorToCoordinates(QString::fromUtf8(utf8, size), latitude, longitude, centre);
        if (i < 10)
            l[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    if (size > 10 || !IsValidUpperLocator(l, size))
        return false;
    DecodeUpperLocator(l, size, centre, latitude, longitude);
    return true;
}

void CoordinatesToLocator(int length, QString& locator, double latitude, double longitude)
{
    locator.clear();
    if (!IsCoordinate(latitude, longitude))
        return;  // and every axis value below stays a small whole number
    QChar lon[5], lat[5];
    EncodeAxis((longitude + 180) / 2, length, lon);
    EncodeAxis(latitude + 90, length, lat);
    locator.reserve(length);
    locator += lon[0];
    locator += lat[0];
    locator += lon[1];
    locator += lat[1];
    // One pass per further pair: none for length 4, one for 6, three for 10. EncodeAxis has filled
    // just as many entries.
    for (int i = 2; i < 5 && locator.size() < length; ++i) {
        locator += lon[i];
        locator += lat[i];
    }
}

void GetCallCountryLocator(const QString& call, int length, QString& locator)
{
    locator.clear();
    TCountryData data;
    GetCountryDataForCall(call, TodayDayNumber(), data);
    if (data.MainPref.isEmpty())
        return;
    CoordinatesToLocator(length, locator, data.Lat, data.Lon);
}

double NormalizeAngle(double angle)
{
    if (angle < -kPi)
        return angle + kTwoPi;
    if (angle > kPi)
        return angle - kTwoPi;
    return angle;
}

double GetDistanceKm(double lat1, double lon1, double lat2, double lon2)
{
    if (lat1 == lat2 && lon1 == lon2)
        return 0;
    ToRadians(lat1, lon1, lat2, lon2);
    const double c = std::cos(lat1) * std::cos(lat2) * std::cos(lon2 - lon1) + std::sin(lat1) * std::sin(lat2);
    // Rounding can push the cosine of a tiny arc past 1.
    const double d = std::acos(std::clamp(c, -1.0, 1.0));
    // The arc goes from radians to degrees, then to kilometres at 111.1 per degree.
    // TGreatCircleWalk uses kEarthRadiusKm instead, about 111.12 km per degree, so a point it
    // places measures slightly nearer here.
    return d * kKmPerDegree * kRadToDeg;
}

double GetAzimuth(double lat1, double lon1, double lat2, double lon2)
{
    if (lat1 == lat2 && lon1 == lon2)
        return 0;
    ToRadians(lat1, lon1, lat2, lon2);
    // Start minus target, so a target to the east gives a negative angle and the return flips it:
    // from 0, 0 to 0, 10 t is -90 and the azimuth 90; to 0, -10 t is 90 and the azimuth 270.
    const double dlon = lon1 - lon2;
    double t = std::atan2(std::sin(dlon) * std::cos(lat2),
                          std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dlon));
    t = NormalizeAngle(t) * kRadToDeg;
    return t <= 0 ? -t : 360 - t;
}

double LongPathAzimuth(double azimuth)
{
    // 270 gives 450 and then 90; 180 gives 360, which stays 360 and does not become 0.
    double result = azimuth + 180;
    while (result > 360)
        result -= 360;
    return result;
}

double GetDistanceToLocator(const QString& locator, double fallbackLat, double fallbackLon, double homeLat,
                            double homeLon)
{
    double lat = fallbackLat, lon = fallbackLon;
    double locLat, locLon;
    // An empty or invalid locator leaves the fallback position in use.
    if (LocatorToCoordinates(locator, locLat, locLon, true)) {
        lat = locLat;
        lon = locLon;
    }
    return GetDistanceKm(homeLat, homeLon, lat, lon);
}

void GetPointAtDistance(double& latitude, double& longitude, double startLat, double startLon, double bearing,
                        double distanceKm)
{
    TGreatCircleWalk(startLat, startLon, bearing).PointAt(distanceKm, latitude, longitude);
}

TGreatCircleWalk::TGreatCircleWalk(double startLat, double startLon, double bearing)
{
    const double lat1 = startLat * kDegToRad;
    FLon1 = startLon * kDegToRad;
    const double b = bearing * kDegToRad;
    FSinLat1 = std::sin(lat1);
    FCosLat1 = std::cos(lat1);
    FSinB = std::sin(b);
    FCosB = std::cos(b);
}

void TGreatCircleWalk::PointAt(double distanceKm, double& latitude, double& longitude) const
{
    const double a = distanceKm / kEarthRadiusKm;
    PointAtArc(std::sin(a), std::cos(a), latitude, longitude);
}

void TGreatCircleWalk::PointAtArc(double sinA, double cosA, double& latitude, double& longitude) const
{
    const double lat2 = std::asin(FSinLat1 * cosA + FCosLat1 * sinA * FCosB);
    const double dlon = std::atan2(FSinB * sinA * FCosLat1, cosA - FSinLat1 * std::sin(lat2));
    // The folded angle minus pi lies between -2 pi and 0, and the test below completes the fold.
    // Longitude 30 with no difference: 210 folds to -150, becomes -330, and adding 360 restores
    // 30.
    const double lon2 = NormalizeAngle(FLon1 - dlon + kPi) - kPi;
    latitude = lat2 * kRadToDeg;
    longitude = lon2 * kRadToDeg;
    if (longitude < -180)
        longitude += 360;
}

TGreatCircleSteps::TGreatCircleSteps(double stepKm) : FStep(stepKm)
{
    // About 20001.6 km; with a 100 km step the table gets 201 entries. The loop sums d as WalkArcs
    // does, so entry k belongs to the k-th step there. A step of 0 or less leaves the table empty
    // instead of looping forever.
    const double half = kPi * kEarthRadiusKm;
    for (double d = stepKm; stepKm > 0 && d < half + stepKm; d += stepKm) {
        const double a = d / kEarthRadiusKm;
        FSin.push_back(std::sin(a));
        FCos.push_back(std::cos(a));
    }
}

void DegreesToCoordinate(double degrees, TDegMinSec& value)
{
    value.Negative = degrees < 0;
    const double a = std::fabs(degrees);
    // -37.5125 gives Negative, 37 degrees, 30 minutes (0.5125 * 60 = 30.75) and 45 seconds.
    const double whole = std::trunc(a);
    const double fraction = a - whole;
    value.Degrees = static_cast<uint16_t>(whole);
    value.Minutes = static_cast<uint16_t>(std::trunc(fraction * 60));
    value.Seconds = (fraction - value.Minutes / 60.0) * 3600;
}

double CoordinateToDegrees(const TDegMinSec& value)
{
    const double result = value.Degrees + value.Minutes / 60.0 + value.Seconds / 3600;
    return value.Negative ? -result : result;
}

bool IsValidDegMinSec(const TDegMinSec& value, bool isLongitude)
{
    const int maxDegrees = isLongitude ? 180 : 90;
    // Written as !(x < 60) so that NaN seconds are rejected too.
    if (value.Degrees > maxDegrees || value.Minutes >= 60 || !(value.Seconds < 60))
        return false;
    // The limit itself is allowed only as a whole: 90 0 0 passes for a latitude, 90 0 1 does not.
    if (value.Degrees == maxDegrees && (value.Minutes != 0 || value.Seconds != 0))
        return false;
    return true;
}

bool StrToCoordinate(const QString& degrees, const QString& minutes, const QString& seconds, TDegMinSec& value,
                     bool isLongitude)
{
    bool okD = false, okM = false, okS = false;
    const QLocale locale;
    const qlonglong d = std::llabs(degrees.trimmed().toLongLong(&okD));
    const qlonglong m = std::llabs(minutes.trimmed().toLongLong(&okM));
    const double s = std::fabs(locale.toDouble(seconds.trimmed(), &okS));
    // Checked before the casts to 16 bits, where 65626 would wrap to a plausible 90. On this
    // return `value` is untouched.
    if (!okD || !okM || !okS || d > 0xFFFF || m > 0xFFFF || !std::isfinite(s))
        return false;
    // Read from the text because an integer zero has no sign: "-0" with 30 minutes is minus half a
    // degree.
    value.Negative = degrees.startsWith(u'-');
    value.Degrees = static_cast<uint16_t>(d);
    value.Minutes = static_cast<uint16_t>(m);
    value.Seconds = s;
    return IsValidDegMinSec(value, isLongitude);
}

bool StrToDegrees(const QString& degrees, const QString& minutes, const QString& seconds, double& value,
                  bool isLongitude)
{
    TDegMinSec dms;
    if (!StrToCoordinate(degrees, minutes, seconds, dms, isLongitude)) {
        value = 0;
        return false;
    }
    value = CoordinateToDegrees(dms);
    return true;
}

bool CoordinateToStr(const TDegMinSec& value, bool isLongitude, QString& degrees, QString& minutes, QString& seconds)
{
    if (!IsValidDegMinSec(value, isLongitude)) {
        degrees.clear();
        minutes.clear();
        seconds.clear();
        return false;
    }
    degrees = (value.Negative ? QStringLiteral("-") : QString()) + QString::number(value.Degrees);
    minutes = QString::number(value.Minutes);
    // Halves go to the even neighbour.
    seconds = QString::number(static_cast<long long>(std::nearbyint(value.Seconds)));
    return true;
}
