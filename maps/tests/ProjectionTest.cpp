#include "MapsTestSupport.h"
#include "maps/AzimuthForm.h"
#include "maps/FlatPathPlan.h"
#include "maps/MapProjections.h"
#include "Utils/station/Locator.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

using namespace mapstest;

namespace {
struct TPlace {
    const char* Name;
    double Lat, Lon;
};
const TPlace kPlaces[] = {
    {"New York", 40.71, -74.01}, {"Tokyo", 35.68, 139.69}, {"Cairo", 30.04, 31.24}, {"Sydney", -33.87, 151.21},
    {"Reykjavik", 64.15, -21.94}, {"Santiago", -33.45, -70.67}, {"Anchorage", 61.22, -149.90}, {"Equator", 0, 0},
};
}  // namespace

TEST(FlatProjection, ScaleExamples)
{
    const TFlatProjection p600 = TFlatProjection::ForWidth(600);
    EXPECT_EQ(p600.W, 600);
    EXPECT_EQ(p600.H, 300);
    EXPECT_EQ(p600.MinutsPerPixel, 36);
    EXPECT_EQ(p600.Shift, 20);
    EXPECT_EQ(p600.Koef, 29127u);
    int x = 0, y = 0;
    p600.LatLonToXY(0, 0, x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(299, 149));  // the shift truncates
    const TFlatProjection p21600 = TFlatProjection::ForWidth(21600);
    EXPECT_EQ(p21600.Shift, 16);
    EXPECT_EQ(p21600.Koef, 65536u);
    // The capped base side keeps the products in range.
    const TFlatProjection p8192 = TFlatProjection::ForWidth(8192);
    p8192.MinutesToXY(-5400, 10800, x, y);
    EXPECT_NEAR(x, 8192, 1);
    EXPECT_NEAR(y, 4096, 1);
}

TEST(FlatProjection, AgainstEquirectangularAndBack)
{
    for (int w : {600, 1920, 8192}) {
        const TFlatProjection p = TFlatProjection::ForWidth(w);
        for (const TPlace& place : kPlaces) {
            SCOPED_TRACE(std::string(place.Name) + " at " + std::to_string(w));
            int x = 0, y = 0;
            p.LatLonToXY(place.Lon, place.Lat, x, y);
            // The fixed point truncates: the pixel the exact place falls in.
            const QPointF e = Equirectangular(place.Lat, place.Lon, p.W, p.H);
            EXPECT_LE(std::fabs(x - std::floor(e.x())), 1.0);
            EXPECT_LE(std::fabs(y - std::floor(e.y())), 1.0);
            double lon = 0, lat = 0;
            p.PixelToLatLon(x, y, 0, 0, lon, lat);
            EXPECT_NEAR(lon, place.Lon, 360.0 / w * 1.5);
            EXPECT_NEAR(lat, place.Lat, 180.0 / p.H * 1.5);
        }
    }
    // The pan offsets and the wrap: a map width further is the same place.
    const TFlatProjection p = TFlatProjection::ForWidth(600);
    double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
    p.PixelToLatLon(100, 80, 450, 0, lon1, lat1);
    p.PixelToLatLon(100, 80, 450 - 600, 0, lon2, lat2);
    EXPECT_NEAR(lon1, lon2, 0.01);
    EXPECT_GE(lon1, -180);
    EXPECT_LE(lon1, 180);
    p.PixelToLatLon(0, 1000, 0, 0, lon1, lat1);
    EXPECT_EQ(lat1, -90);
}

TEST(AzimuthalProjection, AgainstAzimuthalEquidistantAndBack)
{
    for (const TPlace& centre : {TPlace{"Berlin", 52.52, 13.40}, TPlace{"Sydney", -33.87, 151.21}}) {
        TAzimuthalProjection p;
        p.Cx = 400;
        p.Cy = 300;
        p.R = 300;
        p.CenterLat = centre.Lat;
        p.CenterLon = centre.Lon;
        for (const TPlace& place : kPlaces) {
            SCOPED_TRACE(std::string(place.Name) + " from " + centre.Name);
            int x = 0, y = 0;
            p.ProjectPoint(place.Lon, place.Lat, x, y);
            const QPointF e = AzimuthalEquidistant(centre.Lat, centre.Lon, place.Lat, place.Lon, p.Cx, p.Cy, p.R,
                                                   kEarthRadiusKm, kAzimuthRimKm);
            EXPECT_LE(std::fabs(x - e.x()), 1.0);
            EXPECT_LE(std::fabs(y - e.y()), 1.0);
            double bearing = 0, distance = 0, lon = 0, lat = 0;
            ASSERT_TRUE(p.PixelToLatLon(x, y, bearing, distance, lon, lat));
            // One pixel is 67 km here: the way back lands within it.
            EXPECT_LT(AngularDistance(lat, lon, place.Lat, place.Lon), 1.0);
        }
    }
    TAzimuthalProjection p;
    p.Cx = p.Cy = p.R = 100;
    double b = 0, d = 0, lon = 0, lat = 0;
    EXPECT_FALSE(p.PixelToLatLon(100, 201, b, d, lon, lat));  // outside the disc
    ASSERT_TRUE(p.PixelToLatLon(100, 100, b, d, lon, lat));
    EXPECT_EQ(b, 0);
    EXPECT_EQ(d, 0);
}

