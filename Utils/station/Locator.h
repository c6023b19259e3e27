#pragma once
#include <QString>
#include <cmath>
#include <cstdint>
#include <vector>

// Geographic arithmetic: Maidenhead locators, great-circle distance and
// bearing, the point at a distance along a bearing, and the
// degrees-minutes-seconds form of coordinates. Degrees throughout,
// latitudes north positive, longitudes east positive. Pure functions, safe
// on any thread.

struct TCoordinate {
    double Lat = 0;
    double Lon = 0;
};

struct TDegMinSec {
    uint16_t Degrees = 0;
    uint16_t Minutes = 0;
    double Seconds = 0;
    bool Negative = false;  // south or west
};

// The rounded constants the results depend on.
constexpr double kDegToRad = 0.017453;
constexpr double kRadToDeg = 57.295781;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kKmPerDegree = 111.1;
constexpr double kEarthRadiusKm = 6366.71;

// A point on the globe: finite, latitude within +-90, longitude within +-180.
bool IsCoordinate(double latitude, double longitude);
// Locators of 4, 6, 8 or 10 characters, any case.
bool IsValidLocator(const QString& locator);
// False (both 0) for an invalid locator. With `centre` the point just
// north-east of the cell's centre, else its south-west corner.
bool LocatorToCoordinates(const QString& locator, double& latitude, double& longitude, bool centre);
// The same for the locator's UTF-8 bytes (read in place when they are ASCII).
bool LocatorToCoordinates(const char* utf8, qsizetype size, double& latitude, double& longitude, bool centre);
// The locator of `length` (4, 6, 8 or 10) of the cell holding the point;
// latitude below 90, longitude below 180 (those give the letter S). Empty
// for what is no coordinate (IsCoordinate).
void CoordinatesToLocator(int length, QString& locator, double latitude, double longitude);
// The locator of the coordinates of the call's country (today); empty when
// the call resolves to no country.
void GetCallCountryLocator(const QString& call, int length, QString& locator);

// Folds an angle in radians once into -pi..pi.
double NormalizeAngle(double angle);
double GetDistanceKm(double lat1, double lon1, double lat2, double lon2);
double GetAzimuth(double lat1, double lon1, double lat2, double lon2);
double LongPathAzimuth(double azimuth);
double GetDistanceToLocator(const QString& locator, double fallbackLat, double fallbackLon, double homeLat,
                            double homeLon);
// The point reached from the start along `bearing` after `distanceKm`. The
// longitude difference is subtracted, so the point lies on bearing
// 360 - bearing in the east-positive convention: pass 360 - b for bearing b.
void GetPointAtDistance(double& latitude, double& longitude, double startLat, double startLon, double bearing,
                        double distanceKm);
// The points of GetPointAtDistance along one start and bearing: what they
// share is worked out once, for a path of many points.
class TGreatCircleWalk {
public:
    TGreatCircleWalk(double startLat, double startLon, double bearing);
    void PointAt(double distanceKm, double& latitude, double& longitude) const;
    // The same from the sine and cosine of the arc (distance / earth radius).
    void PointAtArc(double sinArc, double cosArc, double& latitude, double& longitude) const;
    // What the points share: the start's longitude (radians), the sine and
    // cosine of its latitude and of the bearing.
    double Lon1() const { return FLon1; }
    double SinLat1() const { return FSinLat1; }
    double CosLat1() const { return FCosLat1; }
    double SinB() const { return FSinB; }
    double CosB() const { return FCosB; }

private:
    double FLon1, FSinLat1, FCosLat1, FSinB, FCosB;
};

// A walk in fixed steps (step, 2 step, ... km, summed as a loop sums them)
// with the arcs' sines and cosines worked out once for all walks, up to
// half the earth's circumference; the points are those of PointAt.
class TGreatCircleSteps {
public:
    explicit TGreatCircleSteps(double stepKm);
    // f(lat, lon) for each step's point while its distance is below distanceKm.
    template <class F>
    void Walk(const TGreatCircleWalk& walk, double distanceKm, F&& f) const
    {
        WalkArcs(distanceKm, [&](double sinArc, double cosArc) {
            double lat = 0, lon = 0;
            walk.PointAtArc(sinArc, cosArc, lat, lon);
            f(lat, lon);
        });
    }
    // f(sine, cosine) of each step's arc, the same steps as Walk.
    template <class F>
    void WalkArcs(double distanceKm, F&& f) const
    {
        size_t k = 0;
        for (double d = FStep; d < distanceKm; d += FStep, ++k) {
            if (k < FSin.size()) {
                f(FSin[k], FCos[k]);
            } else {
                const double a = d / kEarthRadiusKm;
                f(std::sin(a), std::cos(a));
            }
        }
    }

private:
    double FStep;
    std::vector<double> FSin, FCos;
};

void DegreesToCoordinate(double degrees, TDegMinSec& value);
double CoordinateToDegrees(const TDegMinSec& value);
bool IsValidDegMinSec(const TDegMinSec& value, bool isLongitude);
bool StrToCoordinate(const QString& degrees, const QString& minutes, const QString& seconds, TDegMinSec& value,
                     bool isLongitude);
bool StrToDegrees(const QString& degrees, const QString& minutes, const QString& seconds, double& value,
                  bool isLongitude);
bool CoordinateToStr(const TDegMinSec& value, bool isLongitude, QString& degrees, QString& minutes, QString& seconds);
