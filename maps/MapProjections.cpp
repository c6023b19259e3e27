/*
 * Converts between places on the Earth and map pixels for an azimuthal, a flat and a globe
 * projection, and holds the geometry their drawings share. Forward conversions take degrees or
 * minutes to pixels, the inverse ones take a pixel back. Outlines are closed by points along the
 * rim of the two round maps. For great-circle walks on the flat map, TFlatPixelEdges works out in
 * advance where pixel rows and columns change, and TMinuteWalk gives whole minutes by a quick
 * calculation that hands doubtful cases to the full one. Both follow the rounding of
 * TFlatProjection, so a change there affects them too.
 */
#include "MapProjections.h"
#include "Utils/station/Locator.h"
#include <algorithm>
#include <cmath>
#include <functional>

const TGreatCircleSteps& PathSteps()
{
    // Built at the first call and shared from then on; the language makes this first use safe from
    // several threads, and the object is const.
    static const TGreatCircleSteps steps(100);
    return steps;
}

// Compares pixels, not places: two towns that fall on one pixel give false, and the path keeps the
// values it had. A caller whose end may be hidden has to set EndVisible after this call.
bool TCallPath::Start(const QPoint& start, const QPoint& end, const TCoordinate& from, const TCoordinate& to)
{
    if (start == end)
        return false;
    Drawn = true;
    Distance = GetDistanceKm(from.Lat, from.Lon, to.Lat, to.Lon);
    Azimuth = GetAzimuth(from.Lat, from.Lon, to.Lat, to.Lon);
    End = end;
    EndVisible = true;
    return true;
}

// --- Azimuthal -----------------------------------------------------------------

double TAzimuthalProjection::ProjectPoint(double lon, double lat, int& x, int& y) const
{
    const double d = GetDistanceKm(CenterLat, CenterLon, lat, lon);
    const double b = GetAzimuth(CenterLat, CenterLon, lat, lon);
    // The distance from the centre grows evenly with the kilometres: with R = 300, a place at half
    // of kAzimuthRimKm and bearing 90 lands 150 pixels right of the centre. Taking 90 - b turns a
    // clockwise bearing from north into the usual angle, and y is subtracted because rows count
    // downwards.
    const double rho = d / kAzimuthRimKm * R;
    x = Cx + int(std::trunc(std::cos((90 - b) * kDegToRad) * rho));
    y = Cy - int(std::trunc(std::sin((90 - b) * kDegToRad) * rho));
    return b;
}

bool TAzimuthalProjection::PixelToLatLon(int x, int y, double& bearing, double& distance, double& lon,
                                         double& lat) const
{
    const double d = std::hypot(double(x - Cx), double(y - Cy));
    // Off the disc, or without a radius to divide by, the outputs stay untouched.
    if (d > R || R <= 0)
        return false;
    double b = 0;
    // At the centre itself there is no direction and d is 0, so the bearing stays 0. Elsewhere
    // acos() gives 0..180, which is mirrored for the left half: a pixel straight left of the
    // centre gives 90 and becomes 270.
    if (d >= 0.5) {
        b = std::acos(std::clamp((Cy - y) / d, -1.0, 1.0)) * kRadToDeg;
        if (x < Cx)
            b = 360 - b;
    }
    bearing = b;
    distance = d / R * kAzimuthRimKm;
    GetPointAtDistance(lat, lon, CenterLat, CenterLon, 360 - b, distance);
    return true;
}

QPoint TAzimuthalProjection::RimPoint(double a, int r) const
{
    // The angle runs clockwise from the top and may lie outside 0..360, as it can when Append()
    // counts past north.
    return QPoint(Cx + RoundInt(std::sin(a * kDegToRad) * r), Cy - RoundInt(std::cos(a * kDegToRad) * r));
}

