#pragma once
// The three map projections as values, without a window: the azimuthal
// equidistant disc about a centre, the equirectangular flat map in fixed
// point, and the orthographic globe with its turn and tilt. Coordinates in
// degrees (north, east positive), pixels of the base bitmap.
#include <QPoint>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

class TGreatCircleSteps;
class TGreatCircleWalk;

using TPixelList = std::vector<QPoint>;

// The 100 km steps of the paths the maps draw.
const TGreatCircleSteps& PathSteps();

// To the nearest integer, halves away from zero (std::lround, worked out
// in line for the values a map's pixels take).
inline int RoundInt(double v)
{
    if (!(std::fabs(v) < 1e9))
        return int(std::lround(v));
    const int64_t whole = int64_t(v);      // towards zero
    const double part = v - double(whole);  // exact
    // Without branches: the halves of a map's many points fall either way.
    return int(whole + int64_t(part >= 0.5) - int64_t(part <= -0.5));
}

struct TCoordinate;

// A drawn great-circle path in base-bitmap pixels.
struct TCallPath {
    bool Drawn = false;  // false: start and end on one pixel, nothing drawn
    std::vector<TPixelList> Lines;
    QPoint End;
    bool EndVisible = false;
    double Distance = 0, Azimuth = 0;
    int PenWidth = 0;        // 0: the current pen's
    bool RedPen = false;     // the path was split at the map edge: drawn in 255

    // Starts a path from the start and end pixels: nothing drawn when they
    // are one pixel (false); else distance and bearing set, the end visible.
    bool Start(const QPoint& start, const QPoint& end, const TCoordinate& from, const TCoordinate& to);
};

// The thin one-colour paths of many QSOs, in their order, as far as a
// picture of them needs: each path's end and the segments of its lines
// (the classic integer line, both ends included) that a later path does
// not draw again; a segment drawn again covers the same pixels in the
// same colour later, so the picture stays the same.
struct TPathPlan {
    struct TSegment {
        int16_t X0, Y0, X1, Y1;
    };
    std::vector<uint8_t> Drawn;     // the path has lines and a visible end
    std::vector<QPoint> End;
    std::vector<uint32_t> First;    // path i's segments: [First[i], First[i + 1])
    std::vector<TSegment> Segments;
};

// Distance from the centre drawn at the rim of the azimuthal disc, km.
constexpr double kAzimuthRimKm = 19998;
// Inset of clipped coastline points from the rim, pixels.
constexpr int kAzimuthRimMargin = 5;

struct TAzimuthalProjection {
    int Cx = 0, Cy = 0, R = 0;
    double CenterLat = 0, CenterLon = 0;

    // The pixel of the point; returns its bearing from the centre.
    double ProjectPoint(double lon, double lat, int& x, int& y) const;
    // Base-bitmap pixel to the place; false outside the disc.
    bool PixelToLatLon(int x, int y, double& bearing, double& distance, double& lon, double& lat) const;
    // The pixel at radius r on bearing a (degrees), to the nearest integers.
    QPoint RimPoint(double a, int r) const;
};

// Builds an outline on the azimuthal disc: points beyond the rim less the
// margin come onto it along their bearing, and bearings more than 3° apart
// are joined by an arc at whole degrees.
class TAzimuthOutline {
public:
    explicit TAzimuthOutline(const TAzimuthalProjection& projection) : P(projection) {}
    void Append(int bearing, int x, int y);
    // The first point again (so the last stretch gets its arc), then that
    // repeated point removed.
    void Close();
    TPixelList Points;

private:
    const TAzimuthalProjection& P;
    int FLastBearing = 0;
    int FFirstBearing = 0;
    QPoint FFirst;
};

// The points of a walk in whole arc-minutes, exactly RoundInt(degrees * 60)
// of the walk's own PointAtArc (the flat map's pixels are whole minutes):
// the arc tangents come from a table and a short series, whose error
// (about 1e-15 radians, 1e-12 minutes) lies far inside the margin kept
// from every rounding edge and from the seams of the longitude; a point
// within the margin, or near a pole, is the walk's own.
class TMinuteWalk {
public:
    explicit TMinuteWalk(const TGreatCircleWalk& walk) : W(walk) {}
    void PointAtArc(double sinArc, double cosArc, int& latMinutes, int& lonMinutes) const;

private:
    const TGreatCircleWalk& W;
};

struct TFlatProjection {
    int W = 0, H = 0;
    int Shift = 0;
    uint32_t Koef = 0;  // pixels per arc-minute scaled by 2^Shift
    int MinutsPerPixel = 0;

