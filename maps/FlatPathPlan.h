#pragma once
// The flat map's great-circle paths: the pixels of a walk's points worked
// out without arc tangents, the points of one path as the window draws
// it, and the paths of many QSOs worked out together for the layer of the
// selected QSOs, pixel for pixel the same.
#include "MapProjections.h"
#include "Utils/station/Locator.h"
#include <cstdlib>
#include <utility>
#include <vector>

// A pixel's cell: the interval of the sine of the latitude and the sector
// of the longitude's direction (from Low to High counter-clockwise) whose
// points, clear of the edges by the margins, have that pixel.
struct TFlatPixelCell {
    QPoint Pixel;
    double ULow = 0, UHigh = -1;  // empty: no point is in it
    QPointF Low, High;
};

// The pixel of a walk's point on the flat map, exactly that of TMinuteWalk's
// minutes (the walk's own point rounded): the sine of the latitude and the
// direction of the longitude (the walk's difference of longitude turned by
// the start's) looked up among TFlatPixelEdges; a point within a margin of
// an edge, near a pole or near the seam is worked out by the minute walk.
// The margins are far wider than the error of either computation.
class TFlatPixelWalk {
public:
    TFlatPixelWalk(const TGreatCircleWalk& walk, const TFlatPixelEdges& edges);
    // The pixel of the point at the arc; cell (when given) becomes its cell,
    // empty when the minute walk worked the point out.
    QPoint PointAtArc(double sinArc, double cosArc, TFlatPixelCell* cell = nullptr) const;
    // True when the point at the arc lies in the cell clear of its edges:
    // its pixel is then the cell's.
    bool InCell(double sinArc, double cosArc, const TFlatPixelCell& cell) const
    {
        double u = 0, lonCos = 0, lonSin = 0, size = 0;
        Direction(sinArc, cosArc, u, lonCos, lonSin, size);
        // The cross products are the size times the sines of the angles to
        // the sector's edges.
        const double low = cell.Low.x() * lonSin - cell.Low.y() * lonCos;
        const double high = lonCos * cell.High.y() - lonSin * cell.High.x();
        constexpr double M = TFlatPixelEdges::kColumnMargin, R = TFlatPixelEdges::kRowMargin;
        // One branch for all: the point is mostly inside.
        return (u - cell.ULow > R) & (cell.UHigh - u > R) & (size > 1e-6) & (low > 0) & (high > 0) &
               (low * low > M * M * size) & (high * high > M * M * size);
    }

private:
    // u the sine of the latitude; (lonCos, lonSin) the longitude's direction
    // times the cosines of both latitudes, size its square: TMinuteWalk's u,
    // and its x and y turned by the start's longitude, each the sum of the
    // arc's cosine and sine times the walk's factors (rounded otherwise by
    // a few units of the last place, far inside the margins).
    void Direction(double sinA, double cosA, double& u, double& lonCos, double& lonSin, double& size) const
    {
        u = FU[0] * cosA + FU[1] * sinA;
        lonCos = FCos[0] * cosA + FCos[1] * sinA;
        lonSin = FSin[0] * cosA + FSin[1] * sinA;
        size = lonCos * lonCos + lonSin * lonSin;
    }

    const TGreatCircleWalk& W;
    const TFlatPixelEdges& E;
    double FU[2], FCos[2], FSin[2];
};

// The points of the flat map's path from the start to the end pixel over
// distanceKm: the start, the walk's point of each 100 km step
// (pointAt(step, sinArc, cosArc), steps from 0) and the end, each given
// to visit(point, newLine). A line starts at the start and where a step
// goes at least split pixels across (the path leaves one side of the map
// and comes in at the other); the end closes the last line.
template <class FPointAt, class FVisit>
void WalkFlatPath(const QPoint& start, const QPoint& end, double distanceKm, int split, FPointAt&& pointAt,
                  FVisit&& visit)
{
    visit(start, true);
    QPoint last = start;
    size_t step = 0;
    PathSteps().WalkArcs(distanceKm, [&](double sinArc, double cosArc) __attribute__((always_inline)) {
        const QPoint q = pointAt(step++, sinArc, cosArc);
        visit(q, std::abs(q.x() - last.x()) >= split);
        last = q;
    });
    visit(end, false);
}

// The plan of the flat map's paths (from, to) in their order, each with the
// pixels of WalkFlatPath over TFlatPixelWalk, worked out on up to threads
// threads: the paths are taken by start, then bearing, where a step's point
// mostly lies in the cell of the same step's point of the path before; a
// segment that paths next to each other in that order share is kept only
// for the last of them in the paths' own order. False (nothing planned)
// when a coordinate is not a finite number.
bool PlanFlatPaths(const TFlatPixelEdges& edges, int split, const std::vector<std::pair<TCoordinate, TCoordinate>>& paths,
                   int threads, TPathPlan& plan);