// Adds a point and fills a wide gap in bearing with rim points one degree apart, the shorter way
// round. A point beyond the margin is first pulled in along its bearing. A repeat of the last
// pixel is dropped and leaves FLastBearing as it was.
void TAzimuthOutline::Append(int bearing, int x, int y)
{
    if (!Points.empty() && Points.back() == QPoint(x, y))
        return;
    const int limit = P.R - kAzimuthRimMargin;
    if (RoundInt(std::hypot(double(x - P.Cx), double(y - P.Cy))) > limit) {
        const QPoint q = P.RimPoint(bearing, limit);
        x = q.x();
        y = q.y();
    }
    if (!Points.empty()) {
        const int delta = bearing - FLastBearing;
        const int size = std::abs(delta);
        if (size > 3 && size < 357) {
            // From 350 to 10 the difference is -340, so the short way is clockwise: 20 steps, with
            // points added at 351 to 369. Gaps of up to 3 degrees, also those across north, stay a
            // straight line.
            const bool clockwise = (delta > 0 && size <= 180) || (delta < 0 && size > 180);
            const int steps = clockwise ? ((bearing - FLastBearing) % 360 + 360) % 360
                                        : ((FLastBearing - bearing) % 360 + 360) % 360;
            const QPoint& last = Points.back();
            // Worked out before the loop, as push_back() there may move the points and leave the
            // reference last invalid. The arc keeps the distance of the last point from the
            // centre.
            const int r = std::min(limit, RoundInt(std::hypot(double(last.x() - P.Cx), double(last.y() - P.Cy))));
            for (int i = 1; i < steps; ++i) {
                const int a = clockwise ? FLastBearing + i : FLastBearing - i;
                const QPoint q = P.RimPoint(a, r);
                if (q != Points.back())
                    Points.push_back(q);
            }
        }
    }
    Points.emplace_back(x, y);
    FLastBearing = bearing;
    // Stored after the pull to the rim, so that Close() returns to the very pixel the outline
    // began with.
    if (Points.size() == 1) {
        FFirstBearing = bearing;
        FFirst = QPoint(x, y);
    }
}

// Appends the first point once more so that the gap back to it gets its arc, then takes the
// repeated point off again. If the outline already ends on its first pixel, Append() adds nothing
// and that point is the one removed.
void TAzimuthOutline::Close()
{
    if (Points.empty())
        return;
    Append(FFirstBearing, FFirst.x(), FFirst.y());
    Points.pop_back();
}

// --- Flat ------------------------------------------------------------------------

namespace {
// atan(k / 64) for k = 0 .. 64.
struct TAtanTable {
    double V[65];
    TAtanTable()
    {
        for (int k = 0; k <= 64; ++k)
            V[k] = std::atan(k / 64.0);
    }
};
// Filled once at static initialization and just read afterwards, so threads can share it.
const TAtanTable kAtanTable;

// atan2(y, x) for finite values not both 0: atan(c) of the nearest table
// step c plus the series of atan(r), r = (t - c) / (1 + t c) at most 1/128,
// to r^7 (the rest is below 1e-19). The quadrant is set without branches
// (the signs of random points would be guessed wrong half the time).
inline double TableAtan2(double y, double x)
{
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double steep = ay > ax ? 1.0 : 0.0, left = x < 0 ? 1.0 : 0.0;
    // Dividing the smaller by the larger keeps t within 0..1 and k within 0..64. For y = 3 and x =
    // -4, t is 0.75, k is 48 and r is 0, so the table gives 0.6435; the left half turns it into pi
    // - 0.6435 = 2.4981.
    const double t = std::min(ax, ay) / std::max(ax, ay);
    const int k = int(t * 64 + 0.5);
    const double c = k / 64.0;
    const double r = (t - c) / (1 + t * c);
    const double r2 = r * r;
    double a = kAtanTable.V[k] + r * (1 - r2 * (1.0 / 3 - r2 * (1.0 / 5 - r2 * (1.0 / 7))));
    a = steep * (kPi / 2) + (1 - 2 * steep) * a;
    a = left * kPi + (1 - 2 * left) * a;
    return std::copysign(a, y);
}

// True when v rounds (RoundInt) to r with room: farther than the margin
// from the edges r +- 0.5 (false for what is not a number).
bool ClearOfRoundingEdge(double v, int r)
{
    // Far above the tiny difference between the quick calculation and the full one, so a value
    // that passes rounds alike in both. 12.3 passes with 0.2 to spare; 12.4999999 is 1e-7 from the
    // edge and fails.
    constexpr double Margin = 1e-6;
    return 0.5 - std::fabs(v - r) > Margin;
}
}  // namespace