    // Height W / 2; the largest shift of 20 and below whose factor stays
    // under 99420 (so 99420 * 21600 stays below 2^31).
    static TFlatProjection ForWidth(int width);
    // Arc-minutes to pixels, limited to the bitmap.
    void MinutesToXY(int latMinutes, int lonMinutes, int& x, int& y) const;
    // The same without the limits: longitudes past ±180° land beside the map.
    QPoint MinutesToXYUnclamped(int latMinutes, int lonMinutes) const;
    void LatLonToXY(double lon, double lat, int& x, int& y) const;
    // A panel pixel under the pan offsets to the place.
    void PixelToLatLon(int x, int y, int leftSdvig, int topSdvig, double& lon, double& lat) const;
};

// The edges between the flat map's pixels, for the pixels of walks'
// points worked out without arc tangents (TFlatPixelWalk): the rows by the
// sine of the latitude, the columns by the direction of the longitude,
// each a list of the values where the pixel changes, found once per
// projection, with zones left out near the poles and the seam at 180
// degrees.
class TFlatPixelEdges {
public:
    explicit TFlatPixelEdges(const TFlatProjection& projection);
    const TFlatProjection& Projection() const { return FProjection; }

    // A step function of a double: the value of each interval between
    // thresholds, found through buckets of the range.
    struct TSteps {
        std::vector<double> T;  // -inf, the thresholds ascending, +inf
        std::vector<int> V;     // V[i]: the value on [T[i - 1], T[i]); kNoValue in a zone left out
        std::vector<int> First; // per bucket: an index at or below the first threshold above it
        double Low = 0, Scale = 0;
        // The interval i of v and its value; false when v lies within the
        // margin of an end or the interval has no value.
        bool At(double v, double margin, int& value, size_t& i) const
        {
            const double f = (v - Low) * Scale;
            const size_t b = size_t(std::clamp(f, 0.0, double(First.size() - 1)));
            i = size_t(First[b]);
            while (T[i] <= v)
                ++i;
            value = V[i];
            return v - T[i - 1] > margin && T[i] - v > margin && value != kNoValue;
        }
    };
    static constexpr int kNoValue = INT32_MIN;
    // Far above the error of the sine of the latitude (a few units of the
    // last place from the walk's) and of the longitude's direction (about
    // 1e-12 radians where the walk's longitude is well conditioned), far
    // below a pixel.
    static constexpr double kRowMargin = 1e-12, kColumnMargin = 1e-9;
    // A stand-in for the angle of (x, y), not both 0, rising with it: 0 at
    // (1, 0), 1 at (0, 1), 2 at (-1, 0), 3 at (0, -1), below 4 on the way
    // back; its rate is between a half and one per radian.
    static double PseudoAngle(double x, double y)
    {
        const double ax = std::fabs(x), ay = std::fabs(y);
        const int sx = std::signbit(x) ? 1 : 0, sy = std::signbit(y) ? 1 : 0;
        const int quadrant = 2 * sy + (sx ^ sy);
        const double share[2] = {ay, ax};
        return quadrant + share[quadrant & 1] / (ax + ay);
    }
    // Rows by the sine of the latitude; columns by the pseudo-angle of the
    // longitude's direction turned half a turn (0 at -180 degrees), with
    // each column threshold's direction (cosine, sine of the longitude).
    TSteps Rows, Columns;
    std::vector<QPointF> ColumnDirections;

private:
    TFlatProjection FProjection;
};

struct TGlobeProjection {
    int Cx = 0, Cy = 0, R = 0;
    int Alfa = 0;  // tilt, degrees -90..90
    int Beta = 0;  // turn, degrees 0..360

    // The pixel of the point; true when it lies on the visible side.
    bool ProjectPoint(double lon, double lat, int& x, int& y) const;
    // Base-bitmap pixel to the place; false outside the disc.
    bool PixelToLatLon(int x, int y, double& lon, double& lat) const;
    // The pixel moved onto the rim along the ray from the centre.
    QPoint PushToRim(const QPoint& p) const;
    // Radians clockwise from the top of the disc.
    double RimAngle(const QPoint& p) const;
    // Rim points at whole degrees strictly between the two rim pixels.
    void AddRimArc(TPixelList& list, const QPoint& from, const QPoint& to) const;
};

// The points of a World.dat polygon a map uses at its scale: a point is
// used when its latitude or longitude differs from the last used one by at
// least minutsPerPixel arc-minutes; the start lies off the map, so the
// first point is always used.
class TUsedPoints {
public:
    explicit TUsedPoints(int minutsPerPixel)
        : FStep(minutsPerPixel), FLat(minutsPerPixel + 10800), FLon(minutsPerPixel + 5800) {}
    bool Use(const QPoint& point)
    {
        if (std::abs(point.y() - FLat) < FStep && std::abs(point.x() - FLon) < FStep)
            return false;
        FLat = point.y();
        FLon = point.x();
        return true;
    }

private:
    int FStep, FLat, FLon;
};

// Even-odd test of the polygon points[0..high] (closed when the last point
// differs from the first); false with fewer than 2 points.
bool PointInPolygon(const TPixelList& points, int high, const QPoint& p);