TEST(AzimuthalProjection, OutlineRimAndArcs)
{
    TAzimuthalProjection p;
    p.Cx = p.Cy = p.R = 100;
    {
        // A point on the rim comes 5 pixels inside it, on its bearing.
        TAzimuthOutline o(p);
        o.Append(90, 200, 100);
        ASSERT_EQ(o.Points.size(), 1u);
        EXPECT_EQ(o.Points[0], QPoint(195, 100));
    }
    {
        // 3 degrees apart: joined directly; 4: an arc point between.
        TAzimuthOutline o(p);
        o.Append(10, p.RimPoint(10, 50).x(), p.RimPoint(10, 50).y());
        o.Append(13, p.RimPoint(13, 50).x(), p.RimPoint(13, 50).y());
        EXPECT_EQ(o.Points.size(), 2u);
        o.Append(17, p.RimPoint(17, 50).x(), p.RimPoint(17, 50).y());
        EXPECT_EQ(o.Points.size(), 3u + 3u);  // 14, 15, 16 between
    }
    {
        // Across north the short way: 358 to 2 gives 359, 0, 1.
        TAzimuthOutline o(p);
        o.Append(350, p.RimPoint(350, 80).x(), p.RimPoint(350, 80).y());
        o.Append(2, p.RimPoint(2, 80).x(), p.RimPoint(2, 80).y());
        ASSERT_EQ(o.Points.size(), 2u + 11u);
        EXPECT_EQ(o.Points[1], p.RimPoint(351, 80));
        EXPECT_EQ(o.Points[10], p.RimPoint(0, 80));
    }
}