// Gives whole minutes for the point at an arc whose sine and cosine are known. The quick
// calculation returns early when its result is clear of the poles, the date line and the rounding
// edges; otherwise control falls through to W.PointAtArc(), whose rounded result is the reference.
void TMinuteWalk::PointAtArc(double sinA, double cosA, int& latMinutes, int& lonMinutes) const
{
    // The walk's latitude is asin(u) and its longitude difference
    // atan2(y, x) with sin(asin(u)) in x; u stands for it here. x and y are
    // the cosines of both latitudes times the cosine and sine of that
    // difference: near a pole (their sizes below 1e-3) the difference is
    // too sensitive to u's last bit, and the walk works the point out.
    const double u = W.SinLat1() * cosA + W.CosLat1() * sinA * W.CosB();
    const double y = W.SinB() * sinA * W.CosLat1();
    const double x = cosA - W.SinLat1() * u;
    if (std::fabs(u) < 1 - 1e-9 && x * x + y * y > 1e-6) {
        // The arcsine of u written as an arctangent, so that the table serves here too. (1 - u) *
        // (1 + u) keeps more digits than 1 - u * u when u is near 1.
        const double latitude = TableAtan2(u, std::sqrt((1 - u) * (1 + u))) * kRadToDeg;
        // The longitude's seam is the step of 360 below -180 degrees (the
        // fold by a whole turn in NormalizeAngle lands within 1e-3 minutes
        // of 0 on either side, far from an edge).
        double longitude = (NormalizeAngle(W.Lon1() - TableAtan2(y, x) + kPi) - kPi) * kRadToDeg;
        // This close to the date line the last bits could decide between -180 and 180, opposite
        // edges of the map.
        if (std::fabs(longitude + 180) > 1e-7) {
            if (longitude < -180)
                longitude += 360;
            const double latM = latitude * 60, lonM = longitude * 60;
            latMinutes = RoundInt(latM);
            lonMinutes = RoundInt(lonM);
            if (ClearOfRoundingEdge(latM, latMinutes) && ClearOfRoundingEdge(lonM, lonMinutes))
                return;
        }
    }
    double lat = 0, lon = 0;
    W.PointAtArc(sinA, cosA, lat, lon);
    latMinutes = RoundInt(lat * 60);
    lonMinutes = RoundInt(lon * 60);
}

namespace {
// The steps of value(v) with the thresholds given (ascending), v in
// [low, high): each interval's value taken at its middle, none outside
// the guards.
void BuildSteps(TFlatPixelEdges::TSteps& steps, std::vector<double> thresholds, double low, double high, double guardLow,
                double guardHigh, int buckets, const std::function<int(double)>& value)
{
    // The negated test also drops thresholds that are not numbers, which would upset the sort.
    thresholds.erase(std::remove_if(thresholds.begin(), thresholds.end(),
                                    [&](double t) { return !(t > guardLow && t < guardHigh); }),
                     thresholds.end());
    thresholds.insert(thresholds.begin(), guardLow);
    thresholds.push_back(guardHigh);
    std::sort(thresholds.begin(), thresholds.end());
    steps.T.assign(1, -HUGE_VAL);
    steps.T.insert(steps.T.end(), thresholds.begin(), thresholds.end());
    steps.T.push_back(HUGE_VAL);
    steps.V.assign(steps.T.size(), TFlatPixelEdges::kNoValue);
    // V[i] belongs to the interval from T[i - 1] to T[i]. Thresholds 1 and 2 with guards 0 and 3
    // give T = -inf, 0, 1, 2, 3, inf, and the values at 0.5, 1.5 and 2.5 go to V[2] to V[4]. The
    // outer entries keep kNoValue, which marks what lies beyond the guards.
    for (size_t i = 2; i + 1 < steps.T.size(); ++i)
        steps.V[i] = value((steps.T[i - 1] + steps.T[i]) / 2);
    steps.Low = low;
    steps.Scale = buckets / (high - low);
    steps.First.assign(size_t(buckets) + 1, 1);
    // Finds a starting index for each bucket in one pass, since bucket and threshold both rise;
    // the infinite last threshold stops the inner loop. The index is set one entry early, and the
    // low end is lowered by 1e-9, so that rounding cannot make a search start too late.
    size_t i = 1;
    for (int b = 0; b <= buckets; ++b) {
        const double bucketLow = low + b / steps.Scale - 1e-9;
        while (steps.T[i] <= bucketLow)
            ++i;
        steps.First[size_t(b)] = int(std::max<size_t>(1, i - 1));
    }
}

// The direction (-cos, -sin of the longitude) of pseudo-angle p.
QPointF PseudoDirection(double p)
{
    // The whole part picks the quadrant and the rest moves along one side of the diamond |x| + |y|
    // = 1; dividing by the length brings the point to the unit circle. 0.5 gives (0.7071, 0.7071).
    // The clamp makes 4 a full turn, the same direction as 0.
    const int quadrant = std::clamp(int(p), 0, 3);
    const double f = p - quadrant;
    const double x[4] = {1 - f, -f, -(1 - f), f}, y[4] = {f, 1 - f, -f, -(1 - f)};
    return QPointF(x[quadrant], y[quadrant]) / std::hypot(x[quadrant], y[quadrant]);
}
}  // namespace

