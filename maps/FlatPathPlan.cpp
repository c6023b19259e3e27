#include "FlatPathPlan.h"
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