TEST(AzimuthalProjection, BearingLabelSteps)
{
    struct {
        int W, H, Step;
    } cases[] = {{120, 300, 45}, {99, 400, 90}, {149, 149, 45}, {200, 600, 30}, {399, 500, 15}, {400, 400, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(TAzimuthForm::BearingLabelStep(c.W, c.H), c.Step) << c.W << "x" << c.H;
}

TEST(GlobeProjection, AgainstOrthographicAndBack)
{
    struct {
        int Alfa, Beta;
    } views[] = {{0, 0}, {0, 285}, {30, 40}, {-60, 200}};
    for (const auto& v : views) {
        TGlobeProjection p;
        p.Cx = p.Cy = p.R = 300;
        p.Alfa = v.Alfa;
        p.Beta = v.Beta;
        for (const TPlace& place : kPlaces) {
            SCOPED_TRACE(std::string(place.Name) + " tilt " + std::to_string(v.Alfa) + " turn " + std::to_string(v.Beta));
            int x = 0, y = 0;
            const bool visible = p.ProjectPoint(place.Lon, place.Lat, x, y);
            // The view's centre: turned to longitude Beta; a tilt upwards
            // (dragging up) brings the south into view.
            QPointF e;
            const bool textbook = Orthographic(-v.Alfa, v.Beta, place.Lat, place.Lon, p.Cx, p.Cy, p.R, e);
            EXPECT_EQ(visible, textbook);
            EXPECT_LE(std::fabs(x - e.x()), 1.0);
            EXPECT_LE(std::fabs(y - e.y()), 1.0);
            // Near the rim a pixel spans more (and may round past it).
            if (!visible || std::hypot(x - p.Cx, y - p.Cy) >= 0.9 * p.R)
                continue;
            double lon = 0, lat = 0;
            ASSERT_TRUE(p.PixelToLatLon(x, y, lon, lat));
            EXPECT_LT(AngularDistance(lat, lon, place.Lat, place.Lon), 0.6);
        }
    }
    TGlobeProjection p;
    p.Cx = p.Cy = p.R = 200;
    int x = 0, y = 0;
    EXPECT_TRUE(p.ProjectPoint(0, 0, x, y));
    EXPECT_EQ(QPoint(x, y), QPoint(200, 200));
    p.ProjectPoint(0, 90, x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(200, 0));
    EXPECT_FALSE(p.ProjectPoint(180, 0, x, y));
}

TEST(GlobeProjection, RimPushAndArc)
{
    TGlobeProjection p;
    p.Cx = p.Cy = p.R = 100;
    EXPECT_EQ(p.PushToRim(QPoint(100, 40)), QPoint(100, 0));
    EXPECT_EQ(p.PushToRim(QPoint(150, 100)), QPoint(200, 100));
    EXPECT_EQ(p.PushToRim(QPoint(50, 150)), QPoint(29, 171));
    EXPECT_NEAR(p.RimAngle(QPoint(200, 100)) * kRadToDeg, 90, 0.01);
    EXPECT_NEAR(p.RimAngle(QPoint(100, 200)) * kRadToDeg, 180, 0.01);
    EXPECT_NEAR(p.RimAngle(QPoint(0, 100)) * kRadToDeg, 270, 0.01);
    TPixelList arc;
    p.AddRimArc(arc, QPoint(200, 100), QPoint(100, 200));  // 90 to 180
    EXPECT_EQ(arc.size(), 89u);
    arc.clear();
    p.AddRimArc(arc, QPoint(29, 29), QPoint(171, 29));  // 315 across the top to 45
    EXPECT_EQ(arc.size(), 89u);
    EXPECT_EQ(arc[44], QPoint(100, 0));
}

TEST(MapPolygons, PointInPolygon)
{
    const TPixelList square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(PointInPolygon(square, 3, QPoint(5, 5)));
    EXPECT_FALSE(PointInPolygon(square, 3, QPoint(15, 5)));
    EXPECT_FALSE(PointInPolygon(square, 3, QPoint(5, 10)));  // [y1, y2): the bottom edge is out
    EXPECT_TRUE(PointInPolygon(square, 3, QPoint(5, 0)));
    EXPECT_FALSE(PointInPolygon(square, 0, QPoint(5, 5)));   // fewer than 2 points
    const TPixelList closed{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    EXPECT_TRUE(PointInPolygon(closed, 4, QPoint(5, 5)));
}

// RoundInt is std::lround: halves away from zero, the doubles next to the
// halves, large and non-finite values.
TEST(MapPixels, RoundIntIsLround)
{
    const double cases[] = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                            std::nextafter(0.5, 1.0), std::nextafter(-0.5, -1.0), 1e-300, 123456.5, -123456.5,
                            999999999.5, -999999999.49, 4503599627370495.5, 1e9, -1e9, 2e9, -2e9};
    for (const double v : cases)
        EXPECT_EQ(RoundInt(v), int(std::lround(v))) << v;
    uint32_t seed = 1;
    for (int i = 0; i < 100000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double v = (double(seed) - 2147483648.0) / 4096.0 + (i % 2 ? 0.5 : 0.0);
        ASSERT_EQ(RoundInt(v), int(std::lround(v))) << v;
    }
}

namespace {
// Walks (start latitude, longitude, bearing) from everywhere: the poles,
// the date line, the bearings along the axes, and count more at random.
std::vector<std::array<double, 3>> WalksFromEverywhere(uint32_t seed, int count)
{
    std::vector<std::array<double, 3>> walks;
    for (const double lat : {90.0, -90.0, 89.99, -89.995, 0.0, 52.52, -33.9})
        for (const double lon : {180.0, -180.0, 179.99, 0.0, 13.4, -149.9})
            for (const double bearing : {0.0, 90.0, 180.0, 270.0, 360.0, 45.5})
                walks.push_back({lat, lon, bearing});
    auto next = [&seed](double range) {
        seed = seed * 1664525u + 1013904223u;
        return double(seed) / 4294967296.0 * range;
    };
    for (int i = 0; i < count; ++i)
        walks.push_back({next(180) - 90, next(360) - 180, next(360)});
    return walks;
}

// Where value(arc) changes: on short spans of the arc spread along the path
// (length long, every apart) and, with dateLine, on those over the date
// line, the last arc before the change (bisected to the last bit) and the
// span's ends.
template <class FValue>
void ForEdgesOfTheWalk(const TGreatCircleWalk& walk, bool dateLine, double every, double length, FValue&& value,
                       const std::function<void(double, double, double)>& edge)
{
    std::vector<std::pair<double, double>> spans;
    for (double from = 0.01; from < 3; from += every)
        spans.emplace_back(from, from + length);
    for (double from = 0.01; dateLine && from < 3.14; from += 0.01) {
        double lat = 0, lon1 = 0, lon2 = 0;
        walk.PointAtArc(std::sin(from), std::cos(from), lat, lon1);
        walk.PointAtArc(std::sin(from + 0.01), std::cos(from + 0.01), lat, lon2);
        if (std::fabs(lon1) > 170 && std::fabs(lon2) > 170 && (lon1 < 0) != (lon2 < 0))
            spans.emplace_back(from, from + 0.01);
    }
    for (auto [lo, hi] : spans) {
        if (value(lo) == value(hi))
            continue;
        const double from = lo, to = hi;
        while (std::nextafter(lo, hi) < hi) {
            const double mid = lo + (hi - lo) / 2;
            if (mid <= lo || mid >= hi)
                break;
            (value(mid) == value(lo) ? lo : hi) = mid;
        }
        edge(lo, from, to);
    }
}

// f(arc) for the nine arcs about the edge: four below it, the edge's, and
// four above.
template <class F>
void AboutTheEdge(double edge, F&& f)
{
    double a = edge;
    for (int k = 0; k < 4; ++k)
        a = std::nextafter(a, 0.0);
    for (int k = 0; k < 9; ++k, a = std::nextafter(a, 4.0))
        f(a);
}
}  // namespace

// The flat map's path points in whole arc-minutes are those of the walk's
// own point rounded: on walks from everywhere (the poles, the date line,
// the bearings along the axes) at every 100 km step, and at the arcs next
// to where the walk's latitude or longitude crosses a half minute or the
// date line.
TEST(FlatProjection, MinuteWalkIsTheWalkRounded)
{
    auto expectSame = [](const TGreatCircleWalk& walk, double a, const char* where) {
        const double s = std::sin(a), c = std::cos(a);
        double lat = 0, lon = 0;
        walk.PointAtArc(s, c, lat, lon);
        int latMinutes = 0, lonMinutes = 0;
        TMinuteWalk(walk).PointAtArc(s, c, latMinutes, lonMinutes);
        ASSERT_EQ(latMinutes, RoundInt(lat * 60)) << where << " arc " << a;
        ASSERT_EQ(lonMinutes, RoundInt(lon * 60)) << where << " arc " << a;
    };
    const std::vector<std::array<double, 3>> walks = WalksFromEverywhere(11, 3000);
    for (const auto& [lat, lon, bearing] : walks) {
        const TGreatCircleWalk walk(lat, lon, bearing);
        for (double d = 100; d < kPi * kEarthRadiusKm + 100; d += 100)
            expectSame(walk, d / kEarthRadiusKm, "step");
    }
    // Bisection to the last bit of the arc where the rounded latitude or
    // longitude changes, then the arcs about that edge.
    for (size_t i = 0; i < walks.size(); i += 3) {
        const TGreatCircleWalk walk(walks[i][0], walks[i][1], walks[i][2]);
        for (int coordinate = 0; coordinate < 2; ++coordinate) {
            auto minutes = [&](double a) {
                double lat = 0, lon = 0;
                walk.PointAtArc(std::sin(a), std::cos(a), lat, lon);
                return RoundInt((coordinate == 0 ? lat : lon) * 60);
            };
            ForEdgesOfTheWalk(walk, coordinate == 1, 0.37, 0.002, minutes, [&](double edge, double, double) {
                AboutTheEdge(edge, [&](double a) {
                    expectSame(walk, a, coordinate == 0 ? "latitude edge" : "longitude edge");
                });
            });
        }
    }
}

// The flat map's pixels of walks' points found among the pixel edges are
// those of the minute walk, on maps of several widths: at every 100 km
// step of walks from everywhere, and at the arcs next to where the pixel
// changes (bisected to the last bit), next to the date line and at the
// poles. A point's cell, tried on the points of walks close by as the plan
// of many paths tries it, takes in no point of another pixel.
TEST(FlatProjection, PixelWalkIsTheMinuteWalk)
{
    std::vector<std::array<double, 3>> walks = WalksFromEverywhere(23, 600);
    // Walks from a pole and walks whose step reaches one (to the last bits
    // of the walk's own radians).
    for (const double km : {0.0, 100.0, 5000.0, 12000.0})
        for (const double lon : {0.0, 179.5, -37.1}) {
            const double lat = (kPi / 2 - km / kEarthRadiusKm) / kDegToRad;
            walks.push_back({lat, lon, 0});
            walks.push_back({-lat, lon, 180});
            for (const double bearing : {10.0, 180.0, 269.0})
                if (km == 0) {
                    walks.push_back({lat, lon, bearing});
                    walks.push_back({-lat, lon, bearing});
                }
        }
    // Companions: the walk turned a little, and started a little aside.
    const double turns[][3] = {{0, 0, 1e-7}, {0, 0, 0.003}, {0, 0, -0.2}, {1e-6, -1e-6, 0}, {0.01, 0.02, 0.01}};
    for (const int width : {1920, 8192, 901, 60}) {
        SCOPED_TRACE(width);
        const TFlatProjection projection = TFlatProjection::ForWidth(width);
        const TFlatPixelEdges edges(projection);
        auto minutePixel = [&](const TGreatCircleWalk& walk, double a) {
            int latMinutes = 0, lonMinutes = 0;
            TMinuteWalk(walk).PointAtArc(std::sin(a), std::cos(a), latMinutes, lonMinutes);
            QPoint q;
            projection.MinutesToXY(latMinutes, lonMinutes, q.rx(), q.ry());
            return q;
        };
        size_t fast = 0, taken = 0;
        // The pixel at the arc and, with the cells of points nearby, that a
        // cell takes in only points of its own pixel.
        auto expectSame = [&](const TGreatCircleWalk& walk, double a, const std::vector<TFlatPixelCell>& cells,
                              const char* where) {
            const QPoint expected = minutePixel(walk, a);
            const TFlatPixelWalk pixels(walk, edges);
            TFlatPixelCell cell;
            ASSERT_EQ(pixels.PointAtArc(std::sin(a), std::cos(a), &cell), expected) << where << " arc " << a;
            ASSERT_EQ(pixels.PointAtArc(std::sin(a), std::cos(a)), expected) << where << " arc " << a;
            if (cell.ULow <= cell.UHigh) {
                ++fast;
                ASSERT_EQ(cell.Pixel, expected);
            }
            for (const TFlatPixelCell& c : cells)
                if (pixels.InCell(std::sin(a), std::cos(a), c)) {
                    ++taken;
                    ASSERT_EQ(c.Pixel, expected) << where << " arc " << a << " in the cell of another point";
                }
        };
        auto cellAt = [&](const TGreatCircleWalk& walk, double a) {
            TFlatPixelCell cell;
            TFlatPixelWalk(walk, edges).PointAtArc(std::sin(a), std::cos(a), &cell);
            return cell;
        };
        for (const auto& [lat, lon, bearing] : walks) {
            const TGreatCircleWalk walk(lat, lon, bearing);
            for (double d = 100; d < kPi * kEarthRadiusKm + 100; d += 100) {
                std::vector<TFlatPixelCell> cells;
                for (const auto& turn : turns)
                    cells.push_back(cellAt(TGreatCircleWalk(std::clamp(lat + turn[0], -90.0, 90.0), lon + turn[1],
                                                            bearing + turn[2]),
                                           d / kEarthRadiusKm));
                expectSame(walk, d / kEarthRadiusKm, cells, "step");
            }
        }
        for (size_t i = 0; i < walks.size(); i += 2) {
            const TGreatCircleWalk walk(walks[i][0], walks[i][1], walks[i][2]);
            for (int coordinate = 0; coordinate < 2; ++coordinate) {
                auto value = [&](double a) {
                    const QPoint q = minutePixel(walk, a);
                    return coordinate == 0 ? q.y() : q.x();
                };
                ForEdgesOfTheWalk(walk, coordinate == 1, 0.29, 0.004, value, [&](double edge, double from, double to) {
                    // The cells on both sides of the edge, from points a little
                    // and far away.
                    const std::vector<TFlatPixelCell> cells = {cellAt(walk, edge - 1e-9), cellAt(walk, edge + 1e-9),
                                                               cellAt(walk, from), cellAt(walk, to)};
                    AboutTheEdge(edge, [&](double a) {
                        expectSame(walk, a, cells, coordinate == 0 ? "row edge" : "column edge");
                    });
                });
            }
        }
        // Most points are found among the edges, and cells take points in.
        EXPECT_GT(fast, walks.size() * 150);
        EXPECT_GT(taken, walks.size() * 100);
    }
}