// Finds the limits of rows and columns by asking MinutesToXY() itself, so its rounding and
// clamping are carried over. Rows are keyed by the sine of the latitude and columns by a
// pseudo-angle; both rise steadily, so they can be compared without an arcsine or arctangent.
TFlatPixelEdges::TFlatPixelEdges(const TFlatProjection& projection) : FProjection(projection)
{
    auto rowOfMinutes = [this](int m) {
        int x = 0, y = 0;
        FProjection.MinutesToXY(m, 0, x, y);
        return y;
    };
    auto columnOfMinutes = [this](int m) {
        int x = 0, y = 0;
        FProjection.MinutesToXY(0, m, x, y);
        return x;
    };
    // A row ends where the rounded latitude minutes step into the next
    // row: at a half minute, whose sine is the threshold.
    std::vector<double> rows;
    // If the row changes between minutes 59 and 60, the threshold is the sine of 59.5 minutes,
    // about 0.0173.
    for (int m = -5400; m < 5400; ++m)
        if (rowOfMinutes(m) != rowOfMinutes(m + 1))
            rows.push_back(std::sin((m + 0.5) / 60 / kRadToDeg));
    BuildSteps(Rows, std::move(rows), -1, 1, -(1 - 1e-9), 1 - 1e-9, std::max(64, 4 * FProjection.H),
               [&](double u) { return rowOfMinutes(RoundInt(std::asin(u) * kRadToDeg * 60)); });
    // The walk's longitude in degrees is its angle times kRadToDeg, less a
    // whole turn and plus 360 on the eastern half; the columns' edges as
    // angles, then as pseudo-angles of the direction turned half a turn.
    auto degreesOfAngle = [](double a) { return a > 0 ? (a - kTwoPi) * kRadToDeg + 360 : a * kRadToDeg; };
    std::vector<double> columns;
    for (int m = -10800; m < 10800; ++m)
        if (columnOfMinutes(m) != columnOfMinutes(m + 1)) {
            const double degrees = (m + 0.5) / 60;
            // The inverse of degreesOfAngle, branch by branch. Both branches name the same angle
            // and differ in the last bits at most.
            const double a = degrees > 0 ? (degrees - 360) / kRadToDeg + kTwoPi : degrees / kRadToDeg;
            // The half turn makes the columns rise from west to east without a break: 180 west
            // lies at 0, 90 west at 1, longitude 0 at 2 and 90 east at 3.
            columns.push_back(PseudoAngle(-std::cos(a), -std::sin(a)));
        }
    // The seam at 180 degrees (pseudo-angle 0 and 4) is left to the minute walk.
    constexpr double Seam = 1e-6;
    BuildSteps(Columns, std::move(columns), 0, 4, Seam, 4 - Seam, std::max(64, 2 * FProjection.W), [&](double p) {
        const QPointF d = PseudoDirection(p);
        return columnOfMinutes(RoundInt(degreesOfAngle(std::atan2(-d.y(), -d.x())) * 60));
    });
    ColumnDirections.assign(Columns.T.size(), QPointF());
    // The minus sign takes the half turn back, giving the cosine and sine of the edge's own angle.
    // The infinite entries at both ends have no direction and are skipped.
    for (size_t i = 1; i + 1 < Columns.T.size(); ++i)
        ColumnDirections[i] = -PseudoDirection(Columns.T[i]);
}

TFlatProjection TFlatProjection::ForWidth(int width)
{
    TFlatProjection p;
    p.W = width;
    p.H = RoundInt(width / 2.0);
    p.MinutsPerPixel = width > 0 ? RoundInt(21600.0 / width) : 0;
    // Finds pixels per minute as the fraction Koef / 2^Shift, with the largest Shift whose factor
    // stays below 99420. Width 800 gives 38836 with Shift 20; for width 4000 that shift would give
    // 194181, so 19 is taken with 97090. Width 0 leaves Koef at 0.
    for (int n = 20; n >= 1; --n) {
        const double koef = std::round(std::ldexp(1.0, n) * width / 21600.0);
        if (koef < 99420) {
            p.Shift = n;
            p.Koef = uint32_t(koef);
            break;
        }
    }
    return p;
}

