#include "FlatPathPlan.h"
#include "MapShares.h"
#include <algorithm>
#include <cmath>

TFlatPixelWalk::TFlatPixelWalk(const TGreatCircleWalk& walk, const TFlatPixelEdges& edges) : W(walk), E(edges)
{
    // u = sinLat1 cos a + cosLat1 cos b sin a; the difference of longitude's
    // direction x = cos a - sinLat1 u, y = sin b cosLat1 sin a; turned by the
    // start's longitude: (x cos l + y sin l, x sin l - y cos l).
    const double s1 = walk.SinLat1(), c1 = walk.CosLat1(), cl = std::cos(walk.Lon1()), sl = std::sin(walk.Lon1());
    FU[0] = s1;
    FU[1] = c1 * walk.CosB();
    const double x[2] = {1 - s1 * FU[0], -s1 * FU[1]}, y[2] = {0, walk.SinB() * c1};
    for (int i = 0; i < 2; ++i) {
        FCos[i] = x[i] * cl + y[i] * sl;
        FSin[i] = x[i] * sl - y[i] * cl;
    }
}

QPoint TFlatPixelWalk::PointAtArc(double sinA, double cosA, TFlatPixelCell* cell) const
{
    double u = 0, lonCos = 0, lonSin = 0, size = 0;
    Direction(sinA, cosA, u, lonCos, lonSin, size);
    if (std::fabs(u) < 1 - 1e-9 && size > 1e-6) {
        int row = 0, column = 0;
        size_t r = 0, c = 0;
        if (E.Rows.At(u, TFlatPixelEdges::kRowMargin, row, r) &&
            E.Columns.At(TFlatPixelEdges::PseudoAngle(-lonCos, -lonSin), TFlatPixelEdges::kColumnMargin, column, c)) {
            if (cell)
                *cell = TFlatPixelCell{QPoint(column, row), E.Rows.T[r - 1], E.Rows.T[r], E.ColumnDirections[c - 1],
                                       E.ColumnDirections[c]};
            return QPoint(column, row);
        }
    }
    if (cell)
        *cell = TFlatPixelCell();
    int latMinutes = 0, lonMinutes = 0;
    TMinuteWalk(W).PointAtArc(sinA, cosA, latMinutes, lonMinutes);
    QPoint q;
    E.Projection().MinutesToXY(latMinutes, lonMinutes, q.rx(), q.ry());
    return q;
}

namespace {
// One path's ends and walk.
struct TFlatEnds {
    TCoordinate From;
    double Azimuth = 0, Distance = 0;
    QPoint Start, End;
    uint32_t Path = 0;
    bool Drawn = false;
};

// The segment of one step that the paths met in a row share, and the last
// of them in the paths' order.
struct TSegmentRun {
    uint64_t Segment = 0;
    uint32_t Path = 0;
    bool Open = false;
};

struct TPlannedSegment {
    uint32_t Path;
    uint64_t Segment;
};

uint64_t PackSegment(const QPoint& a, const QPoint& b)
{
    return uint64_t(uint16_t(a.x())) << 48 | uint64_t(uint16_t(a.y())) << 32 | uint64_t(uint16_t(b.x())) << 16 |
           uint64_t(uint16_t(b.y()));
}

TPathPlan::TSegment UnpackSegment(uint64_t v)
{
    return {int16_t(v >> 48), int16_t(v >> 32), int16_t(v >> 16), int16_t(v)};
}

// The paths order[begin, end) (by start, then bearing) walked, their
// segments added to planned.
void PlanShare(const TFlatPixelEdges& edges, int split, const std::vector<TFlatEnds>& ends,
               const std::vector<uint32_t>& order, size_t begin, size_t end, std::vector<TPlannedSegment>& planned)
{
    // Per step: the cell of the last point met there, and the run of the
    // segment ending there.
    std::vector<TFlatPixelCell> cells;
    std::vector<TSegmentRun> runs;
    for (size_t j = begin; j < end; ++j) {
        const TFlatEnds& e = ends[order[j]];
        const TGreatCircleWalk walk(e.From.Lat, e.From.Lon, 360 - e.Azimuth);
        const TFlatPixelWalk pixels(walk, edges);
        const uint32_t path = e.Path;
        auto pointAt = [&](size_t step, double sinArc, double cosArc) __attribute__((always_inline)) {
            if (step >= cells.size())
                cells.resize(step + 1);
            TFlatPixelCell& cell = cells[step];
            if (pixels.InCell(sinArc, cosArc, cell))
                return cell.Pixel;
            return pixels.PointAtArc(sinArc, cosArc, &cell);
        };
        size_t point = 0;
        QPoint last;
        WalkFlatPath(e.Start, e.End, e.Distance, split, pointAt,
                     [&](const QPoint& q, bool newLine) __attribute__((always_inline)) {
                         if (point > 0 && !newLine) {
                             if (point >= runs.size())
                                 runs.resize(point + 1);
                             TSegmentRun& run = runs[point];
                             const uint64_t segment = PackSegment(last, q);
                             if (run.Open && run.Segment == segment) {
                                 run.Path = std::max(run.Path, path);
                             } else {
                                 if (run.Open)
                                     planned.push_back({run.Path, run.Segment});
                                 run = TSegmentRun{segment, path, true};
                             }
                         }
                         last = q;
                         ++point;
                     });
    }
    for (const TSegmentRun& run : runs)
        if (run.Open)
            planned.push_back({run.Path, run.Segment});
}
}  // namespace

