/*
 * Converts polygons to and from six-byte records and handles outlines crossing the ±180° meridian.
 * Both longitude functions take a step of over half the world between neighbouring points as a
 * crossing; the closing step from last to first point is not examined.
 */
#include "WorldShapes.h"
#include <cstdint>
#include <cstdlib>

namespace {
constexpr int kRecordSize = 6;
constexpr int kHalfWorld = 10800;  // arc-minutes of 180°

// Going through uint8_t stops a negative char from sign-extending into the high byte: 0C D6 gives
// 0xD60C, which is -10740.
int16_t ReadInt16(const char* p) { return int16_t(uint16_t(uint8_t(p[0])) | uint16_t(uint8_t(p[1])) << 8); }
void AppendInt16(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}
}  // namespace

TPolygonsArray ParseWorldData(const QByteArray& bytes)
{
    TPolygonsArray polygons;
    const qsizetype n = bytes.size() / kRecordSize;
    if (n <= 0)
        return polygons;
    polygons.reserve(1000);
    polygons.emplace_back();
    polygons.back().reserve(1000);
    uint16_t current = 1;
    for (qsizetype i = 0; i < n; ++i) {
        const char* r = bytes.constData() + i * kRecordSize;
        const uint16_t number = uint16_t(ReadInt16(r));
        const QPoint point(ReadInt16(r + 4), ReadInt16(r + 2));
        // Only a change matters, not the order: numbers 1, 1, 3, 1 give three polygons.
        if (number != current) {
            polygons.back().shrink_to_fit();
            polygons.emplace_back();
            polygons.back().reserve(1000);
            current = number;
        }
        polygons.back().push_back(point);
    }
    polygons.back().shrink_to_fit();
    return polygons;
}

QByteArray WorldDataBytes(const TPolygonsArray& polygons)
{
    QByteArray out;
    int number = 0;
    // An empty polygon writes no records but still uses up a number, so it is lost on reading back
    // unless it is the first.
    for (const TPolygonPoints& polygon : polygons) {
        ++number;
        for (const QPoint& p : polygon) {
            AppendInt16(out, number);
            AppendInt16(out, p.y());
            AppendInt16(out, p.x());
        }
    }
    return out;
}

TMeridianCrossings CountMeridianCrossings(const TPolygonPoints& points)
{
    TMeridianCrossings c;
    for (size_t i = 1; i < points.size(); ++i) {
        const int step = points[i].x() - points[i - 1].x();
        if (std::abs(step) > kHalfWorld) {
            ++c.Count;
            // From 10740 to -10740 the step is -21480, an eastward crossing, so Net rises by one.
            c.Net += step < 0 ? 1 : -1;
        }
    }
    return c;
}

TPolygonPoints UnwrapLongitudes(const TPolygonPoints& points)
{
    // No coastline winds round the world more than a few times; one that
    // does (a damaged or hostile file) is left as it is.
    constexpr int kMostTurns = 8;
    TPolygonPoints out;
    out.reserve(points.size());
    int offset = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            const int step = points[i].x() - points[i - 1].x();
            // Steps compare the original longitudes, while offset carries the turns so far: 10740,
            // -10740 becomes 10740, 10860.
            if (step > kHalfWorld)
                offset -= 2 * kHalfWorld;
            else if (step < -kHalfWorld)
                offset += 2 * kHalfWorld;
            if (std::abs(offset) > kMostTurns * 2 * kHalfWorld)
                return points;
        }
        out.emplace_back(points[i].x() + offset, points[i].y());
    }
    return out;
}