QPoint TFlatProjection::MinutesToXYUnclamped(int latMinutes, int lonMinutes) const
{
    // The product is taken in 64 bits, as unwrapped longitudes can pass the normal range. The
    // shift rounds down: at width 800 longitude 0 gives 10800 * 38836 >> 20 = 399.
    const int64_t x = (int64_t(lonMinutes + 10800) * Koef) >> Shift;
    const int64_t y = (int64_t(5400 - latMinutes) * Koef) >> Shift;
    return QPoint(int(x), int(y));
}

void TFlatProjection::MinutesToXY(int latMinutes, int lonMinutes, int& x, int& y) const
{
    const QPoint p = MinutesToXYUnclamped(latMinutes, lonMinutes);
    // W and H themselves are allowed, one past the last pixel.
    x = std::clamp(p.x(), 0, W);
    y = std::clamp(p.y(), 0, H);
}

void TFlatProjection::LatLonToXY(double lon, double lat, int& x, int& y) const
{
    // Rounding to whole minutes comes first, so two places within the same minute share a pixel
    // however large the map is.
    MinutesToXY(RoundInt(lat * 60), RoundInt(lon * 60), x, y);
}

void TFlatProjection::PixelToLatLon(int x, int y, int leftSdvig, int topSdvig, double& lon, double& lat) const
{
    const double scale = std::ldexp(1.0, Shift);
    // Takes the shifts off and undoes the scaling; Koef must not be 0. At width 800, panel column
    // 500 with a left shift of 500 is map column 1000, about 270 degrees, and is folded to -90.
    // Latitudes beyond the map stop at the poles, while longitudes wrap.
    lon = ((double(x) + leftSdvig) * scale / Koef - 10800) / 60;
    while (lon > 180)
        lon -= 360;
    while (lon < -180)
        lon += 360;
    lat = std::clamp((5400 - (double(y) - topSdvig) * scale / Koef) / 60, -90.0, 90.0);
}

// --- Globe -----------------------------------------------------------------------

bool TGlobeProjection::ProjectPoint(double lon, double lat, int& x, int& y) const
{
    // Turns the point by Beta, then tilts it by Alfa; z1 is its height towards the viewer. The
    // latitude is negated because rows count downwards, so the place in the middle has latitude
    // -Alfa and longitude Beta: -50 and 30 show 50 north, 30 east there.
    const double a = Beta * kDegToRad, b = Alfa * kDegToRad;
    const double l = lon * kDegToRad, f = -lat * kDegToRad;
    const double px = std::cos(f) * std::sin(l), py = std::sin(f), pz = std::cos(f) * std::cos(l);
    const double x1 = px * std::cos(a) - pz * std::sin(a);
    const double m = px * std::sin(a) + pz * std::cos(a);
    const double y1 = py * std::cos(b) - m * std::sin(b);
    const double z1 = py * std::sin(b) + m * std::cos(b);
    x = Cx + RoundInt(R * x1);
    y = Cy + RoundInt(R * y1);
    return z1 > 0;
}

bool TGlobeProjection::PixelToLatLon(int x, int y, double& lon, double& lat) const
{
    if (R <= 0 || std::hypot(double(x - Cx), double(y - Cy)) > R)
        return false;
    double u = double(x - Cx) / R, w = double(y - Cy) / R;
    // The height of the globe's surface above this pixel. Rounding at the rim could make the
    // root's argument slightly negative, hence the maximum with 0.
    double d = std::sqrt(std::max(0.0, 1 - u * u - w * w));
    auto undo = [&d](double& v, double angle) {
        if (std::fabs(angle) < 1e-4)
            return;
        if (std::fabs(angle - kPi / 2) < 1e-4) {
            const double old = v;
            v = d;
            d = -old;
            return;
        }
        // The second line uses the v just changed; put together they give d * cos - v * sin with
        // the old v, so their order matters. The branch for 90 degrees above avoids its division
        // by a cosine near 0.
        v = v * std::cos(angle) + d * std::sin(angle);
        d = (d - v * std::sin(angle)) / std::cos(angle);
    };
    // The steps of ProjectPoint() are undone in reverse order: the tilt first, then the turn.
    undo(w, Alfa * kDegToRad);
    undo(u, Beta * kDegToRad);
    const double latR = -std::asin(std::clamp(w, -1.0, 1.0));
    const double c = std::cos(latR);
    double lonR = 0;
    // At a pole every longitude fits and the division would be by 0, so 0 is kept. Elsewhere
    // acos() gives the size of the longitude and the sign of u its side.
    if (c > 1e-12) {
        lonR = std::acos(std::clamp(d / c, -1.0, 1.0));
        if (std::asin(std::clamp(u / c, -1.0, 1.0)) < 0)
            lonR = -lonR;
    }
    lat = latR * kRadToDeg;
    lon = lonR * kRadToDeg;
    return true;
}