bool PlanFlatPaths(const TFlatPixelEdges& edges, int split, const std::vector<std::pair<TCoordinate, TCoordinate>>& paths,
                   int threads, TPathPlan& plan)
{
    const TFlatProjection& projection = edges.Projection();
    if (projection.W > INT16_MAX || projection.H > INT16_MAX || paths.size() >= UINT32_MAX)
        return false;
    for (const auto& [from, to] : paths)
        if (!std::isfinite(from.Lat) || !std::isfinite(from.Lon) || !std::isfinite(to.Lat) || !std::isfinite(to.Lon))
            return false;
    const size_t count = paths.size();
    const int shares = std::max(1, std::min(threads, int(count / 1024) + 1));
    std::vector<TFlatEnds> ends(count);
    plan.Drawn.assign(count, 0);
    plan.End.assign(count, QPoint());
    RunMapShares(shares, [&](int s) {
        const auto [begin, end] = MapShareRange(count, shares, s);
        for (size_t i = begin; i < end; ++i) {
            const auto& [from, to] = paths[i];
            TFlatEnds& e = ends[i];
            e.From = from;
            e.Path = uint32_t(i);
            projection.LatLonToXY(from.Lon, from.Lat, e.Start.rx(), e.Start.ry());
            projection.LatLonToXY(to.Lon, to.Lat, e.End.rx(), e.End.ry());
            TCallPath path;
            if (path.Start(e.Start, e.End, from, to)) {
                e.Drawn = true;
                e.Distance = path.Distance;
                e.Azimuth = path.Azimuth;
            }
            plan.Drawn[i] = e.Drawn ? 1 : 0;
            plan.End[i] = e.End;
        }
    });
    // The drawn paths by start, then bearing (falling azimuth).
    struct TKey {
        double Lat, Lon, Azimuth;
        uint32_t Path;
    };
    std::vector<TKey> keys;
    keys.reserve(count);
    for (const TFlatEnds& e : ends)
        if (e.Drawn)
            keys.push_back({e.From.Lat, e.From.Lon, e.Azimuth, e.Path});
    std::sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
        if (a.Lat != b.Lat)
            return a.Lat < b.Lat;
        if (a.Lon != b.Lon)
            return a.Lon < b.Lon;
        return a.Azimuth > b.Azimuth;
    });
    std::vector<uint32_t> order(keys.size());
    for (size_t j = 0; j < keys.size(); ++j)
        order[j] = keys[j].Path;
    keys = std::vector<TKey>();
    // Twice as many parts as threads, for cores that run at different speeds.
    const int parts = std::max(1, std::min(2 * shares, int(order.size() / 512) + 1));
    std::vector<std::vector<TPlannedSegment>> planned(static_cast<size_t>(parts));
    RunMapShares(parts, [&](int s) {
        const auto [begin, end] = MapShareRange(order.size(), parts, s);
        // Filled here, handed over at the end: the parts' vectors lie side by
        // side, and each growing one would keep the others' cache line busy.
        std::vector<TPlannedSegment> part;
        part.reserve((end - begin) * 8);
        PlanShare(edges, split, ends, order, begin, end, part);
        planned[size_t(s)] = std::move(part);
    });
    // The segments by path: each thread counts and places those of its own
    // paths.
    plan.First.assign(count + 1, 0);
    RunMapShares(shares, [&](int s) {
        const auto [begin, end] = MapShareRange(count, shares, s);
        for (const auto& part : planned)
            for (const TPlannedSegment& p : part)
                if (p.Path >= begin && p.Path < end)
                    ++plan.First[p.Path + 1];
    });
    for (size_t i = 0; i < count; ++i)
        plan.First[i + 1] += plan.First[i];
    plan.Segments.resize(plan.First[count]);
    RunMapShares(shares, [&](int s) {
        const auto [begin, end] = MapShareRange(count, shares, s);
        std::vector<uint32_t> next(plan.First.begin() + ptrdiff_t(begin), plan.First.begin() + ptrdiff_t(end));
        for (const auto& part : planned)
            for (const TPlannedSegment& p : part)
                if (p.Path >= begin && p.Path < end)
                    plan.Segments[next[p.Path - begin]++] = UnpackSegment(p.Segment);
    });
    return true;
}
