#pragma once
// What the map tests share: independent textbook formulas to check the
// program's projections and sun against, and a fixed station (home,
// colours, clock at UTC) with the built World.dat loaded.
#include "maps/WorldData.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QDateTime>
#include <QTimeZone>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace mapstest {

constexpr double kPiD = 3.14159265358979323846;
inline double Rad(double d) { return d * kPiD / 180; }
inline double Deg(double r) { return r * 180 / kPiD; }

// NOAA's general solar position series (fractional year): the sun's
// declination and the longitude where it stands at noon, degrees.
inline void NoaaSubSolarPoint(const QDateTime& utc, double& lat, double& lon)
{
    const QDate d = utc.date();
    const QTime t = utc.time();
    const double hour = t.hour() + t.minute() / 60.0 + t.second() / 3600.0;
    const double g = 2 * kPiD / d.daysInYear() * (d.dayOfYear() - 1 + (hour - 12) / 24);
    const double eqTime = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                    0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
    const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
                        0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    lat = Deg(decl);
    lon = std::remainder(-15 * (hour - 12 + eqTime / 60), 360.0);
}

// Angular distance of two places on the sphere, degrees.
inline double AngularDistance(double lat1, double lon1, double lat2, double lon2)
{
    const double c = std::sin(Rad(lat1)) * std::sin(Rad(lat2)) +
                     std::cos(Rad(lat1)) * std::cos(Rad(lat2)) * std::cos(Rad(lon2 - lon1));
    return Deg(std::acos(std::clamp(c, -1.0, 1.0)));
}

// The place `angle` degrees from (lat, lon) on the bearing (clockwise from north).
inline void Destination(double lat, double lon, double bearing, double angle, double& outLat, double& outLon)
{
    const double f1 = Rad(lat), d = Rad(angle), b = Rad(bearing);
    const double f2 = std::asin(std::sin(f1) * std::cos(d) + std::cos(f1) * std::sin(d) * std::cos(b));
    const double l2 = Rad(lon) + std::atan2(std::sin(b) * std::sin(d) * std::cos(f1), std::cos(d) - std::sin(f1) * std::sin(f2));
    outLat = Deg(f2);
    outLon = std::remainder(Deg(l2), 360.0);
}

// Equirectangular: longitude -180..180 across w, latitude 90..-90 down h.
inline QPointF Equirectangular(double lat, double lon, int w, int h)
{
    return QPointF((lon + 180) / 360 * w, (90 - lat) / 180 * h);
}

// Azimuthal equidistant about (lat0, lon0): the rim (radius r) lies
// rimKm away on a sphere of radius earthKm.
inline QPointF AzimuthalEquidistant(double lat0, double lon0, double lat, double lon, int cx, int cy, int r,
                                    double earthKm, double rimKm)
{
    const double f0 = Rad(lat0), f = Rad(lat), dl = Rad(lon - lon0);
    const double c = std::acos(std::clamp(std::sin(f0) * std::sin(f) + std::cos(f0) * std::cos(f) * std::cos(dl), -1.0, 1.0));
    const double k = c < 1e-12 ? 1 : c / std::sin(c);
    const double x = k * std::cos(f) * std::sin(dl);
    const double y = k * (std::cos(f0) * std::sin(f) - std::sin(f0) * std::cos(f) * std::cos(dl));
    const double scale = earthKm / rimKm * r;
    return QPointF(cx + x * scale, cy - y * scale);
}

// Orthographic about (lat0, lon0) with radius r; false on the far side.
inline bool Orthographic(double lat0, double lon0, double lat, double lon, int cx, int cy, int r, QPointF& out)
{
    const double f0 = Rad(lat0), f = Rad(lat), dl = Rad(lon - lon0);
    const double cosc = std::sin(f0) * std::sin(f) + std::cos(f0) * std::cos(f) * std::cos(dl);
    out = QPointF(cx + r * std::cos(f) * std::sin(dl), cy - r * (std::cos(f0) * std::sin(f) - std::sin(f0) * std::cos(f) * std::cos(dl)));
    return cosc > 0;
}

// Each channel of a colour value (red in the low byte) less amount, not below 0.
inline QRgb Darkened(uint32_t color, int amount)
{
    auto ch = [amount](int v) { return std::max(0, v - amount); };
    return qRgb(ch(color & 0xFF), ch((color >> 8) & 0xFF), ch((color >> 16) & 0xFF));
}

inline TDateTime Utc(int y, int mo, int d, int h, int mi)
{
    return QDateTimeToDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC));
}

// The fixed station of the window tests: home in Berlin, the default map
// colours, the clock at the given UTC time with no zone offset, the built
// World.dat.
struct TMapStation {
    explicit TMapStation(TDateTime utcNow = Utc(2024, 3, 20, 12, 0))
    {
        TZrIniFile time;
        time.WriteBool(QStringLiteral("TimeSetup"), QStringLiteral("UseTimeZone"), false);
        time.WriteFloat(QStringLiteral("TimeSetup"), QStringLiteral("UTC"), 0);
        ReadTimeSetup(time);
        SetNow(utcNow);
        SavedHome = MyData().HomeCoordinate;
        MyData().HomeCoordinate = TCoordinate{52.52, 13.40};
        MapColors() = TMapColors();
        SetWorldDataFile(QStringLiteral(KAVRO_PROGRAM_DIR "/World.dat"));
        FreeWorldData();
        EXPECT_TRUE(LoadWorldData());
    }
    ~TMapStation()
    {
        SetLocalNowSource(nullptr);
        MyData().HomeCoordinate = SavedHome;
        TZrIniFile time;
        ReadTimeSetup(time);
    }
    void SetNow(TDateTime utc)
    {
        SetLocalNowSource([utc] { return utc; });
    }
    TCoordinate SavedHome;
};

}  // namespace mapstest