QPoint TGlobeProjection::PushToRim(const QPoint& p) const
{
    // Straight above or below the centre the slope would divide by 0. The centre itself has no
    // direction and goes to the bottom.
    if (p.x() == Cx)
        return QPoint(p.x(), p.y() < Cy ? Cy - R : Cy + R);
    // Moves the point outwards along its ray: with R = 100, a point 30 right of and 40 above the
    // centre goes to 60 right and 80 above.
    const double t = std::atan(std::fabs(double(p.y() - Cy)) / std::fabs(double(p.x() - Cx)));
    const int sx = p.x() > Cx ? 1 : -1;
    const int sy = p.y() > Cy ? 1 : (p.y() < Cy ? -1 : 0);
    return QPoint(Cx + sx * RoundInt(R * std::cos(t)), Cy + sy * RoundInt(R * std::sin(t)));
}

double TGlobeProjection::RimAngle(const QPoint& p) const
{
    // Clockwise from the top, 0 to a full turn. asin() covers the upper half, the lower half is
    // mirrored, and the upper left is lifted by a whole turn: the right end gives 90 degrees, the
    // bottom 180, the left end 270.
    double s = std::asin(std::clamp(double(p.x() - Cx) / R, -1.0, 1.0));
    if (p.y() > Cy)
        s = kPi - s;
    if (s < 0)
        s += kTwoPi;
    return s;
}

// Adds the rim points between the two, a degree apart, without from and to themselves. It goes the
// shorter way: a difference above 180 leads across the top, so 350 to 10 adds 351 to 359 and then
// 0 to 9. With 2 degrees or less from the higher to the lower angle nothing is added.
void TGlobeProjection::AddRimArc(TPixelList& list, const QPoint& from, const QPoint& to) const
{
    const int f = RoundInt(RimAngle(from) * kRadToDeg);
    const int n = RoundInt(RimAngle(to) * kRadToDeg);
    const int delta = f - n;
    const bool acrossTop = std::abs(delta) > 180;
    auto add = [&](int g) {
        list.emplace_back(Cx + RoundInt(std::sin(g * kDegToRad) * R), Cy - RoundInt(std::cos(g * kDegToRad) * R));
    };
    if (!acrossTop && delta >= 3) {
        for (int g = f - 1; g > n; --g)
            add(g);
    } else if (!acrossTop && f < n) {
        for (int g = f + 1; g < n; ++g)
            add(g);
    } else if (acrossTop && delta > 2) {
        for (int g = f + 1; g <= 359; ++g)
            add(g);
        for (int g = 0; g < n; ++g)
            add(g);
    } else if (acrossTop && f < n) {
        for (int g = f - 1; g >= 0; --g)
            add(g);
        for (int g = 359; g > n; --g)
            add(g);
    }
}

// Counts the edges crossed left and right of p in its row; inside means an odd number on both
// sides. In a square from (0, 0) to (10, 10), the point (4, 5) has one on each side, while (15, 5)
// has two on its left and none on its right. high is the index of the last point used.
bool PointInPolygon(const TPixelList& points, int high, const QPoint& p)
{
    const int count = std::min(high + 1, int(points.size()));
    if (count < 2)
        return false;
    int left = 0, right = 0;
    auto edge = [&](const QPoint& a, const QPoint& b) {
        const int y1 = a.y(), y2 = b.y();
        // One end of the edge counts and the other does not, so a corner shared by two edges is
        // not counted twice in passing, and level edges drop out before the division by y2 - y1.
        if (!((p.y() >= y1 && p.y() < y2) || (p.y() >= y2 && p.y() < y1)))
            return;
        const double x = double(b.x() - a.x()) / (y2 - y1) * (p.y() - y1) + a.x();
        if (x < p.x())
            ++left;
        else if (x > p.x())
            ++right;
    };
    for (int k = 0; k + 1 < count; ++k)
        edge(points[size_t(k)], points[size_t(k + 1)]);
    // Closes the outline unless its last point already repeats the first.
    if (points[size_t(count - 1)] != points[0])
        edge(points[size_t(count - 1)], points[0]);
    return (left % 2 == 1) && (right % 2 == 1);
}
